/*
 * Drives the launcher against a simulated platform and checks what it started, which boxes it
 * showed and what state the menu came back in. The in-process tests put title records, drives,
 * registry and browser path into a chosen state, queue the answers to the coming boxes, run one
 * launch, then read the recorded starts, boxes and window calls. The answers must be queued before
 * the launch, because the questions are asked inside it. The last two tests instead run the whole
 * menu with a scripted mouse track and judge it by its exit code, standard error and final state
 * text.
 */
#include "menu/mnulaunch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "menu/mnu.h"
#include "menu/mnu_fixture.h"
#include "menu/mnupage.h"
#include "menu/ttl.h"
#include "platform/backend.h"
#include "platform/backend/headless/headless_windows.h"
#include "platform/locale.h"
#include "platform/backend/headless/headless_boxes.h"
#include "platform/program.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "services/reg.h"

namespace {

// The launcher's own constants lack the system-modal bit. Its box helper adds that bit to every
// style, so the expected values carry it here.
constexpr uint32_t kAsk = plat::MB_OKCANCEL | plat::MB_ICONQUESTION | plat::MB_SYSTEMMODAL;
constexpr uint32_t kWarn = plat::MB_OK | plat::MB_ICONEXCLAMATION | plat::MB_SYSTEMMODAL;
constexpr uint32_t kNote = plat::MB_OK | plat::MB_SYSTEMMODAL;

// Fixture whose program starts are written to standard error as text instead of being carried out,
// so a test can compare the path, arguments and folder exactly.
class Launch : public MenuTest {
 protected:
  void SetUp() override {
    MenuTest::SetUp();
    // A program run that records its starts instead of running them.
    std::vector<std::string> args = {"GPmenu", "--headless", "--prefix", sb.prefix(), "--disc", disc.path,
                                     "--launches", "record"};
    // These pointers lead into the strings of args, so args must stay alive and unchanged until
    // beginProgram has returned.
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    // The closing null follows the C convention for argv. The count passed below is therefore
    // size() - 1, which leaves it out.
    argv.push_back(nullptr);
    plat::ProgramStart out;
    ASSERT_EQ(plat::beginProgram(int(argv.size() - 1), argv.data(), {"gpmenu", "GPmenu.exe"}, out), -1);
    // Two removable drives are needed to tell saves on the game's own disk (E: and E:, no warning)
    // from saves on another one (E: and F:, a warning).
    plat::setDrive({'E', plat::DriveType::Removable, sb.scratch() + "/e", true, 100000}, false);
    plat::setDrive({'F', plat::DriveType::Removable, sb.scratch() + "/f", true, 100000}, false);
    for (const char* d : {"/e/x", "/f/x"}) ASSERT_TRUE(plat::writeHostFile(sb.scratch() + d, "x"));
  }
  // The starts made while f runs ("path<TAB>arguments<TAB>folder"), and the boxes shown.
  std::vector<std::string> starts(const std::function<void()>& f) {
    // Boxes from earlier steps are dropped first, so that boxStyles() afterwards reports just
    // those shown while f ran.
    plat::headless::clearShownBoxes();
    testing::internal::CaptureStderr();
    f();
    std::string err = testing::internal::GetCapturedStderr();
    std::vector<std::string> out;
    // Walks the captured text line by line. A last line without a newline ends at err.size(),
    // which puts at one past the end and stops the loop.
    for (size_t at = 0; at < err.size();) {
      size_t end = err.find('\n', at);
      if (end == std::string::npos) end = err.size();
      std::string line = err.substr(at, end - at);
      // Other output on standard error is skipped. The prefix "start" plus its tab is six
      // characters, so substr(6) leaves the path, a tab, the arguments, a tab and the folder. A
      // program started without arguments shows two tabs in a row.
      if (line.rfind("start\t", 0) == 0) out.push_back(line.substr(6));
      at = end + 1;
    }
    return out;
  }
  // Returns the styles in the order shown, so a comparison also checks the order of questions and
  // notes. The caption is checked on the way, for each box.
  static std::vector<uint32_t> boxStyles() {
    std::vector<uint32_t> v;
    for (const plat::ShownBox& b : plat::headless::shownBoxes()) {
      EXPECT_EQ(b.caption, "Gramport menu version 2.00");
      v.push_back(b.style);
    }
    return v;
  }
  // Looks for a recorded call on the menu's own window. The number must end the entry or be
  // followed by a space, so with window 5 "hide 5" and "move 5 0,0" match but "hide 52" does not.
  static bool called(const std::string& what) {
    std::string n = std::to_string(uint32_t(MNUstate().window));
    for (const std::string& c : plat::headless::windowCalls())
      if (c == what + " " + n || c.rfind(what + " " + n + " ", 0) == 0) return true;
    return false;
  }
  // Replaces the queue rather than adding to it, so an answer that an earlier case left unused
  // cannot reply to this case's first question.
  static void answer(const std::vector<int>& ids) {
    plat::headless::clearAnswers();
    for (int id : ids) plat::headless::queueAnswer(id);
  }
  std::string host(const std::string& winPath) { return plat::resolvePath(winPath); }
};

TEST_F(Launch, TitlesCheckTheirPathsAndSaveFoldersBeforeAnythingChanges) {
  using plat::IDCANCEL;
  using plat::IDOK;
  // Each row sets one title's flags and folders. Flags 7 and 3 differ in bit 4, the save-data
  // flag: with no save folder, 7 brings the question and 3 starts at once. In the row asked until
  // Cancel the program is absent from E:, so OK, OK, Cancel gives three questions, an empty path
  // and no start.
  struct Case {
    const char* name;
    uint32_t flags;
    const char* inst;
    const char* save;
    const char* file;  // the program put there first
    std::vector<int> answers;
    std::vector<uint32_t> boxes;
    const char* start;  // null: nothing starts
  } cases[] = {
      {"from the CD", 7, "", "C:\\S", nullptr, {}, {}, "D:\\Fernel2\\Fernel2.exe\t\tD:\\Fernel2"},
      {"from the CD, saves on a removable disk", 7, "", "E:\\S", nullptr, {}, {kWarn}, "D:\\Fernel2\\Fernel2.exe\t\tD:\\Fernel2"},
      {"from the CD, no save folder, OK", 7, "", "", nullptr, {IDOK}, {kAsk}, "D:\\Fernel2\\Fernel2.exe\t\tD:\\Fernel2"},
      {"from the CD, no save folder, Cancel", 7, "", "", nullptr, {IDCANCEL}, {kAsk}, nullptr},
      {"from the CD without save data", 3, "", "", nullptr, {}, {}, "D:\\Fernel2\\Fernel2.exe\t\tD:\\Fernel2"},
      {"hard disk, folder deleted", 7, "C:\\T", "C:\\S", nullptr, {}, {kWarn}, nullptr},
      {"hard disk", 7, "C:\\T", "C:\\T\\Savedata", "C:\\T\\Fernel2.exe", {}, {}, "C:\\T\\Fernel2.exe\t\tC:\\T"},
      {"hard disk, saves on a removable disk", 7, "C:\\T", "E:\\S", "C:\\T\\Fernel2.exe", {}, {kWarn},
       "C:\\T\\Fernel2.exe\t\tC:\\T"},
      {"hard disk, no save folder, Cancel", 7, "C:\\T", "", "C:\\T\\Fernel2.exe", {IDCANCEL}, {kAsk}, nullptr},
      {"removable disk, asked until Cancel", 7, "E:\\T", "E:\\S", nullptr, {IDOK, IDOK, IDCANCEL}, {kAsk, kAsk, kAsk},
       nullptr},
      {"removable disk, saves on the same disk", 7, "E:\\T", "E:\\S", "E:\\T\\Fernel2.exe", {}, {},
       "E:\\T\\Fernel2.exe\t\tE:\\T"},
      {"removable disk, saves on another", 7, "E:\\T", "F:\\S", "E:\\T\\Fernel2.exe", {}, {kWarn},
       "E:\\T\\Fernel2.exe\t\tE:\\T"},
      {"removable disk, no save folder, Cancel", 7, "E:\\T", "", "E:\\T\\Fernel2.exe", {IDCANCEL}, {kAsk}, nullptr},
      {"MS-DOS only", 0x100, "C:\\T", "", "C:\\T\\Fernel2.exe", {}, {kWarn}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    restart();
    start();
    // Rows that start from the CD need no file, since the launcher checks for the program's
    // existence only when the title has an install folder.
    if (c.file) {
      ASSERT_TRUE(plat::writeHostFile(host(c.file), "MZ"));
    }
    TitleRecord& t = TTLtitles()[1];
    t.titleFlags = c.flags;
    std::snprintf(t.instPath, sizeof t.instPath, "%s", c.inst);
    std::snprintf(t.savePath, sizeof t.savePath, "%s", c.save);
    // The detail page is opened before the state text is taken, because that is the page a launch
    // hides and must show again.
    MNUopenDetail(1);
    std::string before = MNUstateText();
    plat::WinRect r = plat::windowRect(MNUstate().window);
    answer(c.answers);
    std::vector<std::string> got = starts([] { MNUlaunchTitle(1); });
    EXPECT_EQ(boxStyles(), c.boxes);
    EXPECT_EQ(got, c.start ? std::vector<std::string>{c.start} : std::vector<std::string>{});
    EXPECT_TRUE(plat::isWindowVisible(MNUstate().window));
    EXPECT_EQ(MNUstateText(), before);  // the detail page as it was
    // The window is hidden only once a path has been chosen. A declined question or a missing
    // program must therefore leave no hide call at all, not merely a window that is visible again.
    if (c.start) {
      EXPECT_TRUE(called("hide"));
      char move[64];
      std::snprintf(move, sizeof move, "move %u %d,%d,%d,%d", uint32_t(MNUstate().window), r.left, r.top, r.right,
                    r.bottom);
      EXPECT_NE(std::find(plat::headless::windowCalls().begin(), plat::headless::windowCalls().end(), move),
                plat::headless::windowCalls().end());
      // Both fields are assigned anew when the sound is reopened after the program, so they show
      // that the click bank and the song were loaded again.
      EXPECT_EQ(MNUstate().clickBank, 1);
      EXPECT_EQ(MNUstate().songStarted, 1);
    } else {
      EXPECT_FALSE(called("hide"));
    }
    // The start is recorded with the program's folder, yet the menu's own current folder must be
    // unchanged afterwards.
    EXPECT_EQ(plat::currentDir(), "D:\\gpmenu");
    // Later rows reuse the same folders. A program left behind would be found by a row that
    // expects it to be missing.
    if (c.file) std::remove(host(c.file).c_str());
  }
}

TEST_F(Launch, PagesOpenInTheBrowserOrShowItsBox) {
  // For an HTML title the chosen path is the page and goes to the browser as its argument, so the
  // recorded program and folder are the browser's.
  struct Case {
    const char* name;
    std::function<void()> open;
    bool browser;
    const char* start;
  } cases[] = {
      {"HTML title", [] { MNUlaunchTitle(5); }, true,
       "C:\\WINDOWS\\BROWSER.EXE\tD:\\HtmlCorner\\index.htm\tC:\\WINDOWS"},
      {"HTML title, no browser", [] { MNUlaunchTitle(5); }, false, nullptr},
      {"top page", MNUopenHtmlTop, true, "C:\\WINDOWS\\BROWSER.EXE\tD:\\html\\index.htm\tC:\\WINDOWS"},
      {"top page, no browser", MNUopenHtmlTop, false, nullptr},
      {"introduction", MNUopenIntroHtml, true, "C:\\WINDOWS\\BROWSER.EXE\tD:\\intro\\index.htm\tC:\\WINDOWS"},
      {"introduction, no browser", MNUopenIntroHtml, false, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    restart();
    start();
    EXPECT_EQ(std::string(MNUstate().browserPath), "C:\\WINDOWS\\BROWSER.EXE");
    // Emptied only after the check above has shown that the menu found a browser. An empty path is
    // what sends the launcher to its box.
    if (!c.browser) MNUstate().browserPath[0] = 0;
    // Without a browser the two page openers return before touching these lists, so the visible
    // flag checked below has to be set here.
    MNUshowList(MNU_LIST_GAMES);
    MNUshowList(MNU_LIST_SYSTEM);
    std::vector<std::string> got = starts(c.open);
    EXPECT_EQ(got, c.start ? std::vector<std::string>{c.start} : std::vector<std::string>{});
    EXPECT_EQ(boxStyles(), c.browser ? std::vector<uint32_t>{} : std::vector<uint32_t>{kNote});
    // Only a title's own program has the window's place restored after it; the browser branches
    // never move the window.
    EXPECT_FALSE(called("move"));
    EXPECT_TRUE(plat::isWindowVisible(MNUstate().window));
    EXPECT_FALSE(TSKlistFlags(MNU_LIST_GAMES) & TSKL_PAUSED);
    EXPECT_TRUE(TSKlistFlags(MNU_LIST_SYSTEM) & TSKL_VISIBLE);
    EXPECT_EQ(MNUstate().songStarted, 1);
  }
  // The page opened from the top page: no window shown meanwhile, no box.
  EXPECT_EQ(plat::headless::shownBoxes().size(), 1u);
  // The box left over is that of the last row, the introduction without a browser, since starts()
  // clears the list before each run.
  EXPECT_NE(plat::headless::shownBoxes()[0].text.find("ブラウザ"), std::string::npos);
}

TEST_F(Launch, TheJavaRuntimeIsOfferedByLanguage) {
  // The installer follows the language number, which is 17 for 0x411 (its low ten bits, 0x11). A
  // stored "Language" byte overrides the user's setting: 0x409 with 17 gets jawint.exe, and 0x411
  // with 9 gets wintdist.exe.
  struct Case {
    bool wininet;
    int answer;
    uint16_t user;
    int systemInfo;  // -1: no "Language" value
    const char* installer;  // null: none runs
  } cases[] = {
      {true, plat::IDOK, 0x411, -1, nullptr},
      {false, plat::IDCANCEL, 0x411, -1, nullptr},
      {false, plat::IDOK, 0x411, -1, "jawint.exe"},
      {false, plat::IDOK, 0x409, -1, "wintdist.exe"},
      {false, plat::IDOK, 0x409, 17, "jawint.exe"},
      {false, plat::IDOK, 0x411, 9, "wintdist.exe"},
      {false, plat::IDOK, 0x412, -1, "wintdist.exe"},
  };
  const std::string page = "C:\\WINDOWS\\BROWSER.EXE\tD:\\JavaGame\\index.htm\tC:\\WINDOWS";
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.user) + " " + std::to_string(c.systemInfo) + (c.wininet ? " wininet" : ""));
    restart();
    start();
    std::string dll = host(plat::systemDir() + "\\Wininet.dll");
    if (c.wininet) {
      ASSERT_TRUE(plat::writeHostFile(dll, "MZ"));
    } else {
      // The first row creates this file. If it stayed, the following rows would count the runtime
      // as present and never ask.
      std::remove(dll.c_str());
    }
    plat::setUserDefaultLangId(c.user);
    if (c.systemInfo >= 0) {
      REGsetSysByte("Language", uint32_t(c.systemInfo));
    } else {
      plat::HKey k;
      // A byte stored by an earlier row would override the user's language in a row that means to
      // have none. If the key does not open, there is no value to delete.
      if (plat::regOpenKey(plat::HKEY_CURRENT_USER, "Software\\Talvero\\SystemInfo", &k) == plat::REG_OK) {
        plat::regDeleteValue(k, "Language");
        plat::regCloseKey(k);
      }
    }
    // The save-data flag is left out, so the runtime's question is the only one asked.
    TTLtitles()[4].titleFlags = TITLE_CDRUN | TITLE_HTML | TITLE_JAVA;
    answer({c.answer});
    std::vector<std::string> got = starts([] { MNUlaunchTitle(4); });
    std::vector<std::string> want;
    std::vector<uint32_t> boxes;
    if (!c.wininet) boxes.push_back(kAsk);
    if (c.installer) {
      want.push_back(std::string("D:\\gpmenu\\activex\\") + c.installer + "\t\tD:\\gpmenu\\activex");
      boxes.push_back(kNote);
    }
    // The page is expected after the installer, because the runtime check comes first. Declining
    // the installation stops the launch, so then neither appears.
    if (c.wininet || c.answer == plat::IDOK) want.push_back(page);
    EXPECT_EQ(got, want);
    EXPECT_EQ(boxStyles(), boxes);
  }
  plat::setUserDefaultLangId(0);
}

