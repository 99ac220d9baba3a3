// The blend draw callbacks: gates, the plain draws at 256 and with effects off, the
// direct and work-surface paths, the scaled path with its clipping, and an actor half
// off the left edge.
#include "fernel2/gfx/actblend.h"

#include <string>

#include "fernel2/gfx/blttesting.h"
#include "fernel2/gfx/utl.h"

namespace {

constexpr uint8_t kMark = 99;
int cell(int r5, int g5, int b5) { return r5 * 1024 + g5 * 32 + b5; }

struct Blend : BltScreen {
  Blend() {
    DGLmapSurface(DGL_BACK);
    fillBack(kBlue);
    // A 4x4 orange cel with a key pixel in its last corner.
    sheet(1, 4, 4, kOrange);
    px(1, 3, 3) = kKey;
    EXPECT_EQ(UTLsetGrid(1, 4, 4), 1);
  }
  static void fillBack(uint8_t v) {
    DglRect all{0, 0, 640, 480};
    DGLfill(DGL_BACK, &all, v);
  }
  static void tables() {
    clearTables();
    bltLuma[kOrange] = 3;
    bltMixAdd[kOrange * 256 + kBlue] = 51;
    bltMixAverage[kOrange * 256 + kBlue] = 52;
    bltMixAdd[kKey * 256 + kBlue] = 56;
  }
  static ActRecord actor(ActDrawFn, int32_t blend, uint32_t color, int32_t x = 100, int32_t y = 50) {
    ActRecord a{};
    a.chr = 1u << 16;
    a.scrX = x * 65536;
    a.scrY = y * 65536;
    a.scaleX = a.scaleY = 0x10000;
    a.blend = blend;
    a.blendColor = color;
    a.drawRect[2] = a.drawRect[3] = 2;
    return a;
  }
  static uint8_t back(int x, int y) { return px(DGL_BACK, x, y); }
};

struct Case {
  const char* what;
  ActDrawFn fn;
  int32_t blend;
  uint32_t color;
  int cube;      // the cube cell the blend lands on (marked), or -1
  int value;     // else the index at the cel's first pixel, -1 the background left alone
  int keyPixel;  // the index at the cel's key pixel, -1 the background left alone
};

void run(const Case& k, const char* how) {
  uint32_t enabled = bltEnabled, mapped = bltMapped;
  Blend::tables();
  bltEnabled = enabled;
  bltMapped = mapped;
  if (k.cube >= 0) bltCube[k.cube] = kMark;
  Blend::fillBack(kBlue);
  ActRecord a = Blend::actor(k.fn, k.blend, k.color);
  uint32_t r = k.fn(&a);
  int want = k.cube >= 0 ? kMark : k.value < 0 ? kBlue : k.value;
  EXPECT_EQ(Blend::back(100, 50), want) << k.what << " " << how;
  EXPECT_EQ(Blend::back(103, 53), k.keyPixel < 0 ? kBlue : k.keyPixel) << k.what << " " << how;
  EXPECT_EQ(Blend::back(99, 50), kBlue) << k.what << " " << how;
  if (k.cube < 0 && k.value < 0) {
    EXPECT_EQ(r, 1u) << k.what << " " << how;
  }
}

}  // namespace

TEST(ActBlend, CallbacksOnBothPaths) {
  Blend t;
  const Case cases[] = {
      {"Half 3 draws nothing", ACTdrawHalf, 3, 0, -1, -1, -1},
      {"Half 4 blends at level 1", ACTdrawHalf, 4, 0, cell(2, 3, 7), 0, -1},
      {"Half 256 is a plain sprite", ACTdrawHalf, 256, 0, -1, kOrange, -1},
      {"Half 300 blends at 63", ACTdrawHalf, 300, 0, cell(24, 12, 4), 0, -1},
      {"Add 2 draws nothing", ACTdrawAdd, 2, 0, -1, -1, -1},
      {"Add 128", ACTdrawAdd, 128, 0, cell(14, 10, 10), 0, -1},
      {"Sub 3 draws nothing", ACTdrawSub, 3, 0, -1, -1, -1},
      {"Sub 64", ACTdrawSub, 64, 0, cell(0, 1, 6), 0, -1},
      {"Dark 0 draws nothing", ACTdrawDark, 0, 0, -1, -1, -1},
      {"Dark 252", ACTdrawDark, 252, 0, cell(24, 12, 4), 0, -1},
      {"AddMix 0 averages", ACTdrawAddMix, 0, 0, -1, 52, -1},
      {"AddMix 5 adds, key pixels too", ACTdrawAddMix, 5, 0, -1, 51, 56},
      {"Alpha 2 paints 63/64 of (255, 255, 128)", ACTdrawAlpha, 2, 0xFF80FF, cell(31, 31, 15), 0, -1},
      {"Alpha 256 is a plain sprite", ACTdrawAlpha, 256, 0xFF80FF, -1, kOrange, -1},
      {"Rnd in the cube colour of its blend", ACTdrawRnd, 0x804020, 0, cell(4, 8, 16), 0, -1},
      {"Gray", ACTdrawGray, 0, 0, -1, 29, -1},
      {"Down tints by (255, 255, 128)", ACTdrawDown, 0, 0xFF80FF, cell(1, 3, 4), 0, -1},
  };
  for (uint32_t mapped : {1u, 0u}) {
    bltMapped = mapped;
    for (const Case& k : cases) run(k, mapped ? "through the work surface" : "direct");
  }
}

