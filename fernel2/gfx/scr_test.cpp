// The screen layer: present modes with shakes, palette brightness and fades, the
// shake and wipe tasks, and the mode tables.
#include "fernel2/gfx/scr.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/act.h"
#include "engine/spc.h"
#include "fernel2/gfx/bg.h"
#include "fernel2/gfx/gfxtesting.h"
#include "fernel2/gfx/gm.h"
#include "fernel2/gfx/utl.h"
#include "platform/display.h"
#include "platform/testing.h"

namespace {

// Values run from 20 to 219, so no picture pixel can pass for the border index 10 that
// mismatches() expects around it.
uint8_t pattern(int x, int y) { return uint8_t(20 + (x / 7 + 3 * (y / 5)) % 200); }

struct Screen : ::testing::Test {
  plat::Sandbox sb;
  GfxScreen screen;
  Screen() {
    EXPECT_EQ(SCRinit(4), 1);
    BGinitView();
    std::memset(bgGrid, 0, sizeof bgGrid);
    bgFullMark = 0;
    gmLogicOnly = 0;
    plat::PaletteEntry pal[256];
    // Red rises with the index, green falls and blue stays 128, so a test can work out an entry's
    // expected channels from its index alone. SCRresetFade comes after this palette is set because
    // the fade tests expect brightness worked on this ramp.
    for (int i = 0; i < 256; i++) pal[i] = {uint8_t(i), uint8_t(255 - i), 128, 0};
    DGLsetPalette(0, 256, pal);
    SCRresetFade();
  }
  plat::Surface& surface(int n) { return *DGLsurface(n)->ddSurface; }
  void fillBackWithPattern() {
    plat::Surface& b = surface(DGL_BACK);
    for (int y = 0; y < 480; y++)
      for (int x = 0; x < 640; x++) b.row(y)[x] = pattern(x, y);
  }
  // Mismatches of the presented frame (at the frame's end) against the back buffer's
  // w x h picture at (ox, oy) shown displaced by (dx, dy), index 10 elsewhere.
  int mismatches(int w, int h, int ox, int oy, int dx, int dy) {
    plat::presentIfChanged();
    const plat::Frame& f = plat::lastFrame();
    int bad = 0;
    for (int y = 0; y < 480; y++) {
      for (int x = 0; x < 640; x++) {
        // A negative shake moves the picture right: with dx = -5, screen column 5 shows picture
        // column 0, and columns 0 to 4 fall outside the picture and must be border.
        int bx = x - ox + dx, by = y - oy + dy;
        bool in = x >= ox && x < ox + w && y >= oy && y < oy + h && bx >= 0 && bx < w && by >= 0 && by < h;
        bad += f.pixels[size_t(y) * 640 + x] != (in ? pattern(bx, by) : 10);
      }
    }
    return bad;
  }
  void frames(int n) {
    for (int i = 0; i < n; i++) ACTexecLists(0, 8);
  }
  int listCount(int list) {
    int n = 0, w = ACTwalkBegin(list);
    while (ACTwalkNext(w)) n++;
    ACTwalkEnd(w);
    return n;
  }
};

}  // namespace

TEST_F(Screen, PresentModesShowTheBackBufferDisplacedWithBorders) {
  struct Case {
    uint32_t mode;
    // Shakes are 16.16 and show as whole pixels cut toward zero: 0x38000 is 3.5 and shows as 3,
    // 0x4C000 is 4.75 and shows as 4.
    Fixed16 sx, sy;
    int w, h, ox, oy, dx, dy;
  } cases[] = {
      {1, 0, 0, 640, 480, 0, 0, 0, 0},
      {1, -5 << 16, 0, 640, 480, 0, 0, -5, 0},  // a 5-pixel strip at the left
      {1, 0x38000, 0x4C000, 640, 480, 0, 0, 3, 4},
      {1, -0x73333, -0x90000, 640, 480, 0, 0, -7, -9},  // -7.2 shows as -7
      {1, 6 << 16, -2 << 16, 640, 480, 0, 0, 6, -2},
      {3, 6 << 16, -2 << 16, 640, 480, 0, 0, 6, -2},  // an unknown mode presents as 1
      {0, 0, 0, 608, 448, 16, 16, 0, 0},  // the field: 16-pixel borders all round
      {0, 4 << 16, -3 << 16, 608, 448, 16, 16, 4, -3},
      {0, -9 << 16, 5 << 16, 608, 448, 16, 16, -9, 5},
  };
  fillBackWithPattern();
  bgViewWidth = 20;
  bgViewHeight = 15;
  for (const auto& c : cases) {
    // Without this fill, border left by the case before could hide a strip that the present failed
    // to paint.
    UTLfill(DGL_PRIMARY, nullptr, 99);
    scrPresentMode = c.mode;
    scrShakeX = c.sx;
    scrShakeY = c.sy;
    SCRpresent();
    EXPECT_EQ(mismatches(c.w, c.h, c.ox, c.oy, c.dx, c.dy), 0) << c.mode << " " << c.dx << "," << c.dy;
  }
}

