// The software blitters: every pixel rule on the test palette, the stretch stepping,
// the source and destination cuts, key pixels, the locked path and its failure lines.
#include "fernel2/gfx/blt.h"

#include <functional>
#include <string>
#include <vector>

#include "fernel2/gfx/blttesting.h"
#include "platform/backend/headless/headless_display.h"

namespace {

using Blit = std::function<int(int, const DglRect*, int, const DglRect*)>;

// An index that no expected value in the rule cases uses, so reading it back proves that the
// blitter looked up the one cube cell holding it.
constexpr uint8_t kMark = 99;
// Same cell order as bltBuildCube: five bits per channel, each 0 to 31, with red in the highest
// place. cell(24, 12, 4) is 24 * 1024 + 12 * 32 + 4 = 24964.
int cell(int r5, int g5, int b5) { return r5 * 1024 + g5 * 32 + b5; }

// A source row whose pixel x holds 100 + x, and a copying table: mode 2 of bltAddMix
// (key pixels mixed too) with bltMixAdd[s][d] = s shows which source pixel landed where.
void copyingTable() {
  // The source index picks the row and the destination the column, as in bltBuildMixTables. Rows
  // outside BLT_FIRST to BLT_LAST, which a real build leaves at zero, are filled too, so any
  // source index copies through.
  for (int s = 0; s < 256; s++)
    for (int d = 0; d < 256; d++) bltMixAdd[s * 256 + d] = uint8_t(s);
}
// No value is 0, so a 0 read back from a fresh destination means the pixel was not written. The
// largest sheet used, 25 x 4, tops out at 100 + 24 + 30 = 154 and fits the byte. Beyond ten
// columns values repeat between rows: (10, 0) and (0, 1) are both 110.
void numbered(int n, int w, int h) {
  BltScreen::sheet(n, w, h, 0);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) BltScreen::px(n, x, y) = uint8_t(100 + x + 10 * y);
}

}  // namespace

// Pins the level table against the closed form of the running sum in bltSetup. For level 63 and
// component 255, 255 * 4 * 63 = 64260, shifted right by 8 gives 251, and clearing the low bit
// gives 250; full level therefore falls a little short of the input.
TEST(Blt, IntensityRows) {
  BltScreen t;
  EXPECT_EQ(bltLevel[63][255], 250);
  EXPECT_EQ(bltLevel[32][255], 126);
  EXPECT_EQ(bltLevel[63][200], 196);
  for (int c = 0; c < 256; c++) {
    // Row 0 is black for every component, which is what makes a level 0 term vanish from a blend.
    EXPECT_EQ(bltLevel[0][c], 0);
    for (int l = 0; l < 64; l++) ASSERT_EQ(bltLevel[l][c], ((c * 4 * l) >> 8) & 0xFE) << l << " " << c;
  }
}

