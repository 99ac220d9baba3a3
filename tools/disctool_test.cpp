// disctool as a person runs it: a separate process on the prefix.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "platform/backend.h"
#include "platform/registry.h"
#include "platform/testing.h"
#include "platform/text.h"

namespace {

struct ToolRun {
  int code;
  std::string out;
  std::string err;
};

// Runs disctool with the sandbox's prefix; the arguments are passed through the
// shell quoted, as a person would type them.
ToolRun disctool(const plat::Sandbox& sb, const std::string& args) {
  std::string outFile = sb.scratch() + "/out.txt", errFile = sb.scratch() + "/err.txt";
  std::string cmd = "'" + plat::programsDir() + "/disctool' --prefix '" + sb.prefix() + "' " + args + " >'" +
                    outFile + "' 2>'" + errFile + "'";
  int st = std::system(cmd.c_str());
  ToolRun r{WIFEXITED(st) ? WEXITSTATUS(st) : -1, "", ""};
  plat::readHostFile(outFile, r.out);
  plat::readHostFile(errFile, r.err);
  return r;
}

}  // namespace

TEST(Disctool, RegistryValuesOfEveryType) {
  plat::Sandbox sb;
  const std::string key = "'HKCU\\Software\\Talvero\\SystemInfo'";
  EXPECT_EQ(disctool(sb, "reg set " + key + " Capture binary 01").code, 0);
  EXPECT_EQ(disctool(sb, "reg set " + key + " DI_XLOW dword 16384").code, 0);
  EXPECT_EQ(disctool(sb, "reg set 'HKCU\\Software\\Talvero\\Gramport25\\Kyr4_1' SavePath sz " +
                             plat::u8str(u8"'C:\\セーブ'"))
                .code,
            0);
  EXPECT_EQ(disctool(sb, "reg get " + key + " capture").out, "01\n");
  EXPECT_EQ(disctool(sb, "reg get " + key + " DI_XLOW").out, "16384\n");
  EXPECT_EQ(disctool(sb, "reg get 'HKCU\\Software\\Talvero\\Gramport25\\Kyr4_1' SavePath").out,
            plat::u8str(u8"C:\\セーブ\n"));
  // The text is kept in code page 932 for the programs.
  plat::regInit(sb.prefix());
  plat::HKey k;
  ASSERT_EQ(plat::regOpenKey(plat::HKEY_CURRENT_USER, "Software\\Talvero\\Gramport25\\Kyr4_1", &k), plat::REG_OK);
  char buf[32];
  uint32_t size = sizeof buf;
  ASSERT_EQ(plat::regQueryValue(k, "SavePath", nullptr, buf, &size), plat::REG_OK);
  EXPECT_STREQ(buf, "C:\\セーブ");
  plat::regCloseKey(k);

  ToolRun list = disctool(sb, "reg list 'HKCU\\Software\\Talvero'");
  EXPECT_EQ(list.code, 0);
  EXPECT_NE(list.out.find("Capture = binary 01"), std::string::npos) << list.out;
  EXPECT_EQ(disctool(sb, "reg delete 'HKCU\\Software\\Talvero'").code, 0);
  ToolRun gone = disctool(sb, "reg get " + key + " Capture");
  EXPECT_EQ(gone.code, 1);
  EXPECT_FALSE(gone.err.empty());
  EXPECT_EQ(disctool(sb, "reg set " + key + " X dword notanumber").code, 1);
  EXPECT_EQ(disctool(sb, "reg --help").code, 0);
}

TEST(Disctool, GcsPackAndUnpack) {
  plat::Sandbox sb;
  std::string data;
  for (int i = 0; i < 5000; i++) data += char("GMP-200"[i % 7] + (i / 700));
  ASSERT_TRUE(plat::writeHostFile(sb.scratch() + "/img.gmp", data));
  EXPECT_EQ(disctool(sb, "gcs pack '" + sb.scratch() + "/img.gmp' '" + sb.scratch() + "/img.gcs'").code, 0);
  EXPECT_EQ(disctool(sb, "gcs unpack '" + sb.scratch() + "/img.gcs' '" + sb.scratch() + "/back.gmp'").code, 0);
  std::string packed, back;
  ASSERT_TRUE(plat::readHostFile(sb.scratch() + "/img.gcs", packed));
  ASSERT_TRUE(plat::readHostFile(sb.scratch() + "/back.gmp", back));
  EXPECT_EQ(back, data);
  EXPECT_LT(packed.size(), data.size() / 4);
  EXPECT_EQ(disctool(sb, "gcs unpack '" + sb.scratch() + "/img.gmp' '" + sb.scratch() + "/x'").code, 1);
  EXPECT_EQ(disctool(sb, "nosuchcommand").code, 1);
}
