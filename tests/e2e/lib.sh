# Shared helpers of the end-to-end tests. Each test runs inside the Wine test
# bench (scripts/wine-bench.sh: private network namespace, Xvfb, Wine session)
# and is given the path of morvane.exe; window_info.exe lies beside it.
set -euo pipefail

exe=$1
tools_dir=$(dirname "$exe")
wine=/usr/lib/wine/wine64
case_dir=$(mktemp -d /tmp/morvane-e2e.XXXXXX)
morvane_pid=
cp "$exe" "$case_dir/morvane.exe"

fail() { echo "FAIL: $*" >&2; exit 1; }
note() { echo "-- $*"; }

cleanup() {
  if [ -n "$morvane_pid" ] && kill -0 "$morvane_pid" 2>/dev/null; then
    kill "$morvane_pid" 2>/dev/null || true
    wait "$morvane_pid" 2>/dev/null || true
  fi
  rm -rf "$case_dir"
}
trap cleanup EXIT

# How long a program may take to show its first window. The first Wine
# program of a session also waits for the session's desktop and services, which
# on a machine busy with builds can take a minute of its own: a generous bound
# that costs nothing when all is well.
startup_wait=${MORVANE_E2E_STARTUP_WAIT:-180}

# Ends morvane.exe if it still runs, for a test's own clean-up that must stop it
# before its session or its mounts go.
stop_morvane() {
  if [ -n "$morvane_pid" ] && kill -0 "$morvane_pid" 2>/dev/null; then
    kill "$morvane_pid" 2>/dev/null || true
    wait "$morvane_pid" 2>/dev/null || true
  fi
  morvane_pid=
}

# wait_for SECONDS COMMAND...: polls every 0.2 s until COMMAND succeeds.
wait_for() {
  local deadline=$((SECONDS + $1)); shift
  until "$@"; do
    [ $SECONDS -lt $deadline ] || return 1
    sleep 0.2
  done
}

# keep_desktop: the session's desktop held open (see scripts/keep-desktop.sh).
keep_desktop() { "$(dirname "${BASH_SOURCE[0]}")/../../scripts/keep-desktop.sh" "$tools_dir/desktop_keeper.exe"; }

start_morvane() {
  keep_desktop
  (cd "$case_dir" && exec "$wine" morvane.exe) &
  morvane_pid=$!
}

# await_exit SECONDS: waits for the process to end and sets exit_status to its
# exit code. Call it directly, not in $(...): a subshell cannot collect the
# exit code of a process that ends while it waits.
await_exit() {
  wait_for "$1" bash -c "! kill -0 $morvane_pid 2>/dev/null" || fail "morvane.exe did not exit"
  exit_status=0
  wait "$morvane_pid" || exit_status=$?
  morvane_pid=
}

# Waits for the process to end and prints its exit code; only for a process
# that has already ended (see await_exit).
wait_exit() {
  local status=0
  wait_for "${1:-30}" bash -c "! kill -0 $morvane_pid 2>/dev/null" || fail "morvane.exe did not exit"
  wait "$morvane_pid" || status=$?
  morvane_pid=
  echo "$status"
}

# window_info: prints "x y width height exstyle foreground" of the panel.
window_info() { "$wine" "$tools_dir/window_info.exe" 2>/dev/null | tr -d '\r'; }
window_exists() { window_info >/dev/null; }