// Runs each rule on a single pixel. Unscaled and stretched forms have cases of their own because
// they differ at low levels: at level 0 bltHarf lands on the destination's colour while bltHarfStr
// gives black, and bltAlpha and bltAlphaStr part in the same way.
TEST(Blt, EveryPixelRule) {
  BltScreen t;
  BltScreen::sheet(1, 4, 4, 0);
  BltScreen::sheet(2, 4, 4, 0);
  bltLuma[kOrange] = 3;
  bltLuma[kWhite] = 8;
  // In the bltAlpha level 0 case this colour passes through level row 63: 48, 32, 16 become 46,
  // 30, 14, and dropping three bits gives cell (5, 3, 1).
  const uint32_t c = 0x102030;  // red 48, green 32, blue 16
  struct Case {
    const char* what;
    Blit blit;
    // The source pixel's index and the one standing in the destination before the call.
    uint8_t s, d;
    int cube;      // the cube cell the rule lands on (marked), or -1
    int expected;  // with cube -1: the index written (-1: the destination left alone)
  } cases[] = {
      {"Harf 32 averages", [](int a, auto r, int b, auto q) { return bltHarf(a, r, b, q, 32); }, kOrange, kBlue, cell(13, 8, 6), 0},
      {"Harf 63 keeps the source", [](int a, auto r, int b, auto q) { return bltHarf(a, r, b, q, 63); }, kOrange, kBlue, cell(24, 12, 4), 0},
      {"Harf 100 acts as 63", [](int a, auto r, int b, auto q) { return bltHarf(a, r, b, q, 100); }, kOrange, kBlue, cell(24, 12, 4), 0},
      {"Harf 0 keeps the destination", [](int a, auto r, int b, auto q) { return bltHarf(a, r, b, q, 0); }, kOrange, kBlue, cell(1, 3, 7), 0},
      {"Harf 1 row 62", [](int a, auto r, int b, auto q) { return bltHarf(a, r, b, q, 1); }, kOrange, kGray, cell(15, 15, 15), 0},
      {"HarfStr 1 row 63", [](int a, auto r, int b, auto q) { return bltHarfStr(a, r, b, q, 1); }, kOrange, kGray, cell(16, 15, 15), 0},
      {"HarfStr 32 averages", [](int a, auto r, int b, auto q) { return bltHarfStr(a, r, b, q, 32); }, kOrange, kBlue, cell(13, 8, 6), 0},
      {"HarfStr 0 is black", [](int a, auto r, int b, auto q) { return bltHarfStr(a, r, b, q, 0); }, kOrange, kBlue, cell(0, 0, 0), 0},
      {"Add 63 white saturates", [](int a, auto r, int b, auto q) { return bltAdd(a, r, b, q, 63); }, kWhite, kBlue, cell(31, 31, 31), 0},
      {"Add 32", [](int a, auto r, int b, auto q) { return bltAdd(a, r, b, q, 32); }, kOrange, kBlue, cell(14, 10, 10), 0},
      {"AddStr 32", [](int a, auto r, int b, auto q) { return bltAddStr(a, r, b, q, 32); }, kOrange, kBlue, cell(14, 10, 10), 0},
      {"Sub 63 white is black", [](int a, auto r, int b, auto q) { return bltSub(a, r, b, q, 63); }, kWhite, kOrange, cell(0, 0, 0), 0},
      {"Sub 16", [](int a, auto r, int b, auto q) { return bltSub(a, r, b, q, 16); }, kBlue, kOrange, cell(24, 11, 3), 0},
      {"SubStr 16", [](int a, auto r, int b, auto q) { return bltSubStr(a, r, b, q, 16); }, kBlue, kOrange, cell(24, 11, 3), 0},
      {"Alpha 32", [c](int a, auto r, int b, auto q) { return bltAlpha(a, r, b, q, c, 32); }, kOrange, kBlue, cell(15, 8, 3), 0},
      {"Alpha 0 is the colour at 63/64", [c](int a, auto r, int b, auto q) { return bltAlpha(a, r, b, q, c, 0); }, kOrange, kBlue, cell(5, 3, 1), 0},
      {"AlphaStr 0 is black", [c](int a, auto r, int b, auto q) { return bltAlphaStr(a, r, b, q, c, 0); }, kOrange, kBlue, cell(0, 0, 0), 0},
      {"Dark 63", [](int a, auto r, int b, auto q) { return bltDark(a, r, b, q, 63); }, kOrange, kBlue, cell(24, 12, 4), 0},
      {"DarkStr 63", [](int a, auto r, int b, auto q) { return bltDarkStr(a, r, b, q, 63); }, kOrange, kBlue, cell(24, 12, 4), 0},
      {"Rnd", [](int a, auto r, int b, auto q) { return bltRnd(a, r, b, q, 77); }, kOrange, kBlue, -1, 77},
      {"RndStr", [](int a, auto r, int b, auto q) { return bltRndStr(a, r, b, q, 0x14D); }, kOrange, kBlue, -1, 0x4D},
      {"Gray class 3", [](int a, auto r, int b, auto q) { return bltGray(a, r, b, q); }, kOrange, kBlue, -1, 29},
      {"GrayStr white", [](int a, auto r, int b, auto q) { return bltGrayStr(a, r, b, q); }, kWhite, kBlue, -1, 33},
      {"Gray black", [](int a, auto r, int b, auto q) { return bltGray(a, r, b, q); }, 0, kBlue, -1, 26},
      {"AddMix 0 average", [](int a, auto r, int b, auto q) { return bltAddMix(a, r, b, q, 0); }, kOrange, kBlue, -1, 52},
      {"AddMix 2 add", [](int a, auto r, int b, auto q) { return bltAddMix(a, r, b, q, 2); }, kOrange, kBlue, -1, 51},
      {"AddMix 3 add half", [](int a, auto r, int b, auto q) { return bltAddMix(a, r, b, q, 3); }, kOrange, kBlue, -1, 53},
      {"AddMixStr 4 add quarter", [](int a, auto r, int b, auto q) { return bltAddMixStr(a, r, b, q, 4); }, kOrange, kBlue, -1, 54},
      {"AddMix 5 adds", [](int a, auto r, int b, auto q) { return bltAddMix(a, r, b, q, 5); }, kOrange, kBlue, -1, 51},
      {"AddMix 6 average add", [](int a, auto r, int b, auto q) { return bltAddMix(a, r, b, q, 6); }, kOrange, kBlue, -1, 55},
      {"AddMix 2 mixes a key pixel", [](int a, auto r, int b, auto q) { return bltAddMix(a, r, b, q, 2); }, kKey, kBlue, -1, 56},
      {"AddMix 0 skips a key pixel", [](int a, auto r, int b, auto q) { return bltAddMix(a, r, b, q, 0); }, kKey, kBlue, -1, -1},
      {"AddMixStr 6 skips a key pixel", [](int a, auto r, int b, auto q) { return bltAddMixStr(a, r, b, q, 6); }, kKey, kBlue, -1, -1},
      {"Harf skips a key pixel", [](int a, auto r, int b, auto q) { return bltHarf(a, r, b, q, 32); }, kKey, kBlue, -1, -1},
      {"AddStr skips a key pixel", [](int a, auto r, int b, auto q) { return bltAddStr(a, r, b, q, 32); }, kKey, kBlue, -1, -1},
      {"Sub skips a key pixel", [](int a, auto r, int b, auto q) { return bltSub(a, r, b, q, 32); }, kKey, kBlue, -1, -1},
      {"AlphaStr skips a key pixel", [c](int a, auto r, int b, auto q) { return bltAlphaStr(a, r, b, q, c, 9); }, kKey, kBlue, -1, -1},
      {"Rnd skips a key pixel", [](int a, auto r, int b, auto q) { return bltRnd(a, r, b, q, 77); }, kKey, kBlue, -1, -1},
      {"DarkStr skips a key pixel", [](int a, auto r, int b, auto q) { return bltDarkStr(a, r, b, q, 9); }, kKey, kBlue, -1, -1},
      {"Gray skips a key pixel", [](int a, auto r, int b, auto q) { return bltGray(a, r, b, q); }, kKey, kBlue, -1, -1},
  };
  // At one pixel by one pixel a stretched blit has no stepping to do, so both forms can share the
  // table and only the pixel rule is measured.
  const DglRect one{0, 0, 1, 1};
  for (const Case& k : cases) {
    // The mark of the case before must go: with it left in the cube, a blitter that landed on the
    // old cell would still pass.
    BltScreen::clearTables();
    // The class the luminance formula gives for this colour: (77 * 200 + 151 * 100 + 28 * 40) /
    // 255 = 124, and 124 / 32 = 3.
    bltLuma[kOrange] = 3;
    // Full white comes to 256 * 255 / 255 / 32 = 8, one more than the last entry of the
    // eight-entry bltGrayRamp, so the white case covers a class above 7.
    bltLuma[kWhite] = 8;
    // The five mix tables get different values at the same pair, so the index written tells which
    // table a mode read. Source and destination in the wrong order would read another entry.
    bltMixAdd[kOrange * 256 + kBlue] = 51;
    bltMixAverage[kOrange * 256 + kBlue] = 52;
    bltMixAddHalf[kOrange * 256 + kBlue] = 53;
    bltMixAddQuarter[kOrange * 256 + kBlue] = 54;
    bltMixAverageAdd[kOrange * 256 + kBlue] = 55;
    // A key pixel has an entry in the add table, so mode 2 must write 56, while modes 0 and 6 must
    // leave the destination as it was.
    bltMixAdd[kKey * 256 + kBlue] = 56;
    if (k.cube >= 0) bltCube[k.cube] = kMark;
    BltScreen::px(1, 0, 0) = k.s;
    BltScreen::px(2, 0, 0) = k.d;
    // The result is 1 for skipped key pixels too: it reports that the loops ran, not that a pixel
    // changed.
    EXPECT_EQ(k.blit(1, &one, 2, &one), 1) << k.what;
    // Three outcomes: the mark for a cube rule, the untouched destination for a negative expected
    // value, otherwise the index itself.
    int want = k.cube >= 0 ? kMark : k.expected < 0 ? k.d : k.expected;
    EXPECT_EQ(BltScreen::px(2, 0, 0), want) << k.what;
  }
}

