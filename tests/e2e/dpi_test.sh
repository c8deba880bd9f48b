#!/usr/bin/env bash
# The panel at 150 % display scaling (144 dpi, set in a prefix of the test's
# own): 480 x (54 per row + 42), green and red values where the scaled layout
# puts them, text at 1.5 times its 96-dpi size, a long label cut with an
# ellipsis before the graph, TIMEOUT whole inside the panel, and a 24-pixel
# tray icon. A panel saved off-screen comes back to the default place, scaled.
source "$(dirname "$0")/lib.sh"
root=$(cd "$(dirname "$0")/../.." && pwd)

# A session of our own at 144 dpi; the bench's shared prefix stays as it is.
export WINEPREFIX=$case_dir/prefix
cp -a "$MORVANE_WINE_TEMPLATE" "$WINEPREFIX"
printf 'REGEDIT4\n\n[HKEY_CURRENT_USER\\Control Panel\\Desktop]\n"LogPixels"=dword:00000090\n' > "$case_dir/dpi.reg"
"$wine" regedit "$case_dir/dpi.reg" >/dev/null 2>&1 || fail "regedit failed"
"$root/scripts/wine-server.sh" start

end_session() {
  if [ -n "$morvane_pid" ] && kill -0 "$morvane_pid" 2>/dev/null; then
    kill "$morvane_pid" 2>/dev/null || true
    wait "$morvane_pid" 2>/dev/null || true
  fi
  morvane_pid=
  "$root/scripts/wine-server.sh" kill >/dev/null 2>&1 || true
  cleanup
}
trap end_session EXIT

cat > "$case_dir/config.ini" <<'INI'
x = 100
y = 120
interval_ms = 1000
timeout_ms = 400
enable_log = false
target = Local|127.0.0.1|1000
target = Silent|127.0.0.3|120
target = Loopback with a name far too long|127.0.0.1|1000
INI
start_morvane

wait_for "$startup_wait" window_exists || fail "no panel window"
read -r wx wy ww wh _ <<<"$(window_info)"
note "window: $wx $wy $ww $wh"
[ "$wx $wy $ww $wh" = "100 120 480 204" ] || fail "window at $wx,$wy size ${ww}x$wh, expected 100,120 480x204"

# extent FILE X Y W H TEST: "left right" screen columns of the region's pixels
# that pass TEST, or nothing when none does.
extent() {
  convert "$1" -crop "$4x$5+$2+$3" +repage txt:- |
    awk -F'[(,)]' -v x0="$2" 'NR > 1 { r = $3 + 0; g = $4 + 0; b = $5 + 0;
      if ('"$6"') { x = $1 + x0; if (n++ == 0 || x < lo) lo = x; if (x > hi) hi = x } }
      END { if (n) print lo, hi }'
}

# Rows are 54 px bands from y 120; in each, text starts 18 px down, the graph box
# spans x 202-450 and y 15-45, the statistics start 47 px down and the values at
# x 460, in a column that ends 9 px before the panel's right edge at 580.
green='g > 170 && r < 140 && b < 190'
red='r > 200 && g < 120 && b < 120'
label='r > 160 && g > 170 && b > 180'
stats='r > 100 && r < 175 && b > r + 12 && b < 215'
grey='r > 55 && g > 55 && b > 55 && g - r < 30 && r - g < 30'
shot=$case_dir/panel.png
frame_drawn() {
  screenshot "$shot"
  [ "$(count_pixels "$shot" 460 138 120 24 "$green")" -ge 30 ] &&
    [ "$(count_pixels "$shot" 460 192 120 24 "$red")" -ge 30 ]
}
wait_for 30 frame_drawn || fail "no green value in the first row and red TIMEOUT in the second at their 150 % places"
if [ -n "${MORVANE_SCREENSHOT:-}" ]; then cp "$shot" "$MORVANE_SCREENSHOT"; fi

