#!/usr/bin/env bash
# An installer or updater asks the program to close through the Restart
# Manager (WM_QUERYENDSESSION, then WM_ENDSESSION with ENDSESSION_CLOSEAPP):
# the process ends by itself with code 0, as after the exit command, with the
# panel's position saved, the row still in the log's buffer written and the
# tray icon gone. The interval is so long that exactly one cycle has run.
source "$(dirname "$0")/lib.sh"

cat > "$case_dir/config.ini" <<'INI'
interval_ms = 60000
timeout_ms = 200
target = Local|127.0.0.1
INI
start_morvane
wait_for 60 window_exists || fail "no panel window"
"$wine" "$tools_dir/window_info.exe" move 150 120 || fail "could not move the panel"
shot=$case_dir/shot.png
drawn() { screenshot "$shot"; [ "$(count_pixels "$shot" 370 132 100 14 'g > 170 && r < 140')" -ge 10 ]; }
wait_for 30 drawn || fail "no frame drawn"
# The notification area's first icon, green while the one target answers.
tray_icons() { screenshot "$shot"; count_pixels "$shot" 1258 780 24 20 'g > 170 && r < 140'; }
tray_shown() { [ "$(tray_icons)" -ge 5 ]; }
wait_for 30 tray_shown || fail "no tray icon"
[ "$(csv_rows "$case_dir/logs/Local" | wc -l)" = 0 ] || fail "the first row was on disk before the request"

# window_info stands in for the shell meanwhile and sees whether the panel
# removes its icon (the real notification area drops the icon of a gone
# window by itself, so it cannot tell).
status=0
"$wine" "$tools_dir/window_info.exe" closeapp || status=$?
[ "$status" != 4 ] || fail "the panel did not close"
[ "$status" != 3 ] || fail "the tray icon was not removed"
[ "$status" = 0 ] || fail "the panel did not agree to close or could not be reached ($status)"
await_exit 30
[ "$exit_status" = 0 ] || fail "exit code $exit_status"

rows=$(csv_rows "$case_dir/logs/Local" | wc -l)
[ "$rows" = 1 ] || fail "expected the one buffered row on disk, found $rows"
grep -qx 'x = 150' "$case_dir/config.ini" && grep -qx 'y = 120' "$case_dir/config.ini" ||
  fail "position not saved: $(cat "$case_dir/config.ini")"
echo "close app test passed"
