#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when they are missing
# (zlib and OSMesa only for the benchmarks' anchors).
set -euo pipefail
pkgs=(cmake ninja-build g++ libtsan2 pkg-config libgtest-dev libbenchmark-dev
      libsdl2-dev libx11-dev libasound2-dev libpng-dev libfreetype-dev libfluidsynth-dev timgm6mb-soundfont
      xvfb xauth x11-utils xdotool fonts-ipafont-gothic clang libclang-rt-dev python3 zlib1g-dev
      libavformat-dev libavcodec-dev libavutil-dev libswscale-dev libswresample-dev)
# The real-window tests: X input and window queries, screenshots, a light window manager.
pkgs+=(xdotool imagemagick openbox)
# The menu's HTML pages open in the host's browser through xdg-open.
pkgs+=(xdg-utils)
# The check of the shell scripts.
pkgs+=(shellcheck)
# Mesa's software rasterizer (OSMesa): the 3D benchmarks' anchor.
pkgs+=(libosmesa6-dev)
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
