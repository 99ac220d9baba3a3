// A frame's trip to the screen must cost about what copying its bytes does: the
// present of the 640x480 8-bit primary (headless, and its conversion through the
// palette table alone) against a memcpy of the primary's 307,200 bytes, and
// full-screen blits against a memcpy between the same two surfaces. Every benchmark
// works on the same buffers, so anchor and benchmark meet the same memory. Beside
// them, for information, the present on the real backend (SDL with its dummy video
// driver, whose window is memory), as a player's frames go, and with the frames kept
// as a test of the real backend or --frames-out asks (what every present cost before
// frames were kept only where asked for).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "bench/benchkit.h"
#include "platform/backend.h"
#include "platform/display.h"
#include "platform/testing.h"

namespace {

constexpr size_t kFrameBytes = 640 * 480;

// The display open with a primary holding the picture under a palette of all colours,
// a buffer of the primary's size, and two off-screen surfaces of the screen's size:
// the source with a quarter of its pixels equal to its colour key. Headless, or on
// the real backend (sdl).
struct Scene {
  plat::Sandbox sb;
  const bool sdl;
  bool ok = true;
  plat::SurfaceRef primary, src, dst;
  std::vector<uint8_t> copy = std::vector<uint8_t>(kFrameBytes);
  std::vector<uint32_t> argb = std::vector<uint32_t>(kFrameBytes);
  uint32_t table[256];
  explicit Scene(bool real) : sdl(real) {
    if (sdl) {
      setenv("SDL_VIDEODRIVER", "dummy", 1);
      plat::shutdown();
      plat::Options o;
      o.prefix = sb.prefix();
      o.windowed = true;
      ok = plat::init(o, nullptr);
    }
    ok = ok && plat::displayOpen();
    primary = ok ? plat::createPrimary(false) : nullptr;
    if (!primary) {
      ok = false;
      return;
    }
    plat::PaletteEntry pe[256];
    for (int i = 0; i < 256; i++) pe[i] = {uint8_t(i), uint8_t(255 - i), uint8_t(i * 7), 0};
    primary->palette = plat::createPalette(pe);
    plat::paletteTable(*primary->palette, table);
    std::vector<uint8_t> pic = benchkit::picture();
    std::memcpy(primary->pixels->bytes.data(), pic.data(), pic.size());
    src = plat::createSurface(640, 480, 8, plat::Memory::System);
    dst = plat::createSurface(640, 480, 8, plat::Memory::System);
    uint32_t x = 3;
    for (size_t i = 0; i < kFrameBytes; i++) {
      x = x * 1103515245 + 12345;
      src->pixels->bytes[i] = (x >> 16) % 4 == 0 ? 0 : uint8_t(pic[i] | 1);
    }
    src->hasColorKey = true;
    src->colorKey = 0;
  }
  ~Scene() {
    primary.reset();
    plat::displayClose();
  }
};
// The scene a benchmark asks for, made afresh when the last one was of the other kind.
Scene& scene(bool sdl = false) {
  static std::unique_ptr<Scene> current;
  if (!current || current->sdl != sdl) {
    current.reset();
    current = std::make_unique<Scene>(sdl);
  }
  return *current;
}

void BM_MemcpyPrimary(benchmark::State& state) {
  Scene& s = scene();
  for (auto _ : state) {
    std::memcpy(s.copy.data(), s.primary->pixels->bytes.data(), kFrameBytes);
    benchmark::ClobberMemory();
  }
}

void BM_PresentHeadless(benchmark::State& state) {
  scene();
  for (auto _ : state) plat::presentPrimary();
}

// The real backend's present, the frames kept or not (range 1: kept).
void BM_PresentSdl(benchmark::State& state) {
  if (!scene(true).ok) {
    state.SkipWithError("no real backend");
    return;
  }
  plat::keepFrames(state.range(0) != 0);
  for (auto _ : state) plat::presentPrimary();
  plat::keepFrames(false);
}

void BM_ConvertToArgb(benchmark::State& state) {
  Scene& s = scene();
  for (auto _ : state) {
    plat::convertToArgb(*s.primary, s.table, s.argb.data(), 640 * 4);
    benchmark::ClobberMemory();
  }
}

// What only writing the conversion's 1,228,800 bytes costs, for comparison.
void BM_FillArgb(benchmark::State& state) {
  Scene& s = scene();
  for (auto _ : state) {
    std::memset(s.argb.data(), 0xFF, s.argb.size() * 4);
    benchmark::ClobberMemory();
  }
}

void BM_MemcpySurfaces(benchmark::State& state) {
  Scene& s = scene();
  for (auto _ : state) {
    std::memcpy(s.dst->pixels->bytes.data(), s.src->pixels->bytes.data(), kFrameBytes);
    benchmark::ClobberMemory();
  }
}

// A full-screen copy, opaque or keyed.
void BM_Blit(benchmark::State& state) {
  Scene& s = scene();
  uint32_t flags = state.range(0) ? uint32_t(plat::BLIT_KEYSRC) : 0u;
  for (auto _ : state) benchmark::DoNotOptimize(plat::blitFast(*s.dst, 0, 0, *s.src, nullptr, flags));
}

}  // namespace

BENCHMARK(BM_MemcpyPrimary);
BENCHMARK(BM_PresentHeadless);
BENCHMARK(BM_PresentSdl)->Arg(0)->Arg(1);
BENCHMARK(BM_ConvertToArgb);
BENCHMARK(BM_FillArgb);
BENCHMARK(BM_MemcpySurfaces);
BENCHMARK(BM_Blit)->Arg(0)->Arg(1);

int main(int argc, char** argv) {
  using benchkit::Want;
  static const benchkit::Ratio ratios[] = {
      {"BM_PresentHeadless", "BM_MemcpyPrimary", Want::AtMostTimes, 0},
      {"BM_PresentSdl/0", "BM_MemcpyPrimary", Want::AtMostTimes, 0},
      {"BM_PresentSdl/1", "BM_MemcpyPrimary", Want::AtMostTimes, 0},
      {"BM_PresentSdl/0", "BM_PresentSdl/1", Want::AtMostTimes, 0},
      {"BM_ConvertToArgb", "BM_MemcpyPrimary", Want::AtMostTimes, 4},
      {"BM_FillArgb", "BM_MemcpyPrimary", Want::AtMostTimes, 0},
      {"BM_Blit/0", "BM_MemcpySurfaces", Want::AtMostTimes, 1.2},
      {"BM_Blit/1", "BM_MemcpySurfaces", Want::AtMostTimes, 3},
  };
  return benchkit::runWithRatios(argc, argv, ratios, std::size(ratios));
}
