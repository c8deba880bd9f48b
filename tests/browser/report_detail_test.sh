#!/usr/bin/env bash
# The day page's detail view in a real browser. Two fixture days are written
# through the log by report_fixture_detail (Gateway with one 300 ms spike at
# 14:02:10 and one lost probe at 14:03:05 on 2024-05-01, DNS, and a target
# without rows). The pages themselves are loaded as they are, under their own
# policy; to drive input, a copy of a page without the policy gets a small
# script that dispatches pointer and key events and writes what the page then
# shows into the DOM. Expected numbers come from the CSV, not from the page.
#   report_detail_test.sh PATH/TO/report_fixture_detail
# MORVANE_DETAIL_SHOT=FILE keeps the screenshot of 14:00-14:05 (the README's docs/detail.png).
set -euo pipefail

tool=$1
source "$(dirname "$0")/browser_lib.sh"

"$tool" "$work" >/dev/null || fail "the pages were not written"
logs=$work/logs
day1=$logs/report-2024-05-01.html
day2=$logs/report-2024-05-02.html
[ -f "$day1" ] && [ -f "$day2" ] || fail "no pages in $logs"

# The page's own words for the view, from its texts block.
text_of() { sed -n 's/.*id="detail-texts">.*"'"$1"'":"\([^"]*\)".*/\1/p' "$day1"; }
lost_word=$(text_of lost)
alt=$(text_of alt)
[ -n "$lost_word" ] && [ -n "$alt" ] || fail "no detail texts in the page"

# sample_text LABEL HH:MM:SS: the hover text of that second's sample on 2024-05-01.
sample_text() {
  awk -F, -v t="$2" -v lost="$lost_word" 'substr($1, 12, 8) == t { r = $(NF - 1); print substr($1, 12, 12), (r < 0 ? lost : r " ms"); exit }' \
    "$logs/$1/2024-05-01.csv"
}
# span_label LABEL FROM TO: the chart's words for a screen reader over [FROM, TO).
span_label() {
  awk -F, -v from="$2" -v to="$3" 'NR > 1 { t = substr($1, 12, 8); if (t >= from && t < to) print $(NF - 1) }' \
    "$logs/$1/2024-05-01.csv" > "$work/span"
  awk '$1 >= 0' "$work/span" | sort -n > "$work/span-sorted"
  local n lost
  n=$(wc -l < "$work/span-sorted"); lost=$(awk '$1 < 0' "$work/span" | wc -l)
  sed -e "s/{1}/$2/; s/{2}/$3/; s/{3}/$(head -n1 "$work/span-sorted")/; s/{4}/$(sed -n "$(((n + 1) / 2))p" "$work/span-sorted")/" \
      -e "s/{5}/$(tail -n1 "$work/span-sorted")/; s/{6}/$lost/" <<<"$alt"
}
# canvas_of LABEL: that section's detail canvas in $work/dom.html.
canvas_of() { section_of "$1" | grep -o '<canvas[^>]*>' || true; }
attribute() { grep -o " $1=\"[^\"]*\"" | head -n1 | cut -d'"' -f2; }

