#!/usr/bin/env bash
# Another program can end the panel's message loop with a quit message posted to
# its thread while the window is still there. The program must still close the
# orderly way: position saved, tray icon removed, exit code 0.
source "$(dirname "$0")/lib.sh"

cat > "$case_dir/config.ini" <<'INI'
interval_ms = 1000
timeout_ms = 200
enable_log = false
target = Local|127.0.0.1
INI
start_morvane
wait_for "$startup_wait" window_exists || fail "no panel window"
shot=$case_dir/shot.png
# The green icon in the notification area at the bottom right of the desktop.
tray_icon_shown() { screenshot "$shot"; [ "$(count_pixels "$shot" 1240 780 40 20 'g > 170 && r < 140')" -ge 4 ]; }
wait_for 30 tray_icon_shown || fail "no tray icon"

"$wine" "$tools_dir/window_info.exe" quit || fail "could not post the quit message"
await_exit 30
[ "$exit_status" = 0 ] || fail "exit code $exit_status"
grep -qx 'x = 80' "$case_dir/config.ini" && grep -qx 'y = 80' "$case_dir/config.ini" ||
  fail "position not saved: $(cat "$case_dir/config.ini")"
tray_icon_gone() { ! tray_icon_shown; }
wait_for 10 tray_icon_gone || fail "the tray icon stayed"
echo "outside quit test passed"
