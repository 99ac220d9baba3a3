// disctool item as a person runs it: a separate process on the prefix.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "platform/goldentest.h"
#include "platform/testing.h"
#include "tools/disctool/dttesting.h"

TEST(Disctool, ItemNamesAndEquipmentRolls) {
  plat::Sandbox sb;
  const std::string d = sb.scratch();
  ASSERT_TRUE(plat::writeHostFile(d + "/items.txt",
                                  "fixed 0x901 name=\x96\xF2\nbase 1 1 name=Axe\nprefix 2 1 name=Blaze\n"
                                  "unlock 16 0\nunlock 17 0\nunlock 18 500\n"));
  ASSERT_EQ(disctool(sb, "item build '" + d + "/items.txt' '" + d + "/item.sq'").code, 0);
  const std::string sq = "'" + d + "/item.sq'";
  EXPECT_EQ(disctool(sb, "item name " + sq + " 0x901").out, reinterpret_cast<const char*>(u8"薬\n"));
  EXPECT_EQ(disctool(sb, "item name " + sq + " 0x80111100").out, "BlazeAxe\n");
  // Class 1 unlocks two types at level 64 (the third needs 500): every code made is
  // of class 1 (the others unlock nothing), type 0 or 1.
  ToolRun roll = disctool(sb, "item roll " + sq + " stock --kills 0 --level 1 --count 400 --seed 5");
  ASSERT_EQ(roll.code, 0) << roll.err;
  std::istringstream lines(roll.out);
  std::string line;
  int n = 0, made = 0;
  for (; std::getline(lines, line); n++) {
    if (line == "0x00000000") continue;
    made++;
    EXPECT_TRUE(line == "0x80100000" || line == "0x80110000") << line;
  }
  EXPECT_EQ(n, 400);
  EXPECT_GT(made, 0);
  ToolRun drop = disctool(sb, "item roll " + sq + " drop --kills 0 --level 0 --bonus 64 --count 3");
  EXPECT_EQ(drop.code, 0) << drop.err;
  EXPECT_EQ(std::count(drop.out.begin(), drop.out.end(), '\n'), 3);
  EXPECT_NE(disctool(sb, "item roll " + sq + " stock --level 1").code, 0);
  EXPECT_NE(disctool(sb, "item roll " + sq + " shop --kills 0 --level 1").code, 0);
}
