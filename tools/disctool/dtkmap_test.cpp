// disctool kmap as a person runs it: a separate process on the prefix.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "platform/goldentest.h"
#include "platform/png.h"
#include "platform/testing.h"
#include "tools/disctool/dttesting.h"
#include "tools/writers/gsqasm.h"

// Builds one two-block map and feeds it to path and rooms, then parses a map set. The second block
// has base 2 and cells of height 0 and 1, so its cells lie at z 2 and 3.
TEST(Disctool, KmapBuildsBlockFilesFadesRoomsAndWalksRoutes) {
  plat::Sandbox sb;
  const std::string d = sb.scratch();
  ASSERT_TRUE(plat::writeHostFile(d + "/map.txt",
                                  "start 0 0 0\n"
                                  "block 0 0 0 2 1\n"
                                  "1/WE/0 1/WE/0\n"
                                  "link 1 0 E 00 2 0 0\n"
                                  "block 10 0 2 2 1\n"
                                  "1/E/0 1/WE/1\n"
                                  "link 1 0 E 80 1 0 0\n"));
  ToolRun b = disctool(sb, "kmap build '" + d + "/map.txt' '" + d + "/map.bin'");
  ASSERT_EQ(b.code, 0) << b.err;
  ToolRun p = disctool(sb, "kmap path '" + d + "/map.bin' --start 0,0,0 --goal 11,0,3");
  EXPECT_EQ(p.code, 0) << p.err;
  // The third step reaches the goal cell 11,0,3. The fourth carries the goal mark and is still
  // printed with the cell its direction leads to, which is 0,0,0 through the second block's east
  // link.
  EXPECT_EQ(p.out, "routes 1\ncost 4\nE 1,0,0\nE 10,0,2\nE 11,0,3\nE 0,0,0\ngoal\n");
  ToolRun r = disctool(sb, "kmap rooms '" + d + "/map.bin' --reveal 2 --frames 2");
  EXPECT_EQ(r.out, "1 2 9 36\n2 2 17 68\n");  // room 1 lies behind a sight-closed link
  // Covers a comment after a path, a CR LF line end and a last line without one.
  ASSERT_TRUE(plat::writeHostFile(d + "/map01.bmc", "M 3: piece.cxf ; a piece\r\nT wall.bmp,0,0,64,32"));
  ToolRun s = disctool(sb, "kmap set '" + d + "/map01.bmc'");
  // Texels come out as parts of 256: 64 / 256 is 0.25 and 32 / 256 is 0.125.
  EXPECT_EQ(s.out, "M 3 piece.cxf\nT wall.bmp 0 0 0.25 0.125\n");
  // A map set is not block text, so the parser refuses it and build exits with 1.
  EXPECT_EQ(disctool(sb, "kmap build '" + d + "/map01.bmc' '" + d + "/x.bin'").code, 1);
}

// The start cell 2,1,0 of the map differs from the walker's --start, so the gsq part at the end
// can tell that the map's own start was used.
TEST(Disctool, KmapWalkFollowsTheGoalMachineAndGsqRunTakesAMap) {
  plat::Sandbox sb;
  const std::string d = sb.scratch();
  ASSERT_TRUE(plat::writeHostFile(d + "/map.txt", "start 2 1 0\nblock 0 0 0 3 2\n1/SE/0 1/WSE/0 1/WS/0\n"
                                                  "1/NE/0 1/NWE/0 1/NWE/0\nlink 2 1 E 00 2 0 0\n"
                                                  "block 5 0 1 2 1\n1/WE/0 1/W/0\nlink 0 0 W 00 1 2 1\n"));
  ASSERT_EQ(disctool(sb, "kmap build '" + d + "/map.txt' '" + d + "/map.bin'").code, 0);
  // Policy 100 draws class 193: no marker of value 0 or 1-15, so the nearest room not
  // explored (196); a step takes nine frames; once both rooms are explored no route is left.
  ToolRun w = disctool(sb, "kmap walk '" + d + "/map.bin' --start 0,0,0 --policy 100 --seed 3 --frames 40");
  ASSERT_EQ(w.code, 0) << w.err;
  // The requests come at frames 2, 11, 20 and 29, nine apart. The fourth goes through the east
  // link of cell 2,1 into the second block, whose origin 5,0 and base 1 give 5,0,1.
  EXPECT_EQ(w.out, "2 196 193 E 1,0,0\n11 196 193 E 2,0,0\n20 196 193 S 2,1,0\n29 1 193 E 5,0,1\nnone\n");
  // A marker of value 0 on the way, and a room already explored.
  w = disctool(sb, "kmap walk '" + d + "/map.bin' --start 0,0,0 --policy 100 --seed 3 --frames 12 --explored 2 "
                   "--marker 0,1,0,0x24,1,0,0,0");
  // From 0,1,0 the next request is south, where the block has no further row, so the leading cell
  // prints as a dash and the request is repeated on the next frame.
  EXPECT_EQ(w.out, "2 193 193 S 0,1,0\n11 1 193 S -\n12 1 193 S -\n") << w.err;  // refused at the edge
  // No block covers 9,9.
  EXPECT_EQ(disctool(sb, "kmap walk '" + d + "/map.bin' --start 9,9,0").code, 1);
  // A start needs three numbers, so two make it a bad option.
  EXPECT_EQ(disctool(sb, "kmap walk '" + d + "/map.bin' --start 1,1").code, 1);
  // gsq run --map: map instruction 2 places the current squad on the start cell.
  ASSERT_TRUE(plat::writeHostFile(d + "/s.txt", "entry main\nlabel main\n  op 0x1B 2 0\nlabel wait\n  op 0x10 11\n"
                                                "  jump 0x10 17 wait\n"));
  ASSERT_EQ(disctool(sb, "gsq asm '" + d + "/s.txt' '" + d + "/s.rsq'").code, 0);
  ToolRun r = disctool(sb, "gsq run '" + d + "/s.rsq' --map '" + d + "/map.bin' --frames 2 --dump squad0");
  ASSERT_EQ(r.code, 0) << r.err;
  // The start cell shows as three little-endian words from offset 0x1C: 02 00, 01 00 and 00 00 for
  // x 2, y 1 and z 0.
  EXPECT_NE(r.out.find("squad0 0010: 00 00 00 00 00 00 00 00 00 00 00 00 02 00 01 00\n"
                       "squad0 0020: 00 00 04 00"), std::string::npos) << r.out;
  EXPECT_EQ(disctool(sb, "gsq run '" + d + "/s.rsq' --map '" + d + "/nothing.bin'").code, 1);
}

