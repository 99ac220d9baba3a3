/*
 * Runs the outer layer of the program inside the test process and checks the globals, windows,
 * boxes and registry-driven paths it leaves behind. The Game fixture writes a temporary disc,
 * opens a sandbox on it and clears globals that would otherwise carry over from an earlier test. A
 * test then either calls GMwinMain for a whole run, or calls GMinitEnvironment and start() in that
 * order and steps the game with single GMframe calls. Between those calls it sets the mode, pad
 * and speed globals by hand, so the order of assignments and frames is part of each check. The
 * command-line and timer-range tests need no fixture.
 */
#include "fernel2/app/app.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "engine/act.h"
#include "engine/gsq.h"
#include "fernel2/app/pace.h"
#include "fernel2/enemies/enmspawn.h"
#include "fernel2/field/cmd.h"
#include "fernel2/field/gmframe.h"
#include "fernel2/field/itm.h"
#include "fernel2/field/map.h"
#include "fernel2/field/ply.h"
#include "fernel2/field/plycam.h"
#include "fernel2/gfx/actsys.h"
#include "fernel2/gfx/bg.h"
#include "fernel2/gfx/dgl.h"
#include "fernel2/gfx/gm.h"
#include "fernel2/gfx/pad.h"
#include "fernel2/gfx/scr.h"
#include "platform/backend/headless/headless_display.h"
#include "platform/backend/headless/headless_input.h"
#include "platform/backend/headless/headless_timer.h"
#include "platform/debug.h"
#include "platform/display.h"
#include "platform/drives.h"
#include "platform/input.h"
#include "platform/keyboard.h"
#include "platform/backend/headless/headless_boxes.h"
#include "platform/program.h"
#include "platform/registry.h"
#include "platform/testing.h"
#include "platform/timer.h"
#include "services/reg.h"
#include "tools/discs/fielddisc.h"
#include "tools/discs/frn2disc.h"
#include "tools/writers/savwriter.h"

