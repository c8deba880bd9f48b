#!/usr/bin/env bash
# Targets with a port are probed by TCP connect: a listener and a closed port
# (refused) both answer, a host whose TCP packets are dropped is lost, and an
# echo target to the same loopback host beside them answers as before. The log
# keeps the host text as written.
source "$(dirname "$0")/lib.sh"

start_listener 127.0.0.1
trap 'kill "$listener_pid" 2>/dev/null || true; cleanup' EXIT
port=$listener_port
note "listener on 127.0.0.1:$port"

cat > "$case_dir/config.ini" <<INI
interval_ms = 500
timeout_ms = 300
enable_log = true
target = Open|127.0.0.1:$port|150
target = Closed|127.0.0.1:9
target = Silent|127.0.0.3:443
target = Echo|127.0.0.1
INI
start_morvane
wait_for "$startup_wait" window_exists || fail "no panel window"

rows_of() { csv_rows "$case_dir/logs/$1"; }
ten_rows() { local t; for t in Open Closed Silent Echo; do [ "$(rows_of $t | wc -l)" -ge 10 ] || return 1; done; }
wait_for 90 ten_rows || fail "fewer than ten rows per target"
"$wine" "$tools_dir/window_info.exe" close || fail "could not ask the panel to close"
await_exit 30
[ "$exit_status" = 0 ] || fail "exit code $exit_status"

# check LABEL HOST PATTERN: every row of the target carries the host as written
# and a sample matching PATTERN.
check() {
  local bad
  bad=$(rows_of "$1" | grep -vE "^[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9:.]{12},$1,${2//./\\.},$3\$" || true)
  [ -z "$bad" ] || fail "unexpected $1 rows: $bad"
  note "$1: $(rows_of "$1" | wc -l) rows, samples $(rows_of "$1" | cut -d, -f4 | sort -n | uniq | tr '\n' ' ')"
}
check Open "127.0.0.1:$port" '[0-9]+,OK'
check Closed 127.0.0.1:9 '[0-9]+,OK'
check Silent 127.0.0.3:443 '-1,TIMEOUT'
check Echo 127.0.0.1 '[0-9]+,OK'
grep -qx "target = Open|127.0.0.1:$port|150" "$case_dir/config.ini" || fail "the target line was not kept"
echo "tcp probe test passed"
