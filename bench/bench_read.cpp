// disctool reads its inputs whole; a large archive must cost about what copying its
// bytes into a new buffer does, so that reading never outweighs decoding: the read
// of a 32 MB file (in the page cache) against a copy of the same bytes into a fresh
// vector (sized, then filled), at most three times its time.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench/benchkit.h"
#include "platform/testing.h"
#include "tools/disctool/disctool.h"

namespace {

constexpr size_t kFileBytes = 32u << 20;

// The file in a sandbox of its own, written once; its bytes kept for the anchor.
struct Input {
  plat::Sandbox sb;
  std::string path = sb.scratch() + "/big.bin";
  std::string bytes = std::string(kFileBytes, 0);
  Input() {
    uint32_t x = 7;
    for (char& c : bytes) x = x * 1103515245u + 12345u, c = char(x >> 24);
    if (!plat::writeHostFile(path, bytes)) std::fprintf(stderr, "cannot write %s\n", path.c_str());
  }
};
Input& input() {
  static Input in;
  return in;
}

void BM_CopyIntoNewVector(benchmark::State& state) {
  const std::string& b = input().bytes;
  for (auto _ : state) {
    std::vector<uint8_t> v(b.size());
    std::memcpy(v.data(), b.data(), b.size());
    benchmark::DoNotOptimize(v.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kFileBytes));
}

void BM_ReadWholeFile(benchmark::State& state) {
  for (auto _ : state) {
    std::vector<uint8_t> fresh;
    if (!dtReadFile(input().path, fresh) || fresh.size() != kFileBytes) state.SkipWithError("short read");
    benchmark::DoNotOptimize(fresh.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kFileBytes));
}

}  // namespace

BENCHMARK(BM_CopyIntoNewVector)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadWholeFile)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  using benchkit::Want;
  static const benchkit::Ratio ratios[] = {
      {"BM_ReadWholeFile", "BM_CopyIntoNewVector", Want::AtMostTimes, 3},
  };
  return benchkit::runWithRatios(argc, argv, ratios, std::size(ratios));
}
