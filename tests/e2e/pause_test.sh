#!/usr/bin/env bash
# 暂停通知 1 小时 from the tray: checked while the pause runs, ended by choosing
# it again; a one-off notice that comes meanwhile (the metrics port, held by
# another program) is not shown during the pause, and is shown once it ends.
source "$(dirname "$0")/lib.sh"

pids=()
finish() {
  local p
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; wait "$p" 2>/dev/null || true; done
}
trap 'stop_morvane; finish; cleanup' EXIT

start_listener 127.0.0.1
pids+=("$listener_pid")
port=$listener_port
write_config() {  # [METRICS_PORT]: saved as an editor saves
  { printf '%s\r\n' 'interval_ms = 500' 'timeout_ms = 200' 'enable_log = true' 'log_dir = logs' 'target = One|127.0.0.1'
    if [ -n "${1:-}" ]; then printf 'metrics_port = %s\r\n' "$1"; fi; } > "$case_dir/config.ini.tmp"
  mv "$case_dir/config.ini.tmp" "$case_dir/config.ini"
}
write_config

start_morvane
wait_for "$startup_wait" window_exists || fail "no panel window"
notices=$case_dir/notices.txt
"$wine" "$tools_dir/window_info.exe" tray-info 240 > "$notices" 2>/dev/null &
pids+=($!)
spy_ready() { grep -q '^ready' "$notices" 2>/dev/null; }
wait_for 60 spy_ready || fail "the stand-in for the notification area did not start"
told() { tr -d '\r' < "$notices" | grep -F "127.0.0.1:$port"; }

# The pause is the last item but the exit: Up, Up from the top.
paused() { read_menu marks | grep -qxF "$(printf '暂停通知 1 小时\t*')"; }
running() { read_menu marks | grep -qxF '暂停通知 1 小时'; }
choose paused Up Up Return || fail "the pause did not start: $(read_menu marks | tr '\n\t' '|^')"
# Now the metrics port, held by another program: its notice comes during the pause.
write_config "$port"
rows_at_pause=$(csv_rows "$case_dir/logs/One" | wc -l)

# Well past the reload and the port's first failure (after 6 s of quiet
# retries, in case an old listener of ours is letting go), by the rows: nothing shown.
long_enough() { [ "$(csv_rows "$case_dir/logs/One" | wc -l)" -ge $((rows_at_pause + 30)) ]; }
wait_for 60 long_enough || fail "the rows stopped during the pause"
! told || fail "a notice during the pause: $(told)"

choose running Up Up Return || fail "choosing the pause again did not end it"
wait_for 30 told || fail "the port's notice held through the pause was never shown: $(cat "$notices")"
note "after the pause: $(told)"
[ "$(told | wc -l)" = 1 ] || fail "told more than once: $(told)"
[ "$(told)" = "指标服务|无法在 127.0.0.1:$port 上提供指标: 端口已被占用" ] || fail "notice: $(told)"

"$wine" "$tools_dir/window_info.exe" close || fail "could not ask the panel to close"
await_exit 30
[ "$exit_status" = 0 ] || fail "exit code $exit_status"
echo "pause test passed"
