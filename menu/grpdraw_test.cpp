/*
 * These tests check the outline drawing by reading a 16-bit surface's memory, and the palette by
 * inspecting the composed entries and the headless backend's record of realised palettes. The
 * drawing and palette state outlives a single test, so the fixture resets it each time. Screen
 * depth is switched through the backend to reach both the refusing and the realising paths.
 */
#include "menu/grpdraw.h"

#include <gtest/gtest.h>

#include "menu/grp.h"
#include "platform/backend/headless/headless_gdi.h"
#include "platform/testing.h"

namespace {

class GrpDraw : public ::testing::Test {
 protected:
  void SetUp() override { GRPinitSurfaces(plat::Hwnd(1)); }
  void TearDown() override {
    // Drawing ends before the surfaces go, because restoring the pen and brush needs the surface's
    // memory DC, also when an assertion stops a test halfway.
    GRPendDraw();
    GRPreleasePalette();
    GRPtermSurfaces();
  }
  plat::Sandbox sb;
};

int make8() {
  GrpParams p;
  p.depth = 8;
  int n = -1;
  EXPECT_TRUE(GRPcreateSurface(&n, 2, 2, p));
  return n;
}

// A table of `count` distinct colours from `base` on, none black or white.
void fill(int slot, int base, int count) {
  // Red holds the low byte of the running number and green the high byte; the fixed blue 7 keeps a
  // colour from being black or white.
  for (int i = 0; i < count; i++)
    GRPsurface(slot)->colorTable[i] = {7, uint8_t((base + i) >> 8), uint8_t(base + i), 0};
}

int paletteUsed() {
  int n = 0;
  for (const auto& e : GRPpalette().entries) n += e.red + e.green + e.blue != 0;
  return n;
}

}  // namespace

TEST_F(GrpDraw, OutlinesPixelByPixel) {
  GrpParams p;
  p.depth = 16;
  int n = -1;
  ASSERT_TRUE(GRPcreateSurface(&n, 8, 6, p));
  const DibSurface* s = GRPsurface(n);
  GRPsetPenBrush({255, 0, 0}, {0, 0, 255});  // not drawing: ignored
  GRPbeginDraw(s->memoryDc);
  GRPsetPenBrush({0, 255, 0}, {0, 0, 255});
  // A second pair replaces the first, so the outline must come out red (0x7C00), not green.
  GRPsetPenBrush({255, 0, 0}, {0, 0, 255});
  GRPframeRect(2, 1, 4, 3);
  GRPendDraw();
  GRPframeRect(0, 0, 8, 6);  // not drawing: ignored
  for (int y = 0; y < 6; y++)
    for (int x = 0; x < 8; x++) {
      // The rows are stored bottom-up: row 0 of the six starts five row lengths after bits.
      const uint8_t* px = s->bits + int64_t(5 - y) * -s->stride + x * 2;
      // Columns 2 to 5 and rows 1 to 3 are covered; the inside, (3, 2) and (4, 2), stays 0 because
      // the brush fills nothing.
      bool edge = x >= 2 && x <= 5 && y >= 1 && y <= 3 && (x == 2 || x == 5 || y == 1 || y == 3);
      EXPECT_EQ(px[0] | px[1] << 8, edge ? 0x7C00 : 0) << x << "," << y;
    }
}

