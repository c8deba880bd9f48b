#!/usr/bin/env bash
# Starts or ends the Wine session of the current WINEPREFIX.
#   wine-server.sh start | wait | kill
set -u
server=$(command -v wineserver || echo /usr/lib/wine/wineserver)
case "${1:-}" in
  start)
    "$server" -p
    WINEDEBUG=-all /usr/lib/wine/wine64 cmd /c exit >/dev/null 2>&1
    ;;
  wait)
    "$server" -w 2>/dev/null
    ;;
  kill)
    "$server" -k 2>/dev/null
    "$server" -w 2>/dev/null
    ;;
  *) echo "usage: $0 start|wait|kill" >&2; exit 2 ;;
esac
