#!/usr/bin/env bash
# Builds and runs every benchmark, then prints the table of ratios: each benchmark
# is measured against its anchor in the same run (memcpy of the same bytes, zlib's
# inflate of the same data), the fastest of twelve short repetitions of each, taken
# in random order so that a busy machine slows both alike; then the scripts of bench/
# that time whole processes (disctool's unpacking against gzip -d). The full output
# goes to build/bench.log. Arguments are handed to every benchmark program.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "${JOBS:-$(nproc)}" >/dev/null
export GP25_BACKEND=headless
log=build/bench.log
: > "$log"
ratios=$(for src in bench/bench_*.cpp; do
  prog=build/bin/$(basename "$src" .cpp)
  echo "== $prog" >> "$log"
  "$prog" --benchmark_repetitions=12 --benchmark_min_time=0.05 --benchmark_enable_random_interleaving=true "$@" 2>&1 | tee -a "$log" | grep '^ratio ' || true
done
# Whole processes: the benchmark scripts of bench/.
for script in bench/*.sh; do
  echo "== $script" >> "$log"
  "$script" build 2>&1 | tee -a "$log" | grep '^ratio ' || true
done)
printf '%-44s %-44s %12s  %-16s %s\n' benchmark anchor ratio target result
echo "$ratios" | while read -r _ measured anchor value want limit result; do
  [ -n "$measured" ] || continue
  # Shorter names: how the time was taken is in the benchmark's own output.
  measured=${measured//\/process_time\/real_time/} anchor=${anchor//\/process_time\/real_time/}
  case "$want" in
    speed*) shown="${value}x speed" target="speed >= $limit" ;;
    *) shown="${value}x time" target="time <= $limit" ;;
  esac
  [ "$result" = "-" ] && target="(none)" result=""
  printf '%-44s %-44s %12s  %-16s %s\n' "$measured" "$anchor" "$shown" "$target" "$result"
done
