#!/bin/sh
# Remakes the golden images of the 3D device's and the 3D pass's tests and of the
# dialogs' controls (platform/golden/*.png) from the current rasterizer, renderer and
# control drawing. Look at the changed images before committing them.
set -e
cd "$(dirname "$0")/.."
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DGP25_SANITIZE=ON >/dev/null
cmake --build build-asan -j 6 --target gp_platform_tests gp_kyr_display_tests
GP25_BACKEND=headless GP25_REMAKE_GOLDEN=1 build-asan/bin/gp_platform_tests --gtest_filter='D3D.*:DialogPaint.ControlsAreDrawnAsTheSystemsControls'
GP25_BACKEND=headless GP25_REMAKE_GOLDEN=1 build-asan/bin/gp_kyr_display_tests --gtest_filter='RdrGolden.*:MdlDraw.Golden*'
