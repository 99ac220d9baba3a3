// DGL drawing: fills, clipped and scaled blits, screen copies, palette clamps,
// alpha slots and draw areas.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "fernel2/gfx/dgl.h"
#include "platform/clock.h"
#include "platform/debug.h"
#include "platform/testing.h"

namespace {

struct Dgl {
  plat::Sandbox sb;
  DglRect areas[16];
  Dgl() {
    DGLsetMainWindow(this);
    EXPECT_EQ(DGLinit(0), 1);
    EXPECT_EQ(DGLsetScreenMode(nullptr, 2), 1);
    for (auto& a : areas) a = {0, 0, 640, 480};
    areas[1] = {0, 128, 320, 128};  // y equals height: the whole buffer
    areas[3] = {96, 128, 480, 320};
    DGLinitDrawArea(areas);
    // Messages from the start-up are dropped, so a later debugLogHas can match only what the test
    // itself caused.
    plat::clearDebugLog();
  }
  ~Dgl() { DGLrelease(); }
};

// A surface whose pixel (x, y) holds x (columns are told apart).
void columns(int n, int w, int h) {
  ASSERT_EQ(DGLcreateSurface(n, w, h, DGL_SYSTEM | DGL_8BIT, 255), 1);
  plat::Surface& s = *DGLsurface(n)->ddSurface;
  // The stored value is the column plus one: column 0 reads 1, which leaves 0 free to mean a pixel
  // that nothing has drawn.
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) s.row(y)[x] = uint8_t(x + 1);
}
uint8_t back(int x, int y) { return DGLsurface(DGL_BACK)->ddSurface->row(y)[x]; }

}  // namespace

TEST(DglDraw, BlitChecksAndPrimaryRefusal) {
  Dgl d;
  columns(1, 8, 8);
  struct Case { int src, dst; uint32_t flags; uint32_t code; const char* line; } cases[] = {
      {130, 129, 0, DGLERR_PARAM, "DGLblt : Sorce surface no overflow"},
      {1, 131, 0, DGLERR_PARAM, "DGLblt : Destinate surface no overflow"},
      {2, 129, 0, DGLERR_UNCREATED, "DGLblt : Sorce surface uncreated"},
      {1, 129, 0x10000000, DGLERR_PARAM, "DGLblt : flags Paramater error"},
      {1, 128, 0, DGLERR_NOT_ALLOWED, "DGLblt : Destinate surface can't set DGL_PRIMARY"},
      {1, 5, 0, DGLERR_UNCREATED, "DGLblt : Destinate surface uncreated"},
  };
  // The log is not cleared between cases. That works because the expected lines all differ, so
  // finding one proves that its own case wrote it.
  for (const auto& c : cases) {
    EXPECT_EQ(DGLblt(c.src, nullptr, c.dst, nullptr, c.flags), 0) << c.line;
    EXPECT_EQ(DGLgetLastError(), c.code) << c.line;
    EXPECT_TRUE(plat::debugLogHas(c.line)) << c.line;
  }
  // Surface 1 holds 1 at its top-left pixel, so a 0 here shows that the refusal came before any
  // pixel was copied.
  EXPECT_EQ(DGLsurface(DGL_PRIMARY)->ddSurface->row(0)[0], 0);
  // A source rectangle is refused when it leaves its surface, not clipped: 4 + 8 = 12 lies past
  // the 8 pixels there are.
  DglRect outside{4, 4, 8, 8};
  EXPECT_EQ(DGLblt(1, &outside, 129, nullptr, 0), 0);
  EXPECT_EQ(DGLgetLastError(), DGLERR_PARAM);
  EXPECT_EQ(DGLfill(140, nullptr, 0), 0);
  EXPECT_TRUE(plat::debugLogHas("DGLfill : Destinate surface no overflow"));
}