TEST_F(Screen, ShakeSwingsInTurnLosingATenthAndEnds) {
  SCRshake(8, 0);
  std::vector<Fixed16> xs;
  // The limit of 100 turns a shake that never leaves list 5 into a failure instead of an endless
  // loop.
  for (int i = 0; i < 100 && listCount(5); i++) {
    frames(1);
    xs.push_back(scrShakeX);
    EXPECT_EQ(scrShakeY, 0);
  }
  ASSERT_GE(xs.size(), 6u);
  // Each swing is the last one times -0.9, cut to an integer: 524288 gives -471859, then 424673,
  // then -382205. x swings only on odd counts, so each of these later values stands for two
  // frames.
  EXPECT_EQ(std::vector<Fixed16>(xs.begin(), xs.begin() + 6),
            (std::vector<Fixed16>{8 << 16, -471859, -471859, 424673, 424673, -382205}));
  EXPECT_EQ(xs.back(), 0);
  // 32768 is half a pixel: the swing is still at least that large on the frame before the task
  // clears the offset and goes.
  EXPECT_GT(std::abs(xs[xs.size() - 2]), 32767);
  // y swings on the even counts; a large amplitude keeps its exact tenth.
  SCRshake(1000, 8);
  frames(1);
  EXPECT_EQ(scrShakeX, 1000 << 16);
  // y has already swung on its first frame (8.0 to -7.2), while x still shows its full start
  // value. On the next frame x swings and y holds.
  EXPECT_EQ(scrShakeY, -471859);
  frames(1);
  EXPECT_EQ(scrShakeX, -58982400);
  EXPECT_EQ(scrShakeY, -471859);
}

TEST_F(Screen, BrightnessRule) {
  // Up to 1.0 the factor scales the channel: 255 at 0.5 is 127. Above 1.0 the excess moves it
  // toward 255: 100 at 1.5 is 100 + 155 / 2 = 177, and at 2.0 even 0 becomes 255. Negative factors
  // give 0.
  struct Case {
    uint8_t c;
    Fixed16 b;
    uint8_t want;
  } cases[] = {{255, 0x8000, 127}, {100, 0x18000, 177}, {200, 0x20000, 255}, {0, 0x20000, 255},
               {77, 0x10000, 77},  {100, 0, 0},         {200, -0x10000, 0}, {255, -0x7FFFFFFF, 0}};
  for (const auto& c : cases) EXPECT_EQ(SCRbrighten(c.c, c.b), c.want) << int(c.c) << " " << c.b;
}

TEST_F(Screen, FadeThereAndBackLeavesTheFixedEntries) {
  plat::PaletteEntry base[256];
  DGLgetPalette(0, 256, base);
  SCRfade(0x10000, 0, 30, 30);
  // Presenting is what carries the brightness into the palette here, so the entry is read only
  // after SCRpresent and a new frame.
  auto shown = [&](int i) {
    SCRpresent();
    plat::presentIfChanged();
    return plat::lastFrame().palette.entries[i];
  };
  auto fixedUnchanged = [&] {
    SCRpresent();
    plat::presentIfChanged();
    const plat::Palette& p = plat::lastFrame().palette;
    // These indices sit at both edges of the range that fades, 10 to 245, and at the ends of the
    // palette.
    for (int i : {0, 9, 246, 255})
      if (p.entries[i].red != base[i].red || p.entries[i].green != base[i].green) return false;
    return true;
  };
  frames(16);  // counter 15: 1.0 - 15/30
  EXPECT_EQ(scrBright[100], 0x8000);
  EXPECT_EQ(shown(100).red, SCRbrighten(100, 0x8000));
  EXPECT_EQ(shown(100).green, SCRbrighten(155, 0x8000));
  EXPECT_TRUE(fixedUnchanged());
  frames(15);  // the end of the way there
  EXPECT_EQ(shown(200).red, 0);
  EXPECT_EQ(shown(245).green, 0);
  EXPECT_TRUE(fixedUnchanged());
  // Each way takes 31 frames, for counters 0 to 30, so 16 more frames stand at counter 15 of the
  // way back, at half brightness again.
  frames(16);
  EXPECT_EQ(scrBright[10], 0x8000);
  frames(15);
  EXPECT_EQ(listCount(5), 0);
  EXPECT_EQ(shown(200).red, 200);
  EXPECT_TRUE(fixedUnchanged());
}

