#!/usr/bin/env bash
# The day report in a real browser. A fixture day (three targets, a row a
# second, with outages, spikes and a slow evening) is written through the log
# and made into the page by report_fixture_day; headless Chromium then shows
# it. Checked as a person would see it: a chart per target with its band, the
# red loss marks and the dashed threshold in their places (pixels of the
# screenshot), and the summary numbers in the DOM, recomputed here from the CSV.
#   report_page_test.sh PATH/TO/report_fixture_day
# MORVANE_REPORT_SHOT=FILE keeps the screenshot (the README's docs/report.png).
set -euo pipefail

tool=$1
source "$(dirname "$0")/browser_lib.sh"

"$tool" "$work" >/dev/null || fail "the page was not written"
logs=$work/logs
page=$logs/report-2024-05-01.html
[ -f "$page" ] || fail "no page at $page"
size=$(stat -c %s "$page")
[ "$size" -lt 2000000 ] || fail "page of $size bytes"

# ---- What the page says: the summary numbers, recomputed from the CSV.
run_browser --dump-dom > "$work/dom.html" || fail "chromium could not load the page"
[ -s "$work/dom.html" ] || fail "empty DOM"

# expected_summary CSV: prints the summary's numbers as the page should show them.
expected_summary() {
  read_day "$1"
  echo "samples=$total"
  echo "lost=$lost ($(loss_percent) %)"
  echo "spread=$(head -n1 "$work/sorted") / $(rank 50) / $(rank 95) / $(rank 99) / $(tail -n1 "$work/sorted") ms"
  echo "mean=$(awk '{ s += $1 } END { printf "%.1f", s / NR }' "$work/sorted") ms"
  local outage; read -ra outage < <(longest_outage)
  printf 'outage=连续丢失 %d 个，%s \xe2\x80\x93 %s\n' "${outage[@]}"
}

for label in Gateway DNS "Game, EU"; do
  section=$(section_of "$label")
  [ -n "$section" ] || fail "no section for $label"
  while IFS='=' read -r key value; do
    grep -qF "data-stat=\"$key\">$value<" <<<"$section" ||
      fail "$label: $key should be '$value'; the page has: $(grep -o "data-stat=\"$key\">[^<]*" <<<"$section")"
  done < <(expected_summary "$logs/$label/2024-05-01.csv")
done
grep -qF '<span id="skipped">0</span>' "$work/dom.html" || fail "skipped rows not reported as 0"
# The page's scripts are its own: its data blocks and one script, which its
# policy lets run by the hash of exactly that text.
python3 - "$page" <<'PY' || fail "the page's scripts are not its own, or its policy names another script"
import base64, hashlib, re, sys
html = open(sys.argv[1], encoding="utf-8").read()
openings = re.findall(r"<script[^>]*>", html, re.I)
own = {'<script type="application/x-morvane-samples" class="samples">', '<script type="application/x-morvane-times" id="times">',
       '<script type="application/json" id="detail-texts">', "<script>"}
assert set(openings) <= own and openings.count("<script>") == 1, openings
code = html.split("<script>", 1)[1].split("</script>", 1)[0]
digest = base64.b64encode(hashlib.sha256(code.encode("utf-8")).digest()).decode()
policy = re.search(r'http-equiv="Content-Security-Policy" content="([^"]*)"', html).group(1)
assert policy == "default-src 'none'; style-src 'unsafe-inline'; script-src 'sha256-%s'" % digest, policy
PY

# ---- What the page shows: a screenshot at one CSS pixel per pixel.
shot=$work/report.png
run_browser --window-size=1100,1100 --screenshot="$shot" >/dev/null || true
[ -s "$shot" ] || fail "no screenshot"
if [ -n "${MORVANE_REPORT_SHOT:-}" ]; then cp "$shot" "$MORVANE_REPORT_SHOT"; fi

blue='b > r + 40 && b > 150'
red='r > 190 && g < 90 && b < 90'
orange='r > 200 && g > 110 && g < 170 && b < 80'
purple='r > 90 && r < 160 && g < 60 && b > 130'

