#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, AddressSanitizer, UndefinedBehavior-
# Sanitizer) and runs one target, or all of them, for SECONDS each (default 60).
#   scripts/fuzz.sh [TARGET|all] [SECONDS]
# GP25_FUZZ_JOBS targets run at once (default 3). Each target's corpus grows in
# build-fuzz/fuzz/run/TARGET/corpus from the seeds; an input that crashes, hangs or
# allocates past the bounds is kept under fuzz/crashes/TARGET/. Exits 1 when any did.
set -euo pipefail
cd "$(dirname "$0")/.."
target=${1:-all}
seconds=${2:-60}
jobs=${GP25_FUZZ_JOBS:-3}
./scripts/deps.sh
command -v clang++ >/dev/null || { echo "fuzz.sh: clang++ is needed" >&2; exit 1; }
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGP25_FUZZ=ON \
  -DGP25_BENCH=OFF >/dev/null
cmake --build build-fuzz -j "${GP25_FUZZ_BUILD_JOBS:-$jobs}" --target fuzz_all >/dev/null

if [ "$target" = all ]; then
  targets=$(cd build-fuzz/bin && ls fuzz_* | sed 's/^fuzz_//')
else
  [ -x "build-fuzz/bin/fuzz_$target" ] || { echo "fuzz.sh: no target $target" >&2; exit 1; }
  targets=$target
fi

run_one() {
  local t=$1 seconds=$2 root=$PWD
  local work=$root/build-fuzz/fuzz/run/$t
  mkdir -p "$work/corpus" "$root/fuzz/crashes/$t"
  # The targets write their inputs as files into a prefix folder: in memory when it can be.
  local tmp
  tmp=$(mktemp -d /dev/shm/gp25-fuzz-XXXXXX 2>/dev/null || mktemp -d "$work/tmp-XXXXXX")
  # AddressSanitizer's quarantine of freed blocks (256 MB by default) would count against
  # the memory bound; a script that never yields may take seconds under the sanitizers.
  local rc=0
  (cd "$work" && TMPDIR=$tmp GP25_BACKEND=headless \
    ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1:quarantine_size_mb=64 \
    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    "$root/build-fuzz/bin/fuzz_$t" -max_total_time="$seconds" -rss_limit_mb=512 -malloc_limit_mb=256 \
      -timeout=25 -print_final_stats=1 -artifact_prefix="$root/fuzz/crashes/$t/" \
      "$work/corpus" "$root/build-fuzz/fuzz/corpus/$t" >"$work/log" 2>&1) || rc=$?
  rm -rf "$tmp"
  local last execs cov
  last=$(grep -E '^#[0-9]+.*(DONE|cov:)' "$work/log" | tail -1 || true)
  execs=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$work/log")
  cov=$(echo "$last" | sed -n 's/.*cov: \([0-9]*\) ft: \([0-9]*\).*/cov \1 ft \2/p')
  if [ "$rc" -eq 0 ]; then
    echo "$t: ok, ${seconds} s, ${execs:-?} exec/s, ${cov:-no coverage line}"
  else
    echo "$t: FOUND something (exit $rc), inputs in fuzz/crashes/$t/, log in $work/log"
    grep -E 'ERROR|SUMMARY|==[0-9]+==' "$work/log" | head -5 | sed 's/^/  /'
    return 1
  fi
}
export -f run_one

status=0
printf '%s\n' $targets | xargs -P "$jobs" -I{} bash -c 'run_one "$@"' _ {} "$seconds" || status=1
exit $status
