#!/usr/bin/env bash
# A DNS server that never answers. In a private mount namespace /etc/resolv.conf
# names 127.0.0.5, whose DNS packets are dropped, so every lookup of a name
# hangs for the resolver's own time-outs (10 s). Targets by such names are lost
# after their own timeout, while a loopback target beside them keeps close to
# its full rhythm, and the process ends promptly when the panel closes. A name
# with a non-ASCII letter reaches the DNS server in its IDNA form, which only its
# real characters give (not the bytes of config.ini read in a code page).
#
# Wine's lookups are made by the processes of its session, so this test runs a
# session of its own (a copy of the bench's template prefix) inside the mount
# namespace.
if [ "${MORVANE_IN_MOUNT_NS:-}" != 1 ]; then
  export MORVANE_IN_MOUNT_NS=1
  exec unshare -m --propagation private -- bash "$0" "$@"
fi
source "$(dirname "$0")/lib.sh"
scripts=$(cd "$(dirname "$0")/../../scripts" && pwd)

dns=127.0.0.5
interval_ms=500
measure_s=22  # not a whole number of the resolver's 10 s: the panel closes mid-lookup
exit_bound_ms=4000
slow_name=slow-dns.example
shop_name=$(printf 'b\303\274cher.example')  # UTF-8, as config.ini holds it

own_session=
dns_cleanup() {
  stop_morvane
  if [ -n "$own_session" ]; then "$scripts/wine-server.sh" kill >/dev/null 2>&1 || true; fi
  nft delete table inet morvane_dns 2>/dev/null || true
  umount /etc/resolv.conf 2>/dev/null || true
  cleanup
}
trap dns_cleanup EXIT

[ -n "${MORVANE_WINE_TEMPLATE:-}" ] || fail "run inside scripts/wine-bench.sh"
# The names must go to DNS: not in the hosts file, and DNS consulted for names.
grep -qiE "[[:space:]]($slow_name|$shop_name|xn--bcher-kva\.example)([[:space:]]|$)" /etc/hosts &&
  fail "a test name is in /etc/hosts"
grep -qE '^hosts:.*[[:space:]]dns([[:space:]]|$)' /etc/nsswitch.conf || fail "names are not looked up by DNS here"

printf 'nameserver %s\noptions timeout:5 attempts:2\n' "$dns" > "$case_dir/resolv.conf"
mount --bind "$case_dir/resolv.conf" /etc/resolv.conf || fail "cannot bind /etc/resolv.conf"
nft -f - <<NFT || fail "cannot add the nftables rules"
table inet morvane_dns {
  chain input {
    type filter hook input priority 0;
    # Queries for bücher.example as its IDNA form: the first label of the
    # question (at byte 20 of the UDP segment) is "xn--bcher-kva".
    ip daddr $dns udp dport 53 @th,160,112 0x0d786e2d2d62636865722d6b7661 counter
    ip daddr $dns udp dport 53 counter drop
    ip daddr $dns tcp dport 53 counter drop
  }
}
NFT

export WINEPREFIX=$case_dir/prefix
cp -a "$MORVANE_WINE_TEMPLATE" "$WINEPREFIX"
own_session=1
"$scripts/wine-server.sh" start

cat > "$case_dir/config.ini" <<INI
interval_ms = $interval_ms
timeout_ms = 400
enable_log = true
target = Local|127.0.0.1
target = Slow|$slow_name
target = Shop|$shop_name:443
INI
now_ms() { date +%s%3N; }
start_morvane
wait_for "$startup_wait" window_exists || fail "no panel window"
seen=$(now_ms)
sleep "$measure_s"  # the period whose rows are counted
asked=$(now_ms)
"$wine" "$tools_dir/window_info.exe" close || fail "could not ask the panel to close"
wait_for 60 bash -c "! kill -0 $morvane_pid 2>/dev/null" || fail "morvane.exe did not exit"
took=$(($(now_ms) - asked))
await_exit 5
[ "$exit_status" = 0 ] || fail "exit code $exit_status"

rows_of() { csv_rows "$case_dir/logs/$1"; }
expected=$(((asked - seen) / interval_ms))
local_rows=$(rows_of Local | grep -cE ',127\.0\.0\.1,[0-9]+,OK$' || true)
slow_rows=$(rows_of Slow | grep -c ",$slow_name,-1,TIMEOUT\$" || true)
shop_rows=$(rows_of Shop | grep -c ",$shop_name:443,-1,TIMEOUT\$" || true)
note "in $(((asked - seen) / 1000)) s ($expected cycles due): Local $local_rows rows, Slow $slow_rows, Shop $shop_rows"
note "the process ended $took ms after the panel was asked to close (bound $exit_bound_ms ms)"
queries=$(nft list table inet morvane_dns | sed -nE 's/.*udp dport 53 counter packets ([0-9]+).*/\1/p')
idn_queries=$(nft list table inet morvane_dns | sed -nE 's/.*@th,160,112 .* counter packets ([0-9]+).*/\1/p')
note "DNS queries dropped: ${queries:-none}, of which for xn--bcher-kva.example: ${idn_queries:-none}"

[ "${queries:-0}" -gt 0 ] || fail "no lookup reached the silent DNS server"
[ "${idn_queries:-0}" -gt 0 ] || fail "$shop_name did not reach the resolver as its own characters"
[ "$(rows_of Local | wc -l)" = "$local_rows" ] || fail "Local has rows that are not answers: $(rows_of Local | grep -v ',OK$' | head -3)"
[ "$(rows_of Slow | wc -l)" = "$slow_rows" ] || fail "Slow has rows that are not lost: $(rows_of Slow | head -3)"
[ "$(rows_of Shop | wc -l)" = "$shop_rows" ] || fail "Shop has rows that are not lost: $(rows_of Shop | head -3)"
[ $((local_rows * 10)) -ge $((expected * 6)) ] || fail "the loopback target kept $local_rows of $expected cycles"
[ $((slow_rows * 10)) -ge $((expected * 6)) ] || fail "the slow-DNS target logged $slow_rows of $expected cycles"
[ "$took" -le "$exit_bound_ms" ] || fail "the process lingered $took ms"
echo "slow dns test passed"
