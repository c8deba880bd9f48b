#!/usr/bin/env bash
# Notifications, with the bench's firewall as the broken link: a target that
# answered is dropped and told down once after three lost cycles, then told
# back up with the time the rows show it was gone; two targets dropped in the
# same cycle make one notice; a target never up and one that stays up are
# never named. Each down is followed by a route check's notice, at most one
# per target per five minutes. window_info stands in for the notification area and prints
# every notice the panel hands to it.
source "$(dirname "$0")/lib.sh"

cat > "$case_dir/config.ini" <<'INI'
x = 60
y = 50
interval_ms = 500
timeout_ms = 200
enable_log = true
log_dir = logs
target = One|127.0.0.4
target = Two|127.0.0.5
target = Stays|127.0.0.1
target = Never|127.0.0.3
INI

table=morvane_notify
drop() {  # ADDRESS...: echo requests to them dropped, in one change
  { echo "add table inet $table"
    echo "add chain inet $table in { type filter hook input priority 0; }"
    for a in "$@"; do echo "add rule inet $table in ip daddr $a icmp type echo-request drop"; done; } | nft -f -
}
undrop() { nft delete table inet "$table" 2>/dev/null || true; }
notices=$case_dir/notices.txt
spy_pid=
finish() {
  undrop
  if [ -n "$spy_pid" ]; then kill "$spy_pid" 2>/dev/null || true; wait "$spy_pid" 2>/dev/null || true; fi
}
trap 'finish; cleanup' EXIT

start_morvane
wait_for "$startup_wait" window_exists || fail "no panel window"
day=$(date +%F)
answered() { [ "$(csv_rows "$case_dir/logs/One" | grep -c ',OK$')" -ge 2 ]; }
wait_for 60 answered || fail "One never answered"

"$wine" "$tools_dir/window_info.exe" tray-info 240 > "$notices" 2>/dev/null &
spy_pid=$!
spy_ready() { grep -q '^ready' "$notices" 2>/dev/null; }
wait_for 60 spy_ready || fail "the stand-in for the notification area did not start"
# The alert notices, and apart from them the route check's that follows a down.
told() { tr -d '\r' < "$notices" | grep -v '^ready$' | grep -v '^路由诊断|'; }
routes() { tr -d '\r' < "$notices" | grep '^路由诊断|'; }
routes_count() { [ "$(routes | wc -l)" -ge "$1" ]; }
told_count() { [ "$(told | wc -l)" -ge "$1" ]; }

drop 127.0.0.4
wait_for 60 told_count 1 || fail "no notice after One was dropped"
# The short route check after One's down says what it found: on loopback the
# target is the first hop, and nothing on the way answers. The loss lasts
# until that is told: a check that met the link coming back would find it
# lossy or clean, by chance.
wait_for 60 routes_count 1 || fail "no route notice after One went down"
[ "$(routes | sed -n 1p)" = "路由诊断|One 断开, 路由上无任何应答" ] || fail "route notice: $(routes | sed -n 1p)"
undrop
wait_for 60 told_count 2 || fail "no notice after One came back: $(told)"
[ "$(told | sed -n 1p)" = "目标断开|One 断开" ] || fail "first notice: $(told | sed -n 1p)"
up=$(told | sed -n 2p)
[[ $up =~ ^目标恢复\|One\ 恢复，中断\ ([0-9]+)\ 秒$ ]] || fail "second notice: $up"
told_s=${BASH_REMATCH[1]}
# The rows: from One's first lost sample to its next answer, once the log has
# handed them to the disk (every tenth row).
gone_by_rows() {
  gone_ms=$(csv_rows "$case_dir/logs/One" | tr -d '\r' | awk -F'[ ,:.]' '
      { t = (($2 * 60 + $3) * 60 + $4) * 1000 + $5 }
      $NF == "TIMEOUT" && !first { first = t }
      $NF == "OK" && first && !back { back = t }
      END { print (first && back) ? back - first : 0 }')
  [ "$gone_ms" -gt 0 ]
}
wait_for 60 gone_by_rows || fail "One's outage is not in its rows"
note "One was gone $gone_ms ms by the rows, $told_s s by the notice"
diff_ms=$(( told_s * 1000 - gone_ms )); diff_ms=${diff_ms#-}
[ "$diff_ms" -le 600 ] || fail "the notice says $told_s s, the rows $gone_ms ms"


drop 127.0.0.4 127.0.0.5
wait_for 60 told_count 3 || fail "no notice after One and Two were dropped"
[ "$(told | sed -n 3p)" = "目标断开|One、Two 断开" ] || fail "third notice: $(told | sed -n 3p)"
wait_for 60 routes_count 2 || fail "no route notice after Two went down"
undrop
wait_for 60 told_count 4 || fail "no notice after One and Two came back"
[[ $(told | sed -n 4p) =~ ^目标恢复\|One\ 恢复，中断\ [0-9]+\ 秒；Two\ 恢复，中断\ [0-9]+\ 秒$ ]] ||
  fail "fourth notice: $(told | sed -n 4p)"
# Some more cycles: nothing further is told (Never stays silent, Stays answers),
# and One's second down within five minutes had no route check of its own.
sleep 3
[ "$(told | wc -l)" = 4 ] || fail "notices beyond the four: $(told)"
[ "$(routes)" = "$(printf '路由诊断|One 断开, 路由上无任何应答\n路由诊断|Two 断开, 路由上无任何应答')" ] ||
  fail "route notices: $(routes)"

finish
"$wine" "$tools_dir/window_info.exe" close >/dev/null 2>&1 || fail "cannot ask the panel to close"
await_exit 30
[ "$exit_status" = 0 ] || fail "exit code $exit_status"
echo "notify test passed"
