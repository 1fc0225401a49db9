#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, only when missing.
# Installing needs root: as root it runs apt-get itself, otherwise through
# sudo; without sudo it prints the one command to run as root and stops.
set -euo pipefail
# Build; window tests on a virtual screen; the package step and its checks
# (CPack asks dpkg-shlibdeps and file for the tester's dependencies; lintian
# and man judge the packages and the manual page; appstream validates the
# software centres' metadata); ser2net, python3-serial
# and socat: the network ports' tests and benchmarks run them on loopback as
# servers and peers (and scripts/record-rfc2217.sh).
packages=(cmake ninja-build g++ pkg-config libgtest-dev libgmock-dev googletest
  qt6-base-dev libjpeg62-turbo-dev libfontconfig-dev fonts-dejavu-core
  xvfb xauth x11-utils xdotool xclip imagemagick
  desktop-file-utils dpkg-dev file lintian man-db appstream
  ser2net python3-serial socat)
[ "${WITH_FUZZ:-0}" = 1 ] && packages+=(clang libclang-rt-14-dev)
[ "${WITH_BENCH:-0}" = 1 ] && packages+=(libbenchmark-dev qt6-serialport-dev libserialport-dev)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

install="apt-get update && DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends ${missing[*]}"
# Installing ser2net starts its service on Debian's own configuration: the
# tests start their own ser2net, so one installed for them is stopped again.
if [[ " ${missing[*]} " == *" ser2net "* ]]; then
  install+=" && { [ ! -d /run/systemd/system ] || systemctl disable --now ser2net.service; }"
fi
if [ "$(id -u)" = 0 ]; then
  sh -c "$install"
elif command -v sudo > /dev/null; then
  sudo sh -c "$install"
else
  echo "Missing Debian packages: ${missing[*]}" >&2
  echo "Install them as root, then run this again:" >&2
  echo "  su -c '$install'" >&2
  exit 1
fi
