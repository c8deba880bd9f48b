# A path of real hops for route tests, sourced by a test that runs inside the
# Wine bench's network namespace (the client, where the Wine session runs):
#
#   client 198.18.1.2 -- 198.18.1.1 r1 198.18.2.1 -- 198.18.2.2 r2 198.18.3.1 -- 198.18.3.2 target
#
# Every namespace is made here, named with a prefix unique to this run, joined
# by veth pairs, addressed from 198.18.0.0/15 only and routed within it only:
# nothing leads out. route_bench_down removes them by name; the sourcing test
# calls it from its exit trap.
#
#   route_bench_up CASE   clean | drop-forward | silent-router | lossy
#     clean          every hop answers
#     drop-forward   r2 drops everything it would forward: r2 still answers its
#                    own expired probes, the target is out of reach
#     silent-router  r1 forwards but never sends "time exceeded"
#     lossy          r1 drops 30 % of the ICMP it forwards towards the target
#   route_bench_down
#   Set before route_bench_up:
#     route_bench_limits=ordinary   the routers keep Linux's ordinary limit on the
#                                   ICMP errors they send (one a second per peer
#                                   after a burst of six), as home and ISP routers
#                                   do; by default they answer without limit
#     route_bench_extra=N           N more addresses on the target, 198.18.3.3 on
#   route_bench_past_target  echo requests that reached the target with time to
#                            live to spare: sent to a hop beyond the target's

rb_prefix=mvroute-$$
rb_r1=$rb_prefix-r1
rb_r2=$rb_prefix-r2
rb_target=$rb_prefix-target
rb_link=mvroute0  # the client's end of the first link
route_bench_r1=198.18.1.1
route_bench_r2=198.18.2.2
route_bench_target=198.18.3.2

route_bench_down() {
  local ns
  for ns in $(ip netns list | awk '{print $1}' | grep "^$rb_prefix-" || true); do
    ip netns del "$ns" || true
  done
  # Its peer went with r1; this is only for a set-up that failed half way.
  ip link del "$rb_link" 2>/dev/null || true
}

route_bench_limits=${route_bench_limits:-none}
route_bench_extra=${route_bench_extra:-0}

# rb_router NS: forwarding on, and unless the case wants the ordinary limit
# (1000 ms per peer, the kernel's default), no rate limit on the ICMP errors it
# sends.
rb_router() {
  ip netns exec "$1" sysctl -qw net.ipv4.ip_forward=1
  if [ "$route_bench_limits" = ordinary ]; then
    ip netns exec "$1" sysctl -qw net.ipv4.icmp_ratelimit=1000
  else
    ip netns exec "$1" sysctl -qw net.ipv4.icmp_ratelimit=0
  fi
}

route_bench_up() {
  local case=$1 ns
  route_bench_down
  for ns in "$rb_r1" "$rb_r2" "$rb_target"; do
    ip netns add "$ns"
    ip -n "$ns" link set lo up
  done
  ip link add "$rb_link" type veth peer name up0 netns "$rb_r1"
  ip -n "$rb_r1" link add down0 type veth peer name up1 netns "$rb_r2"
  ip -n "$rb_r2" link add down1 type veth peer name up2 netns "$rb_target"

  ip addr add 198.18.1.2/24 dev "$rb_link"
  ip link set "$rb_link" up
  ip route add 198.18.0.0/15 via 198.18.1.1

  ip -n "$rb_r1" addr add 198.18.1.1/24 dev up0
  ip -n "$rb_r1" addr add 198.18.2.1/24 dev down0
  ip -n "$rb_r1" link set up0 up
  ip -n "$rb_r1" link set down0 up
  ip -n "$rb_r1" route add 198.18.3.0/24 via 198.18.2.2

  ip -n "$rb_r2" addr add 198.18.2.2/24 dev up1
  ip -n "$rb_r2" addr add 198.18.3.1/24 dev down1
  ip -n "$rb_r2" link set up1 up
  ip -n "$rb_r2" link set down1 up
  ip -n "$rb_r2" route add 198.18.1.0/24 via 198.18.2.1

  ip -n "$rb_target" addr add 198.18.3.2/24 dev up2
  local extra
  for extra in $(seq 1 "$route_bench_extra"); do
    ip -n "$rb_target" addr add "198.18.3.$((2 + extra))/24" dev up2
  done
  ip -n "$rb_target" link set up2 up
  ip -n "$rb_target" route add 198.18.0.0/15 via 198.18.3.1

  # A request sent with the target's own hop (3) arrives with ttl 1.
  ip netns exec "$rb_target" nft -f - <<'NFT'
table inet route_bench_count {
  chain input { type filter hook input priority 0; icmp type echo-request ip ttl > 1 counter; }
}
NFT
  rb_router "$rb_r1"
  rb_router "$rb_r2"

  case $case in
    clean) ;;
    drop-forward)
      ip netns exec "$rb_r2" nft -f - <<'NFT'
table inet route_bench {
  chain forward { type filter hook forward priority 0; policy drop; }
}
NFT
      ;;
    silent-router)
      ip netns exec "$rb_r1" nft -f - <<'NFT'
table inet route_bench {
  chain output { type filter hook output priority 0; icmp type time-exceeded drop; }
}
NFT
      ;;
    lossy)
      # One direction only, so a probe beyond r1 is lost about 30 % of the time
      # (this kernel has no netem).
      ip netns exec "$rb_r1" nft -f - <<'NFT'
table inet route_bench {
  chain forward { type filter hook forward priority 0; iifname "up0" meta l4proto icmp numgen random mod 100 < 30 drop; }
}
NFT
      ;;
    *) echo "route_bench_up: unknown case $case" >&2; return 1 ;;
  esac
}

route_bench_past_target() {
  ip netns exec "$rb_target" nft list table inet route_bench_count | awk '/counter packets/ { for (i = 1; i < NF; i++) if ($i == "packets") print $(i + 1) }'
}