namespace {

// Returns the host folder of a fresh disc, which the caller has to delete, as ~Game does. EXPECT
// does not stop the function, so the path comes back even when writing the disc failed.
std::string makeDisc(bool version = true) {
  std::string dir = plat::makeHostTempFolder("gp25-frn2disc");
  EXPECT_FALSE(dir.empty());
  Frn2DiscOptions o;
  o.version = version;
  // Without the version file the start-up fails before any scene is set up.
  EXPECT_TRUE(version ? FIELDwriteDisc(dir) : FRN2writeDisc(dir, o));
  return dir;
}

// A run of the program in this process on a fixture disc (mounted as D:).
struct Game : ::testing::Test {
  std::string disc;
  // A pointer rather than a member object: members are destroyed only after the destructor's body,
  // and by then the disc folder mounted here is already removed.
  plat::Sandbox* sb = nullptr;
  explicit Game(bool version = true) : disc(makeDisc(version)) {
    sb = new plat::Sandbox({disc});
    plat::setModuleFileName(plat::discProgramPath("Fernel2", "Fernel2.exe"));
    gmReleaseCount = 0;
    // GMinitEnvironment keeps a folder that is already set here, so a value left by an earlier
    // test would hide the registry lookup.
    gmPrevSaveFolder[0] = 0;
    gmQuitNow = gmQuitLatch = gmFastForward = gmTwoInt = gmGaugeType = 0;
  }
  // Also runs after tests that already ended the game or never got it started, so GMshutdown has
  // to cope with both. The order matters: the game goes first, then the sandbox, then the folder
  // the sandbox had mounted.
  ~Game() override {
    GMshutdown();
    delete sb;
    std::system(("rm -rf '" + disc + "'").c_str());
  }
  // What GMwinMain does up to the loop, for the frame tests.
  void start() {
    // A failed ASSERT leaves only this helper, not the test that called it.
    ASSERT_TRUE(GMcreateWindow(nullptr, plat::SW_SHOWNORMAL));
    ENMinstall();
    ASSERT_TRUE(GMinit());
  }
  void frames(int n, int logicOnly = 0) {
    for (int i = 0; i < n; i++) GMframe(logicOnly);
  }
  // Past the title: a new game's set-up and the field.
  void newGame() {
    // The single frame is the set-up: it leaves gmMode at GM_MODE_FIELD with gmModeReady 1. The
    // main script has not run yet and starts in the frame after it.
    gmMode = GM_MODE_NEW_GAME;
    frames(1);
  }
  static bool boxShown(const std::string& text) {
    for (const auto& b : plat::headless::shownBoxes())
      if (b.text == text && b.caption == "FernelQuorra2nd") return true;
    return false;
  }
};

// TEST_F builds its fixture without arguments, so the disc that lacks the version file needs a
// type of its own.
struct GameWithoutVersion : Game {
  GameWithoutVersion() : Game(false) {}
};

TEST_F(Game, EnvironmentSaveFolderAndThePreviousEpisode) {
  // On the disc with no install record: the fallback is the CD-ROM, so no saving.
  GMinitEnvironment();
  EXPECT_STREQ(gmExePath, "D:\\Fernel2\\Fernel2.exe");
  EXPECT_STREQ(gmExeFolder, "D:\\Fernel2");
  EXPECT_EQ(plat::currentDir(), "D:\\Fernel2");
  EXPECT_STREQ(gmSaveFolder, "");
  EXPECT_STREQ(gmPrevSaveFolder, "");
  EXPECT_EQ(gmLanguage, 0x11u);
  // Installed on C: without a record: the program folder's savedata.
  plat::setModuleFileName("C:\\GAMES\\FERNEL2\\Fernel2.exe");
  GMinitEnvironment();
  EXPECT_STREQ(gmSaveFolder, "C:\\GAMES\\FERNEL2\\savedata");
  // The install record's SavePath wins; the previous episode's record fills the
  // empty folder, but a command line (blanks and all) is kept whole.
  ASSERT_EQ(REGsetSavePath("FernelQuorra2nd", "C:\\SAVE2"), 1);
  plat::HKey k;
  ASSERT_EQ(plat::regCreateKey(plat::HKEY_CURRENT_USER, "Software\\Talvero\\Gramport24\\FernelQuorra1st", &k,
                               nullptr),
            0);
  std::string prev = "C:\\OLD SAVE";
  // The size counts the terminating zero, as REG_SZ data does.
  plat::regSetValue(k, "SavePath", plat::REG_SZ, prev.c_str(), uint32_t(prev.size() + 1));
  plat::regCloseKey(k);
  GMinitEnvironment();
  EXPECT_STREQ(gmSaveFolder, "C:\\SAVE2");
  EXPECT_STREQ(gmPrevSaveFolder, "C:\\OLD SAVE");
  std::snprintf(gmPrevSaveFolder, sizeof gmPrevSaveFolder, "%s", "\"E:\\my saves\" x");
  GMinitEnvironment();
  EXPECT_STREQ(gmPrevSaveFolder, "\"E:\\my saves\" x");
}

TEST_F(Game, TheKeyFilterKeepsTheSystemKeysFromTheGame) {
  // Bit 29 of a key message's lParam is set while Alt is down; bit 31, used for the right Windows
  // key below, marks a release, which must be swallowed like the press.
  constexpr plat::LParam kAlt = 1 << 29;
  const struct {
    int vk;
    plat::LParam lParam;
    bool ctrl;
    plat::LResult swallowed;
  } kCases[] = {
      {plat::VK_TAB, 0, false, 0},          {plat::VK_TAB, kAlt, false, 1},      {plat::VK_ESCAPE, 0, false, 0},
      {plat::VK_ESCAPE, kAlt, false, 1},   {plat::VK_SNAPSHOT, 0, false, 1},
      {plat::VK_LWIN, 0, false, 1},         {plat::VK_RWIN, 1u << 31, false, 1}, {plat::VK_APPS, 0, false, 1},
      {plat::VK_F1, 0, false, 1},           {plat::VK_F2, kAlt, true, 0},        {'Z', 0, false, 0},
      {plat::VK_ESCAPE, 0, true, 1},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.vk);
    // No row releases Ctrl again, so a case that needs it up belongs above the first row that sets
    // ctrl.
    if (c.ctrl) {
      // Ctrl held on the input track.
      ASSERT_TRUE(plat::headless::loadInputTrack("0 +LCONTROL\n", nullptr));
      plat::inputFrame();
    }
    EXPECT_EQ(GMkeyboardHook(plat::HC_ACTION, plat::WParam(c.vk), c.lParam), c.swallowed);
  }
  // By the hook contract a negative code is passed on without acting on it, so even F1, swallowed
  // above, gives 0.
  EXPECT_EQ(GMkeyboardHook(-1, plat::VK_F1, 0), 0);
}