TEST_F(Launch, TheCheckerRunsBehindTheDisabledWindowAndSoundComesBack) {
  start();
  MNUshowList(MNU_LIST_GAMES);
  MNUshowList(MNU_LIST_SYSTEM);
  uint32_t t0 = plat::clockMs();
  std::vector<std::string> got = starts(MNUrunChecker);
  EXPECT_EQ(got, std::vector<std::string>{"D:\\gpmenu\\Gpschk.exe\t\tD:\\gpmenu"});
  // The checker waits 500 ms before reopening the sound. The unsigned difference stays right even
  // if the clock wraps in between.
  EXPECT_GE(plat::clockMs() - t0, 500u);
  std::string n = std::to_string(uint32_t(MNUstate().window));
  std::vector<std::string> calls = plat::headless::windowCalls();
  std::vector<std::string> want = {"enable " + n + " 0", "enable " + n + " 1", "focus " + n, "foreground " + n,
                                   "top " + n};
  // Takes the last five calls, or fewer if fewer were made, so the iterator cannot pass the
  // beginning. The order matters: the window is enabled before it is given the focus, which a
  // disabled window cannot take.
  std::vector<std::string> tail(calls.end() - std::min(calls.size(), want.size()), calls.end());
  EXPECT_EQ(tail, want);
  EXPECT_FALSE(called("hide"));
  EXPECT_TRUE(plat::isWindowEnabled(MNUstate().window));
  EXPECT_TRUE(plat::isWindowVisible(MNUstate().window));
  // The checker pauses the lists without hiding them, so visible must be set and paused clear.
  EXPECT_EQ(TSKlistFlags(MNU_LIST_GAMES) & (TSKL_PAUSED | TSKL_VISIBLE), TSKL_VISIBLE);
  EXPECT_EQ(MNUstate().clickBank, 1);
  EXPECT_EQ(MNUstate().songStarted, 1);
  EXPECT_EQ(plat::currentDir(), "D:\\gpmenu");
}

