// The font writer: glyph cels of both pages in the nibbles of one 8-bit image, the
// grey palette, reserved pairs left blank, and the packed form.
#include "tools/writers/fontwriter.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/cnx.h"
#include "kyr4_1/display/msqtext.h"
#include "platform/font.h"
#include "platform/lebytes.h"
#include "platform/testing.h"

namespace {

// Pixel (x, y) of an 8-bit bottom-up BMP with a 256-entry table.
uint8_t at(const std::vector<uint8_t>& bmp, int x, int y) {
  int w = int(LEget32(bmp, 18)), h = int(LEget32(bmp, 22));
  size_t stride = (size_t(w) + 3) & ~size_t(3);
  return bmp[LEget32(bmp, 10) + size_t(h - 1 - y) * stride + size_t(x)];
}

// Lit pixels of cel n (32 columns; 10 x 20 unless told) in one nibble.
int lit(const std::vector<uint8_t>& bmp, int n, bool high, int cw = 10, int ch = 20) {
  int count = 0;
  for (int y = 0; y < ch; y++)
    for (int x = 0; x < cw; x++) {
      uint8_t p = at(bmp, n % 32 * cw + x, n / 32 * ch + y);
      count += (high ? p >> 4 : p & 15) != 0;
    }
  return count;
}
}  // namespace

TEST(FontWriter, GlyphsOfBothPagesShareTheirCels) {
  plat::Sandbox sb;
  if (plat::fontFaces().empty()) GTEST_SKIP() << "no Japanese font installed";
  size_t n;
  const char* order = kyr::MSQbuiltinOrder(1, &n);
  std::vector<uint8_t> bmp = FNTwrite(order, n, 10, 20, false);
  ASSERT_GT(bmp.size(), 1078u);
  EXPECT_EQ(LEget32(bmp, 18), 320u);  // 64 cels in two rows of 32
  EXPECT_EQ(LEget32(bmp, 22), 40u);
  EXPECT_EQ(bmp[28], 8);
  // Greys: entry i and entry 16 i are i x 17 in all three channels, the rest black.
  const uint8_t* table = bmp.data() + 54;
  for (int i : {1, 7, 15}) {
    EXPECT_EQ(table[i * 4], i * 17);
    EXPECT_EQ(table[i * 4 + 2], i * 17);
    EXPECT_EQ(table[i * 64 + 1], i * 17);
  }
  EXPECT_EQ(table[17 * 4], 0);
  // Cel 0 is reserved on page 0 and "_+" on page 1; cel 26 is "_O" on page 0 and "_%" on page 1;
  // cel 2 is "_0" and a reserved pair; cel 32 is "_U" and the up arrow "~U".
  EXPECT_EQ(lit(bmp, 0, false), 0);
  EXPECT_GT(lit(bmp, 0, true), 4);
  EXPECT_GT(lit(bmp, 26, false), 10);
  EXPECT_GT(lit(bmp, 26, true), 10);
  EXPECT_GT(lit(bmp, 2, false), 10);
  EXPECT_EQ(lit(bmp, 2, true), 0);
  EXPECT_GT(lit(bmp, 32, false), 10);
  EXPECT_GT(lit(bmp, 32, true), 10);
  EXPECT_EQ(lit(bmp, 62, true), 0);
  // The grey ramp: an edge of a glyph is lighter than its full pixels somewhere.
  bool partial = false, full = false;
  for (int y = 0; y < 20; y++)
    for (int x = 0; x < 10; x++) {
      int v = at(bmp, 12 * 10 % 320 + x, y) & 15;
      partial |= v > 0 && v < 15;
      full |= v == 15;
    }
  EXPECT_TRUE(partial);
  EXPECT_TRUE(full);
  // Packed, it unpacks to the same image.
  std::vector<uint8_t> cnx = FNTwrite(order, n, 10, 20, true);
  uint32_t size = CNXgetSize(cnx.data(), cnx.size());
  ASSERT_EQ(size, bmp.size());
  std::vector<uint8_t> back(size);
  ASSERT_EQ(CNXdecode(back.data(), size, cnx.data(), cnx.size()), 1);
  EXPECT_EQ(back, bmp);
}

TEST(FontWriter, Font0sOrderFillsTwoPagesOf896) {
  plat::Sandbox sb;
  if (plat::fontFaces().empty()) GTEST_SKIP() << "no Japanese font installed";
  size_t n;
  const char* order = kyr::MSQbuiltinOrder(0, &n);
  std::vector<uint8_t> bmp = FNTwrite(order, n, 20, 20, false);
  ASSERT_FALSE(bmp.empty());
  EXPECT_EQ(LEget32(bmp, 18), 640u);
  EXPECT_EQ(LEget32(bmp, 22), 560u);
  // Glyph 641 of page 1 (the up arrow) is drawn; 660 on is reserved.
  auto litCel = [&](int c, bool high) { return lit(bmp, c, high, 20, 20); };
  EXPECT_GT(litCel(641, true), 10);
  EXPECT_EQ(litCel(700, true), 0);
  EXPECT_GT(litCel(700, false), 10);
  EXPECT_GT(litCel(3, false), 10);  // the first hiragana
}
