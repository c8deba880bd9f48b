#!/usr/bin/env bash
# Messages to group chats, received by stand-ins for the four kinds of channel
# (tools/chat_robot.py), which check every signature with their own HMAC. Two
# targets dropped in one change make one message per channel naming both; a
# channel away while a target goes down and comes back gets one message with
# both lines once it is back; the tray's 发送测试消息 reaches every channel and
# tells each one's outcome in one notice; a channel that refuses is told once,
# by its kind and host, never by its key.
source "$(dirname "$0")/lib.sh"

robot_py=$(cd "$(dirname "$0")" && pwd)/tools/chat_robot.py
json_port=18081 ding_port=18082 wecom_port=18083 feishu_port=18084
# Passwords of the channels: none of them may show up in a notice, nor a secret in a request.
ding_token=tok123 ding_secret=SECdemo wecom_key=wecomKEY123 feishu_secret=fsSECRET

cat > "$case_dir/config.ini" <<INI
x = 60
y = 50
interval_ms = 500
timeout_ms = 200
enable_log = true
log_dir = logs
target = One|127.0.0.4
target = Two|127.0.0.5
target = Stays|127.0.0.1
webhook = json|http://127.0.0.1:$json_port/hook
webhook = dingtalk|http://127.0.0.1:$ding_port/robot/send?access_token=$ding_token|$ding_secret
webhook = wecom|http://127.0.0.1:$wecom_port/cgi-bin/webhook/send?key=$wecom_key
webhook = feishu|http://127.0.0.1:$feishu_port/open-apis/bot/v2/hook/fsHOOK|$feishu_secret
INI

table=morvane_webhook
drop() {  # ADDRESS...: echo requests to them dropped, in one change
  { echo "add table inet $table"
    echo "add chain inet $table in { type filter hook input priority 0; }"
    for a in "$@"; do echo "add rule inet $table in ip daddr $a icmp type echo-request drop"; done; } | nft -f -
}
undrop() { nft delete table inet "$table" 2>/dev/null || true; }

declare -A robot_pid=()
# start_robot NAME KIND PORT [ARGS...]: a stand-in writing each request it gets to NAME.jsonl.
start_robot() {
  local name=$1 kind=$2 port=$3
  shift 3
  python3 "$robot_py" --kind "$kind" --port "$port" --log "$case_dir/$name.jsonl" "$@" >"$case_dir/$name.out" 2>&1 &
  robot_pid[$name]=$!
  wait_for 30 grep -q "^ready $port\$" "$case_dir/$name.out" || fail "the $name robot did not start: $(cat "$case_dir/$name.out")"
}
stop_robot() {
  local pid=${robot_pid[$1]:-}
  if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; fi
  robot_pid[$1]=
}
spy_pid=
finish() {
  undrop
  local name
  for name in "${!robot_pid[@]}"; do stop_robot "$name"; done
  if [ -n "$spy_pid" ]; then kill "$spy_pid" 2>/dev/null || true; wait "$spy_pid" 2>/dev/null || true; fi
  spy_pid=
}
trap 'finish; cleanup' EXIT

# msgs NAME FILTER: jq's FILTER over the requests robot NAME received, an array, oldest first.
msgs() { touch "$case_dir/$1.jsonl"; jq -r -s "[.[] | select(.path)] | $2" "$case_dir/$1.jsonl"; }
count() { msgs "$1" length; }
counts_reach() {  # N NAME...: every robot named has N requests or more
  local n=$1 name
  shift
  for name in "$@"; do [ "$(count "$name")" -ge "$n" ] || return 1; done
}
show() { msgs "$1" ".[$2] | tostring" | cut -c1-600; }  # NAME INDEX: one request, for a failure's message
# A line of a message's text that begins with its time, HH:MM:SS, and names $1 with $2.
time_line() { echo "test(\"(^|\\n)[^0-9\\n]*[0-9]{2}:[0-9]{2}:[0-9]{2} [^\\n]*$1[^\\n]*$2\")"; }
# Seconds since the epoch of an RFC 3339 time with an offset ("2026-12-18T10:02:05+08:00").
epoch='def epoch: (.[0:19] + "Z" | fromdateiso8601) - (if .[19:20] == "Z" then 0 else
  (if .[19:20] == "-" then -1 else 1 end) * ((.[20:22] | tonumber) * 3600 + (.[23:25] | tonumber) * 60) end);'

start_robot json json $json_port
start_robot ding dingtalk $ding_port --secret $ding_secret
start_robot wecom wecom $wecom_port
start_robot feishu feishu $feishu_port --secret $feishu_secret
start_morvane
wait_for "$startup_wait" window_exists || fail "no panel window"
answered() { [ "$(csv_rows "$case_dir/logs/$1" | grep -c ',OK$')" -ge 2 ]; }
wait_for 60 answered One || fail "One never answered"
wait_for 60 answered Two || fail "Two never answered"

