#!/usr/bin/env bash
# The route tracer over real hops (route_bench.sh: client -> r1 -> r2 -> target),
# through route_probe.exe, which prints what the program's tracer found:
#   clean          r1, r2 by "time exceeded", the target by its echo, every round,
#                  nothing probed beyond it after the first round; a TCP target traced to its host; a
#                  host no probe can use traced nowhere; rounds a second apart;
#                  r2's reverse name from the hosts file, while a DNS server that
#                  never answers holds the others' names for at most a second
#   drop-forward   r1 and r2 answer, every hop beyond is lost up to the last one;
#                  two traces side by side keep the process at 16 probes in flight;
#                  a cancelled trace ends within a time-out, and so do eight
#                  calls at once
#   silent-router  hop 1 never answers, hops 2 and 3 do
#   lossy          hops past r1 lose some probes, never all, hop 1 none
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/route_bench.sh"
dns=127.0.0.5
trap 'route_bench_down; nft delete table inet route_trace_dns 2>/dev/null || true; cleanup' EXIT

r1=$route_bench_r1
r2=$route_bench_r2
dst=$route_bench_target
out=$case_dir/trace.txt

# with_names COMMAND...: runs COMMAND in a mount namespace whose hosts file
# names r2 and whose DNS server ($dns) drops every query. Wine looks reverse
# names up in the calling process, so the session need not move.
with_names() {
  { cat /etc/hosts; echo "$r2 r2.route.test"; } > "$case_dir/hosts"
  printf 'nameserver %s\noptions timeout:5 attempts:2\n' "$dns" > "$case_dir/resolv.conf"
  nft -f - <<NFT || fail "cannot add the nftables rules"
table inet route_trace_dns {
  chain input { type filter hook input priority 0; ip daddr $dns meta l4proto { udp, tcp } th dport 53 drop; }
}
NFT
  unshare -m --propagation private -- sh -c \
    'mount --bind "$1" /etc/hosts && mount --bind "$2" /etc/resolv.conf && shift 2 && exec "$@"' \
    sh "$case_dir/hosts" "$case_dir/resolv.conf" "$@"
}

# trace ARGS...: runs route_probe.exe into $out, inside $wrap when set.
wrap=
trace() {
  $wrap timeout 180 "$wine" "$tools_dir/route_probe.exe" "$@" 2>/dev/null | tr -d '\r' > "$out" ||
    fail "route_probe.exe $*: exit status ${PIPESTATUS[0]}"
  grep -q '^elapsed_ms ' "$out" || fail "route_probe.exe $*: no output"
}
value() { awk -v k="$1" '$1 == k { print $2 }' "$out"; }
header() { awk -v i="$1" '$1 == "trace" && $2 == i { print $3, $4, $5, $6, $7 }' "$out"; }
# hops INDEX: "round ttl answer from" of each probe of trace INDEX, in that order.
hops() { awk -v i="$1" '$1 == "probe" && $2 == i { print $4, $3, $5, $6 }' "$out" | sort -n -k1,1 -k2,2; }
# same_every_round ROUNDS "answer from" ...: the lines hops gives when hop N
# answers as the Nth argument in every round.
same_every_round() {
  local rounds=$1 r ttl; shift
  for r in $(seq 0 $((rounds - 1))); do
    ttl=0
    for answer in "$@"; do ttl=$((ttl + 1)); echo "$r $ttl $answer"; done
  done
}
expect_hops() {  # INDEX ROUNDS "answer from"...
  local index=$1
  diff <(same_every_round "${@:2}") <(hops "$index") >&2 || fail "trace $index: hops differ (expected <, found >)"
}

note "clean path, three rounds a second apart"
route_bench_up clean
wrap=with_names trace --rounds 3 --timeout 1000 "$dst" "$dst:443" "[bad"
[ "$(header 0)" = "$dst $dst tcp=0 rounds=3 hops=3" ] || fail "echo target: $(header 0)"
[ "$(header 1)" = "$dst:443 $dst tcp=1 rounds=3 hops=3" ] || fail "TCP target: $(header 1)"
[ "$(header 2)" = "[bad - tcp=0 rounds=0 hops=0" ] || fail "unusable host: $(header 2)"
for index in 0 1; do expect_hops $index 3 "time-exceeded $r1" "time-exceeded $r2" "echo $dst"; done
[ -z "$(hops 2)" ] || fail "an unusable host was probed"
# Once the target has answered at hop 3, later rounds stop there; only the first
# round's requests already out to hops 4..30 may pass it: 27 per trace at most.
past=$(route_bench_past_target)
[ "$past" -le 54 ] || fail "$past requests went past the target's hop"
names=$(grep '^name ' "$out" || true)
[ "$names" = "name 0 $r2 r2.route.test"$'\n'"name 1 $r2 r2.route.test" ] || fail "reverse names: $names"
elapsed=$(value elapsed_ms)
note "clean: $elapsed ms, peak $(value peak), $past requests past the target's hop"
# Round 2 starts 2 s after round 0 (without pacing the trace takes a few ms);
# then the names wait 1 s, where the silent DNS server would hold them 10 s.
[ "$elapsed" -ge 1900 ] && [ "$elapsed" -lt 7000 ] || fail "three rounds and their names took $elapsed ms"