TEST_F(Game, F8CapturesTheBackBufferFromTheProgramFolder) {
  ASSERT_EQ(REGsetSysByte("Capture", 1), 1);
  plat::setModuleFileName("C:\\GAMES\\FERNEL2\\Fernel2.exe");
  std::string folder = sb->driveC() + "/GAMES/FERNEL2";
  ASSERT_TRUE(plat::writeHostFile(folder + "/frn2nd.fld", ""));
  // The trailing "/." copies what is in the disc's Fernel2 folder, not the folder itself, so the
  // files lie directly beside the program.
  std::system(("cp -r '" + disc + "/Fernel2/.' '" + folder + "'").c_str());
  GMinitEnvironment();
  start();
  // Moves the current folder away so that the F8 handler is seen to set it back to the program
  // folder, where the picture is expected.
  plat::setCurrentDir("C:\\");
  GMwndProc(gmWindow, plat::WM_KEYDOWN, plat::VK_F8, 0);
  EXPECT_EQ(plat::currentDir(), "C:\\GAMES\\FERNEL2");
  std::string bmp;
  EXPECT_TRUE(plat::readHostFile(folder + "/Capture/TLVR000.BMP", bmp));
}

TEST_F(Game, FieldFramePassesWithTwoIntAndFastForwardAndLogicOnlyFrames) {
  GMinitEnvironment();
  start();
  EXPECT_EQ(gmMode, uint32_t(GM_MODE_TITLE));
  newGame();
  EXPECT_EQ(gmMode, uint32_t(GM_MODE_FIELD));
  EXPECT_EQ(gmModeReady, 1u);
  // The player would set the fast-forward switch itself every pass.
  ACTfreeLists(2, 3);
  // The passes add up: one, plus one for gmTwoInt, plus three for gmFastForward. Both together
  // give 1 + 1 + 3 = 5, and the logic-only flag does not change the count.
  const struct {
    uint32_t twoInt, fastForward;
    int logicOnly;
    uint32_t passes;
  } kCases[] = {{0, 0, 0, 1}, {1, 0, 0, 2}, {0, 1, 0, 4}, {1, 1, 0, 5}, {1, 1, 1, 5}, {0, 0, 1, 1}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.twoInt << c.fastForward << c.logicOnly);
    gmTwoInt = c.twoInt;
    gmFastForward = c.fastForward;
    uint32_t before = actFrameCount;
    plat::frameBoundary();
    uint32_t shown = plat::framesPresented();
    EXPECT_EQ(GMframe(c.logicOnly), 0);
    plat::frameBoundary();
    EXPECT_EQ(actFrameCount - before, c.passes);
    EXPECT_EQ(gmLogicOnly, uint32_t(c.logicOnly));
    // A logic-only frame shows nothing new.
    if (c.logicOnly) { EXPECT_EQ(plat::framesPresented(), shown); }
  }
  // Back to 0, since the F7 check below expects the toggle to go from 0 to 1.
  gmTwoInt = gmFastForward = 0;
  // Mode 100 freezes everything.
  gmMode = GM_MODE_FROZEN;
  uint32_t before = actFrameCount;
  EXPECT_EQ(GMframe(0), 0);
  EXPECT_EQ(actFrameCount, before);
  // F6 and F7 toggle at once; not again without another press.
  gmMode = GM_MODE_FIELD;
  // Both keys are noted as down and not released, so the second GMframe finds them still held. A
  // toggle that followed the key's state instead of a new press would flip both globals back to 0.
  plat::keyboard::noteKey(plat::keyCodeByName("F6"), true, false);
  plat::keyboard::noteKey(plat::keyCodeByName("F7"), true, false);
  GMframe(0);
  EXPECT_EQ(gmGaugeType, 1u);
  EXPECT_EQ(gmTwoInt, 1u);
  GMframe(0);
  EXPECT_EQ(gmGaugeType, 1u);
  EXPECT_EQ(gmTwoInt, 1u);
}

