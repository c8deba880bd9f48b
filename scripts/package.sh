#!/usr/bin/env bash
# Builds the release morvane.exe and writes the archive a Windows user
# downloads:
#   dist/morvane-<version>-win64.zip   morvane.exe, README.md, LICENSE, CHANGES.md
#   dist/SHA256SUMS                    its SHA-256, as sha256sum writes it
# The same commit gives the same bytes: the exe carries no build path and no
# link time, and the archive's entries have a fixed order and the commit's time.
#   MORVANE_PACKAGE_BUILD=DIR   the build folder (default build/package)
#   MORVANE_DIST=DIR            where the archive goes (default dist)
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh package

build=${MORVANE_PACKAGE_BUILD:-build/package}
dist=${MORVANE_DIST:-dist}
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake --preset windows -B "$build" -DMORVANE_TESTS=OFF >/dev/null
fi
cmake --build "$build" -j"$(nproc)" --target morvane >/dev/null
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[ -n "$version" ] || { echo "package.sh: no project version in $build" >&2; exit 1; }

# The time of the commit (or of the files, outside a git checkout).
stamp=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct 2>/dev/null || stat -c %Y CMakeLists.txt)}
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
cp "$build/morvane.exe" README.md LICENSE CHANGES.md "$stage/"
chmod 0644 "$stage"/*
touch -d "@$stamp" "$stage"/*

mkdir -p "$dist"
dist=$(cd "$dist" && pwd)
name=morvane-$version-win64.zip
rm -f "$dist/$name"
# -X: no extra attributes (owner, access times); -D: no folder entries; the
# names in a fixed order; TZ fixed, since zip stores local time.
(cd "$stage" && TZ=UTC zip -q -X -D "$dist/$name" morvane.exe README.md LICENSE CHANGES.md)
(cd "$dist" && sha256sum "$name" > SHA256SUMS)
echo "$dist/$name"