TEST(Blt, DownScalesEachChannelInPlace) {
  BltScreen t;
  BltScreen::sheet(3, 6, 3, kOrange);
  // The shift by 11 is 8 for the division by 256 and 3 for the cut to five bits: 25600, 6400 and
  // 10200 give 12, 3 and 4.
  bltCube[cell(12, 3, 4)] = kMark;  // (200 x 128, 100 x 64, 40 x 255) >> 11
  DglRect r{1, 1, 10, 10};          // cut at the width and height
  // Byte 0 is red, so 0xFF4080 scales red by 0x80, green by 0x40 and blue by 0xFF. Three different
  // factors would expose swapped channels.
  EXPECT_EQ(bltDown(3, 0xFF4080, &r), 1);
  for (int y = 0; y < 3; y++)
    for (int x = 0; x < 6; x++) EXPECT_EQ(BltScreen::px(3, x, y), (x >= 1 && y >= 1) ? kMark : kOrange) << x << "," << y;
  // A negative origin is refused outright instead of being cut, and x = 6 equals the width, so
  // nothing is left of the second rectangle.
  DglRect negative{-1, 0, 2, 2}, empty{6, 0, 2, 2};
  EXPECT_EQ(bltDown(3, 0xFF4080, &negative), 0);
  EXPECT_EQ(bltDown(3, 0xFF4080, &empty), 0);
  EXPECT_EQ(bltDown(40, 0xFF4080, &r), 0);
}

