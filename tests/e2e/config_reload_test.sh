#!/usr/bin/env bash
# config.ini edited on disk is reloaded without any menu: an editor's save
# (new file, delete, rename) with a third target grows the panel; while the
# file is missing or names no valid target the running settings stay and no
# default file appears; the program's own save of the position at a log-off
# is not taken for an edit.
source "$(dirname "$0")/lib.sh"

config=$case_dir/config.ini
write_config() {  # TARGET-LINES...: an editor's save in three steps
  { printf 'x = 60\r\ny = 50\r\ninterval_ms = 500\r\ntimeout_ms = 200\r\nenable_log = false\r\n'
    printf '%s\r\n' "$@"; } > "$case_dir/config.ini.tmp"
  rm -f "$config"
  mv "$case_dir/config.ini.tmp" "$config"
}
write_config "target = One|127.0.0.1" "target = Two|127.0.0.2"
start_morvane
wait_for "$startup_wait" window_exists || fail "no panel window"
height() { window_info | cut -d' ' -f4; }
height_is() { [ "$(height)" = "$1" ]; }
wait_for 30 height_is 100 || fail "two rows expected: $(window_info)"

write_config "target = One|127.0.0.1" "target = Two|127.0.0.2" "target = Three|127.0.0.4"
wait_for 30 height_is 136 || fail "the panel did not take the third target: $(window_info)"

# Half-way through a save: nothing to reload, and never a default file. The
# waits are loose on purpose: a reload comes within a cycle of half a second.
rm -f "$config"
sleep 3
[ ! -e "$config" ] || fail "a config.ini appeared while the user's was away: $(cat "$config")"
height_is 136 || fail "the panel changed while config.ini was missing: $(window_info)"
write_config "target = |"
sleep 3
height_is 136 || fail "a file without a valid target was taken: $(window_info)"
write_config "target = One|127.0.0.1"
wait_for 30 height_is 64 || fail "the panel did not take the one target: $(window_info)"

# A log-off saves the position and keeps running; that save is not an edit,
# so the one-row panel stays as it is and the file has the saved position.
"$wine" "$tools_dir/window_info.exe" move 70 90 >/dev/null 2>&1 || fail "cannot move the panel"
"$wine" "$tools_dir/window_info.exe" endsession >/dev/null 2>&1 || fail "the panel refused the end of the session"
saved() { grep -q '^x = 70'$'\r''$' "$config" && grep -q '^y = 90'$'\r''$' "$config"; }
wait_for 30 saved || fail "the position was not saved: $(cat -A "$config")"
kill -0 "$morvane_pid" 2>/dev/null || fail "the program ended at the log-off"
height_is 64 || fail "the panel changed after its own save: $(window_info)"

"$wine" "$tools_dir/window_info.exe" close >/dev/null 2>&1 || fail "cannot ask the panel to close"
await_exit 30
[ "$exit_status" = 0 ] || fail "exit code $exit_status"
echo "config reload test passed"
