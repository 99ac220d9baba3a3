// The software blitters over the whole 640x480 screen, one family a benchmark, each
// unscaled and stretched (a half-size sheet doubled): a frame's blends must leave
// most of a 16 ms frame to the rest of the game.
#include <benchmark/benchmark.h>

#include <cstring>
#include <functional>

#include "fernel2/gfx/blt.h"
#include "fernel2/gfx/bltcube.h"
#include "platform/testing.h"

namespace {

using Blit = std::function<int(int, const DglRect*, int, const DglRect*)>;

// Fills surfaces 1 and 2 once, then times only the blit from 1 to 2. The benchmark's first
// argument picks the callable, so every registration that ends here needs an Arg.
void fullScreen(benchmark::State& state, const Blit& plain, const Blit& str) {
  plat::Sandbox sb;
  DGLsetMainWindow(&sb);
  DGLinit(0);
  DGLsetScreenMode(nullptr, 2);
  plat::PaletteEntry pal[256];
  for (int i = 0; i < 256; i++) pal[i] = {uint8_t(i), uint8_t(i * 7), uint8_t(i * 13), 0};
  DGLsetPalette(0, 256, pal);
  // Values stay within 10 to 245, and the factor n makes the two sheets differ: at x 100, y 50
  // surface 1 holds 10 + 350 % 236 = 124 and surface 2 holds 174.
  for (int n : {1, 2}) {
    DGLcreateSurface(n, 640, 480, DGL_SYSTEM | DGL_8BIT, 10);
    plat::Surface& s = *DGLsurface(n)->ddSurface;
    for (int y = 0; y < 480; y++)
      for (int x = 0; x < 640; x++) s.row(y)[x] = uint8_t(10 + (x * 3 + y * n) % 236);
  }
  bltSetup();
  bltMakeCube();
  bltMakeMixTables();
  bool stretched = state.range(0) != 0;
  // Stretched reads just the top left 320x240 of surface 1, so both variants write the same
  // 640x480 pixels and their item rates compare directly.
  DglRect src{0, 0, stretched ? 320 : 640, stretched ? 240 : 480}, dst{0, 0, 640, 480};
  // Surface 2 isn't refilled between turns, so a blend works on what the turn before left there.
  for (auto _ : state) benchmark::DoNotOptimize((stretched ? str : plain)(1, &src, 2, &dst));
  state.SetItemsProcessed(int64_t(state.iterations()) * 640 * 480);
  DGLrelease();
}

// The call texts are pasted into lambdas, so they must name their arguments a, r, b and q: source
// surface and rectangle, then destination surface and rectangle.
#define BLT_FAMILY(name, plainCall, strCall)                                                          \
  void BM_##name(benchmark::State& state) {                                                          \
    fullScreen(state, [](int a, const DglRect* r, int b, const DglRect* q) { return plainCall; },  \
               [](int a, const DglRect* r, int b, const DglRect* q) { return strCall; });          \
  }                                                                                                  \
  BENCHMARK(BM_##name)->ArgName("stretched")->Arg(0)->Arg(1)

BLT_FAMILY(Harf, bltHarf(a, r, b, q, 20), bltHarfStr(a, r, b, q, 20));
BLT_FAMILY(Add, bltAdd(a, r, b, q, 40), bltAddStr(a, r, b, q, 40));
BLT_FAMILY(AddMix, bltAddMix(a, r, b, q, 3), bltAddMixStr(a, r, b, q, 3));
BLT_FAMILY(Sub, bltSub(a, r, b, q, 40), bltSubStr(a, r, b, q, 40));
BLT_FAMILY(Alpha, bltAlpha(a, r, b, q, 0x4080C0, 20), bltAlphaStr(a, r, b, q, 0x4080C0, 20));
BLT_FAMILY(Rnd, bltRnd(a, r, b, q, 40), bltRndStr(a, r, b, q, 40));
BLT_FAMILY(Dark, bltDark(a, r, b, q, 40), bltDarkStr(a, r, b, q, 40));
BLT_FAMILY(Gray, bltGray(a, r, b, q), bltGrayStr(a, r, b, q));

// This call takes no source, so both callables are the same and only the unstretched variant is
// registered.
void BM_Down(benchmark::State& state) {
  fullScreen(state, [](int, const DglRect*, int b, const DglRect* q) { return bltDown(b, 0xC08040, q); },
             [](int, const DglRect*, int b, const DglRect* q) { return bltDown(b, 0xC08040, q); });
}
BENCHMARK(BM_Down)->ArgName("stretched")->Arg(0);

}  // namespace
