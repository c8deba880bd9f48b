#!/usr/bin/env bash
# Installs the Debian packages that the build and the tests need, when missing.
#   scripts/setup.sh [run|test|fuzz|package]     (default: test: the build and every test)
set -euo pipefail
what=${1:-test}

packages=(cmake make g++-mingw-w64-x86-64-posix libz-mingw-w64-dev wine64 xvfb fonts-wqy-microhei fonts-liberation
          fonts-wine)
if [ "$what" = fuzz ]; then
  packages=(clang libclang-rt-14-dev)
elif [ "$what" = package ]; then
  packages=(cmake make g++-mingw-w64-x86-64-posix libz-mingw-w64-dev zip git)
elif [ "$what" = test ]; then
  packages+=(g++ zlib1g-dev googletest libgtest-dev libbenchmark-dev libssl-dev xdotool imagemagick nftables iproute2 util-linux
             chromium locales tzdata zip unzip curl jq python3 openssl prometheus prometheus-node-exporter)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then missing+=("$p"); fi
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  if [ "$(id -u)" -ne 0 ]; then sudo=sudo; else sudo=; fi
  $sudo apt-get update -qq
  # Prometheus and its node exporter are only run by the tests, inside their own
  # network namespace: their packages must not start them as services here.
  hold_services=
  if [ ! -e /usr/sbin/policy-rc.d ]; then
    printf '#!/bin/sh\nexit 101\n' | $sudo tee /usr/sbin/policy-rc.d >/dev/null
    $sudo chmod 755 /usr/sbin/policy-rc.d
    hold_services=1
  fi
  status=0
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}" >/dev/null || status=$?
  if [ -n "$hold_services" ]; then $sudo rm -f /usr/sbin/policy-rc.d; fi
  [ "$status" -eq 0 ] || exit "$status"
fi

# Wine takes its ANSI code page from the Unix locale: the tests of non-ASCII
# paths run once more under zh_CN.UTF-8 (code page 936), which must exist.
if [ "$what" = test ] && ! locale -a 2>/dev/null | grep -qix 'zh_CN.utf-\?8'; then
  if [ "$(id -u)" -ne 0 ]; then sudo=sudo; else sudo=; fi
  $sudo localedef -i zh_CN -f UTF-8 zh_CN.UTF-8
fi
# The metrics text is checked once more under a locale with a decimal comma.
if [ "$what" = test ] && ! locale -a 2>/dev/null | grep -qix 'de_DE.utf-\?8'; then
  if [ "$(id -u)" -ne 0 ]; then sudo=sudo; else sudo=; fi
  $sudo localedef -i de_DE -f UTF-8 de_DE.UTF-8
fi
