# Shared by the benchmarks of the day page (sourced, from the project's root):
# the native-release report_day_driver, a work folder in memory when there is
# room (so the disk's speed enters no side; removed at exit), and in it the
# benchmarks' day of $targets targets on $day (bench/bench_day.py).
# setup_bench_day NAME sets driver, work, logs and target_args ("Target N|host").
setup_bench_day() {
  cmake --preset native-release >/dev/null
  cmake --build build/native-release -j2 --target report_day_driver >/dev/null
  driver=$PWD/build/native-release/bench/report_day_driver
  local parent=/tmp
  (($(df --output=avail -k /dev/shm 2>/dev/null | tail -1 || echo 0) > 1048576)) && parent=/dev/shm
  work=$(mktemp -d "$parent/morvane-$1.XXXXXX")
  trap 'rm -rf "$work"' EXIT
  logs=$work/logs
  python3 bench/bench_day.py "$logs" "$day" "$targets"
  target_args=()
  local t
  for ((t = 0; t < targets; ++t)); do target_args+=("Target $t|127.0.1.$t"); done
}