TEST(Blt, StretchStepping) {
  BltScreen t;
  copyingTable();
  // Columns follow the whole part of j * sw / dw: for 10 to 25, column 3 reads 30 / 25 = 1.
  // Halving four rows depends on the width as well: rows 1 and 3 are read when the width stays at
  // 2, rows 0 and 2 when it shrinks from 4 to 2.
  struct Case {
    const char* what;
    int sw, sh, dw, dh;
    std::vector<int> cols, rows;  // source column of each destination column, row of each row
  } cases[] = {
      {"10 to 25 columns", 10, 1, 25, 1, {0, 0, 0, 1, 1, 2, 2, 2, 3, 3, 4, 4, 4, 5, 5, 6, 6, 6, 7, 7, 8, 8, 8, 9, 9}, {0}},
      {"25 to 10 columns", 25, 1, 10, 1, {0, 2, 5, 7, 10, 12, 15, 17, 20, 22}, {0}},
      {"4 to 2 rows, wider", 2, 4, 2, 2, {0, 1}, {1, 3}},
      {"4 to 2 rows, narrower", 4, 4, 2, 2, {0, 2}, {0, 2}},
      {"2 to 5 rows", 1, 2, 1, 5, {0}, {0, 0, 0, 1, 1}},
  };
  for (const Case& k : cases) {
    numbered(1, 25, 4);
    // Wider than the largest stretch of 25, so the column just past the result exists and can be
    // checked for overrun.
    BltScreen::sheet(2, 32, 8, 0);
    DglRect s{0, 0, k.sw, k.sh}, d{0, 0, k.dw, k.dh};
    ASSERT_EQ(bltAddMixStr(1, &s, 2, &d, 2), 1) << k.what;
    for (size_t i = 0; i < k.rows.size(); i++)
      for (size_t j = 0; j < k.cols.size(); j++)
        EXPECT_EQ(BltScreen::px(2, int(j), int(i)), 100 + k.cols[j] + 10 * k.rows[i]) << k.what << " " << j << "," << i;
    EXPECT_EQ(BltScreen::px(2, k.dw, 0), 0) << k.what;
  }
}

