#!/usr/bin/env bash
# The tray's day chart command looking back: with logs of yesterday, of three
# days ago and of 40 days ago in the log folder, the item writes the pages of
# the two past days inside the last 30, each linked to its neighbours, their
# summaries beside them (files, not folders), and the overview; the second
# time it writes today's page again and leaves the kept past days alone.
source "$(dirname "$0")/lib.sh"

# One target; the past days' rows are the fixture's (of the same host), today's the program's own.
printf '%s\n' 'x = 60' 'y = 50' 'interval_ms = 1000' 'timeout_ms = 200' 'enable_log = true' 'log_dir = logs' \
  'target = Local|127.0.0.1|120' > "$case_dir/config.ini"
logs=$case_dir/logs
today=$(date +%F)
yesterday=$(date -d "$today -1 day" +%F)
three_ago=$(date -d "$today -3 days" +%F)
old=$(date -d "$today -40 days" +%F)
mkdir -p "$logs/Local"
# 3,600 rows a day (one each 24 s), one lost each hour.
for day in "$yesterday" "$three_ago" "$old"; do
  awk -v day="$day" 'BEGIN {
      print "timestamp,label,host,rtt_ms,status"
      for (s = 0; s < 86400; s += 24) {
        rtt = (s % 3600 == 0) ? -1 : 10 + s % 9
        printf "%s %02d:%02d:%02d.000,Local,127.0.0.1,%d,%s\n", day, s / 3600, s / 60 % 60, s % 60, rtt, rtt < 0 ? "TIMEOUT" : "OK"
      }
    }' > "$logs/Local/$day.csv"
done

start_morvane
wait_for "$startup_wait" window_exists || fail "no panel window"
sleep 2

page() { echo "$logs/report-$1.html"; }
whole() { [ -s "$1" ] && grep -q '</html>' "$1"; }
overview_written() { whole "$logs/report-overview.html" && whole "$(page "$today")"; }
choose_wait=60
choose overview_written Down Down Down Down Return || fail "the day chart item wrote no overview"

for day in "$yesterday" "$three_ago"; do
  whole "$(page "$day")" || fail "no page for $day"
  [ -f "$logs/report-$day.summary" ] || fail "no summary file for $day"
  head -c 20 "$logs/report-$day.summary" | grep -q '^morvane-day-summary' || fail "the summary of $day is not ours"
  grep -qF 'data-stat="samples">3600<' "$(page "$day")" || fail "$day: not 3600 samples"
  grep -qF 'data-stat="lost">24 (0.67 %)<' "$(page "$day")" || fail "$day: not 24 lost"
done
[ ! -e "$(page "$old")" ] || fail "a page for $old, outside the last 30 days"
[ ! -e "$logs/report-$today.summary" ] || fail "a summary kept for today"
# The folders are the label's alone: no folder for pages or summaries.
[ "$(find "$logs" -mindepth 1 -maxdepth 1 -type d | wc -l)" = 1 ] || fail "folders: $(ls "$logs")"

grep -qF "<a id=\"next-day\" href=\"report-$yesterday.html\">" "$(page "$three_ago")" || fail "$three_ago does not link forward"
! grep -qF 'id="prev-day"' "$(page "$three_ago")" || fail "$three_ago links back past the last 30 days"
grep -qF "<a id=\"prev-day\" href=\"report-$three_ago.html\">" "$(page "$yesterday")" || fail "$yesterday does not link back"
grep -qF "<a id=\"next-day\" href=\"report-$today.html\">" "$(page "$yesterday")" || fail "$yesterday does not link forward"
grep -qF "<a id=\"prev-day\" href=\"report-$yesterday.html\">" "$(page "$today")" || fail "today does not link back"
grep -qF '<a id="overview" href="report-overview.html">' "$(page "$today")" || fail "today does not link the overview"
overview=$logs/report-overview.html
grep -qF "<a href=\"report-$three_ago.html\">" "$overview" || fail "the overview does not link $three_ago"
grep -qF "<tr data-day=\"$three_ago\"><td class=\"day\"><a href=\"report-$three_ago.html\">$three_ago</a></td><td data-stat=\"samples\">3600</td><td data-stat=\"loss\">0.67 %</td>" \
  "$overview" || fail "the overview's row of $three_ago: $(grep -o "<tr data-day=\"$three_ago\">.\{0,200\}" "$overview" | head -1)"

# The second time: today's page is new, the kept days are not touched.
stamps() { stat -c '%n %Y %s' "$logs"/report-"$three_ago".* "$logs"/report-"$yesterday".*; }
before=$(stamps)
rm "$(page "$today")" "$overview"
sleep 1.2  # so that a rewrite would show in the seconds of the write times
choose overview_written Down Down Down Down Return || fail "the second report wrote no overview"
[ "$(stamps)" = "$before" ] || fail "kept days written again: $(diff <(echo "$before") <(stamps) | tr '\n' ' ')"

gone() { ! kill -0 "$morvane_pid" 2>/dev/null; }
choose_wait=5
choose gone Up Return || fail "the exit command did not end the program"
await_exit 30
[ "$exit_status" = 0 ] || fail "exit code $exit_status"
echo "history test passed"
