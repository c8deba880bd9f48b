# Shared by the browser tests of the pages (sourced): a work folder that goes
# away, headless Chromium on a local page, pixel counts on its screenshot, and
# a day file's numbers worked out independently of the program, from the CSV text.

work=$(mktemp -d /tmp/morvane-browser.XXXXXX)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

browser=$(command -v chromium || true)
[ -n "$browser" ] || fail "chromium is not installed (scripts/setup.sh test installs it)"

# run_browser ARGS...: Chromium on file://$page. The browser opens only the
# local file; where a private network namespace can be had, it runs in one,
# so nothing could leave the machine anyway.
run_browser() {
  local isolate=()
  if unshare -n true 2>/dev/null; then isolate=(unshare -n); fi
  timeout 120 "${isolate[@]}" "$browser" --headless=new --no-sandbox --disable-gpu --hide-scrollbars \
    --force-device-scale-factor=1 --no-first-run --disable-background-networking --disable-component-update \
    --disable-sync --disable-extensions --user-data-dir="$work/profile" "$@" "file://$page" 2>/dev/null
}

# read_day CSV: $work/rows ("hh:mm:ss rtt" per row), $work/sorted (the answers,
# ascending), and n (answered), total, lost.
read_day() {
  # The label may be quoted and hold a comma; time and rtt are first and last but one.
  tail -n +2 "$1" | awk -F, '{ print substr($1, 12, 8), $(NF - 1) }' > "$work/rows"
  awk '$2 >= 0 { print $2 }' "$work/rows" | sort -n > "$work/sorted"
  n=$(wc -l < "$work/sorted"); total=$(wc -l < "$work/rows"); lost=$((total - n))
}
# rank PERCENT: the answer of that nearest rank, after read_day.
rank() { sed -n "$(( (n * $1 + 99) / 100 ))p" "$work/sorted"; }
# loss_percent: "0.21", after read_day.
loss_percent() { awk -v l="$lost" -v t="$total" 'BEGIN { printf "%.2f", 100 * l / t }'; }
# longest_outage: "N FROM TO" of the longest run of lost rows (the first of
# equal runs), or "0" without loss, after read_day.
longest_outage() {
  awk '$2 < 0 { if (run++ == 0) start = $1; if (run > best) { best = run; from = start; to = $1 } next } { run = 0 }
       END { if (best) print best, from, to; else print 0 }' "$work/rows"
}

# section_of LABEL: the DOM's section for one label, from its heading to its end.
section_of() { awk -v h="<h2>$1<" 'index($0, h) { on = 1 } on { print } on && /<\/section>/ { exit }' "$work/dom.html"; }

# dark_runs PNG X HEIGHT DARKNESS LONGER: the top y of every vertical run of
# pixels at column X (of the picture's first HEIGHT rows) whose r + g + b is
# below DARKNESS and that is more than LONGER pixels long: how the tests find
# charts and grids by their left edges.
dark_runs() {
  convert "$1" -crop "1x$3+$2+0" +repage txt:- |
    awk -F'[(,):]' -v darkness="$4" -v longer="$5" 'BEGIN { start = -1 }
      NR > 1 { y = $2 + 0; dark = ($4 + $5 + $6) < darkness
               if (dark && start < 0) start = y
               if (!dark) { if (start >= 0 && y - start > longer) print start; start = -1 } }'
}

# count_pixels X Y W H TEST: pixels of $shot's region whose r g b pass the awk TEST.
count_pixels() {
  convert "$shot" -crop "$3x$4+$1+$2" +repage txt:- |
    awk -F'[(,)]' 'NR > 1 { r = $3 + 0; g = $4 + 0; b = $5 + 0; if ('"$5"') n++ } END { print n + 0 }'
}
