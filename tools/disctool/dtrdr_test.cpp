// disctool rdr as a person runs it: a separate process on the prefix.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/goldentest.h"
#include "platform/png.h"
#include "platform/testing.h"
#include "tools/disctool/dttesting.h"
#include "tools/writers/imgwriter.h"

// Runs the frame command in a child process on scene files written into a sandbox, then checks the
// printed log, the pixels of the PNG and the errors for bad scenes. One test covers tasks and the
// records the scene pass makes of them, one covers records, textures and a ribbon with their
// drawing order, and one fills the record pool past its end. The process starts in the scratch
// folder, so scene and output go by bare names.
TEST(Disctool, RdrFrameSendsTasksThroughTheScenePass) {
  plat::Sandbox sb;
  plat::writeHostFile(sb.scratch() + "/t.scene",
                      "view 0 0 -10 0 0 0\n"
                      "record kind=5 pos=-3,0,0 size=1,1,1\n"
                      "task tflags=0x20000000 flags=0x8 tex=200 cel=3 pos=0x10000,0,0 size=0x20000,0x18000,0\n"
                      "task tflags=0x1 kind=5 pos=2,0,0 size=1,1,1 col=0xFFFF0000,0xFFFF0000,0xFFFF0000,0xFFFF0000"
                      " draw=delete-next\n"
                      "task tflags=0x20000000\n"
                      "task list=3 draw=kind18 flags=0x400 pos=0x10000,0,0 size=0,0,0x8000 angles=0x4000,0,0\n"
                      "task list=2 tflags=0x24 kind=5\n");
  ToolRun r = disctool(sb, "rdr frame t.scene o.png --log", sb.scratch());
  ASSERT_EQ(r.code, 0) << r.err;
  // One unbroken text, so nothing may come between these records: the task removed by delete-next
  // and the one in list 2 submit none. In the last record 0x10000 became 1, 0x8000 became 0.5 and
  // the angle 0x4000, a quarter turn, became 1.5708.
  EXPECT_NE(r.out.find("record kind=15 flags=0x10000F cel=3 tex=200 pos=1,0,-0.5 size=1.6,1.2,0 rot=0,0,0\n"
                       "record kind=5 flags=0x5 cel=0 tex=0 pos=2,0,0 size=1,1,1 rot=0,0,0\n"
                       "record kind=18 flags=0x100012 cel=0 tex=0 pos=1,0,0 size=1,1,0.5 rot=1.5708,0,0\n"
                       "opaque"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(r.out.find("record kind=5 flags=0x5 cel=0 tex=0 pos=-3"), std::string::npos);  // not the pass's
  plat::PngImage png;
  ASSERT_TRUE(plat::readPng(sb.scratch() + "/o.png", png, nullptr));
  plat::writeHostFile(sb.scratch() + "/u.scene", "task draw=spin\n");
  r = disctool(sb, "rdr frame u.scene o.png", sb.scratch());
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("u.scene:1: unknown draw function spin"), std::string::npos) << r.err;
}

TEST(Disctool, RdrFrameDrawsAScene) {
  plat::Sandbox sb;
  // A 4 x 4 texture, red on white.
  std::vector<uint8_t> rgb(4 * 4 * 3, 255);
  // Clears green and blue of every second texel. With rows of 4 this makes columns 0 and 2 red and
  // leaves 1 and 3 white.
  for (int i = 0; i < 16; i += 2) rgb[size_t(3 * i + 1)] = rgb[size_t(3 * i + 2)] = 0;
  std::vector<uint8_t> bmp = BMPwrite24(4, 4, rgb);
  plat::writeHostFile(sb.scratch() + "/t.bmp", std::string(bmp.begin(), bmp.end()));
  plat::writeHostFile(sb.scratch() + "/a.scene",
                      "# sprites, a blended world quad and a ribbon\n"
                      "fov 0.5\n"
                      "view 0 0 0 0 0 0\n"
                      "texture 1 t.bmp\n"
                      "cel 1 0 0 4 4\n"
                      "record kind=12 flags=0x100000 tex=1 pos=10,20,0.5 size=2,2,0\n"
                      "record kind=2 flags=0x10020 pos=100,50,0.7 size=32,16,0 col=0xFFFF0000,0xFFFF0000,0xFFFF0000,0xFFFF0000\n"
                      "record kind=8 flags=0x50000 pos=0,0,10 size=2,2,1 col=0x80FF0000,0x80FF0000,0x8000FF00,0x8000FF00\n"
                      "record kind=7 flags=0x400 data=-1,1,10,1,1,10\n"
                      "record kind=16 off=1,0 pos=-2,0,10 size=0.5,0,0\n"
                      "node type=4 pos=0,1,10 hw=0.5\n"
                      "node type=4 pos=2,0,10 hw=0.5\n");
  ToolRun r = disctool(sb, "rdr frame a.scene o.png --log --layout 555", sb.scratch());
  ASSERT_EQ(r.code, 0) << r.err;
  // The calls do not follow the scene's order: the line comes first, then the opaque ones by
  // falling depth (10, 0.7, 0.5), then the translucent one. The flags include the kind, so the
  // line's 0x400 with kind 7 shows as 0x407.
  EXPECT_EQ(r.out,
            "projection 0.894427 0 0 0 0 0.894427 0 0 0 0 0.447303 0.447214 0 0 -0.447303 0\n"
            "line fvf=0x1E2 slot=0 flags=0x407 verts=2 indices=2\n"
            "opaque fvf=0x1E2 slot=0 flags=0x0 verts=36 indices=36 depth=10\n"
            "opaque fvf=0x1C4 slot=0 flags=0x10022 verts=6 indices=6 depth=0.7\n"
            "opaque fvf=0x1C4 slot=1 flags=0x10000C verts=6 indices=6 depth=0.5\n"
            "translucent fvf=0x1E2 slot=0 flags=0x50008 verts=6 indices=6 depth=10\n");
  plat::PngImage png;
  ASSERT_TRUE(plat::readPng(sb.scratch() + "/o.png", png, nullptr));
  ASSERT_EQ(png.width, 640);
  // Copies the three bytes of one pixel; the 640 is the width asserted just above.
  auto at = [&](int x, int y) { return std::vector<uint8_t>(&png.rgb[size_t(3 * (y * 640 + x))], &png.rgb[size_t(3 * (y * 640 + x)) + 3]); };
  EXPECT_EQ(at(100, 50), (std::vector<uint8_t>{255, 0, 0}));
  // The sprite starts at x 10 with size 2, so each texel is two pixels wide: x 10 falls on the red
  // column 0 and x 12 on the white column 1.
  EXPECT_EQ(at(12, 20), (std::vector<uint8_t>{255, 255, 255}));
  EXPECT_EQ(at(10, 20), (std::vector<uint8_t>{255, 0, 0}));
  EXPECT_EQ(at(600, 400), (std::vector<uint8_t>{0, 0, 0}));
  // Mistakes are reported with their line.
  plat::writeHostFile(sb.scratch() + "/b.scene", "record kind=2 pos=1,2\n");
  r = disctool(sb, "rdr frame b.scene o.png", sb.scratch());
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("b.scene:1: pos takes 3 value(s)"), std::string::npos) << r.err;
  plat::writeHostFile(sb.scratch() + "/c.scene", "node type=1\n");
  // Refused because no kind-16 record comes before the node.
  EXPECT_EQ(disctool(sb, "rdr frame c.scene o.png", sb.scratch()).code, 1);
  EXPECT_EQ(disctool(sb, "rdr frame a.scene o.png --alpha-mode 3", sb.scratch()).code, 1);
  EXPECT_EQ(disctool(sb, "rdr frame missing.scene o.png", sb.scratch()).code, 1);
  EXPECT_EQ(disctool(sb, "rdr --help").code, 0);
}

