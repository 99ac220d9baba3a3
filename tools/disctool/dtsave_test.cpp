// disctool save as a person runs it: a separate process on the prefix.
#include <gtest/gtest.h>

#include <string>

#include "engine/svd.h"
#include "platform/backend/headless/headless_clock.h"
#include "platform/goldentest.h"
#include "platform/testing.h"
#include "tools/disctool/dttesting.h"

TEST(Disctool, SaveDumpOfASlotFile) {
  plat::Sandbox sb;
  // The clock is set before SVDwrite stamps the file, so the saved line can be compared exactly.
  plat::headless::setDateTime(1998, 11, 5, 9, 8, 7);
  uint32_t flags[8] = {0xDEADBEEF};
  int32_t vars[256] = {};
  for (int i = 0; i < 9; i++) vars[i] = i + 1;
  char folder[260] = "C:\\SAVE";
  SVDinit(SVD_BUILD_3D, SvdStores{flags, 256, vars, 256, folder});
  SVDbegin(4);
  // Both ends are inclusive: flags 0 to 31 fill one word and variables 0 to 8 fill nine. With the
  // four header words that makes 14 words, the length of 56 bytes expected below.
  SVDputFlags(0, 31);
  SVDputVars(0, 8);
  ASSERT_EQ(SVDwrite(), 1);
  ToolRun r = disctool(sb, "save dump '" + sb.driveC() + "/SAVE/Kyr4_1_4.dat'");
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out,
            "length 56\n"
            "saved 1998-11-05 09:08:07\n"
            "0004: deadbeef 00000001 00000002 00000003 00000004 00000005 00000006 00000007\n"
            "0012: 00000008 00000009\n");
  // A missing file must fail with a message on the error stream.
  r = disctool(sb, "save dump '" + sb.driveC() + "/SAVE/none.dat'");
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("cannot read"), std::string::npos);
}