// Checks the fade levels square by square, then that a picture is really drawn.
TEST(Disctool, KmapAutomapFadesSquaresAndDrawsThem) {
  plat::Sandbox sb;
  const std::string d = sb.scratch();
  ASSERT_TRUE(plat::writeHostFile(d + "/map.txt",
                                  "start 0 0 0\n"
                                  "block 0 0 0 2 1\n"
                                  "1/E/0 2/W/0\n"
                                  "block 2 0 0 1 1\n"
                                  "1/-/0\n"));
  ASSERT_EQ(disctool(sb, "kmap build '" + d + "/map.txt' '" + d + "/map.bin'").code, 0);
  // Piece 1 shows block 2, piece 2 has no square; marker icon 1 stands on the cell's edge.
  std::string icons(768, '\0');
  icons[4] = 2, icons[8] = 0, icons[9] = char(0x80), icons[512 + 4] = 3, icons[512 + 6] = 0x02;
  ASSERT_TRUE(plat::writeHostFile(d + "/icons.bin", icons));
  const std::string map = "kmap automap '" + d + "/map.bin' --icons '" + d + "/icons.bin' ";
  ToolRun r = disctool(sb, map + "--explored 1 --marker 0,0,0,8,0x40,1 --updates 3");
  EXPECT_EQ(r.code, 0) << r.err;
  // Three updates raise the squares of explored room 1 to 3, one level each, while room 2 stays at
  // 0. Cell 2 starts at 32, so a cell is 16 units wide.
  EXPECT_EQ(r.out, "cell 0,0 0,0 3\ncell 2,0 32,0 0\nmarker 0,0 8,0 3\n");
  r = disctool(sb, map + "--explored all --window 0,0,0,0,0,0 --at-once --updates 1");
  // One update at once goes straight to 8. Cell 2,0 is explored but lies outside the window of a
  // single cell, so it stays at 0.
  EXPECT_EQ(r.out, "cell 0,0 0,0 8\ncell 2,0 32,0 0\n");
  r = disctool(sb, map + "--explored 1,2 --centre 2,0,0 --window 0,0,0,0,0,0");
  // The window is relative to the centre: moved to 2,0,0, it lights the other cell. The default
  // eight updates reach the same level 8 one by one.
  EXPECT_EQ(r.out, "cell 0,0 0,0 0\ncell 2,0 32,0 8\n");
  // Drawn: the explored squares only, white on black.
  r = disctool(sb, map + "--explored 1 --at-once --png '" + d + "/a.png'");
  ASSERT_EQ(r.code, 0) << r.err;
  plat::PngImage png;
  ASSERT_TRUE(plat::readPng(d + "/a.png", png, nullptr));
  EXPECT_EQ(png.width, 640);
  // Some byte must be non-zero, or nothing was drawn on the black ground.
  EXPECT_NE(std::count(png.rgb.begin(), png.rgb.end(), uint8_t(0)), std::ptrdiff_t(png.rgb.size()));
  EXPECT_EQ(disctool(sb, map + "--window 1,2").code, 1);
  EXPECT_EQ(disctool(sb, "kmap automap '" + d + "/nothing.bin'").code, 1);
}
