#include "uninstall/uni.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "menu/ins.h"
#include "menu/mnu.h"
#include "menu/ttl.h"
#include "platform/backend.h"
#include "platform/drives.h"
#include "platform/files.h"
#include "platform/registry.h"
#include "platform/testing.h"
#include "platform/text.h"
#include "services/drive.h"
#include "services/reg.h"
#include "tools/discs/insdisc.h"

namespace {

const char kPf[] = "C:\\Talvero\\Gramport Vol.25";
const char kSelf[] = "C:\\Talvero\\Gramport Vol.25\\gpuninst.exe";
const char kGroup[] = "C:\\WINDOWS\\Start Menu\\Programs\\Gramport Vol.25";

bool exists(const std::string& p) { return plat::fileAttributes(p) != plat::INVALID_FILE_ATTRIBUTES; }

bool keyExists(plat::HKey root, const char* path) {
  plat::HKey k;
  if (plat::regOpenKey(root, path, &k) != 0) return false;
  plat::regCloseKey(k);
  return true;
}

struct ProgramRun {
  int code;
  std::string err;
};

class Uni : public ::testing::Test {
 protected:
  InsDiscDir disc;
  plat::Sandbox sb{{disc.path}};

  void SetUp() override {
    ASSERT_TRUE(disc.written);
    ASSERT_TRUE(INSDprepareMenu());
  }
  // What the menu leaves: titles installed and save folders made on C:.
  void install(std::initializer_list<int> rows, std::initializer_list<int> saves) {
    for (int r : rows) {
      ASSERT_EQ(INSinstallFiles(r, "C:\\"), 1);
      TTLreadInstallState();
    }
    for (int r : saves) ASSERT_EQ(INSmakeSaveFolder(r, "C:\\", 0), 1);
    TTLreadInstallState();
  }
  ProgramRun gpuninst(const std::string& args) {
    std::string errFile = sb.scratch() + "/err.txt";
    std::string cmd = "'" + plat::programsDir() + "/gpuninst' --headless --prefix '" + sb.prefix() + "' " + args +
                      " >/dev/null 2>'" + errFile + "'";
    int st = std::system(cmd.c_str());
    ProgramRun r{WIFEXITED(st) ? WEXITSTATUS(st) : -1, ""};
    plat::readHostFile(errFile, r.err);
    return r;
  }
  int gpbat(const std::string& winPath) {
    std::string cmd = "'" + plat::programsDir() + "/gpbat' --headless --prefix '" + sb.prefix() + "' '" + winPath + "'";
    int st = std::system(cmd.c_str());
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  }
  std::string batch() {
    std::string text;
    plat::readHostFile(sb.driveC() + "/TalveroGramportUninstall.bat", text);
    return text;
  }
  bool nothingRecorded() {
    return !keyExists(plat::HKEY_CURRENT_USER, "Software\\Talvero") &&
           !keyExists(plat::HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Gramport25");
  }
};

}  // namespace

TEST(UniBatch, TheTemplateByteForByte) {
  EXPECT_EQ(UNIbatchText(kSelf, kUniBatchPath),
            ":Repeat\r\n"
            "del \"C:\\Talvero\\Gramport Vol.25\\gpuninst.exe\"\r\n"
            "if exist \"C:\\Talvero\\Gramport Vol.25\\gpuninst.exe\" goto Repeat\r\n"
            "echo Y | del \"C:\\Talvero\\Gramport Vol.25\\*.*\"\r\n"
            "rmdir \"C:\\Talvero\\Gramport Vol.25\"\r\n"
            "rmdir \"C:\\Talvero\"\r\n"
            "del \"\\TalveroGramportUninstall.bat\"\r\n");
  // With the levels of a base the installer made, from the lowest up (never the root).
  EXPECT_EQ(UNIbatchText("C:\\Games\\RPG\\Talvero\\Gramport Vol.25\\gpuninst.exe", kUniBatchPath, 3),
            ":Repeat\r\n"
            "del \"C:\\Games\\RPG\\Talvero\\Gramport Vol.25\\gpuninst.exe\"\r\n"
            "if exist \"C:\\Games\\RPG\\Talvero\\Gramport Vol.25\\gpuninst.exe\" goto Repeat\r\n"
            "echo Y | del \"C:\\Games\\RPG\\Talvero\\Gramport Vol.25\\*.*\"\r\n"
            "rmdir \"C:\\Games\\RPG\\Talvero\\Gramport Vol.25\"\r\n"
            "rmdir \"C:\\Games\\RPG\\Talvero\"\r\n"
            "rmdir \"C:\\Games\\RPG\"\r\n"
            "rmdir \"C:\\Games\"\r\n"
            "del \"\\TalveroGramportUninstall.bat\"\r\n");
}

TEST_F(Uni, NothingInstalledShowsTheBoxAndWritesNoBatch) {
  ProgramRun r = gpuninst("--answer ok");
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.err.find(plat::u8str(u8"box [Gramport ｱﾝｲﾝｽﾄｰﾗｰ] 「Gramport Vol.25」のゲームはインストールされていません。")),
            std::string::npos)
      << r.err;
  EXPECT_EQ(batch(), "");
}

