/*
 * Tests dibRead on BMP files built in memory, so that each case can state header values that agree
 * or disagree with the bytes behind them. Bmp lays out a file from its fields, and kLoose is the
 * permissive rule set from which the stricter ones are copied with one or a few members changed.
 * The tests cover a plain read, refusals by rule, damaged or cut files, and where the table, masks
 * and rows are found.
 */
#include "platform/dib.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/lebytes.h"

using namespace plat;

namespace {

// A BMP file: file header, an info header of headerSize bytes, `colors` entries
// (entry i = i, i, i, 0), then the rows at the offset right after them.
struct Bmp {
  // colors is how many entries are laid out, while used and important are only stored in the
  // header, so a case can make them disagree. The defaults give 14 + 40 + 1024 bytes before two
  // rows of 4, 1086 in all.
  int32_t width = 3, height = 2;
  int bits = 8;
  uint32_t headerSize = 40, compression = BI_RGB, used = 0, important = 0, colors = 256;

  std::vector<uint8_t> bytes() const {
    size_t stride = (size_t(width < 0 ? -width : width) * size_t(bits) + 31) / 32 * 4;
    size_t rows = size_t(height < 0 ? -height : height);
    size_t offset = 14 + headerSize + 4 * colors;
    std::vector<uint8_t> f(offset + stride * rows, 0);
    f[0] = 'B', f[1] = 'M';
    LEput32(f, 2, uint32_t(f.size()));
    LEput32(f, 10, uint32_t(offset));
    LEput32(f, 14, headerSize);
    LEput32(f, 18, uint32_t(width));
    LEput32(f, 22, uint32_t(height));
    LEput16(&f[26], 1);
    LEput16(&f[28], uint16_t(bits));
    // Each field is written only when the header is long enough to hold it (compression ends at
    // byte 20 of the info header); otherwise the write would land in the colour table.
    if (headerSize >= 20) LEput32(f, 30, compression);
    if (headerSize >= 36) LEput32(f, 46, used);
    if (headerSize >= 40) LEput32(f, 50, important);
    for (uint32_t i = 0; i < colors; i++) f[14 + headerSize + 4 * i] = f[15 + headerSize + 4 * i] = uint8_t(i);
    for (size_t i = offset; i < f.size(); i++) f[i] = uint8_t(i - offset + 1);
    return f;
  }
};

constexpr uint64_t kAllDepths =
    dibDepth(1) | dibDepth(4) | dibDepth(8) | dibDepth(16) | dibDepth(24) | dibDepth(32);
constexpr DibRules kLoose = {kAllDepths, 40, 0, true, true, DibTable::Clamped, DibRows::AtOffset};

// Takes the rules by value, so the shared kLoose stays as it is.
DibRules with(DibRules r, DibTable t) {
  r.table = t;
  return r;
}

}  // namespace

TEST(Dib, ReadsTheHeaderTableAndRows) {
  Bmp b;
  b.used = 4, b.colors = 4;
  std::vector<uint8_t> f = b.bytes();
  DibFile d;
  ASSERT_TRUE(dibRead(f.data(), f.size(), kLoose, &d));
  EXPECT_TRUE(d.headerRead);
  EXPECT_EQ(d.header.biWidth, 3);
  EXPECT_EQ(d.header.biBitCount, 8);
  // Four entries take 16 bytes after the two headers, so the table is at 54 and the rows at 70.
  EXPECT_EQ(d.pixelOffset, 14u + 40 + 16);
  EXPECT_EQ(d.table, f.data() + 54);
  EXPECT_EQ(d.colors, 4u);
  EXPECT_EQ(d.rows, f.data() + 70);
  EXPECT_EQ(d.stride, 4u);
  EXPECT_EQ(d.height, 2);
  EXPECT_FALSE(d.topDown);
  EXPECT_EQ(d.fields, nullptr);

  b.height = -2;
  // The same DibFile is used again: dibRead resets it first, so nothing of the bottom-up read
  // carries over.
  f = b.bytes();
  ASSERT_TRUE(dibRead(f.data(), f.size(), kLoose, &d));
  EXPECT_TRUE(d.topDown);
  EXPECT_EQ(d.height, 2);
}

TEST(Dib, TheRulesRefuseWhatTheLoaderDoesNotTake) {
  DibRules bottomUp = kLoose, small = kLoose, only24 = kLoose, plain = kLoose, strict = with(kLoose, DibTable::Strict);
  bottomUp.topDown = false;
  small.maxSide = 2;
  only24.depths = dibDepth(24);
  plain.bitFields = false;
  Bmp bits16;
  // Three entries of 4 bytes make the 12 bytes that the masks occupy after the 40-byte header.
  bits16.bits = 16, bits16.compression = BI_BITFIELDS, bits16.colors = 3;
  Bmp topDown;
  topDown.height = -2;
  Bmp manyColours;
  // The header claims 300 colours but 256 are laid out: Clamped falls back to 256, which fit,
  // while Strict refuses the count itself.
  manyColours.used = 300;
  struct Case {
    const char* why;
    Bmp bmp;
    DibRules rules;
    bool taken;
  } cases[] = {
      {"a plain 8-bit image", Bmp{}, kLoose, true},
      {"a top-down image where only bottom-up ones are taken", topDown, bottomUp, false},
      {"a side above the largest", Bmp{}, small, false},
      {"a depth not taken", Bmp{}, only24, false},
      {"bit fields at 16 bits", bits16, kLoose, true},
      {"bit fields where they are not taken", bits16, plain, false},
      {"more colours than 8 bits index, clamped", manyColours, kLoose, true},
      {"more colours than 8 bits index, strict", manyColours, strict, false},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> f = c.bmp.bytes();
    DibFile d;
    EXPECT_EQ(dibRead(f.data(), f.size(), c.rules, &d), c.taken) << c.why;
  }
}

