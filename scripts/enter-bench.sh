# Sourced by the measuring scripts in bench/: the first time through it installs
# the packages, builds morvane.exe and window_info.exe, and starts the calling
# script again inside the Windows test bench (scripts/wine-bench.sh).
# Expects `root` (the project folder); passes on the caller's arguments.
if [ "${MORVANE_IN_BENCH:-}" != 1 ]; then
  "$root/scripts/setup.sh" test
  cmake --preset windows -S "$root" >/dev/null
  cmake --build "$root/build/windows" -j"$(nproc)" --target morvane window_info
  export MORVANE_IN_BENCH=1
  exec "$root/scripts/wine-bench.sh" "$0" "$@"
fi
