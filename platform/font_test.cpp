// Fonts by face and size, text drawn in one colour onto 8-bit surfaces, extents.
#include "platform/font.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/testing.h"
#include "platform/text.h"

using namespace plat;

namespace {
FontRef gothic(int height, int width = 0, int weight = 400) {
  FontDesc d;
  d.height = height;
  d.width = width;
  d.weight = weight;
  d.face = "ＭＳ ゴシック";
  return createFont(d);
}
}  // namespace

TEST(Font, JapaneseFacesMapToTheInstalledFont) {
  Sandbox sb;
  std::vector<std::string> faces = fontFaces();
  if (faces.empty()) GTEST_SKIP() << "no Japanese font installed";
  EXPECT_NE(std::find(faces.begin(), faces.end(), std::string("ＭＳ ゴシック")), faces.end());
  FontDesc other;
  other.height = 16;
  other.face = "ＦＡ ぽぽる";
  EXPECT_EQ(createFont(other), nullptr);
  FontRef f = gothic(16);
  ASSERT_NE(f, nullptr);
  TextMetrics m = fontMetrics(*f);
  EXPECT_GE(m.height, 15);
  EXPECT_LE(m.height, 18);
  EXPECT_GT(m.ascent, m.descent);
}

TEST(Font, TextIsDrawnInTheNearestColourAndMeasured) {
  Sandbox sb;
  if (fontFaces().empty()) GTEST_SKIP() << "no Japanese font installed";
  ASSERT_TRUE(displayOpen());
  auto s = createSurface(64, 32, 8, Memory::System);
  PaletteEntry pe[256] = {};
  pe[7] = {250, 250, 250, 0};
  s->palette = createPalette(pe);
  DeviceContext* dc = getDC(s);
  FontRef f = gothic(16, 8);
  ASSERT_NE(f, nullptr);
  dcSelectFont(*dc, f);
  dcSetTextColor(*dc, 0x00FFFFFF);
  const char* text = "Aあ";  // one single-byte and one double-byte character
  int w = 0, h = 0;
  ASSERT_TRUE(textExtent(*dc, text, std::strlen(text), &w, &h));
  EXPECT_EQ(w, 8 + 16);
  EXPECT_EQ(h, fontMetrics(*f).height);
  ASSERT_TRUE(textOut(*dc, 2, 3, text, std::strlen(text)));
  int lit = 0, other = 0, minX = 64, maxX = 0;
  for (int y = 0; y < 32; y++)
    for (int x = 0; x < 64; x++) {
      uint8_t v = s->row(y)[x];
      if (v == 7) {
        lit++;
        minX = std::min(minX, x);
        maxX = std::max(maxX, x);
      } else if (v != 0) {
        other++;
      }
    }
  EXPECT_GT(lit, 20);
  EXPECT_EQ(other, 0);  // one colour, no smoothing
  EXPECT_GE(minX, 2);
  EXPECT_LT(maxX, 2 + w + 1);
  releaseDC(dc);
}

TEST(Font, AFontWithoutAFaceIsTheSystemsGothic) {
  Sandbox sb;
  for (bool fake : {true, false}) {
    setFakeFonts(fake);
    if (fontFaces().empty()) GTEST_SKIP() << "no Japanese font installed";
    FontDesc none;
    none.height = 12;
    none.width = 6;
    FontRef f = createFont(none);
    ASSERT_NE(f, nullptr) << fake;
    EXPECT_EQ(fontMetrics(*f).height, 12) << fake;
  }
}

// The widest character that the message fonts' width search reads. A fake font's is
// its double-byte advance: twice the width asked for, with the emboldening's pixel
// from weight 600.
TEST(Font, WidestCharacterOfAFakeFontIsItsDoubleByteAdvance) {
  Sandbox sb;
  setFakeFonts(true);
  for (int width : {6, 8, 11, 12}) {
    FontRef plain = gothic(20, width, 400), bold = gothic(20, width, 800);
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(bold, nullptr);
    EXPECT_EQ(fontMetrics(*plain).maxCharWidth, 2 * width) << width;
    EXPECT_GT(fontMetrics(*bold).maxCharWidth, 2 * width) << width;
    EXPECT_LE(fontMetrics(*bold).maxCharWidth, 2 * width + 2) << width;
    EXPECT_EQ(fontMetrics(*plain).height, 20);
  }
}

