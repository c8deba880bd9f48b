#!/usr/bin/env bash
# Measures the running morvane.exe under Wine, inside the test bench's private
# network namespace, with 1, 10 and 50 loopback targets:
#   - cycle period accuracy from the CSV time stamps at interval_ms 1000 and 200
#     (median and worst deviation of a period from the interval, and the drift of
#     cycle k's start against k x interval);
#   - CPU time per cycle and resident memory of the process early in the run and
#     after at least 3000 cycles (interval_ms 200, the three runs side by side).
# Writes the tables to bench/RESULTS.md (or $MORVANE_RESULTS).
#
#   bench/program_bench.sh [ACCURACY_SECONDS] [FOOTPRINT_CYCLES]
#   defaults: 60 and 3000; either 0 skips its runs
# Environment: MORVANE_BENCH_TARGETS the target counts (default "1 10 50"),
# MORVANE_LOG_PIXELS the screen's dpi for the run (default Wine's 96),
# MORVANE_EXE the morvane.exe to measure, with window_info.exe beside it,
# MORVANE_BENCH_TCP_TARGETS how many TCP targets (to a loopback listener) each
# run has beside its echo targets (default 0).
#
# Comparison instead: with MORVANE_COMPARE_EXE set to another build of
# morvane.exe ("before"), the two run one at a time, alternately, for
# MORVANE_COMPARE_ROUNDS rounds (default 3; before then after in odd rounds,
# after then before in even ones), each with the first of MORVANE_BENCH_TARGETS
# targets at interval_ms 1000. A run's CPU per cycle is taken over
# MORVANE_COMPARE_CYCLES cycles (default 20) after its first 10; the rounds and
# the medians are printed, and bench/RESULTS.md is left alone.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
accuracy_seconds=${1:-60}
footprint_cycles=${2:-3000}
results=${MORVANE_RESULTS:-$root/bench/RESULTS.md}

source "$root/scripts/enter-bench.sh"

exe=${MORVANE_EXE:-$root/build/windows/morvane.exe}
window_info=$(dirname "$exe")/window_info.exe
counts=${MORVANE_BENCH_TARGETS:-1 10 50}
tcp_targets=${MORVANE_BENCH_TCP_TARGETS:-0}
work=$(mktemp -d /tmp/morvane-bench.XXXXXX)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
ticks=$(getconf CLK_TCK)

tcp_port=
if [ "$tcp_targets" -gt 0 ]; then
  # A loopback listener that accepts and drops every connection.
  perl -MIO::Socket::INET -e '
    my $s = IO::Socket::INET->new(LocalAddr => "127.0.0.1", LocalPort => 0, Listen => 256, ReuseAddr => 1)
      or die "listen: $!";
    $| = 1; print $s->sockport, "\n";
    while (my $c = $s->accept) { close $c }' > "$work/port" &
  pids+=($!)
  for _ in $(seq 1 50); do [ -s "$work/port" ] && break; sleep 0.2; done
  tcp_port=$(cat "$work/port")
fi

if [ -n "${MORVANE_LOG_PIXELS:-}" ]; then
  # The bench's prefix belongs to this run alone, so its resolution may change.
  "$root/scripts/wine-server.sh" kill
  printf 'REGEDIT4\n\n[HKEY_CURRENT_USER\\Control Panel\\Desktop]\n"LogPixels"=dword:%08x\n' \
    "$MORVANE_LOG_PIXELS" > "$work/dpi.reg"
  /usr/lib/wine/wine64 regedit "$work/dpi.reg"
  "$root/scripts/wine-server.sh" start
fi

# make_case NAME TARGETS INTERVAL: a folder with morvane.exe and its config.ini.
# Echo targets are 127.0.1.1, 127.0.1.2, ...: all answer on loopback; TCP targets
# connect to the listener above.
make_case() {
  local dir=$work/$1
  mkdir -p "$dir"
  cp "$exe" "$dir/morvane.exe"
  {
    echo "x = $((20 + RANDOM % 600))"
    echo "y = $((20 + RANDOM % 400))"
    echo "interval_ms = $3"
    echo "timeout_ms = 500"
    for i in $(seq 1 "$2"); do echo "target = T$i|127.0.1.$i|120"; done
    for i in $(seq 1 "$tcp_targets"); do echo "target = P$i|127.0.0.1:$tcp_port|120"; done
  } > "$dir/config.ini"
  echo "$dir"
}

start_case() {  # DIR: starts morvane.exe there, prints its PID
  (cd "$1" && exec /usr/lib/wine/wine64 morvane.exe) >/dev/null 2>&1 &
  echo $!
}

