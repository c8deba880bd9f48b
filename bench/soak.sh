#!/usr/bin/env bash
# Soak test of the running morvane.exe under Wine (inside the test bench's
# private network namespace): answering targets, a silent one and a name that
# does not resolve, a reload through the tray menu every RELOAD_SECONDS, and
# the log directory removed now and then and brought back by the next reload.
# At the end it checks that no row went missing: while the log directory
# existed, every cycle has exactly one row per target, and consecutive cycles
# are never further apart than a cycle can take.
#
#   bench/soak.sh [MINUTES] [RELOAD_SECONDS]      defaults: 30 and 60
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
minutes=${1:-30}
reload_seconds=${2:-60}

source "$root/scripts/enter-bench.sh"

wine=/usr/lib/wine/wine64
dir=$(mktemp -d /tmp/morvane-soak.XXXXXX)
events=$dir/events.txt   # "epoch_ms what" lines: removed, reloaded
cp "$root/build/windows/morvane.exe" "$dir/"
interval=500
cat > "$dir/config.ini" <<INI
x = 40
y = 40
interval_ms = $interval
timeout_ms = 300
target = One|127.0.0.1|50
target = Two|127.0.0.2|50
target = Silent|127.0.0.3|120
target = Nowhere|no-such-host.invalid|120
INI
labels="One Two Silent Nowhere"

(cd "$dir" && exec "$wine" morvane.exe) >/dev/null 2>&1 &
pid=$!
trap 'kill $pid 2>/dev/null || true; wait 2>/dev/null || true' EXIT
now_ms() { date +%s%3N; }

window_up() { "$wine" "$root/build/windows/window_info.exe" >/dev/null 2>&1; }
for _ in $(seq 1 300); do window_up && break; sleep 0.2; done
window_up || { echo "FAIL: no panel"; exit 1; }
echo "$(now_ms) started" >> "$events"

# reload: tray menu, second item. Confirmed by the log directory being back
# when it was gone; otherwise the menu is trusted (a missed reload only makes
# the check stricter, not looser).
reload() {
  xdotool mousemove 1270 790 click 3; sleep 0.7; xdotool key Down Down Return; sleep 0.5
}

end=$((SECONDS + minutes * 60))
round=0
while [ $SECONDS -lt $end ] && kill -0 $pid 2>/dev/null; do
  sleep "$reload_seconds"
  round=$((round + 1))
  if [ $((round % 5)) = 2 ]; then
    # Keep what is on disk so far for the final check, then take the folder away.
    cp -a "$dir/logs" "$dir/kept-$round"
    rm -rf "$dir/logs"
    echo "$(now_ms) removed" >> "$events"
    sleep 20
  fi
  for attempt in 1 2 3 4 5; do
    reload
    if [ -d "$dir/logs" ]; then break; fi
    sleep 2
  done
  echo "$(now_ms) reloaded" >> "$events"
done
kill -0 $pid 2>/dev/null || { echo "FAIL: morvane.exe ended during the soak"; exit 1; }
"$wine" "$root/build/windows/window_info.exe" close
for _ in $(seq 1 100); do kill -0 $pid 2>/dev/null || break; sleep 0.2; done
wait $pid; status=$?
echo "$(now_ms) stopped" >> "$events"
[ "$status" = 0 ] || { echo "FAIL: exit code $status"; exit 1; }

# All rows of all targets, from the folders kept at each removal and from the
# last one: "epoch_ms label" (local time stamps to epoch ms).
cat "$dir"/logs/*/*.csv "$dir"/kept-*/*/*.csv | grep -v '^timestamp,' | cut -d, -f1,2 | sort |
  awk -F, '{ print $1 "," $2 }' | while IFS=, read -r stamp label; do
    echo "$(date -d "$stamp" +%s%3N) $label"
  done > "$dir/rows.txt"

# Rows are handed to the file every tenth row, so a removal can take up to ten
# cycles of buffered rows with it, and the rows written after it go to files
# without a name until the next reload reopens them. Those windows, from ten
# cycles before a removal to the reload after it, are excused; everywhere else
# every cycle must have one row per target and no cycle may be missing.
awk -v labels="$labels" -v iv="$interval" '
  FNR == NR {
    if ($2 == "removed") { w_start[++nw] = $1 - 10 * iv - 2000; w_end[nw] = 9e18 }
    if ($2 == "reloaded" && nw > 0 && w_end[nw] == 9e18) w_end[nw] = $1 + 2000
    next
  }
  { seen[$1 " " $2]++; if (!($1 in known)) { known[$1] = 1; stamps[++ns] = $1 } }
  function excused(a, b,   w) { for (w = 1; w <= nw; w++) if (b >= w_start[w] && a <= w_end[w]) return 1; return 0 }
  END {
    nl = split(labels, L, " ")
    bad = 0
    for (i = 1; i <= ns; i++) {
      t = stamps[i]
      if (excused(t, t)) continue
      for (j = 1; j <= nl; j++) if (seen[t " " L[j]] != 1) { printf "cycle %d: %d rows for %s\n", t, seen[t " " L[j]], L[j]; bad++ }
    }
    max_gap = 2 * iv + 300 + 1500   # a slow cycle, a reload, a busy machine
    for (i = 2; i <= ns; i++) {
      gap = stamps[i] - stamps[i - 1]
      if (gap > max_gap && !excused(stamps[i - 1], stamps[i])) { printf "gap of %d ms before %d\n", gap, stamps[i]; bad++ }
    }
    printf "cycles logged: %d, targets: %d, excused windows: %d, problems: %d\n", ns, nl, nw, bad
    exit bad > 0
  }' "$events" <(sort -n "$dir/rows.txt") && verdict=PASS || verdict=FAIL
echo "removals: $(grep -c removed "$events"), reloads: $(grep -c reloaded "$events"), minutes: $minutes"
echo "$verdict"
rm -rf "$dir"
[ "$verdict" = PASS ]
