#!/usr/bin/env bash
# What serving the metrics costs the running morvane.exe under Wine, inside the
# test bench's private network namespace: 20 loopback echo targets at
# interval_ms 500 with metrics_port set, in one run:
#   - the size of a scrape (bytes and series per target);
#   - alternated windows without a scraper, with a scrape every second, and
#     with ten scrapes a second (WINDOW_SECONDS each, ROUNDS times): the
#     process's CPU per second in each, the CPU per scrape, and the longest gap
#     between the rows of one target in each window.
#
#   bench/metrics_scrape.sh [WINDOW_SECONDS] [ROUNDS]      (defaults: 30 and 4)
# MORVANE_EXE: the morvane.exe to measure, with its test tools beside it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
window=${1:-30}
rounds=${2:-4}
port=9101
targets=20

source "$root/scripts/enter-bench.sh"

exe=${MORVANE_EXE:-$root/build/windows/morvane.exe}
work=$(mktemp -d /tmp/morvane-metrics-bench.XXXXXX)
pid=
scraper=
cleanup() {
  [ -z "$scraper" ] || kill "$scraper" 2>/dev/null || true
  [ -z "$pid" ] || kill "$pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
ticks=$(getconf CLK_TCK)

cp "$exe" "$work/morvane.exe"
{
  echo "interval_ms = 500"
  echo "timeout_ms = 300"
  for i in $(seq 1 "$targets"); do echo "target = T$i|127.0.1.$i|120"; done
  echo "metrics_port = $port"
} > "$work/config.ini"
"$root/scripts/keep-desktop.sh" "$(dirname "$exe")/desktop_keeper.exe"
(cd "$work" && exec /usr/lib/wine/wine64 morvane.exe) >/dev/null 2>&1 &
pid=$!

scrape() { curl -sf --max-time 5 -o "${1:-/dev/null}" "http://127.0.0.1:$port/metrics"; }
for _ in $(seq 1 300); do scrape && break; sleep 0.5; done
scrape "$work/one.prom" || { echo "nothing served on $port" >&2; exit 1; }
# Past its start, with every row's trend full (60 samples), so that drawing
# costs the same in every window.
rows_of_t1() { tail -q -n +2 "$work"/logs/T1/*.csv 2>/dev/null | wc -l; }
for _ in $(seq 1 300); do [ "$(rows_of_t1)" -ge 70 ] && break; sleep 0.5; done

bytes=$(wc -c < "$work/one.prom")
header=$(grep -c '^#' "$work/one.prom")
series=$(grep -c 'target="' "$work/one.prom")
echo "== one scrape of $targets targets: $bytes bytes, $series series ($((series / targets)) per target, about $(((bytes - $(grep -v 'target="' "$work/one.prom" | wc -c)) / targets)) bytes per target), $header lines of HELP and TYPE"

cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
server_ticks() { local p; p=$(pgrep -n wineserver); awk '{ print $14 + $15 }' "/proc/$p/stat"; }
now_ms() { date +%s%3N; }
# longest_gap FROM_MS TO_MS: the longest gap between T1's rows written in between.
longest_gap() {
  local midnight from to
  midnight=$(date -d "$(date +%F) 00:00" +%s%3N)
  from=$(($1 - midnight)); to=$(($2 - midnight))
  tail -q -n +2 "$work"/logs/T1/*.csv | awk -F'[ ,:.]' -v from="$from" -v to="$to" '
    { t = (($2 * 60 + $3) * 60 + $4) * 1000 + $5 }
    t >= from && t <= to { if (n++) { g = t - last; if (g > worst) worst = g }; last = t }
    END { print worst + 0 }'
}

# The process's whole CPU moves by more than a scrape's cost from one window
# to the next (drawing and a thread per probe under Wine), so the threads are
# also read one by one: ticks per thread id, "TID TICKS" lines.
thread_ticks() {
  local t
  for t in /proc/"$pid"/task/*; do
    awk -v tid="${t##*/}" '{ sub(/^.*\) /, ""); print tid, $12 + $13 }' "$t/stat" 2>/dev/null || true
  done | sort
}
# thread_delta BEFORE AFTER: "TID TICKS" of each thread alive in both.
thread_delta() { join "$1" "$2" | awk '{ print $1, $3 - $2 }'; }