TEST_F(Uni, CancelChangesNothing) {
  install({0, 1}, {1});
  ProgramRun r = gpuninst("--answer cancel --launches record");
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(exists(std::string(kPf) + "\\Kyr4_1\\Kyr4_1.exe"));
  EXPECT_TRUE(exists(std::string(kPf) + "\\Fernel2\\Savedata\\system.sav"));
  EXPECT_TRUE(exists(kSelf));
  EXPECT_TRUE(exists(std::string(kGroup) + "\\Kyr4_1.lnk"));
  EXPECT_FALSE(nothingRecorded());
  EXPECT_EQ(batch(), "");
}

// Everything goes but the uninstaller's own file, which the batch takes with the
// folders; its own path is the registered one when no other is given.
TEST_F(Uni, EverythingRemovedAndTheBatchFinishes) {
  install({0, 1}, {0, 1});
  ProgramRun r = gpuninst("--answer ok --launches record");
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.err.find(plat::u8str(u8"「Gramport Vol.25」をアンインストールしました。")), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("start\t\\TalveroGramportUninstall.bat\t\tC:\\\n"), std::string::npos) << r.err;
  EXPECT_TRUE(nothingRecorded());
  EXPECT_FALSE(exists(kGroup));
  EXPECT_FALSE(exists(std::string(kPf) + "\\Kyr4_1"));
  EXPECT_FALSE(exists(std::string(kPf) + "\\Fernel2"));
  EXPECT_TRUE(exists(kSelf));
  EXPECT_EQ(batch(), UNIbatchText(kSelf, kUniBatchPath));
  EXPECT_EQ(gpbat("C:\\TalveroGramportUninstall.bat"), 0);
  EXPECT_FALSE(exists("C:\\Talvero"));
  EXPECT_FALSE(exists("C:\\TalveroGramportUninstall.bat"));
}

// A kill during an earlier write left temporary files beside the registry and in a save
// folder; the uninstall takes them with the rest.
TEST_F(Uni, TemporariesAKillLeftGoWithTheRest) {
  install({0, 1}, {0, 1});
  const std::string left[] = {sb.prefix() + "/registry.txt.gp25tmp.k1LLed",
                              sb.driveC() + "/Talvero/Gramport Vol.25/Fernel2/Savedata/system.sav.gp25tmp.Q2w3E4"};
  for (const std::string& p : left) ASSERT_TRUE(plat::writeHostFile(p, "half"));
  ProgramRun r = gpuninst("--answer ok --launches record");
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(nothingRecorded());
  for (const std::string& p : left) {
    std::string s;
    EXPECT_FALSE(plat::readHostFile(p, s)) << p;
  }
}

TEST_F(Uni, OnlyASaveFolderRegistered) {
  install({}, {1});
  ASSERT_TRUE(exists(std::string(kPf) + "\\Fernel2\\Savedata\\system.sav"));
  ASSERT_TRUE(plat::writeHostFile(sb.driveC() + "/Talvero/Gramport Vol.25/gpuninst.exe", "x"));
  ProgramRun r = gpuninst("--exe 'C:\\Talvero\\Gramport Vol.25\\gpuninst.exe' --answer ok --launches record");
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_FALSE(exists(std::string(kPf) + "\\Fernel2"));
  EXPECT_TRUE(nothingRecorded());
  EXPECT_EQ(batch(), UNIbatchText(kSelf, kUniBatchPath));
}

TEST_F(Uni, ATitleFolderDeletedByHand) {
  install({0}, {});
  ASSERT_EQ(std::system(("rm -rf '" + sb.driveC() + "/Talvero/Gramport Vol.25/Kyr4_1'").c_str()), 0);
  ProgramRun r = gpuninst("--exe 'C:\\Talvero\\Gramport Vol.25\\gpuninst.exe' --answer ok --launches record");
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(nothingRecorded());
  EXPECT_FALSE(exists(kGroup));
  EXPECT_NE(batch(), "");
}