notices=$case_dir/notices.txt
"$wine" "$tools_dir/window_info.exe" tray-info 300 >"$notices" 2>/dev/null &
spy_pid=$!
spy_ready() { grep -q '^ready' "$notices" 2>/dev/null; }
wait_for 60 spy_ready || fail "the stand-in for the notification area did not start"
told() { tr -d '\r' <"$notices" | grep -v '^ready$' || true; }
# A channel is named by its kind and host (and port), never by its path or key.
host_re='\(127\.0\.0\.1(:[0-9]+)?\)'
[ "$(count json)$(count ding)$(count wecom)$(count feishu)" = 0000 ] || fail "a message before anything happened"

# ---- Both dropped in one change: one message per channel naming both.
drop 127.0.0.4 127.0.0.5
wait_for 60 counts_reach 1 json ding wecom feishu ||
  fail "not every channel got a message: json $(count json), dingtalk $(count ding), wecom $(count wecom), feishu $(count feishu)"
first_json=$(show json 0)
note "first json message: $first_json"
[ "$(msgs json '.[0].content_type')" = "application/json; charset=utf-8" ] || fail "json Content-Type: $first_json"
[ "$(msgs json '.[0].body | [.source, (.version | length > 0), (.computer | length > 0)] | @tsv')" = $'morvane\ttrue\ttrue' ] ||
  fail "json source, version or computer: $first_json"
[ "$(msgs json '[.[0].body.events[] | select(.kind == "down") | [.target, .host, .probe] | join("/")] | sort | join(" ")')" = \
  "One/127.0.0.4/icmp Two/127.0.0.5/icmp" ] || fail "the json message has not a down for each of One and Two: $first_json"
