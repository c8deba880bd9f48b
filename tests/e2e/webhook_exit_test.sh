#!/usr/bin/env bash
# A chat channel that takes the connection and never answers: the message in
# flight is given up to 2 s at exit, then dropped, and the whole exit stays
# under 3 s from the panel closing.
source "$(dirname "$0")/lib.sh"

table=morvane_webhook_exit
hang_pid=
finish() {
  nft delete table inet "$table" 2>/dev/null || true
  if [ -n "$hang_pid" ]; then kill "$hang_pid" 2>/dev/null || true; wait "$hang_pid" 2>/dev/null || true; fi
}
trap 'stop_morvane; finish; cleanup' EXIT

# Accepts, holds every connection open and answers nothing; one line per accept.
accepts=$case_dir/accepts.txt
port_file=$case_dir/hang_port.txt
perl -MIO::Socket::IP -e '
  my $s = IO::Socket::IP->new(LocalHost => "127.0.0.1", LocalPort => 0, Listen => 16, ReuseAddr => 1)
    or die "listen: $@";
  open(my $p, ">", $ARGV[0]) or die; print $p $s->sockport, "\n"; close $p;
  $| = 1; my @held;
  while (my $c = $s->accept) { push @held, $c; print "accepted\n" }' "$port_file" > "$accepts" &
hang_pid=$!
wait_for 10 test -s "$port_file" || fail "no hanging listener"
port=$(cat "$port_file")

cat > "$case_dir/config.ini" <<INI
x = 60
y = 50
interval_ms = 500
timeout_ms = 200
enable_log = true
log_dir = logs
target = One|127.0.0.4
webhook = json|http://127.0.0.1:$port/hook
INI

start_morvane
wait_for "$startup_wait" window_exists || fail "no panel window"
answered() { [ "$(csv_rows "$case_dir/logs/One" | grep -c ',OK$')" -ge 2 ]; }
wait_for 60 answered || fail "One never answered"

nft -f - <<NFT
table inet $table {
  chain in { type filter hook input priority 0; ip daddr 127.0.0.4 icmp type echo-request drop; }
}
NFT
in_flight() { grep -q accepted "$accepts"; }
wait_for 60 in_flight || fail "no message went out after One was dropped"

close_by_escape
gone_at=$(date +%s%3N)
wait_for 30 bash -c "! kill -0 $morvane_pid 2>/dev/null" || fail "morvane.exe did not exit"
took=$(($(date +%s%3N) - gone_at))
await_exit 5
[ "$exit_status" = 0 ] || fail "exit code $exit_status"
note "a message in flight to a channel that never answers: the process ended $took ms after the panel closed"
[ "$took" -le 3000 ] || fail "the process lingered $took ms with a message in flight"
echo "webhook exit test passed"
