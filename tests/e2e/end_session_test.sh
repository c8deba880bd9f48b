#!/usr/bin/env bash
# When Windows ends the session the process may be ended without WM_DESTROY:
# the panel's position and the log rows buffered so far must already be on disk
# by then. The test ends the process the hard way right after WM_ENDSESSION,
# with an interval so long that exactly one cycle has run.
source "$(dirname "$0")/lib.sh"

cat > "$case_dir/config.ini" <<'INI'
interval_ms = 60000
timeout_ms = 200
target = Local|127.0.0.1
INI
start_morvane
wait_for "$startup_wait" window_exists || fail "no panel window"
shot=$case_dir/shot.png
drawn() { screenshot "$shot"; [ "$(count_pixels "$shot" 300 92 100 14 'g > 170 && r < 140')" -ge 10 ]; }
wait_for 30 drawn || fail "no frame drawn"
# One cycle only in the whole run: its row is still in the log's buffer.
[ "$(csv_rows "$case_dir/logs/Local" | wc -l)" = 0 ] || fail "the first row was on disk before the session ended"

"$wine" "$tools_dir/window_info.exe" endsession || fail "could not reach the panel"
kill -KILL "$morvane_pid"
wait "$morvane_pid" 2>/dev/null || true
morvane_pid=

rows=$(csv_rows "$case_dir/logs/Local" | wc -l)
note "rows on disk after WM_ENDSESSION: $rows"
[ "$rows" = 1 ] || fail "expected exactly the one buffered row on disk, found $rows"
grep -qx 'x = 80' "$case_dir/config.ini" && grep -qx 'y = 80' "$case_dir/config.ini" ||
  fail "position not saved: $(cat "$case_dir/config.ini")"
echo "end session test passed"
