#!/usr/bin/env bash
# The tray icon's colour and menu: click-through on (WS_EX_TRANSPARENT, hint
# changes at the next frame) and off again, reload of a changed configuration
# (the panel takes the new number of rows without moving, the icon turns red for
# a silent target, the tooltip naming every target), the icon coming back after
# the shell restarts, and exit with code 0.
source "$(dirname "$0")/lib.sh"

cat > "$case_dir/config.ini" <<'INI'
x = 60
y = 50
interval_ms = 500
timeout_ms = 200
enable_log = false
target = Local|127.0.0.1
INI
start_morvane
wait_for "$startup_wait" window_exists || fail "no panel window"
[ "$(window_info | cut -d' ' -f1-4)" = "60 50 320 64" ] || fail "window: $(window_info)"

shot=$case_dir/tray.png
hint_crop() { screenshot "$shot"; convert "$shot" -crop 300x14+65+96 +repage "$1"; }
drawn() { screenshot "$shot"; [ "$(count_pixels "$shot" 300 62 80 14 'g > 170 && r < 140')" -ge 10 ]; }
wait_for 30 drawn || fail "no frame drawn"
hint_crop "$case_dir/hint-before.png"

# The icon in the notification area (the right end of the taskbar) tells the
# state: green while every target answers, red once one is lost.
tray_green() { screenshot "$shot"; [ "$(count_pixels "$shot" 1258 780 24 20 'g > 170 && r < 140')" -ge 5 ]; }
tray_red() { screenshot "$shot"; [ "$(count_pixels "$shot" 1258 780 24 20 'r > 200 && g < 120 && b < 120')" -ge 5 ]; }
wait_for 30 tray_green || fail "the tray icon is not green while every target answers"

exstyle() { window_info | cut -d' ' -f5; }
transparent() { (( $(exstyle) & 0x20 )); }
opaque() { ! transparent; }

choose transparent Down Return || fail "click-through did not set WS_EX_TRANSPARENT"
hint_changed() { hint_crop "$case_dir/hint-after.png"; ! cmp -s <(convert "$case_dir/hint-before.png" rgb:-) <(convert "$case_dir/hint-after.png" rgb:-); }
wait_for 10 hint_changed || fail "the hint did not change after click-through"

# Reload a configuration with three targets: taller panel, same place.
cat > "$case_dir/config.ini" <<'INI'
x = 500
y = 400
interval_ms = 500
timeout_ms = 200
enable_log = false
target = Local|127.0.0.1
target = Two|127.0.0.2
target = Silent|127.0.0.3
INI
resized() { [ "$(window_info | cut -d' ' -f1-4)" = "60 50 320 136" ]; }
choose resized Down Down Return || fail "reload did not resize the panel: $(window_info)"
wait_for 30 tray_red || fail "the tray icon did not turn red for the silent target"

choose opaque Down Return || fail "click-through did not switch off"

# The shell is told the state in words too: the tooltip of an update names every
# target with its latest sample.
tip=$("$wine" "$tools_dir/window_info.exe" tray-tip 2>/dev/null | tr -d '\r') || fail "no tooltip in the tray update"
note "tooltip: $tip"
[[ "$tip" =~ ^Ping:\ Local:[0-9]+ms\ \|\ Two:[0-9]+ms\ \|\ Silent:TIMEOUT$ ]] || fail "tooltip: $tip"

# A restarted shell has forgotten every icon: the panel adds its own again, and
# the menu stays reachable. The same broadcast with the icon still in place
# (as after a change of resolution) must not lose it either.
"$wine" "$tools_dir/window_info.exe" shell-restart || fail "could not remove the tray icon"
choose transparent Down Return || fail "the tray icon did not come back after the shell restarted"
"$wine" "$tools_dir/window_info.exe" taskbar-created || fail "could not reach the panel"
choose opaque Down Return || fail "the tray icon was lost after a repeated broadcast"

gone() { ! kill -0 "$morvane_pid" 2>/dev/null; }
choose gone Up Return || fail "the exit command did not end the program"
await_exit 30
[ "$exit_status" = 0 ] || fail "exit code $exit_status"
grep -qx 'x = 60' "$case_dir/config.ini" || fail "position not saved on exit: $(cat "$case_dir/config.ini")"
echo "tray test passed"