TEST(Blt, SourceAndDestinationCuts) {
  BltScreen t;
  copyingTable();
  numbered(1, 8, 2);
  BltScreen::sheet(2, 6, 3, 0);  // pitch 8
  DglRect s{0, 0, 8, 1};
  // Destination x -5: from source column 5 into column 0.
  DglRect d{-5, 0, 1, 1};
  // The unscaled form takes its size from the source rectangle: the destination says 1 x 1, yet
  // the three columns left after the cut, 5 to 7, are all copied.
  EXPECT_EQ(bltAddMix(1, &s, 2, &d, 2), 1);
  EXPECT_EQ(BltScreen::px(2, 0, 0), 105);
  EXPECT_EQ(BltScreen::px(2, 2, 0), 107);
  EXPECT_EQ(BltScreen::px(2, 3, 0), 0);
  // Past the width but inside the pitch: written up to the pitch.
  DglRect far{5, 1, 1, 1};
  EXPECT_EQ(bltAddMix(1, &s, 2, &far, 2), 1);
  EXPECT_EQ(BltScreen::px(2, 5, 1), 100);
  // Read through the row pointer because column 7 lies beyond the surface's width of 6 but within
  // its pitch of 8.
  EXPECT_EQ(DGLsurface(2)->ddSurface->row(1)[7], 102);
  EXPECT_EQ(DGLsurface(2)->ddSurface->row(2)[0], 0);  // not into the next row
  // Down to the height; off the bottom is nothing.
  DglRect tall{0, 0, 2, 9}, low{0, 2, 1, 1}, below{0, 3, 1, 1};
  // The source has two rows, but from destination row 2 of 3 just one fits, so row 0 of the source
  // lands there.
  EXPECT_EQ(bltAddMix(1, &tall, 2, &low, 2), 1);
  EXPECT_EQ(BltScreen::px(2, 1, 2), 101);
  EXPECT_EQ(bltAddMix(1, &tall, 2, &below, 2), 0);
  // A source past its sheet is cut to it, the destination moving with it.
  BltScreen::sheet(2, 6, 3, 0);
  // Cutting two columns and one row off the source moves the destination from (0, 0) to (2, 1).
  // Source (3, 1), value 113, therefore ends at (5, 2).
  DglRect offSheet{-2, -1, 12, 5}, at{0, 0, 1, 1};
  EXPECT_EQ(bltAddMix(1, &offSheet, 2, &at, 2), 1);
  EXPECT_EQ(BltScreen::px(2, 1, 0), 0);
  EXPECT_EQ(BltScreen::px(2, 2, 1), 100);
  EXPECT_EQ(BltScreen::px(2, 7 - 2, 2), 113);
  DglRect beyond{8, 0, 2, 2};
  EXPECT_EQ(bltAddMix(1, &beyond, 2, &at, 2), 0);
  // The stretched ones refuse a source outside its surface or a negative destination.
  DglRect wide{0, 0, 9, 1}, neg{-1, 0, 4, 1}, ok{0, 0, 8, 1}, big{0, 0, 40, 1};
  EXPECT_EQ(bltAddMixStr(1, &wide, 2, &at, 2), 0);
  EXPECT_EQ(bltAddMixStr(1, &ok, 2, &neg, 2), 0);
  // The destination is cut at the pitch with the source size kept: 8 onto 8.
  BltScreen::sheet(2, 6, 3, 0);
  // Cutting the 40 columns to 8 does not keep the original ratio: the step becomes 8 to 8, so
  // column 7 reads 107, where 8 to 40 would have read 101.
  EXPECT_EQ(bltAddMixStr(1, &ok, 2, &big, 2), 1);
  EXPECT_EQ(DGLsurface(2)->ddSurface->row(0)[7], 107);
  // Missing or unmapped surfaces.
  EXPECT_EQ(bltAddMix(1, &s, 50, &at, 2), 0);
  EXPECT_EQ(bltAddMix(50, &s, 2, &at, 2), 0);
  ASSERT_EQ(DGLcreateSurface(4, 8, 8, DGL_SYSTEM | DGL_8BIT, kKey), 1);
  EXPECT_EQ(bltAddMix(1, &s, 4, &at, 2), 0);  // no mapping: pitch 0
  EXPECT_EQ(bltAddMix(4, &s, 2, &at, 2), 0);
  // All the refusals above are silent; the log is kept for failed locks and unlocks.
  EXPECT_TRUE(plat::debugLog().empty());
}

