#!/usr/bin/env bash
# One day of 20 targets at a row a second (20 x 86,400 rows in the log layout,
# with lost rows, an outage per target and spikes) summed up twice in the same
# run: by the program's own day report (bench/report_day_driver, built from
# this tree in the native-release preset) and by pandas (bench/report_pandas.py:
# read_csv and the same statistics). Prints both CPU times side by side, then
# checks that the two did the same work: the page's data-stat values and every
# label's numbers and chart columns against pandas' results.
#
#   bench/report_vs_pandas.sh [ROUNDS]     default 3, each round runs both once
#
# Not part of the test command. Installs Debian's python3-pandas when missing,
# so it wants root on a machine without it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
rounds=${1:-3}
day=2024-05-01
targets=20

# apt-get install, waiting while another process holds the package lock.
apt_install() {
    for _ in $(seq 60); do
        if DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "$@"; then return 0; fi
        echo "apt-get failed (the lock may be held by another process); retrying in 10 s" >&2
        sleep 10
    done
    return 1
}
# Debian's own Python, where its pandas goes (a python3 earlier on the PATH may
# be another installation without it).
python=/usr/bin/python3
[[ -x $python ]] || apt_install python3
"$python" -c 'import pandas' 2>/dev/null || apt_install python3-pandas

cd "$root"
source bench/day_setup.sh
setup_bench_day vs-pandas
echo "one day: $targets targets x 86,400 rows, $(du -sh "$logs" | cut -f1) of CSV in $logs"

# CPU of a whole process (user + sys of the child, from getrusage, to the
# microsecond), and the in-process figure the command prints itself (the report
# alone; pandas' work after its imports).
measure() {  # measure OUT_PREFIX command...
    "$python" -c '
import resource, subprocess, sys
with open(sys.argv[1] + ".out", "w") as out:
    subprocess.run(sys.argv[2:], stdout=out, check=True)
usage = resource.getrusage(resource.RUSAGE_CHILDREN)
print(f"{usage.ru_utime + usage.ru_stime:.3f}")' "$1" "${@:2}" >"$1.time"
}
page=""
declare -a ours_process ours_work pandas_process pandas_work
for ((r = 1; r <= rounds; ++r)); do
    # Alternate which runs first, so a change in the machine's load over a
    # round does not always fall on the same side.
    sides=(ours pandas)
    ((r % 2 == 0)) && sides=(pandas ours)
    for side in "${sides[@]}"; do
        if [[ $side == ours ]]; then
            measure "$work/ours" "$driver" "$logs" "$day" "${target_args[@]}"
            page=$(awk -F'\t' '$1 == "page" { print $2 }' "$work/ours.out")
            ours_work+=("$(awk -F'\t' '$1 == "report_cpu_s" { print $2 }' "$work/ours.out")")
            ours_process+=("$(cat "$work/ours.time")")
        else
            measure "$work/pandas" "$python" "$root/bench/report_pandas.py" "$logs" "$day"
            pandas_work+=("$(awk -F'\t' '$1 == "pandas_cpu_s" { print $2 }' "$work/pandas.out")")
            pandas_process+=("$(cat "$work/pandas.time")")
        fi
    done
done

median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
echo
echo "CPU seconds (user + sys) for one day of $targets targets, $rounds rounds"
printf '%-6s | %-22s | %-22s | %-22s | %-22s\n' round "program: report" "program: process" "pandas: after imports" "pandas: process"
for ((i = 0; i < rounds; ++i)); do
    printf '%-6s | %-22s | %-22s | %-22s | %-22s\n' $((i + 1)) "${ours_work[i]}" "${ours_process[i]}" "${pandas_work[i]}" "${pandas_process[i]}"
done
m_ours=$(median "${ours_process[@]}")
m_pandas=$(median "${pandas_process[@]}")
printf '%-6s | %-22s | %-22s | %-22s | %-22s\n' median "$(median "${ours_work[@]}")" "$m_ours" \
    "$(median "${pandas_work[@]}")" "$m_pandas"
awk -v a="$m_ours" -v b="$m_pandas" 'BEGIN { printf "pandas takes %.1f times the CPU of the program (whole processes, medians)\n", b / a }'
echo "the day's page: $(stat -c %s "$page") bytes, every sample of the $targets targets inside it"
echo "machine: $(nproc) cores, $(uname -r), load average $(cut -d' ' -f1-3 /proc/loadavg), $("$python" -c 'import pandas, numpy; print("pandas", pandas.__version__, "numpy", numpy.__version__)')"

# The same work: every label's numbers and columns, and the page's own texts.
echo
"$driver" --columns "$logs" "$day" >"$work/ours.numbers"
differ=0
"$python" "$root/bench/report_pandas.py" "$logs" "$day" --dump "$work/pandas.numbers" --check-page "$page" \
    >"$work/page.check" || differ=1
grep -v pandas_cpu_s "$work/page.check"
labels=$(grep -c '^label' "$work/ours.numbers")
columns=$(grep -c '^column' "$work/ours.numbers")
if diff "$work/ours.numbers" "$work/pandas.numbers" >"$work/numbers.diff"; then
    echo "numbers and columns: the same for all $labels labels ($columns columns with samples)"
else
    echo "numbers and columns differ ($(grep -c '^[<>]' "$work/numbers.diff") lines); the first ones:"
    head -20 "$work/numbers.diff"
    differ=1
fi
awk -F'\t' 'NR == 1 { printf "for example, %s:", $2 } NR >= 2 && NR <= 11 { printf " %s %s", $1, $2 } NR == 11 { print " lost in a row" }' "$work/ours.numbers"
exit $differ
