#!/usr/bin/env bash
# A route check through routers that limit their "time exceeded" answers as
# home and ISP routers do (Linux's ordinary 1000 ms per peer after a burst of
# six): eight targets behind the same two routers (eight addresses of the
# bench's target). 路由诊断's page shows every target clean, with nothing lost
# at hops 1 and 2 (one probe of ten at most, for noise), and the panel keeps
# its rhythm meanwhile. Then r1 answers only one probe in six seconds (a
# stricter router than the program's pace can suit): its lost answers show as
# what they are, in grey with "路由器限制了自己的应答，不是丢包" (replies limited by this router, not loss), and
# every target is still clean.
# MORVANE_ROUTE_PAGE=FILE keeps the second page (the README's picture).
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/route_bench.sh"

trap 'stop_morvane; route_bench_down; cleanup' EXIT
route_bench_limits=ordinary route_bench_extra=7 route_bench_up clean
[ "$(ip netns exec "$rb_r1" sysctl -n net.ipv4.icmp_ratelimit)" = 1000 ] || fail "r1 does not limit its ICMP errors"

{
  printf 'x = 60\ny = 50\ninterval_ms = 500\ntimeout_ms = 300\nenable_log = true\nlog_dir = logs\n'
  for i in 1 2 3 4 5 6 7 8; do echo "target = G$i|198.18.3.$((1 + i))|120"; done
  echo "target = Local|127.0.0.1"
} > "$case_dir/config.ini"
logs=$case_dir/logs
start_morvane
wait_for "$startup_wait" window_exists || fail "no panel window"
wait_for 60 all_answered "$logs" G1 G2 G3 G4 G5 G6 G7 G8 || fail "not every target answered over the bench's routers"

tray_page() { ls "$logs"/route-*.html 2>/dev/null | tail -n +"${page_number:-1}" | head -1; }
page_written() { [ -n "$(tray_page)" ] && grep -q '</html>' "$(tray_page)"; }
ms_now() { date +%s%3N; }
chosen_at=$(ms_now)
choose_wait=150 choose page_written Down Down Down Down Down Return || fail "路由诊断 wrote no page"
written_at=$(ms_now)
note "route page of 8 targets written $((written_at - chosen_at)) ms after the menu was opened"
page=$(tray_page)
sections=$(tr -d '\n' < "$page" | sed 's#</section>#</section>\n#g' | grep '<section class="route"')
for i in 1 2 3 4 5 6 7 8; do
  section=$(grep "<h2>G$i<" <<<"$sections")
  [ -n "$section" ] || fail "no section of G$i"
  grep -q 'data-verdict="clean"' <<<"$section" || fail "G$i is not clean: $(grep -o '<p class="line">[^<]*' <<<"$section")"
  for hop in "1 $route_bench_r1" "2 $route_bench_r2" "3 198.18.3.$((1 + i))"; do
    read -r ttl address <<<"$hop"
    row=$(grep -o "<tr [^>]*data-ttl=\"$ttl\"[^>]*>" <<<"$section")
    sent=$(grep -o 'data-sent="[0-9]*"' <<<"$row" | tr -dc 0-9)
    lost=$(grep -o 'data-lost="[0-9]*"' <<<"$row" | tr -dc 0-9)
    grep -qF "$address" <<<"$(grep -o "<tr [^>]*data-ttl=\"$ttl\".*" <<<"$section" | sed 's#</tr>.*##')" ||
      fail "G$i hop $ttl is not $address"
    [ "$sent" = 10 ] || fail "G$i hop $ttl: $sent probes, not 10"
    [ "$lost" -le 1 ] || fail "G$i hop $ttl lost $lost of $sent through a router that limits its answers: $row"
  done
done
note "hops 1 and 2 of eight targets: $(grep -o 'data-ttl="[12]" data-ttl-last="[12]" data-sent="[0-9]*" data-lost="[0-9]*"' "$page" | sort | uniq -c | tr '\n' ';')"

# The rhythm: Local's rows come every 500 ms while the trace runs.
sleep 6  # the log hands rows to the disk every tenth row
expect_rhythm "$logs/Local" "$chosen_at" "$written_at" 800

# ---- A stricter router: r1 answers one probe in six seconds.
ip netns exec "$rb_r1" sysctl -qw net.ipv4.icmp_ratelimit=6000
sleep 1  # a page of this second would share the first one's name
page_number=2
choose_wait=150 choose page_written Down Down Down Down Down Return || fail "the second 路由诊断 wrote no page"
page=$(tray_page)
[ -n "${MORVANE_ROUTE_PAGE:-}" ] && cp "$page" "$MORVANE_ROUTE_PAGE"
sections=$(tr -d '\n' < "$page" | sed 's#</section>#</section>\n#g' | grep '<section class="route"')
limited=0
for i in 1 2 3 4 5 6 7 8; do
  section=$(grep "<h2>G$i<" <<<"$sections")
  grep -q 'data-verdict="clean"' <<<"$section" || fail "G$i is not clean behind the stricter router: $(grep -o '<p class="line">[^<]*' <<<"$section")"
  ! grep -q 'class="hop[^"]*loss-start' <<<"$section" || fail "G$i: a hop highlighted behind the stricter router"
  row=$(grep -o '<tr [^>]*data-ttl="1"[^>]*>.*' <<<"$section" | sed 's#</tr>.*##')
  if grep -q 'class="hop limited"' <<<"$row"; then
    grep -qF '<span class="note">路由器限制了自己的应答，不是丢包</span>' <<<"$row" || fail "G$i: no note on the limited hop"
    grep -q '<span class="lost limited">[1-9][0-9]* %</span>' <<<"$row" || fail "G$i: the limited hop's loss is not grey: $row"
    limited=$((limited + 1))
  fi
done
note "$limited of 8 targets show r1 as limiting its replies"
[ "$limited" -ge 1 ] || fail "r1 answered every probe although it answers one in six seconds"

"$wine" "$tools_dir/window_info.exe" close >/dev/null 2>&1 || fail "cannot ask the panel to close"
await_exit 30
[ "$exit_status" = 0 ] || fail "exit code $exit_status"
echo "route limits test passed"