# drive SOURCE COPY STEP...: COPY is SOURCE without its policy, with a script
# that waits for the view, performs the steps (one a line) and lists the state
# after each in <pre id="drive-log">, then any errors the page threw.
drive() {
  local source=$1 copy=$2; shift 2
  {
    sed -e '/http-equiv="Content-Security-Policy"/d' -e '/<\/body>/,$d' \
        -e 's|<head>|<head><script>window.driveErrors = []; addEventListener("error", (e) => driveErrors.push(e.message)); addEventListener("unhandledrejection", (e) => driveErrors.push(String(e.reason)));</script>|' \
        "$source"
    echo '<script type="text/plain" id="drive-steps">'
    printf '%s\n' "$@"
    echo '</script><script>'
    cat <<'JS'
(async () => {
  const out = [];
  const steps = document.getElementById('drive-steps').textContent.split('\n').filter((s) => s);
  const wait = () => new Promise((resolve) => setTimeout(resolve, 10));
  const ms = (text) => { const [h, m, s = 0] = text.split(':').map(Number); return ((h * 60 + m) * 60 + s) * 1000; };
  const section = (label) => [...document.querySelectorAll('section.target')]
    .find((s) => s.querySelector('h2').firstChild.textContent === label);
  const span = () => document.body.dataset.span.split('-').map(ms);
  const dayX = (t) => 48 + t * 960 / 86400000;
  const detailX = (t) => { const [a, b] = span(); return 48 + (t - a) * 960 / (b - a); };
  const point = (el, type, x, buttons) => {
    const box = el.getBoundingClientRect();
    el.dispatchEvent(new PointerEvent(type, { bubbles: true, cancelable: true, isPrimary: true, pointerId: 1,
      pointerType: 'mouse', button: type === 'pointermove' ? -1 : 0, buttons,
      clientX: box.left + x * box.width / 1024, clientY: box.top + 100 }));
  };
  const state = () => {
    const scales = [...document.querySelectorAll('canvas')].filter((c) => c.getClientRects().length).map((c) => c.dataset.scale);
    return `${document.body.dataset.span || '-'} ${location.hash || '-'} ${scales.join(',') || '-'}`;
  };
  try {
    for (let i = 0; i < 500 && !document.body.dataset.decodeMs; i++) await wait();
    if (!document.body.dataset.decodeMs) throw new Error('the detail view never came up');
    for (const step of steps) {
      const [action, ...args] = step.split(' ');
      let result = null;
      if (action === 'drag' || action === 'click') {
        const [kind, label, ...times] = args;
        const el = section(label).querySelector(kind === 'day' ? 'svg' : 'canvas');
        const [x0, x1] = times.map((t) => (kind === 'day' ? dayX : detailX)(ms(t)));
        point(el, 'pointerdown', x0, 1);
        if (action === 'drag') {
          point(el, 'pointermove', (x0 + x1) / 2, 1);
          point(el, 'pointermove', x1, 1);
        }
        point(el, 'pointerup', action === 'drag' ? x1 : x0, 0);
      } else if (action === 'hover') {
        const canvas = section(args[0]).querySelector('canvas');
        point(canvas, 'pointermove', detailX(ms(args[1])), 0);
        result = canvas.dataset.hover || '-';
      } else if (action === 'key') {
        for (let n = 0; n < Number(args[1] || 1); n++) {
          document.body.dispatchEvent(new KeyboardEvent('keydown', { key: args[0], bubbles: true, cancelable: true }));
        }
      } else if (action === 'probe') {
        // Whether the chart shows the dot of an answer of that many ms at that time.
        const canvas = section(args[0]).querySelector('canvas');
        const [a, b] = span();
        const k = canvas.width / 1024;
        const x = Math.floor((48 + (ms(args[1]) - a) * 960 / (b - a)) * k);
        const y = Math.floor((202 - Number(args[2]) * 180 / Number(canvas.dataset.scale)) * k);
        const [r, g, blue] = canvas.getContext('2d').getImageData(x, y, 1, 1).data;
        result = blue > 120 && r < 80 && g < 120 ? 'dot' : 'none';
      } else if (action === 'scroll') {
        const before = scrollY;
        const scrolled = new Promise((resolve) => addEventListener('scroll', resolve, { once: true }));
        section(args[0]).querySelector('canvas').scrollIntoView({ block: 'nearest' });
        if (scrollY !== before) await scrolled;
      } else if (action === 'button') {
        document.querySelector('.detail-bar button').click();
      } else if (action === 'hash') {
        await new Promise((resolve) => { addEventListener('hashchange', resolve, { once: true }); location.hash = args[0]; });
      }
      out.push(`${step} => ${result === null ? state() : result}`);
    }
  } catch (e) {
    out.push('driver: ' + e.message);
  }
  out.push('errors: ' + driveErrors.length + (driveErrors.length ? ' ' + driveErrors.join('; ') : ''));
  const log = document.createElement('pre');
  log.id = 'drive-log';
  log.textContent = out.join('\n') + '\n';
  document.body.append(log);
})();
JS
    echo '</script></body></html>'
  } > "$copy"
}
drive_log() {
  sed -n '/<pre id="drive-log">/,/<\/pre>/p' "$work/dom.html" |
    sed -e 's/<pre id="drive-log">//' -e '/<\/pre>/d' -e 's/&gt;/>/g; s/&lt;/</g; s/&amp;/\&/g'
}
budget=--virtual-time-budget=10000

