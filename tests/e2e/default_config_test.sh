#!/usr/bin/env bash
# A first start in an empty folder writes the eleven-line default config.ini
# and opens a panel of three rows at (80, 80). The default targets are public
# hosts: inside the test bench's network namespace they cannot be reached.
source "$(dirname "$0")/lib.sh"
fixture=$(dirname "$0")/../fixtures/default_config.ini

[ ! -e "$case_dir/config.ini" ] || fail "config.ini already there"
listening() { ss -Hltn | awk '{ print $4 }' | sort; }
listening_before=$(listening)
start_morvane
wait_for "$startup_wait" window_exists || fail "no panel window"
cmp "$case_dir/config.ini" "$fixture" || fail "default config.ini differs: $(od -c "$case_dir/config.ini" | head)"
[ "$(window_info | cut -d' ' -f1-4)" = "80 80 320 136" ] || fail "window: $(window_info)"
[ -d "$case_dir/logs" ] || fail "no log directory beside the executable"
# Metrics are off by default: after a round (a row written), the program
# listens on no port.
some_row() { compgen -G "$case_dir/logs/*/*.csv" >/dev/null; }
wait_for 60 some_row || fail "no row written"
[ "$(listening)" = "$listening_before" ] || fail "something listens: $(listening)"
echo "default config test passed"