TEST_F(Game, F5FadesBackToTheTitleAndF9QuitsThroughTheFadeOnce) {
  GMinitEnvironment();
  start();
  newGame();
  // F5 during a set-up does nothing.
  gmModeReady = 0;
  padPressed = 0x4000;
  GMframe(0);
  EXPECT_EQ(gmMode, uint32_t(GM_MODE_FIELD));
  gmModeReady = 1;
  // Paused on purpose: the back-to-title set-up has to lift the pause itself.
  actPaused = 1;
  padPressed = 0x4000;
  GMframe(0);  // the back-to-title set-up
  EXPECT_EQ(actPaused, 0);
  EXPECT_EQ(gmMode, uint32_t(GM_MODE_FIELD));
  EXPECT_EQ(gmModeReady, 0u);
  int pass = 0;
  // The bound of 100 turns a fade that never ends into a failed count instead of a hanging test.
  while (gmMode == GM_MODE_FIELD && pass < 100) {
    GMframe(0);
    pass++;
  }
  EXPECT_EQ(pass, 26);  // the title comes on the 26th logic pass
  EXPECT_EQ(gmMode, uint32_t(GM_MODE_TITLE));
  EXPECT_LT(scrBright[100], 0x10000 / 2);
  frames(1);
  // F9 held: the quit fade starts once, the window goes once it ended.
  padHeld = 0x8000;
  // The frame that takes F9 returns 1 and only switches the mode; the set-up follows in the next
  // frame, which sets gmQuitLatch.
  EXPECT_EQ(GMframe(0), 1);
  EXPECT_EQ(gmMode, uint32_t(GM_MODE_QUIT));
  GMframe(0);  // the quit set-up
  EXPECT_EQ(gmQuitLatch, 1u);
  pass = 0;
  while (plat::isWindow(gmWindow) && pass < 100) {
    // Held anew before each pass to show that the latch works: with gmQuitLatch at 1 the key must
    // not bring GM_MODE_QUIT back and start the fade over.
    padHeld = 0x8000;
    EXPECT_NE(gmMode, uint32_t(GM_MODE_QUIT));
    GMframe(0);
    pass++;
  }
  EXPECT_EQ(pass, 25);
  EXPECT_EQ(gmQuitNow, 1u);
  EXPECT_EQ(gmReleaseCount, 1u);
}

