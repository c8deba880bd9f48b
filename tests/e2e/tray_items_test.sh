#!/usr/bin/env bash
# The tray's three newer items: 通知 writes alert = off, then on, into
# config.ini, changing nothing else of the file (CRLF line ends, a comment, no
# line end at the end); 开机启动 writes the per-user Run value with this copy's
# quoted path and removes it again; 编辑配置 opens config.ini in an editor.
source "$(dirname "$0")/lib.sh"

printf 'x = 60\r\ny = 50\r\n# my targets\r\ninterval_ms = 500\r\ntimeout_ms = 200\r\nenable_log = false\r\ntarget = Local|127.0.0.1' \
  > "$case_dir/config.ini"
original=$(od -An -tx1 "$case_dir/config.ini" | tr -d ' \n')
start_morvane
wait_for "$startup_wait" window_exists || fail "no panel window"

# 通知: the file gains one line, in the file's own line ends, and loses it to
# "on" the second time; every byte before it stays.
config_hex() { od -An -tx1 "$case_dir/config.ini" | tr -d ' \n'; }
hex_of() { printf '%b' "$1" | od -An -tx1 | tr -d ' \n'; }
alert_is() { [ "$(config_hex)" = "$original$(hex_of "\r\nalert = $1\r\n")" ]; }
shown() { od -c "$case_dir/config.ini" | tr -s ' ' | tr '\n' ' '; }
# A save waits for the disk, which a busy machine can make slow.
choose_wait=30
choose "alert_is off" Down Down Down Down Down Down Return || fail "通知 did not write alert = off: $(shown)"
choose "alert_is on" Down Down Down Down Down Down Return || fail "通知 did not write alert = on: $(shown)"

# 开机启动: the Run value names this copy, quoted; the second choice removes it.
run_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Run'
run_value() { "$wine" reg query "$run_key" /v Morvane 2>/dev/null | tr -d '\r' | sed -n 's/^ *Morvane *REG_SZ *//p'; }
exe_windows_path="Z:$(tr / '\\' <<<"$case_dir")\\morvane.exe"
run_names_this_copy() { [ "$(run_value)" = "\"$exe_windows_path\"" ]; }
run_gone() { [ -z "$(run_value)" ]; }
run_gone || fail "a Run value before the test: $(run_value)"
choose run_names_this_copy Down Down Down Down Down Down Down Return || fail "开机启动 wrote no Run value for this copy: '$(run_value)'"
choose run_gone Down Down Down Down Down Down Down Return || fail "开机启动 did not remove the Run value: '$(run_value)'"

# 编辑配置: an editor window for config.ini, closed again by its process id.
editor_window() { xdotool search --name 'config\.ini' 2>/dev/null | head -1; }
editor_open() { [ -n "$(editor_window)" ]; }
# A first program of its kind may take a while to start under a busy machine.
choose_wait=60
choose editor_open Down Down Down Return || fail "编辑配置 opened no editor for config.ini"
editor_pid=$(xdotool getwindowpid "$(editor_window)") || fail "the editor window has no process id"
kill "$editor_pid"
wait_for 30 bash -c "! kill -0 $editor_pid 2>/dev/null" || fail "the editor did not end"

# With the editor gone the keyboard has no owner, so the panel is closed the
# way the system closes it.
"$wine" "$tools_dir/window_info.exe" close >/dev/null 2>&1 || fail "cannot ask the panel to close"

await_exit 30
[ "$exit_status" = 0 ] || fail "exit code $exit_status"
# The position saved at exit rewrote x and y only: the alert line stays.
grep -q '^alert = on'$'\r''$' "$case_dir/config.ini" || fail "the alert line was lost at exit: $(cat -A "$case_dir/config.ini")"
echo "tray items test passed"
