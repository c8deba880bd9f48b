#!/usr/bin/env bash
# Twelve targets behind one router go down together (the uplink dies): one
# route check of all twelve follows, and Esc meanwhile ends the program within
# 2 s plus one probe time-out, not one time-out per check.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/route_bench.sh"

trap 'stop_morvane; route_bench_down; cleanup' EXIT
route_bench_extra=11 route_bench_up clean

timeout_ms=1000
bound_ms=$((2000 + timeout_ms))
{
  printf 'x = 60\ny = 50\ninterval_ms = 500\ntimeout_ms = %s\nenable_log = true\nlog_dir = logs\n' "$timeout_ms"
  for i in $(seq 1 12); do echo "target = T$i|198.18.3.$((1 + i))|120"; done
} > "$case_dir/config.ini"
logs=$case_dir/logs
start_morvane
wait_for "$startup_wait" window_exists || fail "no panel window"
wait_for 60 all_answered "$logs" $(seq -f 'T%g' 1 12) || fail "not every target answered over the bench's routers"

# The uplink dies: r2 forwards nothing. Three lost rounds make the downs, and
# the route check starts at once.
ip netns exec "$rb_r2" nft -f - <<'NFT'
table inet route_bench {
  chain forward { type filter hook forward priority 0; policy drop; }
}
NFT
all_lost_thrice() {
  local i
  for i in $(seq 1 12); do [ "$(csv_rows "$logs/T$i" | tail -n 3 | grep -c TIMEOUT)" = 3 ] || return 1; done
}
# Rows reach the disk every tenth row: the downs came a few seconds earlier.
wait_for 60 all_lost_thrice || fail "the targets did not go down"
sleep 2  # well inside the three-round check of twelve silent targets

close_by_escape
gone_at=$(date +%s%3N)
wait_for 90 bash -c "! kill -0 $morvane_pid 2>/dev/null" || fail "morvane.exe did not exit"
took=$(($(date +%s%3N) - gone_at))
await_exit 5
[ "$exit_status" = 0 ] || fail "exit code $exit_status"
note "twelve targets down with their route check running: the process ended $took ms after the panel closed (bound $bound_ms ms)"
[ "$took" -le "$bound_ms" ] || fail "the process lingered $took ms"
echo "down exit test passed"
