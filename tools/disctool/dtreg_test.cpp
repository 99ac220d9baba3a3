// disctool reg as a person runs it: a separate process on the prefix.
#include <gtest/gtest.h>

#include <string>

#include "fernel2/gfx/dgl.h"
#include "platform/goldentest.h"
#include "platform/registry.h"
#include "platform/testing.h"
#include "platform/text.h"
#include "tools/disctool/dttesting.h"
#include "tools/writers/gsqasm.h"

// Each command is a separate process on the same sandbox, so a later one sees just what earlier
// ones stored in the registry.
TEST(Disctool, RegistryValuesOfEveryType) {
  plat::Sandbox sb;
  const std::string key = "'HKCU\\Software\\Talvero\\SystemInfo'";
  EXPECT_EQ(disctool(sb, "reg set " + key + " Capture binary 01").code, 0);
  EXPECT_EQ(disctool(sb, "reg set " + key + " DI_XLOW dword 16384").code, 0);
  EXPECT_EQ(disctool(sb, "reg set 'HKCU\\Software\\Talvero\\Gramport25\\Kyr4_1' SavePath sz " +
                             plat::u8str(u8"'C:\\セーブ'"))
                .code,
            0);
  // The value was written as "Capture"; asking for "capture" checks that names match without
  // regard to case.
  EXPECT_EQ(disctool(sb, "reg get " + key + " capture").out, "01\n");
  EXPECT_EQ(disctool(sb, "reg get " + key + " DI_XLOW").out, "16384\n");
  EXPECT_EQ(disctool(sb, "reg get 'HKCU\\Software\\Talvero\\Gramport25\\Kyr4_1' SavePath").out,
            plat::u8str(u8"C:\\セーブ\n"));
  // The text is kept in code page 932 for the programs.
  plat::regInit(sb.prefix());
  plat::HKey k;
  // Reads the value in this process, past the tool's conversion to UTF-8, to see the stored bytes
  // themselves.
  ASSERT_EQ(plat::regOpenKey(plat::HKEY_CURRENT_USER, "Software\\Talvero\\Gramport25\\Kyr4_1", &k), plat::REG_OK);
  char buf[32];
  uint32_t size = sizeof buf;
  // The size goes in as the room in buf; the stored terminator is what lets buf be compared as a C
  // string.
  ASSERT_EQ(plat::regQueryValue(k, "SavePath", nullptr, buf, &size), plat::REG_OK);
  EXPECT_STREQ(buf, "C:\\セーブ");
  plat::regCloseKey(k);

  ToolRun list = disctool(sb, "reg list 'HKCU\\Software\\Talvero'");
  EXPECT_EQ(list.code, 0);
  EXPECT_NE(list.out.find("Capture = binary 01"), std::string::npos) << list.out;
  // Deletes the parent of SystemInfo, so the get that follows fails because the subkeys went with
  // it.
  EXPECT_EQ(disctool(sb, "reg delete 'HKCU\\Software\\Talvero'").code, 0);
  ToolRun gone = disctool(sb, "reg get " + key + " Capture");
  EXPECT_EQ(gone.code, 1);
  EXPECT_FALSE(gone.err.empty());
  EXPECT_EQ(disctool(sb, "reg set " + key + " X dword notanumber").code, 1);
  EXPECT_EQ(disctool(sb, "reg --help").code, 0);
}