TEST(Blt, OverlapReadsWhatItWrote) {
  BltScreen t;
  copyingTable();
  numbered(1, 8, 4);
  // One row down and one column right on the same surface: each row copies the one
  // above as it now stands, so the top-left pixel runs down the diagonal.
  DglRect s{0, 0, 7, 3}, d{1, 1, 7, 3};
  // Row 0 is not a destination, so row 1 gets a plain shifted copy, 103 at column 4, while rows 2
  // and 3 read rows this same call has already changed.
  EXPECT_EQ(bltAddMix(1, &s, 1, &d, 2), 1);
  EXPECT_EQ(BltScreen::px(1, 1, 1), 100);
  EXPECT_EQ(BltScreen::px(1, 2, 2), 100);
  EXPECT_EQ(BltScreen::px(1, 3, 3), 100);
  EXPECT_EQ(BltScreen::px(1, 4, 1), 103);
  // Left to right in a row: a shift right by one repeats the first pixel.
  numbered(1, 8, 4);
  DglRect s2{0, 0, 7, 1}, d2{1, 0, 7, 1};
  // A copy that first saved its source would give 100, 100, 101, 102 and so on; reading pixels
  // just written spreads the first one across the row.
  EXPECT_EQ(bltAddMix(1, &s2, 1, &d2, 2), 1);
  for (int x = 0; x < 8; x++) EXPECT_EQ(BltScreen::px(1, x, 0), 100);
}