# The page has a margin of 20 px; in the chart the plot starts at x 48, is 960
# columns of 90 s and 180 px tall. Plots are found by their left edge, a tall
# run of non-white pixels at x 67.
left=68
x_at() { echo $((left + $1 * 40 + $2 * 40 / 60)); }  # hour, minute -> screen x
mapfile -t tops < <(dark_runs "$shot" $((left - 1)) 1100 720 150)
[ "${#tops[@]}" = 3 ] || fail "expected 3 charts on screen, found ${#tops[@]} (${tops[*]:-none})"

# check NAME MIN COUNT: COUNT must be at least MIN (MIN 0: must be 0).
check() {
  if [ "$2" = 0 ]; then [ "$3" = 0 ] || fail "$1: $3 pixels where none belong"
  else [ "$3" -ge "$2" ] || fail "$1: $3 pixels, expected at least $2"; fi
}

# Gateway: scale 0-200 ms (0.9 px per ms), 10-16 ms by day, 150-156 ms from
# 19:00 to 22:00, lost 18:00-18:10, spikes at 03:00 and 09:30, threshold 120 ms.
t=${tops[0]}
check "Gateway band at noon near 13 ms" 2 "$(count_pixels "$(x_at 12 0)" $((t + 160)) 1 20 "$blue")"
check "Gateway band at 20:00 near 153 ms" 2 "$(count_pixels "$(x_at 20 0)" $((t + 34)) 1 14 "$blue")"
check "Gateway band at 20:00 down low" 0 "$(count_pixels "$(x_at 20 0)" $((t + 100)) 1 78 "$blue")"
check "Gateway loss marks 18:00-18:10" 10 "$(count_pixels "$(x_at 18 0)" $((t + 180)) 7 8 "$red")"
check "Gateway loss marks elsewhere" 0 "$(count_pixels "$(x_at 0 0)" $((t + 180)) 700 8 "$red")"
check "Gateway threshold at 120 ms" 400 "$(count_pixels "$left" $((t + 69)) 960 6 "$orange")"
check "Gateway threshold elsewhere" 0 "$(count_pixels "$left" $((t + 80)) 960 90 "$orange")"
check "Gateway spike mark at 03:00" 5 "$(count_pixels $(( $(x_at 3 0) - 6 )) $((t - 10)) 12 10 "$purple")"
check "Gateway spike mark at 09:30" 5 "$(count_pixels $(( $(x_at 9 30) - 6 )) $((t - 10)) 12 10 "$purple")"

# DNS: scale 0-100 ms (1.8 px per ms), 25-35 ms, 70-80 ms from 20:00 to 23:00,
# 30 s lost every four hours from 02:00, threshold 60 ms.
t=${tops[1]}
check "DNS band at noon 25-35 ms" 10 "$(count_pixels "$(x_at 12 0)" $((t + 115)) 1 22 "$blue")"
check "DNS band at 21:00 70-80 ms" 10 "$(count_pixels "$(x_at 21 0)" $((t + 34)) 1 22 "$blue")"
check "DNS threshold at 60 ms" 400 "$(count_pixels "$left" $((t + 69)) 960 6 "$orange")"
for hour in 2 6 10 14 18 22; do
  check "DNS loss mark at $hour:00" 2 "$(count_pixels $(( $(x_at "$hour" 0) - 1 )) $((t + 180)) 3 8 "$red")"
done
check "DNS spike marks" 0 "$(count_pixels "$left" $((t - 10)) 960 10 "$purple")"

# Game, EU: 40-44 ms, lost 12:00-12:30, threshold 80 ms.
t=${tops[2]}
check "Game, EU loss marks 12:00-12:30" 60 "$(count_pixels "$(x_at 12 0)" $((t + 180)) 20 8 "$red")"
check "Game, EU band during the outage" 0 "$(count_pixels $(( $(x_at 12 0) + 2 )) $((t + 1)) 16 178 "$blue")"
check "Game, EU threshold at 80 ms" 400 "$(count_pixels "$left" $((t + 33)) 960 6 "$orange")"
echo "report page test passed"
