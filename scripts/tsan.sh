#!/usr/bin/env bash
# Builds the test programs of the threaded parts (the MIDI device, the sound output
# the MIDI player, the blend-cube worker and the 3D device's row workers) with
# ThreadSanitizer and runs their tests.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/deps.sh
jobs=${GP25_JOBS:-$(nproc)}
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DGP25_TSAN=ON -DGP25_BENCH=OFF >/dev/null
cmake --build build-tsan -j "$jobs" --target gp_platform_tests gp_services_tests gp_fernel2_gfx_tests
export GP25_BACKEND=headless
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$PWD/scripts/tsan.supp"
# The threaded tests carry the label "threads" (THREADED in their folders' CMakeLists.txt).
ctest --test-dir build-tsan -j "$jobs" --output-on-failure --timeout 300 -L '^threads$'
