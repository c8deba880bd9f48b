#!/usr/bin/env bash
# Runs one Windows executable under Wine with the test bench's prefix and display
# (WINEPREFIX and DISPLAY come from scripts/wine-bench.sh). CMake uses it as the
# emulator for the Windows test executables; its exit code is the program's.
#
# With MORVANE_OWN_SESSION=1 the executable gets a copy of the bench's template
# prefix and a Wine session of its own, ended afterwards: tests that create
# windows and tray icons inside the test process itself can leave the shell of
# their session stuck, and must not take the tests after them down with it.
export WINEDEBUG=${WINEDEBUG:--all}
export LANG=${MORVANE_UTF8_LOCALE:-C.UTF-8}
# The program's output goes through a file: a Wine service that the program
# starts on demand (a second desktop process, say) inherits its output handles
# and would keep CTest's pipe open, and CTest waits for that pipe until its
# time limit although the test has ended.
run() {
  local out status
  out=$(mktemp /tmp/morvane-out.XXXXXX)
  /usr/lib/wine/wine64 "$@" >"$out" 2>&1
  status=$?
  cat "$out"
  # A failure that printed nothing (a crash, or Wine not starting the program)
  # says at least how it ended.
  if [ "$status" -ne 0 ] && [ ! -s "$out" ]; then echo "wine-exec: $1 ended with status $status and no output"; fi
  rm -f "$out"
  return $status
}
here=$(cd "$(dirname "$0")" && pwd)
if [ "${MORVANE_OWN_SESSION:-}" != 1 ] || [ -z "${MORVANE_WINE_TEMPLATE:-}" ]; then
  "$here/keep-desktop.sh" "${MORVANE_DESKTOP_KEEPER:-}"
  run "$@"
  exit $?
fi
own=$(mktemp -d /tmp/morvane-session.XXXXXX)
cp -a "$MORVANE_WINE_TEMPLATE" "$own/prefix"
export WINEPREFIX=$own/prefix
"$here/wine-server.sh" start
"$here/keep-desktop.sh" "${MORVANE_DESKTOP_KEEPER:-}"
run "$@"
status=$?
"$here/wine-server.sh" kill >/dev/null 2>&1
rm -rf "$own"
exit $status
