# Shared by the browser tests: headless Chromium on one local page, and pixel
# counts on its screenshot. The caller sets $work (a scratch folder) and $page.
fail() { echo "FAIL: $*" >&2; exit 1; }

browser=$(command -v chromium || true)
[ -n "$browser" ] || fail "chromium is not installed (scripts/setup.sh test installs it)"

# The browser opens only the local file; where a private network namespace
# can be had, it runs in one, so nothing could leave the machine anyway.
run_browser() {
  local isolate=()
  if unshare -n true 2>/dev/null; then isolate=(unshare -n); fi
  timeout 120 "${isolate[@]}" "$browser" --headless=new --no-sandbox --disable-gpu --hide-scrollbars \
    --force-device-scale-factor=1 --no-first-run --disable-background-networking --disable-component-update \
    --disable-sync --disable-extensions --user-data-dir="$work/profile" "$@" "file://$page" 2>/dev/null
}

# count_pixels X Y W H TEST: pixels of $shot's region whose r g b pass the awk TEST.
count_pixels() {
  convert "$shot" -crop "$3x$4+$1+$2" +repage txt:- |
    awk -F'[(,)]' 'NR > 1 { r = $3 + 0; g = $4 + 0; b = $5 + 0; if ('"$5"') n++ } END { print n + 0 }'
}
