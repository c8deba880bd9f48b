#!/usr/bin/env bash
# Two ends of a session, each with an interval so long that exactly one cycle
# has run and its row is still in the log's buffer:
# - Windows ends the session (log-off): the process may be ended without
#   WM_DESTROY, so the panel's position and the buffered row must already be on
#   disk by then. The test ends the process the hard way right after WM_ENDSESSION.
# - An installer or updater asks the program to close through the Restart
#   Manager (ENDSESSION_CLOSEAPP): the process ends by itself with code 0, as
#   after the exit command, position and row written and the tray icon removed.
source "$(dirname "$0")/lib.sh"

# start_one_cycle X Y: a fresh run moved to X Y whose first frame is drawn.
start_one_cycle() {
  rm -rf "$case_dir/logs" "$case_dir/config.ini"
  printf 'interval_ms = 60000\ntimeout_ms = 200\ntarget = Local|127.0.0.1\n' > "$case_dir/config.ini"
  start_morvane
  wait_for "$startup_wait" window_exists || fail "no panel window"
  "$wine" "$tools_dir/window_info.exe" move "$1" "$2" || fail "could not move the panel"
  local shot=$case_dir/shot.png
  drawn() { screenshot "$shot"; [ "$(count_pixels "$shot" $(($1 + 220)) $(($2 + 12)) 100 14 'g > 170 && r < 140')" -ge 10 ]; }
  wait_for 30 drawn "$1" "$2" || fail "no frame drawn"
  [ "$(csv_rows "$case_dir/logs/Local" | wc -l)" = 0 ] || fail "the first row was on disk before the session ended"
}

# expect_written X Y: the one row and the position X Y are on disk.
expect_written() {
  local rows
  rows=$(csv_rows "$case_dir/logs/Local" | wc -l)
  note "rows on disk: $rows"
  [ "$rows" = 1 ] || fail "expected exactly the one buffered row on disk, found $rows"
  grep -qx "x = $1" "$case_dir/config.ini" && grep -qx "y = $2" "$case_dir/config.ini" ||
    fail "position not saved: $(cat "$case_dir/config.ini")"
}

start_one_cycle 130 90
"$wine" "$tools_dir/window_info.exe" endsession || fail "could not reach the panel"
kill -KILL "$morvane_pid"
wait "$morvane_pid" 2>/dev/null || true
morvane_pid=
expect_written 130 90

start_one_cycle 150 120
# window_info stands in for the shell meanwhile and sees whether the panel
# removes its icon (the real notification area drops the icon of a gone window
# by itself, so it cannot tell).
status=0
"$wine" "$tools_dir/window_info.exe" closeapp || status=$?
[ "$status" != 4 ] || fail "the panel did not close"
[ "$status" != 3 ] || fail "the tray icon was not removed"
[ "$status" = 0 ] || fail "the panel did not agree to close or could not be reached ($status)"
await_exit 30
[ "$exit_status" = 0 ] || fail "exit code $exit_status"
expect_written 150 120
echo "end session test passed"