TEST(Blt, LockedPathAndItsFailureLines) {
  BltScreen t;
  copyingTable();
  numbered(1, 8, 2);
  BltScreen::sheet(2, 8, 2, 0);
  // Switches the blitters from the mapped pixels to locking both surfaces for the call.
  bltMapped = 0;
  // Both origins are off zero and differ, so a locked path that left either offset out would not
  // put 112 to 114 in columns 1 to 3.
  DglRect s{2, 1, 3, 1}, d{1, 0, 3, 1};
  EXPECT_EQ(bltAddMix(1, &s, 2, &d, 2), 1);
  EXPECT_EQ(BltScreen::px(2, 1, 0), 112);
  EXPECT_EQ(BltScreen::px(2, 3, 0), 114);
  // The counts must be back at zero: each lock taken during the call needs its unlock.
  EXPECT_EQ(DGLsurface(1)->ddSurface->locks, 0);
  EXPECT_EQ(DGLsurface(2)->ddSurface->locks, 0);
  // The name is the one expected in the log line, not always that of the function called:
  // bltAddMix and bltAddMixStr report as bltAdd and bltAddStr.
  struct Case {
    const char* name;
    std::function<int()> call;
  } cases[] = {
      {"bltHarf", [&] { return bltHarf(1, &s, 2, &d, 3); }},
      {"bltHarfStr", [&] { return bltHarfStr(1, &s, 2, &d, 3); }},
      {"bltAdd", [&] { return bltAdd(1, &s, 2, &d, 3); }},
      {"bltAddStr", [&] { return bltAddStr(1, &s, 2, &d, 3); }},
      {"bltAdd", [&] { return bltAddMix(1, &s, 2, &d, 3); }},
      {"bltAddStr", [&] { return bltAddMixStr(1, &s, 2, &d, 3); }},
      {"bltSub", [&] { return bltSub(1, &s, 2, &d, 3); }},
      {"bltSubStr", [&] { return bltSubStr(1, &s, 2, &d, 3); }},
      {"bltAlpha", [&] { return bltAlpha(1, &s, 2, &d, 0, 3); }},
      {"bltAlphaStr", [&] { return bltAlphaStr(1, &s, 2, &d, 0, 3); }},
      {"bltRnd", [&] { return bltRnd(1, &s, 2, &d, 3); }},
      {"bltRndStr", [&] { return bltRndStr(1, &s, 2, &d, 3); }},
      {"bltDark", [&] { return bltDark(1, &s, 2, &d, 3); }},
      {"bltDarkStr", [&] { return bltDarkStr(1, &s, 2, &d, 3); }},
      {"bltGray", [&] { return bltGray(1, &s, 2, &d); }},
      {"bltGrayStr", [&] { return bltGrayStr(1, &s, 2, &d); }},
      {"bltDown", [&] { return bltDown(2, 0x808080, &d); }},
  };
  for (const Case& k : cases) {
    std::string lock = std::string(k.name) + " : IDirectDrawSurface4_lock failed";
    std::string unlock = std::string(k.name) + " : IDirectDrawSurface4_unlock failed";
    // bltDown works in place on one surface and so has a single lock to fail.
    bool down = std::string(k.name) == "bltDown";
    // The first lock, then (but for bltDown) the second, fail: nothing stays locked.
    for (int skip = 0; skip < (down ? 1 : 2); skip++) {
      BltScreen::sheet(2, 8, 2, 0);
      plat::clearDebugLog();
      // The argument is the number of locks let through first. With 1, one surface is already
      // locked when the other fails, and the blitter has to release it before returning 0.
      plat::headless::failLock(skip);
      EXPECT_EQ(k.call(), 0) << k.name << " " << skip;
      EXPECT_EQ(plat::debugLog(), std::vector<std::string>{lock}) << k.name << " " << skip;
      EXPECT_EQ(DGLsurface(1)->ddSurface->locks, 0) << k.name;
      EXPECT_EQ(DGLsurface(2)->ddSurface->locks, 0) << k.name;
      // Column 1 of row 0 is the first pixel of the destination rectangle, so a 0 there shows that
      // nothing was drawn before the failure was noticed.
      EXPECT_EQ(BltScreen::px(2, 1, 0), 0) << k.name;
    }
    plat::clearDebugLog();
    plat::headless::failUnlock();
    // By the time an unlock fails the pixels are written, so the call still returns 1 and the
    // failure shows in the log alone.
    EXPECT_EQ(k.call(), 1) << k.name;
    EXPECT_EQ(plat::debugLog(), std::vector<std::string>{unlock}) << k.name;
  }
}