note "a router that forwards nothing, two traces at once"
route_bench_up drop-forward
lost_beyond=()
for _ in $(seq 3 30); do lost_beyond+=("lost -"); done
trace --rounds 2 --timeout 500 --calls 2 "$dst"
for index in 0 1; do
  [ "$(header $index)" = "$dst $dst tcp=0 rounds=2 hops=30" ] || fail "trace $index: $(header $index)"
  expect_hops $index 2 "time-exceeded $r1" "time-exceeded $r2" "${lost_beyond[@]}"
done
# 2 x 28 silent hops per round keep more probes waiting than the bound allows.
[ "$(value peak)" = 16 ] || fail "most probes in flight at once: $(value peak), not 16"
note "drop-forward: $(value elapsed_ms) ms, peak $(value peak)"
# Ten rounds take about 10 s; cancelled after 1.5 s, the trace ends once the
# probes in flight are back (0.5 s) and the names are looked up.
trace --rounds 10 --timeout 500 --cancel-after 1500 "$dst"
rounds_done=$(header 0 | sed -n 's/.* rounds=\([0-9]*\) .*/\1/p')
note "cancelled: $(value elapsed_ms) ms, $rounds_done rounds"
[ "$(value elapsed_ms)" -lt 5000 ] && [ "$rounds_done" -lt 10 ] || fail "cancel: $(header 0), $(value elapsed_ms) ms"
# Eight calls at once over the silent hops want far more probes than the 16
# slots: cancelled after 1.5 s, every call ends within one time-out (1 s) and a
# margin, not one time-out per probe waiting for a slot.
trace --rounds 3 --timeout 1000 --calls 8 --cancel-after 1500 "$dst"
note "eight calls cancelled: $(value elapsed_ms) ms"
[ "$(value elapsed_ms)" -lt 3500 ] || fail "eight calls cancelled after 1.5 s ended after $(value elapsed_ms) ms"

note "a router that never says time exceeded"
route_bench_up silent-router
trace --rounds 3 --timeout 500 "$dst"
[ "$(header 0)" = "$dst $dst tcp=0 rounds=3 hops=3" ] || fail "silent router: $(header 0)"
expect_hops 0 3 "lost -" "time-exceeded $r2" "echo $dst"

note "a lossy link after r1"
route_bench_up lossy
rounds=40
trace --rounds $rounds --timeout 400 --interval 100 "$dst"
[ "$(header 0)" = "$dst $dst tcp=0 rounds=$rounds hops=3" ] || fail "lossy: $(header 0)"
# count TTL ANSWER FROM: how many rounds hop TTL answered so.
count() { hops 0 | awk -v t="$1" -v a="$2" -v f="$3" '$2 == t && $3 == a && $4 == f { n++ } END { print n + 0 }'; }
[ "$(hops 0 | wc -l)" = $((rounds * 3)) ] || fail "not one probe per hop and round: $(hops 0 | awk '{print $2}' | sort -n | uniq -c | tr '\n' ' ')"
[ "$(count 1 time-exceeded $r1)" = $rounds ] || fail "hop 1 lost probes: $(count 1 time-exceeded $r1) of $rounds answered"
for hop in "2 time-exceeded $r2" "3 echo $dst"; do
  set -- $hop
  answered=$(count "$@")
  lost=$(count "$1" lost -)
  note "hop $1: $answered answered, $lost lost of $rounds"
  [ $((answered + lost)) = $rounds ] || fail "hop $1: other answers than $2 from $3"
  # About 30 % lost; loose bounds: some, and less than 80 %.
  [ "$lost" -gt 0 ] && [ "$lost" -lt $((rounds * 8 / 10)) ] || fail "hop $1 lost $lost of $rounds"
done
echo "route trace test passed"
