// The set-up flows headless on the fixture disc: each flow's paths, a Cancel at each
// step leaving the disks and the registry as they were, the batch's mix of installs and
// uninstalls, the default bases and the input settings' writes; and GPmenu's --flow
// runs end to end with the uninstaller after them.
#include "menu/mnuflow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "engine/inp.h"
#include "menu/ins.h"
#include "menu/insprog.h"
#include "menu/mnu_fixture.h"
#include "menu/mnupage.h"
#include "menu/ttl.h"
#include "platform/backend/headless/headless_dialogs.h"
#include "platform/backend/headless/headless_drives.h"
#include "platform/dialog.h"
#include "platform/files.h"
#include "platform/png.h"
#include "platform/text.h"
#include "platform/backend/headless/headless_boxes.h"
#include "platform/registry.h"
#include "services/reg.h"
#include "tools/discs/insdisc.h"

namespace {

// Row folders hang below this path when the base is the drive's root: "C:\" plus the maker and
// product folders, then the title's own, such as Fernel2. The expected registry values and files
// are built from it.
const char kPf[] = "C:\\Talvero\\Gramport Vol.25";
const char kGroup[] = "C:\\WINDOWS\\Start Menu\\Programs\\Gramport Vol.25";

bool exists(const std::string& p) { return plat::fileAttributes(p) != plat::INVALID_FILE_ATTRIBUTES; }

// An absent value reads as "-", so comparing with "-" is how the tests say that no folder is
// recorded.
std::string reg(const char* titleId, const char* name) { return INSDrecorded(titleId, name); }

// The flows run here inside the test process. Answers are queued before a flow is called, because
// it runs its dialogs and boxes to the end before returning; afterwards the shown boxes, dialogs,
// registry and files are inspected.
class Flow : public MenuTest {
 protected:
  // Some tests call SetUp again by hand after restart(), on the same fixture object. This flag
  // outlives those calls, while googletest's new object for the next test starts it at false.
  bool written_ = false;
  void SetUp() override {
    std::string error;
    // Once: the disc's read-only file cannot be written again.
    if (!written_) {
      ASSERT_TRUE(INSDwriteDisc(disc.path, &error)) << error;
    }
    written_ = true;
    // E: a large removable disk.
    ASSERT_TRUE(plat::writeHostFile(sb.scratch() + "/e/keep", ""));
    // Being removable is what matters: a title missing from E: takes findInstall down its loop
    // that asks for the disk, where one missing from C: gets the single hard-disk question.
    plat::setDrive({'E', plat::DriveType::Removable, sb.scratch() + "/e", true, 100000}, false);
    MenuTest::SetUp();
    start();
    // Whatever start-up showed is dropped, so front(), back() and the counts in the tests refer to
    // the flow alone.
    plat::headless::clearShownBoxes();
    plat::headless::clearShownDialogs();
  }
  // The disks and the registry as files: every path under C: and E: with its size, and
  // the registry's file.
  std::string state() const {
    std::vector<std::string> lines;
    // A file enters as its path and size, a folder as its path and a slash, so an empty folder
    // left behind by a flow changes the result too.
    for (const std::string& root : {sb.driveC(), sb.scratch() + "/e"})
      for (const auto& e : std::filesystem::recursive_directory_iterator(root))
        lines.push_back(e.path().string() + (e.is_regular_file() ? " " + std::to_string(e.file_size()) : "/"));
    // Directory iteration has no defined order; without the sort two equal trees could compare as
    // different.
    std::sort(lines.begin(), lines.end());
    std::string s;
    for (const std::string& l : lines) s += l + "\n";
    std::string registry;
    plat::readHostFile(sb.prefix() + "/registry.txt", registry);
    return s + registry;
  }
  // An answer names the dialog, then an action on one of its controls: "102 set 1010 C:\Games"
  // fills the base field of the install dialog, "102 click 1" presses OK and "102 click 2" Cancel.
  // They are used in order, so settings must come before the click that closes the dialog. A
  // failed ASSERT here leaves only this helper, not the test.
  static void dialogs(std::initializer_list<const char*> answers) {
    for (const char* a : answers) ASSERT_TRUE(plat::headless::queueDialogAnswer(a)) << a;
  }
  // Message boxes take these in the order they appear. A box with nothing queued still returns,
  // with OK, so closing notices need no entry, while a Cancel has to be queued at its exact place.
  static void boxes(std::initializer_list<int> answers) {
    for (int a : answers) plat::headless::queueAnswer(a);
  }
  static std::vector<std::string> boxTexts() {
    std::vector<std::string> out;
    for (const plat::ShownBox& b : plat::headless::shownBoxes()) out.push_back(b.text);
    return out;
  }
  // The earliest snapshot of the first dialog with this id is used to check the defaults a flow
  // put in, such as the offered base and the state of the save option.
  static const plat::DlgSnapshot& first(int id) {
    for (const plat::ShownDialog& d : plat::headless::shownDialogs())
      if (d.id == id) return d.snapshots.front();
    // The function returns a reference, so the empty result for a dialog that was not shown has to
    // outlive the call.
    static plat::DlgSnapshot none;
    return none;
  }
  // Installs a row through the flow (answers for the dialog only).
  void install(int row, const char* base = nullptr, bool save = true) {
    // With no base given, the dialog keeps the flow's own default. The answers are queued ahead of
    // the closing click below, which ends the dialog.
    if (base) {
      ASSERT_TRUE(plat::headless::queueDialogAnswer(std::string("102 set 1010 ") + base));
    }
    // Unchecking 1011 makes r.option 0, so MNUinstallTitle skips INSmakeSaveFolder and the title
    // ends up with an install folder only.
    if (!save) dialogs({"102 check 1011 0"});
    dialogs({"102 click 1"});
    ASSERT_EQ(MNUinstallTitle(row), 1);
    // The flows take instPath and savePath from the title table, so it is read again from the
    // records before another flow is run on the row.
    TTLreadInstallState();
    plat::headless::clearShownBoxes();
    plat::headless::clearShownDialogs();
  }
};

}  // namespace

