#!/usr/bin/env bash
# Builds the programs and runs the main job. Until the programs stand, that is
# disctool; arguments are handed to it (default: its list of commands).
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)"
if [ $# -eq 0 ]; then set -- --help; fi
exec ./build/bin/disctool "$@"