TEST(Disctool, RdrFrameTakesRecordsFromTheFramesPool) {
  plat::Sandbox sb;
  // 1100 red sprites in rows of 50: the frame's pool holds the first 1024.
  std::string scene = "view 0 0 0 0 0 0\n";
  // Spreads the 4 x 4 sprites so that none overlap and all fit the screen: the last, 1099, is in
  // column 49 of row 21, at 592,424.
  auto spot = [](int i) { return std::pair<int, int>{4 + 12 * (i % 50), 4 + 20 * (i / 50)}; };
  for (int i = 0; i < 1100; i++)
    scene += "record kind=2 pos=" + std::to_string(spot(i).first) + "," + std::to_string(spot(i).second) +
             ",0.5 size=4,4,0 col=0xFFFF0000,0xFFFF0000,0xFFFF0000,0xFFFF0000\n";
  plat::writeHostFile(sb.scratch() + "/p.scene", scene);
  ToolRun r = disctool(sb, "rdr frame p.scene o.png", sb.scratch());
  ASSERT_EQ(r.code, 0) << r.err;
  plat::PngImage png;
  ASSERT_TRUE(plat::readPng(sb.scratch() + "/o.png", png, nullptr));
  int drawn = 0, firstMissing = -1;
  for (int i = 0; i < 1100; i++) {
    auto [x, y] = spot(i);
    // Looks one pixel inside the sprite, away from its edge. The background is black, so a red
    // byte of 255 means it was drawn.
    bool red = png.rgb[size_t(3 * ((y + 1) * 640 + x + 1))] == 255;
    drawn += red;
    if (!red && firstMissing < 0) firstMissing = i;
  }
  // The two checks work together: the first gap at 1024 means 0 to 1023 were all drawn, and the
  // total of 1024 means none of the last 76 were.
  EXPECT_EQ(drawn, 1024);
  EXPECT_EQ(firstMissing, 1024);
}
