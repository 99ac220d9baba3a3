// disctool text as a person runs it: a separate process on the prefix.
#include <gtest/gtest.h>

#include <string>

#include "platform/goldentest.h"
#include "platform/png.h"
#include "platform/testing.h"
#include "platform/text.h"
#include "tools/disctool/dttesting.h"
#include "tools/writers/gsqasm.h"

TEST(Disctool, TextDrawnWithAMessageFont) {
  plat::Sandbox sb;
  std::string png = sb.scratch() + "/text.png";
  ToolRun r = disctool(sb, "text draw 1 " + plat::u8str(u8"'Aあ'") + " '" + png + "' --color FF0000");
  if (r.code != 0 && r.err.find("no font") != std::string::npos) GTEST_SKIP() << "no Japanese font installed";
  ASSERT_EQ(r.code, 0) << r.err;
  // 5 + 10: font 1's half-width and double-byte advances, as its width search narrowed
  // it to IPA Gothic's ink (its widest character within twice the 8 asked for).
  EXPECT_EQ(r.out, "15\n");
  plat::PngImage img;
  ASSERT_TRUE(plat::readPng(png, img, nullptr));
  EXPECT_EQ(img.width, 640);
  EXPECT_EQ(img.height, 480);
  int red = 0, other = 0;
  for (int y = 0; y < 480; y++)
    for (int x = 0; x < 640; x++) {
      const uint8_t* p = &img.rgb[(size_t(y) * 640 + size_t(x)) * 3];
      if (p[0] == 0 && p[1] == 0 && p[2] == 0) continue;
      bool inText = x < 15 + 4 && y < 16;
      if (p[0] > 128 && p[1] < 64 && p[2] < 64 && inText) red++;
      else other++;
    }
  EXPECT_GT(red, 20);
  EXPECT_EQ(other, 0);
  EXPECT_NE(disctool(sb, "text draw 8 A '" + png + "'").code, 0);
  EXPECT_NE(disctool(sb, "text draw 1 A '" + png + "' --color red").code, 0);
}
