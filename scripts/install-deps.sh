#!/bin/sh
# Installs the Debian packages that the build, the tests and the benchmarks
# need, and nothing when they are all there already. Runs as root or through
# sudo; a machine that has everything never asks for either.
set -eu

packages="
  build-essential
  cmake
  pkg-config
  googletest
  libgtest-dev
  libgmock-dev
  libbenchmark-dev
  nlohmann-json3-dev
  libudev-dev
  umockdev
  libumockdev-dev
  util-linux
  libgtkmm-3.0-dev
  libgtk-3-dev
  libepoxy-dev
  adwaita-icon-theme
  libgl1-mesa-dri
  xvfb
  xauth
  x11-utils
  xdotool
  libxtst-dev
  dbus-x11
  at-spi2-core
  python3-gi
  python3-pyatspi
  gir1.2-atspi-2.0
  gir1.2-gtk-3.0
  fonts-dejavu-core
"

missing=""
for package in $packages; do
    status=$(dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null || true)
    [ "$status" = "installed" ] || missing="$missing $package"
done

[ -z "$missing" ] && exit 0

echo "Installing missing packages:$missing"
if [ "$(id -u)" -eq 0 ]; then
    as_root=""
elif command -v sudo >/dev/null 2>&1; then
    as_root="sudo"
else
    echo "Missing packages:$missing; run this script as root or install sudo." >&2
    exit 1
fi
export DEBIAN_FRONTEND=noninteractive
$as_root apt-get update -q
# shellcheck disable=SC2086
$as_root apt-get install -y -q --no-install-recommends $missing