TEST_F(GrpDraw, MergesSkipBlackWhiteAndWhatIsPresentAndStopWhenFull) {
  EXPECT_FALSE(GRPresetPalette());
  EXPECT_EQ(GRPgetError(), GRPERR_NOT_STARTED);
  EXPECT_FALSE(GRPmergeColors(0, 0, 256));
  EXPECT_EQ(GRPgetError(), GRPERR_NOT_STARTED);
  plat::GdiDc* w = plat::getWindowDc(plat::Hwnd(1));
  GRPsetPaletteDc(w);
  ASSERT_TRUE(GRPresetPalette());
  int bw = make8();
  GRPsurface(bw)->colorTable[1] = {255, 255, 255, 0};
  EXPECT_TRUE(GRPmergeColors(bw, 0, 256));
  EXPECT_EQ(paletteUsed(), 0);
  EXPECT_FALSE(GRPmergeColors(77, 0, 256));
  EXPECT_EQ(GRPgetError(), GRPERR_NO_SOURCE);
  int a = make8(), b = make8();
  fill(a, 1, 150);
  fill(b, 1000, 150);
  EXPECT_TRUE(GRPmergeColors(a, 0, 150));
  EXPECT_TRUE(GRPmergeColors(a, 0, 150));
  EXPECT_EQ(paletteUsed(), 150);
  EXPECT_EQ(GRPpalette().entries[0].red, 1);  // in order, from entry 0
  // After 150 entries there is room for 106, so colours 1000 to 1105 fit and the last lands in
  // entry 255.
  EXPECT_TRUE(GRPmergeColors(b, 0, 150));
  EXPECT_EQ(GRPgetError(), GRPERR_PALETTE_FULL);
  EXPECT_EQ(paletteUsed(), 256);
  EXPECT_EQ(GRPpalette().entries[255].red, uint8_t(1000 + 105));
  // A range past the table is cut to it.
  ASSERT_TRUE(GRPresetPalette());
  // Table entries 140 to 149 are the ten coloured ones in the cut range.
  EXPECT_TRUE(GRPmergeColors(a, 140, 1000));
  EXPECT_EQ(GRPgetError(), GRPERR_OK);
  EXPECT_EQ(paletteUsed(), 10);
  // The cut leaves entries 0 and 1, two colours not yet present.
  EXPECT_TRUE(GRPmergeColors(a, -5, 7));
  EXPECT_EQ(paletteUsed(), 12);
  EXPECT_TRUE(GRPmergeColors(a, 400, 5));
  EXPECT_EQ(paletteUsed(), 12);
  plat::releaseWindowDc(w);
}

TEST_F(GrpDraw, RealisingAtEachDepth) {
  plat::GdiDc* w = plat::getWindowDc(plat::Hwnd(1));
  GRPsetPaletteDc(w);
  // Releasing keeps the DC, so at 8 bits the missing set flag is what makes realising fail.
  GRPreleasePalette();
  plat::headless::setScreenDepth(8);
  EXPECT_FALSE(GRPrealizePalette(1));
  EXPECT_EQ(GRPgetError(), GRPERR_NOT_STARTED);
  GRPsetPaletteDc(w);
  GRPresetPalette();
  int a = make8();
  fill(a, 1, 3);
  GRPmergeColors(a, 0, 3);
  for (int depth : {32, 16}) {
    plat::headless::setScreenDepth(depth);
    EXPECT_TRUE(GRPrealizePalette(1));
    EXPECT_EQ(GRPgetError(), GRPERR_DEPTH);
  }
  EXPECT_TRUE(plat::headless::realizedPalettes().empty());
  plat::headless::setScreenDepth(8);
  EXPECT_TRUE(GRPrealizePalette(0));
  EXPECT_EQ(GRPgetError(), GRPERR_OK);
  // Changing table entry 0 to red 50 adds a fourth colour at palette entry 3. The second
  // realisation must carry it, while the first record still shows 0 there.
  fill(a, 50, 1);
  GRPmergeColors(a, 0, 1);
  EXPECT_TRUE(GRPrealizePalette(1));
  const auto& r = plat::headless::realizedPalettes();
  ASSERT_EQ(r.size(), 2u);
  EXPECT_FALSE(r[0].forceBackground);
  EXPECT_EQ(r[0].entries.size(), 256u);
  EXPECT_EQ(r[0].entries[2].red, 3);
  EXPECT_EQ(r[0].entries[3].red, 0);
  EXPECT_TRUE(r[1].forceBackground);
  EXPECT_EQ(r[1].entries[3].red, 50);
  GRPreleasePalette();
  // Released and on a deep screen, the call still reports success with the depth error, since
  // depth is tested first.
  plat::headless::setScreenDepth(32);
  EXPECT_TRUE(GRPrealizePalette(1));
  EXPECT_EQ(GRPgetError(), GRPERR_DEPTH);
  plat::releaseWindowDc(w);
}
