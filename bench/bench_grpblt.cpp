// The menu's blitters: a full-screen keyed 8-bit image into the 16-bit back buffer and
// a plain 16-bit copy, against memcpy of the back buffer's bytes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <iterator>
#include <vector>

#include "bench/benchkit.h"
#include "menu/grp.h"
#include "menu/grpblt.h"
#include "platform/testing.h"

namespace {

// Each benchmark builds its own set, outside the timed loop. The destructor's body runs before sb
// is destroyed, so the surfaces are released while the sandbox still exists.
struct Surfaces {
  plat::Sandbox sb;
  int image = -1, back16 = -1, copy16 = -1;
  Surfaces() {
    GRPinitSurfaces(plat::Hwnd(1));
    GrpParams p;
    p.depth = 8;
    p.colorKey = 0;
    GRPcreateSurface(&image, 640, 480, p);
    DibSurface* s = GRPsurface(image);
    // The products wrap to a byte: entry 100 becomes 100, 44, 188.
    for (int i = 0; i < 256; i++) s->colorTable[i] = {uint8_t(i), uint8_t(i * 3), uint8_t(i * 7), 0};
    // A quarter of the pixels keyed.
    for (size_t i = 0; i < size_t(640) * 480; i++) s->bits[i] = i % 4 == 0 ? 0 : uint8_t(i * 31 >> 3);
    // The same parameters are reused, so the depth and the key of the 8-bit image must both be
    // replaced before the 16-bit surfaces are created.
    p.depth = 16;
    p.colorKey = -1;
    GRPcreateSurface(&back16, 640, 480, p);
    GRPcreateSurface(&copy16, 640, 480, p);
  }
  ~Surfaces() { GRPtermSurfaces(); }
};

void BM_Memcpy16(benchmark::State& state) {
  std::vector<uint8_t> a(640 * 480 * 2, 1), b(a.size());
  for (auto _ : state) {
    std::memcpy(b.data(), a.data(), a.size());
    // Keeps the compiler from dropping a copy whose result is never read.
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_Memcpy16);

void BM_Keyed8To16(benchmark::State& state) {
  Surfaces s;
  for (auto _ : state) {
    GRPblt(s.back16, 0, 0, s.image, 0, 0, 640, 480, GRPBLT_KEY);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_Keyed8To16);

void BM_Plain16(benchmark::State& state) {
  Surfaces s;
  for (auto _ : state) {
    GRPblt(s.back16, 0, 0, s.copy16, 0, 0, 640, 480, 0);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_Plain16);

}  // namespace

int main(int argc, char** argv) {
  using benchkit::Want;
  // The names must match the registered benchmarks. If the memcpy took 50 microseconds, the keyed
  // blit could take 600 and the plain one 60.
  static const benchkit::Ratio ratios[] = {
      {"BM_Keyed8To16", "BM_Memcpy16", Want::AtMostTimes, 12},
      {"BM_Plain16", "BM_Memcpy16", Want::AtMostTimes, 1.2},
  };
  return benchkit::runWithRatios(argc, argv, ratios, std::size(ratios));
}
