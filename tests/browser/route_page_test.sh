#!/usr/bin/env bash
# A route check's page in a real browser. route_fixture makes the page from
# hand-made traces (a clean path through a load-balanced hop, a router that
# drops all it forwards, a router that never answers its own probes, a lossy
# link, a TCP host that ignores echo) and writes the probes as text; headless
# Chromium then shows it. Checked: every hop row's numbers in the DOM,
# recomputed here from the probes; where each table says loss starts; and on
# the screenshot, the highlight on that hop's row and nowhere else.
#   route_page_test.sh PATH/TO/route_fixture
# MORVANE_ROUTE_SHOT=FILE keeps the screenshot.
set -euo pipefail

tool=$1
source "$(dirname "$0")/browser_lib.sh"
page=$work/route-2024-05-01-101500.html
shot=$work/route.png

"$tool" "$work" || fail "the page was not written"
[ -s "$page" ] || fail "no page at $page"
[ -s "$work/probes.tsv" ] || fail "no probes written"

run_browser --dump-dom > "$work/dom.html" || fail "chromium could not load the page"
[ -s "$work/dom.html" ] || fail "empty DOM"
! grep -qi '<script' "$work/dom.html" || fail "a script in the page"
grep -qF '<h2>Lossy &lt;b&gt;link&lt;/b&gt; &amp; co<' "$work/dom.html" || fail "the label with markup is not escaped"


# The rows of a section as "ttl ttl-last sent lost lost% last min avg max jitter".
rows_of() {
  grep -o '<tr class="[^"]*" data-[^>]*>' | sed -E 's/<tr class="[^"]*"//; s/ data-[a-z-]*="([^"]*)"/ \1/g; s/>$//; s/^ //'
}

# expected_row LABEL FIRST LAST: the row's numbers recomputed from the probes
# (round order; a loss breaks the chain of differences that makes the jitter).
expected_row() {
  awk -F'\t' -v label="$1" -v first="$2" -v last="$3" '
    $1 == label && $2 >= first && $2 <= last { print $2, $3, $4, $6 }' "$work/probes.tsv" | sort -n -k1,1 -k2,2 |
  awk -v first="$2" -v last="$3" '
    { sent++; if ($3 == "lost") { lost++; prev = -1; next }
      v = $4; n++; sum += v; lastv = v
      if (n == 1 || v < min) min = v; if (n == 1 || v > max) max = v
      if (prev >= 0) { dev += (v > prev ? v - prev : prev - v); pairs++ }
      prev = v }
    BEGIN { prev = -1 }
    END { printf "%d %d %d %d %.1f %d %d %.1f %d %.1f\n", first, last, sent, lost, 100 * lost / sent,
            n ? lastv : -1, n ? min : -1, n ? sum / n : -1, n ? max : -1, pairs ? dev / pairs : 0 }'
}

# check_section LABEL AS-ESCAPED VERDICT LOSS-START: the numbers of every row, rows that
# cover every hop probed, and the verdict.
check_section() {
  local label=$1 escaped=$2 verdict=$3 start=$4 section rows next=1 top
  section=$(section_of "$escaped")
  [ -n "$section" ] || fail "no section for $label"
  grep -qF "data-verdict=\"$verdict\" data-loss-start=\"$start\"" <<<"$section" ||
    fail "$label: expected $verdict from hop $start, the page has: $(grep -o 'data-verdict="[^>]*' <<<"$section")"
  rows=$(rows_of <<<"$section")
  [ -n "$rows" ] || fail "$label: no hop rows"
  while read -r first last _; do
    [ "$first" = "$next" ] || fail "$label: row from hop $first where hop $next belongs"
    local want; want=$(expected_row "$label" "$first" "$last")
    grep -qxF "$want" <<<"$rows" || fail "$label: hop $first should read '$want'; the page has: $(grep "^$first " <<<"$rows")"
    next=$((last + 1))
  done <<<"$rows"
  top=$(awk -F'\t' -v label="$label" '$1 == label && $2 > m { m = $2 } END { print m }' "$work/probes.tsv")
  [ "$next" = $((top + 1)) ] || fail "$label: the rows end at hop $((next - 1)), the probes at hop $top"
  # Exactly the loss-start row is highlighted.
  local marked; marked=$(grep -o '<tr class="[^"]*loss-start[^"]*" data-ttl="[0-9]*"' <<<"$section" | grep -o '[0-9]*"$' | tr -d '"' || true)
  [ "${marked:-0}" = "$start" ] || fail "$label: highlighted row ${marked:-none}, expected $start"
}

