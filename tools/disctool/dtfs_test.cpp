// disctool fs as a person runs it: a separate process on the prefix.
#include <gtest/gtest.h>

#include <string>

#include "platform/files.h"
#include "platform/goldentest.h"
#include "platform/shlink.h"
#include "platform/testing.h"
#include "platform/text.h"
#include "tools/disctool/dttesting.h"

// Builds a small tree on the sandbox's drive C and checks the exact text of both commands.
TEST(Disctool, FsTreeAndLnkShow) {
  plat::Sandbox sb;
  ASSERT_TRUE(plat::writeHostFile(sb.driveC() + "/T/b/x.dat", "12345"));
  ASSERT_TRUE(plat::writeHostFile(sb.driveC() + "/T/a.txt", "ab"));
  ASSERT_TRUE(plat::setFileAttributes("C:\\T\\a.txt", plat::FILE_ATTRIBUTE_READONLY));
  // The trailing backslash is deliberate: the relative paths must come out the same as without it.
  ToolRun r = disctool(sb, "fs tree 'C:\\T\\'");
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "a.txt\t2\tro\nb\tdir\nb\\x.dat\t5\n");
  EXPECT_EQ(disctool(sb, "fs tree 'C:\\None'").code, 1);
  // The target x.exe is never created, so a shortcut must be readable without its target.
  ASSERT_TRUE(plat::saveShellLink("C:\\T\\g.lnk", {"C:\\T\\b\\x.exe", "連載RPG", "C:\\T\\b"}));
  r = disctool(sb, "lnk show 'C:\\T\\g.lnk'");
  EXPECT_EQ(r.code, 0) << r.err;
  // The tool converts the link's strings to UTF-8 before printing, hence the u8 literal.
  EXPECT_EQ(r.out, plat::u8str(u8"C:\\T\\b\\x.exe\n連載RPG\nC:\\T\\b\n"));
  EXPECT_EQ(disctool(sb, "lnk show 'C:\\T\\a.txt'").code, 1);
}
