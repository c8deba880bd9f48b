#!/usr/bin/env bash
# The day page of 20 targets x 86,400 rows (bench/bench_day.py, the day of
# bench/report_vs_pandas.sh) written by the program's own day report, then
# opened in headless Chromium, zoomed and panned (bench/page_timing.py): how
# big the page is, how fast it opens and decodes its samples, and how long
# each step of the detail view takes.
#
#   bench/report_detail_browser.sh [ROUNDS]     default 5
#
# Not part of the test command. Chromium runs in a network namespace of its
# own where one can be had, so the page could reach nothing anyway.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
rounds=${1:-5}
day=2024-05-01
targets=20

cd "$root"
source bench/day_setup.sh
setup_bench_day detail
page=$(cd "$work" && "$driver" logs "$day" "${target_args[@]}" | awk -F'\t' '$1 == "page" { print $2 }')
page=$work/$page
echo "the page: $(stat -c %s "$page") bytes for $targets targets x 86,400 samples"
isolate=()
if unshare -n true 2>/dev/null; then isolate=(unshare -n); fi
"${isolate[@]}" python3 bench/page_timing.py "$page" --rounds "$rounds"
echo "machine: $(nproc) cores, $(uname -r), load average $(cut -d' ' -f1-3 /proc/loadavg), $(chromium --version 2>/dev/null)"