TEST(DglDraw, ClippingAndScaling) {
  Dgl d;
  columns(1, 32, 32);
  // A 32x32 sprite at (-10, 5) with area 0 arrives as its columns 10-31 at x 0.
  DglRect dst{-10, 5, 32, 32};
  ASSERT_EQ(DGLblt(1, nullptr, DGL_BACK, &dst, DGLBLT_MARKER), 1);
  // Column 10 holds 11 and lands at x 0. The last column, 31, lands at x 21 with 32, in row 5 + 31
  // = 36. From x 22 on the buffer is untouched.
  EXPECT_EQ(back(0, 5), 11);
  EXPECT_EQ(back(21, 36), 32);
  EXPECT_EQ(back(22, 5), 0);
  // A 64-wide source scaled to 128 from x = -20 skips 10 source columns.
  columns(2, 64, 4);
  DglRect wide{-20, 100, 128, 8};
  ASSERT_EQ(DGLblt(2, nullptr, DGL_BACK, &wide, 0), 1);
  // 64 columns stretched to 128 give two pixels per source column, so 20 hidden pixels are 10
  // columns; x 0 and 1 share the value 11 and x 2 starts 12.
  EXPECT_EQ(back(0, 100), 11);
  EXPECT_EQ(back(1, 100), 11);
  EXPECT_EQ(back(2, 100), 12);
  // Draw area 3 (96, 128, 480, 320) cuts above y 128 and from x 576 on.
  DglRect inArea{560, 120, 32, 32};
  // The draw area number sits in the flags from bit 12 up, so 0x3000 picks area 3. The tests here
  // use 0x1000 and 0x2000 for areas 1 and 2 in the same way.
  ASSERT_EQ(DGLblt(1, nullptr, DGL_BACK, &inArea, 0x3000), 1);
  EXPECT_EQ(back(560, 127), 0);
  EXPECT_EQ(back(560, 128), 1);
  // The area ends at 96 + 480 = 576, so x 575 is the last column drawn. It is source column 575 -
  // 560 = 15, which holds 16.
  EXPECT_EQ(back(575, 128), 16);
  EXPECT_EQ(back(576, 128), 0);
  // Area 1 stands for the whole buffer.
  ASSERT_EQ(DGLblt(1, nullptr, DGL_BACK, &inArea, 0x1000), 1);
  // Row 127 was left at 0 by the blit through area 3. It is drawn now, so the rectangle stored in
  // area 1 did not cut anything.
  EXPECT_EQ(back(560, 127), 1);
  // Fully clipped: success, nothing drawn, code 0.
  DglRect gone{700, 0, 32, 32};
  EXPECT_EQ(DGLblt(1, nullptr, DGL_BACK, &gone, 0), 1);
  EXPECT_EQ(DGLgetLastError(), 0u);
  // The clippers alone.
  DglRect s{0, 0, 64, 64}, t{-20, -8, 128, 128}, c{0, 0, 100, 100};
  // Both rectangles are changed in place. The source loses 20 * 64 / 128 = 10 on the left and 8 *
  // 64 / 128 = 4 at the top. The right edge, -20 + 128 = 108, is 8 past the clip, which leaves the
  // target 128 - 20 - 8 = 100 wide.
  ASSERT_EQ(DGLclipRectScaled(&s, &t, &c), 1);
  EXPECT_EQ(s.x, 10);
  EXPECT_EQ(s.y, 4);
  EXPECT_EQ(s.width, 64 - 10 - 4);  // right cut 8 * 64 / 128
  EXPECT_EQ(t.width, 100);
  DglRect s2{0, 0, 10, 10}, t2{100, 0, 10, 10};
  // Right edges are exclusive: a target starting at x 100 shares no pixel with a clip that ends at
  // 100, and the result is 0.
  EXPECT_EQ(DGLclipRect(&s2, &t2, &c), 0);
  DglRect z{0, 0, 0, 5}, t3{-5, 0, 10, 10};
  EXPECT_EQ(DGLclipRectScaled(&z, &t3, &c), 1);
  EXPECT_EQ(t3.x, -5);  // zero size: unchanged
}