# ---- The page as written: its own script runs under its policy (by its hash)
# and opens the span of the address.
page="$day1#t=14:00-14:05"
run_browser $budget --dump-dom > "$work/dom.html" || fail "chromium could not load the page"
grep -q '<body[^>]* data-span="14:00:00-14:05:00"' "$work/dom.html" ||
  fail "the page's own script did not open #t=14:00-14:05: $(grep -o '<body[^>]*>' "$work/dom.html")"
for row in "Gateway 500" "DNS 20"; do
  read -r label scale <<<"$row"
  canvas=$(canvas_of "$label")
  [ "$(attribute data-scale <<<"$canvas")" = "$scale" ] || fail "$label: scale of 14:00-14:05 should be $scale ms: $canvas"
  [ "$(attribute role <<<"$canvas")" = img ] || fail "$label: the detail is no image to a screen reader"
  expected=$(span_label "$label" 14:00:00 14:05:00)
  [ "$(attribute aria-label <<<"$canvas")" = "$expected" ] || fail "$label: aria-label should be '$expected': $canvas"
done
[ -z "$(canvas_of Spare)" ] || fail "a detail for the target without rows"
# The times a benchmark reads.
grep -Eq '<body[^>]* data-decode-ms="[0-9]+\.[0-9]"[^>]* data-draw-ms="[0-9]+\.[0-9]"' "$work/dom.html" ||
  fail "no decode and draw times on the page: $(grep -o '<body[^>]*>' "$work/dom.html")"

# ---- Input: drags, clicks and keys, the state after each. The spans follow
# from the rules (drag: that span; click: 15 minutes centred on the column;
# +/-: half or double around the centre, 1 minute to the whole day; arrows:
# half a span; no link to the day before: nothing), the scales from the
# answers in each span (a threshold far above them stays out). In a window
# of 600 px the DNS detail is below the fold: drawn once scrolled to.
steps=$(cat <<EOF
drag day Gateway 13:00 15:00 => 13:00:00-15:00:00 #t=13:00-15:00 500,20
key + => 13:30:00-14:30:00 #t=13:30-14:30 500,20
drag detail DNS 14:00 14:05 => 14:00:00-14:05:00 #t=14:00-14:05 500,20
hover Gateway 14:02:10.4 => $(sample_text Gateway 14:02:10)
hover Gateway 14:03:04.7 => $(sample_text Gateway 14:03:05)
hover DNS 14:03:05.2 => $(sample_text DNS 14:03:05)
drag detail Gateway 14:01:00 14:01:10 => 14:00:35-14:01:35 #t=14:00:35-14:01:35 20,20
key + => 14:00:35-14:01:35 #t=14:00:35-14:01:35 20,20
key - => 14:00:05-14:02:05 #t=14:00:05-14:02:05 20,20
key ArrowRight => 14:01:05-14:03:05 #t=14:01:05-14:03:05 500,20
key ArrowLeft => 14:00:05-14:02:05 #t=14:00:05-14:02:05 20,20
key Escape => - - -
click day DNS 01:18:45 => 01:11:15-01:26:15 #t=01:11:15-01:26:15 20,20
click day Gateway 00:00:30 => 00:00:00-00:15:00 #t=00:00-00:15 20,20
key ArrowLeft => 00:00:00-00:15:00 #t=00:00-00:15 20,20
key _ => 00:00:00-00:30:00 #t=00:00-00:30 20,20
key - 6 => 00:00:00-24:00:00 #t=00:00-24:00 500,20
key - => 00:00:00-24:00:00 #t=00:00-24:00 500,20
hash #t=14:00:35-14:01:40 => 14:00:35-14:01:40 #t=14:00:35-14:01:40 20,20
button => - - -
key = => 06:00:00-18:00:00 #t=06:00-18:00 500,20
hash #t=25:00-26:00 => 06:00:00-18:00:00 #t=25:00-26:00 500,20
hash #t=14:00-14:05 => 14:00:00-14:05:00 #t=14:00-14:05 500,20
probe Gateway 14:02:10.005 300 => dot
probe DNS 14:00:01.005 16 => none
scroll DNS => 14:00:00-14:05:00 #t=14:00-14:05 500,20
probe DNS 14:00:01.005 16 => dot
errors: 0
EOF
)
[[ "$steps" != *" => "$'\n'* ]] || fail "no sample in the CSV for a hover step"
copy=$logs/drive-input.html
mapfile -t actions < <(sed -n 's/ => .*//p' <<<"$steps")
drive "$day1" "$copy" "${actions[@]}"
page=$copy
run_browser $budget --window-size=1100,600 --dump-dom > "$work/dom.html" || fail "chromium could not load the driven page"
diff <(echo "$steps") <(drive_log) > "$work/diff" || fail "the view after each step (< expected, > shown):
$(cat "$work/diff")"

