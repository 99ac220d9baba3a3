// A frame's trip to the screen must cost about what copying its bytes does: the
// present of the 640x480 8-bit primary (headless, and its conversion through the
// palette table alone), full-screen blits, and the 2D game's copy of its back buffer
// to the screen, each against a memcpy of the same 307,200 bytes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "bench/benchkit.h"
#include "fernel2/gfx/dgl.h"
#include "platform/display.h"
#include "platform/testing.h"

namespace {

constexpr size_t kFrameBytes = 640 * 480;

// The display open with a primary holding the picture and a palette of all colours.
struct Screen {
  plat::Sandbox sb;
  plat::SurfaceRef primary;
  Screen() {
    plat::displayOpen();
    primary = plat::createPrimary(false);
    plat::PaletteEntry pe[256];
    for (int i = 0; i < 256; i++) pe[i] = {uint8_t(i), uint8_t(255 - i), uint8_t(i * 7), 0};
    primary->palette = plat::createPalette(pe);
    std::vector<uint8_t> pic = benchkit::picture();
    std::memcpy(primary->pixels->bytes.data(), pic.data(), pic.size());
  }
  ~Screen() { plat::displayClose(); }
};

void BM_PresentHeadless(benchmark::State& state) {
  Screen s;
  for (auto _ : state) plat::presentPrimary();
}

void BM_ConvertToArgb(benchmark::State& state) {
  Screen s;
  uint32_t table[256];
  plat::paletteTable(*s.primary->palette, table);
  std::vector<uint32_t> out(kFrameBytes);
  for (auto _ : state) {
    plat::convertToArgb(*s.primary, table, out.data(), 640 * 4);
    benchmark::ClobberMemory();
  }
}

// Two off-screen surfaces of the screen's size: the source with a quarter of its
// pixels equal to its colour key.
struct Pair {
  plat::SurfaceRef src = plat::createSurface(640, 480, 8, plat::Memory::System);
  plat::SurfaceRef dst = plat::createSurface(640, 480, 8, plat::Memory::System);
  Pair() {
    std::vector<uint8_t> pic = benchkit::picture();
    uint32_t x = 3;
    for (size_t i = 0; i < kFrameBytes; i++) {
      x = x * 1103515245 + 12345;
      src->pixels->bytes[i] = (x >> 16) % 4 == 0 ? 0 : uint8_t(pic[i] | 1);
    }
    src->hasColorKey = true;
    src->colorKey = 0;
  }
};

// The anchor: memcpy between the same two surfaces' pixels.
void BM_Memcpy(benchmark::State& state) {
  Screen s;
  Pair p;
  for (auto _ : state) {
    std::memcpy(p.dst->pixels->bytes.data(), p.src->pixels->bytes.data(), kFrameBytes);
    benchmark::ClobberMemory();
  }
}

// A full-screen copy, opaque or keyed.
void BM_Blit(benchmark::State& state) {
  Screen s;
  Pair p;
  uint32_t flags = state.range(0) ? uint32_t(plat::BLIT_KEYSRC) : 0u;
  for (auto _ : state) benchmark::DoNotOptimize(plat::blitFast(*p.dst, 0, 0, *p.src, nullptr, flags));
}

// One frame of the 2D game: the back buffer copied to the screen, then the frame's end.
void BM_DglBackBufferToScreen(benchmark::State& state) {
  plat::Sandbox sb;
  DGLsetMainWindow(&sb);
  DGLinit(0);
  DGLsetScreenMode(nullptr, 2);
  int32_t src[2] = {0, 0};
  DglRect all{0, 0, 640, 480};
  for (auto _ : state) {
    benchmark::DoNotOptimize(DGLbltPrimaryEx(src, &all));
    plat::presentIfChanged();
  }
  DGLrelease();
}

}  // namespace

BENCHMARK(BM_Memcpy);
BENCHMARK(BM_PresentHeadless);
BENCHMARK(BM_ConvertToArgb);
BENCHMARK(BM_Blit)->Arg(0)->Arg(1);
BENCHMARK(BM_DglBackBufferToScreen);

int main(int argc, char** argv) {
  using benchkit::Want;
  static const benchkit::Ratio ratios[] = {
      {"BM_PresentHeadless", "BM_Memcpy", Want::AtMostTimes, 0},
      {"BM_ConvertToArgb", "BM_Memcpy", Want::AtMostTimes, 4},
      {"BM_Blit/0", "BM_Memcpy", Want::AtMostTimes, 1.2},
      {"BM_Blit/1", "BM_Memcpy", Want::AtMostTimes, 3},
      {"BM_DglBackBufferToScreen", "BM_Memcpy", Want::AtMostTimes, 0},
  };
  return benchkit::runWithRatios(argc, argv, ratios, std::size(ratios));
}
