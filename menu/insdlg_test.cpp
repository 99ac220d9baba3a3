// The set-up dialogs headless: the folder chooser's lines and double-clicks, the disk
// figures, each dialog's checks and what it gives back.
#include "menu/insdlg.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/inp.h"
#include "menu/ttl.h"
#include "platform/backend/headless/headless_dialogs.h"
#include "platform/backend/headless/headless_drives.h"
#include "platform/dialog.h"
#include "platform/drives.h"
#include "platform/files.h"
#include "platform/backend/headless/headless_boxes.h"
#include "platform/backend.h"
#include "platform/testing.h"
#include "services/drive.h"
#include "tools/discs/insdisc.h"

namespace {

// Gives each test its own drives: A: without a medium, C: with a small folder tree, the large E:
// and the floppy-sized F:. The disc is declared before the sandbox because members are built in
// declaration order and the sandbox's initializer reads the disc's path.
class InsDlg : public ::testing::Test {
 protected:
  InsDiscDir disc;
  plat::Sandbox sb{{disc.path}};
  void SetUp() override {
    // The disc is written by its constructor, which cannot stop the test itself, so the outcome is
    // checked here before anything relies on it.
    ASSERT_TRUE(disc.written);
    // A: a removable drive without a medium, E: a large removable disk, F: a floppy.
    plat::setDrive({'A', plat::DriveType::Removable, "", false, 0}, false);
    // The empty keep files give E: and F: host folders to stand on before the drives are pointed
    // at them.
    ASSERT_TRUE(plat::writeHostFile(sb.scratch() + "/e/keep", ""));
    ASSERT_TRUE(plat::writeHostFile(sb.scratch() + "/f/keep", ""));
    plat::setDrive({'E', plat::DriveType::Removable, sb.scratch() + "/e", true, 100000}, false);
    plat::setDrive({'F', plat::DriveType::Removable, sb.scratch() + "/f", true, 1440}, false);
    ASSERT_TRUE(INSDprepareMenu());
    // Made out of order, in mixed case and with a dotted name, so that the chooser's sorting and
    // its leaving out of the dotted folder show in the expected lines.
    for (const char* f : {"C:\\A\\B\\x", "C:\\A\\B\\Y", "C:\\A\\B\\.hidden", "C:\\A\\B\\w"}) ASSERT_TRUE(SYSmakePath(f));
    // A plain file among the folders, which the chooser must not list.
    ASSERT_TRUE(plat::writeHostFile(sb.driveC() + "/A/B/file.txt", ""));
    // The records are emptied last, so that a test can count from the first dialog or box of its
    // own.
    plat::headless::clearShownBoxes();
    plat::headless::clearShownDialogs();
  }
  // Builds the request a flow would hand over for one row of the title table. The texts are
  // pointers into that table; fields not set here stay zero, so the option is disabled and
  // unticked until a test sets it.
  SetupRequest request(int row, const char* base) {
    const TitleRecord& t = TTLtitles()[row];
    SetupRequest r{};
    std::snprintf(r.base, sizeof r.base, "%s", base);
    r.title = t.title;
    r.installFolder = t.installFolder;
    r.saveFolder = t.saveFolder;
    r.row = row;
    std::snprintf(r.path, sizeof r.path, "D:\\%s", t.cdFolder);
    return r;
  }
  // A failed ASSERT returns from this helper, not from the calling test, which runs on with the
  // failure recorded.
  static void answer(std::initializer_list<const char*> answers) {
    for (const char* a : answers) ASSERT_TRUE(plat::headless::queueDialogAnswer(a)) << a;
  }
  // The latest state of the dialog shown last; needs at least one shown dialog with a snapshot, as
  // back() on an empty list is undefined.
  static const plat::DlgSnapshot& last() { return plat::headless::shownDialogs().back().snapshots.back(); }
  // A control that the dialog lacks reads "-", which tells it apart from one with empty text.
  static std::string text(int id) { return last().control(id) ? last().control(id)->text : "-"; }
  static std::vector<std::string> boxTexts() {
    std::vector<std::string> out;
    for (const plat::ShownBox& b : plat::headless::shownBoxes()) out.push_back(b.caption + "|" + b.text);
    return out;
  }
};

}  // namespace

