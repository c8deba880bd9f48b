#!/usr/bin/env bash
# The release archive (scripts/package.sh) from an already built Windows build
# folder: the four files in it, the checksum file that names it, the exe the
# one the build made, no build or source path and no link time in the exe, and
# the same bytes from a second run.
#   package_test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$1
src=$2
work=$(mktemp -d /tmp/morvane-package.XXXXXX)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[ -n "$version" ] || fail "no version in $build"
name=morvane-$version-win64.zip
for run in a b; do
  MORVANE_PACKAGE_BUILD=$build MORVANE_DIST=$work/$run "$src/scripts/package.sh" >/dev/null || fail "package.sh failed"
  [ -s "$work/$run/$name" ] || fail "no $name"
done
cmp "$work/a/$name" "$work/b/$name" || fail "two runs gave different archives"
cmp "$work/a/SHA256SUMS" "$work/b/SHA256SUMS" || fail "two runs gave different checksum files"
(cd "$work/a" && sha256sum -c --quiet SHA256SUMS) || fail "SHA256SUMS does not match the archive"
[ "$(awk '{ print $2 }' "$work/a/SHA256SUMS")" = "$name" ] || fail "SHA256SUMS names $(cat "$work/a/SHA256SUMS")"

listing=$(unzip -Z1 "$work/a/$name")
[ "$listing" = "$(printf 'morvane.exe\nREADME.md\nLICENSE\nCHANGES.md')" ] || fail "the archive holds: $listing"
mkdir "$work/x"
unzip -q "$work/a/$name" -d "$work/x"
cmp "$work/x/morvane.exe" "$build/morvane.exe" || fail "the archive's exe is not the build's"
cmp "$work/x/LICENSE" "$src/LICENSE" || fail "the archive's LICENSE differs"
grep -q "^## $version\$" "$work/x/CHANGES.md" || fail "CHANGES.md has no section for $version"

# No path of this machine in the exe (so another folder builds the same bytes),
# and a zero link time in its COFF header.
for path in "$(cd "$build" && pwd -P)" "$(cd "$src" && pwd -P)"; do
  ! grep -qaF "$path" "$work/x/morvane.exe" || fail "the exe holds the path $path"
done
pe=$(od -An -tu4 -j60 -N4 "$work/x/morvane.exe" | tr -d ' ')
stamp=$(od -An -tu4 -j$((pe + 8)) -N4 "$work/x/morvane.exe" | tr -d ' ')
[ "$stamp" = 0 ] || fail "the exe's header has a link time: $stamp"
echo "package test passed: $name, $(stat -c %s "$work/a/$name") bytes"
