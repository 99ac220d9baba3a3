#!/usr/bin/env bash
# Builds the programs and runs the disc menu:
#   ./scripts/run.sh [DISC] [ARGS...]
# DISC is the folder holding the disc's "gpmenu" (a mounted CD or a copy of it);
# without it the sample disc, written once into the build folder, is used. ARGS go
# to GPmenu. With a display the menu opens its window with sound; without one it
# runs headless for a few seconds and leaves its frames as PNGs.
# GP25_RUN_BUILD=DIR runs the programs already built in DIR (no build).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
if [ -n "${GP25_RUN_BUILD:-}" ]; then
  build=$(cd "$GP25_RUN_BUILD" && pwd)
else
  build=$root/build
  (cd "$root" && ./scripts/deps.sh &&
     cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null &&
     cmake --build build -j "$(nproc)")
fi
bin=$build/bin

if [ $# -gt 0 ] && [ "${1#-}" = "$1" ]; then
  disc=$1
  shift
  if [ ! -e "$disc/gpmenu" ]; then
    echo "run.sh: $disc holds no \"gpmenu\" folder: give the disc's top folder (a mounted CD or a copy)" >&2
    exit 2
  fi
else
  disc=$build/sample-disc
  # Written once, and again after a build has brought a newer writer.
  if [ ! -e "$disc/gpmenu" ] || [ "$bin/disctool" -nt "$disc/gpmenu" ]; then
    echo "run.sh: writing the sample disc into $disc"
    rm -rf "$disc"
    "$bin/disctool" disc "$disc" >/dev/null
  fi
fi

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec "$bin/GPmenu" --disc "$disc" "$@"
fi
# No display: a few seconds of the menu (16 ms a frame) as PNGs of the frames that changed.
frames=$build/run-frames
rm -rf "$frames"
echo "run.sh: no display (DISPLAY and WAYLAND_DISPLAY are unset): running GPmenu headless for 400 frames"
rc=0
"$bin/GPmenu" --headless --disc "$disc" --frames 400 --frames-out "$frames" "$@" || rc=$?
echo "run.sh: the menu's frames are in $frames ($(find "$frames" -name '*.png' 2>/dev/null | wc -l) PNGs)"
# The menu ends with 1 when its window closes, as it did under Windows.
[ "$rc" -eq 1 ] && rc=0
exit "$rc"
