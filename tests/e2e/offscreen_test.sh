#!/usr/bin/env bash
# A panel saved where no monitor shows it (a screen since unplugged) starts at
# the default place on the primary monitor, and the exit saves that place.
source "$(dirname "$0")/lib.sh"

cat > "$case_dir/config.ini" <<'INI'
x = -5000
y = -5000
interval_ms = 1000
timeout_ms = 200
enable_log = false
target = Local|127.0.0.1
INI
start_morvane
wait_for "$startup_wait" window_exists || fail "no panel window"
# The bench's desktop has its taskbar at the bottom: the work area starts at 0, 0.
at_default() { read -r wx wy _ <<<"$(window_info)"; [ "$wx $wy" = "80 80" ]; }
wait_for 10 at_default || fail "the panel is not at the default place: $(window_info)"

"$wine" "$tools_dir/window_info.exe" close || fail "could not ask the panel to close"
await_exit 30
[ "$exit_status" = 0 ] || fail "exit code $exit_status"
grep -qx 'x = 80' "$case_dir/config.ini" && grep -qx 'y = 80' "$case_dir/config.ini" ||
  fail "the on-screen position was not saved: $(cat "$case_dir/config.ini")"
echo "off-screen test passed"
