// Fonts by face and size, text drawn in one colour onto 8-bit surfaces, extents.
#include "platform/font.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "platform/testing.h"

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