// Run from a folder that is no recorded product folder, the batch would empty it:
// none is written and the own file stays.
TEST_F(Uni, RunFromElsewhereWritesNoBatch) {
  install({0}, {});
  ASSERT_TRUE(plat::writeHostFile(sb.driveC() + "/WINDOWS/gpuninst.exe", "x"));
  ASSERT_TRUE(plat::writeHostFile(sb.driveC() + "/WINDOWS/win.ini", "x"));
  ProgramRun r = gpuninst("--exe 'C:\\WINDOWS\\gpuninst.exe' --answer ok --launches record");
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(nothingRecorded());
  EXPECT_EQ(batch(), "");
  EXPECT_TRUE(exists("C:\\WINDOWS\\win.ini"));
  EXPECT_EQ(r.err.find("start\t"), std::string::npos) << r.err;
}

// A base folder the installer made after asking goes with the last title, when it is
// empty, with every level of it the installer made: removed by the batch after the
// maker folder when the uninstaller runs from the product folder, at once from
// elsewhere, and after a save folder alone. A base that was there before stays, and
// so does a made one that holds something else.
TEST_F(Uni, TheBaseTheInstallerMadeGoesWhenEmpty) {
  const struct {
    const char* name;
    const char* base;
    const char* top;   // its highest level, the one made first
    bool before;       // the base was there before the install
    bool saveOnly;     // only a save folder made there, no install
    const char* self;  // where the uninstaller runs from
    bool other;        // a file of the user's put in the base
    bool gone;
  } cases[] = {
      {"made", "C:\\Games", "C:\\Games", false, false, "C:\\Games\\Talvero\\Gramport Vol.25\\gpuninst.exe", false,
       true},
      {"made with the level above", "C:\\Games\\RPG", "C:\\Games", false, false,
       "C:\\Games\\RPG\\Talvero\\Gramport Vol.25\\gpuninst.exe", false, true},
      {"made, run from elsewhere", "C:\\Games\\RPG", "C:\\Games", false, false, "C:\\WINDOWS\\gpuninst.exe", false,
       true},
      {"made for a save folder", "C:\\Saves", "C:\\Saves", false, true,
       "C:\\Saves\\Talvero\\Gramport Vol.25\\gpuninst.exe", false, true},
      {"there before", "C:\\Mine", "C:\\Mine", true, false, "C:\\Mine\\Talvero\\Gramport Vol.25\\gpuninst.exe", false,
       false},
      {"made, holding the user's file", "C:\\Games", "C:\\Games", false, false,
       "C:\\Games\\Talvero\\Gramport Vol.25\\gpuninst.exe", true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.before) { ASSERT_TRUE(SYSmakePath(c.base)); }
    if (c.saveOnly) {
      ASSERT_EQ(INSmakeSaveFolder(1, c.base, 0), 1);
    } else {
      ASSERT_EQ(INSinstallFiles(1, c.base), 1);
    }
    if (c.saveOnly || std::string(c.self).rfind("C:\\WINDOWS", 0) == 0) {
      ASSERT_TRUE(plat::writeHostFile(plat::resolvePath(c.self), "x"));
    }
    if (c.other) { ASSERT_TRUE(plat::writeHostFile(plat::resolvePath(c.base) + "/notes.txt", "mine")); }
    EXPECT_EQ(REGisMadeBase(c.base), !c.before);
    EXPECT_EQ(REGisMadeBase(c.top), !c.before);
    ProgramRun r = gpuninst(std::string("--exe '") + c.self + "' --answer ok --launches record");
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(nothingRecorded());
    std::string text = batch();
    if (!text.empty()) {
      EXPECT_EQ(text.find(std::string("rmdir \"") + c.base + "\"\r\n") != std::string::npos, !c.before) << text;
      EXPECT_EQ(text.find(std::string("rmdir \"") + c.top + "\"\r\n") != std::string::npos, !c.before) << text;
      EXPECT_EQ(gpbat("C:\\TalveroGramportUninstall.bat"), 0);
    }
    EXPECT_FALSE(exists(std::string(c.base) + "\\Talvero"));
    EXPECT_EQ(exists(c.base), !c.gone);
    EXPECT_EQ(exists(c.top), !c.gone);
    std::filesystem::remove_all(plat::resolvePath(c.top));
    std::remove(plat::resolvePath("C:\\WINDOWS\\gpuninst.exe").c_str());
    std::remove((sb.driveC() + "/TalveroGramportUninstall.bat").c_str());
    TTLreadInstallState();
  }
}
