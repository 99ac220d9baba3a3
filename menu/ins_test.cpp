/*
 * Exercises the installer's operations end to end in a sandbox whose CD is a generated disc
 * folder. The tests call an operation, then look at what it left behind: files on the sandbox
 * drive, registry values, shortcuts, message boxes and the debug log. The title table does not
 * follow the registry by itself, so tests call TTLreadInstallState between steps wherever the next
 * one depends on the recorded paths. The two plain tests at the top need no sandbox, since they
 * check path and number arithmetic.
 */
#include "menu/ins.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "menu/mnu.h"
#include "menu/ttl.h"
#include "platform/backend/headless/headless_drives.h"
#include "platform/debug.h"
#include "platform/drives.h"
#include "platform/files.h"
#include "platform/backend/headless/headless_boxes.h"
#include "platform/registry.h"
#include "platform/shlink.h"
#include "platform/testing.h"
#include "services/drive.h"
#include "services/reg.h"
#include "tools/discs/insdisc.h"

namespace {

// True for files and folders alike, as both have attributes.
bool exists(const std::string& p) { return plat::fileAttributes(p) != plat::INVALID_FILE_ATTRIBUTES; }

// A value that is not recorded reads as "-", which the tests compare with after an uninstall or a
// failed install.
std::string reg(const char* titleId, const char* name) { return INSDrecorded(titleId, name); }

// Gives "-" when the key itself cannot be opened, so a removed entry can be told from one whose
// value is empty.
std::string uninstallString() {
  plat::HKey k;
  if (plat::regOpenKey(plat::HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Gramport25", &k) != 0)
    return "-";
  char buf[260] = {};
  uint32_t type = 0, size = sizeof buf;
  plat::regQueryValue(k, "UninstallString", &type, buf, &size);
  plat::regCloseKey(k);
  return buf;
}

const char kPf[] = "C:\\Talvero\\Gramport Vol.25";
const char kGroup[] = "C:\\WINDOWS\\Start Menu\\Programs\\Gramport Vol.25";

class Ins : public ::testing::Test {
 protected:
  // Must stay declared before sb: members are initialised in declaration order, and the sandbox is
  // built from disc.path. Destruction runs the other way, so the sandbox goes while the disc
  // folder still exists.
  InsDiscDir disc;
  plat::Sandbox sb{{disc.path}};
  void SetUp() override {
    // A fatal failure here makes gtest skip the test body, so no test runs on a menu that was not
    // prepared.
    ASSERT_TRUE(INSDprepareMenu());
  }
  // Caption and text in one string, so a single comparison covers both; empty when no box was
  // shown, which cannot match an expected box.
  std::string lastBox() const {
    const auto& b = plat::headless::shownBoxes();
    return b.empty() ? std::string() : b.back().caption + "|" + b.back().text;
  }
};

}  // namespace

TEST(InsLayout, FoldersForABase) {
  TTLinitTables();
  const TitleRecord& t = TTLtitles()[0];
  // A base with and without its trailing backslash must give the same folder: "D:\Games\" and
  // "D:\Games" both lead to D:\Games\Talvero and so on.
  const struct {
    const char* base;
    const char* title;
  } kCases[] = {
      {"C:\\", "C:\\Talvero\\Gramport Vol.25\\Kyr4_1"},
      {"D:\\Games\\", "D:\\Games\\Talvero\\Gramport Vol.25\\Kyr4_1"},
      {"D:\\Games", "D:\\Games\\Talvero\\Gramport Vol.25\\Kyr4_1"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(INStitleFolder(t, c.base), c.title);
    EXPECT_EQ(INSsaveFolder(t, c.base), std::string(c.title) + "\\Savedata");
  }
  EXPECT_EQ(INSmakerFolder("C:\\"), "C:\\Talvero");
  EXPECT_EQ(INSparentFolder("C:\\a\\b\\"), "C:\\a");
  EXPECT_EQ(INSparentFolder("C:"), "");
}

TEST(InsProgress, PerMilleIn64BitsClamped) {
  // A total of 0 counts as finished instead of dividing by it, and 11 of 10 is held at 1000. The
  // last case rules out a plain done * 1000 / total, because 2^62 * 1000 does not fit 64 bits.
  const struct {
    uint64_t done, total;
    uint32_t permille;
  } kCases[] = {{0, 0, 1000}, {5, 0, 1000}, {0, 10, 0}, {5, 10, 500}, {10, 10, 1000}, {11, 10, 1000},
                {3000000000ull, 6000000000ull, 500}, {1ull << 62, 1ull << 62, 1000}};
  for (const auto& c : kCases) EXPECT_EQ(INSprogressPermille(c.done, c.total), c.permille) << c.done << "/" << c.total;
}

// The first install brings the uninstaller, its shortcut and the entry; the second
// does not; the files come writable, the shortcuts start the programs.
TEST_F(Ins, FirstAndSecondInstall) {
  ASSERT_EQ(INSinstallFiles(0, "C:\\"), 1);
  EXPECT_EQ(plat::currentDir(), "D:\\gpmenu");
  std::string tf = std::string(kPf) + "\\Kyr4_1";
  EXPECT_EQ(reg("Kyr4_1", "InstPath"), tf);
  EXPECT_TRUE(exists(tf + "\\Kyr4_1_s.fld"));
  // The file is read-only on the disc; the installed copy has to lose that attribute.
  EXPECT_EQ(plat::fileAttributes(tf + "\\grp\\readonly.dat") & plat::FILE_ATTRIBUTE_READONLY, 0u);
  // The progress counts bytes of file content: 3000 for Kyr4_1_s.fld and 4 and 5 for the rest.
  EXPECT_EQ(INSprogressDone(), 3000u + 4 + 5);
  EXPECT_TRUE(exists(std::string(kPf) + "\\gpuninst.exe"));
  EXPECT_EQ(uninstallString(), std::string(kPf) + "\\gpuninst.exe");
  plat::ShellLink l;
  ASSERT_TRUE(plat::loadShellLink(std::string(kGroup) + "\\Kyr4_1.lnk", l));
  EXPECT_EQ(l.target, tf + "\\Kyr4_1.exe");
  EXPECT_EQ(l.workDir, tf);
  ASSERT_TRUE(plat::loadShellLink(std::string(kGroup) + "\\Gramport Vol.25 ｱﾝｲﾝｽﾄｰﾗｰ.lnk", l));
  EXPECT_EQ(l.target, std::string(kPf) + "\\gpuninst.exe");
  // The table must know title 0 as installed before the next call, or that call would count as a
  // first install again.
  TTLreadInstallState();
  // With the uninstaller deleted by hand, its absence at the end proves that the second install
  // did not bring it again.
  ASSERT_TRUE(plat::deleteFile(std::string(kPf) + "\\gpuninst.exe"));
  ASSERT_EQ(INSinstallFiles(1, "C:\\"), 1);
  EXPECT_TRUE(exists(std::string(kPf) + "\\Fernel2\\Savedata\\system.sav"));
  EXPECT_FALSE(exists(std::string(kPf) + "\\gpuninst.exe"));
  // An install into an existing base that succeeds shows no box at all.
  EXPECT_TRUE(plat::headless::shownBoxes().empty());
}

TEST_F(Ins, AMissingBaseIsAskedForAndCancelStops) {
  // The answer is used up by the first question. The second install has none queued, and its
  // question is taken as agreed to.
  plat::headless::queueAnswer(plat::IDCANCEL);
  EXPECT_EQ(INSinstallFiles(0, "C:\\Games\\"), 0);
  // The question names the base without its trailing backslash, though it was passed with one.
  EXPECT_EQ(lastBox(), "Gramport ｲﾝｽﾄｰﾗｰ|「C:\\Games」は存在しません。作成しますか？");
  EXPECT_FALSE(exists("C:\\Games"));
  EXPECT_EQ(INSinstallFiles(0, "C:\\Games\\"), 1);
  EXPECT_EQ(reg("Kyr4_1", "InstPath"), "C:\\Games\\Talvero\\Gramport Vol.25\\Kyr4_1");
}

// Uninstalling keeps or deletes the save folder; the last one takes the product folder,
// the uninstaller's shortcut and the entry with it.
TEST_F(Ins, UninstallKeepingAndDeletingTheSaveFolder) {
  ASSERT_EQ(INSinstallFiles(0, "C:\\"), 1);
  ASSERT_EQ(INSmakeSaveFolder(0, "C:\\", 0), 1);
  TTLreadInstallState();
  ASSERT_EQ(INSinstallFiles(1, "C:\\"), 1);
  ASSERT_EQ(INSmakeSaveFolder(1, "C:\\", 1), 1);
  EXPECT_EQ(lastBox(), "Gramport ｾｰﾌﾞ領域作成|セーブ領域を作成しました。");
  EXPECT_TRUE(exists(std::string(kPf) + "\\Fernel2\\Savedata\\system.sav"));
  ASSERT_TRUE(plat::writeHostFile(sb.driveC() + "/Talvero/Gramport Vol.25/Kyr4_1/Savedata/save0.dat", "s"));
  TTLreadInstallState();
  ASSERT_EQ(TTLinstalledCount(), 2);
  ASSERT_EQ(TTLsaveCount(), 2);
  // The second argument chooses the save folder's fate: 0 keeps it, 1 deletes it with the title.
  ASSERT_EQ(INSuninstallFiles(0, 0), 1);  // keep
  std::string kept = std::string(kPf) + "\\Kyr4_1\\Savedata";
  EXPECT_TRUE(exists(kept + "\\save0.dat"));
  // Equality, not a bit test: the kept folder must be a plain directory with no read-only or other
  // attribute left on it.
  EXPECT_EQ(plat::fileAttributes(kept), plat::FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_FALSE(exists(std::string(kPf) + "\\Kyr4_1\\Kyr4_1.exe"));
  EXPECT_EQ(reg("Kyr4_1", "InstPath"), "-");
  // The save folder's record outlives the install record, so that its utility can still find and
  // delete the folder later.
  EXPECT_EQ(reg("Kyr4_1", "SavePath"), kept);
  EXPECT_FALSE(exists(std::string(kGroup) + "\\Kyr4_1.lnk"));
  TTLreadInstallState();
  ASSERT_EQ(INSuninstallFiles(1, 1), 1);  // delete: the kept folder still holds the layout
  EXPECT_FALSE(exists(std::string(kPf) + "\\Fernel2"));
  EXPECT_TRUE(exists(std::string(kPf) + "\\gpuninst.exe"));
  EXPECT_NE(uninstallString(), "-");
  // The kept save folder goes with its utility; then the last uninstall wipes the rest.
  TTLreadInstallState();
  // Title 1 is installed again so that there is a last title to uninstall once the kept save
  // folder of title 0 is gone.
  ASSERT_EQ(INSinstallFiles(1, "C:\\"), 1);
  TTLreadInstallState();
  ASSERT_EQ(INSdeleteSaveFolder(0), 1);
  EXPECT_FALSE(exists(kept));
  TTLreadInstallState();
  ASSERT_EQ(TTLsaveCount(), 0);
  // Neither an installed title nor a save folder is left after this, so the maker's folder, the
  // program group and the uninstall entry go too.
  ASSERT_EQ(INSuninstallFiles(1, 1), 1);
  EXPECT_FALSE(exists("C:\\Talvero"));
  EXPECT_FALSE(exists(kGroup));
  EXPECT_EQ(uninstallString(), "-");
  EXPECT_EQ(reg("FernelQuorra2nd", "InstPath"), "-");
}

// Copies that fail are reported: nothing recorded, the title folder made for it gone.
TEST_F(Ins, FailedInstallsLeaveNoRecord) {
  // Each case breaks the copy in its own way: a drive with 100 bytes left for some 3000, a product
  // folder that takes no new entries, and a source folder that is not on the disc. The outcome has
  // to be the same for all three.
  const struct {
    const char* what;
    void (*arrange)(const plat::Sandbox&);
  } kCases[] = {
      {"full", [](const plat::Sandbox&) { plat::headless::setDiskSpace('C', 100, 1000000); }},
      {"read-only target",
       [](const plat::Sandbox& s) {
         // Writing a file makes the product folder exist, so that the read-only attribute has
         // something to be set on.
         plat::writeHostFile(s.driveC() + "/Talvero/Gramport Vol.25/.keep", "");
         plat::setFileAttributes("C:\\Talvero\\Gramport Vol.25", plat::FILE_ATTRIBUTE_READONLY);
       }},
      {"missing source", [](const plat::Sandbox&) { TTLtitles()[0].cdFolder = "NoSuchFolder"; }},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    c.arrange(sb);
    // Without this, a box from the case before could satisfy the check on lastBox.
    plat::headless::clearShownBoxes();
    EXPECT_EQ(INSinstallFiles(0, "C:\\"), 0);
    EXPECT_EQ(lastBox(), "Gramport ｲﾝｽﾄｰﾗｰ|「Kyr4_1」のインストールに失敗しました。");
    EXPECT_EQ(reg("Kyr4_1", "InstPath"), "-");
    EXPECT_EQ(uninstallString(), "-");
    EXPECT_FALSE(exists(std::string(kPf) + "\\Kyr4_1"));
    EXPECT_FALSE(exists(std::string(kGroup) + "\\Kyr4_1.lnk"));
    // Undoes the arrangements of all cases, whichever ran, so that the next one fails for its own
    // reason.
    plat::headless::clearDiskSpace();
    plat::setFileAttributes("C:\\Talvero\\Gramport Vol.25", 0);
    TTLinitTables();
  }
}

// Only recorded folders of the layout's shape are deleted; the guard refuses short paths.
TEST_F(Ins, DeletesOnlyRecordedFoldersOfTheLayout) {
  TitleRecord& t = TTLtitles()[0];
  // The paths go straight into the title table, not the registry. The different case of the
  // letters shows that folders are compared without regard to case.
  std::strcpy(t.instPath, "D:\\Base\\talvero\\GRAMPORT VOL.25\\kyr4_1");
  std::strcpy(TTLtitles()[1].savePath, "C:\\Talvero\\Gramport Vol.25\\Fernel2\\Savedata");
  // A recorded title or save folder may be deleted, and so may the product folder above it, but
  // nothing higher. Fernel2 itself is refused, because only the Savedata below it is recorded.
  const struct {
    const char* path;
    int ok;
  } kCases[] = {
      {"D:\\Base\\Talvero\\Gramport Vol.25\\Kyr4_1", 1},
      {"D:\\Base\\Talvero\\Gramport Vol.25\\Kyr4_1\\", 1},
      {"D:\\Base\\Talvero\\Gramport Vol.25", 1},
      {"C:\\Talvero\\Gramport Vol.25\\Fernel2\\Savedata", 1},
      {"C:\\Talvero\\Gramport Vol.25", 1},
      {"C:\\Talvero\\Gramport Vol.25\\Fernel2", 0},  // not recorded
      {"D:\\Base\\Talvero", 0},
      {"D:\\Base", 0},
      {"C:\\WINDOWS", 0},
  };
  for (const auto& c : kCases) EXPECT_EQ(INSmayDelete(c.path), c.ok) << c.path;
  // Each of these is recorded as title 0's folder before it is asked about, so being recorded is
  // not enough: the path must have the layout's shape, start at a drive, hold no ".." and end in
  // that title's own folder. Fernel2 belongs to title 1.
  const char* const kBad[] = {"C:\\WINDOWS", "C:\\x\\..\\Talvero\\Gramport Vol.25\\Kyr4_1",
                              "Talvero\\Gramport Vol.25\\Kyr4_1", "C:\\Talvero\\Gramport Vol.25\\Fernel2"};
  for (const char* bad : kBad) {
    std::strcpy(t.instPath, bad);
    EXPECT_EQ(INSmayDelete(bad), 0) << bad;
  }
  // A drive root is refused by INSdeleteTree's own length check, which leaves its own line in the
  // log.
  std::strcpy(t.instPath, "C:\\");
  EXPECT_EQ(INSdeleteTree("C:\\"), 0);
  EXPECT_TRUE(plat::debugLogHas("INSdeleteTree : C:\\ too short"));
}

TEST_F(Ins, ATamperedInstPathIsLeftAlone) {
  ASSERT_TRUE(plat::writeHostFile(sb.driveC() + "/WINDOWS/win.ini", "x"));
  // The path is put into the registry, as a changed record would be, and reaches the table through
  // TTLreadInstallState.
  REGsetInstPath("Kyr4_1", "C:\\WINDOWS");
  TTLreadInstallState();
  // The uninstall still succeeds and drops the record, although the folder it names is left
  // untouched.
  ASSERT_EQ(INSuninstallFiles(0, 1), 1);
  EXPECT_TRUE(exists("C:\\WINDOWS\\win.ini"));
  EXPECT_TRUE(plat::debugLogHas("INSdeleteTree : C:\\WINDOWS is no installed folder"));
  EXPECT_EQ(reg("Kyr4_1", "InstPath"), "-");
}

TEST_F(Ins, ReadOnlyFoldersAndDotFoldersStay) {
  ASSERT_EQ(INSinstallFiles(0, "C:\\"), 1);
  ASSERT_TRUE(plat::writeHostFile(sb.driveC() + "/Talvero/Gramport Vol.25/Kyr4_1/.hidden/x", "x"));
  ASSERT_TRUE(plat::writeHostFile(sb.driveC() + "/outside.txt", "x"));
  // The link points out of the title folder. Deleting the tree must remove the link itself and not
  // follow it to outside.txt.
  ASSERT_EQ(symlink((sb.driveC() + "/outside.txt").c_str(),
                    (sb.driveC() + "/Talvero/Gramport Vol.25/Kyr4_1/link").c_str()),
            0);
  TTLreadInstallState();
  // Reports success even though the dot folder, and so the title folder around it, stays.
  EXPECT_EQ(INSdeleteTree(TTLtitles()[0].instPath), 1);
  EXPECT_TRUE(exists(std::string(kPf) + "\\Kyr4_1\\.hidden\\x"));
  EXPECT_FALSE(exists(std::string(kPf) + "\\Kyr4_1\\link"));
  EXPECT_FALSE(exists(std::string(kPf) + "\\Kyr4_1\\grp"));
  EXPECT_TRUE(exists("C:\\outside.txt"));
}

// Backup, restore and move between a folder and itself or one inside it are refused.
TEST_F(Ins, EqualAndNestedSaveFoldersAreRefused) {
  ASSERT_EQ(INSmakeSaveFolder(1, "C:\\", 0), 1);
  TTLreadInstallState();
  const std::string save = TTLtitles()[1].savePath;
  const char kRefused[] = "Gramport ｾｰﾌﾞﾃﾞｰﾀ ﾕｰﾃｨﾘﾃｨ|指定されたフォルダは、ゲームで使われています。違うフォルダを指定してください。";
  const std::string inside = save + "\\deeper";
  // Makes the nested folder exist, so the refusal below comes from where it lies and not from its
  // absence.
  ASSERT_TRUE(plat::writeHostFile(sb.driveC() + "/Talvero/Gramport Vol.25/Fernel2/Savedata/deeper/.keep", ""));
  // "c:\" leads to the current save folder itself, spelt in another case; the other base lies
  // inside that folder, where a copy would copy into its own source.
  for (const std::string& base : {std::string("c:\\"), inside}) {
    plat::headless::clearShownBoxes();
    INSbackupSave(1, base.c_str());
    EXPECT_EQ(lastBox(), kRefused) << base;
    plat::headless::clearShownBoxes();
    INSmoveSave(1, base.c_str());
    EXPECT_EQ(lastBox(), kRefused) << base;
  }
  plat::headless::clearShownBoxes();
  INSrestoreSave(1, "C:\\");
  EXPECT_EQ(lastBox(), kRefused);
  // A refusal must come before anything is touched: the file and the record are as they were.
  EXPECT_TRUE(exists(save + "\\system.sav"));
  EXPECT_EQ(reg("FernelQuorra2nd", "SavePath"), save);
}

TEST_F(Ins, BackupRestoreAndMove) {
  ASSERT_EQ(INSmakeSaveFolder(1, "C:\\", 0), 1);
  TTLreadInstallState();
  ASSERT_TRUE(plat::createFolder("C:\\Backup"));
  INSbackupSave(1, "C:\\Backup");
  EXPECT_EQ(lastBox(), "Gramport ｾｰﾌﾞﾃﾞｰﾀ ﾕｰﾃｨﾘﾃｨ|セーブデータを退避しました。");
  // The backup repeats the whole layout below the chosen folder, so a restore finds it again from
  // the same base.
  EXPECT_TRUE(exists("C:\\Backup\\Talvero\\Gramport Vol.25\\Fernel2\\Savedata\\system.sav"));
  // A restore that cannot write over a read-only file reports it.
  ASSERT_TRUE(plat::setFileAttributes(std::string(TTLtitles()[1].savePath) + "\\system.sav", plat::FILE_ATTRIBUTE_READONLY));
  INSrestoreSave(1, "C:\\Backup");
  EXPECT_EQ(lastBox(), "Gramport ｾｰﾌﾞﾃﾞｰﾀ ﾕｰﾃｨﾘﾃｨ|セーブデータの復元に失敗しました。");
  ASSERT_TRUE(plat::setFileAttributes(std::string(TTLtitles()[1].savePath) + "\\system.sav", 0));
  INSrestoreSave(1, "C:\\Backup");
  EXPECT_EQ(lastBox(), "Gramport ｾｰﾌﾞﾃﾞｰﾀ ﾕｰﾃｨﾘﾃｨ|セーブデータを復元しました。");
  // A move that cannot copy keeps the old folder and record.
  ASSERT_TRUE(plat::createFolder("C:\\New"));
  // Source and target are on the same drive, and the move still needs free space: it copies first
  // and removes the old folder only after the copy succeeded.
  plat::headless::setDiskSpace('C', 10, 1000000);
  INSmoveSave(1, "C:\\New");
  plat::headless::clearDiskSpace();
  EXPECT_EQ(lastBox(), "Gramport ｾｰﾌﾞﾃﾞｰﾀ ﾕｰﾃｨﾘﾃｨ|セーブ領域の移動に失敗しました。");
  EXPECT_EQ(reg("FernelQuorra2nd", "SavePath"), std::string(kPf) + "\\Fernel2\\Savedata");
  EXPECT_TRUE(exists(std::string(kPf) + "\\Fernel2\\Savedata\\system.sav"));
  INSmoveSave(1, "C:\\New");
  EXPECT_EQ(lastBox(), "Gramport ｾｰﾌﾞﾃﾞｰﾀ ﾕｰﾃｨﾘﾃｨ|セーブ領域を移動しました。");
  EXPECT_EQ(reg("FernelQuorra2nd", "SavePath"), "C:\\New\\Talvero\\Gramport Vol.25\\Fernel2\\Savedata");
  EXPECT_TRUE(exists("C:\\New\\Talvero\\Gramport Vol.25\\Fernel2\\Savedata\\system.sav"));
  EXPECT_FALSE(exists("C:\\Talvero"));  // the title was not installed: the empty levels went
}

TEST_F(Ins, TheShellRefreshProbe) {
  const std::string programs = "C:\\WINDOWS\\Start Menu\\Programs\\";
  // Takes the first probe name, so the probe has to go on to the next one, which has an "A" added.
  ASSERT_TRUE(plat::createFolder(programs + "TalveroTestFolder"));
  EXPECT_EQ(INSrefreshShell(), 1);
  EXPECT_TRUE(plat::debugLogHas("INSrefreshShell : " + programs + "TalveroTestFolderA"));
  // The probe folder is gone again after the refresh.
  EXPECT_FALSE(exists(programs + "TalveroTestFolderA"));
  // Every name up to 259 bytes taken: no refresh.
  std::string probe = programs + "TalveroTestFolder";
  // Adds one "A" a round and creates each name on the way, so that no length up to 259 bytes is
  // left free.
  while (probe.size() < 259) {
    probe += "A";
    ASSERT_TRUE(plat::createFolder(probe)) << probe.size();
  }
  // Clears the earlier run's lines, so the check below can only match the second call.
  plat::clearDebugLog();
  EXPECT_EQ(INSrefreshShell(), 0);
  EXPECT_TRUE(plat::debugLogHas("INSrefreshShell : no free probe name"));
}

// While a copy pumps messages the menu window takes no Esc and no close, and a quit
// taken by the pump comes again afterwards.
TEST_F(Ins, NoShutdownInTheMiddleOfACopy) {
  // Static because a lambda used as a window procedure may not capture; it is set to 0 below since
  // a static keeps its value if the test is repeated.
  static int closes;
  closes = 0;
  plat::WindowClass c;
  c.name = "TALVERO_MENU";
  c.proc = [](plat::Hwnd w, uint32_t m, plat::WParam wp, plat::LParam lp) -> plat::LResult {
    if (m == plat::WM_CLOSE || (m == plat::WM_KEYDOWN && wp == 0x1B)) closes++;
    return plat::defWindowProc(w, m, wp, lp);
  };
  ASSERT_TRUE(plat::registerClass(c));
  MNUstate().window = plat::createWindow(0, "TALVERO_MENU", "", 0, 0, 0, 640, 480, plat::Hwnd::None);
  // All three messages wait in the queue before the copy starts, so it is the copy's own pump that
  // takes them.
  plat::postMessage(MNUstate().window, plat::WM_KEYDOWN, 0x1B, 0);
  plat::postMessage(MNUstate().window, plat::WM_CLOSE, 0, 0);
  plat::postQuitMessage(7);
  ASSERT_EQ(INScopyTree("C:\\Copy", "D:\\gpmenu", 0), 1);
  EXPECT_EQ(closes, 0);
  EXPECT_TRUE(plat::isWindow(MNUstate().window));
  plat::Msg m;
  // The quit is the next message waiting and still carries its code 7; the Esc and the close were
  // swallowed, not put off.
  ASSERT_TRUE(plat::peekMessage(m, plat::Hwnd::None, 0, 0, plat::PM_REMOVE));
  EXPECT_EQ(m.message, uint32_t(plat::WM_QUIT));
  EXPECT_EQ(m.wParam, 7u);
  plat::postMessage(MNUstate().window, plat::WM_CLOSE, 0, 0);
  while (plat::peekMessage(m, plat::Hwnd::None, 0, 0, plat::PM_REMOVE) && m.message != plat::WM_QUIT) plat::dispatchMessage(m);
  EXPECT_EQ(closes, 1);  // the guard is gone
}

// An MS-DOS-only title gets no shortcut from the detail page's install, but the batch
// set-up makes one, and repeats the uninstaller's set-up while nothing was installed before.
TEST_F(Ins, TheMsDosOnlyShortcutRule) {
  TTLtitles()[0].titleFlags |= TITLE_DOSONLY;
  // The table is not read again after this install, so for the batch install below nothing counts
  // as installed yet.
  ASSERT_EQ(INSinstallFiles(0, "C:\\"), 1);
  EXPECT_FALSE(exists(std::string(kGroup) + "\\Kyr4_1.lnk"));
  ASSERT_TRUE(plat::deleteFile(std::string(kPf) + "\\gpuninst.exe"));
  INSsetProgressTotal(0);
  ASSERT_EQ(INSinstallBatch(0, "C:\\"), 1);
  EXPECT_TRUE(exists(std::string(kGroup) + "\\Kyr4_1.lnk"));
  EXPECT_TRUE(exists(std::string(kPf) + "\\gpuninst.exe"));
}

// A disc copied as links installs the files they name; the copy never leaves the drive.
TEST_F(Ins, LinksOnTheDiscInstallAsFiles) {
  // The target is relative and resolves in the link's own folder on the disc.
  ASSERT_EQ(symlink("Kyr4_1_s.fld", (disc.path + "/Kyr4_1/linked.fld").c_str()), 0);
  ASSERT_EQ(INSinstallFiles(0, "C:\\"), 1);
  std::vector<plat::FindData> found;
  ASSERT_TRUE(plat::findFiles(std::string(kPf) + "\\Kyr4_1\\linked.fld", found));
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].size, 3000u);
  EXPECT_EQ(found[0].attributes & plat::FILE_ATTRIBUTE_REPARSE_POINT, 0u);
  // The link counts with the size of the file it names, so 3000 is in the sum twice.
  EXPECT_EQ(INSprogressDone(), 2u * 3000 + 4 + 5);
}
