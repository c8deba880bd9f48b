#!/usr/bin/env bash
# One copy per configuration: a second copy started in the same folder, or in
# the same folder reached through a symbolic link, ends at once with 0 and
# leaves the first running; a copy in another folder runs beside it.
source "$(dirname "$0")/lib.sh"

other_dir=$(mktemp -d /tmp/morvane-e2e-other.XXXXXX)
link_dir=$other_dir.link
other_pid=
cleanup_other() {
  if [ -n "$other_pid" ] && kill -0 "$other_pid" 2>/dev/null; then
    kill "$other_pid" 2>/dev/null || true
    wait "$other_pid" 2>/dev/null || true
  fi
  rm -f "$link_dir"
  rm -rf "$other_dir"
  cleanup
}
trap cleanup_other EXIT

for dir in "$case_dir" "$other_dir"; do
  cat > "$dir/config.ini" <<'INI'
interval_ms = 1000
timeout_ms = 200
enable_log = false
target = Local|127.0.0.1
INI
done
cp "$exe" "$other_dir/morvane.exe"
panels() { "$wine" "$tools_dir/window_info.exe" count 2>/dev/null | tr -d '\r'; }
panels_are() { [ "$(panels)" = "$1" ]; }

start_morvane
first_pid=$morvane_pid
wait_for "$startup_wait" panels_are 1 || fail "no panel window"

# The same folder, so the same config.ini.
status=0
started=$SECONDS
(cd "$case_dir" && timeout 60 "$wine" morvane.exe) || status=$?
note "the second copy ended with $status after $((SECONDS - started)) s"
[ "$status" = 0 ] || fail "the second copy ended with $status"
kill -0 "$first_pid" 2>/dev/null || fail "the first copy ended"
panels_are 1 || fail "$(panels) panels after the second copy"

# The same folder through a link: its path differs, its configuration does not.
ln -s "$case_dir" "$link_dir"
status=0
timeout 60 "$wine" "$link_dir/morvane.exe" || status=$?
note "the copy started through a link ended with $status"
[ "$status" = 0 ] || fail "the copy started through a link ended with $status"
kill -0 "$first_pid" 2>/dev/null || fail "the first copy ended"
panels_are 1 || fail "$(panels) panels after the copy started through a link"

# Another folder: another configuration, a copy of its own.
(cd "$other_dir" && exec "$wine" morvane.exe) &
other_pid=$!
wait_for "$startup_wait" panels_are 2 || fail "the copy in another folder shows no panel beside the first ($(panels))"
kill -0 "$other_pid" 2>/dev/null || fail "the copy in another folder ended"

# Both close the orderly way.
"$wine" "$tools_dir/window_info.exe" close || fail "could not close a panel"
wait_for 30 panels_are 1 || fail "a panel did not close"
"$wine" "$tools_dir/window_info.exe" close || fail "could not close the other panel"
wait_for 30 panels_are 0 || fail "the other panel did not close"
await_exit 30
[ "$exit_status" = 0 ] || fail "the first copy ended with $exit_status"
wait_for 30 bash -c "! kill -0 $other_pid 2>/dev/null" || fail "the other copy did not exit"
status=0
wait "$other_pid" || status=$?
other_pid=
[ "$status" = 0 ] || fail "the other copy ended with $status"
echo "single copy test passed"