TEST_F(Screen, FadeCapsItsEndsAndEndsAtOnceWithoutFrames) {
  // From 3.0: 2.0, where every channel is at its brightest.
  SCRfade(0x30000, 0x10000, 10, 0);
  frames(1);
  SCRapplyFade();
  plat::PaletteEntry p[256];
  DGLgetPalette(0, 256, p);
  // Even the dark red of entry 10 reaches 10 + 245 = 255 at factor 2.0.
  EXPECT_EQ(p[10].red, 255);
  EXPECT_EQ(p[245].blue, 255);
  EXPECT_EQ(p[246].blue, 128);
  SCRstopFades();
  EXPECT_EQ(listCount(5), 0);
  // 0 or fewer frames: the end at once; on a logic-only frame straight to the palette.
  for (int32_t n : {0, -3}) {
    SCRresetFade();
    // Nothing is presented in this loop, so the black read back below must have been written by
    // the task itself.
    gmLogicOnly = 1;
    SCRfade(0x10000, 0, n, 0);
    frames(1);
    EXPECT_EQ(listCount(5), 0) << n;
    DGLgetPalette(0, 256, p);
    EXPECT_EQ(p[100].red, 0) << n;
    DGLsetPalette(10, 1, &p[9]);
  }
}

TEST_F(Screen, StopFadesLeavesOtherTasks) {
  SCRfade(0x10000, 0, 30, 0);
  SCRfade(0x10000, 0, 30, 0);
  SCRshake(5, 5);
  SCRstopFades();
  EXPECT_EQ(listCount(5), 1);
}

TEST_F(Screen, PaletteEntryAndCommit) {
  // The arguments go red, blue, green: 128 lands in green and 0 in blue.
  SCRsetPaletteEntry(10, 255, 0, 128);
  plat::PaletteEntry p[256];
  DGLgetPalette(0, 256, p);
  EXPECT_EQ(p[10].red, 255);
  EXPECT_EQ(p[10].green, 128);
  EXPECT_EQ(p[10].blue, 0);
  EXPECT_EQ(scrBasePal[10].green, 128);
  SCRsetPaletteEntry(300, 1, 2, 3);  // no such entry: nothing written
  DGLgetPalette(0, 256, p);
  EXPECT_EQ(p[255].red, 255);
  // A fade held half way is baked into the base palette.
  for (int i = 0; i < 256; i++) scrBright[i] = 0x8000;
  // The commit must also put the factors back to 1.0. If they stayed at 0.5, the SCRapplyFade
  // below would darken entry 200 a second time, from 100 to 50.
  SCRcommitFade();
  DGLgetPalette(0, 256, p);
  EXPECT_EQ(p[200].red, 100);
  EXPECT_EQ(scrBasePal[200].red, 100);
  EXPECT_EQ(p[5].red, 5);  // entries 0-9 are never faded
  EXPECT_EQ(scrBright[200], 0x10000);
  SCRapplyFade();
  DGLgetPalette(0, 256, p);
  EXPECT_EQ(p[200].red, 100);
}

