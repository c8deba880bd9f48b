#!/usr/bin/env bash
# config.ini as users' editors and setups leave it: lone CR line ends, UTF-16
# with a byte-order mark, a link to a file kept elsewhere, and a planted link at
# the name of the old temporary file. Each must be read whole, and the exit must
# change the two position lines and nothing else.
source "$(dirname "$0")/lib.sh"
fixtures=$(cd "$(dirname "$0")/../fixtures" && pwd)

# run_and_close: starts the program, waits for a panel of three rows (the three
# targets of the fixtures), then closes it and expects exit code 0.
run_and_close() {
  start_morvane
  wait_for "$startup_wait" window_exists || fail "$1: no panel window"
  read -r wx wy ww wh _ <<<"$(window_info)"
  [ "$wx $wy $ww $wh" = "640 360 320 136" ] || fail "$1: window $wx $wy ${ww}x$wh, expected 640 360 320x136"
  "$wine" "$tools_dir/window_info.exe" move 700 420 || fail "$1: could not move the panel"
  wait_for 10 bash -c "[ \"\$(\"$wine\" \"$tools_dir/window_info.exe\" 2>/dev/null | cut -d' ' -f1-2)\" = '700 420' ]" ||
    fail "$1: panel not moved"
  "$wine" "$tools_dir/window_info.exe" close || fail "$1: could not close the panel"
  await_exit 30
  [ "$exit_status" = 0 ] || fail "$1: exit code $exit_status"
}

# The fixture with its position replaced, in the given encoding (iconv name).
expected_bytes() {  # FIXTURE ENCODING
  iconv -f "$2" -t UTF-8 "$fixtures/$1" | sed -e 's/x = 640/x = 700/' -e 's/y = 360/y = 420/' | iconv -f UTF-8 -t "$2"
}

for case in cr_only.ini:UTF-8 utf16le_bom.ini:UTF-16LE utf16be_bom.ini:UTF-16BE; do
  name=${case%%:*}; encoding=${case#*:}
  note "$name"
  cp "$fixtures/$name" "$case_dir/config.ini"
  run_and_close "$name"
  cmp "$case_dir/config.ini" <(expected_bytes "$name" "$encoding") || fail "$name: more than the position changed: $(od -c "$case_dir/config.ini" | head -5)"
  [ "$(ls "$case_dir")" = "$(printf 'config.ini\nmorvane.exe')" ] || fail "$name: files left behind: $(ls "$case_dir")"
  rm "$case_dir/config.ini"
done

note "a linked config.ini and a planted link at config.ini.tmp"
kept=$(mktemp -d /tmp/morvane-e2e-kept.XXXXXX)
trap 'rm -rf "$kept"; cleanup' EXIT
cp "$fixtures/cr_only.ini" "$kept/config.ini"
echo "not to be touched" > "$kept/victim.txt"
ln -s "$kept/config.ini" "$case_dir/config.ini"
ln -s "$kept/victim.txt" "$case_dir/config.ini.tmp"
run_and_close "link"
[ -L "$case_dir/config.ini" ] || fail "config.ini is no longer a link"
[ -L "$case_dir/config.ini.tmp" ] || fail "the planted link was removed"
[ "$(cat "$kept/victim.txt")" = "not to be touched" ] || fail "the file behind the planted link was written"
tr '\r' '\n' < "$kept/config.ini" | grep -qx 'x = 700' || fail "the linked file did not get the position"
[ "$(tr -cd '\r' < "$kept/config.ini" | wc -c)" = "$(tr -cd '\r' < "$fixtures/cr_only.ini" | wc -c)" ] ||
  fail "line ends of the linked file changed"
[ "$(ls "$kept")" = "$(printf 'config.ini\nvictim.txt')" ] || fail "files left beside the linked file: $(ls "$kept")"
echo "config files test passed"
