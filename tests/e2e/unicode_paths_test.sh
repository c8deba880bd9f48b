#!/usr/bin/env bash
# Folders named in any script, and deeper than MAX_PATH, under the two ANSI code
# pages that matter most (1252 and 936, each in a Wine session of its own, since
# Wine takes the code page from the Unix locale). morvane.exe runs from a folder
# named in Chinese with a character outside the BMP, with log_dir in Chinese
# and a Chinese label, started from another folder: it must read its config.ini,
# save the panel's place into it on close, log under exactly those names and
# make the day chart from those rows, with no other folder or file appearing
# anywhere. The same from a folder whose
# path is longer than 260 characters.
source "$(dirname "$0")/lib.sh"
scripts=$(cd "$(dirname "$0")/../../scripts" && pwd)
[ -n "${MORVANE_WINE_TEMPLATE:-}" ] || fail "run inside scripts/wine-bench.sh"

own_session=
# Ending the session ends the program with it; then lib.sh's clean-up.
paths_cleanup() {
  if [ -n "$own_session" ]; then "$scripts/wine-server.sh" kill >/dev/null 2>&1 || true; fi
  cleanup
}
trap paths_cleanup EXIT

# The files are per day: a run must not cross midnight.
while [ "$(date +%H%M)" -ge 2358 ]; do sleep 5; done

folder='测试-😀'
logs='日志'
label='本机'
long=$(printf '%0120d' 0 | tr 0 a)/$(printf '%0120d' 0 | tr 0 b)/$folder

config='x = -5000
y = -5000
interval_ms = 200
timeout_ms = 200
log_dir = 日志
target = 本机|127.0.0.1
target = Two|127.0.0.2'

# names DIR: the entries of DIR, one a line, in byte order.
names() { ls -A "$1" | LC_ALL=C sort; }
lines() { printf '%s\n' "$@" | LC_ALL=C sort; }
has_rows() { [ "$(csv_rows "$1" | wc -l)" -ge 1 ]; }

# check_names DIR EXPECTED...: DIR holds exactly the EXPECTED names.
check_names() {
  local dir=$1; shift
  [ "$(names "$dir")" = "$(lines "$@")" ] || fail "in $dir: $(names "$dir" | tr '\n' ' ')instead of $*"
}

# check_day FOLDER LABEL HOST: one day file, named after the day of its rows,
# with the header and only this target's rows.
check_day() {
  local files file day
  files=$(ls -A "$1")
  [ "$(wc -l <<<"$files")" = 1 ] || fail "more than one file in $1: $files"
  [[ $files =~ ^[0-9]{4}-[0-9]{2}-[0-9]{2}\.csv$ ]] || fail "day file named $files"
  file=$1/$files
  day=${files%.csv}
  [ "$(head -n1 "$file")" = "timestamp,label,host,rtt_ms,status" ] || fail "header of $file: $(head -n1 "$file")"
  [ "$(tail -n +2 "$file" | wc -l)" -ge 3 ] || fail "fewer than 3 rows in $file"
  if tail -n +2 "$file" | grep -Ev "^$day [0-9:.]+,$2,$3,[0-9]+,OK$" >&2; then fail "rows above do not belong in $file"; fi
}

# windows_length PATH: the length of PATH in UTF-16 units as Wine names it (Z:\...).
windows_length() { printf 'Z:%s' "$1" | iconv -f UTF-8 -t UTF-16LE | wc -c | awk '{ print $1 / 2 }'; }

# run_case LAUNCH REL [report]: morvane.exe and config.ini in LAUNCH/REL,
# started with LAUNCH as the current folder; with "report", the tray's day chart
# writes its page from the rows in the log folder first.
run_case() {
  local launch=$1 rel=$2 report=${3:-} dir=$1/$2
  note "morvane.exe in a folder of $(windows_length "$dir") characters"
  mkdir -p "$dir"
  cp "$case_dir/morvane.exe" "$dir/morvane.exe"
  printf '%s\n' "$config" >"$dir/config.ini"
  start_morvane_from "$launch" "$rel/morvane.exe"
  wait_for "$startup_wait" window_exists || fail "no panel window"
  both_logged() { has_rows "$dir/$logs/$label" && has_rows "$dir/$logs/Two"; }
  wait_for 60 both_logged || fail "no rows in $logs/$label and $logs/Two: $(find "$launch" -newer "$dir/config.ini" | head)"
  local day page extra=()
  day=$(date +%F)
  page=$dir/$logs/report-$day.html
  if [ -n "$report" ]; then
    # Today's page, then the overview of the last 30 days beside it.
    page_written() { [ -s "$page" ] && grep -q '</html>' "$page" && grep -q '</html>' "$dir/$logs/report-overview.html"; }
    choose page_written Down Down Down Down Return || fail "the day chart item wrote no page at $page"
    for section in "$label<span class=\"host\">127.0.0.1" "Two<span class=\"host\">127.0.0.2"; do
      grep -A1 -F "<h2>$section</span></h2>" "$page" | grep -q 'data-stat="samples">[1-9]' ||
        fail "no samples for $section in the page"
    done
    extra=("report-$day.html" report-overview.html)
  fi
  "$wine" "$tools_dir/window_info.exe" close || fail "could not ask the panel to close"
  await_exit 30
  [ "$exit_status" = 0 ] || fail "exit code $exit_status"

  # The panel opened at the default place, and that was saved into this config.ini.
  [ "$(cat "$dir/config.ini")" = "$(sed 's/^x = -5000$/x = 80/; s/^y = -5000$/y = 80/' <<<"$config")" ] ||
    fail "the position was not saved: $(cat "$dir/config.ini")"
  check_names "$launch" "${rel%%/*}"
  check_names "$dir" config.ini morvane.exe "$logs"
  check_names "$dir/$logs" "$label" Two "${extra[@]}"
  check_day "$dir/$logs/$label" "$label" 127.0.0.1
  check_day "$dir/$logs/Two" Two 127.0.0.2
}

unset LC_ALL LC_CTYPE
for case in C.UTF-8:1252 zh_CN.UTF-8:936; do
  locale=${case%%:*}
  code_page=${case##*:}
  locale -a | grep -qix "${locale/UTF-8/utf-\\?8}" || fail "locale $locale is missing (scripts/setup.sh test makes it)"
  export LANG=$locale
  export WINEPREFIX=$case_dir/prefix-$code_page
  cp -a "$MORVANE_WINE_TEMPLATE" "$WINEPREFIX"
  own_session=1
  "$scripts/wine-server.sh" start
  acp=$("$wine" reg query 'HKLM\System\CurrentControlSet\Control\Nls\CodePage' /v ACP 2>/dev/null | tr -d '\r' |
    awk '$1 == "ACP" { print $3 }')
  [ "$acp" = "$code_page" ] || fail "$locale gives code page ${acp:-none}, not $code_page"
  note "code page $acp"
  run_case "$case_dir/cp$acp-short" "$folder" report
  [ "$(windows_length "$case_dir/cp$acp-long/$long")" -gt 260 ] || fail "the long folder is not past MAX_PATH"
  run_case "$case_dir/cp$acp-long" "$long"
  "$scripts/wine-server.sh" kill >/dev/null 2>&1 || true
  own_session=
done
echo "unicode paths test passed"