TEST_F(InsDlg, TheChooserListsDrivesLevelsAndSubfoldersAndPicksAlongThem) {
  // Each level is indented two blanks more than its parent; "-" marks the levels of the base
  // itself and "+" the subfolders below it. The subfolders sort without regard to case (w, x, Y).
  // A: is listed even without a medium, while the floppy F: and the CD drive D: are not.
  const std::vector<std::string> lines = {"<A: Removable disk>", "<C: Hard disk>", " -A", "   -B",
                                          "     +w",             "     +x",         "     +Y",
                                          "<E: Removable disk>"};
  EXPECT_EQ(INSchooserLines("C:\\A\\B"), lines);
  // A backslash at the end of the base must make no difference to the list.
  EXPECT_EQ(INSchooserLines("C:\\A\\B\\"), lines);
  EXPECT_EQ(INSchooserLines("C:\\"), (std::vector<std::string>{"<A: Removable disk>", "<C: Hard disk>", " +A", " +WINDOWS",
                                                                "<E: Removable disk>"}));
  // A pick depends on both the line's depth and the base: " -A" is level one, so C:\A\B is cut
  // back to C:\A, while "+x" lies one level below B and is appended. A drive line drops the whole
  // base for that drive's root.
  const struct {
    const char* base;
    const char* line;
    const char* picked;
  } picks[] = {
      {"C:\\A\\B", " -A", "C:\\A"},                 // two levels up
      {"C:\\A\\B", "   -B", "C:\\A\\B"},
      {"C:\\A\\B", "     +x", "C:\\A\\B\\x"},       // the cut past the last backslash
      {"C:\\A\\B\\", "     +x", "C:\\A\\B\\x"},
      {"C:\\", " +A", "C:\\A"},
      {"C:\\A\\B", "<E: Removable disk>", "E:\\"},  // onto a drive
      {"C:\\A\\B", "<A: Removable disk>", "A:\\"},
  };
  for (const auto& p : picks) EXPECT_EQ(INSchooserPick(p.base, p.line), p.picked) << p.base << " " << p.line;
}

TEST_F(InsDlg, TheInstallDialogsDoubleClicksPreviewAndFigures) {
  // 6 << 40 bytes are 6442450944 KB, more than the figure's limit, so the dialog must show
  // 2147483647 instead of a wrapped number.
  plat::headless::setDiskSpace('C', 6ull << 40, 8ull << 40);  // 6 TB free
  SetupRequest r = request(1, "C:\\A\\B");
  // The option starts enabled and ticked, so that the untick below shows in the request.
  r.optionEnabled = r.option = 1;
  answer({"102 dblclick 1016 2", "102 check 1011 0", "102 click 1"});
  EXPECT_EQ(INSinstallDialog(&r), 1);
  EXPECT_STREQ(r.base, "C:\\A");
  EXPECT_EQ(r.option, 0);
  EXPECT_EQ(text(1010), "C:\\A");
  EXPECT_EQ(text(1012), "C:\\A\\Talvero\\Gramport Vol.25\\Fernel2");
  // The number is padded to ten places: 2147483647 fills them all, so the two blanks before it
  // belong to the label.
  EXPECT_EQ(text(1022), std::string("空き容量  2147483647 kbyte"));
  // Three files of the source, each in one 4 KB cluster.
  EXPECT_EQ(text(1023), std::string("必要容量          12 kbyte"));
  // A find result of 0 means the text begins with this sentence; what follows it is not compared.
  EXPECT_EQ(text(1013).find(std::string("「連載RPG Fernel Quorra」をインストールします。")), 0u);
  EXPECT_EQ(plat::headless::shownDialogs().back().caption, "Gramport Installer");
  EXPECT_TRUE(plat::headless::shownDialogs().back().foreground);
  // Onto drive E: its own figures; the edit's drive letter alone does the same.
  plat::headless::setDiskSpace('E', 5000ull << 10, 100000ull << 10);
  answer({"102 dblclick 1016 4", "102 key esc"});
  EXPECT_EQ(INSinstallDialog(&r), 0);
  EXPECT_EQ(text(1010), "E:\\");
  EXPECT_EQ(text(1022), std::string("空き容量        5000 kbyte"));
  // Starts from C:\A again, as the cancelled run stored nothing. SetUp makes no E:\games, so the
  // preview and figures must work from the typed text and its drive letter.
  answer({"102 set 1010 E:\\games", "102 key esc"});
  EXPECT_EQ(INSinstallDialog(&r), 0);
  EXPECT_EQ(text(1012), "E:\\games\\Talvero\\Gramport Vol.25\\Fernel2");
  EXPECT_EQ(text(1022), std::string("空き容量        5000 kbyte"));
  EXPECT_STREQ(r.base, "C:\\A");  // Cancel leaves the request as it was
}