TEST(DglDraw, MirrorsAndColourKey) {
  Dgl d;
  columns(1, 4, 2);
  // The rows now differ in their first pixel, 1 2 3 4 above 9 2 3 4, so one corner tells which way
  // the picture was turned.
  DGLsurface(1)->ddSurface->row(1)[0] = 9;
  DglRect at{0, 0, 4, 2};
  // Bit 0x100 turns left and right: the 4 from the end of row 0 comes first.
  ASSERT_EQ(DGLblt(1, nullptr, DGL_BACK, &at, 0x4000100), 1);
  EXPECT_EQ(back(0, 0), 4);
  ASSERT_EQ(DGLblt(1, nullptr, DGL_BACK, &at, 0x4000300), 1);  // both: up-down only
  // With 0x200 added, row 1 is on top but its columns keep their order, hence 9 at x 0 and 4 at x
  // 3.
  EXPECT_EQ(back(0, 0), 9);
  EXPECT_EQ(back(3, 0), 4);
  DGLsetColorKey(1, 2);
  // The fill gives the keyed pixel something to show through: column 1 holds the key value 2, is
  // skipped by the copy, and keeps 50.
  DGLfill(DGL_BACK, nullptr, 50);
  ASSERT_EQ(DGLbltFast(1, nullptr, DGL_BACK, 0, 0, 0x4000302), 1);  // mirrors ignored
  EXPECT_EQ(back(0, 0), 1);
  EXPECT_EQ(back(1, 0), 50);
}

TEST(DglDraw, PrimaryCopiesPresent) {
  Dgl d;
  DGLfill(DGL_BACK, nullptr, 33);
  uint32_t before = plat::framesPresented();
  int32_t src[2] = {0, 0};
  // The strip would reach x 700. It is cut at the screen edge instead of being refused, which
  // leaves 640 - 600 = 40 columns.
  DglRect strip{600, 0, 100, 480};
  ASSERT_EQ(DGLbltPrimaryEx(src, &strip), 1);
  // The copy alone marks the screen as changed; this call shows it, and the frame counter moves by
  // one.
  plat::presentIfChanged();  // the frame's end
  EXPECT_EQ(plat::framesPresented(), before + 1);
  const plat::Frame& f = plat::lastFrame();
  EXPECT_EQ(f.pixels[600], 33);
  EXPECT_EQ(f.pixels[639 + 479 * 640], 33);
  EXPECT_EQ(f.pixels[599], 0);  // a 40-pixel strip
  EXPECT_EQ(f.rgb[600 * 3], DGLlibraryPalette()[33].red);
}

TEST(DglDraw, AFrameOfScreenCopiesPresentsOnce) {
  {
    // Strips copied to the screen one by one show together when the frame ends.
    Dgl d;
    DGLfill(DGL_BACK, nullptr, 33);
    uint32_t before = plat::framesPresented();
    int32_t src[2] = {0, 0};
    const DglRect strips[3] = {{0, 0, 640, 8}, {0, 472, 640, 8}, {0, 0, 8, 480}};
    for (const DglRect& r : strips) ASSERT_EQ(DGLbltPrimaryEx(src, &r), 1);
    ASSERT_EQ(DGLbltFast(DGL_BACK, nullptr, DGL_PRIMARY, 0, 0, 0), 1);
    // A sleep ends the frame. The first one shows the four copies together, and the second finds
    // nothing new, so the count rises by one in total.
    plat::sleepMs(16);
    plat::sleepMs(16);
    EXPECT_EQ(plat::framesPresented(), before + 1);
  }
  {
    // With page flipping the flip is the frame's one present.
    plat::Sandbox sb;
    // The fixture starts the library with DGLinit(0), so this block does the start by hand to pass
    // 1, and must call DGLrelease itself before the sandbox goes.
    DGLsetMainWindow(&sb);
    ASSERT_EQ(DGLinit(1), 1);
    ASSERT_EQ(DGLsetScreenMode(nullptr, 2), 1);
    plat::presentIfChanged();  // what the mode's start drew
    uint32_t before = plat::framesPresented();
    DGLfill(DGL_BACK, nullptr, 9);
    DglRect top{0, 0, 640, 4};
    DGLfill(DGL_BACK, &top, 10);
    // The fills touched only the back buffer, so this sleep must not present; otherwise the flip
    // below would be the second frame.
    plat::sleepMs(16);
    ASSERT_EQ(DGLbltPrimary(), 1);
    EXPECT_EQ(plat::framesPresented(), before + 1);
    EXPECT_EQ(plat::lastFrame().pixels[0], 10);
    EXPECT_EQ(plat::lastFrame().pixels[640 * 479], 9);
    DGLrelease();
  }
}

