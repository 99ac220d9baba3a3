// disctool wlk as a person runs it: a separate process on the prefix.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/goldentest.h"
#include "platform/testing.h"
#include "tools/disctool/dttesting.h"

// Builds one bank from two waves under both layout names, then reads it back by listing. The
// second pass writes to the same file name, so it has to replace the first pass's bank.
TEST(Disctool, WlkBuildAndList) {
  plat::Sandbox sb;
  const std::string d = sb.scratch();
  ASSERT_TRUE(plat::writeHostFile(d + "/a.wav", wavFile(1, 8, 11025, std::string(100, '\x80'))));
  ASSERT_TRUE(plat::writeHostFile(d + "/b.wav", wavFile(2, 16, 22050, std::string(400, '\0'))));
  for (const char* layout : {"0200", "old"}) {
    // The two options stand before b.wav and count for it alone: the list shows 0x00 for a.wav and
    // 0xE1 for b.wav.
    ToolRun b = disctool(sb, "wlk build '" + d + "/se.wlk' --layout " + layout + " '" + d + "/a.wav' --loop --overlap '" +
                                 d + "/b.wav'");
    ASSERT_EQ(b.code, 0) << b.err;
    ToolRun l = disctool(sb, "wlk list '" + d + "/se.wlk'");
    EXPECT_EQ(l.code, 0);
    EXPECT_NE(l.out.find(std::string("layout ") + layout + ", 2 entries"), std::string::npos) << l.out;
    EXPECT_NE(l.out.find("    0  0x00  11025        1    8 100\n"), std::string::npos) << l.out;
    EXPECT_NE(l.out.find("    1  0xE1  22050        2   16 400\n"), std::string::npos) << l.out;
  }
  EXPECT_EQ(disctool(sb, "wlk build '" + d + "/x.wlk' '" + d + "/a.wav'").code, 1);  // no layout
  // A plain wave is no bank, so listing one has to fail.
  EXPECT_EQ(disctool(sb, "wlk list '" + d + "/a.wav'").code, 1);
}