TEST_F(InsDlg, EachDialogsChecksKeepItOpen) {
  const std::string noDisk = std::string("ディスクがセットされていません。");
  const std::string small = std::string("このドライブは、インストールに必要な容量が足りません。");
  const std::string none = std::string("このドライブは、容量が足りません。");
  const std::string inUse = std::string("指定されたフォルダは、ゲームで使われています。違うフォルダを指定してください。");
  const std::string saves = "C:\\Talvero\\Gramport Vol.25\\Fernel2\\Savedata";
  // Each row queues a click that is refused, then one that leaves the dialog, or a single click
  // that is accepted. The free space sits on both sides of the limits: 11 KB is too little for an
  // install and 12 is enough, 3 is too little for a save folder and 4 is enough. Commands 1017 and
  // 1018 go through even with 0 KB free, and "c:\" shows that the folder in use is compared
  // without regard to case.
  const struct {
    int dialog;
    const char* base;
    uint64_t freeKB;
    std::vector<const char*> answers;
    int result;
    std::vector<std::string> boxes;
  } cases[] = {
      {102, "A:\\", 1000, {"102 click 1", "102 click 2"}, 0, {"Gramport Installer|" + noDisk}},
      {102, "C:\\", 11, {"102 click 1", "102 click 2"}, 0, {"Gramport Installer|" + small}},
      {102, "C:\\", 12, {"102 click 1"}, 1, {}},
      {105, "A:\\", 1000, {"105 click 1", "105 click 2"}, 0, {"Gramport Save Folder Make|" + noDisk}},
      {105, "C:\\", 3, {"105 click 1", "105 click 2"}, 0, {"Gramport Save Folder Make|" + none}},
      {105, "C:\\", 4, {"105 click 1"}, 1, {}},
      {106, "C:\\", 1000, {"106 click 1019", "106 click 1"}, 0, {"Gramport Save Folder Utility|" + inUse}},
      {106, "c:\\", 1000, {"106 click 1021", "106 click 2"}, 0, {"Gramport Save Folder Utility|" + inUse}},
      {106, "C:\\", 0, {"106 click 1020", "106 click 2"}, 0, {"Gramport Save Folder Utility|" + none}},
      {106, "A:\\", 0, {"106 click 1020", "106 click 2"}, 0, {"Gramport Save Folder Utility|" + noDisk}},
      {106, "C:\\A", 1000, {"106 click 1019"}, 1019, {}},
      {106, "C:\\A", 0, {"106 click 1017"}, 1017, {}},
      {106, "C:\\A", 0, {"106 click 1018"}, 1018, {}},
  };
  for (const auto& c : cases) {
    plat::headless::clearShownBoxes();
    // The row's kilobytes become bytes by the shift. The figure is set for C: alone, so it plays
    // no part in the rows on A:, which has no medium.
    plat::headless::setDiskSpace('C', c.freeKB << 10, 1ull << 40);
    SetupRequest r = request(1, c.base);
    // request() puts the CD source into path; the save-data utility expects the current save
    // folder there instead.
    if (c.dialog == 106) std::snprintf(r.path, sizeof r.path, "%s", saves.c_str());
    for (const char* a : c.answers) ASSERT_TRUE(plat::headless::queueDialogAnswer(a));
    int result = c.dialog == 102 ? INSinstallDialog(&r) : c.dialog == 105 ? INSsaveFolderDialog(&r) : INSsaveUtilityDialog(&r);
    EXPECT_EQ(result, c.result) << c.dialog << " " << c.base << " " << c.answers[0];
    std::vector<std::string> boxes;
    for (const plat::ShownBox& b : plat::headless::shownBoxes()) boxes.push_back(b.caption + "|" + b.text);
    EXPECT_EQ(boxes, c.boxes) << c.dialog << " " << c.base << " " << c.answers[0];
    // Answers that a row did not use up would otherwise be taken by the next row's dialog.
    plat::headless::clearDialogAnswers();
  }
}

