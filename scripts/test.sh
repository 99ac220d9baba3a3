#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer and runs
# every test on the headless backend; builds everything optimised as a release is;
# then the tests that start threads under ThreadSanitizer, the tests of the 3D pictures
# in a build of plain vector loops (GP25_PLAIN_LANES), and every fuzz target for 20
# seconds. Every build takes each compiler warning as an error.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/deps.sh
jobs=$(nproc)
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DGP25_SANITIZE=ON -DGP25_WERROR=ON >/dev/null
cmake --build build-asan -j "$jobs"
export GP25_BACKEND=headless
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --test-dir build-asan -j "$jobs" --output-on-failure --timeout 300
# The optimiser's deeper look finds what the debug build's does not: the release
# build too builds without a warning.
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DGP25_WERROR=ON >/dev/null
cmake --build build-release -j "$jobs"
# The tests that start threads, once more under ThreadSanitizer.
./scripts/tsan.sh
# The 3D pictures once more through the plain vector loops that processors other than
# x86-64 draw with, in a release build.
cmake -S . -B build-plain -G Ninja -DCMAKE_BUILD_TYPE=Release -DGP25_PLAIN_LANES=ON -DGP25_BENCH=OFF -DGP25_WERROR=ON >/dev/null
cmake --build build-plain -j "$jobs" --target gp_platform_tests gp_kyr_display_tests
ctest --test-dir build-plain -j "$jobs" --output-on-failure --timeout 300 -L '^raster$'
# Every fuzz target for a short while, several at once (scripts/fuzz.sh runs longer).
GP25_FUZZ_JOBS=${GP25_FUZZ_JOBS:-$jobs} GP25_FUZZ_BUILD_JOBS=$jobs ./scripts/fuzz.sh all 20
