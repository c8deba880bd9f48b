#!/usr/bin/env bash
# Starts, once per Wine prefix, a hidden program that keeps the session's
# desktop up until the session ends. Wine closes a desktop a moment after the
# last program on it ends and starts it again for the next one; a start that a
# busy machine stalls leaves every later program of the session without
# windows, so the tests start it once per session instead of once per test.
#   keep-desktop.sh KEEPER_EXE     (with WINEPREFIX set; does nothing without the file)
keeper=${1:-}
[ -n "$keeper" ] && [ -f "$keeper" ] && [ -n "${WINEPREFIX:-}" ] || exit 0
mark=$WINEPREFIX/.desktop-keeper
if [ -f "$mark" ] && kill -0 "$(cat "$mark")" 2>/dev/null; then exit 0; fi
/usr/lib/wine/wine64 "$keeper" </dev/null >/dev/null 2>&1 &
echo $! > "$mark"
