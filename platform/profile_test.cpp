/*
 * Writes INI files through host paths and reads them back through the profile calls, and the other
 * way round. The calls get the bare name TEST.INI, which must lead to the same file in the Windows
 * folder as iniPath().
 */
#include "platform/profile.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/drives.h"
#include "platform/testing.h"

namespace {

using namespace plat;

std::string iniPath() { return resolvePath(windowsDir() + "\\TEST.INI"); }

TEST(Profile, IntegersInEitherForm) {
  Sandbox sb;
  writeHostFile(iniPath(), "[Main]\r\na=12\r\nb=0x1F\r\nc=-32\r\nd=0xffffffe0\r\ne=7 apples\r\nf=none\r\n");
  // "B" and "main" differ in case from the file. f has a value without digits and gives 0, while
  // the missing key gives the default 99.
  const std::pair<const char*, uint32_t> cases[] = {
      {"a", 12}, {"B", 31}, {"c", uint32_t(-32)}, {"d", 0xFFFFFFE0u}, {"e", 7}, {"f", 0}, {"missing", 99},
  };
  for (const auto& [key, want] : cases) EXPECT_EQ(getPrivateProfileInt("main", key, 99, "TEST.INI"), want) << key;
  EXPECT_EQ(getPrivateProfileInt("Other", "a", 5, "TEST.INI"), 5u);
}

TEST(Profile, StringsAreBoundedWithoutSplittingACharacter) {
  Sandbox sb;
  writeHostFile(iniPath(), "[S]\r\nk=\x82\xa0\x82\xa2x\r\n");
  char out[8];
  // One byte goes to the terminator: size 4 leaves room for 3, so the second two-byte character is
  // dropped whole.
  const std::pair<size_t, const char*> cases[] = {{8, "\x82\xa0\x82\xa2x"}, {4, "\x82\xa0"}, {3, "\x82\xa0"}, {2, ""}};
  for (const auto& [size, want] : cases) {
    EXPECT_EQ(getPrivateProfileString("S", "k", "def", out, size, "TEST.INI"), std::strlen(want));
    EXPECT_STREQ(out, want) << size;
  }
  getPrivateProfileString("S", "none", "def", out, sizeof out, "TEST.INI");
  EXPECT_STREQ(out, "def");
}

TEST(Profile, WritesKeepTheRestOfTheFile) {
  Sandbox sb;
  writeHostFile(iniPath(), "; kept\r\n[One]\r\nx=1\r\n\r\n[Two]\r\ny=2\r\n");
  EXPECT_TRUE(writePrivateProfileString("one", "X", "10", "TEST.INI"));
  EXPECT_TRUE(writePrivateProfileString("ONE", "z", "3", "TEST.INI"));
  EXPECT_TRUE(writePrivateProfileString("Three", "w", "4", "TEST.INI"));
  std::string text;
  ASSERT_TRUE(readHostFile(iniPath(), text));
  // z joins its section ahead of the blank line, and x keeps the file's lower case although "X"
  // was written.
  EXPECT_EQ(text, "; kept\r\n[One]\r\nx=10\r\nz=3\r\n\r\n[Two]\r\ny=2\r\n\r\n[Three]\r\nw=4\r\n");
  // A new file in the Windows folder.
  EXPECT_TRUE(writePrivateProfileString("New", "k", "v", "NEW.INI"));
  ASSERT_TRUE(readHostFile(resolvePath(windowsDir() + "\\NEW.INI"), text));
  EXPECT_EQ(text, "[New]\r\nk=v\r\n");
}

}  // namespace
