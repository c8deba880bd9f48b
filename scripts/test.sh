#!/usr/bin/env bash
# Builds everything and runs every test: the portable core natively under
# AddressSanitizer and UndefinedBehaviorSanitizer, then the Windows build
# (unit tests as .exe files and the end-to-end tests of morvane.exe) under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh test

jobs=$(nproc)
echo "== native build and tests"
cmake --preset native >/dev/null
cmake --build build/native -j"$jobs"
ctest --test-dir build/native --output-on-failure -j"$jobs"

echo "== Windows build"
cmake --preset windows >/dev/null
cmake --build build/windows -j"$jobs"

echo "== Windows tests under Wine (private network namespace, Xvfb)"
scripts/wine-bench.sh ctest --test-dir build/windows --output-on-failure