screenshot() { import -window root "$1"; }
# pixel FILE X Y: the pixel's colour as RRGGBB.
pixel() { convert "$1" -format "%[hex:p{$2,$3}]" info: | cut -c1-6; }
# Channel values of a pixel: r g b in decimal.
rgb() { local h; h=$(pixel "$1" "$2" "$3"); echo $((16#${h:0:2})) $((16#${h:2:2})) $((16#${h:4:2})); }

# count_pixels FILE X Y W H TEST: counts pixels of the region whose r g b pass
# the awk condition TEST (for example 'g > 150 && r < 120').
count_pixels() {
  convert "$1" -crop "$4x$5+$2+$3" +repage txt:- |
    awk -F'[(,)]' 'NR > 1 { r = $3 + 0; g = $4 + 0; b = $5 + 0; if ('"$6"') n++ } END { print n + 0 }'
}

# csv_rows DIR: the data rows of every day file in a label's log folder, oldest
# day first (a run across midnight writes two files).
csv_rows() { local f; for f in "$1"/*.csv; do [ -f "$f" ] && tail -n +2 "$f"; done; return 0; }

# Count of lines in a file, 0 when it does not exist.
panel_gone() { ! window_exists; }

# close_by_escape: clicks the panel and presses Esc until the panel is gone
# (a key may be missed while the window is not yet active).
close_by_escape() {
  xdotool mousemove 200 100 click 1
  sleep 0.5
  local attempt
  for attempt in 1 2 3 4 5; do
    xdotool key Escape
    wait_for 3 panel_gone && return 0
    xdotool mousemove 200 100 click 1
  done
  ! window_exists || fail "Esc did not close the panel"
}

# all_answered LOGS LABEL...: every label's folder has an answered row.
all_answered() {
  local logs=$1 label; shift
  for label in "$@"; do csv_rows "$logs/$label" | grep -q ',OK' || return 1; done
}

# expect_rhythm FOLDER FROM_MS TO_MS MAX_GAP_MS: FOLDER's rows between the two
# times (ms since the epoch, today) are at least ten and none follows the one
# before by more than MAX_GAP_MS.
expect_rhythm() {
  local midnight from to rows worst
  midnight=$(date -d "$(date +%F) 00:00" +%s%3N)
  from=$(($2 - midnight)); to=$(($3 - midnight))
  read -r rows worst < <(csv_rows "$1" |
    awk -F'[ ,:.]' -v from="$from" -v to="$to" '{ t = (($2 * 60 + $3) * 60 + $4) * 1000 + $5 }
         t >= from && t <= to { if (n++) { g = t - last; if (g > worst) worst = g }; last = t }
         END { print n + 0, worst + 0 }')
  note "$rows rows of $(basename "$1") while the route check ran, longest gap $worst ms"
  [ "$rows" -ge 10 ] || fail "only $rows rows of $(basename "$1") while the route check ran"
  [ "$worst" -le "$4" ] || fail "a gap of $worst ms in the rhythm while the route check ran"
}

# start_listener ADDRESS [PORT]: a TCP listener on ADDRESS (127.0.0.1, ::1)
# that accepts and drops every connection, on PORT or a port of its own; sets
# listener_pid and listener_port. The caller stops it by its PID.
start_listener() {
  local file
  file=$(mktemp "$case_dir/listener.XXXXXX")
  perl -MIO::Socket::IP -e '
    my $s = IO::Socket::IP->new(LocalHost => $ARGV[0], LocalPort => $ARGV[1], Listen => 64, ReuseAddr => 1)
      or die "listen: $@";
    $| = 1; print $s->sockport, "\n";
    while (my $c = $s->accept) { close $c }' "$1" "${2:-0}" > "$file" &
  listener_pid=$!
  wait_for 10 test -s "$file" || fail "no listener on $1"
  listener_port=$(cat "$file")
}

lines_of() { [ -f "$1" ] && wc -l < "$1" || echo 0; }

click_panel() {  # X Y: a left click on the screen position
  xdotool mousemove "$1" "$2" click 1
}

# Opens the tray menu with a right click on the notification area's first icon.
open_tray_menu() {
  xdotool mousemove 1270 790 click 3
}
menu_open() { "$wine" "$tools_dir/window_info.exe" menu 2>/dev/null; }

# read_menu [marks]: the tray menu's items as they are shown, one a line,
# without check marks (window_info.exe menu-items), or with "\t*" after a
# checked one when asked for marks; the menu is closed again. Retried as
# `choose` is.
menu_closed() { ! menu_open; }
read_menu() {
  local attempt items fields=1
  if [ "${1:-}" = marks ]; then fields=1-; fi
  for attempt in 1 2 3 4 5; do
    open_tray_menu
    if wait_for 5 menu_open; then
      items=$("$wine" "$tools_dir/window_info.exe" menu-items 2>/dev/null | tr -d '\r' | cut -f"$fields") || items=
      xdotool key Escape
      wait_for 5 menu_closed || true
      if [ -n "$items" ]; then echo "$items"; return 0; fi
    fi
    if menu_open; then xdotool key Escape; fi
  done
  return 1
}

# choose CHECK KEYS...: opens the tray menu, waits until it is on screen, picks
# an item by keyboard and waits for CHECK (choose_wait seconds, 5 unless set).
# Retried, because a click on the notification area can be missed while it is
# redrawn; Escape goes only to a menu that is still open, never to the panel.
choose() {
  local check=$1; shift
  for attempt in 1 2 3 4 5; do
    open_tray_menu
    if wait_for 5 menu_open; then
      xdotool key "$@"
      if wait_for "${choose_wait:-5}" $check; then return 0; fi
    fi
    if menu_open; then xdotool key Escape; fi
  done
  return 1
}

# start_morvane_from FOLDER EXE: starts the executable at EXE (absolute, or
# relative to FOLDER) with FOLDER as the current folder, as a shortcut that
# starts it somewhere else would.
start_morvane_from() {
  keep_desktop
  (cd "$1" && exec "$wine" "$2") &
  morvane_pid=$!
}