# The times are this computer's real ones with its offset: the message's and each event's are
# within seconds of the moment the robot got it.
[ "$(msgs json "$epoch"' .[0] | (.time_ms / 1000) as $got | [.body.time, .body.events[].time]
      | all(epoch | . <= $got + 1 and . >= $got - 15)')" = true ] || fail "json times not near the time it came: $first_json"
for robot in json ding wecom feishu; do
  for target in One Two; do
    [ "$(msgs $robot ".[0].text | $(time_line "$target" 断开)")" = true ] ||
      fail "$robot's first message has no timed line of $target down: $(show $robot 0)"
  done
done
[ "$(msgs ding '.[0] | [(.body.markdown.title | length > 0), (.query | test("access_token='$ding_token'&"))] | all')" = true ] ||
  fail "dingtalk title or token: $(show ding 0)"
[ "$(msgs wecom '.[0].query')" = "key=$wecom_key" ] || fail "wecom key: $(show wecom 0)"
for robot in ding feishu; do
  [ "$(msgs $robot '.[0].signed_ok')" = true ] || fail "$robot's first message failed its signature: $(show $robot 0)"
done
# The same news reaches every channel: once the route check that follows the down is told, all
# four have as many messages as the json channel, which had one holding both downs.
route_told() { told | grep -q '^路由诊断|'; }
wait_for 60 route_told || fail "no route check after the downs: $(told)"
same_counts() { [ "$(count ding)" = "$(count json)" ] && [ "$(count wecom)" = "$(count json)" ] && [ "$(count feishu)" = "$(count json)" ]; }
wait_for 30 same_counts || fail "channels differ: json $(count json), dingtalk $(count ding), wecom $(count wecom), feishu $(count feishu)"
[ "$(msgs json '[.[] | select(any(.body.events[]; .kind == "down"))] | length')" = 1 ] ||
  fail "more than one json message with a down: $(msgs json 'map(.body.events | map(.kind)) | tostring')"

# ---- The json channel away while One goes down and comes back: one message with both, later.
undrop
json_ups() { [ "$(msgs json '[.[] | select(any(.body.events[]; .kind == "up"))] | length')" -ge 1 ]; }
wait_for 60 json_ups || fail "no up of One and Two at the json channel"
stop_robot json
json_before=$(count json)
ding_before=$(count ding)
drop 127.0.0.4
ding_got_down() { [ "$(msgs ding "[.[$ding_before:][] | select(.text | $(time_line One 断开))] | length")" -ge 1 ]; }
wait_for 60 ding_got_down || fail "no message of One down at the dingtalk channel"
sleep 3  # an outage of some seconds, so that the two lines' times differ
undrop
ding_got_up() { [ "$(msgs ding "[.[$ding_before:][] | select(.text | $(time_line One 恢复))] | length")" -ge 1 ]; }
wait_for 60 ding_got_up || fail "no message of One back up at the dingtalk channel"
restarted_ms=$(date +%s%3N)
start_robot json json $json_port
# Retried at 5 s, then 10 s more, 20 s more ...: within a minute of its return.
wait_for 90 counts_reach $((json_before + 1)) json || fail "nothing reached the json channel after its return"
sleep 3
merged=$(show json "$json_before")
note "merged message: $merged"
[ "$(count json)" = $((json_before + 1)) ] || fail "more than one message after the return: $(msgs json ".[$json_before:] | map(.text) | tostring")"
[ "$(msgs json ".[$json_before].body.events | map(select(.target == \"One\" and (.kind == \"down\" or .kind == \"up\")) | .kind) | join(\" \")")" = "down up" ] ||
  fail "the merged message does not hold One's down and up in order: $merged"
[ "$(msgs json "$epoch .[$json_before].body.events | map(select(.target == \"One\" and .kind != \"route\") | .time | epoch)
      | .[0] < .[1] and .[1] < $restarted_ms / 1000")" = true ] ||
  fail "the merged message's events do not keep their own times: $merged"
for kind in 断开 恢复; do
  [ "$(msgs json ".[$json_before].text | $(time_line One $kind)")" = true ] || fail "no timed line of One $kind: $merged"
done

# ---- The tray's test message: the item right after 通知, then one message at every channel
# and one notice with every channel's outcome.
menu=$(read_menu) || fail "the tray menu's items could not be read"
note "menu: $(tr '\n' '|' <<<"$menu")"
[ "$(grep -A1 -x '通知' <<<"$menu" | tr '\n' '|')" = "通知|发送测试消息|" ] || fail "发送测试消息 does not follow 通知"
position=$(grep -n -x '发送测试消息' <<<"$menu" | cut -d: -f1)
before=()
for robot in json ding wecom feishu; do before+=("$(count $robot)"); done
told_before=$(told | wc -l)
tested() {
  local i=0 robot
  for robot in json ding wecom feishu; do
    [ "$(count $robot)" -gt "${before[$i]}" ] || return 1
    i=$((i + 1))
  done
}
keys=()
for _ in $(seq "$position"); do keys+=(Down); done
choose tested "${keys[@]}" Return || fail "发送测试消息 sent nothing: $(for r in json ding wecom feishu; do echo -n "$r $(count $r) "; done)"
[ "$(msgs json ".[${before[0]}:] | map(.body.events[].kind) | unique | join(\" \")")" = test ] ||
  fail "the json channel's test message: $(show json "${before[0]}")"
test_outcome() { told | tail -n +$((told_before + 1)) | grep -F '钉钉 (127.0.0.1' | grep -F '飞书 (127.0.0.1' || true; }
test_told() { [ -n "$(test_outcome)" ]; }
wait_for 60 test_told || fail "no notice of the test's outcome: $(told)"
outcome=$(test_outcome)
note "test outcome: $outcome"
[ "$(wc -l <<<"$outcome")" = 1 ] || fail "more than one notice of the outcome: $outcome"
for kind in Webhook 钉钉 企业微信 飞书; do
  grep -qE "$kind $host_re" <<<"$outcome" || fail "the outcome does not name the $kind channel: $outcome"
done
[ "$(grep -o 已送达 <<<"$outcome" | wc -l)" = 4 ] || fail "the outcome does not say delivered for all four: $outcome"

# ---- A channel that refuses: one notice naming it by kind and host and giving the robot's
# code, never its key; nothing more at the next message.
stop_robot wecom
start_robot wecom wecom $wecom_port --refuse 93000
refused() { told | grep -E "企业微信 $host_re" | grep -F 93000 || true; }
ding_before=$(count ding)
drop 127.0.0.4
refusal_told() { [ -n "$(refused)" ]; }
wait_for 60 refusal_told || fail "no notice of the refusal: $(told)"
undrop
wait_for 60 ding_got_up || fail "no message of One back up at the dingtalk channel after the refusal"
sleep 3
note "refusal: $(refused)"
[ "$(refused | wc -l)" = 1 ] || fail "the refusal was told more than once: $(refused)"
for secret in "$wecom_key" "$ding_token" "$ding_secret" "$feishu_secret" key=; do
  ! told | grep -qF -- "$secret" || fail "a notice shows '$secret': $(told | grep -F -- "$secret")"
done
for robot in ding feishu; do
  [ "$(msgs $robot 'map(.signed_ok) | all')" = true ] || fail "a $robot request failed its signature: $(msgs $robot 'map(.signed_ok) | tostring')"
done
! grep -qF -e "$ding_secret" -e "$feishu_secret" "$case_dir"/*.jsonl || fail "a secret was sent in a request"

# The pause comes after the items that were there before it, so their places stay.
[ "$(grep -A1 -x '开机启动' <<<"$menu" | tr '\n' '|')" = "开机启动|暂停通知 1 小时|" ] ||
  fail "暂停通知 1 小时 does not follow 开机启动: $(tr '\n' '|' <<<"$menu")"

finish
"$wine" "$tools_dir/window_info.exe" close >/dev/null 2>&1 || fail "cannot ask the panel to close"
await_exit 30
[ "$exit_status" = 0 ] || fail "exit code $exit_status"
echo "webhook test passed"