TEST_F(Game, StartUpFailuresShowTheirBoxAndEndTheProgram) {
  plat::headless::setProgramRun(true);
  plat::headless::setDisplayFails(true);
  EXPECT_EQ(GMwinMain(nullptr, nullptr, "", plat::SW_SHOWNORMAL), 0);
  EXPECT_TRUE(boxShown("DirectDraw Init FAILED"));
  plat::headless::setDisplayFails(false);
  // A window still open has to go before the next call: GMwinMain takes an existing game window
  // for a running instance and returns 0 without a box, as the end of this test shows.
  plat::destroyWindow(gmWindow);
  plat::headless::clearShownBoxes();
  plat::headless::setInputFails(true);
  EXPECT_EQ(GMwinMain(nullptr, nullptr, "", plat::SW_SHOWNORMAL), 0);
  EXPECT_TRUE(boxShown("DirectInput Init FAILED"));
  plat::headless::setInputFails(false);
  plat::destroyWindow(gmWindow);
  // A second instance ends silently.
  plat::headless::clearShownBoxes();
  ASSERT_TRUE(GMcreateWindow(nullptr, plat::SW_SHOWNORMAL));
  plat::Hwnd first = gmWindow;
  EXPECT_EQ(GMwinMain(nullptr, nullptr, "", plat::SW_SHOWNORMAL), 0);
  // The address of first serves only as a non-null value for the two instance arguments.
  EXPECT_EQ(GMwinMain(&first, &first, "", plat::SW_SHOWNORMAL), 0);
  EXPECT_TRUE(plat::headless::shownBoxes().empty());
}

TEST_F(Game, WithoutTheTimerDeviceNothingStaysBehind) {
  // The false makes the timer device missing. Unlike the display and input failures above, where
  // the test destroys the window, this one must clean up by itself: no window, one release, and no
  // timer period left begun.
  plat::headless::setTimerCaps(1, 1000, false);
  EXPECT_EQ(GMwinMain(nullptr, nullptr, "", plat::SW_SHOWNORMAL), 0);
  EXPECT_FALSE(plat::isWindow(gmWindow));
  EXPECT_EQ(gmReleaseCount, 1u);
  EXPECT_EQ(plat::timePeriodsBegun(), 0u);
  plat::headless::setTimerCaps(1, 1000, true);
}

TEST_F(Game, ARunEndsThroughTheNormalShutdownAfterItsFrames) {
  plat::headless::setProgramRun(true);
  plat::setFrameLimit(12);
  // 1 is the quit message's code; 0 would mean that start-up was refused or failed.
  EXPECT_EQ(GMwinMain(nullptr, nullptr, "", plat::SW_SHOWNORMAL), 1);
  // The start-up's cleared screen and twelve game frames.
  EXPECT_EQ(plat::framesPresented(), 13u);
  EXPECT_EQ(gmReleaseCount, 1u);
  EXPECT_EQ(plat::timePeriodsBegun(), 0u);
  EXPECT_FALSE(plat::isWindow(gmWindow));
}

TEST_F(GameWithoutVersion, AMissingVersionFileEndsAfterItsBoxAndOneShutdown) {
  plat::headless::setProgramRun(true);
  // Here the exit after the fatal box arrives as a thrown plat::ExitCalled, so the process lives
  // on and the state after the shutdown can be checked.
  EXPECT_THROW(GMwinMain(nullptr, nullptr, "", plat::SW_SHOWNORMAL), plat::ExitCalled);
  EXPECT_TRUE(boxShown("Cannot open file 'dat\\version.dat'"));
  EXPECT_EQ(gmReleaseCount, 1u);
  EXPECT_FALSE(plat::isWindow(gmWindow));
}

// Actors of a list whose kind is the given one.
int countKind(int list, uint32_t kind) {
  int n = 0, w = ACTwalkBegin(list);
  while (auto* a = static_cast<ActRecord*>(ACTwalkNext(w))) n += a->kind == kind;
  ACTwalkEnd(w);
  return n;
}

