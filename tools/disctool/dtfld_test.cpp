// disctool fld as a person runs it: a separate process on the prefix.
#include <gtest/gtest.h>

#include <string>

#include "platform/files.h"
#include "platform/goldentest.h"
#include "platform/testing.h"
#include "tools/disctool/dttesting.h"

// Packs one archive inside another, so the listing has to show both levels and extract has to
// reach the inner one.
TEST(Disctool, FldPackListAndExtractWithANestedArchive) {
  plat::Sandbox sb;
  const std::string d = sb.scratch() + "/";
  ASSERT_TRUE(plat::writeHostFile(d + "a.txt", "hello"));
  ASSERT_TRUE(plat::writeHostFile(d + "B.DAT", "world!"));
  EXPECT_EQ(disctool(sb, "fld pack '" + d + "inner.fld' 'in\\' '" + d + "a.txt'").code, 0);
  EXPECT_EQ(disctool(sb, "fld pack '" + d + "outer.fld' '' '" + d + "inner.fld' '" + d + "B.DAT' '" + d + "a.txt'").code, 0);
  ToolRun list = disctool(sb, "fld list '" + d + "outer.fld'");
  EXPECT_EQ(list.code, 0);
  // The files were given in another order, yet come out sorted without regard to case. Data starts
  // at 84 with three members and at 44 with one, so inner.fld takes 44 + 5 = 49 bytes and its
  // a.txt lies at 95 + 44 = 139 in the outer file.
  EXPECT_EQ(list.out, "a.txt 84 5\nB.DAT 89 6\ninner.fld 95 49\nin\\a.txt 139 5\n");
  // The upper-case name must find in\a.txt.
  EXPECT_EQ(disctool(sb, "fld extract '" + d + "outer.fld' 'IN\\A.TXT' '" + d + "x.txt'").code, 0);
  std::string out;
  ASSERT_TRUE(plat::readHostFile(d + "x.txt", out));
  EXPECT_EQ(out, "hello");
  EXPECT_EQ(disctool(sb, "fld extract '" + d + "outer.fld' none '" + d + "y'").code, 1);
  EXPECT_EQ(disctool(sb, "fld list '" + d + "a.txt'").code, 1);
  ASSERT_TRUE(plat::writeHostFile(d + "long_name_here.txt", "x"));
  // An 18-character name does not fit the 12 characters of a directory entry.
  EXPECT_EQ(disctool(sb, "fld pack '" + d + "z.fld' '' '" + d + "long_name_here.txt'").code, 1);
}
