// The 3D game's present of its 640x480 16-bit primary (headless, 5-6-5 and 5-5-5)
// must cost about what copying the frame's bytes does.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "platform/ddraw.h"
#include "platform/testing.h"

namespace {

void presentOf(benchmark::State& state, const plat::PixelFormat& format) {
  plat::Sandbox sb;
  plat::ddSetDisplayFormat(format);
  plat::ddOpen();
  plat::DDSurfaceRef p = plat::ddCreatePrimary(0, false);
  for (size_t i = 0; i < p->pixels.size(); i++) p->pixels[i] = uint8_t(i * 7 + (i >> 9));
  for (auto _ : state) plat::ddPresent();
  plat::ddClose();
}

void BM_Present16Rgb565(benchmark::State& state) { presentOf(state, plat::kRgb565); }
void BM_Present16Rgb555(benchmark::State& state) { presentOf(state, plat::kRgb555); }

void BM_MemcpyFrame16(benchmark::State& state) {
  std::vector<uint8_t> a(640 * 480 * 2, 1), b(a.size());
  for (auto _ : state) {
    std::memcpy(b.data(), a.data(), a.size());
    benchmark::ClobberMemory();
  }
}

}  // namespace

BENCHMARK(BM_Present16Rgb565);
BENCHMARK(BM_Present16Rgb555);
BENCHMARK(BM_MemcpyFrame16);
