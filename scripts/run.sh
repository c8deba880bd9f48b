#!/usr/bin/env bash
# Builds morvane.exe and starts it under Wine on the current X display (or on a
# new Xvfb display when there is none). config.ini and the logs live beside the
# executable in build/windows-run. The default configuration probes public hosts:
# to keep a trial run on this machine only, start it inside `unshare -n`.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh run

cmake --preset windows -B build/windows-run -DMORVANE_TESTS=OFF >/dev/null
cmake --build build/windows-run -j"$(nproc)" --target morvane

export WINEPREFIX=${WINEPREFIX:-$HOME/.morvane-wine}
export WINEARCH=win64 WINEDEBUG=-all
export LANG=${LANG:-C.UTF-8}
case "$LANG" in *UTF-8*|*utf8*) ;; *) export LANG=C.UTF-8 ;; esac
if [ -z "${DISPLAY:-}" ]; then
  display=90
  while [ -e /tmp/.X11-unix/X$display ]; do display=$((display + 1)); done
  echo "No X display: starting Xvfb on :$display (screenshot it with: import -display :$display -window root shot.png)"
  Xvfb :$display -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
  trap 'kill $xvfb_pid' EXIT
  export DISPLAY=:$display
  sleep 1
fi
mkdir -p "$(dirname "$WINEPREFIX")"
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  /usr/lib/wine/wine64 wineboot -i >/dev/null 2>&1 || true
  /usr/lib/wine/wine64 regedit scripts/wine-bench.reg >/dev/null 2>&1 || true
fi
echo "Starting morvane.exe (end it with Esc on the panel or the tray menu's exit command)"
/usr/lib/wine/wine64 build/windows-run/morvane.exe