TEST(DglDraw, PaletteClamps) {
  Dgl d;
  std::vector<plat::PaletteEntry> e(300, {9, 8, 7, 0});
  // The range from..to is half open. 250 + 10 is cut at 256, a count of 0 still sets one entry,
  // and a start of 300 becomes 255 with room for one entry.
  struct Case { int start, count; int from, to; const char* line; } cases[] = {
      {250, 10, 250, 256, "DGLsetPalette : Palette use over"},
      {20, 0, 20, 21, "DGLsetPalette : Palette use under"},
      {300, 2, 255, 256, "DGLsetPalette : Palette start over"},
      {0, 300, 0, 256, "DGLsetPalette : Palette use over"},
  };
  for (const auto& c : cases) {
    std::vector<plat::PaletteEntry> zero(256, {0, 0, 0, 0});
    plat::PaletteEntry all[256];
    // Zeroing the palette and clearing the log make the cases independent; the first and last
    // expect the same message.
    DGLsetPalette(0, 256, zero.data());
    plat::clearDebugLog();
    DGLsetPalette(c.start, c.count, e.data());
    EXPECT_TRUE(plat::debugLogHas(c.line)) << c.start;
    DGLgetPalette(0, 256, all);
    for (int i = 0; i < 256; i++) EXPECT_EQ(all[i].red, i >= c.from && i < c.to ? 9 : 0) << c.start << " " << i;
    // The entries were passed with flags 0, so the 5 is put in by DGLsetPalette.
    EXPECT_EQ(all[c.from].flags, 5);
  }
  // The primary's palette changes only through DGLattachedPalette.
  EXPECT_NE(DGLsurface(DGL_PRIMARY)->palette->entries[3].red, 9);
  DGLattachedPalette(DGL_PRIMARY);
  EXPECT_EQ(DGLsurface(DGL_PRIMARY)->palette->entries[3].red, 9);
}

