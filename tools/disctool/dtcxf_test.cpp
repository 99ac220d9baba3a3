// disctool cxf as a person runs it: a separate process on the prefix.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/goldentest.h"
#include "platform/png.h"
#include "platform/testing.h"
#include "tools/disctool/dttesting.h"
#include "tools/writers/cxfwriter.h"

// Takes text through build and list for both models and animations, so the writers and the game's
// parsers are checked against each other.
TEST(Disctool, CxfAndAnmBuildAndList) {
  plat::Sandbox sb;
  const std::string d = sb.scratch();
  // The last two node lines give a child of the first node and then a second root. The listing
  // numbers them in file order: node 0 at depth 0, node 1 at depth 1, node 2 at depth 0.
  ASSERT_TRUE(plat::writeHostFile(d + "/m.txt",
                                  "cxf 210\ntexture stone.bmp\npointer 16\nnode 0\ntranslate 1 2 3\n"
                                  "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nn 0 0 -1\nmat 255 128 0 255\n"
                                  "face 0,1,2,3 0,0,0,0 mat=0 tex=0  # a quad\nnode 1\nv 0 0 0\nnode 0\n"));
  ToolRun b = disctool(sb, "cxf build '" + d + "/m.txt' '" + d + "/m.cxf'");
  ASSERT_EQ(b.code, 0) << b.err;
  ToolRun l = disctool(sb, "cxf list '" + d + "/m.cxf'");
  ASSERT_EQ(l.code, 0) << l.err;
  // The translation 1 2 3 shows up in the last row of the matrix, as numbers 13 to 15. The face
  // names no block, which is listed as -1.
  for (const char* line :
       {"magic CXF 210 \ntexture 0 stone.bmp\nnode 0 depth 0 vertices 4 normals 1 coords 0 materials 1 faces 1\n"
        "  matrix 1 0 0 0 0 1 0 0 0 0 1 0 1 2 3 1\n  material 0 255 128 0 255 hide 0\n"
        "  face 0 corners 4 vertices 0,1,2,3 normals 0,0,0,0 material 0 texture stone.bmp block -1\n",
        "node 1 depth 1 vertices 1", "node 2 depth 0 vertices 0"})
    EXPECT_NE(l.out.find(line), std::string::npos) << l.out;
  ASSERT_TRUE(plat::writeHostFile(d + "/bad.txt", "node 0\nface 0,1 0,0\n"));
  // The writer does not check the face, so build succeeds and the refusal has to come from the
  // parser behind list.
  EXPECT_EQ(disctool(sb, "cxf build '" + d + "/bad.txt' '" + d + "/bad.cxf'").code, 0);
  EXPECT_EQ(disctool(sb, "cxf list '" + d + "/bad.cxf'").code, 1);  // two corners

  ASSERT_TRUE(plat::writeHostFile(d + "/a.txt", "anm 200\nlength 30\ntrack\npos 0 0 0 0\npos 10 10 0 0\n"
                                                "track\nscale 0 2 2 2\n"));
  ASSERT_EQ(disctool(sb, "anm build '" + d + "/a.txt' '" + d + "/a.anm'").code, 0);
  // Frame 35 lies beyond the length of 30 and wraps to 5. Halfway between the keys at 0 and 10,
  // the x position is then 5, which is the 13th number of the first matrix; holding the last key
  // would give 10.
  l = disctool(sb, "anm list '" + d + "/a.anm' --frame 35");
  ASSERT_EQ(l.code, 0) << l.err;
  EXPECT_NE(l.out.find("version 200 length 30 tracks 2\ntable A 0 table B 0\n"
                       "track 0 rotation 0 scale 0 position 2\n"
                       "  1.000000 0.000000 0.000000 0.000000 0.000000 1.000000 0.000000 0.000000 0.000000 "
                       "0.000000 1.000000 0.000000 5.000000 0.000000 0.000000 1.000000\n"
                       "track 1 rotation 0 scale 1 position 0\n  2.000000"),
            std::string::npos)
      << l.out;
  // A model file is refused by the animation listing.
  EXPECT_EQ(disctool(sb, "anm list '" + d + "/m.cxf'").code, 1);
}

// The lit cube of the model drawing's golden images, drawn by the command.
TEST(Disctool, CxfRenderDrawsAsTheGame) {
  plat::Sandbox sb;
  const std::string d = sb.scratch();
  CxfWSpec s;
  s.roots = {CXFWcube(1.5f,
                      {{255, 64, 64, 255, 0}, {64, 255, 64, 255, 0}, {64, 64, 255, 255, 0}, {255, 255, 64, 255, 0},
                       {64, 255, 255, 255, 0}, {255, 64, 255, 255, 0}},
                      -1)};
  std::vector<uint8_t> f = CXFWbuild(s);
  ASSERT_TRUE(plat::writeHostFile(d + "/cube.cxf", std::string(f.begin(), f.end())));
  ToolRun r = disctool(sb, "cxf render '" + d + "/cube.cxf' '" + d + "/cube.png' --log");
  ASSERT_EQ(r.code, 0) << r.err;
  // The light is set to 0.3, -0.5, 0.3 and logged reversed at unit length: the length is about
  // 0.655744, and 0.3 / 0.655744 is 0.457496. The 36 vertices are six sides of two triangles with
  // three corners each. The depth of 20 is the default camera distance to the origin, where the
  // model stands.
  EXPECT_EQ(r.out, "light dir -0.457496 0.762493 -0.457496 ambient 0.173205\n"
                   "opaque fvf=0x1E2 slot=0 flags=0x0 verts=36 indices=36 depth=20\n");
  plat::PngImage png, golden;
  ASSERT_TRUE(plat::readPng(d + "/cube.png", png, nullptr));
  ASSERT_TRUE(plat::readPng(plat::goldenDir() + "model_lit_565.png", golden, nullptr));
  // The comparison is exact, so a change to the default camera, light or field of view in the
  // command fails here.
  EXPECT_TRUE(png.rgb == golden.rgb);
  // Posed by an animation: moved up by half a unit at frame 10 of 20.
  ASSERT_TRUE(plat::writeHostFile(d + "/up.txt", "anm 200\nlength 20\ntrack\npos 0 0 0 0\npos 20 0 1 0\n"));
  ASSERT_EQ(disctool(sb, "anm build '" + d + "/up.txt' '" + d + "/up.anm'").code, 0);
  // Frame 30 of a 20-frame animation wraps to 10, halfway between the two keys.
  r = disctool(sb, "cxf render '" + d + "/cube.cxf' '" + d + "/up.png' --anim '" + d + "/up.anm' --frame 30 --log");
  ASSERT_EQ(r.code, 0) << r.err;
  plat::PngImage up;
  ASSERT_TRUE(plat::readPng(d + "/up.png", up, nullptr));
  // Only a difference from the unposed picture is asked for; the draw call below must keep its 36
  // vertices.
  EXPECT_FALSE(up.rgb == png.rgb);
  EXPECT_NE(r.out.find("flags=0x0 verts=36"), std::string::npos) << r.out;
  // A camera from the side, and the refusals.
  EXPECT_EQ(disctool(sb, "cxf render '" + d + "/cube.cxf' '" + d + "/c.png' --camera 0,0,0,0,0,0,10").code, 0);
  // Two numbers where seven are needed.
  EXPECT_EQ(disctool(sb, "cxf render '" + d + "/cube.cxf' '" + d + "/c.png' --camera 1,2").code, 1);
  // The file exists, so it is mounted, and the refusal comes from the model loader.
  EXPECT_EQ(disctool(sb, "cxf render '" + d + "/cube.png' '" + d + "/c.png'").code, 1);
}
