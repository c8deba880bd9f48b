#!/usr/bin/env bash
# log_keep_days in the real program: at start the days before the limit go
# (a target's day files, the day's pages, a folder left empty), while today's
# log, look-alike names, foreign files (another program's dated CSV among them)
# and whatever links point at stay; an ordinary round deletes nothing, and a
# reload that lowers the limit applies it. A log folder whose names the system
# cannot give (under Wine: past 260 characters, as a network share for
# normalized names) keeps its old days and says so in one notice.
source "$(dirname "$0")/lib.sh"

logs=$case_dir/logs
outside=$case_dir/outside
day() { date -d "$1 days ago" +%F; }  # the program's own local date, minus $1 days
write_config() {  # KEEP_DAYS [LOG_DIR]: an editor's save in three steps
  printf 'interval_ms = 500\r\ntimeout_ms = 200\r\nenable_log = true\r\nlog_dir = %s\r\nlog_keep_days = %s\r\ntarget = Here|127.0.0.1\r\n' \
    "${2:-logs}" "$1" > "$case_dir/config.ini.tmp"
  rm -f "$case_dir/config.ini"
  mv "$case_dir/config.ini.tmp" "$case_dir/config.ini"
}
own_day() { printf 'timestamp,label,host,rtt_ms,status\n2000-01-01 09:00:00.000,Here,127.0.0.1,1,OK\n'; }
mkdir -p "$logs/Here" "$logs/Old" "$logs/Bank" "$outside/folder"
for f in "Here/2000-01-01.csv" "Here/$(day 1).csv" "Here/$(day 2).csv" "Here/2000-01-01.csv.bak" "Here/2000-01-01 (1).csv" \
         "Old/2000-01-02.csv"; do
  own_day > "$logs/$f"
done
for f in "report-2000-01-01.html" "route-2000-01-01-0800.html" "report-overview.html" "notes.txt"; do
  echo "$f" > "$logs/$f"
done
printf 'date,amount,payee\n2000-01-31,-12.50,Bakery\n' > "$logs/Bank/2000-01-31.csv"
echo "a user's own file" > "$outside/kept.csv"
echo "behind a linked folder" > "$outside/folder/2000-01-01.csv"
ln -s "$outside/kept.csv" "$logs/Here/2000-01-03.csv"
ln -s "$outside/folder" "$logs/Linked"
write_config 3
start_morvane
wait_for "$startup_wait" window_exists || fail "no panel window"

gone() { [ ! -e "$1" ] && [ ! -L "$1" ]; }
wait_for 60 gone "$logs/Here/2000-01-01.csv" || fail "the old day was not deleted: $(ls -R "$logs")"
for f in "Old" "report-2000-01-01.html" "route-2000-01-01-0800.html"; do
  gone "$logs/$f" || fail "$f was not deleted"
done
for f in "Here/$(day 1).csv" "Here/$(day 2).csv" "Here/2000-01-01.csv.bak" "Here/2000-01-01 (1).csv" \
         "report-overview.html" "notes.txt" "Linked/2000-01-01.csv"; do
  [ -e "$logs/$f" ] || fail "$f was deleted"
done
[ "$(cat "$logs/Bank/2000-01-31.csv")" = $'date,amount,payee\n2000-01-31,-12.50,Bakery' ] ||
  fail "another program's dated file was touched"
[ "$(cat "$outside/kept.csv")" = "a user's own file" ] || fail "a link's target was touched"
[ "$(cat "$outside/folder/2000-01-01.csv")" = "behind a linked folder" ] || fail "a linked folder was entered"
today_has_rows() { [ "$(lines_of "$logs/Here/$(date +%F).csv")" -ge 3 ]; }
wait_for 30 today_has_rows || fail "today's log has no rows: $(ls -l "$logs/Here")"

# An ordinary round deletes nothing; a reload to one day deletes days 2 and 3 at once.
own_day > "$logs/Here/$(day 3).csv"
sleep 3
[ -e "$logs/Here/$(day 3).csv" ] || fail "an ordinary round deleted a day"
write_config 1
wait_for 30 gone "$logs/Here/$(day 3).csv" || fail "the reload to one day deleted nothing: $(ls "$logs/Here")"
gone "$logs/Here/$(day 2).csv" || fail "day 2 outlived the reload to one day"
[ -e "$logs/Here/$(day 1).csv" ] || fail "yesterday was deleted with one day kept"
today_has_rows || fail "today's log was touched"

# A log folder past 260 characters: Wine names no handle there, so no link can
# be told from its target; the old day stays and the tray says so.
part=$(printf 'x%.0s' $(seq 1 60))
long_dir="deep\\$part\\$part\\$part\\$part"
long_logs=$case_dir/deep/$part/$part/$part/$part
mkdir -p "$long_logs/Here"
own_day > "$long_logs/Here/2000-01-01.csv"
notices=$case_dir/notices.txt
"$wine" "$tools_dir/window_info.exe" tray-info 120 > "$notices" 2>/dev/null &
spy_pid=$!
trap 'kill "$spy_pid" 2>/dev/null || true; wait "$spy_pid" 2>/dev/null || true; cleanup' EXIT
spy_ready() { grep -q '^ready' "$notices" 2>/dev/null; }
wait_for 60 spy_ready || fail "the stand-in for the notification area did not start"
write_config 1 "$long_dir"
told() { tr -d '\r' < "$notices" | grep '^日志清理|'; }
has_told() { told >/dev/null; }
wait_for 60 has_told || fail "no notice that old logs were kept: $(cat "$notices")"
[[ $(told) =~ ^日志清理\|无法删除\ .*xxxx.*\ 中的旧日志$ ]] || fail "the notice: $(told)"
[ -e "$long_logs/Here/2000-01-01.csv" ] || fail "an old day that could not be checked was deleted"

"$wine" "$tools_dir/window_info.exe" close >/dev/null 2>&1 || fail "cannot ask the panel to close"
await_exit 30
[ "$exit_status" = 0 ] || fail "exit code $exit_status"
[ "$(cat "$outside/kept.csv")" = "a user's own file" ] || fail "a link's target was touched"
echo "log keep days test passed"
