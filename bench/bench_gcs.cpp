// Unpacking a full-size menu image must stay far below one frame.
#include <benchmark/benchmark.h>

#include <vector>

#include "services/gcs.h"
#include "tools/gcswriter.h"

static void BM_GcsDecode(benchmark::State& state) {
  std::vector<uint8_t> image(640 * 480);
  uint32_t x = 1;
  for (size_t i = 0; i < image.size(); i++) {
    x = x * 1103515245 + 12345;
    image[i] = (i % 640 < 320) ? uint8_t(i / 640) : uint8_t(x >> 28);
  }
  std::vector<uint8_t> packed = GCSencode(image.data(), image.size());
  // The buffer is larger than the 307200 bytes of the image, and the decoder is told its full
  // size; the throughput below counts the image's bytes alone.
  std::vector<uint8_t> out(512000);
  for (auto _ : state) {
    // Packing was done once above, so only the decoder is timed.
    long n = SYSdecodeGcs(out.data(), out.size(), packed.data(), packed.size());
    benchmark::DoNotOptimize(n);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(image.size()));
}
BENCHMARK(BM_GcsDecode);