TEST(Dib, WhatLiesPastTheFileIsRefused) {
  std::vector<uint8_t> good = Bmp{}.bytes();
  // Works on a copy of the good file, so each case spoils a single field.
  auto set32 = [&](size_t at, uint32_t v) {
    std::vector<uint8_t> f = good;
    LEput32(f, at, v);
    return f;
  };
  // The cases reach different checks. With one byte cut, 7 bytes remain for rows of 4, one row
  // instead of two; 200 colours need 800 bytes from offset 54, but the file ends at 154.
  struct Case {
    const char* why;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"empty", {}},
      {"not BM", [&] { auto f = good; f[1] = 'X'; return f; }()},
      {"header cut", std::vector<uint8_t>(good.begin(), good.begin() + 40)},
      {"header shorter than taken", set32(14, 36)},
      {"header past the file", set32(14, 0x7FFFFFFF)},
      {"rows cut", std::vector<uint8_t>(good.begin(), good.end() - 1)},
      {"rows past the end", set32(10, 0xFFFFFFF0)},
      {"zero width", set32(18, 0)},
      {"zero height", set32(22, 0)},
      {"height -2^31", set32(22, 0x80000000)},
      {"table past the file", [&] { auto f = set32(46, 200); f.resize(54 + 100); return f; }()},
  };
  for (const Case& c : cases) {
    DibFile d;
    EXPECT_FALSE(dibRead(c.bytes.data(), c.bytes.size(), kLoose, &d)) << c.why;
  }
  // Sides are checked in 64 bits: the widest image does not wrap its rows' size.
  std::vector<uint8_t> wide = set32(18, 0x7FFFFFFF);
  DibFile d;
  // At 8 bits this width makes a stride of 2^31 bytes; in 32 bits the bit count would wrap to a
  // tiny one and the rows would seem to fit.
  EXPECT_FALSE(dibRead(wide.data(), wide.size(), kLoose, &d));
  // The header stays readable after the refusal, so a loader can still look at the sides.
  EXPECT_TRUE(d.headerRead);
  EXPECT_EQ(d.header.biWidth, 0x7FFFFFFF);
}

TEST(Dib, TheTableAndTheRowsWhereTheRulesPutThem) {
  DibRules afterTable = with(kLoose, DibTable::Used);
  afterTable.rows = DibRows::AfterTable;
  afterTable.minHeader = 16;
  // A 16-byte header has no compression or colour count: all 256 entries, rows after them.
  Bmp shortHeader;
  shortHeader.headerSize = 16;
  std::vector<uint8_t> f = shortHeader.bytes();
  LEput32(f, 10, 0);  // a pixel offset these rules do not read
  DibFile d;
  ASSERT_TRUE(dibRead(f.data(), f.size(), afterTable, &d));
  EXPECT_EQ(d.header.biCompression, BI_RGB);
  EXPECT_EQ(d.header.biClrUsed, 0u);
  EXPECT_EQ(d.colors, 256u);
  EXPECT_EQ(d.rows, f.data() + 14 + 16 + 1024);
  // The same file fails here because kLoose asks for an info header of at least 40 bytes.
  EXPECT_FALSE(dibRead(f.data(), f.size(), kLoose, &d));

  // Above 8 bits a colour count is a table of its own only when the rules say so.
  Bmp rgb;
  rgb.bits = 24, rgb.used = 2, rgb.colors = 2;
  f = rgb.bytes();
  ASSERT_TRUE(dibRead(f.data(), f.size(), afterTable, &d));
  EXPECT_EQ(d.colors, 2u);
  // Clamped counts only what the depth indexes, which is nothing at 24 bits, so the stored count
  // of 2 is ignored.
  ASSERT_TRUE(dibRead(f.data(), f.size(), kLoose, &d));
  EXPECT_EQ(d.colors, 0u);

  // The important colours, else what fits before the pixel offset.
  DibRules important = with(kLoose, DibTable::Important);
  Bmp imp;
  imp.important = 5;
  f = imp.bytes();
  ASSERT_TRUE(dibRead(f.data(), f.size(), important, &d));
  EXPECT_EQ(d.colors, 5u);
  // With no important count the offset decides: 14 + 40 + 28 = 82, and (82 - 54) / 4 = 7.
  imp.important = 0, imp.colors = 7;
  f = imp.bytes();
  ASSERT_TRUE(dibRead(f.data(), f.size(), important, &d));
  EXPECT_EQ(d.colors, 7u);

  // Bit-field masks at +40 of the info header.
  Bmp bits32;
  bits32.bits = 32, bits32.compression = BI_BITFIELDS, bits32.colors = 3;
  f = bits32.bytes();
  // Overwrites the three entries with the masks in the order red, green, blue.
  LEput32(f, 54, 0xFF0000), LEput32(f, 58, 0xFF00), LEput32(f, 62, 0xFF);
  ASSERT_TRUE(dibRead(f.data(), f.size(), kLoose, &d));
  EXPECT_EQ(d.fields, f.data() + 54);
  EXPECT_EQ(d.masks[0], 0xFF0000u);
  EXPECT_EQ(d.masks[2], 0xFFu);
  EXPECT_EQ(d.stride, 12u);
}
