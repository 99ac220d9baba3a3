// One drawn frame of a full pool must leave most of a 16 ms frame to the game: the
// world-to-screen pass, building and sorting the draw list of 4000 actors, and the
// full-screen copies of the back buffer and a blend table build.
#include <benchmark/benchmark.h>

#include "engine/act.h"
#include "engine/bld.h"
#include "engine/spc.h"
#include "fernel2/gfx/actdraw.h"
#include "platform/display.h"
#include "platform/testing.h"

namespace {
void idle(ActRecord*) {}
}  // namespace

static void BM_DrawListOfAFullPool(benchmark::State& state) {
  plat::Sandbox sb;
  SPCreset();
  BLDselect(BLD_FERNEL2, BLD_ACTORS);
  ACTinit();
  uint32_t x = 1;
  for (int i = 0; i < 4000; i++) {
    ActRecord* a = ACTcreate(idle, i % 8);
    x = x * 1103515245 + 12345;
    a->flags = ACT_DRAWN;
    a->attr = ATTR_WORLD;
    a->pos[1] = int32_t(x >> 8);
  }
  for (auto _ : state) {
    ACTcalcScreenPos();
    ACTbuildDrawList();
    ACTsortDrawList();
    benchmark::DoNotOptimize(actDrawList[0]);
  }
  BLDselect(BLD_KYR4_1, BLD_ACTORS);
  SPCreset();
}
BENCHMARK(BM_DrawListOfAFullPool);

static void BM_BackBufferToScreen(benchmark::State& state) {
  plat::Sandbox sb;
  DGLsetMainWindow(&sb);
  DGLinit(0);
  DGLsetScreenMode(nullptr, 2);
  int32_t src[2] = {0, 0};
  DglRect all{0, 0, 640, 480};
  // The copy and the frame's end, where the screen is presented.
  for (auto _ : state) {
    benchmark::DoNotOptimize(DGLbltPrimaryEx(src, &all));
    plat::presentIfChanged();
  }
  DGLrelease();
}
BENCHMARK(BM_BackBufferToScreen);

static void BM_AlphaTable(benchmark::State& state) {
  plat::Sandbox sb;
  DGLsetMainWindow(&sb);
  DGLinit(0);
  DglAlphaEntry ap[256];
  for (int i = 0; i < 256; i++) ap[i] = {uint8_t(i), uint8_t(i * 7), uint8_t(i * 13), uint8_t(i >= 10 && i < 246 ? 3 : 0)};
  DGLsetAlphaPalette(ap);
  DGLcreateAlpha(0, 50);
  for (auto _ : state) benchmark::DoNotOptimize(DGLsetAlpha(0, 50));
  DGLrelease();
}
BENCHMARK(BM_AlphaTable);