TEST(ActBlend, EffectsOff) {
  Blend t;
  const Case cases[] = {
      {"Half 3 draws nothing", ACTdrawHalf, 3, 0, -1, -1, -1},
      {"Half 4", ACTdrawHalf, 4, 0, -1, kOrange, -1},
      {"Add", ACTdrawAdd, 128, 0, -1, kOrange, -1},
      {"Sub", ACTdrawSub, 64, 0, -1, kOrange, -1},
      {"Dark", ACTdrawDark, 252, 0, -1, kOrange, -1},
      {"AddMix 5", ACTdrawAddMix, 5, 0, -1, kOrange, -1},
      {"Alpha 2", ACTdrawAlpha, 2, 0xFF80FF, -1, kOrange, -1},
      {"Alpha 300", ACTdrawAlpha, 300, 0xFF80FF, -1, kOrange, -1},
      {"Rnd", ACTdrawRnd, 0x804020, 0, -1, kOrange, -1},
      {"Gray", ACTdrawGray, 0, 0, -1, kOrange, -1},
      {"Down fills with the cube colour", ACTdrawDown, 0, 0xFF80FF, cell(31, 31, 16), 0, -1},
  };
  bltEnabled = 0;
  for (const Case& k : cases) run(k, "effects off");
}

TEST(ActBlend, HalfOffTheLeftEdgeThroughTheWorkSurface) {
  Blend t;
  // An 8x1 cel: pixel c holds 100 + c, but columns 1 and 5 are key pixels.
  BltScreen::sheet(2, 8, 1, 0);
  for (int c = 0; c < 8; c++) BltScreen::px(2, c, 0) = uint8_t(c == 1 || c == 5 ? kKey : 100 + c);
  ASSERT_EQ(UTLsetGrid(2, 8, 1), 1);
  for (int s = 0; s < 256; s++)
    for (int d = 0; d < 256; d++) bltMixAverage[s * 256 + d] = uint8_t(s);  // average shows the source
  for (int x = 0; x < 16; x++) BltScreen::px(DGL_BACK, x, 7) = uint8_t(200 + x);
  ActRecord a = Blend::actor(ACTdrawAddMix, 0, 0, -4, 7);
  a.chr = 2u << 16;
  EXPECT_EQ(ACTdrawAddMix(&a), 1u);
  // The work rectangle: the fill at column 1, the background copy from B's moved
  // origin (4) on, the blend over all of it.
  EXPECT_EQ(BltScreen::px(BLT_WORK, 0, 0), 100);
  EXPECT_EQ(BltScreen::px(BLT_WORK, 1, 0), 0);
  EXPECT_EQ(BltScreen::px(BLT_WORK, 4, 0), 104);
  EXPECT_EQ(BltScreen::px(BLT_WORK, 5, 0), 201);
  // The copy back shows the on-screen half.
  const int shown[] = {104, 201, 106, 107, 204};
  for (int x = 0; x < 5; x++) EXPECT_EQ(Blend::back(x, 7), shown[x]) << x;
  // Wholly right of the screen: nothing.
  ActRecord off = Blend::actor(ACTdrawAddMix, 0, 0, 700, 7);
  off.chr = 2u << 16;
  EXPECT_EQ(ACTdrawAddMix(&off), 1u);
  // A character on a surface that does not exist: nothing either.
  ActRecord none = Blend::actor(ACTdrawHalf, 128, 0, 0, 7);
  none.chr = 77u << 16;
  EXPECT_EQ(ACTdrawHalf(&none), 1u);
  EXPECT_EQ(Blend::back(0, 7), 104);
}

TEST(ActBlend, ScaledActorsTakeTheStretchedBlitter) {
  Blend t;
  // Rows of a 2x4 cel hold 100 + 10 x row; the copying table shows which row landed.
  BltScreen::sheet(2, 2, 4, 0);
  for (int y = 0; y < 4; y++)
    for (int x = 0; x < 2; x++) BltScreen::px(2, x, y) = uint8_t(100 + 10 * y);
  ASSERT_EQ(UTLsetGrid(2, 2, 4), 1);
  for (int s = 0; s < 256; s++)
    for (int d = 0; d < 256; d++) bltMixAdd[s * 256 + d] = uint8_t(s);
  for (uint32_t mapped : {1u, 0u}) {
    bltMapped = mapped;
    Blend::fillBack(kBlue);
    ActRecord a = Blend::actor(ACTdrawAddMix, 2, 0, 10, 20);
    a.chr = 2u << 16;
    a.attr = ATTR_SCALED;
    a.scaleY = 0x8000;
    EXPECT_EQ(ACTdrawAddMix(&a), 1u);
    EXPECT_EQ(Blend::back(10, 20), 110) << mapped;  // 4 rows onto 2: rows 1 and 3
    EXPECT_EQ(Blend::back(11, 21), 130) << mapped;
    EXPECT_EQ(Blend::back(10, 22), kBlue) << mapped;
    // One row above the screen: the scaled clipper cuts the source to rows 2-3.
    a.scrY = -65536;
    EXPECT_EQ(ACTdrawAddMix(&a), 1u);
    EXPECT_EQ(Blend::back(10, 0), 130) << mapped;
    EXPECT_EQ(Blend::back(10, 1), kBlue) << mapped;
  }
  // A scale without ATTR_SCALED keeps the cel size but takes the stretched blitter:
  // its level rows differ from the plain one's (64 - L against 63 - L).
  Blend::fillBack(kGray);
  Blend::tables();
  bltCube[cell(16, 15, 15)] = kMark;
  ActRecord h = Blend::actor(ACTdrawHalf, 4, 0, 30, 30);
  h.scaleX = 0x8000;
  EXPECT_EQ(ACTdrawHalf(&h), 1u);
  EXPECT_EQ(Blend::back(30, 30), kMark);
  EXPECT_EQ(Blend::back(32, 32), kMark);  // 4x4, unscaled in size
  EXPECT_EQ(Blend::back(34, 30), kGray);
}
