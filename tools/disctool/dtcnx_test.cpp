// disctool cnx as a person runs it: a separate process on the prefix.
#include <gtest/gtest.h>

#include <string>

#include "platform/files.h"
#include "platform/goldentest.h"
#include "platform/testing.h"
#include "tools/disctool/dttesting.h"
#include "tools/writers/gsqasm.h"

TEST(Disctool, CnxPackAndUnpack) {
  plat::Sandbox sb;
  std::string data;
  for (int i = 0; i < 3000; i++) data += char('a' + i % 7 * (i % 5));
  ASSERT_TRUE(plat::writeHostFile(sb.scratch() + "/in.bin", data));
  const std::string in = "'" + sb.scratch() + "/in.bin'", packed = "'" + sb.scratch() + "/p.cnx'";
  EXPECT_EQ(disctool(sb, "cnx pack " + in + " " + packed).code, 0);
  EXPECT_EQ(disctool(sb, "cnx unpack " + packed + " '" + sb.scratch() + "/out.bin'").code, 0);
  std::string out;
  ASSERT_TRUE(plat::readHostFile(sb.scratch() + "/out.bin", out));
  EXPECT_EQ(out, data);
  ToolRun bad = disctool(sb, "cnx unpack " + in + " '" + sb.scratch() + "/x'");
  EXPECT_EQ(bad.code, 1);
  EXPECT_NE(bad.err.find("not a CNX image"), std::string::npos);
}
