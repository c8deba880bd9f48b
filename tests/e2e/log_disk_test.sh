#!/usr/bin/env bash
# A full disk under the log folder. A 256 KiB tmpfs is mounted as the log folder
# in a private mount namespace; the test fills it until the program's writes
# fail, frees the space again and checks that rows resume without a reload and
# that every line of the files is a whole row of five fields (no torn or glued
# rows). A third target logs through a link to a folder outside the tmpfs: its
# rows count the program's cycles while the other two cannot write.
#
# Under Wine the wineserver opens the files, so this test runs a Wine session of
# its own (a copy of the bench's template prefix) inside the mount namespace.
if [ "${MORVANE_IN_MOUNT_NS:-}" != 1 ]; then
  export MORVANE_IN_MOUNT_NS=1
  exec unshare -m --propagation private -- bash "$0" "$@"
fi
source "$(dirname "$0")/lib.sh"
scripts=$(cd "$(dirname "$0")/../../scripts" && pwd)
logs=$case_dir/logs

own_session=
disk_cleanup() {
  if [ -n "$morvane_pid" ] && kill -0 "$morvane_pid" 2>/dev/null; then
    kill "$morvane_pid" 2>/dev/null || true
    wait "$morvane_pid" 2>/dev/null || true
  fi
  morvane_pid=
  if [ -n "$own_session" ]; then "$scripts/wine-server.sh" kill >/dev/null 2>&1 || true; fi
  umount "$logs" 2>/dev/null || true
  cleanup
}
trap disk_cleanup EXIT

[ -n "${MORVANE_WINE_TEMPLATE:-}" ] || fail "run inside scripts/wine-bench.sh"
# The files are per day: a run must not cross midnight, so one that would
# start in the last two minutes of the day waits for the next day.
while [ "$(date +%H%M)" -ge 2358 ]; do sleep 5; done

export WINEPREFIX=$case_dir/prefix
cp -a "$MORVANE_WINE_TEMPLATE" "$WINEPREFIX"
own_session=1
"$scripts/wine-server.sh" start

mkdir -p "$logs" "$case_dir/clock"
mount -t tmpfs -o size=256k,mode=0755 morvane-logs "$logs" || fail "cannot mount a tmpfs"
ln -s "$case_dir/clock" "$logs/Clock"

cat > "$case_dir/config.ini" <<'INI'
interval_ms = 200
timeout_ms = 200
target = Alpha|127.0.0.1
target = Beta|127.0.0.2
target = Clock|127.0.0.1
INI
start_morvane

day_file() { ls "$logs/$1"/*.csv 2>/dev/null | tail -n1 || true; }
rows_of() { local f; f=$(day_file "$1"); if [ -n "$f" ]; then lines_of "$f"; else echo 0; fi; }
size_of() { local f; f=$(day_file "$1"); if [ -n "$f" ]; then stat -c %s "$f"; else echo 0; fi; }
# The last page of a file on the full tmpfs is full: no write can add a byte.
page_full() { local s; s=$(size_of "$1"); [ "$s" -gt 0 ] && [ $((s % 4096)) -eq 0 ]; }
both_page_full() { page_full Alpha && page_full Beta; }
rows_at_least() { [ "$(rows_of "$1")" -ge "$2" ]; }

wait_for 90 rows_at_least Alpha 11 || fail "no rows flushed for Alpha"
wait_for 30 rows_at_least Beta 11 || fail "no rows flushed for Beta"
started=$SECONDS

# Fill every free page of the tmpfs; dd ends with "No space left on device".
dd if=/dev/zero of="$logs/filler" bs=4096 2>/dev/null || true
note "tmpfs filled: $(df --output=avail -B1 "$logs" | tail -n1 | tr -d ' ') bytes left"

# The rows written now fill the last page of each file, then every write fails.
wait_for 120 both_page_full || fail "the files never filled their last page: $(size_of Alpha) $(size_of Beta)"
full_alpha=$(size_of Alpha)
full_beta=$(size_of Beta)
clock=$(rows_of Clock)
# Thirty more cycles (two flushes of each file) while the disk stays full.
wait_for 120 rows_at_least Clock $((clock + 30)) || fail "the program stopped cycling"
[ "$(size_of Alpha)" = "$full_alpha" ] && [ "$(size_of Beta)" = "$full_beta" ] ||
  fail "a file grew on a full disk"
alpha_rows=$(rows_of Alpha)
beta_rows=$(rows_of Beta)
note "disk full at $full_alpha and $full_beta bytes, $alpha_rows and $beta_rows lines"

rm -f "$logs/filler"
wait_for 120 rows_at_least Alpha $((alpha_rows + 20)) || fail "Alpha's rows did not resume"
wait_for 60 rows_at_least Beta $((beta_rows + 20)) || fail "Beta's rows did not resume"
note "rows resumed: $(rows_of Alpha) and $(rows_of Beta) lines after $((SECONDS - started)) s"

kill "$morvane_pid"
wait "$morvane_pid" 2>/dev/null || true
morvane_pid=

# Every line up to the last line feed (the program may have been stopped while
# writing) is the header or one whole row; the rows lost while the disk was
# full leave a gap of at least four seconds between two rows.
check_file() {
  local label=$1 host=$2 file
  file=$(day_file "$label")
  if [ "$(tail -c1 "$file" | od -An -tx1 | tr -d ' ')" = 0a ]; then cat "$file"; else sed '$d' "$file"; fi |
    awk -v label="$label" -v host="$host" '
      NR == 1 { if ($0 != "timestamp,label,host,rtt_ms,status") { print "bad header: " $0; bad = 1 } next }
      {
        n = split($0, f, ",")
        pattern = "^[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9] [0-9][0-9]:[0-9][0-9]:[0-9][0-9]\\.[0-9][0-9][0-9]$"
        if (n != 5 || f[1] !~ pattern || f[2] != label || f[3] != host ||
            !((f[4] ~ /^(0|[1-9][0-9]*)$/ && f[5] == "OK") || (f[4] == "-1" && f[5] == "TIMEOUT"))) {
          print "line " NR " is no whole row: " $0; bad = 1; next
        }
        t = mktime(substr(f[1], 1, 4) " " substr(f[1], 6, 2) " " substr(f[1], 9, 2) " " \
                   substr(f[1], 12, 2) " " substr(f[1], 15, 2) " " substr(f[1], 18, 2)) + substr(f[1], 21, 3) / 1000
        if (rows++ && t - last > gap) gap = t - last
        last = t
      }
      END {
        printf "%s: %d rows, longest gap %.1f s\n", label, rows, gap
        if (gap < 4) { print "no rows were lost: the writes never failed"; bad = 1 }
        exit bad
      }'
}
check_file Alpha 127.0.0.1 || fail "Alpha's file: see above"
check_file Beta 127.0.0.2 || fail "Beta's file: see above"
echo "log disk test passed"