// A face's widest character is the width that the ink of every character fits in:
// never less than a double-byte character's advance nor than the ink of any character
// drawn, growing with the width asked for and with emboldening; IPA Gothic's glyphs
// reach past their cells, so it is wider than twice the width asked for.
TEST(Font, WidestCharacterHoldsTheInkOfEveryCharacter) {
  Sandbox sb;
  if (fontFaces().empty()) GTEST_SKIP() << "no Japanese font installed";
  int last = 0;
  for (int width : {5, 6, 7, 8, 11, 12}) {
    SCOPED_TRACE(width);
    FontRef plain = gothic(20, width, 400), bold = gothic(20, width, 800);
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(bold, nullptr);
    int widest = fontMetrics(*plain).maxCharWidth;
    EXPECT_GE(widest, 2 * width);
    EXPECT_GT(widest, last);
    EXPECT_GT(fontMetrics(*bold).maxCharWidth, widest);
    if (!std::getenv("GP25_FONT")) {
      EXPECT_GT(widest, 2 * width + width / 2);
    }
    EXPECT_EQ(fontMetrics(*plain).height, 20);
    last = widest;
    for (const char* ch : {"W", "@", "あ", "―", "鬱", "ｗ", "■"}) {
      SCOPED_TRACE(ch);
      // The ink's leftmost and rightmost columns.
      int ink[2] = {1 << 20, -1};
      auto put = [](void* t, int x, int) {
        int* k = static_cast<int*>(t);
        k[0] = std::min(k[0], x), k[1] = std::max(k[1], x);
      };
      textPixels(*bold, 0, 0, ch, std::strlen(ch), put, ink);
      ASSERT_GE(ink[1], ink[0]);
      EXPECT_LE(ink[1] - ink[0] + 1, fontMetrics(*bold).maxCharWidth);
    }
  }
}

TEST(Font, FakeFontsDrawBoxesOfFixedSizes) {
  Sandbox sb;
  setFakeFonts(true);
  ASSERT_TRUE(displayOpen());
  auto s = createSurface(64, 32, 8, Memory::System);
  PaletteEntry pe[256] = {};
  pe[3] = {200, 0, 0, 0};
  pe[9] = {0, 0, 210, 0};
  s->palette = createPalette(pe);
  DeviceContext* dc = getDC(s);
  dcSelectFont(*dc, gothic(8, 4, 400));
  dcSetTextColor(*dc, 0x00FF0000);  // blue: the nearest is entry 9
  const char* text = "A あ";
  int w = 0, h = 0;
  ASSERT_TRUE(textExtent(*dc, text, std::strlen(text), &w, &h));
  EXPECT_EQ(w, 4 + 4 + 8);
  EXPECT_EQ(h, 8);
  ASSERT_TRUE(textOut(*dc, 1, 2, text, std::strlen(text)));
  std::string rows;
  for (int y = 2; y < 10; y++) {
    for (int x = 1; x < 17; x++) rows += s->row(y)[x] == 9 ? '#' : s->row(y)[x] == 0 ? '.' : '?';
    rows += '\n';
  }
  EXPECT_EQ(rows,
            "................\n"
            "###.....#######.\n"
            "###.....#######.\n"
            "###.....#######.\n"
            "###.....#######.\n"
            "###.....#######.\n"
            "###.....#######.\n"
            "................\n");
  dcSelectFont(*dc, gothic(8, 4, 700));
  ASSERT_TRUE(textExtent(*dc, text, std::strlen(text), &w, &h));
  EXPECT_EQ(w, 5 + 5 + 9);  // one emboldening pixel a character
  releaseDC(dc);
}

// The fixed code page 932 test of lead bytes (never the host's locale), and advances of
// mixed text: ASCII and half-width katakana are one byte and half wide, a double-byte
// character twice that, with the fake and the installed fonts alike.
TEST(Font, LeadBytesConversionAndMixedAdvances) {
  Sandbox sb;
  struct Lead { unsigned char b; bool lead; } leads[] = {{0x40, false}, {0x80, false}, {0x81, true}, {0x9F, true},
                                                         {0xA0, false}, {0xB1, false}, {0xDF, false}, {0xE0, true},
                                                         {0xFC, true},  {0xFD, false}};
  for (const auto& l : leads) EXPECT_EQ(isLeadByte(l.b), l.lead) << int(l.b);
  std::string mixed = utf8ToCp932(u8str(u8"Aｱあ@"));
  EXPECT_EQ(mixed, std::string("A\xB1\x82\xA0@"));
  EXPECT_EQ(cp932ToUtf8(mixed), u8str(u8"Aｱあ@"));
  ASSERT_TRUE(displayOpen());
  auto s = createSurface(64, 32, 8, Memory::System);
  for (bool fake : {true, false}) {
    setFakeFonts(fake);
    if (fontFaces().empty()) GTEST_SKIP() << "no Japanese font installed";
    DeviceContext* dc = getDC(s);
    dcSelectFont(*dc, gothic(16, 8));
    int w = 0;
    ASSERT_TRUE(textExtent(*dc, mixed.data(), mixed.size(), &w, nullptr));
    EXPECT_EQ(w, 8 + 8 + 16 + 8) << fake;
    releaseDC(dc);
  }
}

// A text too wide for its room is cut after a whole character and ends in "...": never
// inside a double-byte character, and the dots fit the room too.
TEST(Font, EllipsisCutsAfterAWholeCharacter) {
  Sandbox sb;
  setFakeFonts(true);
  FontRef f = gothic(8, 4);  // 4 pixels a half-width character, 8 a double-byte one
  const std::string text = "ab" + utf8ToCp932(u8str(u8"あい")) + "cd";  // 4 + 4 + 8 + 8 + 4 + 4
  const struct {
    int room;
    std::string shown;
  } cases[] = {
      {32, text},
      {40, text},
      {31, "ab" + utf8ToCp932(u8str(u8"あ")) + "..."},  // the second kana would not leave room for the dots
      {27, "ab..."},
      {12, "..."},
  };
  for (const auto& c : cases) EXPECT_EQ(textEllipsis(*f, text, c.room), c.shown) << c.room;
}
