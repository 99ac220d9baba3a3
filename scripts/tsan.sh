#!/usr/bin/env bash
# Builds the test programs that hold tests starting threads (those labelled "threads",
# THREADED in their folders' CMakeLists.txt) with ThreadSanitizer and runs those tests.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/deps.sh
jobs=${GP25_JOBS:-$(nproc)}
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DGP25_TSAN=ON -DGP25_BENCH=OFF >/dev/null
cmake --build build-tsan -j "$jobs" --target gp25_threaded_tests
export GP25_BACKEND=headless
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$PWD/scripts/tsan.supp"
ctest --test-dir build-tsan -j "$jobs" --output-on-failure --timeout 300 -L '^threads$'
