// Start-up, the fixed-step clock, the pad records, a script's quit inside a tick and
// the start-up failures, headless; and the program Kyr4_1 run whole on a fixture disc.
#include "kyr4_1/tactics/appframe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <sstream>

#include "engine/act.h"
#include "engine/gsqsys.h"
#include "engine/kyrtactics.h"
#include "engine/kyrdisplay.h"
#include "kyr4_1/display/cam.h"
#include "kyr4_1/display/dgl.h"
#include "kyr4_1/display/lgt.h"
#include "kyr4_1/display/rdr.h"
#include "kyr4_1/display/rdrpass.h"
#include "kyr4_1/tactics/app.h"
#include "kyr4_1/tactics/apptesting.h"
#include "platform/backend.h"
#include "platform/backend/headless/headless_clock.h"
#include "platform/backend/headless/headless_input.h"
#include "platform/ddraw.h"
#include "platform/display.h"
#include "platform/debug.h"
#include "platform/input.h"
#include "platform/backend/headless/headless_boxes.h"
#include "platform/registry.h"

using namespace kyr::tac;

namespace {

int gLogicFrames, gDraws, gTerms, gQuitAt;
int countFrame(ActTask*) {
  ++gLogicFrames;
  if (gLogicFrames == gQuitAt) gsqQuit = 1;
  return 0;
}
void countDraw() { ++gDraws; }
void countTerm() { ++gTerms; }

// Counting stand-ins for the drawing and the battle shutdown.
void countParts() {
  gLogicFrames = gDraws = gTerms = gQuitAt = 0;
  AppParts p{};
  p.dglDrawBackList = countDraw;
  p.btlTerm = countTerm;
  APPsetParts(p);
}

}  // namespace

TEST(AppFrame, StartUpGivesTheOptionsTablesAndClock) {
  KyrGame game;
  startGame();
  uint8_t* o = SPCptr(appOptions, kOptionsSize);
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(kyr::TACoptions(), o);  // what the saves write
  uint8_t expect[kOptionsSize] = {};
  expect[40] = 1, expect[54] = 1, expect[58] = expect[59] = expect[60] = 2, expect[61] = 0x44;
  expect[63] = 1, expect[64] = 1, expect[67] = 1;
  EXPECT_EQ(std::memcmp(o, expect, kOptionsSize), 0);
  EXPECT_EQ(appClock.period, 32);
  EXPECT_EQ(appClock.running, 1);
  static const int kEntries[9] = {0, 1, 2, 3, 4, 5, 6, 7, 16};
  for (int i = 0; i < 9; i++) EXPECT_EQ(SPCread32(appTables[i]), 0x100u + uint32_t(kEntries[i])) << i;
}

TEST(AppFrame, ClockCatchUpCapAndReset) {
  struct Case {
    const char* name;
    std::vector<uint32_t> gaps;  // ms before each tick
    std::vector<int> frames;     // logic frames each tick runs
    int32_t lateAfter;           // the sum of the history afterwards
  } cases[] = {
      {"40 ms ticks pay back at the fourth", {40, 40, 40, 40}, {1, 1, 1, 2}, 0},
      {"early ticks run nothing", {31, 1, 20}, {0, 1, 0}, 0},
      {"a stall of 3 s is capped", {3000}, {32}, 2968 % 32},
      {"lateness below a period stays", {50, 32}, {1, 1}, 18},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KyrGame game;
    startGame();
    countParts();
    ACTcreate(countFrame, 1);
    APPresetClock();
    for (size_t i = 0; i < c.gaps.size(); i++) {
      int before = gLogicFrames, sign = appClock.tickSign;
      plat::headless::advanceClock(c.gaps[i]);
      APPtick();
      EXPECT_EQ(gLogicFrames - before, c.frames[i]) << i;
      EXPECT_EQ(appClock.tickSign, c.frames[i] ? -sign : sign);
    }
    int32_t sum = 0;
    for (int32_t l : appClock.lateness) sum += l;
    EXPECT_EQ(sum, c.lateAfter);
    destroyWindow(app.window);
  }
  // After a reset the next tick waits a whole period and owes nothing.
  KyrGame game;
  startGame();
  countParts();
  ACTcreate(countFrame, 1);
  APPresetClock();
  plat::headless::advanceClock(60);
  APPtick();
  APPresetClock();
  for (int32_t l : appClock.lateness) EXPECT_EQ(l, 0);
  plat::headless::advanceClock(31);
  APPtick();
  EXPECT_EQ(gLogicFrames, 1);
  plat::headless::advanceClock(1);
  APPtick();
  EXPECT_EQ(gLogicFrames, 2);
  EXPECT_EQ(gDraws, 2);
  // A period a script wrote as 0 or less counts as 1 ms.
  appClock.period = -5;
  plat::headless::advanceClock(1);
  APPtick();
  EXPECT_EQ(appClock.period, 1);
  EXPECT_EQ(gLogicFrames, 3);
  destroyWindow(app.window);
}