check_section "Clean" "Clean" clean 0
check_section "Black hole" "Black hole" loss 4
check_section "Silent router" "Silent router" clean 0
check_section "Lossy <b>link</b> & co" "Lossy &lt;b&gt;link&lt;/b&gt; &amp; co" loss 3
check_section "Game" "Game" host-silent 0

grep -qF '从第 4 跳起丢包，最后应答的是第 3 跳 (198.18.3.1)' <<<"$(section_of "Black hole")" || fail "black hole: line"
grep -qF 'data-ttl="4" data-ttl-last="6"' <<<"$(section_of "Black hole")" || fail "black hole: the silent hops 4-6 not in one row"
grep -qF '198.18.3.1 <span class="name">(edge.example)</span>' <<<"$(section_of "Black hole")" || fail "reverse name"
grep -qF '主机不回应 ping，到它的路由无丢包' <<<"$(section_of "Game")" || fail "TCP host: line"
section_of Clean | grep -o 'data-share="[0-9]*">[0-9.]* [0-9]* %' | tr '\n' ';' | grep -qxF 'data-share="70">198.18.2.1 70 %;data-share="30">198.18.12.1 30 %;' ||
  fail "load-balanced hop: $(section_of Clean | grep -o 'data-share="[^<]*' | tr '\n' ';')"
grep -qF '<tr class="hop no-reply" data-ttl="2"' <<<"$(section_of "Silent router")" || fail "silent router not shown as no reply"

# ---- What the page shows: a screenshot at one CSS pixel per pixel.
run_browser --window-size=1000,1400 --screenshot="$shot" >/dev/null || true
[ -s "$shot" ] || fail "no screenshot"
if [ -n "${MORVANE_ROUTE_SHOT:-}" ]; then cp "$shot" "$MORVANE_ROUTE_SHOT"; fi

highlight='r == 255 && g == 205 && b == 200'
grey='r == 236 && g == 236 && b == 236'

# Tables are found by their header row, a run of its blue-grey at x 24 (the
# page's margin is 20 px); every row is 22 px tall.
row=22
mapfile -t heads < <(convert "$shot" -crop "1x1400+24+0" +repage txt:- |
  awk -F'[(,):]' 'NR > 1 { y = $2 + 0; head = ($4 == 219 && $5 == 227 && $6 == 238)
                            if (head && start < 0) start = y
                            if (!head) { if (start >= 0 && y - start >= row - 2) print start; start = -1 } }
                  BEGIN { start = -1 }' row=$row)
[ "${#heads[@]}" = 5 ] || fail "expected 5 tables on screen, found ${#heads[@]} (${heads[*]:-none})"

# check_rows TABLE ROWS MARKED GREY: in table TABLE (0-based) of ROWS rows, the
# highlight fills row MARKED only and the grey row GREY only (0: none). A
# marked row is filled across 600 px; an unmarked one is clean in the first
# cell's left padding (x 20-27), where no text's antialiasing can stray.
check_rows() {
  local top=${heads[$1]} r kind colour want n
  for ((r = 1; r <= $2; r++)); do
    local y=$((top + r * row + 2))
    for kind in highlight grey; do
      colour=${!kind}
      want=$3; [ "$kind" = grey ] && want=$4
      if [ "$r" = "$want" ]; then
        n=$(count_pixels 20 "$y" 600 $((row - 4)) "$colour")
        [ "$n" -gt 5000 ] || fail "table $1 row $r: $n $kind pixels, expected the row's width"
      else
        n=$(count_pixels 20 "$y" 8 $((row - 4)) "$colour")
        [ "$n" = 0 ] || fail "table $1 row $r: $n $kind pixels where none belong"
      fi
    done
  done
}
check_rows 0 3 0 0  # Clean
check_rows 1 4 4 0  # Black hole: hops 1-3, then 4-6 in one row
check_rows 2 4 0 2  # Silent router
check_rows 3 4 3 0  # Lossy link
check_rows 4 3 0 0  # Game: hops 1-2, then the silent host
echo "route page test passed"
