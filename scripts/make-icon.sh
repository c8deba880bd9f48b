#!/usr/bin/env bash
# Regenerates res/morvane.ico from the tray icon's geometry (src/ui/tray_model.cpp)
# with the small rasteriser in res/make_icon.cpp. The result is committed; the
# native tests check that it is up to date.
#   scripts/make-icon.sh [OUTPUT.ico]     (default: res/morvane.ico)
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-res/morvane.ico}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
g++ -std=c++20 -O2 -ffp-contract=off -Isrc res/make_icon.cpp src/ui/tray_model.cpp src/platform/texts.cpp src/platform/utf.cpp \
  -o "$work/make_icon"
"$work/make_icon" "$out"
echo "wrote $out"