TEST_F(Flow, InstallMakesTheTitleItsSaveFolderShortcutsAndTheUninstaller) {
  dialogs({"102 click 1"});
  EXPECT_EQ(MNUinstallTitle(1), 1);
  // With no save folder recorded, the base is systemRoot(): the first letter of C:\WINDOWS plus
  // ":\" gives "C:\", and the title's folder lands below it.
  const std::string folder = std::string(kPf) + "\\Fernel2";
  EXPECT_EQ(reg("FernelQuorra2nd", "InstPath"), folder);
  EXPECT_EQ(reg("FernelQuorra2nd", "SavePath"), folder + "\\Savedata");
  EXPECT_TRUE(exists(folder + "\\Savedata\\system.sav"));
  EXPECT_TRUE(exists(std::string(kPf) + "\\gpuninst.exe"));
  EXPECT_TRUE(exists(std::string(kGroup) + "\\" + TTLtitles()[1].title + ".lnk"));
  EXPECT_TRUE(exists(std::string(kGroup) + "\\Gramport Vol.25 ｱﾝｲﾝｽﾄｰﾗｰ.lnk"));
  // The flow closes the progress window itself before returning, so nothing may be left running
  // here.
  EXPECT_FALSE(INSprogressBusy());
  const plat::ShownDialog& d = plat::headless::shownDialogs().front();
  EXPECT_EQ(d.owner, MNUstate().window);
  EXPECT_EQ(d.snapshots.front().control(1010)->text, "C:\\");
  // The row had no save folder, so the option is open to the user; it is locked only when saves
  // exist or the title needs a save folder.
  EXPECT_TRUE(d.snapshots.front().control(1011)->enabled);
}

