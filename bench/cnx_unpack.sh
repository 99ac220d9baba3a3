#!/usr/bin/env bash
# disctool's "cnx unpack" of a large image against gzip -d of the same bytes, each as
# a whole process (start-up, reading, decoding, writing the file): the fastest of
# several runs of each, taken in turn so that a busy machine slows both alike. The
# files are kept in memory where they can be (/dev/shm), as gzip does not flush its
# output to the disc and disctool's replacement of a file does. Ends with a line as
# the benchmark programs print it:
#   ratio cnx_unpack/<MB>MB gzip_d/<MB>MB <speed> speed>= 2.00 ok|MISSED
# usage: bench/cnx_unpack.sh [BUILD] [MEGABYTES] [RUNS]   (build, 96, 7)
set -euo pipefail
build=${1:-build}
mb=${2:-96}
runs=${3:-7}
disctool=$build/bin/disctool
work=$(mktemp -d /dev/shm/gp25-unpack-XXXXXX 2>/dev/null || mktemp -d)
trap 'rm -rf "$work"' EXIT

# The data: the sample disc's files (pictures, scripts, sound, movies; its CNX
# images unpacked) one after the other, over and over, up to the size.
"$disctool" disc "$work/disc" >/dev/null
: >"$work/once"
while read -r f; do
  case "$f" in
    *.cnx) "$disctool" cnx unpack "$f" "$work/one" && cat "$work/one" >>"$work/once" ;;
    *) cat "$f" >>"$work/once" ;;
  esac
done < <(find "$work/disc" -type f | LC_ALL=C sort)
want=$((mb << 20))
: >"$work/data"
while [ "$(stat -c %s "$work/data")" -lt "$want" ]; do cat "$work/once" >>"$work/data"; done
truncate -s "$want" "$work/data"
"$disctool" cnx pack "$work/data" "$work/data.cnx"
gzip -6 -c "$work/data" >"$work/data.gz"
rm -rf "$work/disc"
echo "bytes data $(stat -c %s "$work/data") cnx $(stat -c %s "$work/data.cnx") gzip $(stat -c %s "$work/data.gz")"

# Wall-clock nanoseconds of one run of the command.
run() {
  local start end
  start=$(date +%s%N)
  "$@"
  end=$(date +%s%N)
  echo $((end - start))
}
unpack() { "$disctool" cnx unpack "$work/data.cnx" "$work/out.cnx"; }
gunzip() { gzip -d -c "$work/data.gz" >"$work/out.gz"; }
best_cnx="" best_gz=""
for _ in $(seq "$runs"); do
  t=$(run unpack)
  if [ -z "$best_cnx" ] || [ "$t" -lt "$best_cnx" ]; then best_cnx=$t; fi
  t=$(run gunzip)
  if [ -z "$best_gz" ] || [ "$t" -lt "$best_gz" ]; then best_gz=$t; fi
done
cmp -s "$work/out.cnx" "$work/data" || { echo "cnx unpack: the output differs from the data"; exit 1; }
cmp -s "$work/out.gz" "$work/data" || { echo "gzip -d: the output differs from the data"; exit 1; }

echo "seconds cnx_unpack $(awk -v t="$best_cnx" 'BEGIN { printf "%.3f", t / 1e9 }')"
echo "seconds gzip_d $(awk -v t="$best_gz" 'BEGIN { printf "%.3f", t / 1e9 }')"
awk -v c="$best_cnx" -v g="$best_gz" -v mb="$mb" 'BEGIN {
  speed = g / c
  printf "ratio cnx_unpack/%dMB gzip_d/%dMB %.2f speed>= 2.00 %s\n", mb, mb, speed, (speed >= 2 ? "ok" : "MISSED")
}'