# window_run RATE: one window with RATE scrapes a second (0: none); prints
# "cpu_ms_per_s server_ms_per_s scrapes longest_gap_ms" and keeps each
# thread's ticks of the window in $work/threads-RATE-ROUND.
window_run() {
  local rate=$1 c0 s0 t0 c1 s1 t1 count=0
  thread_ticks > "$work/before"
  : > "$work/count"
  if [ "$rate" -gt 0 ]; then
    ( n=0; while :; do scrape && n=$((n + 1)) && echo "$n" > "$work/count"; sleep "$(awk -v r="$rate" 'BEGIN { print 1 / r }')"; done ) &
    scraper=$!
  fi
  t0=$(now_ms); c0=$(cpu_ticks "$pid"); s0=$(server_ticks)
  sleep "$window"
  t1=$(now_ms); c1=$(cpu_ticks "$pid"); s1=$(server_ticks)
  thread_ticks > "$work/after"
  thread_delta "$work/before" "$work/after" > "$work/threads-$rate-$round"
  if [ -n "$scraper" ]; then kill "$scraper" 2>/dev/null || true; wait "$scraper" 2>/dev/null || true; scraper=; fi
  [ -s "$work/count" ] && count=$(cat "$work/count")
  sleep 2  # the rows of the window on disk (a flush every ten rows)
  awk -v c="$((c1 - c0))" -v s="$((s1 - s0))" -v t="$ticks" -v ms="$((t1 - t0))" -v n="$count" -v g="$(longest_gap "$t0" "$t1")" \
    'BEGIN { printf "%.1f %.1f %d %d\n", c * 1000 / t / (ms / 1000), s * 1000 / t / (ms / 1000), n, g }'
}

echo "== alternated windows of ${window}s, $rounds rounds (CPU in ms per second of the morvane process, and of wineserver)"
echo "| round | scrapes/s | scrapes | morvane CPU ms/s | wineserver CPU ms/s | longest row gap ms |"
echo "|---|---|---|---|---|---|"
declare -A cpu_sum srv_sum n_sum worst
for r in 0 1 10; do cpu_sum[$r]=0; srv_sum[$r]=0; n_sum[$r]=0; worst[$r]=0; done
for round in $(seq 1 "$rounds"); do
  order="0 1 10"
  [ $((round % 2)) -eq 0 ] && order="10 1 0"
  for rate in $order; do
    read -r cpu srv n gap < <(window_run "$rate")
    echo "| $round | $rate | $n | $cpu | $srv | $gap |"
    cpu_sum[$rate]=$(awk -v a="${cpu_sum[$rate]}" -v b="$cpu" 'BEGIN { print a + b }')
    srv_sum[$rate]=$(awk -v a="${srv_sum[$rate]}" -v b="$srv" 'BEGIN { print a + b }')
    n_sum[$rate]=$((n_sum[$rate] + n))
    [ "$gap" -le "${worst[$rate]}" ] || worst[$rate]=$gap
  done
done
awk -v c0="${cpu_sum[0]}" -v c1="${cpu_sum[1]}" -v c10="${cpu_sum[10]}" \
    -v s0="${srv_sum[0]}" -v s1="${srv_sum[1]}" -v s10="${srv_sum[10]}" \
    -v n10="${n_sum[10]}" -v n1="${n_sum[1]}" -v r="$rounds" -v w="$window" \
    -v g0="${worst[0]}" -v g1="${worst[1]}" -v g10="${worst[10]}" 'BEGIN {
  printf "mean morvane CPU: %.1f ms/s without scrapes, %.1f with one a second (%+.1f %%), %.1f with ten a second\n", c0 / r, c1 / r, (c1 - c0) * 100 / c0, c10 / r
  printf "mean wineserver CPU: %.1f ms/s without, %.1f with one a second, %.1f with ten a second\n", s0 / r, s1 / r, s10 / r
  printf "CPU per scrape (from the ten-a-second windows): %.2f ms in morvane, %.2f ms in wineserver\n", (c10 - c0) * w / n10, (s10 - s0) * w / n10
  printf "longest row gap: %d ms without scrapes, %d ms at one a second, %d ms at ten a second\n", g0, g1, g10
}'

# The metrics thread: of the threads alive through every window, the one whose
# ticks at least double with ten scrapes a second and grow the most (the
# window and monitor threads use far more, but about as much either way).
for r in 0 10; do cat "$work"/threads-$r-* | awk '{ t[$1] += $2; n[$1]++ } END { for (i in t) print i, t[i], n[i] }' |
  sort > "$work/sum-$r"; done
read -r tid t10 t0 < <(join "$work/sum-10" "$work/sum-0" |
  awk -v r="$rounds" '$3 == r && $5 == r && $2 > 2 * $4 { print $1, $2, $4, $2 - $4 }' | sort -k4 -n -r | head -n1 | cut -d' ' -f1-3)
[ -n "${tid:-}" ] || { echo "the metrics thread was not told apart"; exit 0; }
awk -v a="$t10" -v b="$t0" -v n="${n_sum[10]}" -v t="$ticks" -v r="$rounds" -v w="$window" -v base="${cpu_sum[0]}" 'BEGIN {
  per = (a - b) * 1000 / t / n
  printf "the metrics thread: %.1f ms of CPU over the windows without scrapes, %.1f with ten a second: %.2f ms per scrape, %.2f %% of the program without scrapes at one a second\n", b * 1000 / t, a * 1000 / t, per, per * 100 / (base / r)
}'
