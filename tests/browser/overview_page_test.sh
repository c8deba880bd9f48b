#!/usr/bin/env bash
# The overview of the last 30 days in a real browser. A fixture month (three
# targets, a row every 30 s, an outage day, a slow evening, days without
# rows) is written through the log and made into pages by
# overview_fixture_month; headless Chromium then shows the overview. Checked as
# a person would see it: the hour cells' colours in their places (pixels of the
# screenshot), and each day's numbers in the DOM, recomputed here from the CSV.
#   overview_page_test.sh PATH/TO/overview_fixture_month
set -euo pipefail

tool=$1
source "$(dirname "$0")/browser_lib.sh"

"$tool" "$work" >/dev/null || fail "the pages were not written"
logs=$work/logs
page=$logs/report-overview.html
[ -f "$page" ] || fail "no overview at $page"
for day in 01 10 29 30; do [ -f "$logs/report-2024-05-$day.html" ] || fail "no page for 2024-05-$day"; done
[ -f "$logs/report-2024-05-10.summary" ] || fail "no summary kept for 2024-05-10"
[ ! -e "$logs/report-2024-05-30.summary" ] || fail "a summary kept for today"

# ---- What the page says: each day's numbers, recomputed from the CSV.
run_browser --dump-dom > "$work/dom.html" || fail "chromium could not load the page"
[ -s "$work/dom.html" ] || fail "empty DOM"
! grep -qi '<script' "$work/dom.html" || fail "a script in the page"

# expected_day CSV: the day's numbers as the overview should show them.
expected_day() {
  read_day "$1"
  echo "samples=$total"
  echo "loss=$(loss_percent) %"
  echo "p50=$(rank 50) ms"
  echo "p95=$(rank 95) ms"
  local outage; read -ra outage < <(longest_outage)
  if [ "${outage[0]}" = 0 ]; then echo "outage=无"
  else printf 'outage=连续丢失 %d 个，%s \xe2\x80\x93 %s\n' "${outage[@]}"; fi
}

checked=0
for label in Gateway DNS "Game, EU"; do
  section_of "$label" | sed 's|<tr|\n<tr|g' > "$work/section"
  [ -s "$work/section" ] || fail "no section for $label"
  for d in $(seq -w 1 30); do
    day=2024-05-$d
    row=$(grep -F "<tr data-day=\"$day\">" "$work/section" | sed 's|</tr>.*||') || fail "$label: no row for $day"
    csv=$logs/$label/$day.csv
    if [ ! -f "$csv" ]; then
      grep -qF 'data-stat="samples">0<' <<<"$row" || fail "$label $day: a day without rows shows: $row"
      # The day has a page for the other targets, and links to it.
      grep -qF "<a href=\"report-$day.html\">" <<<"$row" || fail "$label $day: no link to the day's page"
      continue
    fi
    grep -qF "<a href=\"report-$day.html\">$day</a>" <<<"$row" || fail "$label $day: no link to the day's page"
    while IFS='=' read -r key value; do
      grep -qF "data-stat=\"$key\">$value<" <<<"$row" ||
        fail "$label $day: $key should be '$value'; the page has: $(grep -o "data-stat=\"$key\">[^<]*" <<<"$row")"
      checked=$((checked + 1))
    done < <(expected_day "$csv")
  done
done
[ "$checked" -ge 400 ] || fail "only $checked numbers checked"

# ---- What the page shows: a screenshot at one CSS pixel per pixel.
shot=$work/overview.png
run_browser --window-size=1100,1700 --screenshot="$shot" >/dev/null || true
[ -s "$shot" ] || fail "no screenshot"
if [ -n "${MORVANE_OVERVIEW_SHOT:-}" ]; then cp "$shot" "$MORVANE_OVERVIEW_SHOT"; fi

# The page has a margin of 20 px; in each grid the cells start 84 px in, 14 px
# a side, a row per day from 2024-05-01, inside a dark frame one pixel out.
# Grids are found by their frame's left edge: a tall dark run at x 102.
mapfile -t tops < <(dark_runs "$shot" 102 1700 300 400)
[ "${#tops[@]}" = 3 ] || fail "expected 3 grids on screen, found ${#tops[@]} (${tops[*]:-none})"

# colour_at TOP DAY HOUR: the colour name of the cell's centre.
colour_at() {
  local x=$((20 + 84 + $3 * 14 + 6)) y=$(($1 + 2 + ($2 - 1) * 14 + 6))
  convert "$shot" -crop "1x1+$x+$y" +repage txt:- | awk -F'[(,)]' 'NR == 2 {
    r = $3 + 0; g = $4 + 0; b = $5 + 0
    if (r > 200 && g < 60 && b < 60) print "red"
    else if (r > 200 && g > 110 && g < 170 && b < 40) print "orange"
    else if (g > 150 && r < 110 && b < 110) print "green"
    else if (r > 215 && g > 215 && b > 215 && r < 245) print "grey"
    else printf "rgb(%d,%d,%d)\n", r, g, b }'
}
expect() {  # NAME TOP DAY HOUR COLOUR
  local got; got=$(colour_at "$2" "$3" "$4")
  [ "$got" = "$5" ] || fail "$1: day $3 hour $4 is $got, expected $5"
}

t=${tops[0]}  # Gateway: lost 2024-05-10 14:00-16:59; today ends at 21:00
for h in 14 15 16; do expect "Gateway outage" "$t" 10 "$h" red; done
for h in 13 17; do expect "Gateway around the outage" "$t" 10 "$h" green; done
for d in 9 11; do expect "Gateway the days around" "$t" "$d" 15 green; done
expect "Gateway today before now" "$t" 30 20 green
for h in 21 22 23; do expect "Gateway today after now" "$t" 30 "$h" grey; done

t=${tops[1]}  # DNS: slow 2024-05-20 19:00-21:59 (threshold 60 ms), 6 of 120 lost at 02:00 every fourth day
for h in 19 20 21; do expect "DNS slow evening" "$t" 20 "$h" orange; done
for h in 18 22; do expect "DNS around the slow evening" "$t" 20 "$h" green; done
expect "DNS the evening before" "$t" 19 20 green
expect "DNS 5 % lost at 02:00" "$t" 2 2 red
expect "DNS no loss at 02:00" "$t" 3 2 green

t=${tops[2]}  # Game, EU: no rows 2024-05-05 to 2024-05-07
for d in 5 6 7; do for h in 0 12 23; do expect "Game, EU without rows" "$t" "$d" "$h" grey; done; done
for d in 4 8; do expect "Game, EU around the gap" "$t" "$d" 12 green; done
echo "overview page test passed ($checked numbers)"