TEST_F(InsDlg, TheUninstallDialogsOptionAndTheMachineNotices) {
  // The option comes back as the user left it after button 1, while button 2 returns 0 and leaves
  // the request's value as given.
  const struct {
    int enabled, checked;
    std::vector<const char*> answers;
    int result, option;
  } cases[] = {
      {1, 1, {"103 click 1"}, 1, 1},
      {1, 1, {"103 check 1011 0", "103 click 1"}, 1, 0},
      {0, 0, {"103 check 1011 1", "103 click 1"}, 1, 0},  // disabled: stays as given
      {1, 1, {"103 click 2"}, 0, 1},
  };
  for (const auto& c : cases) {
    SetupRequest r = request(1, "C:\\");
    r.optionEnabled = c.enabled, r.option = c.checked;
    for (const char* a : c.answers) ASSERT_TRUE(plat::headless::queueDialogAnswer(a));
    EXPECT_EQ(INSuninstallDialog(&r), c.result);
    EXPECT_EQ(r.option, c.option);
    EXPECT_EQ(text(1013), std::string("「連載RPG Fernel Quorra」をアンインストールします。"));
  }
  // The dialog numbers do not follow the machine types in order: type 0 shows 118, type 1 shows
  // 116 and type 2 shows 117. Button 1 gives 1 and button 2 gives 0.
  const struct {
    int machine, dialog;
    const char* answer;
    int result;
  } machines[] = {{0, 118, "118 click 1", 1}, {1, 116, "116 click 2", 0}, {2, 117, "117 click 1", 1}};
  for (const auto& m : machines) {
    ASSERT_TRUE(plat::headless::queueDialogAnswer(m.answer));
    EXPECT_EQ(MNUmachineDialog(m.machine), m.result);
    EXPECT_EQ(plat::headless::shownDialogs().back().id, m.dialog);
    EXPECT_EQ(plat::headless::shownDialogs().back().caption, "ｲﾝｽﾄｰﾙ確認");
  }
}

TEST_F(InsDlg, TheInputSettingsAcceptOnlyRangesInOrder) {
  // Edits 1004 and 1005 are the low and high x, 1006 and 1007 the low and high y. A low above its
  // high (40000 over 30000), a negative number or one above 65535 is refused, and the settings
  // then keep all their old values. The accepted row shows that 0 and 65535 themselves are
  // allowed.
  const struct {
    std::vector<const char*> answers;
    int result;
    uint32_t xLow, xHi, yLow, yHi;
    uint8_t ddMode, mouse;
  } cases[] = {
      {{"108 set 1004 40000", "108 set 1005 30000", "108 click 1"}, 0, 10, 20, 30, 40, 1, 1},
      {{"108 set 1006 100", "108 set 1007 50", "108 click 1"}, 0, 10, 20, 30, 40, 1, 1},
      {{"108 set 1005 70000", "108 click 1"}, 0, 10, 20, 30, 40, 1, 1},
      {{"108 set 1004 -1", "108 click 1"}, 0, 10, 20, 30, 40, 1, 1},
      // Text that is no number reads 0.
      {{"108 set 1004 abc", "108 set 1007 65535", "108 check 1000 0", "108 check 1001 0", "108 click 1"},
       1, 0, 20, 30, 65535, 0, 0},
      {{"108 set 1004 15", "108 click 2"}, 0, 10, 20, 30, 40, 1, 1},
  };
  for (const auto& c : cases) {
    // Set anew for each row, since an accepted row changes the global settings; refused and
    // cancelled rows are compared with these numbers.
    inpSettings = InpSettings{1, 1, 1, 10, 20, 30, 40, 1};
    for (const char* a : c.answers) ASSERT_TRUE(plat::headless::queueDialogAnswer(a));
    EXPECT_EQ(MNUinputDialog(), c.result) << c.answers[0];
    const InpSettings& s = inpSettings;
    EXPECT_EQ(s.xLow, c.xLow) << c.answers[0];
    EXPECT_EQ(s.xHi, c.xHi) << c.answers[0];
    EXPECT_EQ(s.yLow, c.yLow) << c.answers[0];
    EXPECT_EQ(s.yHi, c.yHi) << c.answers[0];
    EXPECT_EQ(s.ddMode, c.ddMode) << c.answers[0];
    EXPECT_EQ(s.diMouse, c.mouse) << c.answers[0];
  }
  // Bad numbers keep it open: the answers ran out, Enter did nothing, command 2 ended it.
  const plat::ShownDialog& d = plat::headless::shownDialogs()[0];
  EXPECT_EQ(d.snapshots.back().answer, "key enter (no answer)");
}