TEST(DglDraw, AlphaSlots) {
  Dgl d;
  DglAlphaEntry ap[256] = {};
  ap[1] = {0, 0, 0, 3};      // black, blended row, may be chosen
  ap[2] = {200, 0, 0, 3};    // red
  ap[3] = {100, 0, 0, 1};    // half red: only a result
  ap[4] = {0, 0, 0, 4};      // passes the column through
  ap[5] = {0, 0, 0, 0};      // keeps its own index
  DGLsetAlphaPalette(ap);
  EXPECT_EQ(DGLsetAlpha(0, 50), 0);
  EXPECT_TRUE(plat::debugLogHas("DGLsetAlpha : Alpha slot uncreated"));
  // A slot is a 4-byte number, 100 minus the percentage, then 256 rows of 256 results. At 0 the
  // row's colour wins, at 100 the column's. At 50, black and red 200 mix to red 100, which is
  // entry 3. 150 is treated as 100.
  struct Case { int percent; uint32_t rest; uint8_t e12, e21; } cases[] = {
      {0, 100, 1, 2}, {100, 0, 2, 1}, {150, 0, 2, 1}, {50, 50, 3, 3}};
  for (const auto& c : cases) {
    ASSERT_EQ(DGLcreateAlpha(0, c.percent), 1);
    const uint8_t* s = DGLalphaSlot(0);
    uint32_t rest;
    std::memcpy(&rest, s, 4);
    EXPECT_EQ(rest, c.rest) << c.percent;
    EXPECT_EQ(s[4 + 1 * 256 + 2], c.e12) << c.percent;
    EXPECT_EQ(s[4 + 2 * 256 + 1], c.e21) << c.percent;
    EXPECT_EQ(s[4 + 4 * 256 + 77], 77);
    EXPECT_EQ(s[4 + 5 * 256 + 77], 5);
  }
  // Save, load, and a short file that keeps the old slot.
  ASSERT_EQ(DGLsaveAlpha(0, "C:\\a.dat"), 1);
  ASSERT_EQ(DGLloadAlpha(3, "C:\\a.dat"), 1);
  EXPECT_EQ(std::memcmp(DGLalphaSlot(3), DGLalphaSlot(0), DGL_ALPHA_SIZE), 0);
  plat::writeHostFile(d.sb.driveC() + "/short.dat", std::string(100, '\x07'));
  EXPECT_EQ(DGLloadAlpha(3, "C:\\short.dat"), 0);
  // Slot 3 still gives the 50 percent result copied from slot 0, so the failed load did not cost
  // it its contents.
  EXPECT_EQ(DGLalphaSlot(3)[4 + 1 * 256 + 2], 3);
  EXPECT_EQ(DGLsaveAlpha(9, "C:\\b.dat"), 0);
  EXPECT_TRUE(plat::debugLogHas("DGLsaveAlpha : Alpha slot uncreated"));
}

TEST(DglDraw, DrawAreas) {
  plat::Sandbox sb;
  DglRect a{1, 2, 3, 4}, out;
  DGLinitDrawArea(nullptr);
  DGLsetDrawArea(0, &a);
  EXPECT_TRUE(plat::debugLogHas("DGLsetDrawArea : DrawArea is not initialized"));
  DGLsetAllDrawArea(&a);
  EXPECT_TRUE(plat::debugLogHas("DGLsetAllDrawArea : DrawArea is not initialized"));
  DglRect table[16] = {};
  DGLinitDrawArea(table);
  DGLsetDrawArea(5, &a);
  DGLsetDrawArea(16, &a);      // past the table: ignored
  DGLsetDrawArea(0x105, &a);   // taken as a byte: 5
  DGLgetDrawArea(&out, 5);
  EXPECT_EQ(out.height, 4);
  // The setters write straight into the caller's table, and only entry 5 was touched by the three
  // calls.
  for (int i = 0; i < 16; i++) EXPECT_EQ(table[i].width, i == 5 ? 3 : 0) << i;
  // The table is a local array, so the library has to let go of it before the test returns.
  DGLinitDrawArea(nullptr);
}

TEST(DglDraw, AreaWithXEqualToWidthIsTheWholeBuffer) {
  Dgl d;
  columns(1, 8, 8);
  d.areas[2] = {100, 50, 100, 200};
  DglRect at{0, 0, 8, 8};
  // The target at (0, 0) lies outside {100, 50, 100, 200}, so a pixel drawn there proves that the
  // area was not used as a clip.
  ASSERT_EQ(DGLblt(1, nullptr, DGL_BACK, &at, 0x2000), 1);
  EXPECT_EQ(back(0, 0), 1);
  plat::DeviceContext* dc = nullptr;
  ASSERT_EQ(DGLgetDC(DGL_BACK, &dc), 1);
  EXPECT_EQ(dc->surface, DGLsurface(DGL_BACK)->ddSurface);
  EXPECT_EQ(DGLreleaseDC(DGL_BACK, dc), 1);
}
