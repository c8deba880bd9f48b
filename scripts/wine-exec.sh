#!/usr/bin/env bash
# Runs one Windows executable under Wine with the test bench's prefix and display
# (WINEPREFIX and DISPLAY come from scripts/wine-bench.sh). CMake uses it as the
# emulator for the Windows test executables; its exit code is the program's.
export WINEDEBUG=${WINEDEBUG:--all}
export LANG=${MORVANE_UTF8_LOCALE:-C.UTF-8}
exec /usr/lib/wine/wine64 "$@"
