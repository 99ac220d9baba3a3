#!/usr/bin/env bash
# The build on a machine without the window, sound and movie libraries:
#   hostlibs_test.sh SOURCE SCRATCH CXX [LAUNCHER]
# A plain configure stops and names the Debian packages and scripts/deps.sh; with
# GP25_HEADLESS_ONLY=ON it configures, and a program built so refuses a window at
# start with one line while it runs headless as ever. pkg-config is pointed at an
# empty folder, so that it finds none of the libraries. A build without the tests
# configures without GoogleTest.
set -uo pipefail
src=$1 scratch=$2 cxx=$3 launcher=${4:-}
rm -rf "$scratch"
mkdir -p "$scratch/no-pc"
export PKG_CONFIG_LIBDIR=$scratch/no-pc PKG_CONFIG_PATH=
unset GP25_BACKEND
fail() { echo "FAIL: $*"; exit 1; }
common=(-G Ninja -DCMAKE_BUILD_TYPE=Debug -DGP25_BENCH=OFF -DCMAKE_CXX_COMPILER="$cxx")
[ -n "$launcher" ] && common+=(-DCMAKE_CXX_COMPILER_LAUNCHER="$launcher")

cmake -S "$src" -B "$scratch/full" "${common[@]}" >"$scratch/full.txt" 2>&1 && fail "configured without the libraries"
for word in libsdl2-dev libfluidsynth-dev libavformat-dev libavcodec-dev libavutil-dev libswscale-dev \
            libswresample-dev ./scripts/deps.sh GP25_HEADLESS_ONLY=ON; do
  grep -q -- "$word" "$scratch/full.txt" || { cat "$scratch/full.txt"; fail "the configure's message does not name $word"; }
done

cmake -S "$src" -B "$scratch/ho" "${common[@]}" -DGP25_HEADLESS_ONLY=ON >"$scratch/ho.txt" 2>&1 ||
  { cat "$scratch/ho.txt"; fail "the headless-only configure failed"; }
cmake --build "$scratch/ho" -j 4 --target gpbat >"$scratch/build.txt" 2>&1 ||
  { tail -30 "$scratch/build.txt"; fail "the headless-only build failed"; }
# A window asked for: one line, and the program ends before doing anything.
"$scratch/ho/bin/gpbat" --prefix "$scratch/prefix" 'C:\none.bat' >"$scratch/out.txt" 2>&1
rc=$?
cat "$scratch/out.txt"
[ $rc -eq 2 ] || fail "gpbat without --headless ended with $rc"
[ "$(wc -l <"$scratch/out.txt")" -eq 1 ] || fail "more than one line"
grep -q "gpbat: this build runs only headless (GP25_HEADLESS_ONLY=ON): add --headless" "$scratch/out.txt" ||
  fail "no word of the headless-only build"
[ -e "$scratch/prefix" ] && fail "the prefix was made before the refusal"
# Headless it runs (and finds no batch file there).
"$scratch/ho/bin/gpbat" --headless --prefix "$scratch/prefix" 'C:\none.bat' >"$scratch/out.txt" 2>&1
grep -q "only headless" "$scratch/out.txt" && fail "the headless run was refused"
[ -d "$scratch/prefix/drive_c" ] || fail "the headless run made no prefix"

# Without the tests (BUILD_TESTING=OFF) GoogleTest is not looked for, and the programs
# are still there to build.
cmake -S "$src" -B "$scratch/nt" "${common[@]}" -DGP25_HEADLESS_ONLY=ON -DBUILD_TESTING=OFF \
  -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON >"$scratch/nt.txt" 2>&1 ||
  { cat "$scratch/nt.txt"; fail "the configure without tests failed"; }
ninja -C "$scratch/nt" -t targets all >"$scratch/targets.txt" 2>&1 || fail "no target list"
grep -q "_tests:" "$scratch/targets.txt" && fail "test programs without BUILD_TESTING"
for prog in GPmenu Fernel2 Kyr4_1 gpuninst Frnquo disctool gpbat; do
  grep -q "^$prog: " "$scratch/targets.txt" || fail "no $prog without BUILD_TESTING"
done
rm -rf "$scratch"
echo ok