# ---- What 14:00-14:05 shows, on the page as written: a screenshot at one CSS
# pixel per pixel. The day charts and the detail charts are found by their
# plots' left edge (x 48 inside them, 20 px of page margin): aligned, they
# share that column.
shot=$work/detail.png
left=68
# shoot WHAT PLOTS: $page's screenshot in $shot, the top of each of its PLOTS plots in tops.
shoot() {
  rm -f "$shot"
  run_browser $budget --window-size=1100,1400 --screenshot="$shot" >/dev/null || true
  [ -s "$shot" ] || fail "$1: no screenshot"
  mapfile -t tops < <(dark_runs "$shot" "$left" 1400 720 150)
  [ "${#tops[@]}" = "$2" ] || fail "$1: expected $2 plots, found ${#tops[@]} (${tops[*]:-none})"
}
page="$day1#t=14:00-14:05"
shoot "2 day charts and 2 aligned details" 4
if [ -n "${MORVANE_DETAIL_SHOT:-}" ]; then cp "$shot" "$MORVANE_DETAIL_SHOT"; fi

dark_blue='b > 120 && r < 80 && g < 120'
red='r > 190 && g < 90 && b < 90'
orange='r > 200 && g > 110 && g < 170 && b < 80'
# x_at MM:SS.mmm: the screen x of 14:MM:SS.mmm in the detail of 14:00-14:05.
x_at() { awk -v t="$1" -v left="$left" 'BEGIN { split(t, p, ":"); printf "%d", left + (p[1] * 60 + p[2]) * 960 / 300 + 0.5 }'; }
check() {
  if [ "$2" = 0 ]; then [ "$3" = 0 ] || fail "$1: $3 pixels where none belong"
  else [ "$3" -ge "$2" ] || fail "$1: $3 pixels, expected at least $2"; fi
}
spike=$(x_at 02:10.005)
loss=$(x_at 03:05.010)
t=$((tops[1] - 22))  # the Gateway detail's top: its plot starts 22 px down, 300 ms at y 94 on 0-500 ms
check "spike's dot at 300 ms" 3 "$(count_pixels $((spike - 4)) $((t + 90)) 9 9 "$dark_blue")"
check "answers above 20 ms left of the spike" 0 "$(count_pixels $((left + 1)) $((t + 24)) $((spike - left - 8)) 160 "$dark_blue")"
check "answers above 20 ms right of the spike" 0 "$(count_pixels $((spike + 8)) $((t + 24)) $((left + 958 - spike - 8)) 160 "$dark_blue")"
check "lost probe's mark" 10 "$(count_pixels $((loss - 3)) $((t + 202)) 7 6 "$red")"
check "lost marks elsewhere" 0 "$(count_pixels $((left + 1)) $((t + 202)) $((loss - left - 6)) 6 "$red")"
check "lost marks after it" 0 "$(count_pixels $((loss + 5)) $((t + 202)) $((left + 958 - loss - 5)) 6 "$red")"
check "threshold at 120 ms" 400 "$(count_pixels $((left + 1)) $((t + 156)) 958 6 "$orange")"
t=$((tops[3] - 22))  # DNS: 12-16 ms on 0-20 ms, y 58-94; its threshold of 60 ms is off the scale
check "DNS answers at 12-16 ms" 300 "$(count_pixels $((left + 1)) $((t + 54)) 958 44 "$dark_blue")"
check "DNS answers elsewhere" 0 "$(count_pixels $((left + 1)) $((t + 100)) 958 100 "$dark_blue")"
check "DNS threshold" 0 "$(count_pixels $((left + 1)) $((t + 23)) 958 178 "$orange")"
# Named above the plot instead, at its right end; Gateway's line is on its scale and needs no words.
check "DNS threshold named above the plot" 20 "$(count_pixels $((left + 700)) $((t + 4)) 258 14 "$orange")"
check "Gateway's threshold named" 0 "$(count_pixels $((left + 400)) $((tops[1] - 22 + 4)) 558 14 "$orange")"
check "DNS lost marks" 0 "$(count_pixels $((left + 1)) $((t + 202)) 958 6 "$red")"

