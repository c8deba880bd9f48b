#!/usr/bin/env bash
# Fuzzes the config.ini reader, the position writer and the metrics server's
# request reader with libFuzzer, one target after the other, each for the given
# number of seconds (default 120), or until it has run the given number of
# inputs, whichever comes first.
#   scripts/fuzz.sh [seconds] [runs]
#   MORVANE_FUZZ_TARGETS=http scripts/fuzz.sh 60     (only the targets named)
# Builds into build/fuzz/. Each run starts from a fresh copy of the seed corpus
# in fuzz/corpus/, so the committed corpus never grows; a failing input is kept
# as build/fuzz/artifacts/<target>-crash-<hash>. Not part of scripts/test.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-120}
max_runs=${2:--1}

scripts/setup.sh fuzz

out=build/fuzz
mkdir -p "$out/artifacts"
sources=(src/config/config_file.cpp src/config/config_text.cpp src/config/target_address.cpp src/config/window_position.cpp src/config/config_values.cpp src/config/alert_switch.cpp src/config/ipv4_text.cpp src/metrics/http_request.cpp src/metrics/allow_list.cpp src/metrics/metrics_text.cpp src/metrics/metrics_snapshot.cpp src/state/history.cpp src/platform/utf.cpp src/platform/file_io_posix.cpp)
flags=(-std=c++20 -O1 -g -fno-omit-frame-pointer -Wall -Wextra -Wshadow -Wconversion -Wno-sign-conversion -Werror
       -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined -Isrc -Ifuzz)
targets=(${MORVANE_FUZZ_TARGETS:-config position http})
for t in "${targets[@]}"; do
  echo "== building ${t}_fuzz"
  clang++ "${flags[@]}" "fuzz/${t}_fuzz.cpp" "${sources[@]}" -o "$out/${t}_fuzz"
done

# The position writer forces every file it writes to disk; on tmpfs that is free.
scratch_base=/dev/shm
[ -d "$scratch_base" ] && [ -w "$scratch_base" ] || scratch_base=${TMPDIR:-/tmp}
scratch=$(mktemp -d "$scratch_base/morvane-fuzz.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

status=0
summary=()
for t in "${targets[@]}"; do
  corpus="$out/corpus-$t"
  rm -rf "$corpus"
  cp -r "fuzz/corpus/$t" "$corpus"
  log="$out/$t.log"
  dict=fuzz/config.dict
  [ -f "fuzz/$t.dict" ] && dict="fuzz/$t.dict"
  # Request heads need room past the 4 KiB limit to reach its answer.
  max_len=4096
  [ "$t" = http ] && max_len=5120
  echo "== fuzzing ${t}_fuzz for ${seconds}s (log: $log)"
  start=$(date +%s)
  rc=0
  MORVANE_FUZZ_SCRATCH="$scratch" "$out/${t}_fuzz" "$corpus" \
    -dict="$dict" -max_len="$max_len" -max_total_time="$seconds" -runs="$max_runs" -timeout=10 \
    -print_final_stats=1 -artifact_prefix="$out/artifacts/$t-" >"$log" 2>&1 || rc=$?
  elapsed=$(( $(date +%s) - start ))
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || echo "?")
  if [ "$rc" -ne 0 ]; then
    status=1
    grep -E 'check failed|ERROR|SUMMARY|Test unit written' "$log" || tail -n 20 "$log"
    summary+=("${t}_fuzz: FAILED after ${elapsed}s, ${runs} executions")
  else
    summary+=("${t}_fuzz: ${runs} executions in ${elapsed}s, no failure")
  fi
done

echo "== summary"
printf '%s\n' "${summary[@]}"
exit "$status"
