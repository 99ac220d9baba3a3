#!/usr/bin/env bash
# ./scripts/run.sh as a newcomer runs it, on the programs already built in BUILD:
#   run_test.sh BUILD headless   no display: the headless run ends by itself and names
#                                its PNG folder, which holds the menu's frames
#   run_test.sh BUILD xvfb       under Xvfb: the menu's 640x480 window shows (exit 77,
#                                skipped, when Xvfb or the X tools are missing)
set -uo pipefail
build=$(cd "$1" && pwd)
root=$(cd "$(dirname "$0")/.." && pwd)
scratch=$(mktemp -d "${TMPDIR:-/tmp}/gp25-run-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
export GP25_RUN_BUILD=$build GP25_PREFIX=$scratch/prefix
unset GP25_BACKEND
fail() { echo "FAIL: $*"; exit 1; }

case $2 in
headless)
  out=$scratch/out.txt
  env -u DISPLAY -u WAYLAND_DISPLAY timeout 240 "$root/scripts/run.sh" >"$out" 2>&1
  rc=$?
  cat "$out"
  [ $rc -eq 0 ] || fail "run.sh ended with $rc"
  grep -q "frames are in $build/run-frames " "$out" || fail "run.sh did not name its PNG folder $build/run-frames"
  n=$(find "$build/run-frames" -name 'window*.png' | wc -l)
  [ "$n" -ge 2 ] || fail "$build/run-frames holds $n of the menu's frames"
  ;;
xvfb)
  # An X server of the test's own, on a display it picks itself, as every real-window
  # test has: one that picks its number by looking for a free one can take a display
  # another test's server is starting on.
  . "$root/scripts/xharness.sh"
  rm -rf "$scratch"
  xh_start
  scratch=$XH_DIR
  export GP25_PREFIX=$scratch/prefix
  # The window system's libraries keep what they allocate to the end: no leak check.
  ASAN_OPTIONS=detect_leaks=0 xh_run "$scratch/out.txt" "$root/scripts/run.sh" --frames 400 --frames-out "$scratch/frames"
  pid=$XH_PID
  id=$(xh_window $pid "" 120)
  size=none
  [ -n "$id" ] && size=$(xh_geom "$id" | awk '{print $3 "x" $4}')
  xh_wait_end $pid 240 >/dev/null
  rc=$XH_RC
  cat "$scratch/out.txt"
  echo "window=${id:-none} $size rc=$rc"
  [ "$size" = 640x480 ] || fail "no 640x480 window was shown"
  # The menu ends with 1 when its window closes after its frames.
  [ "$rc" = 1 ] || fail "the menu did not end by itself"
  [ "$(find "$scratch/frames" -name 'window*.png' | wc -l)" -ge 2 ] || fail "the menu drew no frames"
  ;;
*)
  fail "usage: run_test.sh BUILD headless|xvfb"
  ;;
esac
echo ok