# Four hours: a pixel column of 15 s each, its lowest to highest answer and
# a red mark for any loss, so that the one spike and the one loss still show.
page="$day1#t=12:00-16:00"
shoot "12:00-16:00" 4
band='b > r + 40 && b > 150'
t=$((tops[1] - 22))
spike=$((left + (2 * 3600 + 2 * 60 + 10) * 960 / 14400))
loss=$((left + (2 * 3600 + 3 * 60 + 5) * 960 / 14400))
check "4 h: the spike's column up to 300 ms" 80 "$(count_pixels "$spike" $((t + 95)) 1 100 "$band")"
check "4 h: answers above 30 ms elsewhere" 0 "$(count_pixels $((left + 1)) $((t + 23)) $((spike - left - 1)) 168 "$band")"
check "4 h: answers above 30 ms after the spike" 0 "$(count_pixels $((spike + 1)) $((t + 23)) $((left + 958 - spike)) 168 "$band")"
check "4 h: the lost probe's column" 5 "$(count_pixels "$loss" $((t + 202)) 1 6 "$red")"
check "4 h: lost marks elsewhere" 0 "$(count_pixels $((left + 1)) $((t + 202)) $((loss - left - 1)) 6 "$red")"

# ---- Across midnight: the same width on the near side of the next or the
# previous day's page, which then opens it under its own policy.
for row in "$day1 23:45-24:00 ArrowRight 2024-05-02 00:00:00-00:15:00" \
           "$day2 00:00-00:30 ArrowLeft 2024-05-01 23:30:00-24:00:00"; do
  read -r source span key day shown <<<"$row"
  drive "$source" "$logs/drive-midnight.html" "key $key"
  page="$logs/drive-midnight.html#t=$span"
  run_browser $budget --dump-dom > "$work/dom.html" || fail "chromium could not load the driven page"
  grep -q "<body data-day=\"$day\"[^>]* data-span=\"$shown\"" "$work/dom.html" ||
    fail "$key from #t=$span should open $day at $shown: $(grep -o '<body[^>]*>' "$work/dom.html")"
done

# ---- Damaged data: a section whose stream does not inflate goes without
# detail, the others keep theirs, on a page without navigation.
sed -e '0,/class="samples">eA/s//class="samples">eB/' -e 's|<nav class="days">.*</nav>||' "$day1" > "$logs/damaged.html"
! grep -q 'id="prev-day"\|id="next-day"' "$logs/damaged.html" || fail "the damaged copy still has its navigation"
page="$logs/damaged.html#t=14:00-14:05"
run_browser $budget --dump-dom > "$work/dom.html" || fail "chromium could not load the damaged page"
[ -z "$(canvas_of Gateway)" ] || fail "a detail from damaged data"
[ "$(canvas_of DNS | attribute data-scale)" = 20 ] || fail "a damaged section took the other's detail with it"

# ---- Without script: the page as it always was, both day charts and no
# detail. (Chromium's own switch for that also stops its screenshots, so a
# copy's policy forbids every script instead.)
sed "s/; script-src '[^']*'//" "$day1" > "$logs/no-script.html"
! grep -q "script-src" "$logs/no-script.html" || fail "the copy still lets the script run"
page="$logs/no-script.html#t=14:00-14:05"
shoot "without script, the day charts only" 2
check "day chart's band (10-16 ms of 20) without script" 10000 "$(count_pixels $((left + 1)) $((tops[0] + 40)) 958 50 'b > r + 40 && b > 150')"
echo "report detail test passed"