// One table drives the flows to the places where the user can stop. A case prepares the disks,
// records the state, runs the flow with its queued answers and expects the same state afterwards.
TEST_F(Flow, ACancelAtEachStepLeavesEverythingAsItWas) {
  const struct {
    const char* name;
    // May be null when the case starts from the fresh fixture.
    std::function<void()> prepare;
    std::vector<const char*> dialogs;
    std::vector<int> boxes;
    std::function<int()> flow;
  } cases[] = {
      {"install", nullptr, {"102 click 2"}, {}, [] { return MNUinstallTitle(1); }},
      {"install, the base not made", nullptr, {"102 set 1010 C:\\New", "102 click 1"}, {plat::IDCANCEL},
       [] { return MNUinstallTitle(1); }},
      {"install, an MS-DOS title's notice",
       [] { TTLtitles()[2].titleFlags |= TITLE_DOSONLY; }, {"118 click 2"}, {},
       [] { return MNUinstallTitle(2); }},
      {"uninstall", [this] { install(1); }, {"103 click 2"}, {}, [] { return MNUuninstallTitle(1); }},
      {"uninstall, the hard disk's folder missing",
       [this] {
         install(1);
         // Deleting through the host path takes the folder but leaves the records, which is the
         // mismatch findInstall handles. On a hard disk its single question is cancelled, so it
         // returns -1 before anything is forgotten.
         std::filesystem::remove_all(sb.driveC() + "/Talvero/Gramport Vol.25/Fernel2");
       },
       {"103 click 1"}, {plat::IDCANCEL}, [] { return MNUuninstallTitle(1); }},
      {"uninstall, the removable disk missing",
       [this] {
         install(1, "E:\\", false);
         // Two Cancels are needed on a removable disk: the first declines to insert the disk, the
         // second declines to forget the record. Only then does findInstall return -1 and leave
         // the records alone.
         std::filesystem::remove_all(sb.scratch() + "/e/Talvero/Gramport Vol.25/Fernel2");
       },
       {"103 click 1"}, {plat::IDCANCEL, plat::IDCANCEL}, [] { return MNUuninstallTitle(1); }},
      {"save folder", nullptr, {"105 click 2"}, {}, [] { return MNUmakeSaveFolder(1); }},
      {"save folder, the base not made", nullptr, {"105 set 1010 C:\\New", "105 click 1"}, {plat::IDCANCEL},
       [] { return MNUmakeSaveFolder(1); }},
      {"save utility", [this] { install(1); }, {"106 click 2"}, {}, [] { return MNUsaveUtility(1); }},
      {"save utility, each question",
       [this] {
         install(1);
         // Made during preparation, so it is already part of the state recorded before the flow,
         // and the later steps that use it as a base find an existing folder.
         ASSERT_TRUE(SYSmakePath("C:\\Other"));
         ASSERT_TRUE(plat::setCurrentDir("D:\\gpmenu"));
       },
       {"106 click 1017", "106 click 1018", "106 set 1010 C:\\Backup", "106 click 1019", "106 set 1010 C:\\Other",
        "106 click 1020", "106 click 1021", "106 click 2"},
       {plat::IDCANCEL, plat::IDCANCEL, plat::IDCANCEL, plat::IDOK, plat::IDCANCEL},
       [] { return MNUsaveUtility(1); }},
      {"batch", nullptr, {"107 check 1024 1", "107 click 2"}, {}, [] { return MNUbatchSetup(); }},
      {"batch, nothing changed", [this] { install(1); }, {"107 click 1"}, {}, [] { return MNUbatchSetup(); }},
      {"batch, the base not made", nullptr, {"107 set 1010 C:\\New", "107 check 1024 1", "107 click 1"},
       {plat::IDCANCEL}, [] { return MNUbatchSetup(); }},
      {"batch, the hard disk's folder missing",
       [this] {
         install(1);
         // The unchecked row is an uninstall, and its cancelled question ends MNUbatchSetup at
         // once, before a base is made or the progress window opened.
         std::filesystem::remove_all(sb.driveC() + "/Talvero/Gramport Vol.25/Fernel2");
       },
       {"107 check 1025 0", "107 click 1"}, {plat::IDCANCEL}, [] { return MNUbatchSetup(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A case must not inherit an install, a changed title flag or a record from the one before, so
    // the fixture is rebuilt.
    restart();
    SetUp();
    if (c.prepare) c.prepare();
    plat::headless::clearShownBoxes();
    // Taken after the preparation, since an install made there belongs to the starting point and
    // must itself survive the Cancel.
    std::string before = state();
    for (const char* a : c.dialogs) ASSERT_TRUE(plat::headless::queueDialogAnswer(a)) << a;
    for (int a : c.boxes) plat::headless::queueAnswer(a);
    // The result is not compared, because it differs by flow: the save utility returns 1 when it
    // is closed, while a cancelled install returns 0.
    c.flow();
    EXPECT_EQ(state(), before);
    EXPECT_FALSE(INSprogressBusy());
    // Answers a case did not use would otherwise be taken by the next case's dialogs and boxes.
    plat::headless::clearDialogAnswers();
    plat::headless::clearAnswers();
  }
}

TEST_F(Flow, DefaultBasesComeFromTheSaveAndInstallFolders) {
  // Installed without saves under C:\Games; the save folder goes beside it.
  boxes({plat::IDOK});
  // The OK queued just before is for the question whether to make C:\Games, which does not exist
  // yet; install() queues dialog answers only.
  install(0, "C:\\Games", false);
  EXPECT_EQ(reg("Kyr4_1", "SavePath"), "-");
  dialogs({"105 click 1"});
  EXPECT_EQ(MNUmakeSaveFolder(0), 1);
  // baseOf cuts the recorded install folder at its first "Talvero": "C:\Games\Talvero\Gramport
  // Vol.25\Kyr4_1" leaves "C:\Games\", with its trailing backslash.
  EXPECT_EQ(first(105).control(1010)->text, "C:\\Games\\");
  EXPECT_EQ(reg("Kyr4_1", "SavePath"), "C:\\Games\\Talvero\\Gramport Vol.25\\Kyr4_1\\Savedata");
  // Uninstalled keeping the saves, installed again: the saves' base is offered, the
  // option disabled and checked, and the saves stay as they were.
  ASSERT_TRUE(plat::writeHostFile(sb.driveC() + "/Games/Talvero/Gramport Vol.25/Kyr4_1/Savedata/mine.sav", "mine"));
  TTLreadInstallState();
  // Unchecking 1011 passes 0 to INSuninstallFiles, so the save folder and its record stay while
  // the install record goes.
  dialogs({"103 check 1011 0", "103 click 1"});
  EXPECT_EQ(MNUuninstallTitle(0), 1);
  EXPECT_EQ(boxTexts().back(), "「Kyr4_1」をアンインストールしました。");
  TTLreadInstallState();
  EXPECT_EQ(reg("Kyr4_1", "InstPath"), "-");
  plat::headless::clearShownDialogs();
  dialogs({"102 click 1"});
  EXPECT_EQ(MNUinstallTitle(0), 1);
  const plat::DlgSnapshot& s = first(102);
  // This time the base comes from savePath, the one folder still recorded. Without it the dialog
  // would offer the system drive's root and the game would be installed away from its saves.
  EXPECT_EQ(s.control(1010)->text, "C:\\Games\\");
  EXPECT_FALSE(s.control(1011)->enabled);
  EXPECT_TRUE(s.control(1011)->checked);
  EXPECT_EQ(reg("Kyr4_1", "InstPath"), "C:\\Games\\Talvero\\Gramport Vol.25\\Kyr4_1");
  // With saves already recorded, the flow does not call INSmakeSaveFolder although the option is
  // checked, so the player's file is not touched.
  EXPECT_TRUE(exists("C:\\Games\\Talvero\\Gramport Vol.25\\Kyr4_1\\Savedata\\mine.sav"));
}

TEST_F(Flow, AMissingInstallFolderChangesOnlyTheRecords) {
  // The boxes field serves twice: as the answers to queue and, by its size, as the exact number of
  // boxes expected.
  const struct {
    const char* base;
    bool deleteSave;
    std::vector<int> boxes;
    const char* savePath;
  } cases[] = {
      // Hard disk: one question; the save folder's record goes only when chosen.
      {"C:\\", true, {plat::IDOK}, "-"},
      {"C:\\", false, {plat::IDOK}, "C:\\Saves\\Talvero\\Gramport Vol.25\\Fernel2\\Savedata"},
      // Removable disk: asked for the disk (OK looks again), then whether to forget.
      {"E:\\", false, {plat::IDOK, plat::IDCANCEL, plat::IDOK},
       "C:\\Saves\\Talvero\\Gramport Vol.25\\Fernel2\\Savedata"},
  };
  for (const auto& c : cases) {
    restart();
    SetUp();
    // The save folder beside the install, on C: in every case.
    ASSERT_TRUE(SYSmakePath("C:\\Saves"));
    ASSERT_TRUE(plat::setCurrentDir("D:\\gpmenu"));
    install(1, c.base, false);
    // The save folder is made directly under another base, so deleting the title's folder below
    // leaves the saves in place and the two records can be told apart.
    ASSERT_EQ(INSmakeSaveFolder(1, "C:\\Saves", 0), 1);
    TTLreadInstallState();
    // The guest's drive letter is translated to the host folder behind it: E: is the scratch
    // folder's "e", otherwise the sandbox's C: drive.
    std::string title = std::string(c.base[0] == 'E' ? sb.scratch() + "/e" : sb.driveC()) + "/Talvero/Gramport Vol.25/Fernel2";
    std::filesystem::remove_all(title);
    plat::headless::clearShownBoxes();
    dialogs({c.deleteSave ? "103 check 1011 1" : "103 check 1011 0", "103 click 1"});
    for (int a : c.boxes) plat::headless::queueAnswer(a);
    // Forgetting the records makes findInstall return 0, and the flow goes on to INSuninstallFiles
    // and the closing box only for 1. The result is therefore 0 although the registry changed.
    EXPECT_EQ(MNUuninstallTitle(1), 0);
    EXPECT_EQ(reg("FernelQuorra2nd", "InstPath"), "-") << c.base;
    // forgetRecord deletes the title's records first and writes the save path back when the saves
    // are to be kept, so this checks the second write as well as the deletion.
    EXPECT_EQ(reg("FernelQuorra2nd", "SavePath"), c.savePath) << c.base;
    // No folder is deleted.
    EXPECT_TRUE(exists("C:\\Saves\\Talvero\\Gramport Vol.25\\Fernel2\\Savedata\\system.sav")) << c.base;
    // In the E: case the first OK looks for the folder again and, finding none, asks once more;
    // Cancel then leads to the forget question and its OK. That makes three boxes, and a closing
    // box would be a fourth.
    EXPECT_EQ(plat::headless::shownBoxes().size(), c.boxes.size()) << c.base;
  }
}

TEST_F(Flow, TheSaveUtilityBacksUpRestoresMovesAndDeletes) {
  install(1);
  const std::string saves = sb.driveC() + "/Talvero/Gramport Vol.25/Fernel2/Savedata/system.sav";
  ASSERT_TRUE(plat::writeHostFile(saves, "saved"));
  ASSERT_TRUE(SYSmakePath("C:\\Other"));
  ASSERT_TRUE(plat::setCurrentDir("D:\\gpmenu"));
  // A click on 1017 to 1021 ends one showing of the dialog and the flow's loop opens the next. The
  // base typed for the backup stays in the request, so the restore needs no "set" of its own.
  dialogs({"106 set 1010 C:\\Backup", "106 click 1019", "106 click 1020", "106 set 1010 C:\\Other", "106 click 1021",
           "106 click 1018"});
  boxes({plat::IDOK, plat::IDOK, plat::IDOK, plat::IDOK, plat::IDOK, plat::IDOK, plat::IDOK, plat::IDOK});
  ASSERT_TRUE(plat::writeHostFile(saves, "saved"));
  EXPECT_EQ(MNUsaveUtility(1), 1);
  std::string text;
  EXPECT_TRUE(plat::readHostFile(sb.driveC() + "/Backup/Talvero/Gramport Vol.25/Fernel2/Savedata/system.sav", text));
  EXPECT_EQ(text, "saved");
  std::vector<std::string> want = {"「C:\\Backup」は存在しません。作成しますか？", "セーブデータを退避しました。",
                                   "退避したセーブデータを復元します。今プレイ中のセーブデータは上書きされます。よろしいですか？",
                                   "セーブデータを復元しました。"};
  std::vector<std::string> got = boxTexts();
  // Must stop the test on failure, since the comparison below takes the first four entries and
  // would run past the end of a shorter list.
  ASSERT_GE(got.size(), want.size());
  EXPECT_EQ(std::vector<std::string>(got.begin(), got.begin() + 4), want);
  EXPECT_EQ(got.back(), "セーブ領域を削除しました。");
  // Moved to C:\Other, then deleted there: the flow ended with the deletion.
  EXPECT_EQ(reg("FernelQuorra2nd", "SavePath"), "-");
  EXPECT_FALSE(exists("C:\\Other\\Talvero\\Gramport Vol.25\\Fernel2\\Savedata"));
  // One dialog each for backup, restore, move and delete. A successful deletion returns from the
  // flow, so no fifth one opens.
  EXPECT_EQ(plat::headless::shownDialogs().size(), 4u);
}

TEST_F(Flow, TheBatchInstallsAndUninstallsWithMissingFolders) {
  // Rows 0 and 1 from the batch onto C:, one save folder each.
  plat::headless::setDiskSpace('C', 1ull << 30, 1ull << 40);
  // The boxes are numbered from 1024 by row: 1024 is row 0, 1025 is row 1, 1026 is row 2.
  dialogs({"107 check 1024 1", "107 check 1025 1", "107 click 1"});
  EXPECT_EQ(MNUbatchSetup(), 1);
  const plat::DlgSnapshot& s = first(107);
  EXPECT_EQ(s.control(1024)->text, "未 Kyr4_1");
  // A slot without a title is blank and disabled.
  EXPECT_EQ(s.control(1030)->text, "");
  EXPECT_FALSE(s.control(1030)->enabled);
  EXPECT_EQ(boxTexts().back(), "「Gramport Vol.25」のセットアップが終了しました。");
  EXPECT_EQ(plat::headless::shownBoxes().back().caption, "Gramport ｾｯﾄｱｯﾌﾟ");
  EXPECT_EQ(reg("Kyr4_1", "InstPath"), std::string(kPf) + "\\Kyr4_1");
  EXPECT_EQ(reg("Kyr4_1", "SavePath"), std::string(kPf) + "\\Kyr4_1\\Savedata");
  EXPECT_EQ(reg("FernelQuorra2nd", "SavePath"), std::string(kPf) + "\\Fernel2\\Savedata");
  EXPECT_TRUE(exists(std::string(kPf) + "\\gpuninst.exe"));
  EXPECT_FALSE(INSprogressBusy());
  // Row 0's folder gone from the hard disk: the record goes; row 1 uninstalls with its
  // saves; row 2 installs.
  TTLreadInstallState();
  std::filesystem::remove_all(sb.driveC() + "/Talvero/Gramport Vol.25/Kyr4_1");
  plat::headless::clearShownBoxes();
  plat::headless::clearShownDialogs();
  // The same control means different work depending on the row: unchecking an installed title
  // uninstalls it, checking one not installed installs it. Uninstalls run first; installs are
  // collected and done after them.
  dialogs({"107 check 1024 0", "107 check 1025 0", "107 check 1026 1", "107 click 1"});
  // The one OK answers the question about row 0's missing folder. findInstall then returns 0, so
  // the batch drops the record and carries on with row 1 rather than stopping.
  boxes({plat::IDOK});
  EXPECT_EQ(MNUbatchSetup(), 1);
  EXPECT_EQ(boxTexts().front(), "ハードディスクにインストールされたゲームが見つかりません。インストール情報を消去します。");
  EXPECT_EQ(reg("Kyr4_1", "InstPath"), "-");
  EXPECT_EQ(reg("FernelQuorra2nd", "InstPath"), "-");
  // The batch asks nothing about saves: it passes the delete choice for its uninstalls, so the
  // save record goes with the install's.
  EXPECT_EQ(reg("FernelQuorra2nd", "SavePath"), "-");
  EXPECT_FALSE(exists(std::string(kPf) + "\\Fernel2"));
  EXPECT_EQ(reg("Title3", "InstPath"), std::string(kPf) + "\\Title3");
  // The needed figure counted row 2's source; the free one row 1's installed folder.
  EXPECT_NE(first(107).control(1023), nullptr);
  // Row 2 installed on the removable disk E: and gone from it: asked for the disk,
  // then to forget it; only uninstalls: their own box.
  TTLreadInstallState();
  plat::headless::clearShownDialogs();
  plat::headless::setDiskSpace('E', 1ull << 30, 1ull << 31);
  boxes({plat::IDOK});
  // One batch takes row 2 off C: and puts row 0 on E:. The base field matters only to the install;
  // an uninstall works from the recorded folder.
  dialogs({"107 set 1010 E:\\", "107 check 1026 0", "107 check 1024 1", "107 click 1"});
  EXPECT_EQ(MNUbatchSetup(), 1);
  EXPECT_EQ(reg("Kyr4_1", "InstPath"), "E:\\Talvero\\Gramport Vol.25\\Kyr4_1");
  TTLreadInstallState();
  std::filesystem::remove_all(sb.scratch() + "/e/Talvero/Gramport Vol.25/Kyr4_1");
  plat::headless::clearShownBoxes();
  dialogs({"107 check 1024 0", "107 click 1"});
  // Cancel refuses to insert the disk and OK agrees to forget the record.
  boxes({plat::IDCANCEL, plat::IDOK});
  // With no installs left to do, the batch shows its own closing box and returns 1 before the base
  // or the progress window comes into play, even when a record was all there was to remove.
  EXPECT_EQ(MNUbatchSetup(), 1);
  EXPECT_EQ(boxTexts(), (std::vector<std::string>{"ゲームをインストールしたディスクをドライブにセットしてください。",
                                                  "ゲームのインストール情報を消去しますか？",
                                                  "アンインストールが終了しました。"}));
  EXPECT_EQ(reg("Kyr4_1", "InstPath"), "-");
}

TEST_F(Flow, InputSettingsAreWrittenWhateverTheDialogReturns) {
  // The cases build on each other and must keep their order: the second expects the 5 typed in the
  // first, and the third expects both earlier values to survive its Cancel.
  const struct {
    std::vector<const char*> answers;
    uint8_t ddMode;
    uint32_t xLow;
  } cases[] = {
      {{"108 check 1000 1", "108 set 1004 5", "108 click 1"}, 0, 5},
      {{"108 check 1000 0", "108 click 1"}, 2, 5},
      {{"108 set 1004 7", "108 click 2"}, 2, 5},  // Cancel writes them unchanged
  };
  for (const auto& c : cases) {
    for (const char* a : c.answers) ASSERT_TRUE(plat::headless::queueDialogAnswer(a));
    MNUinputSettings();
    // Neither expected value is 99, so a read that left the variable alone would be noticed.
    uint8_t b = 99;
    uint32_t x = 99;
    ASSERT_TRUE(REGgetSysByte("DDmode", &b));
    ASSERT_TRUE(REGgetSysDword("DI_XLOW", &x));
    // DDmode is stored inverted: a checked box is written as 0 and an unchecked one as 2.
    EXPECT_EQ(b, c.ddMode) << c.answers[0];
    EXPECT_EQ(x, c.xLow) << c.answers[0];
    for (const char* name : {"DI_KEYBOARD", "DI_MOUSE", "DI_JOYPAD"}) EXPECT_TRUE(REGgetSysByte(name, &b)) << name;
    for (const char* name : {"DI_XHI", "DI_YLOW", "DI_YHI"}) EXPECT_TRUE(REGgetSysDword(name, &x)) << name;
  }
}

namespace {

// The programs on a fresh prefix: GPmenu's flows, then the uninstaller and its batch.
class FlowRun : public ::testing::Test {
 protected:
  // Members are initialised in the order they are declared, and this order is needed: the host
  // sandbox gives the path, the disc is written there, and only then is the second sandbox built
  // on it.
  plat::Sandbox host;
  std::string discPath = host.scratch() + "/disc";
  // The outcome is kept, as a member initialiser cannot use ASSERT; the tests check it first.
  bool written = MENUwriteDisc(discPath) && INSDwriteDisc(discPath);
  plat::Sandbox sb{{discPath}};
  std::string run(const std::string& program, const std::string& args, int* code = nullptr) {
    std::string out = sb.scratch() + "/out.txt";
    // Output is overwritten by each run, but errors are appended, so errors() returns those of all
    // runs in the test so far. The arguments go to the shell as they are, and callers quote paths
    // themselves.
    std::string cmd = "'" + plat::programsDir() + "/" + program + "' --prefix '" + sb.prefix() + "' " + args + " >'" +
                      out + "' 2>>'" + sb.scratch() + "/err.txt'";
    int st = std::system(cmd.c_str());
    // std::system returns a wait status, not the exit code. A program ended by a signal gives -1,
    // which no expected code matches.
    if (code) *code = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    std::string text;
    plat::readHostFile(out, text);
    return text;
  }
  std::string errors() {
    std::string text;
    plat::readHostFile(sb.scratch() + "/err.txt", text);
    return text;
  }
  // The C: tree and the registry list as text, so two moments can be compared as strings.
  std::string disks() { return run("disctool", "fs tree 'C:\\'") + run("disctool", "reg list"); }
  // The menu's run ends as every run of it does, with 1.
  int gpmenu(const std::string& flow, const std::string& answers) {
    plat::writeHostFile(sb.scratch() + "/track.txt", "2 at=5,5 +LMB\n4 -LMB\n");
    int code = -1;
    run("GPmenu", "--headless --disc '" + discPath + "' --input '" + sb.scratch() + "/track.txt' --frames 400 --flow " +
                      flow + " " + answers,
        &code);
    return code;
  }
};

}  // namespace

TEST_F(FlowRun, InstallSaveUtilityBatchAndTheUninstallerLeaveTheFreshPrefix) {
  ASSERT_TRUE(written);
  // Taken before anything is installed; the whole chain of install, batch and uninstaller has to
  // lead back to it.
  std::string fresh = disks();
  ASSERT_EQ(gpmenu("install:1", "--dialog '102 click 1'"), 1) << errors();
  std::string titles = run("disctool", "menu titles");
  EXPECT_NE(titles.find("1\tFernelQuorra2nd\t7\tC:\\Talvero\\Gramport Vol.25\\Fernel2\tC:\\Talvero\\Gramport "
                        "Vol.25\\Fernel2\\Savedata\n"),
            std::string::npos)
      << titles;
  std::string tree = run("disctool", "fs tree 'C:\\Talvero'");
  EXPECT_NE(tree.find("gpuninst.exe"), std::string::npos) << tree;
  std::string links = run("disctool", "fs tree 'C:\\WINDOWS\\Start Menu\\Programs\\Gramport Vol.25'");
  EXPECT_NE(links.find(".lnk"), std::string::npos) << links;
  EXPECT_NE(run("disctool", "reg list").find("Gramport25"), std::string::npos);
  // The saves backed up and restored.
  ASSERT_EQ(gpmenu("saveutil:1", "--dialog '106 set 1010 C:\\Backup' --dialog '106 click 1019' --dialog '106 click 1020' "
                                 "--dialog '106 click 1' --answer ok --answer ok --answer ok --answer ok"),
            1)
      << errors();
  EXPECT_NE(run("disctool", "fs tree 'C:\\Backup'").find("system.sav"), std::string::npos);
  // Row 0 installed, row 1 uninstalled with its saves.
  ASSERT_EQ(gpmenu("batch", "--dialog '107 check 1024 1' --dialog '107 check 1025 0' --dialog '107 click 1' --answer ok"),
            1)
      << errors();
  titles = run("disctool", "menu titles");
  EXPECT_NE(titles.find("0\tKyr4_1\t7\tC:\\Talvero\\Gramport Vol.25\\Kyr4_1\t"), std::string::npos) << titles;
  // Both folders read "-", so the batch removed the saves' record together with the install's.
  EXPECT_NE(titles.find("1\tFernelQuorra2nd\t7\t-\t-\n"), std::string::npos) << titles;
  int code = -1;
  run("gpuninst", "--headless --answer ok --launches record", &code);
  EXPECT_EQ(code, 0);
  // The uninstaller's batch file is run as a separate step, and the disks are compared only after
  // it has finished.
  run("gpbat", "--headless 'C:\\TalveroGramportUninstall.bat'", &code);
  EXPECT_EQ(code, 0);
  std::string after = disks();
  // But for the backup folder the user chose.
  std::istringstream lines(after);
  std::string kept;
  for (std::string line; std::getline(lines, line);)
    if (line.find("Backup") == std::string::npos) kept += line + "\n";
  // Lines naming the backup are dropped from the later listing alone, so any other leftover file
  // or registry value still fails the comparison.
  EXPECT_EQ(kept, fresh);
}

// An install the player stops at the base's question: the progress window shows its
// own picture while asking, never claims an end, and nothing is recorded or made.
TEST_F(FlowRun, ACancelledInstallIsNotShownFinished) {
  ASSERT_TRUE(written);
  std::string fresh = disks();
  std::string frames = sb.scratch() + "/frames";
  ASSERT_EQ(gpmenu("install:1", "--dialog '102 set 1010 C:\\G2' --dialog '102 click 1' --answer cancel --frames-out '" +
                                    frames + "'"),
            1)
      << errors();
  // The error output logs a box as its text followed by the answer given, which proves that the
  // question was reached and declined.
  EXPECT_NE(errors().find(plat::u8str(u8"「C:\\G2」は存在しません。作成しますか？ -> cancel")), std::string::npos)
      << errors();
  // Counts the pictures examined; without the check after the loop, a run that saved none would
  // pass.
  int shown = 0;
  for (const auto& e : std::filesystem::directory_iterator(frames)) {
    if (e.path().filename().string().rfind("GPinst", 0) != 0) continue;
    plat::PngImage png;
    ASSERT_TRUE(plat::readPng(e.path().string(), png, nullptr)) << e.path();
    // Checks both sizes at once: 320 * 1000 + 240 = 320240.
    ASSERT_EQ(png.width * 1000 + png.height, 320240);
    auto at = [&](int x, int y) {
      // Three bytes a pixel, row after row: in a 320-wide picture the point 100,20 starts at (20 *
      // 320 + 100) * 3 = 19500.
      const uint8_t* p = &png.rgb[size_t(y * png.width + x) * 3];
      return unsigned(p[0] << 16 | p[1] << 8 | p[2]);
    };
    SCOPED_TRACE(e.path().filename().string());
    EXPECT_EQ(at(10, 10), kInsDiscBackground);   // its background, not the menu's page
    EXPECT_EQ(at(100, 20), kInsDiscBackground);  // no finished message (cell 13 at 60,5)
    EXPECT_EQ(at(200, 215), 0xF8F8F8u);          // the font's white in 16 bits: "100" still to do
    shown++;
  }
  EXPECT_GE(shown, 1);
  EXPECT_EQ(run("disctool", "menu titles").find("C:\\G2"), std::string::npos);
  EXPECT_EQ(run("disctool", "reg list").find("Gramport25"), std::string::npos);
  EXPECT_EQ(disks(), fresh);
}

// A batch whose every install failed, each told in its own box: the progress window
// closes without the finished figure or box, and nothing is recorded or made.
TEST_F(FlowRun, ABatchWhoseInstallsAllFailedIsNotShownFinished) {
  ASSERT_TRUE(written);
  // A file where the maker folder would go: no title folder can be made under it.
  ASSERT_TRUE(plat::writeHostFile(sb.driveC() + "/Talvero", "mine"));
  // Taken after the blocking file is written, so that file has to survive as well.
  std::string before = disks();
  std::string frames = sb.scratch() + "/frames";
  ASSERT_EQ(gpmenu("batch", "--dialog '107 check 1024 1' --dialog '107 check 1025 1' --dialog '107 click 1' "
                            "--frames-out '" + frames + "'"),
            1)
      << errors();
  std::string err = errors();
  // The table's titles are in code page 932 and the log is UTF-8, so they are converted before
  // searching.
  for (const char* title : {"Kyr4_1", "連載RPG Fernel Quorra"}) {
    std::string line = plat::u8str(u8"box [Gramport ｲﾝｽﾄｰﾗｰ] 「") + plat::cp932ToUtf8(title) +
                       plat::u8str(u8"」のインストールに失敗しました。 -> ok\n");
    EXPECT_NE(err.find(line), std::string::npos) << line << err;
  }
  // With no install counted, MNUbatchSetup returns 0 after closing the window and does not reach
  // its closing box.
  EXPECT_EQ(err.find(plat::u8str(u8"セットアップが終了しました。")), std::string::npos) << err;
  int shown = 0;
  for (const auto& e : std::filesystem::directory_iterator(frames)) {
    if (e.path().filename().string().rfind("GPinst", 0) != 0) continue;
    plat::PngImage png;
    ASSERT_TRUE(plat::readPng(e.path().string(), png, nullptr)) << e.path();
    SCOPED_TRACE(e.path().filename().string());
    const uint8_t* p = &png.rgb[size_t(20 * png.width + 100) * 3];
    EXPECT_EQ(unsigned(p[0] << 16 | p[1] << 8 | p[2]), kInsDiscBackground);  // no finished message
    shown++;
  }
  EXPECT_GE(shown, 1);
  EXPECT_EQ(run("disctool", "reg list").find("Gramport25"), std::string::npos);
  EXPECT_EQ(disks(), before);
}

// A base the installer made after asking goes with what the menu removes last from
// it, when it is empty; kept while it holds a kept save folder or the user's file.
TEST_F(Flow, TheMenusUninstallTakesTheBaseItMade) {
  // In these cases gone is expected only when neither a save folder nor a user's file remains
  // inside the base.
  const struct {
    const char* name;
    bool keepSave, userFile;
    bool gone;
  } cases[] = {{"saves deleted", false, false, true},
               {"saves kept", true, false, false},
               {"the user's file in it", false, true, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    restart();
    SetUp();
    std::string before = state();
    install(1, "C:\\Games\\RPG");
    // The base is C:\Games\RPG, yet its parent was made as well, and the record covers that upper
    // level too.
    ASSERT_TRUE(REGisMadeBase("C:\\Games"));
    if (c.userFile) { ASSERT_TRUE(plat::writeHostFile(sb.driveC() + "/Games/notes.txt", "mine")); }
    if (c.keepSave) dialogs({"103 check 1011 0"});
    // Left alone, the save option is on, because the flow presets it from the recorded save
    // folder; only the case that keeps the saves unchecks it.
    dialogs({"103 click 1"});
    ASSERT_EQ(MNUuninstallTitle(1), 1);
    EXPECT_EQ(exists("C:\\Games"), !c.gone);
    EXPECT_EQ(exists("C:\\Games\\RPG\\Talvero\\Gramport Vol.25\\Fernel2\\Savedata"), c.keepSave);
    // The full comparison fits only this case, since in the others the kept folder is a change
    // that should be there.
    if (c.gone) { EXPECT_EQ(state(), before); }
    std::filesystem::remove_all(sb.driveC() + "/Games");
    REGdeleteTitle("FernelQuorra2nd");
  }
  // A save folder alone, made in a new base and deleted by the save utility.
  restart();
  SetUp();
  std::string before = state();
  dialogs({"105 set 1010 C:\\Saves", "105 click 1"});
  ASSERT_EQ(MNUmakeSaveFolder(1), 1);
  // Without this the save utility would still see the row as having no save folder.
  TTLreadInstallState();
  ASSERT_TRUE(exists("C:\\Saves\\Talvero\\Gramport Vol.25\\Fernel2\\Savedata"));
  dialogs({"106 click 1018"});
  EXPECT_EQ(MNUsaveUtility(1), 1);
  EXPECT_FALSE(exists("C:\\Saves"));
  EXPECT_EQ(state(), before);
}

TEST_F(Flow, ABaseThatNamesNoFolderFailsLikeAMissingOne) {
  // The base itself is 243 characters and fits a 260-character path, but with "\Talvero\Gramport
  // Vol.25\Fernel2" added it reaches 275. So the base can be made and the title's folder below it
  // cannot.
  const std::string longBase = "C:\\" + std::string(240, 'x');
  const struct {
    std::string base;
    std::vector<std::string> boxes;
  } cases[] = {
      // Asked to be made, the first folder step fails: the install's failure box.
      {"\\\\server\\share",
       {"「\\\\server\\share」は存在しません。作成しますか？", "「連載RPG Fernel Quorra」のインストールに失敗しました。"}},
      {"games", {"「games」は存在しません。作成しますか？", "「連載RPG Fernel Quorra」のインストールに失敗しました。"}},
      {"C:games", {"「C:games」は存在しません。作成しますか？", "「連載RPG Fernel Quorra」のインストールに失敗しました。"}},
      {longBase,
       {"「" + longBase + "」は存在しません。作成しますか？", "「連載RPG Fernel Quorra」のインストールに失敗しました。"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.base);
    plat::headless::clearShownBoxes();
    std::string before = state();
    ASSERT_TRUE(plat::headless::queueDialogAnswer("102 set 1010 " + c.base));
    dialogs({"102 click 1", "102 click 2"});
    // The OK agrees to make the base; the failure box that follows needs no queued answer.
    boxes({plat::IDOK});
    EXPECT_EQ(MNUinstallTitle(1), 0);
    EXPECT_EQ(boxTexts(), c.boxes);
    // The base the user agreed to make stays; nothing else does.
    if (c.base == longBase) std::filesystem::remove(sb.driveC() + "/" + std::string(240, 'x'));
    EXPECT_EQ(state(), before);
    EXPECT_FALSE(INSprogressBusy());
    plat::headless::clearDialogAnswers();
    plat::headless::clearAnswers();
  }
}

// Rows run from 0 to 15, so 15 is accepted and 16 refused. A flow that works on a title must have
// a row, while batch, input and directx stand alone and batch:1 or directx:0 is refused.
TEST(FlowNames, OnlyTheSevenFlowsAndARowWhereOneIsClicked) {
  const struct {
    const char* spec;
    int ok;
  } cases[] = {{"install:1", 1}, {"uninstall:0", 1}, {"savefolder:15", 1}, {"saveutil:3", 1}, {"batch", 1},
               {"input", 1},     {"install", 0},     {"batch:1", 0},       {"install:16", 0}, {"install:-1", 0},
               {"install:x", 0}, {"play:1", 0},      {"", 0},          {"directx", 1},    {"directx:0", 0}};
  for (const auto& c : cases) EXPECT_EQ(MNUsetFlow(c.spec), c.ok) << c.spec;
  // A null spec is accepted, unlike the empty string in the table.
  EXPECT_EQ(MNUsetFlow(nullptr), 1);
}