TEST_F(Screen, WipeBarsByPhase) {
  ActRecord* w = SCRcreateWipe();
  ASSERT_TRUE(w);
  EXPECT_EQ(w->depth, 0x7FFE0000);
  struct Case {
    // With t the counter in phase 0 (held at 20) and 25 - counter in phase 1, the side bars are 16
    // x (t + 1) wide and the bottom bar 12 x (t + 1) high: t = 5 gives 96 and 480 - 72 = 408. The
    // top bar is 72 high in phase 1 but 12 x 5 = 60 in phase 0.
    int32_t phase, counter;
    int left, top, bottom;  // bar edges; -1 none
  } cases[] = {
      {0, 5, 96, 60, 408},   // the opening's top bar is one step short
      {1, 20, 96, 72, 408},  // t = 25 - 20
      {0, 40, 336, 240, 228},
      {1, 25, 16, 12, 468},
      {1, 30, -1, -1, -1},  // a counter past the start: bars of no size
      {2, 5, -1, -1, -1},
      {6, 5, -1, -1, -1},
  };
  for (const auto& c : cases) {
    UTLfill(DGL_BACK, nullptr, 0);
    std::memset(bgGrid, 0, sizeof bgGrid);
    bgFullMark = 0;
    ACTwordRef(w, SCRW_PHASE / 4) = c.phase;
    ACTwordRef(w, SCRW_COUNTER / 4) = c.counter;
    SCRwipeDraw(w);
    plat::Surface& b = surface(DGL_BACK);
    if (c.left < 0) {
      EXPECT_EQ(b.row(240)[0], 0) << c.phase;
      // Phases 0 and 1 mark the whole background for redraw even when their bars have no size. The
      // idle phases leave it alone.
      EXPECT_EQ(bgFullMark, c.phase <= 1 ? 1u : 0u);
      continue;
    }
    EXPECT_EQ(b.row(240)[c.left - 1], 11) << c.phase << " " << c.counter;
    // From 320 on, the side bars meet in the middle, so the pixel past the left bar's edge is
    // covered by the right one.
    EXPECT_EQ(b.row(240)[c.left], c.left >= 320 ? 11 : 0) << c.phase << " " << c.counter;
    EXPECT_EQ(b.row(240)[639 - (c.left - 1)], 11) << c.phase << " " << c.counter;
    EXPECT_EQ(b.row(c.top - 1)[320], 11) << c.phase << " " << c.counter;
    EXPECT_EQ(b.row(c.top)[320], c.top >= c.bottom ? 11 : 0) << c.phase << " " << c.counter;
    EXPECT_EQ(b.row(c.bottom)[320], 11) << c.phase << " " << c.counter;
    EXPECT_EQ(bgFullMark, 1u);
    EXPECT_EQ(bgGrid[0][29][39], BG_REDRAW);
  }
  // Phase 3 covers the whole screen, so the far corner must hold the wipe colour although the last
  // case left the buffer at 0.
  ACTwordRef(w, SCRW_PHASE / 4) = 3;
  SCRwipeDraw(w);
  EXPECT_EQ(surface(DGL_BACK).row(479)[639], 11);
  // Opening over 25 frames, then idle.
  ACTwordRef(w, SCRW_PHASE / 4) = 0;
  ACTwordRef(w, SCRW_COUNTER / 4) = 25;
  int n = 0;
  while (ACTwordRef(w, SCRW_PHASE / 4) == 0 && n < 40) frames(1), n++;
  EXPECT_EQ(n, 25);
  EXPECT_EQ(ACTwordRef(w, SCRW_PHASE / 4), 2);
}

TEST_F(Screen, BackgroundModesWithoutAFunctionDrawNothing) {
  // 5 and 6 lie inside the mode range, 8 and 100 past its end. The back buffer holds 3 and the
  // composite 4, so a copy made by mistake would show.
  for (uint32_t mode : {5u, 6u, 8u, 100u}) {
    UTLfill(DGL_BACK, nullptr, 3);
    UTLfill(SCR_COMPOSITE, nullptr, 4);
    // Marks everything dirty so that a mode which did draw would have work to do and would move
    // the counter.
    BGmarkDirty(nullptr);
    uint32_t counter = bgDrawCounter;
    scrBackMode = mode;
    SCRdrawBack();
    EXPECT_EQ(surface(DGL_BACK).row(100)[100], 3) << mode;
    EXPECT_EQ(bgDrawCounter, counter);
  }
  scrBackMode = 7;
  SCRdrawBack();
  EXPECT_EQ(surface(DGL_BACK).row(100)[100], 4);
}
