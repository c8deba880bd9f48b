#!/usr/bin/env bash
# A sleep, as the panel lives it: the system says the computer is going to sleep
# (tools/power_event.exe), the process stands still for 20 s while the wall clock runs on (its
# Wine process frozen), and a target dropped meanwhile stays dropped 6 s after the wake-up before
# it answers again, as a network that comes up after the computer. Nothing of that is told, in the
# tray or to a chat; the log keeps every sample lost after the wake-up. A down after the hold is
# told and sent as ever.
source "$(dirname "$0")/lib.sh"

robot_py=$(cd "$(dirname "$0")" && pwd)/tools/chat_robot.py
robot_port=18091
cat >"$case_dir/config.ini" <<INI
x = 60
y = 50
interval_ms = 500
timeout_ms = 200
enable_log = true
log_dir = logs
target = One|127.0.0.4
target = Stays|127.0.0.1
webhook = json|http://127.0.0.1:$robot_port/hook
INI

table=morvane_sleep
drop() { nft -f - <<NFT
add table inet $table
add chain inet $table in { type filter hook input priority 0; }
add rule inet $table in ip daddr $1 icmp type echo-request drop
NFT
}
undrop() { nft delete table inet "$table" 2>/dev/null || true; }
robot_pid=
spy_pid=
finish() {
  undrop
  # A frozen process would never end.
  if [ -n "$morvane_pid" ]; then kill -CONT "$morvane_pid" 2>/dev/null || true; fi
  local pid
  for pid in $robot_pid $spy_pid; do kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; done
  robot_pid= spy_pid=
}
trap 'finish; cleanup' EXIT

python3 "$robot_py" --kind json --port $robot_port --log "$case_dir/robot.jsonl" >"$case_dir/robot.out" 2>&1 &
robot_pid=$!
wait_for 30 grep -q "^ready $robot_port\$" "$case_dir/robot.out" || fail "the robot did not start: $(cat "$case_dir/robot.out")"
touch "$case_dir/robot.jsonl"
sent() { jq -s -c '[.[] | select(.path) | .body.events[] | {kind, target}]' "$case_dir/robot.jsonl"; }

start_morvane
wait_for "$startup_wait" window_exists || fail "no panel window"
logs=$case_dir/logs
answered() { [ "$(csv_rows "$logs/One" | grep -c ',OK$')" -ge 2 ]; }
wait_for 60 answered || fail "One never answered"
# The process that start_morvane started became the program's own Windows process.
grep -q 'morvane\.exe' "/proc/$morvane_pid/cmdline" || fail "process $morvane_pid is not morvane.exe: $(tr '\0' ' ' <"/proc/$morvane_pid/cmdline")"

notices=$case_dir/notices.txt
"$wine" "$tools_dir/window_info.exe" tray-info 200 >"$notices" 2>/dev/null &
spy_pid=$!
spy_ready() { grep -q '^ready' "$notices" 2>/dev/null; }
wait_for 60 spy_ready || fail "the stand-in for the notification area did not start"
told() { tr -d '\r' <"$notices" | grep -v '^ready$' || true; }

# ---- The sleep: 20 s frozen, One dropped; after the wake-up 6 s more without One.
"$wine" "$tools_dir/power_event.exe" suspend || fail "the panel did not take the suspend notice"
drop 127.0.0.4
kill -STOP "$morvane_pid"
sleep 20
kill -CONT "$morvane_pid"
woke_ms=$(date +%s%3N)
sleep 6
undrop
back_ms=$(date +%s%3N)

# The rows: a gap of the sleep's length, then the samples lost after the wake-up, then answers.
midnight=$(date -d "$(date +%F) 00:00" +%s%3N)
# rows_of FROM_MS TO_MS STATUS: One's rows with STATUS between the two times.
rows_of() {
  csv_rows "$logs/One" | tr -d '\r' | awk -F'[ ,:.]' -v from=$(($1 - midnight)) -v to=$(($2 - midnight)) -v s="$3" '
    { t = (($2 * 60 + $3) * 60 + $4) * 1000 + $5 }  t >= from && t <= to && $NF == s { n++ } END { print n + 0 }'
}
answered_again() { [ "$(rows_of "$back_ms" $((back_ms + 60000)) OK)" -ge 1 ]; }
wait_for 60 answered_again || fail "One's rows show no answer after it was let through"
lost=$(rows_of "$woke_ms" "$back_ms" TIMEOUT)
note "$lost samples lost in the 6 s after the wake-up"
[ "$lost" -ge 6 ] || fail "only $lost lost samples after the wake-up in One's rows"
gap=$(csv_rows "$logs/One" | tr -d '\r' | awk -F'[ ,:.]' '{ t = (($2 * 60 + $3) * 60 + $4) * 1000 + $5 }
  NR > 1 && t - last > worst { worst = t - last } { last = t } END { print worst + 0 }')
[ "$gap" -ge 15000 ] || fail "no gap of the sleep in One's rows (longest $gap ms): the process did not stand still"

# Past the 30 s that alerts hold after the wake-up: nothing told, nothing sent.
hold_over() { [ $(($(date +%s%3N) - woke_ms)) -ge 33000 ]; }
wait_for 60 hold_over
[ -z "$(told | grep -F One)" ] || fail "told during the sleep's hold: $(told)"
[ "$(sent)" = "[]" ] || fail "sent during the sleep's hold: $(sent)"

# ---- Awake: a down is told and sent as ever.
drop 127.0.0.4
told_down() { told | grep -q 'One 断开'; }
wait_for 60 told_down || fail "One's down after the hold was not told: $(told)"
sent_down() { [ "$(sent)" != "[]" ]; }
wait_for 60 sent_down || fail "One's down after the hold was not sent"
[ "$(jq -s -c '[.[] | select(.path)][0].body.events | map(select(.kind == "down") | .target)' "$case_dir/robot.jsonl")" = '["One"]' ] ||
  fail "the message after the hold: $(sent)"
undrop

finish
"$wine" "$tools_dir/window_info.exe" close >/dev/null 2>&1 || fail "cannot ask the panel to close"
await_exit 30
[ "$exit_status" = 0 ] || fail "exit code $exit_status"
echo "sleep test passed"
