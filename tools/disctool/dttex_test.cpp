// disctool tex as a person runs it: a separate process on the prefix.
#include <gtest/gtest.h>
#include <png.h>

#include <cstring>
#include <string>

#include "platform/goldentest.h"
#include "platform/testing.h"
#include "tools/disctool/dttesting.h"
#include "tools/writers/cnxwriter.h"
#include "tools/writers/gsqasm.h"
#include "tools/writers/imgwriter.h"

namespace {
// Returns the pixels tightly packed, four bytes each, or an empty vector when the file cannot be
// opened as a PNG, in which case w and h keep their values.
std::vector<uint8_t> readRgba(const std::string& path, int* w, int* h) {
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&img, path.c_str())) return {};
  // Set between the two read calls: PNG_IMAGE_SIZE depends on it, giving 4 * 2 * 4 = 32 bytes for
  // the 4x2 texture, and libpng converts to it.
  img.format = PNG_FORMAT_RGBA;
  std::vector<uint8_t> px(PNG_IMAGE_SIZE(img));
  png_image_finish_read(&img, nullptr, px.data(), 0, nullptr);
  *w = int(img.width), *h = int(img.height);
  png_image_free(&img);
  return px;
}
}  // namespace

TEST(Disctool, TexConvertWritesTheTexelsOfEachClass) {
  plat::Sandbox sb;
  // 3 x 2, 8-bit: black, red, blue in each row.
  IndexedImage img;
  // A width of 3 makes the texture 4 wide, which leaves column 3 outside the image to be checked.
  img.width = 3, img.height = 2;
  img.pixels = {0, 1, 2, 0, 1, 2};
  img.paletteRgb = {0, 0, 0, 255, 0, 0, 0, 0, 255};
  std::vector<uint8_t> bmp = BMPwrite(img, 8);
  plat::writeHostFile(sb.scratch() + "/t.bmp", std::string(bmp.begin(), bmp.end()));
  std::vector<uint8_t> cnx = CNXencode(bmp.data(), bmp.size());
  plat::writeHostFile(sb.scratch() + "/t.cnx", std::string(cnx.begin(), cnx.end()));
  // Begins like a bitmap but has no usable header, for the failure case at the end.
  plat::writeHostFile(sb.scratch() + "/bad.bmp", "BM not really");
  struct Case {
    const char* args;
    const char* out;
    uint8_t red[4], black[4];  // texel (1, 0), texel (0, 0)
  } cases[] = {
      {"t.bmp o.png", "class 5 texture 4x2 image 3x2\n", {255, 0, 0, 255}, {0, 0, 0, 0}},
      {"t.cnx o.png", "class 5 texture 4x2 image 3x2\n", {255, 0, 0, 255}, {0, 0, 0, 0}},
      {"t.bmp o.png --alpha-key 0", "class 7 texture 4x2 image 3x2\n", {255, 0, 0, 255}, {0, 0, 0, 255}},
      {"t.bmp o.png --offer 1,2", "class 1 texture 4x2 image 3x2\n", {255, 0, 0, 255}, {0, 0, 0, 255}},
      {"t.bmp o.png --offer 2", "class 2 texture 4x2 image 3x2\n", {255, 0, 0, 255}, {0, 0, 0, 255}},
  };
  // Black comes out transparent only in class 5 with the key on. With the key off class 7 is
  // chosen instead, and classes 1 and 2 have no alpha, so black stays opaque.
  for (const Case& c : cases) {
    ToolRun r = disctool(sb, std::string("tex convert ") + c.args, sb.scratch());
    // Every case writes the same o.png, so a failed run has to stop the test before an earlier
    // case's picture is compared.
    ASSERT_EQ(r.code, 0) << c.args << r.err;
    EXPECT_EQ(r.out, c.out);
    int w = 0, h = 0;
    std::vector<uint8_t> px = readRgba(sb.scratch() + "/o.png", &w, &h);
    ASSERT_EQ(w, 4);
    ASSERT_EQ(h, 2);
    // Four bytes a texel, so bytes 4 to 7 are texel (1, 0).
    EXPECT_EQ(std::vector<uint8_t>(px.begin() + 4, px.begin() + 8), std::vector<uint8_t>(c.red, c.red + 4)) << c.args;
    EXPECT_EQ(std::vector<uint8_t>(px.begin(), px.begin() + 4), std::vector<uint8_t>(c.black, c.black + 4)) << c.args;
    EXPECT_EQ(px[4 * 3 + 3], 0) << c.args;  // outside the image
  }
  // An empty offer passes the option parser and fails later, with no class to load into. The offer
  // of 3 below is refused by the parser itself.
  EXPECT_EQ(disctool(sb, "tex convert t.bmp o.png --offer ''", sb.scratch()).code, 1);
  EXPECT_EQ(disctool(sb, "tex convert bad.bmp o.png", sb.scratch()).code, 1);
  EXPECT_EQ(disctool(sb, "tex convert t.bmp o.png --offer 3", sb.scratch()).code, 1);
}