TEST_F(Game, ANewGameBuildsTheCameraThePlayerAndTheMainScriptThatPlacesThem) {
  GMinitEnvironment();
  start();
  newGame();
  EXPECT_EQ(gmMode, uint32_t(GM_MODE_FIELD));
  EXPECT_EQ(gmModeReady, 1u);
  EXPECT_EQ(scrBackMode, 1u);
  EXPECT_EQ(scrPresentMode, 0u);
  ASSERT_NE(cmdCamera, nullptr);
  // exec holds an id rather than a function pointer, so the expected function goes through
  // SPCfuncId.
  EXPECT_EQ(cmdCamera->exec, SPCfuncId(PLYcameraExec));
  int w = ACTwalkBegin(0);
  EXPECT_EQ(ACTwalkNext(w), cmdCamera);  // first in list 0, before the main script
  ACTwalkEnd(w);
  ActRecord* p = PLYfind();
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->kind, PLY_KIND);
  // The pointer table stores actor addresses: ACTrecord turns an entry into its record, and
  // ACTaddr goes the other way for the comparison with the player below.
  auto* main = static_cast<ActRecord*>(ACTrecord(actPointerTable[0]));
  ASSERT_NE(main, nullptr);
  EXPECT_EQ(main->kind, 0x11223344u);
  EXPECT_EQ(main->slot, 2);
  EXPECT_EQ(actPointerTable[1], ACTaddr(p));
  EXPECT_EQ(gsqGame.vars[GV_MAX_HP], 50);  // a new game's statistics
  // The first pass runs the main script: the map, the player on it, the camera on it.
  frames(2);
  EXPECT_EQ(mapWidth, 40);
  // Positions are 16.16 fixed point: tile 5 at 32 pixels a tile is pixel 160, held as 160 << 16.
  EXPECT_EQ(p->pos[0], 160 << 16);
  EXPECT_EQ(bgMapScrollY, 225 << 16);
}

TEST_F(Game, AContinueLoadsItsSaveFirstAndARestartKeepsTheGame) {
  ASSERT_EQ(REGsetSavePath("FernelQuorra2nd", "C:\\SAVE"), 1);
  SavFile f = SAVWnew(SavKind::Slot);
  // Word n of the slot comes back as variable n. 1234 and the maximum HP of 80 differ from a new
  // game's 0 and 50, so the checks can tell which game is running.
  f.words[100] = 1234;
  f.words[GV_MAX_HP] = f.words[GV_HP] = 80;
  std::vector<uint8_t> b = SAVWbuild(f);
  ASSERT_TRUE(plat::writeHostFile(sb->driveC() + "/SAVE/save1.sav", std::string(b.begin(), b.end())));
  GMinitEnvironment();
  start();
  newGame();
  frames(1);
  ActRecord* player = PLYfind();
  // Serials are kept because the pointers are not enough: a freed record can be taken again at the
  // same address. Reading the serial later through the same pointer tells whether the actor lived
  // on or was replaced.
  uint32_t playerLife = ACTserial(player), cameraLife = ACTserial(cmdCamera);
  // Saves that cannot be loaded (no slot 5, no cleared save 1) build nothing: back to the title.
  for (uint32_t choice : {5u, 16u + 1}) {
    gmLoadChoice = choice;
    gmMode = GM_MODE_CONTINUE;
    frames(1);
    // The save has to be read before anything of the running game is replaced. That is why the old
    // serials and the 0 in variable 100 must survive a failed load, with only the mode changed and
    // the title still to be set up.
    EXPECT_EQ(gmMode, uint32_t(GM_MODE_TITLE)) << choice;
    EXPECT_EQ(gmModeReady, 0u);
    EXPECT_EQ(ACTserial(player), playerLife);
    EXPECT_EQ(ACTserial(cmdCamera), cameraLife);
    EXPECT_EQ(gsqGame.vars[100], 0);
  }
  gmLoadChoice = 1;
  gmMode = GM_MODE_CONTINUE;
  frames(1);
  EXPECT_EQ(gmMode, uint32_t(GM_MODE_FIELD));
  EXPECT_EQ(gmModeReady, 1u);
  EXPECT_EQ(gsqGame.vars[100], 1234);
  EXPECT_EQ(gsqGame.vars[GV_MAX_HP], 80);
  // The old camera, player and main script were replaced: one of each.
  EXPECT_NE(ACTserial(player), playerLife);
  EXPECT_EQ(countKind(0, 0x0FFFFFFF), 1);
  EXPECT_EQ(countKind(2, PLY_KIND), 1);
  EXPECT_EQ(cmdCamera->exec, SPCfuncId(PLYcameraExec));

  gmMode = GM_MODE_RESTART;
  frames(1);
  EXPECT_EQ(gmMode, uint32_t(GM_MODE_FIELD));
  // A restart reads no save and resets no variables, so the loaded 1234 is still there; the player
  // is rebuilt under a kind of its own.
  EXPECT_EQ(gsqGame.vars[100], 1234);
  ASSERT_NE(PLYfind(), nullptr);
  EXPECT_EQ(PLYfind()->kind, PLY_KIND_RESTART);
  EXPECT_EQ(countKind(0, 0x0FFFFFFF), 1);
  EXPECT_TRUE(ACTisLive(cmdCamera));
}

