#!/usr/bin/env bash
# IPv6 targets on the bench's loopback ::1: a TCP target [::1]:port with a
# listener answers; an echo target [::1] is lost (Wine 8 has no
# Icmp6CreateFile), at once rather than after its time-out, so the round keeps
# its pace: with a time-out ten times the interval, an IPv4 echo target beside
# it still logs a row every interval. The log keeps the host text as written,
# and the program exits normally.
source "$(dirname "$0")/lib.sh"

ip -6 addr show dev lo | grep -q 'inet6 ::1/' || ip link set lo up
ip -6 addr show dev lo | grep -q 'inet6 ::1/' || fail "no ::1 on loopback"

start_listener ::1
trap 'kill "$listener_pid" 2>/dev/null || true; cleanup' EXIT
port=$listener_port
note "listener on [::1]:$port"

cat > "$case_dir/config.ini" <<INI
interval_ms = 500
timeout_ms = 5000
enable_log = true
target = Web6|[::1]:$port|150
target = Echo6|[::1]
target = Loop|127.0.0.1
INI
start_morvane
wait_for "$startup_wait" window_exists || fail "no panel window"

rows_of() { csv_rows "$case_dir/logs/$1"; }
# The log writes its rows ten at a time: twenty is the second batch (ten
# seconds at this pace, a hundred if every round waited for the time-out).
enough_rows() { local t; for t in Web6 Echo6 Loop; do [ "$(rows_of $t | wc -l)" -ge 20 ] || return 1; done; }
wait_for 150 enough_rows || fail "fewer than twenty rows per target"
window_exists || fail "the panel is gone"
"$wine" "$tools_dir/window_info.exe" close || fail "could not ask the panel to close"
await_exit 30
[ "$exit_status" = 0 ] || fail "exit code $exit_status"

# check LABEL HOST PATTERN: every row of the target carries the host as written
# and a sample matching PATTERN.
check() {
  local host bad
  host=$(printf '%s' "$2" | sed 's/[].[]/\\&/g')
  bad=$(rows_of "$1" | grep -vE "^[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9:.]{12},$1,$host,$3\$" || true)
  [ -z "$bad" ] || fail "unexpected $1 rows: $bad"
  note "$1: $(rows_of "$1" | wc -l) rows, samples $(rows_of "$1" | cut -d, -f4 | sort -n | uniq | tr '\n' ' ')"
}
check Web6 "[::1]:$port" '[0-9]+,OK'
check Echo6 '[::1]' '-1,TIMEOUT'
check Loop 127.0.0.1 '[0-9]+,OK'

# The longest gap between Loop's rows after the first two rounds (start-up):
# a round that waited for the IPv6 echo's time-out would leave 5 s.
read -r rows worst < <(rows_of Loop | tail -n +3 |
  awk -F'[ ,:.]' '{ t = (($2 * 60 + $3) * 60 + $4) * 1000 + $5 }
       { if (n++) { g = t - last; if (g > worst) worst = g }; last = t }
       END { print n + 0, worst + 0 }')
note "Loop: $rows rows after start-up, longest gap $worst ms"
[ "$worst" -le 1500 ] || fail "a gap of $worst ms between Loop's rows: the IPv6 echo held the round up"
echo "ipv6 test passed"