// In a real window the install dialog's text wraps as the system's Japanese text does:
// its first line runs on past the title's blank ("「連載RPG Fernel Quorra」") to the
// control's edge, not broken there half empty.
TEST(InsDlgReal, TheInstallTextFillsItsFirstLine) {
  plat::XDisplay x;
  GP25_START_XVFB(x);
  // The function run on the display captures nothing, so the prefix reaches it through a static.
  static std::string prefix;
  plat::Sandbox box;
  prefix = box.prefix();
  int rc = plat::runWithDisplay(x.name(), [] {
    // The platform has to be shut down before it can be started again with a window; a start that
    // still ends up headless counts as a failure.
    plat::shutdown();
    plat::Options o;
    o.prefix = prefix;
    o.windowed = true;
    if (!plat::init(o, nullptr) || plat::isHeadless()) return 2;
    // Fills the title table, which this test reads without the fixture's preparation.
    TTLinitTables();
    SetupRequest r{};
    std::snprintf(r.base, sizeof r.base, "C:\\");
    r.title = TTLtitles()[1].title;
    r.installFolder = TTLtitles()[1].installFolder;
    // The cancel is queued beforehand, so the dialog closes by itself and leaves its picture
    // behind.
    if (!plat::headless::queueDialogAnswer("102 click 2")) return 3;
    if (INSinstallDialog(&r) != 0) return 4;
    const plat::DlgBitmap& p = plat::headless::shownDialogs().back().picture;
    if (p.width < 300) return 5;
    // The right end of the ink of each band of text rows, from the top.
    std::vector<int> ends;
    // True while the row above had ink, so that a new band starts only after a blank row.
    bool inside = false;
    // Looks at the top third of the picture and stops on the first row of the third band. The
    // first two ends are then complete, while the third just proves that the text has a third
    // line.
    for (int y = 0; y < p.height / 3 && ends.size() < 3; y++) {
      int right = -1;
      for (int i = 0; i < p.width; i++) {
        // The picture is rows of three bytes a pixel without padding, hence (y * width + x) * 3.
        const uint8_t* c = &p.rgb[(size_t(y) * size_t(p.width) + size_t(i)) * 3];
        // Ink is pure black; the scan runs left to right, so the last hit is the row's right end,
        // and -1 means a row without ink.
        if (c[0] == 0 && c[1] == 0 && c[2] == 0) right = i;
      }
      if (right >= 0 && !inside) ends.push_back(right);
      if (right >= 0) ends.back() = std::max(ends.back(), right);
      inside = right >= 0;
    }
    if (ends.size() < 3) return 6;
    // The first line must reach at least nine tenths as far as the second: with the second ending
    // at column 300, the first has to reach 270.
    return ends[0] * 10 >= ends[1] * 9 ? 0 : 7;
  });
  EXPECT_EQ(rc, 0) << "2 no platform, 3 bad answer, 4 result, 5 not drawn, 6 fewer than three lines, 7 the first line "
                      "broken short";
}
