#!/usr/bin/env bash
# The panel of a running morvane.exe: placed and sized from config.ini, shown
# without taking the focus, a green value for the answering target and a red
# TIMEOUT for the silent one, one CSV row per target per cycle sharing the
# cycle's time stamp, and Esc after a drag saving the dragged position.
source "$(dirname "$0")/lib.sh"

cat > "$case_dir/config.ini" <<'INI'
x = 100
y = 120
interval_ms = 1000
timeout_ms = 400
target = Local|127.0.0.1|1000
target = Silent|127.0.0.3|120
INI
start_morvane

wait_for "$startup_wait" window_exists || fail "no panel window"
read -r wx wy ww wh exstyle foreground <<<"$(window_info)"
note "window: $wx $wy $ww $wh $exstyle foreground=$foreground"
[ "$wx $wy $ww $wh" = "100 120 320 100" ] || fail "window at $wx,$wy size ${ww}x$wh, expected 100,120 320x100"
(( exstyle & 0x80000 )) || fail "not layered"
(( exstyle & 0x80 )) || fail "not a tool window"
(( exstyle & 0x8 )) || fail "not topmost"
[ "$foreground" = 0 ] || fail "the panel took the focus"

# A frame is on screen once the first row's value is green and the second
# row's value red (value text at x 240, rows 36 px apart).
shot=$case_dir/panel.png
frame_drawn() {
  screenshot "$shot"
  [ "$(count_pixels "$shot" 340 132 80 14 'g > 170 && r < 140 && b < 190')" -ge 15 ] &&
    [ "$(count_pixels "$shot" 340 168 80 14 'r > 200 && g < 120 && b < 120')" -ge 15 ]
}
wait_for 30 frame_drawn || fail "no green value and red TIMEOUT on the panel"
# The dark panel covers exactly the window; the desktop shows around it.
read -r r g b <<<"$(rgb "$shot" 105 125)"; [ $((r + g + b)) -lt 150 ] || fail "panel not dark at its corner ($r $g $b)"
read -r r g b <<<"$(rgb "$shot" 105 215)"; [ $((r + g + b)) -lt 150 ] || fail "panel not dark at its bottom ($r $g $b)"
read -r r g b <<<"$(rgb "$shot" 105 225)"; [ $((r + g + b)) -ge 150 ] || fail "panel taller than 100 px ($r $g $b)"
read -r r g b <<<"$(rgb "$shot" 425 125)"; [ $((r + g + b)) -ge 150 ] || fail "panel wider than 320 px ($r $g $b)"
[ "$(count_pixels "$shot" 108 132 50 14 'r > 180 && g > 180 && b > 180')" -ge 20 ] || fail "no label text"
if [ -n "${MORVANE_SCREENSHOT:-}" ]; then cp "$shot" "$MORVANE_SCREENSHOT"; fi

# The log: flushed after the tenth row, then every cycle's rows share one stamp.
rows_of() { csv_rows "$case_dir/logs/$1"; }
ten_rows() { [ "$(rows_of Local | wc -l)" -ge 10 ] && [ "$(rows_of Silent | wc -l)" -ge 10 ]; }
wait_for 60 ten_rows || fail "fewer than ten rows logged"
for f in "$case_dir"/logs/Local/*.csv "$case_dir"/logs/Silent/*.csv; do
  [ "$(head -n1 "$f")" = "timestamp,label,host,rtt_ms,status" ] || fail "bad header in $f"
  [ "$(grep -c '^timestamp,' "$f")" = 1 ] || fail "more than one header in $f"
done
rows_of Local | head -n 10 | grep -qvE '^[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}\.[0-9]{3},Local,127\.0\.0\.1,[0-9]+,OK$' &&
  fail "unexpected row in $(rows_of Local | head -n 10)"
rows_of Silent | head -n 10 | grep -qvE '^[^,]+,Silent,127\.0\.0\.3,-1,TIMEOUT$' && fail "unexpected silent row"
diff <(rows_of Local | head -n 10 | cut -d, -f1) <(rows_of Silent | head -n 10 | cut -d, -f1) ||
  fail "the targets of a cycle do not share one time stamp"
# On rhythm, late wake-ups do not add up: nine intervals span about nine
# seconds (loosely: the machine may be busy).
span=$(rows_of Local | head -n 10 | cut -d, -f1 | while read -r stamp; do date -d "$stamp" +%s%3N; done |
  awk 'NR == 1 { first = $1 } { last = $1 } END { print last - first }')
note "nine cycles span $span ms"
[ "$span" -ge 8800 ] && [ "$span" -le 11000 ] || fail "nine cycles took $span ms, not about 9000"

# Drag the panel by (+200, +100) through the system's move loop, then Esc.
xdotool mousemove 200 180 mousedown 1
for step in 1 2 3 4 5 6 7 8 9 10; do xdotool mousemove_relative -- 20 10; sleep 0.05; done
xdotool mouseup 1
moved() { read -r wx wy _ <<<"$(window_info)"; [ "$wx $wy" = "300 220" ]; }
wait_for 10 moved || fail "drag did not move the panel: $(window_info)"
grep -q '^x = 100$' "$case_dir/config.ini" || fail "dragging wrote the position already"
xdotool mousemove 320 240 click 1
sleep 0.5
for attempt in 1 2 3 4 5; do
  xdotool key Escape
  wait_for 3 bash -c "! kill -0 $morvane_pid 2>/dev/null" && break
  xdotool mousemove 320 240 click 1
done
await_exit 30
[ "$exit_status" = 0 ] || fail "exit code $exit_status"
grep -qx 'x = 300' "$case_dir/config.ini" || fail "x not saved: $(cat "$case_dir/config.ini")"
grep -qx 'y = 220' "$case_dir/config.ini" || fail "y not saved"
grep -qx 'target = Silent|127.0.0.3|120' "$case_dir/config.ini" || fail "targets not kept"
echo "panel test passed"