TEST(RunOptions, TheProgramsOwnOptionsAreTakenOutOfTheCommandLine) {
  // in is the command line and rest what must remain of it, in order. A start mode of -1 is
  // refused as input, which keeps -1 free to mean that the option was not given.
  struct Case {
    std::vector<std::string> in, rest;
    int64_t startMode, loadSlot;
    std::string trace;
    bool ok;
  } cases[] = {
      {{"--headless", "--start-mode", "11", "X"}, {"--headless", "X"}, 11, -1, "", true},
      {{"--load-slot", "17", "--trace", "t.txt", "--frames", "5"}, {"--frames", "5"}, -1, 17, "t.txt", true},
      {{"--start-mode", "x"}, {}, -1, -1, "", false},
      {{"--start-mode", "-1"}, {}, -1, -1, "", false},
      {{"--trace"}, {}, -1, -1, "", false},
  };
  for (const Case& c : cases) {
    // Reset for each case, because an expected -1 or empty trace stands for an option left at its
    // default.
    gmRunOptions = {};
    std::vector<std::string> args = c.in;
    std::string error;
    EXPECT_EQ(GMtakeRunOptions(args, &error), c.ok) << c.in[0];
    if (!c.ok) {
      EXPECT_FALSE(error.empty());
      // main ends the program on a refused option, so neither the remaining words nor the options
      // matter then.
      continue;
    }
    EXPECT_EQ(args, c.rest);
    EXPECT_EQ(gmRunOptions.startMode, c.startMode);
    EXPECT_EQ(gmRunOptions.loadSlot, c.loadSlot);
    EXPECT_EQ(gmRunOptions.trace, c.trace);
  }
  gmRunOptions = {};
}

TEST(Timer, PeriodFromTheDeviceRange) {
  // The maximum is applied last and wins: {1, 10} is raised to 17 and then capped at 10, and {30,
  // 25} keeps its 30 until the cap makes it 25.
  const struct {
    uint32_t min, max, period;
  } kCases[] = {{1, 1000000, 17}, {20, 1000, 20}, {1, 10, 10}, {17, 17, 17}, {1, 17, 17}, {30, 25, 25}};
  for (const auto& c : kCases) EXPECT_EQ(GMtimerPeriodFor(c.min, c.max), c.period) << c.min << " " << c.max;
}

TEST_F(Game, TheTimerKeepsAtMostOneTickQueued) {
  ASSERT_TRUE(GMcreateWindow(nullptr, plat::SW_SHOWNORMAL));
  // Set by hand because GMwinMain does not run here, and GMtimerProc arms the next one-shot event
  // with it.
  gmTimerPeriod = 17;
  GMtimerProc(0, 0, 0, 0, 0);
  GMtimerProc(0, 0, 0, 0, 0);
  plat::Msg m;
  int ticks = 0;
  while (plat::peekMessage(m, gmWindow, plat::WM_USER, plat::WM_USER, plat::PM_REMOVE)) ticks++;
  // Two calls but one message: no second WM_USER is posted while one is waiting, so ticks cannot
  // pile up behind a slow frame.
  EXPECT_EQ(ticks, 1);
  // Succeeds only if GMtimerProc stored the id of an event that is still pending, and keeps that
  // event from firing after the test.
  EXPECT_TRUE(plat::timeKillEvent(gmTimerId));
}

}  // namespace