TEST(AppFrame, PadRepeat) {
  struct Case {
    uint16_t held;
    int frames;
    uint16_t bit;
    std::vector<int> pulses;
  } cases[] = {{0x1, 12, 0x1, {1, 9, 11, 12}}, {0x2, 14, 0x2, {1, 9, 11, 12, 13, 14}},
               {0x4, 10, 0x4, {1, 9, 10}},     {0x8, 9, 0x8, {1, 9}},
               {0x300, 9, 0x300, {1, 9}},      {0x440, 2, 0x440, {1}}};
  for (const Case& c : cases) {
    PadState p{};
    std::vector<int> got;
    for (int f = 1; f <= c.frames; f++) {
      p.raw = c.held;
      APPpadRepeat(p);
      if (p.repeat) {
        EXPECT_EQ(p.repeat, c.bit) << f;
        got.push_back(f);
      }
      EXPECT_EQ(p.pressed, f == 1 ? c.held : 0) << f;
    }
    EXPECT_EQ(got, c.pulses) << c.held;
  }
  PadState both{};
  both.raw = 0x3 | 0x4;
  APPpadRepeat(both);
  EXPECT_EQ(both.held, 0x4);
  EXPECT_EQ(both.pressed, 0x4);
  EXPECT_EQ(both.count[0] + both.count[1], 0);
}

TEST(AppFrame, QuitRequestInsideATickEndsBeforeDrawing) {
  KyrGame game;
  startGame();
  countParts();
  gQuitAt = 2;
  ACTcreate(countFrame, 1);
  APPrunFrames(3);
  EXPECT_EQ(gLogicFrames, 2);
  EXPECT_EQ(gDraws, 0);
  EXPECT_FALSE(isWindow(app.window));
  EXPECT_EQ(app.quit, 1);
  EXPECT_EQ(appClock.running, 0);
  EXPECT_EQ(gTerms, 1);
  APPterm();  // once only
  EXPECT_EQ(gTerms, 1);
}

