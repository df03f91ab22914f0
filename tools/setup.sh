#!/usr/bin/env bash
# Installs, through apt-get, the Debian packages that building, running,
# testing and benchmarking Glyphwick need, but only those that are missing.
# Safe to run again and again: with everything present it does nothing.
set -euo pipefail

packages=(
  # toolchain
  build-essential cmake pkg-config clang libclang-rt-14-dev libomp-dev
  # libraries
  libfltk1.3-dev libfreetype-dev libfontconfig-dev libpng-dev libgtest-dev libbenchmark-dev
  # a display for the window tests, and the means to drive it
  xvfb xauth x11-utils xdotool xclip imagemagick libgtk2.0-0
  # fonts the tests read, and the tool that makes the fixture fonts
  fontconfig fonts-dejavu-core fonts-freefont-otf fonts-wqy-microhei python3-fonttools
  # the reference renderer of the command-line benchmark
  libharfbuzz-bin
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "setup: installing ${missing[*]}"
sudo=""
if [ "$(id -u)" -ne 0 ]; then
  sudo="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
