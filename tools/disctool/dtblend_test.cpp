// disctool blend as a person runs it: a separate process on the prefix.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "fernel2/gfx/bltcube.h"
#include "fernel2/gfx/dgl.h"
#include "platform/files.h"
#include "platform/goldentest.h"
#include "platform/testing.h"
#include "tools/disctool/dttesting.h"
#include "tools/writers/cnxwriter.h"
#include "tools/writers/gsqasm.h"
#include "tools/writers/imgwriter.h"

TEST(Disctool, BlendCubeOfAPaletteImage) {
  plat::Sandbox sb;
  std::string s = sb.scratch();
  IndexedImage img;
  img.width = 2;
  img.height = 2;
  img.pixels = {0, 1, 2, 2};
  img.paletteRgb = {250, 0, 0, 0, 250, 0, 0, 0, 250};
  std::vector<uint8_t> gmp = GMPwrite(img, 8, 3);
  std::vector<uint8_t> packed = CNXencode(gmp.data(), gmp.size());
  plat::writeHostFile(s + "/defpal03.cnx", std::string(packed.begin(), packed.end()));
  // The palette as the game has it after loading the image at base 10, or 100.
  for (int base : {10, 100}) {
    plat::PaletteEntry pal[256];
    std::memcpy(pal, DGLdefaultPalette(), sizeof pal);
    for (int i = 0; i < 3; i++) pal[base + i] = {img.paletteRgb[size_t(i) * 3], img.paletteRgb[size_t(i) * 3 + 1],
                                                 img.paletteRgb[size_t(i) * 3 + 2], 0};
    std::vector<uint8_t> want(BLT_CUBE_SIZE);
    bltBuildCube(pal, want.data());
    std::string opt = base == 10 ? "" : " --base 100";
    ToolRun r = disctool(sb, "blend cube '" + s + "/defpal03.cnx' '" + s + "/alpha03.dat'" + opt);
    ASSERT_EQ(r.code, 0) << r.err;
    std::string got;
    ASSERT_TRUE(plat::readHostFile(s + "/alpha03.dat", got));
    EXPECT_TRUE(got == std::string(want.begin(), want.end())) << base;
    EXPECT_EQ(uint8_t(got[31 * 1024]), base) << base;  // pure red: the image's first colour
  }
  // A 24-bit BMP has no colour table; a file that is no image is refused too.
  std::vector<uint8_t> bmp24 = {'B', 'M', 58, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0,
                                1, 0, 24, 0, 0, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                1, 2, 3, 0};
  plat::writeHostFile(s + "/true.bmp", std::string(bmp24.begin(), bmp24.end()));
  plat::writeHostFile(s + "/junk.bmp", "BM no image");
  for (const char* bad : {"true.bmp", "junk.bmp"}) {
    ToolRun r = disctool(sb, std::string("blend cube '") + s + "/" + bad + "' '" + s + "/x.dat'");
    EXPECT_EQ(r.code, 1) << bad;
    EXPECT_FALSE(r.err.empty()) << bad;
  }
  EXPECT_EQ(disctool(sb, "blend cube '" + s + "/defpal03.cnx' '" + s + "/x.dat' --base 300").code, 1);
}
