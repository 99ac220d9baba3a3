// disctool map as a person runs it: a separate process on the prefix.
#include <gtest/gtest.h>

#include <string>

#include "platform/goldentest.h"
#include "platform/testing.h"
#include "tools/disctool/dttesting.h"

TEST(Disctool, MapBuildInfoQueryAndShadow) {
  plat::Sandbox sb;
  const std::string src = sb.scratch() + "/m.txt", out = sb.scratch() + "/m.map";
  // 3 x 2 cells: level 0, level 1 with attribute 2, a wall; a level -1 row below.
  ASSERT_TRUE(plat::writeHostFile(src, "3 2  # size\n0010 0811 8010\n000f 000f 000f\n"));
  EXPECT_EQ(disctool(sb, "map build '" + src + "' '" + out + "'").code, 0);
  EXPECT_EQ(disctool(sb, "map info '" + out + "'").out,
            "size 3 x 2\nlisting offset 40\nwalls 1\ncells with an attribute 1\nlevels -1 to 1\n");
  EXPECT_EQ(disctool(sb, "map query '" + out + "' 40 10").out, "height 64\nwall height 64\nattribute 2\n");
  EXPECT_EQ(disctool(sb, "map query '" + out + "' 70 31").out, "height 0\nwall height outside\nattribute 0\n");
  EXPECT_EQ(disctool(sb, "map query '" + out + "' 10 40").out, "height -64\nwall height -64\nattribute 0\n");
  EXPECT_EQ(disctool(sb, "map query '" + out + "' 96 0").out,
            "height outside\nwall height outside\nattribute outside\n");
  // Row 0's cells (16 and more, attribute bits counting) write k into row 16 - k: row 1
  // gets 15, row 0 16; row 1's 15 reaches only down to row 2, past the map.
  ToolRun sh = disctool(sb, "map shadow '" + out + "' '" + sb.scratch() + "/s.map'");
  EXPECT_EQ(sh.code, 0) << sh.err;
  EXPECT_EQ(sh.out, "3 2\n0010 0010 0010\n000f 000f 000f\n");
  ASSERT_TRUE(plat::writeHostFile(src, "2 2\n0010 0010 0010\n"));
  ToolRun bad = disctool(sb, "map build '" + src + "' '" + out + "'");
  EXPECT_EQ(bad.code, 1);
  EXPECT_NE(bad.err.find("the rows hold 3 cells, the size 4"), std::string::npos) << bad.err;
}
