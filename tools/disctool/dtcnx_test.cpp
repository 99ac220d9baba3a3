// disctool cnx as a person runs it: a separate process on the prefix.
#include <gtest/gtest.h>

#include <filesystem>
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

// An image larger than the window the unpacking holds comes out whole; one whose
// stream fails part way leaves the old output file as it was and no temporary file.
TEST(Disctool, CnxUnpackWritesLargeImagesWholeAndKeepsTheOldFileOnAFault) {
  plat::Sandbox sb;
  std::string data(3 << 20, '\0');
  for (size_t i = 0; i < data.size(); i++) data[i] = char(i % 1000 < 600 ? i / 3 : i * 2654435761u >> 24);
  const std::string dir = sb.scratch() + "/", in = "'" + dir + "in.bin'", packed = "'" + dir + "p.cnx'";
  ASSERT_TRUE(plat::writeHostFile(dir + "in.bin", data));
  ASSERT_EQ(disctool(sb, "cnx pack " + in + " " + packed).code, 0);
  ASSERT_EQ(disctool(sb, "cnx unpack " + packed + " '" + dir + "out.bin'").code, 0);
  std::string out;
  ASSERT_TRUE(plat::readHostFile(dir + "out.bin", out));
  EXPECT_TRUE(out == data);
  // The same image cut short: its first megabytes decode, then the stream ends.
  std::string image;
  ASSERT_TRUE(plat::readHostFile(dir + "p.cnx", image));
  ASSERT_TRUE(plat::writeHostFile(dir + "cut.cnx", image.substr(0, image.size() * 3 / 4)));
  ASSERT_TRUE(plat::writeHostFile(dir + "old.bin", "old"));
  ToolRun bad = disctool(sb, "cnx unpack '" + dir + "cut.cnx' '" + dir + "old.bin'");
  EXPECT_EQ(bad.code, 1);
  EXPECT_NE(bad.err.find("not a valid CNX image"), std::string::npos) << bad.err;
  ASSERT_TRUE(plat::readHostFile(dir + "old.bin", out));
  EXPECT_EQ(out, "old");
  for (const auto& e : std::filesystem::directory_iterator(dir))
    EXPECT_EQ(e.path().filename().string().find(".gp25tmp."), std::string::npos) << e.path();
}
