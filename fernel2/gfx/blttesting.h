#pragma once
// For the blend tests: a fresh prefix, the 2D builds, a started DGL on the 640x480
// screen, a small test palette taken by the blend set-up, and the blend tables and
// switches back at their start (they are the module's globals).
#include <gtest/gtest.h>

#include <cstring>

#include "engine/fld.h"
#include "engine/mth.h"
#include "fernel2/gfx/bltcube.h"
#include "fernel2/gfx/gfxtesting.h"
#include "fernel2/gfx/scr.h"
#include "platform/debug.h"
#include "platform/testing.h"

// Colours of the test palette (the rest of it black).
constexpr uint8_t kOrange = 20;  // (200, 100, 40)
constexpr uint8_t kWhite = 21;   // (255, 255, 255)
constexpr uint8_t kBlue = 22;    // (16, 32, 64)
constexpr uint8_t kGray = 23;    // (128, 128, 128)
constexpr uint8_t kKey = 10;     // the sheets' colour key

struct BltScreen {
  plat::Sandbox sb;
  GfxScreen screen;
  BltScreen() {
    FLDsetBuild(FLD_BUILD_2D);
    MTHsetBuild(MTH_BUILD_FERNEL);
    clearTables();
    plat::PaletteEntry pal[256] = {};
    pal[kOrange] = {200, 100, 40, 0};
    pal[kWhite] = {255, 255, 255, 0};
    pal[kBlue] = {16, 32, 64, 0};
    pal[kGray] = {128, 128, 128, 0};
    DGLsetPalette(0, 256, pal);
    bltSetup();
    plat::clearDebugLog();
  }
  ~BltScreen() {
    bltPollCube(1);
    bltCubeWorkerHook = nullptr;
    bltCubeNoThread = false;
    clearTables();
    FLDsetBuild(FLD_BUILD_3D);
    MTHsetBuild(MTH_BUILD_KYR);
  }
  static void clearTables() {
    std::memset(bltCube, 0, sizeof bltCube);
    for (uint8_t* t : {bltMixAdd, bltMixAddHalf, bltMixAddQuarter, bltMixAverage, bltMixAverageAdd})
      std::memset(t, 0, BLT_MIX_SIZE);
    std::memset(bltLuma, 0, sizeof bltLuma);
    std::memset(scrCurPal, 0, sizeof(plat::PaletteEntry) * 256);
    bltEnabled = 1;
    bltMapped = 1;
  }
  // A mapped system-memory surface of one colour, keyed with kKey.
  static void sheet(int n, int w, int h, uint8_t fill) {
    ASSERT_EQ(DGLcreateSurface(n, w, h, DGL_SYSTEM | DGL_8BIT, kKey), 1);
    plat::Surface& s = *DGLsurface(n)->ddSurface;
    for (int y = 0; y < h; y++) std::memset(s.row(y), fill, size_t(s.pitch));
    DGLmapSurface(n);
  }
  static uint8_t& px(int n, int x, int y) { return DGLsurface(n)->ddSurface->row(y)[x]; }
};
