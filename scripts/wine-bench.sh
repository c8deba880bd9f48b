#!/usr/bin/env bash
# The Windows test bench: runs a command inside a private network namespace
# (loopback only, so nothing can reach another host), with an Xvfb display and a
# fresh 64-bit Wine prefix whose session is started once for the whole command.
#
#   scripts/wine-bench.sh COMMAND [ARGS...]
#
# Inside, 127.0.0.3 is a silent host: its ICMP echo requests and every TCP
# packet sent to it are dropped.
# Exports WINEPREFIX, DISPLAY and MORVANE_WINE_TEMPLATE (a finished prefix that a
# test may copy with cp -a when it needs a clean slate).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

if [ "${MORVANE_IN_NETNS:-}" != 1 ]; then
  export MORVANE_IN_NETNS=1
  exec unshare -n -- "$0" "$@"
fi

ip link set lo up
nft -f - <<'NFT'
table inet morvane_bench {
  chain input {
    type filter hook input priority 0;
    ip daddr 127.0.0.3 icmp type echo-request drop
    ip daddr 127.0.0.3 meta l4proto tcp drop
  }
}
NFT

root=${MORVANE_WINE_ROOT:-$(mktemp -d /tmp/morvane-wine.XXXXXX)}
mkdir -p "$root"
export WINEPREFIX=$root/prefix
export WINEARCH=win64
export WINEDEBUG=-all
export LANG=${MORVANE_UTF8_LOCALE:-C.UTF-8}
export WINEDLLOVERRIDES="mscoree,mshtml="
wine=/usr/lib/wine/wine64

# A display of our own: Xvfb picks a free number itself and writes it to the
# file once it accepts clients, so two benches started together cannot race.
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$root/display" >/dev/null 2>&1 &
xvfb_pid=$!

cleanup() {
  "$here/../scripts/wine-server.sh" kill >/dev/null 2>&1 || true
  kill "$xvfb_pid" 2>/dev/null || true
  wait "$xvfb_pid" 2>/dev/null || true
  if [ -z "${MORVANE_WINE_ROOT:-}" ]; then rm -rf "$root"; fi
}
trap cleanup EXIT

for _ in $(seq 1 300); do
  [ -s "$root/display" ] && break
  kill -0 "$xvfb_pid" 2>/dev/null || break
  sleep 0.1
done
if ! [ -s "$root/display" ] || ! kill -0 "$xvfb_pid" 2>/dev/null; then
  echo "wine-bench: Xvfb did not start" >&2
  exit 1
fi
export DISPLAY=:$(head -n1 "$root/display")

if [ ! -f "$WINEPREFIX/system.reg" ]; then
  # A desktop process can outlive the set-up and keep the server waiting: the
  # waits are bounded, and what is left is ended.
  settle() { timeout 120 "$here/wine-server.sh" wait || "$here/wine-server.sh" kill; }
  "$wine" wineboot -i >/dev/null 2>&1 || true
  settle
  "$wine" regedit "$here/wine-bench.reg" >/dev/null 2>&1
  settle
fi
export MORVANE_WINE_TEMPLATE=$root/template
if [ ! -d "$MORVANE_WINE_TEMPLATE" ]; then cp -a "$WINEPREFIX" "$MORVANE_WINE_TEMPLATE"; fi

# One Wine session for the whole batch.
"$here/wine-server.sh" start
set +e
"$@"
status=$?
exit $status
