// The text layer and its cells, font rows with their ramps and glyph maps, strings
// with scales and clipping, the number table, cell clearing and cels into cells, in
// the 5-6-5, 5-5-5 and 1-5-5-5 layouts.
#include "kyr4_1/display/msqtext.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "engine/kyrglyph.h"
#include "engine/spc.h"
#include "kyr4_1/display/dglload.h"
#include "kyr4_1/display/dgltesting.h"
#include "platform/files.h"
#include "tools/writers/cnxwriter.h"
#include "tools/writers/imgwriter.h"

namespace kyr {

using namespace dgl;

namespace {
// A font image of 8 x 8 cels: in cel n, pixel (x, y) holds 1 + (x + n) % 15 in its low
// nibble (page 0) and 1 + (y + n) % 15 in its high nibble (page 1); palette entry i
// below 16 and entry 16 k are colours of their own.
IndexedImage fontImage(int cw, int ch, int cols = 8, int rows = 8) {
  IndexedImage img;
  img.width = cw * cols;
  img.height = ch * rows;
  for (int y = 0; y < img.height; y++)
    for (int x = 0; x < img.width; x++) {
      int n = y / ch * cols + x / cw, cx = x % cw, cy = y % ch;
      img.pixels.push_back(uint8_t((1 + (cx + n) % 15) | (1 + (cy + n) % 15) << 4));
    }
  img.paletteRgb.assign(256 * 3, 0);
  for (int i = 1; i < 16; i++) {
    uint8_t* lo = &img.paletteRgb[size_t(i) * 3];
    lo[0] = uint8_t(i * 16), lo[1] = uint8_t(255 - i * 16), lo[2] = uint8_t(i * 8);
    uint8_t* hi = &img.paletteRgb[size_t(i) * 48];
    hi[0] = uint8_t(255 - i * 16), hi[1] = uint8_t(i * 16), hi[2] = 128;
  }
  return img;
}

// The order strings of these tests: pairs "A0", "A1", ... and a page break by "|".
std::string order(const std::string& pages) {
  std::string s;
  for (char c : pages) s += c == '|' ? std::string(2, '\0') : std::string(1, c);
  return s + std::string(4, '\0');
}

class Text : public DglDisplay {
 protected:
  void SetUp() override {
    DglDisplay::SetUp();
    ASSERT_EQ(MSQinit(kTextLayer, kTextLayerWidth, kTextLayerHeight, MSQtextCellTable(), textCellBackground), 1);
    MSQsetScale(1, 1);
    MSQsetColor(0xFFFFFF);
  }
  void TearDown() override {
    MSQreleaseFonts();
    MSQselectFont(-1);
    DglDisplay::TearDown();
  }
  std::string file(const std::string& name, const std::vector<uint8_t>& bytes) {
    plat::writeHostFile(box_.driveC() + "/" + name, std::string(bytes.begin(), bytes.end()));
    return "C:\\" + name;
  }
  // Font 1's cel size and order from a packed image, in row 1 on surface 36.
  void loadFont1() {
    std::vector<uint8_t> bmp = BMPwrite(fontImage(10, 20), 8);
    std::string path = file("font01.cnx", CNXencode(bmp.data(), bmp.size()));
    size_t n;
    const char* o = MSQbuiltinOrder(1, &n);
    ASSERT_EQ(MSQloadFont(1, 36, path.c_str(), 10, 20, o, n), 1);
    MSQselectFont(1);
  }
  plat::DDSurface& layer() { return *dglSlots[kTextLayer].surface; }
  // What page 0 glyph n's pixel (x, y) looks like on the layer in white.
  uint16_t glyph0(int n, int x) { return msqRamp[0][(1 + (x + n) % 15)]; }
  uint16_t glyph1(int n, int y) { return msqRamp[1][(1 + (y + n) % 15) << 4]; }
};

TEST_P(Text, LayerCellsAndBackgrounds) {
  SurfaceSlot& s = dglSlots[kTextLayer];
  EXPECT_EQ(s.width, 640);
  EXPECT_EQ(s.height, 960);
  EXPECT_EQ(s.drawKind, DGL_DRAW_RECT);
  EXPECT_TRUE(s.surface->caps & plat::SCAPS_SYSTEMMEMORY);
  EXPECT_TRUE(s.surface->keyed);
  struct Cell {
    int n, x, y, w, h;
    uint32_t bg;
  };
  const Cell cells[] = {
      {0, 0, 0, 640, 960, 0},
      {1, 0, 0, 640, 480, 0},
      {3, 32, 488, 576, 464, 37u << 16},
      {7, 320, 488, 288, 464, 37u << 16 | 1},
      {10, 32, 240, 288, 232, 37u << 16 | 2},
      {15, 320, 720, 288, 232, 37u << 16 | 2},
      {16, 400, 480, 200, 40, 37u << 16 | 3},
      {27, 400, 480, 200, 256, 37u << 16 | 14},
      {28, 400, 760, 200, 40, 37u << 16 | 3},
      {39, 400, 540, 200, 256, 37u << 16 | 14},
      {42, 0, 800, 384, 136, 37u << 16 | 17},
      {43, 400, 760, 240, 40, 37u << 16 | 18},
      {44, 400, 696, 144, 104, 37u << 16 | 19},
      {45, 0, 480, 288, 232, 37u << 16 | 20},
      {47, 0, 480, 280, 280, 37u << 16 | 22},
      {48, 0, 800, 240, 32, 37u << 16 | 23},
      {49, 240, 800, 240, 32, 37u << 16 | 23},
      {51, 240, 832, 240, 56, 37u << 16 | 24},
  };
  for (const Cell& c : cells) {
    EXPECT_EQ(textCellTable[c.n][0], c.x) << c.n;
    EXPECT_EQ(textCellTable[c.n][1], c.y) << c.n;
    EXPECT_EQ(textCellTable[c.n][2], c.w) << c.n;
    EXPECT_EQ(textCellTable[c.n][3], c.h) << c.n;
    EXPECT_EQ(textCellBackground[c.n], c.bg) << c.n;
  }
  // The layer's draw kind reads the script copy: cel 17 of surface 33 is cell 17.
  uint8_t part[72] = {};
  uint16_t cel = 17, surf = kTextLayer;
  std::memcpy(part + 8, &cel, 2);
  std::memcpy(part + 10, &surf, 2);
  int32_t out[4];
  ASSERT_EQ(s.draw(part, 1, out), 1);
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(out[2], 200);
  EXPECT_EQ(out[3], 56);
}

TEST_P(Text, RampsComeFromTheFontsPalette) {
  loadFont1();
  const plat::PixelFormat& f = GetParam();
  // Palette entry 5 of the image is 80, 175, 40, written blue first as the table bytes
  // 40, 175, 80; the palette keeps the table's bytes, so the first one counts as red.
  auto ch = [](int c, uint32_t m) { return ((m * uint32_t(c + 1)) >> 8) & m; };
  auto pack = [&](int a, int b, int c) {
    uint32_t v = ch(a, f.red) | ch(b, f.green) | ch(c, f.blue);
    return uint16_t(v ? v | f.alpha : 0);  // anything but black is opaque
  };
  EXPECT_EQ(msqRamp[0][0x35], pack(40, 175, 80));
  EXPECT_EQ(msqRamp[0][0x05], pack(40, 175, 80));
  EXPECT_EQ(msqRamp[1][0x35], pack(128, 48, 255 - 48));
  EXPECT_EQ(msqRamp[1][0x3F], msqRamp[1][0x30]);
  EXPECT_EQ(msqRamp[0][0x30], 0);  // entry 0 is black: transparent
  EXPECT_EQ(msqRamp[1][0x0A], 0);
  if (f.green == 0x07E0) { EXPECT_EQ(pack(255, 128, 0), 0xFBE0); }
  // The font loaded last defines both ramps, whatever row it is in.
  IndexedImage img = fontImage(20, 20, 2, 2);
  img.paletteRgb[5 * 3] = 0;
  img.paletteRgb[5 * 3 + 1] = 0;
  img.paletteRgb[5 * 3 + 2] = 0;
  std::string path = file("font00.bmp", BMPwrite(img, 8));
  ASSERT_EQ(MSQloadFont(0, 35, path.c_str(), 20, 20, "##\0\0\0", 5), 1);
  EXPECT_EQ(msqRamp[0][0x35], 0);
}

TEST_P(Text, ReloadReleasesTheOldSurfaceAndMap) {
  loadFont1();
  EXPECT_EQ(msqFonts[1].slot, &dglSlots[36]);
  EXPECT_EQ(dglSlots[36].drawKind, DGL_DRAW_GRID);
  EXPECT_EQ(msqFonts[1].celWidth, 10);
  std::string path = file("other.bmp", BMPwrite(fontImage(10, 20), 8));
  std::string one = order("_A_B");
  ASSERT_EQ(MSQloadFont(1, 38, path.c_str(), 10, 20, one.data(), one.size()), 1);
  EXPECT_EQ(dglSlots[36].surface, nullptr);
  EXPECT_EQ(msqFonts[1].surface, 38);
  EXPECT_EQ(MSQglyphCode(1, '_', '0'), 0);  // the old map is gone
  EXPECT_EQ(MSQglyphCode(1, '_', 'B'), 1);
}

TEST_P(Text, RefusedFontsLeaveTheRowEmpty) {
  std::string good = file("good.bmp", BMPwrite(fontImage(10, 20), 8));
  std::string notBmp = file("junk.bmp", std::vector<uint8_t>(100, 7));
  std::vector<uint8_t> rgb(40 * 40 * 3, 9);
  std::string deep = file("deep.bmp", BMPwrite24(40, 40, rgb));
  std::string narrow = file("narrow.bmp", BMPwrite(fontImage(10, 20, 1, 1), 8));
  struct Case {
    int row;
    std::string path;
    int cw, ch;
    bool named;  // the file given up on is named on standard error
  };
  const Case cases[] = {
      {1, "C:\\missing.bmp", 10, 20, true},
      {1, notBmp, 10, 20, true},
      {1, deep, 10, 20, true},
      {1, good, 0, 20, false},
      {1, good, 10, -1, false},
      {1, narrow, 20, 20, true},
      {4, good, 10, 20, false},
      {-1, good, 10, 20, false},
  };
  std::string o = order("_A");
  for (const Case& c : cases) {
    loadFont1();
    uint32_t told = plat::badFileReports();
    EXPECT_EQ(MSQloadFont(c.row, 36, c.path.c_str(), c.cw, c.ch, o.data(), o.size()), 0) << c.path;
    EXPECT_EQ(plat::badFileReports(), told + (c.named ? 1 : 0)) << c.path;
    if (c.row == 1) {
      EXPECT_EQ(msqFonts[1].slot, nullptr) << c.path;
      EXPECT_EQ(msqFonts[1].map, nullptr) << c.path;
      EXPECT_EQ(dglSlots[36].surface, nullptr) << c.path;
    }
  }
  // Drawing with an empty row draws nothing and leaves the cursor.
  MSQreleaseFonts();
  MessageSlot slot{};
  slot.font = 1;
  slot.cursorX = 8;
  slot.color = 0xFFFFFF;
  MSQprint(slot, "_A_A", 4);
  EXPECT_EQ(slot.cursorX, 8);
  slot.font = 9;
  MSQprint(slot, "_A_A", 4);
  EXPECT_EQ(slot.cursorX, 8);
  for (int x = 0; x < 40; x++) EXPECT_EQ(pixel(layer(), x, 5), 0);
}

TEST_P(Text, GlyphMapsReservedPairsDuplicatesAndTwoPages) {
  ASSERT_EQ(MSQbuildGlyphMap(2, order("##_A##_B_A|_C##\x88\x9F|_D").c_str(), kNoOrderSize), 1);
  struct Case {
    uint8_t a, b;
    uint16_t code;
  };
  const Case cases[] = {
      {'_', 'A', 4},           // listed twice: the later index
      {'_', 'B', 3},           // after a reserved pair
      {'#', '#', 0},           // reserved pairs have no entry
      {'_', 'C', 0x4000 | 0},  // page 1 starts again at index 0
      {0x88, 0x9F, 0x4000 | 2},
      {'_', 'D', 0},    // a third page is not read
      {'_', 'E', 0},    // on a page that exists
      {0x89, 0x40, 0},  // on none
  };
  for (const Case& c : cases) EXPECT_EQ(MSQglyphCode(2, c.a, c.b), c.code) << c.a << c.b;
  // The built-in orders: font 1's sign glyphs and font 0's arrows on page 1.
  size_t n;
  const char* o1 = MSQbuiltinOrder(1, &n);
  ASSERT_EQ(MSQbuildGlyphMap(2, o1, n), 1);
  EXPECT_EQ(MSQglyphCode(2, '_', '-'), 0x4000 | 1);
  EXPECT_EQ(MSQglyphCode(2, '_', '5'), 7);
  EXPECT_EQ(MSQglyphCode(2, '_', 'z'), 63);
  EXPECT_EQ(MSQglyphCode(2, '~', 'D'), 0x4000 | 33);
  const char* o0 = MSQbuiltinOrder(0, &n);
  ASSERT_EQ(MSQbuildGlyphMap(3, o0, n), 1);
  EXPECT_EQ(MSQglyphCode(3, 0x81, 0x40), 2);    // the full-width space
  EXPECT_EQ(MSQglyphCode(3, 0x82, 0x9F), 3);    // the first hiragana
  EXPECT_EQ(MSQglyphCode(3, 0x83, 0x40), 86);   // the first katakana
  EXPECT_EQ(MSQglyphCode(3, 0x88, 0x9F), 172);  // the first kanji
  EXPECT_EQ(MSQglyphCode(3, 0x82, 0x9A), 895);  // the last sign of page 0
  EXPECT_EQ(MSQglyphCode(3, '@', 'U'), 0x4000 | 641);
  EXPECT_EQ(MSQglyphCode(3, '#', 'D'), 0x4000 | 644);
  int pairs[2] = {};
  KYRwalkGlyphOrder(
      o0, n, [](void* c, int page, int, uint8_t, uint8_t) { static_cast<int*>(c)[page]++; }, pairs);
  EXPECT_EQ(pairs[0], 896);
  EXPECT_EQ(pairs[1], 896);
  MSQfreeGlyphMap(2);
  MSQfreeGlyphMap(3);
  EXPECT_EQ(msqFonts[2].map, nullptr);
}

TEST_P(Text, StringsCountsScalesAndPages) {
  loadFont1();
  plat::DDSurface& l = layer();
  EXPECT_EQ(MSQdrawString(kTextLayer, 0, 0, "_5", 0), 0);
  EXPECT_EQ(pixel(l, 0, 0), 0);
  // An odd count draws the whole pairs only.
  EXPECT_EQ(MSQdrawString(kTextLayer, 0, 0, "_5_6", 3), 3);
  EXPECT_EQ(pixel(l, 3, 0), glyph0(7, 3));
  EXPECT_EQ(pixel(l, 13, 0), 0);
  // A minus and a 5: page 1 glyph 1 through ramp 1, then page 0 glyph 7 through ramp 0.
  EXPECT_EQ(MSQdrawString(kTextLayer, 0, 100, "_-_5", 4), 4);
  EXPECT_EQ(pixel(l, 4, 100 + 6), glyph1(1, 6));
  EXPECT_EQ(pixel(l, 14, 100 + 6), glyph0(7, 4));
  // Scale 2 x 3: 20 x 60 pixels a character, the next one 20 pixels on.
  MSQsetScale(2, 3);
  EXPECT_EQ(MSQdrawString(kTextLayer, 100, 200, "_5_5", 4), 4);
  for (int x : {0, 1, 18, 19})
    for (int y : {0, 2, 57, 59}) EXPECT_EQ(pixel(l, 100 + x, 200 + y), glyph0(7, x / 2)) << x << "," << y;
  EXPECT_EQ(pixel(l, 121, 259), glyph0(7, 0));
  EXPECT_EQ(pixel(l, 140, 230), 0);
  EXPECT_EQ(pixel(l, 110, 260), 0);
  // A character missing from the map is glyph 0 of page 0 and still advances.
  MSQsetScale(0, -4);
  EXPECT_EQ(msqText.scaleX, 1);
  EXPECT_EQ(msqText.scaleY, 1);
  MSQdrawString(kTextLayer, 0, 300, "\x88\x9F_5", 4);
  EXPECT_EQ(pixel(l, 2, 300), glyph0(0, 2));
  EXPECT_EQ(pixel(l, 12, 300), glyph0(7, 2));
  // The text colour tints the ramp.
  MSQsetColor(0xFF0000);
  MSQdrawString(kTextLayer, 0, 400, "_5", 2);
  const plat::PixelFormat& f = GetParam();
  EXPECT_EQ(pixel(l, 1, 400) & (f.green | f.blue), 0);
  EXPECT_EQ(pixel(l, 1, 400) & f.red, glyph0(7, 1) & f.red);
  // A picture narrower than a cel loaded over the font's surface draws nothing.
  ASSERT_EQ(DGLcreateSurface(36, 4, 4, DGL_SURF_PALETTIZED | DGL_SURF_SYSTEM), 1);
  EXPECT_EQ(MSQdrawString(kTextLayer, 0, 600, "_5", 2), 2);
  EXPECT_EQ(pixel(l, 1, 600), 0);
}

TEST_P(Text, GlyphsAreClippedAtTheEdges) {
  loadFont1();
  plat::DDSurface& l = layer();
  // Scale 1: the source moves with the destination pixel by pixel.
  MSQdrawString(kTextLayer, -5, 0, "_5", 2);
  EXPECT_EQ(pixel(l, 0, 0), glyph0(7, 5));
  EXPECT_EQ(pixel(l, 4, 0), glyph0(7, 9));
  EXPECT_EQ(pixel(l, 5, 0), 0);
  MSQdrawString(kTextLayer, 635, 950, "_5", 2);
  EXPECT_EQ(pixel(l, 639, 959), glyph0(7, 4));
  // Scale 2: by whole source pixels; what shows is the part of the glyph that lies
  // there, and a half-cut pixel at the edge is left out.
  MSQsetScale(2, 2);
  MSQdrawString(kTextLayer, -5, 100, "_5", 2);
  EXPECT_EQ(pixel(l, 0, 100), 0);
  EXPECT_EQ(pixel(l, 1, 100), glyph0(7, 3));
  EXPECT_EQ(pixel(l, 3, 100), glyph0(7, 4));
  EXPECT_EQ(pixel(l, 14, 139), glyph0(7, 9));
  MSQdrawString(kTextLayer, 629, 200, "_5", 2);
  EXPECT_EQ(pixel(l, 629, 200), glyph0(7, 0));
  EXPECT_EQ(pixel(l, 638, 200), glyph0(7, 4));
  EXPECT_EQ(pixel(l, 639, 200), 0);
  // Wholly outside: nothing, and the characters after it still advance.
  MSQsetScale(1, 1);
  MSQdrawString(kTextLayer, -20, 300, "_5_5_5", 6);
  EXPECT_EQ(pixel(l, 0, 300), glyph0(7, 0));
  EXPECT_EQ(pixel(l, 10, 300), 0);
  // A glyph index past the image draws nothing.
  std::string far = order("_A_B_C");
  std::string path = file("small.bmp", BMPwrite(fontImage(10, 20, 2, 1), 8));
  ASSERT_EQ(MSQloadFont(1, 36, path.c_str(), 10, 20, far.data(), far.size()), 1);
  MSQdrawString(kTextLayer, 0, 500, "_C_B", 4);
  EXPECT_EQ(pixel(l, 0, 500), 0);
  EXPECT_EQ(pixel(l, 10, 500), glyph0(1, 0));
}

TEST(TextNumbers, TheNumberTable) {
  struct Case {
    int32_t value;
    int width;
    const char* set;
    const char* out;
  };
  const char* plus = "_0_1_2_3_4_5_6_7_8_9_ _-_+_G";
  const char* twoDigit = "_0_1_2_3_4_5_6_7_8_9_0_0_0";
  const Case cases[] = {
      {-5, 0, nullptr, "_-_5"},
      {123, 2, nullptr, "_2_3"},
      {7, -3, nullptr, "_0_ _7"},  // the plus glyph of the default set is a blank
      {-7, -3, nullptr, "_0_-_7"},
      {42, 4, plus, "_ _+_4_2_G"},
      {7, 2, twoDigit, "_0_7"},
      {0, 3, nullptr, "_ _ _0"},
      {0, 0, nullptr, "_0"},
      {5, 0, nullptr, "_5"},
      {INT_MIN, 0, nullptr, "_-_2_1_4_7_4_8_3_6_4_8"},
      {INT_MAX, -12, nullptr, "_0_ _2_1_4_7_4_8_3_6_4_7"},
      {12, 0, "_a_b_c", "_b_c"},  // a short set borrows the rest from the default
      {-3, 3, "_a_b_c_d", "_ _-_d"},
  };
  for (const Case& c : cases) {
    char buf[256];
    int n = MSQformatNumber(buf, c.value, c.width, c.set);
    EXPECT_EQ(std::string(buf, size_t(n)), c.out) << c.value << " " << c.width;
    EXPECT_EQ(buf[n], 0);
  }
  // The field is cut so that field, suffix and NUL fit.
  char buf[256];
  std::string longSet = std::string(plus) + std::string(40, 'S');
  int n = MSQformatNumber(buf, 9, 1000, longSet.c_str());
  EXPECT_EQ(n, 254);
  EXPECT_EQ(std::string(buf + n - 44, 44), "_9_G" + std::string(40, 'S'));
  n = MSQformatNumber(buf, 9, INT_MIN, nullptr);
  EXPECT_EQ(n, 254);
  EXPECT_EQ(std::string(buf + 250, 4), "_ _9");
}

TEST_P(Text, PrintUsesTheSlotAndMovesItsCursor) {
  loadFont1();
  MessageSlot slot{};
  slot.font = 1;
  slot.cursorX = 30;
  slot.cursorY = 40;
  slot.color = 0xFFFFFF;
  MSQsetScale(2, 1);
  MSQprintNumber(slot, -42, 0, nullptr);
  EXPECT_EQ(slot.cursorX, 30 + 3 * 20);
  EXPECT_EQ(pixel(layer(), 30, 40), glyph1(1, 0));
  EXPECT_EQ(pixel(layer(), 70, 40), glyph0(4, 0));
  EXPECT_EQ(msqText.font, 1);
}

TEST_P(Text, ClearingCellsAndCelsIntoCells) {
  // Window backgrounds: 8 x 8 cels, cel n of colour n + 1.
  ASSERT_EQ(DGLcreateSurface(kWindowBackgrounds, 40, 8, DGL_SURF_SYSTEM), 1);
  plat::DDSurface& b = *dglSlots[kWindowBackgrounds].surface;
  for (int y = 0; y < 8; y++)
    for (int x = 0; x < 40; x++) setPixel(b, x, y, uint16_t(x / 8 + 1));
  ASSERT_EQ(DGLsetGridCells(kWindowBackgrounds, 8, 8, 5), 1);
  plat::DDSurface& l = layer();
  DGLfill(kTextLayer, nullptr, 0x4321);
  MSQclearCell(17);
  EXPECT_EQ(pixel(l, 401, 481), 5);  // cel 4 at the cell's corner
  EXPECT_EQ(pixel(l, 420, 530), 0);
  EXPECT_EQ(pixel(l, 599, 535), 0);
  EXPECT_EQ(pixel(l, 399, 481), 0x4321);
  EXPECT_EQ(pixel(l, 400, 536), 0x4321);
  MSQclearCell(1);
  EXPECT_EQ(pixel(l, 0, 0), 0);
  EXPECT_EQ(pixel(l, 639, 479), 0);
  EXPECT_EQ(pixel(l, 0, 480), 0x4321);
  MSQclearCell(0);
  EXPECT_EQ(pixel(l, 3, 3), 0);
  EXPECT_EQ(pixel(l, 639, 959), 0);
  MSQclearCell(52);
  // A cel into cell 44 at (10, 4); onto any other destination nothing.
  MSQdrawCel(kTextLayer, 44, 10, 4, kWindowBackgrounds, 2);
  EXPECT_EQ(pixel(l, 410, 700), 3);
  EXPECT_EQ(pixel(l, 409, 700), 0);
  DGLfill(1, nullptr, 0);
  MSQdrawCel(1, 44, 10, 4, kWindowBackgrounds, 2);
  EXPECT_EQ(pixel(*dglSlots[1].surface, 410, 700 - 480), 0);
  for (int y = 0; y < 480; y += 7)
    for (int x = 0; x < 640; x += 7) ASSERT_EQ(pixel(*dglSlots[1].surface, x, y), 0);
}

INSTANTIATE_TEST_SUITE_P(Layouts, Text, testing::Values(plat::kRgb565, plat::kRgb555, plat::kArgb1555), layoutName);

}  // namespace
}  // namespace kyr