// The menu on the fixture disc whose starts are real: the disc's programs there are no
// programs of ours nor of the host.
class LaunchFails : public MenuTest {};

// A start that fails is told once the menu's window and page are back, its box over
// them, in the user's language (that of the box's buttons); the menu goes on as after
// the program.
TEST_F(LaunchFails, TheBoxStandsOverTheMenuInTheUsersLanguage) {
  struct Case {
    const char* name;
    std::function<void()> launch;
    const char* what;
    const char* english;
    const char* japanese;
  } cases[] = {
      {"a title", [] { MNUlaunchTitle(2); }, "D:\\Title3\\Title3.exe", "this system does not run it",
       "このシステムでは実行できないプログラムです。"},
      {"the top page, its browser gone",
       [] {
         // The path must be non-empty but lead to no file: an empty one would end in the
         // no-browser box before any start was tried.
         std::snprintf(MNUstate().browserPath, sizeof MNUstate().browserPath, "C:\\WINDOWS\\GONE.EXE");
         MNUopenHtmlTop();
       },
       "C:\\WINDOWS\\GONE.EXE", "the file is not there", "ファイルがありません。"},
      {"the checker", MNUrunChecker, "D:\\gpmenu\\Gpschk.exe", "this system does not run it",
       "このシステムでは実行できないプログラムです。"},
  };
  for (uint16_t lang : {0x411, 0x409}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + " " + std::to_string(lang));
      restart();
      start();
      plat::setUserDefaultLangId(lang);
      plat::headless::clearShownBoxes();
      plat::headless::queueAnswer(plat::IDOK);  // the title's question about its save folder
      c.launch();
      ASSERT_FALSE(plat::headless::shownBoxes().empty());
      // The last box is the one of interest, since the title's save-folder question comes before
      // it.
      const plat::ShownBox& b = plat::headless::shownBoxes().back();
      EXPECT_EQ(b.caption, "Gramport menu version 2.00");
      EXPECT_EQ(b.style, kWarn);
      EXPECT_EQ(b.text, lang == 0x411 ? std::string("プログラムを起動できませんでした。\n") + c.what + "：" + c.japanese
                                      : std::string("The program could not be started.\n") + c.what + ": " + c.english);
      EXPECT_TRUE(b.overMain);
      EXPECT_TRUE(plat::isWindowVisible(MNUstate().window));
      EXPECT_TRUE(plat::isWindowEnabled(MNUstate().window));
      // The sound is reopened whether or not the start succeeded.
      EXPECT_EQ(MNUstate().songStarted, 1);
    }
  }
  plat::setUserDefaultLangId(0);
}

}  // namespace

