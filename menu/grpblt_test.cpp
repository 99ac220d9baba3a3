/*
 * These tests write known raw pixel values into small in-memory surfaces, run GRPblt or
 * GRPbltToDc, and read the target back along with the return value and the error code. The helpers
 * reach pixels directly through a surface's bits and stride, so a result does not depend on a
 * second blit to be seen. Each test starts the surface engine on a window and ends it afterwards.
 * The cases cover clipping and refusal, the supported depth pairs, the colour key of the plain
 * loops and of the converting ones, and the GDI copy to a window.
 */
#include "menu/grpblt.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "menu/grp.h"
#include "platform/testing.h"

namespace {

class GrpBlt : public ::testing::Test {
 protected:
  void SetUp() override { GRPinitSurfaces(plat::Hwnd(1)); }
  void TearDown() override { GRPtermSurfaces(); }
  plat::Sandbox sb;
};

int make(int width, int height, int depth, int key = -1) {
  GrpParams p;
  p.depth = depth;
  p.colorKey = key;
  int n = -1;
  EXPECT_TRUE(GRPcreateSurface(&n, width, height, p));
  return n;
}

// With a negative stride, bits points at the bottom row, so the top row lies height - 1 strides
// further on: height 4 and stride -20 put it at bits + 60, and row 1 at bits + 40. Depths below 8
// give zero bytes per pixel, so this works for whole-byte pixels only.
uint8_t* at(int slot, int x, int y) {
  DibSurface* s = GRPsurface(slot);
  uint8_t* top = s->stride < 0 ? s->bits - int64_t(GRPheight(*s) - 1) * s->stride : s->bits;
  return top + int64_t(y) * s->stride + int64_t(x) * (s->header.biBitCount / 8);
}

// The bytes are joined low byte first without any colour conversion: 0C 0B 0A in a 24-bit surface
// reads as 0x0A0B0C.
uint32_t get(int slot, int x, int y) {
  const uint8_t* p = at(slot, x, y);
  uint32_t v = 0;
  for (int i = 0; i < GRPsurface(slot)->header.biBitCount / 8; i++) v |= uint32_t(p[i]) << (8 * i);
  return v;
}

void set(int slot, int x, int y, uint32_t v) {
  uint8_t* p = at(slot, x, y);
  for (int i = 0; i < GRPsurface(slot)->header.biBitCount / 8; i++) p[i] = uint8_t(v >> (8 * i));
}

// Every pixel of an 8-bit surface numbered by its column.
void columns(int slot) {
  for (int y = 0; y < GRPheight(*GRPsurface(slot)); y++)
    for (int x = 0; x < GRPwidth(*GRPsurface(slot)); x++) set(slot, x, y, uint32_t(x + 1));
}

}  // namespace

TEST_F(GrpBlt, ClipsOnTheLeftAndTopAndRefusesPastTheRightAndBottom) {
  int sprite = make(20, 4, 8);
  columns(sprite);
  int back = make(40, 10, 8);
  // Ten columns and two rows are cut away, leaving a 10 by 2 piece at (0, 0). Column 10 and row 2
  // of the target therefore keep their 0.
  EXPECT_TRUE(GRPblt(back, -10, -2, sprite, 0, 0, 20, 4, 0));
  EXPECT_EQ(get(back, 0, 0), 11u);  // the sprite's 11th column
  EXPECT_EQ(get(back, 9, 1), 20u);
  EXPECT_EQ(get(back, 10, 0), 0u);
  EXPECT_EQ(get(back, 0, 2), 0u);
  // In order: past the target's right edge (21 + 20 > 40) and bottom (7 + 4 > 10), past the
  // sprite's right and bottom, negative source origins, an empty width, a negative height, and
  // origins so large that adding the width 20 exceeds a 32-bit int.
  struct Refused {
    int x, y, sx, sy, w, h;
  } refused[] = {{21, 0, 0, 0, 20, 4},  {0, 7, 0, 0, 20, 4},  {0, 0, 1, 0, 20, 4}, {0, 0, 0, 1, 20, 4},
                 {0, 0, -1, 0, 5, 2},   {0, 0, 0, -1, 5, 2},  {0, 0, 0, 0, 0, 2},  {0, 0, 0, 0, 5, -1},
                 {0x7FFFFFF0, 0, 0, 0, 20, 4}, {0, 0, 0x7FFFFFF0, 0, 20, 4}};
  int blank = make(40, 10, 8);
  for (const Refused& r : refused) {
    GRPsetError(9);
    EXPECT_TRUE(GRPblt(blank, r.x, r.y, sprite, r.sx, r.sy, r.w, r.h, 0));
    EXPECT_EQ(GRPgetError(), 9);  // nothing done, not even the error cleared
  }
  for (int y = 0; y < 10; y++)
    for (int x = 0; x < 40; x++) ASSERT_EQ(get(blank, x, y), 0u);
  // Entirely off to the left: clipped to nothing.
  EXPECT_TRUE(GRPblt(blank, -30, 0, sprite, 0, 0, 20, 4, 0));
  // The loop above left error 9 behind, so 0 here shows that a copy clipped to nothing still
  // counts as done, unlike a refused one.
  EXPECT_EQ(GRPgetError(), 0);
  EXPECT_EQ(get(blank, 0, 0), 0u);
}

