#!/usr/bin/env bash
# Runs one end-to-end script with its output going through a file, then hands
# that output and the script's exit code to CTest. Wine starts its desktop and
# service processes on demand, from whichever program needs them first; they
# inherit that program's output handles and outlive the test. Were those
# CTest's pipe, CTest would wait for them until its time limit although the
# test had long ended.
#   tests/e2e/run.sh SCRIPT MORVANE_EXE
out=$(mktemp /tmp/morvane-e2e-out.XXXXXX)
bash "$@" >"$out" 2>&1 </dev/null
status=$?
cat "$out"
rm -f "$out"
exit $status