rows_of() { local f; f=$(ls "$1"/logs/T1/*.csv 2>/dev/null | head -n1); [ -n "$f" ] && echo $(($(wc -l < "$f") - 1)) || echo 0; }
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
# The panel's bitmap is made and freed every cycle (2.3 MB with 50 rows), so a
# single reading depends on when it is taken: the smallest of 20 readings over
# two seconds is what the process keeps.
rss_kib() {
  local least=
  for _ in $(seq 1 20); do
    local now; now=$(awk '/^VmRSS:/ { print $2 }' "/proc/$1/status")
    if [ -z "$least" ] || [ "$now" -lt "$least" ]; then least=$now; fi
    sleep 0.1
  done
  echo "$least"
}
server_ticks() { local p; p=$(pgrep -n wineserver); awk '{ print $14 + $15 }' "/proc/$p/stat"; }

wait_rows() {  # DIR COUNT TIMEOUT_SECONDS
  local deadline=$((SECONDS + $3))
  while [ "$(rows_of "$1")" -lt "$2" ]; do
    [ $SECONDS -lt $deadline ] || return 1
    sleep 1
  done
}

# period_stats CSV INTERVAL: median and worst |period - interval| and the drift
# of the last cycle's start against k x interval, all in ms.
period_stats() {
  tail -n +2 "$1" | cut -d, -f1 | awk -v iv="$2" '
    {
      split($2, t, /[:.]/)
      ms = ((t[1] * 60 + t[2]) * 60 + t[3]) * 1000 + t[4]
      if (NR > 1 && $1 != day) offset += 86400000
      day = $1; ms += offset
      if (NR == 1) first = ms
      else { d = ms - prev - iv; if (d < 0) d = -d; dev[NR - 1] = d }
      prev = ms; n = NR
    }
    END {
      m = n - 1
      for (i = 1; i <= m; i++) for (j = i + 1; j <= m; j++) if (dev[j] < dev[i]) { x = dev[i]; dev[i] = dev[j]; dev[j] = x }
      median = (m % 2) ? dev[(m + 1) / 2] : (dev[m / 2] + dev[m / 2 + 1]) / 2
      drift = (prev - first) - (n - 1) * iv
      printf "%d %s %d %d\n", m, median, dev[m], drift
    }'
}

if [ -n "${MORVANE_COMPARE_EXE:-}" ]; then
  rounds=${MORVANE_COMPARE_ROUNDS:-3}
  cycles=${MORVANE_COMPARE_CYCLES:-20}
  n=${counts%% *}
  # stop_run PID: closes the panel and waits until the process is gone, then a
  # little more, so that runs never overlap.
  stop_run() {
    /usr/lib/wine/wine64 "$window_info" close >/dev/null 2>&1 || kill "$1" 2>/dev/null || true
    for _ in $(seq 1 150); do kill -0 "$1" 2>/dev/null || break; sleep 0.2; done
    kill "$1" 2>/dev/null || true
    sleep 5
  }
  # compare_run LABEL EXE: one run; its CPU per cycle in ms goes to $result.
  compare_run() {
    local dir pid cpu0 rows0 cpu1 rows1 deadline attempt
    dir=$(exe=$2 make_case "cmp-$1-$round" "$n" 1000)
    for attempt in 1 2 3; do
      pid=$(start_case "$dir"); pids+=("$pid")
      # Rows reach the file ten at a time. A copy that ends at once, without a
      # window or a row (see the desktop's note below), is started again.
      deadline=$((SECONDS + 60))
      while [ "$(rows_of "$dir")" -lt 10 ] && kill -0 "$pid" 2>/dev/null && [ $SECONDS -lt $deadline ]; do sleep 0.2; done
      [ "$(rows_of "$dir")" -lt 10 ] || break
      echo "no rows from $2 (attempt $attempt)" >&2
      stop_run "$pid"
      [ "$attempt" -lt 3 ] || exit 1
    done
    # Each reading is taken just after a flush of ten rows.
    cpu0=$(cpu_ticks "$pid"); rows0=$(rows_of "$dir")
    deadline=$((SECONDS + 3 * cycles + 60))
    while [ "$(rows_of "$dir")" -lt $((rows0 + cycles)) ]; do
      [ $SECONDS -lt $deadline ] || { echo "$2 stopped writing rows" >&2; exit 1; }
      sleep 0.2
    done
    cpu1=$(cpu_ticks "$pid"); rows1=$(rows_of "$dir")
    stop_run "$pid"
    result=$(awk -v c="$((cpu1 - cpu0))" -v k="$((rows1 - rows0))" -v t="$ticks" 'BEGIN { printf "%.2f", c * 1000 / t / k }')
  }
  median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
  # The desktop held open for the whole comparison: without it Wine's desktop
  # winds down each time a run's panel closes, and a copy started meanwhile
  # may not get its window and end at once.
  "$root/scripts/keep-desktop.sh" "$(dirname "$exe")/desktop_keeper.exe"
  echo "== comparison: $n targets at interval_ms 1000, $rounds rounds, $cycles cycles per run"
  echo "| round | before: CPU per cycle (ms) | after: CPU per cycle (ms) |"
  echo "|---|---|---|"
  before=(); after=()
  for round in $(seq 1 "$rounds"); do
    if [ $((round % 2)) -eq 1 ]; then
      compare_run before "$MORVANE_COMPARE_EXE"; before+=("$result")
      compare_run after "$exe"; after+=("$result")
    else
      compare_run after "$exe"; after+=("$result")
      compare_run before "$MORVANE_COMPARE_EXE"; before+=("$result")
    fi
    echo "| $round | ${before[-1]} | ${after[-1]} |"
  done
  echo "| median | $(printf '%s\n' "${before[@]}" | median) | $(printf '%s\n' "${after[@]}" | median) |"
  exit 0
fi

echo "== accuracy: ${accuracy_seconds}s per run, one run at a time"
accuracy_rows=()
for interval in 1000 200; do
  [ "$accuracy_seconds" -gt 0 ] || break
  for n in $counts; do
    dir=$(make_case "acc-$n-$interval" "$n" "$interval")
    pid=$(start_case "$dir"); pids+=("$pid")
    sleep "$accuracy_seconds"
    # A close request lets the program write out its buffered rows.
    /usr/lib/wine/wine64 "$window_info" close || kill "$pid"
    wait "$pid" 2>/dev/null || true
    read -r periods median worst drift <<<"$(period_stats "$(ls "$dir"/logs/T1/*.csv)" "$interval")"
    line="| $n | $interval | $periods | $median | $worst | $drift |"
    echo "$line"; accuracy_rows+=("$line")
  done
done

footprint_rows=()
server_cpu=0
if [ "$footprint_cycles" -gt 0 ]; then
echo "== footprint: $footprint_cycles cycles at interval_ms 200, the three runs side by side"
declare -A early_cpu early_rss early_rows dirs fpids
server_start=$(server_ticks)
for n in $counts; do
  dirs[$n]=$(make_case "fp-$n" "$n" 200)
  fpids[$n]=$(start_case "${dirs[$n]}"); pids+=("${fpids[$n]}")
done
for n in $counts; do
  wait_rows "${dirs[$n]}" 50 600 || { echo "no rows from the $n-target run" >&2; exit 1; }
  early_cpu[$n]=$(cpu_ticks "${fpids[$n]}"); early_rss[$n]=$(rss_kib "${fpids[$n]}"); early_rows[$n]=$(rows_of "${dirs[$n]}")
done
for n in $counts; do
  # Fifty probe threads a cycle may not keep to 200 ms: wait for the cycles, however long.
  wait_rows "${dirs[$n]}" $((footprint_cycles + 50)) $((footprint_cycles * 2)) ||
    echo "the $n-target run did not reach $footprint_cycles cycles in time" >&2
  cpu=$(cpu_ticks "${fpids[$n]}"); rss=$(rss_kib "${fpids[$n]}"); rows=$(rows_of "${dirs[$n]}")
  cycles=$((rows - early_rows[$n]))
  per_cycle=$(awk -v c="$((cpu - early_cpu[$n]))" -v k="$cycles" -v t="$ticks" 'BEGIN { printf "%.2f", c * 1000 / t / k }')
  line="| $n | ${early_rows[$n]} | ${early_rss[$n]} | $rows | $rss | $((rss - early_rss[$n])) | $per_cycle |"
  echo "$line"; footprint_rows+=("$line")
done
server_cpu=$(( $(server_ticks) - server_start ))
for n in $counts; do kill "${fpids[$n]}" 2>/dev/null || true; done
fi

{
  echo "# Measurements of the running program"
  echo
  echo "Produced by \`bench/program_bench.sh $accuracy_seconds $footprint_cycles\` on $(date -u +%Y-%m-%d) ($(nproc) cores,"
  echo "$(uname -r), Wine $(/usr/lib/wine/wine64 --version 2>/dev/null | sed 's/wine-//')). morvane.exe runs under Wine inside a private network"
  echo "namespace; every target is a loopback address that answers. Times come from the CSV time stamps"
  echo "(millisecond resolution); CPU and memory from /proc of the Windows process."
  echo
  echo "## Cycle period ($accuracy_seconds s per run, one run at a time)"
  echo
  echo "| targets | interval_ms | periods | median deviation (ms) | worst deviation (ms) | drift of last cycle (ms) |"
  echo "|---|---|---|---|---|---|"
  printf '%s\n' "${accuracy_rows[@]}"
  echo
  echo "## CPU and memory (interval_ms 200, the three runs side by side)"
  echo
  echo "| targets | early: cycles | early: RSS (KiB) | late: cycles | late: RSS (KiB) | RSS growth (KiB) | CPU per cycle (ms) |"
  echo "|---|---|---|---|---|---|---|"
  printf '%s\n' "${footprint_rows[@]}"
  echo
  echo "CPU per cycle is the process's user and system time between the early and the late reading"
  echo "divided by the cycles in between. The Wine server, which carries part of the work of every"
  echo "thread and ICMP request, used $(awk -v c="$server_cpu" -v t="$ticks" 'BEGIN { printf "%.1f", c / t }') s of CPU over the whole footprint run (all three processes)."
} > "$results.tmp"
if [ -f "$results" ] && grep -q '^## GDI' "$results"; then sed -n '/^## GDI/,$p' "$results" >> "$results.tmp"; fi
mv "$results.tmp" "$results"
echo "written: $results"