TEST_F(GrpBlt, DepthPairs) {
  // The 4-bit surface comes from a file.
  std::vector<uint8_t> px(4, 0);
  plat::RgbQuad table[256] = {};
  std::vector<uint8_t> file = GRPwriteGmp(2, 2, 4, table, px.data());
  // The host path and C:\four.gmp name the same file, seen from outside and inside the sandbox.
  ASSERT_TRUE(plat::writeHostFile(sb.driveC() + "/four.gmp", std::string(file.begin(), file.end())));
  int four = -1;
  ASSERT_TRUE(GRPloadSurface("C:\\four.gmp", &four, {}));
  int slot[33] = {};
  for (int d : {8, 16, 24, 32}) slot[d] = make(2, 2, d);
  slot[4] = four;
  for (int s : {4, 8, 16, 24, 32})
    for (int t : {4, 8, 16, 24, 32}) {
      // A 4-bit source has no loop at all, and an 8-bit target accepts nothing but an 8-bit
      // source; 8 to 16 works, 24 to 8 fails.
      bool ok = (s == t && s != 4) || (s != 4 && t >= 16);
      GRPsetError(0);
      EXPECT_EQ(GRPblt(slot[t], 0, 0, slot[s], 0, 0, 2, 2, 0), ok ? 1 : 0) << s << " to " << t;
      EXPECT_EQ(GRPgetError(), ok ? 0 : GRPERR_DEPTH) << s << " to " << t;
    }
}

TEST_F(GrpBlt, KeysOfEachLoop) {
  // 8-bit with key 8 into the 16-bit back buffer.
  int img = make(3, 1, 8, 8);
  // The key is compared with the index, not the colour. Entry 8 is white so that the same pixel
  // gives 0x7FFF once the key is off.
  GRPsurface(img)->colorTable[8] = {255, 255, 255, 0};
  GRPsurface(img)->colorTable[2] = {0x08, 0x10, 0xF8, 0};  // blue, green, red
  set(img, 0, 0, 8);
  set(img, 1, 0, 2);
  set(img, 2, 0, 8);
  int back = make(3, 1, 16);
  for (int x = 0; x < 3; x++) set(back, x, 0, 0x1234);
  ASSERT_TRUE(GRPblt(back, 0, 0, img, 0, 0, 3, 1, GRPBLT_KEY));
  EXPECT_EQ(get(back, 0, 0), 0x1234u);
  // Index 2 goes through the colour table and each channel keeps its top five bits: red 0xF8 gives
  // 31, green 0x10 gives 2, blue 0x08 gives 1.
  EXPECT_EQ(get(back, 1, 0), uint32_t(31 << 10 | 2 << 5 | 1));
  EXPECT_EQ(get(back, 2, 0), 0x1234u);
  // Without option 1 the key is not used.
  ASSERT_TRUE(GRPblt(back, 0, 0, img, 0, 0, 3, 1, 0));
  EXPECT_EQ(get(back, 0, 0), 0x7FFFu);
  // Plain loops: the key of each depth; -1 matches nothing but the 32-bit 0xFFFFFFFF.
  struct Case {
    int depth, key;
    uint32_t keyedPixel, otherPixel;
  } cases[] = {{8, 5, 5, 6},
               {16, 0x7C00, 0x7C00, 0x7C01},
               {16, -1, 0xFFFF, 0x7C01},
               {24, 0x010203, 0x010203, 0x010204},
               {24, -1, 0xFFFFFF, 0x010204},
               {32, 0x00FF00FF, 0x00FF00FF, 0x01FF00FF},
               {32, -1, 0xFFFFFFFF, 0x00FFFFFF}};
  for (const Case& c : cases) {
    int s = make(2, 1, c.depth, c.key);
    int t = make(2, 1, c.depth);
    set(s, 0, 0, c.keyedPixel);
    set(s, 1, 0, c.otherPixel);
    set(t, 0, 0, 0x42);
    ASSERT_TRUE(GRPblt(t, 0, 0, s, 0, 0, 2, 1, GRPBLT_KEY));
    // As 32 bits, -1 is 0xFFFFFFFF, which a pixel of 16 or 24 bits cannot reach. The 0x01FF00FF
    // case differs from its key in the top byte alone, so the plain 32-bit loop has to compare all
    // four bytes.
    bool skipped = c.key != -1 || c.depth == 32;
    EXPECT_EQ(get(t, 0, 0), skipped ? 0x42u : c.keyedPixel) << c.depth << " key " << c.key;
    EXPECT_EQ(get(t, 1, 0), c.otherPixel) << c.depth;
    GRPfreeSurface(s);
    GRPfreeSurface(t);
  }
}

