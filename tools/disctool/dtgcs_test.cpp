// disctool gcs as a person runs it: a separate process on the prefix.
#include <gtest/gtest.h>

#include <string>

#include "platform/files.h"
#include "platform/goldentest.h"
#include "platform/testing.h"
#include "tools/disctool/dttesting.h"

// A round trip must give back the same bytes, and the packed form must really be smaller.
TEST(Disctool, GcsPackAndUnpack) {
  plat::Sandbox sb;
  std::string data;
  // The seven-character pattern repeats 100 times, then each character moves up by one, so 5000
  // bytes hold eight variants. Such data packs well, which the limit of 5000 / 4 = 1250 bytes
  // relies on.
  for (int i = 0; i < 5000; i++) data += char("GMP-200"[i % 7] + (i / 700));
  ASSERT_TRUE(plat::writeHostFile(sb.scratch() + "/img.gmp", data));
  EXPECT_EQ(disctool(sb, "gcs pack '" + sb.scratch() + "/img.gmp' '" + sb.scratch() + "/img.gcs'").code, 0);
  EXPECT_EQ(disctool(sb, "gcs unpack '" + sb.scratch() + "/img.gcs' '" + sb.scratch() + "/back.gmp'").code, 0);
  std::string packed, back;
  ASSERT_TRUE(plat::readHostFile(sb.scratch() + "/img.gcs", packed));
  ASSERT_TRUE(plat::readHostFile(sb.scratch() + "/back.gmp", back));
  EXPECT_EQ(back, data);
  EXPECT_LT(packed.size(), data.size() / 4);
  // The unpacked file is no valid stream, so unpack has to refuse it.
  EXPECT_EQ(disctool(sb, "gcs unpack '" + sb.scratch() + "/img.gmp' '" + sb.scratch() + "/x'").code, 1);
  EXPECT_EQ(disctool(sb, "nosuchcommand").code, 1);
}
