#!/usr/bin/env bash
# Route checks over real hops (tests/e2e/route_bench.sh: client, two routers,
# a target, all in 198.18.0.0/15 inside namespaces of this test). 路由诊断 in
# the tray traces every target and writes its page: the clean three-hop path
# hop by hop, with the panel's rhythm kept meanwhile. Then the second router
# drops all it forwards: both targets behind it are told down in one notice,
# and the short route check that follows traces them together and names the
# last hop that still answers in one notice for both, and in a page of each.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/route_bench.sh"

spy_pid=
finish() {
  if [ -n "$spy_pid" ]; then kill "$spy_pid" 2>/dev/null || true; wait "$spy_pid" 2>/dev/null || true; fi
  stop_morvane
  route_bench_down
}
trap 'finish; cleanup' EXIT
route_bench_extra=1 route_bench_up clean

cat > "$case_dir/config.ini" <<'INI'
x = 60
y = 50
interval_ms = 500
timeout_ms = 300
enable_log = true
log_dir = logs
target = Far|198.18.3.2|120
target = Local|127.0.0.1
target = Far2|198.18.3.3|120
INI
logs=$case_dir/logs
start_morvane
wait_for "$startup_wait" window_exists || fail "no panel window"
far_answered() { csv_rows "$logs/Far" | grep -q ',OK'; }
wait_for 60 far_answered || fail "Far never answered over the bench's routers"

# ---- The tray's check: ten rounds, one a second.
tray_page() { ls "$logs"/route-*.html 2>/dev/null | grep -v -- '-Far\.html$' | head -1; }
page_written() { [ -n "$(tray_page)" ] && grep -q '</html>' "$(tray_page)"; }
ms_now() { date +%s%3N; }
chosen_at=$(ms_now)
choose_wait=90 choose page_written Down Down Down Down Down Return || fail "路由诊断 wrote no page"
written_at=$(ms_now)
note "route page written $((written_at - chosen_at)) ms after the menu was opened"
page=$(tray_page)
far_section=$(tr -d '\n' < "$page" | grep -o '<section class="route"[^>]*>[^§]*</section>' | grep -o '<section[^§]*' |
  awk 'BEGIN { RS = "</section>" } /Far/ { print; exit }')
grep -q 'data-verdict="clean"' <<<"$far_section" || fail "Far's route is not clean: $far_section"
hop_row() { grep -o "<tr [^>]*data-ttl=\"$1\"[^>]*>.*" <<<"$far_section" | sed 's#</tr>.*##'; }
for hop in "1 $route_bench_r1" "2 $route_bench_r2" "3 $route_bench_target"; do
  read -r ttl address <<<"$hop"
  row=$(hop_row "$ttl")
  grep -qF "$address" <<<"$row" || fail "hop $ttl is not $address: $row"
  grep -q 'data-sent="10"' <<<"$row" || fail "hop $ttl was not probed ten times: $row"
  grep -q 'data-lost="0"' <<<"$row" || fail "hop $ttl lost probes: $row"
done
[ -z "$(hop_row 4)" ] || fail "a hop beyond the target: $(hop_row 4)"

# The rhythm: Local's rows come every 500 ms while the trace runs.
sleep 6  # the log hands rows to the disk every tenth row
expect_rhythm "$logs/Local" "$chosen_at" "$written_at" 800

# ---- Far and Far2 go down behind r2: one down notice, then one route notice.
notices=$case_dir/notices.txt
"$wine" "$tools_dir/window_info.exe" tray-info 240 > "$notices" 2>/dev/null &
spy_pid=$!
spy_ready() { grep -q '^ready' "$notices" 2>/dev/null; }
wait_for 60 spy_ready || fail "the stand-in for the notification area did not start"
ip netns exec "$rb_r2" nft -f - <<'NFT'
table inet route_bench {
  chain forward { type filter hook forward priority 0; policy drop; }
}
NFT
route_told() { tr -d '\r' < "$notices" | grep -q '^路由诊断|'; }
wait_for 90 route_told || fail "no route notice after Far went down: $(cat "$notices")"
sleep 5  # room for a notice too many
told=$(tr -d '\r' < "$notices" | grep -v '^ready$')
[ "$(sed -n 1p <<<"$told")" = "目标断开|Far、Far2 断开" ] || fail "first notice: $told"
[ "$(sed -n 2p <<<"$told")" = "路由诊断|Far、Far2 断开, 第 2 跳之后 ($route_bench_r2)" ] || fail "route notice: $told"
[ "$(wc -l <<<"$told")" = 2 ] || fail "more notices than two: $told"
for label in Far Far2; do
  far_page=$(ls "$logs"/route-*-"$label".html 2>/dev/null | head -1)
  [ -n "$far_page" ] || fail "no route page of $label's down"
  grep -qF 'data-verdict="loss" data-loss-start="3" data-last-answering="2"' "$far_page" ||
    fail "$label's page: $(grep -o '<section[^>]*>' "$far_page")"
  grep -qF "从第 3 跳起丢包，最后应答的是第 2 跳 ($route_bench_r2)" "$far_page" ||
    fail "$label's line: $(grep -o '<p class="line">[^<]*' "$far_page")"
done

"$wine" "$tools_dir/window_info.exe" close >/dev/null 2>&1 || fail "cannot ask the panel to close"
await_exit 30
[ "$exit_status" = 0 ] || fail "exit code $exit_status"
echo "route check test passed"