TEST_F(GrpBlt, ConvertingLoop) {
  // Widening multiplies a five-bit channel by 8, so 0x0421, which is 1 in each channel, becomes
  // 0x080808; narrowing drops the low three bits. In the first row 0x03E0 >> 1 is 0x01F0: green 15
  // plus a bit already set in blue.
  struct Case {
    int from, to;
    uint32_t in, out;
    int key;
    bool skipped;
  } cases[] = {
      {16, 24, 0x7C00 | 0x03E0 >> 1 | 0x1F, 0xF878F8, -1, false},  // red 31, green 15, blue 31
      {16, 32, 0x0421, 0x080808, -1, false},
      {16, 32, 0x0421, 0, 0x0421, true},       // the raw value
      {16, 32, 0x0421, 0, 0x080808, true},     // the expanded colour
      {24, 16, 0xF8F8F8, 0x7FFF, -1, false},
      {24, 32, 0x123456, 0x123456, 0x123456, true},
      {32, 24, 0xFF123456, 0x123456, -1, false},
      {32, 16, 0xAA000000 | 0x123456, 0, 0x123456, true},  // the low 24 bits meet the key
      {32, 16, 0x00F80808, 0x7C21, -1, false},
  };
  for (const Case& c : cases) {
    int s = make(1, 1, c.from, c.key);
    int t = make(1, 1, c.to);
    set(s, 0, 0, c.in);
    ASSERT_TRUE(GRPblt(t, 0, 0, s, 0, 0, 1, 1, GRPBLT_KEY));
    // A skipped pixel must leave the new target's 0, so the out column is not consulted for those
    // rows.
    EXPECT_EQ(get(t, 0, 0), c.skipped ? 0u : c.out) << c.from << " to " << c.to << " in " << std::hex << c.in;
    GRPfreeSurface(s);
    GRPfreeSurface(t);
  }
}

TEST_F(GrpBlt, BltToDcCopiesIntoTheWindow) {
  int s = make(4, 4, 24);
  set(s, 1, 2, 0x0A0B0C);
  plat::GdiDc* w = plat::getWindowDc(plat::Hwnd(1));
  EXPECT_EQ(GRPbltToDc(w, 100, 50, s, 0, 0, 4, 4), 1);
  EXPECT_EQ(plat::windowPixel(plat::Hwnd(1), 101, 52), 0x0A0B0Cu);
  EXPECT_EQ(GRPbltToDc(w, 0, 0, 55, 0, 0, 4, 4), 0);
  EXPECT_EQ(GRPgetError(), GRPERR_NO_SOURCE);
  // The slot was valid a moment ago; ending the engine turns the answer into error 7 rather than a
  // missing source.
  GRPtermSurfaces();
  EXPECT_EQ(GRPbltToDc(w, 0, 0, s, 0, 0, 4, 4), 0);
  EXPECT_EQ(GRPgetError(), GRPERR_NOT_STARTED);
  plat::releaseWindowDc(w);
}
