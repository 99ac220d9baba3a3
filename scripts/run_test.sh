#!/usr/bin/env bash
# ./scripts/run.sh as a newcomer runs it, on the programs already built in BUILD:
#   run_test.sh BUILD headless   no display: the headless run ends by itself and names
#                                its PNG folder, which holds the menu's frames
#   run_test.sh BUILD xvfb       under Xvfb: the menu's 640x480 window shows (exit 77,
#                                skipped, when Xvfb is missing)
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
  command -v xvfb-run >/dev/null && command -v Xvfb >/dev/null || { echo "SKIP: no Xvfb"; exit 77; }
  command -v xwininfo >/dev/null || { echo "SKIP: no xwininfo (x11-utils)"; exit 77; }
  # Inside the X server: run.sh in the background, watch for the menu's window,
  # then let its run of frames end.
  cat >"$scratch/inside.sh" <<'EOF'
"$RUN" --frames 400 --frames-out "$SCRATCH/frames" >"$SCRATCH/out.txt" 2>&1 &
pid=$!
seen=""
while kill -0 $pid 2>/dev/null && [ -z "$seen" ]; do
  for id in $(xwininfo -root -tree 2>/dev/null | awk '/ 640x480\+/ {print $1}'); do
    xwininfo -id "$id" 2>/dev/null | grep -q IsViewable && seen=$id
  done
  sleep 0.1
done
wait $pid
rc=$?
echo "window=${seen:-none} rc=$rc" >"$SCRATCH/result.txt"
EOF
  # The window system's libraries keep what they allocate to the end: no leak check.
  RUN=$root/scripts/run.sh SCRATCH=$scratch SDL_AUDIODRIVER=dummy ASAN_OPTIONS=detect_leaks=0 \
    timeout 240 xvfb-run -a -s "-screen 0 1024x768x24" bash "$scratch/inside.sh"
  cat "$scratch/out.txt" 2>/dev/null
  result=$(cat "$scratch/result.txt" 2>/dev/null)
  echo "$result"
  case $result in
    "window=none"*|"") fail "no 640x480 window was shown" ;;
  esac
  # The menu ends with 1 when its window closes after its frames.
  case $result in *" rc=1") ;; *) fail "the menu did not end by itself" ;; esac
  [ "$(find "$scratch/frames" -name 'window*.png' | wc -l)" -ge 2 ] || fail "the menu drew no frames"
  ;;
*)
  fail "usage: run_test.sh BUILD headless|xvfb"
  ;;
esac
echo ok
