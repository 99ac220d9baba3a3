/*
 * Checks the menu's file readers with answers queued for their Retry/Cancel boxes and files
 * written to a sandbox drive. The boxes shown are compared afterwards, so a test covers both what
 * was asked and what the answer led to. The end of the program arrives as a plat::ExitCalled
 * exception, which lets a test go on after it.
 */
#include "services/sysfile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/debug.h"
#include "platform/backend/headless/headless_boxes.h"
#include "platform/process.h"
#include "platform/testing.h"
#include "tools/writers/gcswriter.h"

TEST(SysFile, OpenerAsksAgainUntilCancel) {
  plat::Sandbox sb;
  // One answer for each box: the retry fails again and brings up the second.
  plat::headless::queueAnswer(plat::IDRETRY);
  plat::headless::queueAnswer(plat::IDCANCEL);
  EXPECT_EQ(SYSopenFile("C:\\none.mlk"), nullptr);
  const auto& boxes = plat::headless::shownBoxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].caption, "Gramport menu version 2.00");
  EXPECT_EQ(boxes[0].text, "ファイルが開けません");
  EXPECT_EQ(boxes[0].style, plat::MB_RETRYCANCEL | plat::MB_SYSTEMMODAL);
  ASSERT_TRUE(plat::writeHostFile(sb.driveC() + "/a.mlk", "x"));
  plat::File* f = SYSopenFile("C:\\A.MLK");
  EXPECT_NE(f, nullptr);
  plat::fileClose(f);
}

TEST(SysFile, ReadFileGivesTheBytesAndAZeroOrEndsOnCancel) {
  plat::Sandbox sb;
  ASSERT_TRUE(plat::writeHostFile(sb.driveC() + "/d.bin", std::string("ab\0c", 4)));
  size_t size = 0;
  char* block = SYSreadFile("C:\\d.bin", &size);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(size, 4u);
  // Five bytes are compared to take in the added zero, and the zero inside the data shows that the
  // length doesn't come from a string's end.
  EXPECT_EQ(std::string(block, 5), std::string("ab\0c\0", 5));
  std::free(block);
  std::vector<int> closes;
  plat::setMainWindowCloser([&](int code) { closes.push_back(code); });
  plat::headless::queueAnswer(plat::IDCANCEL);
  try {
    SYSreadFile("C:\\gone.bin");
    FAIL() << "did not end";
  } catch (const plat::ExitCalled& e) {
    EXPECT_EQ(e.code, 1);
  }
  // The closer holds a reference to the local list, so it is taken out before the test returns.
  plat::setMainWindowCloser(nullptr);
  ASSERT_EQ(plat::headless::shownBoxes().size(), 1u);
  EXPECT_EQ(plat::headless::shownBoxes()[0].caption, "ファイルが開けません");
  EXPECT_EQ(plat::headless::shownBoxes()[0].text, "C:\\gone.bin");
  EXPECT_EQ(closes, std::vector<int>{1});
}

TEST(SysFile, ReadGcsUnpacksIntoAnExactBlock) {
  plat::Sandbox sb;
  std::string image;
  // The repeating eight characters give the packer earlier bytes to copy from.
  for (int i = 0; i < 3000; i++) image += char("GMP-200 "[i % 8]);
  auto packed = GCSencode(reinterpret_cast<const uint8_t*>(image.data()), image.size());
  ASSERT_TRUE(plat::writeHostFile(sb.driveC() + "/title.gcs", std::string(packed.begin(), packed.end())));
  size_t size = 0;
  char* block = SYSreadGcs("C:\\title.gcs", &size);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(std::string(block, size), image);
  std::free(block);
  // A stream that copies from before its start is refused.
  ASSERT_TRUE(plat::writeHostFile(sb.driveC() + "/bad.gcs", std::string("\x01\x05\x00", 3)));
  EXPECT_EQ(SYSreadGcs("C:\\bad.gcs"), nullptr);
}
