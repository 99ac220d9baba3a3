// disctool menu as a person runs it: a separate process on the prefix.
#include <gtest/gtest.h>

#include <string>

#include "platform/goldentest.h"
#include "platform/testing.h"
#include "tools/disctool/dttesting.h"

// Sets one path for each of two titles and expects each in its own column, InstPath fourth and
// SavePath fifth, with - for the rest; one of each gives installed=1 saves=1.
TEST(Disctool, MenuTitlesWithTheirInstallState) {
  plat::Sandbox sb;
  // The quote opened here is closed after the key name in each command, so the shell leaves the
  // backslashes alone.
  const std::string rec = "'HKCU\\Software\\Talvero\\Gramport25\\";
  ASSERT_EQ(disctool(sb, "reg set " + rec + "Kyr4_1' InstPath sz 'C:\\Talvero\\Kyr4_1'").code, 0);
  ASSERT_EQ(disctool(sb, "reg set " + rec + "FernelQuorra2nd' SavePath sz 'C:\\Save'").code, 0);
  ToolRun r = disctool(sb, "menu titles");
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out,
            "0\tKyr4_1\t7\tC:\\Talvero\\Kyr4_1\t-\n"
            "1\tFernelQuorra2nd\t7\t-\tC:\\Save\n"
            "2\tTitle3\t7\t-\t-\n"
            "3\tTitle4\t7\t-\t-\n"
            "4\tJavaGame\tb\t-\t-\n"
            "5\tHtmlCorner\t9\t-\t-\n"
            "6\t-\t9\t-\t-\n"
            "installed=1 saves=1\n");
  EXPECT_EQ(disctool(sb, "menu other").code, 1);
}
