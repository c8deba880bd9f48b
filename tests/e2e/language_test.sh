#!/usr/bin/env bash
# One language throughout. With `language = en` the tray menu reads in English
# (its items read back from inside the panel's process), the day chart's pages
# are English, and a target that goes down and comes back is told in English,
# with the route check that follows. Then config.ini loses the key: the reload
# puts the default, Chinese, in force, and the menu reads as it always has at
# its next opening, with the panel's hint line changed too.
source "$(dirname "$0")/lib.sh"

write_config() {  # LANGUAGE_LINE
  cat > "$case_dir/config.ini" <<INI
x = 60
y = 50
interval_ms = 500
timeout_ms = 200
enable_log = true
log_dir = logs
$1
target = Local|127.0.0.1
target = One|127.0.0.4
INI
}
write_config "language = en"

table=morvane_language
drop() { nft -f - <<NFT
add table inet $table
add chain inet $table in { type filter hook input priority 0; }
add rule inet $table in ip daddr $1 icmp type echo-request drop
NFT
}
undrop() { nft delete table inet "$table" 2>/dev/null || true; }
spy_pid=
finish() {
  undrop
  if [ -n "$spy_pid" ]; then kill "$spy_pid" 2>/dev/null || true; wait "$spy_pid" 2>/dev/null || true; fi
  spy_pid=
}
trap 'finish; cleanup' EXIT

english_menu=$(printf '%s\n' "Click-through" "Reload configuration" "Edit configuration" "Today's chart" \
  "Route check" "Notifications" "Start with Windows" "Pause notifications for 1 hour" "-" "Exit")
chinese_menu=$(printf '%s\n' 鼠标穿透 重载配置 编辑配置 今日图表 路由诊断 通知 开机启动 "暂停通知 1 小时" - 退出)

start_morvane
wait_for "$startup_wait" window_exists || fail "no panel window"
logs=$case_dir/logs
answered() { [ "$(csv_rows "$logs/One" | grep -c ',OK$')" -ge 2 ]; }
wait_for 60 answered || fail "One never answered"

# ---- The menu in English.
menu=$(read_menu) || fail "the tray menu's items could not be read"
note "menu: $(tr '\n' '|' <<<"$menu")"
[ "$menu" = "$english_menu" ] || fail "menu under language = en: $(tr '\n' '|' <<<"$menu")"

# ---- The day chart's pages in English, nothing of them in Chinese.
day=$(date +%F)
page=$logs/report-$day.html
page_written() { [ -s "$page" ] && grep -q '</html>' "$page"; }
choose page_written Down Down Down Down Return || fail "the day chart item wrote no page at $page"
grep -qF '<html lang="en">' "$page" || fail "the day page is not marked English"
grep -qF "<h1>Day report <span id=\"day\">$day</span></h1>" "$page" || fail "the day page's heading is not English"
grep -qF '>Last 30 days</a>' "$page" || fail "the day page's link to the overview is not English"
overview=$logs/report-overview.html
grep -qF '<h1>The last 30 days</h1>' "$overview" || fail "the overview's heading is not English"
chinese='[\x{3000}-\x{9FFF}\x{FF00}-\x{FFEF}]'
for file in "$page" "$overview"; do
  ! grep -qP "$chinese" "$file" || fail "Chinese in $(basename "$file"): $(grep -oP ".{0,20}$chinese+.{0,20}" "$file" | head -3)"
done

# ---- Notices in English: One down, what the route check after it found, and
# One back up.
notices=$case_dir/notices.txt
"$wine" "$tools_dir/window_info.exe" tray-info 240 > "$notices" 2>/dev/null &
spy_pid=$!
spy_ready() { grep -q '^ready' "$notices" 2>/dev/null; }
wait_for 60 spy_ready || fail "the stand-in for the notification area did not start"
told() { tr -d '\r' < "$notices" | grep -v '^ready$' | grep -v '^Route check|' || true; }
routes() { tr -d '\r' < "$notices" | grep '^Route check|' || true; }
told_count() { [ "$(told | wc -l)" -ge "$1" ]; }
routes_count() { [ "$(routes | wc -l)" -ge "$1" ]; }
drop 127.0.0.4
wait_for 60 told_count 1 || fail "no notice after One was dropped: $(tr -d '\r' < "$notices")"
wait_for 60 routes_count 1 || fail "no route notice after One went down: $(tr -d '\r' < "$notices")"
undrop
wait_for 60 told_count 2 || fail "no notice after One came back: $(told)"
note "notices: $(tr -d '\r' < "$notices" | grep -v '^ready$' | tr '\n' '/')"
[ "$(told | sed -n 1p)" = "Target down|One down" ] || fail "first notice: $(told | sed -n 1p)"
[[ $(told | sed -n 2p) =~ ^Target\ back\ up\|One\ back\ up,\ down\ for\ [0-9]+\ s$ ]] || fail "second notice: $(told | sed -n 2p)"
# Dropped until the check after the down has ended: none of its probes came back.
[ "$(routes | sed -n 1p)" = "Route check|One down, no answer on the route" ] || fail "route notice: $(routes | sed -n 1p)"
! tr -d '\r' < "$notices" | grep -qP "$chinese" || fail "Chinese in a notice: $(tr -d '\r' < "$notices")"
# The real notification area gets the icon back, so that the menu can be opened there.
finish
"$wine" "$tools_dir/window_info.exe" taskbar-created || fail "could not give the icon back to the notification area"

# ---- The key removed: Chinese from the reload on, the menu as it always was.
shot=$case_dir/panel.png
hint_crop() { screenshot "$shot"; convert "$shot" -crop 300x14+65+132 +repage "$1"; }
hint_crop "$case_dir/hint-en.png"
write_config ""
chinese_menu_shown() { [ "$(read_menu)" = "$chinese_menu" ]; }
wait_for 60 chinese_menu_shown || fail "menu after the reload without language: $(read_menu | tr '\n' '|')"
hint_changed() {
  hint_crop "$case_dir/hint-zh.png"
  ! cmp -s <(convert "$case_dir/hint-en.png" rgb:-) <(convert "$case_dir/hint-zh.png" rgb:-)
}
wait_for 10 hint_changed || fail "the hint line did not change with the language"
note "menu after the reload: $(read_menu | tr '\n' '|')"

gone() { ! kill -0 "$morvane_pid" 2>/dev/null; }
choose gone Up Return || fail "the exit command did not end the program"
await_exit 30
[ "$exit_status" = 0 ] || fail "exit code $exit_status"
echo "language test passed"