TEST(AppFrame, StartUpFailuresEndThroughOneShutdown) {
  // A start-up script of no kind the loader knows: refused with its box.
  std::vector<uint8_t> unknownKind = KYRstartupScript();
  unknownKind[0] = 'X';
  struct Case {
    const char* name;
    KyrDisc disc;
    uint32_t ddFaults;
    bool inputFails;
    const char* box;  // the box shown, or ""
    const char* log;  // a diagnostic, or ""
    const char* bad;  // the file given up on (the program fails), or ""
  } cases[] = {
      {"display", KYRdefaultDisc(), plat::DDFAULT_NO_DEVICE, false, "", "", ""},
      {"input", KYRdefaultDisc(), 0, true, "DirectInput Init FAILED", "", ""},
      {"no start-up script", KyrDisc{{}, KYRdataTables(), {}}, 0, false, "", "seq\\startup.cfs",
       "seq\\startup.cfs"},
      {"no data tables", KyrDisc{KYRstartupScript(), {}, {}}, 0, false, "", "seq\\seq_dat.cfs cannot",
       "seq\\seq_dat.cfs"},
      {"a start-up script refused", KyrDisc{unknownKind, KYRdataTables(), {}}, 0, false, "", "seq\\startup.cfs",
       "seq\\startup.cfs"},
      {"an image too short for 17 entries", KyrDisc{KYRstartupScript(), KYRdataTables(2), {}}, 0, false, "",
       "fewer than 17", "seq\\seq_dat.cfs"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KyrGame game(c.disc);
    countParts();
    plat::ddSetFaults(c.ddFaults);
    plat::headless::setInputFails(c.inputFails);
    plat::setFrameLimit(5);
    EXPECT_EQ(APPmain(""), *c.bad ? 1 : 0);
    EXPECT_EQ(app.state, APP_STARTUP);
    EXPECT_FALSE(isWindow(app.window));
    EXPECT_EQ(gTerms, 1);
    EXPECT_EQ(gLogicFrames, 0);
    const auto& boxes = plat::headless::shownBoxes();
    if (*c.box) {
      ASSERT_FALSE(boxes.empty());
      EXPECT_EQ(boxes[0].text, c.box);
      EXPECT_EQ(boxes[0].caption, "Kyrmarch4First");
    }
    if (c.ddFaults) {
      // The display's own error, shown after the shutdown.
      ASSERT_FALSE(boxes.empty());
      EXPECT_EQ(boxes.back().caption, "Kyrmarch4First");
    }
    if (*c.log) {
      EXPECT_TRUE(plat::debugLogHas(c.log)) << c.log;
    }
    if (*c.bad) {
      bool named = false;
      for (const std::string& l : plat::debugLog()) named |= l.find(": cannot use ") != std::string::npos && l.find(c.bad) != std::string::npos;
      EXPECT_TRUE(named) << c.bad;
    }
  }
}

TEST(Kyr4_1Program, RunsHeadlessOnAFixtureDisc) {
  std::string disc = writeDiscFolder(KYRdefaultDisc());
  plat::Sandbox box;
  std::string out = box.scratch() + "/frames";
  std::string cmd = "'" + plat::programsDir() + "/Kyr4_1' --headless --prefix '" + box.prefix() + "' --disc '" +
                    disc + "' --frames 5 --frames-out '" + out + "' 2>'" + box.scratch() + "/err.txt'";
  EXPECT_EQ(std::system(cmd.c_str()), 0);
  for (int i = 1; i <= 5; i++) {
    char name[32];
    std::snprintf(name, sizeof name, "/frame%06d.png", i);
    EXPECT_TRUE(std::filesystem::exists(out + name)) << name;
  }
  std::string err, reg;
  ASSERT_TRUE(plat::readHostFile(box.scratch() + "/err.txt", err));
  EXPECT_NE(err.find("dialog 111"), std::string::npos) << err;
  ASSERT_TRUE(plat::readHostFile(box.prefix() + "/registry.txt", reg));
  EXPECT_NE(reg.find("GraphicBoardOption]"), std::string::npos);
  EXPECT_NE(reg.find("\"AlphaMode\"=dword:2"), std::string::npos) << reg;
  // A launcher cancelled from the command line ends with 1.
  cmd = "'" + plat::programsDir() + "/Kyr4_1' --headless --prefix '" + box.prefix() + "' --disc '" + disc +
        "' --dialog '111 key esc' 2>/dev/null";
  int rc = std::system(cmd.c_str());
  EXPECT_TRUE(WIFEXITED(rc) && WEXITSTATUS(rc) == 1) << rc;
  // A mistyped answer stops the run before it starts.
  cmd = "'" + plat::programsDir() + "/Kyr4_1' --headless --prefix '" + box.prefix() + "' --disc '" + disc +
        "' --dialog '111 jump 3' 2>/dev/null";
  rc = std::system(cmd.c_str());
  EXPECT_TRUE(WIFEXITED(rc) && WEXITSTATUS(rc) == 2) << rc;
  std::error_code ec;
  std::filesystem::remove_all(disc, ec);
}

// Stalls of the input track seen from outside: four ticks 8 ms late are paid back by
// the fourth, and a stall of 3 s gives one tick of 32 logic frames whose history keeps
// the lateness modulo the period.
TEST(Kyr4_1Program, StalledFramesShowInTheTicksTrace) {
  std::string disc = writeDiscFolder(KYRdefaultDisc());
  const struct {
    const char* track;
    std::vector<std::string> lines;  // from tick 12 on
  } kCases[] = {
      {"10 stall=40\n11 stall=40\n12 stall=40\n13 stall=40\n",
       {"tick 12 frames 1 lateness 0 0 0 8 0 0 0 0", "tick 13 frames 1 lateness 0 0 0 8 8 0 0 0",
        "tick 14 frames 1 lateness 0 0 0 8 8 8 0 0", "tick 15 frames 2 lateness 0 0 0 0 0 0 0 0",
        "tick 16 frames 1 lateness 0 0 0 0 0 0 0 0"}},
      {"10 stall=3000\n", {"tick 12 frames 32 lateness 0 0 0 24 0 0 0 0", "tick 13 frames 1 lateness 0 0 0 24 0 0 0 0"}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.track);
    plat::Sandbox box;
    std::string track = box.scratch() + "/track.txt", trace = box.scratch() + "/trace.txt", text;
    ASSERT_TRUE(plat::writeHostFile(track, c.track));
    std::string cmd = "'" + plat::programsDir() + "/Kyr4_1' --headless --prefix '" + box.prefix() + "' --disc '" +
                      disc + "' --frames 20 --input '" + track + "' --trace '" + trace + "' 2>/dev/null";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
    ASSERT_TRUE(plat::readHostFile(trace, text));
    // Each tick before the stalls ran one frame on time.
    EXPECT_EQ(text.rfind("tick 1 frames 1 lateness 0 0 0 0 0 0 0 0\n", 0), 0u) << text.substr(0, 300);
    size_t at = text.find("tick 12 ");
    ASSERT_NE(at, std::string::npos) << text;
    std::istringstream in(text.substr(at));
    for (const std::string& want : c.lines) {
      std::string line;
      std::getline(in, line);
      EXPECT_EQ(line, want);
    }
  }
  std::error_code ec;
  std::filesystem::remove_all(disc, ec);
}

TEST(AppFrame, TheLoopWaitsForEachTickAndEndsOnAScriptsQuit) {
  // The start-up script asks to quit in its fourth logic frame.
  KyrGame game(KyrDisc{KYRstartupScript(4), KYRdataTables(), KYRlauncherPicture()});
  countParts();
  uint32_t start = plat::clockMs();
  EXPECT_EQ(APPmain("-s"), 0);
  // One logic frame a tick, each drawn, the virtual clock 32 ms on each time; the
  // fourth ends before its drawing.
  EXPECT_EQ(gDraws, 3);
  EXPECT_EQ(gTerms, 1);
  EXPECT_EQ(plat::clockMs() - start, 4u * 32u);
  EXPECT_FALSE(isWindow(app.window));
  // The "s" switch gave way to the Secondary setting.
  EXPECT_FALSE(app.noSecondDisplay);
}

// The display starts through the renderer: its device is ready on the back buffer with
// a z-buffer, and the start-up's field of view and light reach it; the scripts' model
// and animation loads reach the model code.
TEST(AppFrame, DisplayStartsThroughTheRenderer) {
  KyrGame game;
  startGame();
  EXPECT_EQ(kyr::rdr::rdrState.ready, 1);
  ASSERT_TRUE(kyr::dgl::dglSlots[2].surface);
  EXPECT_EQ(kyr::dgl::dglSlots[1].surface->zbuffer, kyr::dgl::dglSlots[2].surface);
  EXPECT_EQ(kyr::rdr::rdrState.fov, 0.25f);
  EXPECT_EQ(kyr::rdr::rdrState.vpRight, 640);
  EXPECT_NEAR(kyr::lgt::lgtState.direction.y, 0.5f / std::sqrt(0.43f), 1e-6);
  EXPECT_NEAR(kyr::lgt::lgtState.ambientIntensity, 0.1732f, 1e-4);
  // The orbit and the placement stand at the start view: 20 units off the origin.
  const float pi = 3.14159265358979f;
  EXPECT_FLOAT_EQ(kyr::cam::camView.distance, 20);
  EXPECT_FLOAT_EQ(kyr::cam::camView.angles.x, pi / 6);
  EXPECT_FLOAT_EQ(kyr::cam::camView.orbitAngles.y, pi / 4);
  EXPECT_NEAR(kyr::mtx::MTXlength(kyr::rdr::rdrView.eye), 20, 1e-4);
  EXPECT_FLOAT_EQ(kyr::rdr::rdrView.angles.y, pi / 4);
  EXPECT_EQ(kyr::MDLload(1, "none.cxf"), 0);
  EXPECT_EQ(kyr::ANMload(1, "none.anm"), 0);
  EXPECT_FALSE(plat::debugLogHas("no display code"));
}