# The panel's edges: dark inside, the desktop just outside.
read -r r g b <<<"$(rgb "$shot" 103 123)"; [ $((r + g + b)) -lt 150 ] || fail "panel not dark at its corner ($r $g $b)"
read -r r g b <<<"$(rgb "$shot" 577 321)"; [ $((r + g + b)) -lt 150 ] || fail "panel not dark at its far corner ($r $g $b)"
read -r r g b <<<"$(rgb "$shot" 585 200)"; [ $((r + g + b)) -ge 150 ] || fail "panel wider than 480 px ($r $g $b)"
read -r r g b <<<"$(rgb "$shot" 300 329)"; [ $((r + g + b)) -ge 150 ] || fail "panel taller than 204 px ($r $g $b)"

# TIMEOUT whole, at about 1.5 times its 96-dpi width (53 px there; font sizes
# are whole pixels, so not exactly), and clear of the panel's edge.
read -r left right <<<"$(extent "$shot" 440 190 140 30 "$red")"
note "TIMEOUT from x $left to $right"
[ -n "$left" ] || fail "no TIMEOUT"
[ "$left" -ge 460 ] || fail "TIMEOUT starts left of its column at x $left"
[ "$right" -le 571 ] || fail "TIMEOUT runs to x $right, past its column"
[ $((right - left)) -ge 68 ] && [ $((right - left)) -le 92 ] || fail "TIMEOUT $((right - left)) px wide, not 1.5 times its 96-dpi size"

# Labels in their column: text up to the graph and none inside the graph box,
# also for the label that is too long (its end is an ellipsis). The box is drawn
# over a label that runs into it, which then shows as grey inside the box; the
# trace inside is green or red.
for row in 0 1 2; do
  top=$((120 + 54 * row))
  [ "$(count_pixels "$shot" 112 $((top + 18)) 88 24 "$label")" -ge 20 ] || fail "no label in row $row"
  inside=$(count_pixels "$shot" 205 $((top + 18)) 242 24 "$grey")
  [ "$inside" = 0 ] || fail "label text inside the graph box of row $row ($inside pixels)"
done
read -r left right <<<"$(extent "$shot" 112 246 92 24 "$label")"
note "long label from x $left to $right"
[ "${right:-0}" -ge 170 ] && [ "$right" -lt 202 ] || fail "the long label ends at x ${right:-none}, not just before the graph"

# Statistics under the graph, above the next row's graph box.
for row in 0 1; do
  top=$((120 + 54 * row))
  [ "$(count_pixels "$shot" 202 $((top + 47)) 200 20 "$stats")" -ge 30 ] || fail "no statistics under the graph of row $row"
done

# The tray icon follows the screen's 144 dpi: 24 x 24.
icon=$("$wine" "$tools_dir/window_info.exe" tray-icon 2>/dev/null | tr -d '\r') || fail "no tray icon update seen"
note "tray icon: $icon"
[ "$icon" = "24 24" ] || fail "tray icon $icon, expected 24 24"

"$wine" "$tools_dir/window_info.exe" close || fail "could not ask the panel to close"
await_exit 30
[ "$exit_status" = 0 ] || fail "exit code $exit_status"
grep -qx 'x = 100' "$case_dir/config.ini" || fail "position not kept: $(cat "$case_dir/config.ini")"

# Saved where no screen is: the panel opens at the default place in the primary
# monitor's pixels, 80 x 1.5 from its work area's corner, and that is saved.
sed -i 's/^x = 100$/x = -5000/; s/^y = 120$/y = -5000/' "$case_dir/config.ini"
start_morvane
wait_for "$startup_wait" window_exists || fail "no panel window after an off-screen start"
read -r wx wy ww wh _ <<<"$(window_info)"
note "off-screen start: window $wx $wy $ww $wh"
[ "$wx $wy $ww $wh" = "120 120 480 204" ] || fail "window at $wx,$wy size ${ww}x$wh, expected 120,120 480x204"
"$wine" "$tools_dir/window_info.exe" close || fail "could not ask the panel to close"
await_exit 30
[ "$exit_status" = 0 ] || fail "exit code $exit_status"
grep -qx 'x = 120' "$case_dir/config.ini" && grep -qx 'y = 120' "$case_dir/config.ini" ||
  fail "the real place was not saved: $(cat "$case_dir/config.ini")"
echo "dpi test passed"
