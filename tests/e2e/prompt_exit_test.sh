#!/usr/bin/env bash
# With a long interval the process ends soon after the panel closes, not at the
# end of the interval: at most one probe time-out once the probes in flight
# return, with every row written. Measured twice: closed while a probe to a
# silent host is in flight, and by Esc while the monitor sleeps.
source "$(dirname "$0")/lib.sh"

timeout_ms=3000
bound_ms=$((timeout_ms + 1000))
write_config() {
  cat > "$case_dir/config.ini" <<INI
interval_ms = 60000
timeout_ms = $timeout_ms
enable_log = true
target = Local|127.0.0.1
target = Silent|127.0.0.3
INI
  rm -rf "$case_dir/logs"
}
now_ms() { date +%s%3N; }
# Waits for the exit and prints how long it took since $1 (ms).
exit_took() {
  wait_for 90 bash -c "! kill -0 $morvane_pid 2>/dev/null" || fail "morvane.exe did not exit"
  local ended; ended=$(now_ms)
  echo $((ended - $1))
}
rows_of() { cat "$case_dir"/logs/"$1"/*.csv 2>/dev/null | grep -c ",$1," || true; }

# 1. Closed at once: the silent host's probe is still in flight.
write_config
start_morvane
wait_for "$startup_wait" window_exists || fail "no panel window"
asked=$(now_ms)
"$wine" "$tools_dir/window_info.exe" close || fail "could not ask the panel to close"
took=$(exit_took "$asked")
await_exit 5
[ "$exit_status" = 0 ] || fail "exit code $exit_status"
note "closed with a probe in flight: the process ended $took ms later (bound $bound_ms ms)"
[ "$took" -le "$bound_ms" ] || fail "the process lingered $took ms"
[ "$(rows_of Local)" = 1 ] && [ "$(rows_of Silent)" = 1 ] || fail "the cycle's rows were not written"

# 2. Esc while the monitor sleeps out its minute.
write_config
start_morvane
shot=$case_dir/shot.png
# The first frame comes after the probes: the silent one waits out its time-out.
panel_drawn() { screenshot "$shot"; [ "$(count_pixels "$shot" 80 80 320 100 'r < 60 && g < 60 && b < 70')" -ge 1000 ]; }
wait_for 60 panel_drawn || fail "the panel was never drawn"
sleep 1
# Measured from when the panel is seen gone, since a key may have to be retried.
close_by_escape
took=$(exit_took "$(now_ms)")
await_exit 5
[ "$exit_status" = 0 ] || fail "exit code $exit_status"
note "Esc during the pacing sleep: the process ended $took ms after the panel was seen gone (bound $bound_ms ms)"
[ "$took" -le "$bound_ms" ] || fail "the process lingered $took ms"
[ "$(rows_of Local)" = 1 ] && [ "$(rows_of Silent)" = 1 ] || fail "the cycle's rows were not written"
echo "prompt exit test passed"