TEST(GPmenuLaunch, APlayClickStartsTheTitleWithItsQuestionAnswered) {
  MenuDisc disc;
  plat::Sandbox sb;
  // Past the title, the second title's detail page, then Play (its save-folder question
  // answered OK); on a clock that passes 2^31 meanwhile.
  std::string track = "2 " + clientAt(5, 5) + " +LMB\n4 -LMB\n40 " + clientAt(144, 368) + " +LMB\n42 -LMB\n60 " +
                      clientAt(570, 70) + " +LMB\n62 -LMB\n";
  // The clock starts 648 ms short of 2^31 (2147483648), so times compared as signed numbers would
  // turn negative during the run.
  MenuRun r = runGpmenu(sb, disc.path, track, "--frames 90 --launches record --answer ok --clock-start 2147483000");
  EXPECT_EQ(r.code, 1) << r.err;
  EXPECT_NE(r.err.find("start\tD:\\Fernel2\\Fernel2.exe\t\tD:\\Fernel2\n"), std::string::npos) << r.err;
  for (const char* line : {"list 3 shown running\n", "list 1 hidden paused\n", "player 16\n"})
    EXPECT_NE(r.state.find(line), std::string::npos) << line << r.state;
}

// A title whose program cannot be started (the disc's file is no program of ours nor
// of the host): the menu's box names it and says why, standard error too, and the
// menu goes on with its page.
TEST(GPmenuLaunch, APlayOfATitleThatCannotStartTellsThePlayer) {
  MenuDisc disc;
  plat::Sandbox sb;
  // With the file present, the reason reported is that the system does not run it, rather than
  // that the file is not there.
  ASSERT_TRUE(plat::writeHostFile(disc.path + "/Title3/Title3.exe", "MZ"));
  std::string track = "2 " + clientAt(5, 5) + " +LMB\n4 -LMB\n40 " + clientAt(310, 330) + " +LMB\n42 -LMB\n60 " +
                      clientAt(570, 70) + " +LMB\n62 -LMB\n";
  // A Japanese system's box.
  setenv("GP25_LANGID", "0x411", 1);
  MenuRun r = runGpmenu(sb, disc.path, track, "--frames 120 --answer ok");
  // Removed again so that tests run later in this process do not inherit the Japanese setting.
  unsetenv("GP25_LANGID");
  EXPECT_EQ(r.code, 1) << r.err;
  EXPECT_NE(r.err.find("cannot start D:\\Title3\\Title3.exe: this system does not run it\n"), std::string::npos)
      << r.err;
  // The literal is converted because standard error carries the box text as UTF-8, while the boxes
  // recorded in-process are compared without conversion.
  EXPECT_NE(r.err.find("box [Gramport menu version 2.00] " + plat::cp932ToUtf8("プログラムを起動できませんでした。")),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.state.find("list 3 shown running\n"), std::string::npos) << r.state;  // back on the title's page
}
