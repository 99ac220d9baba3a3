#include "menu/mnu.h"
#include "menu/mnu_fixture.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "menu/grpblt.h"
#include "menu/grpspr.h"
#include "platform/backend.h"
#include "platform/backend/headless/headless_clock.h"
#include "platform/backend/headless/headless_gdi.h"
#include "platform/backend/headless/headless_input.h"
#include "platform/backend/headless/headless_keyboard.h"
#include "platform/backend/headless/headless_windows.h"
#include "platform/drives.h"
#include "platform/gdi.h"
#include "platform/input.h"
#include "platform/keyboard.h"
#include "platform/backend/headless/headless_boxes.h"
#include "platform/registry.h"
#include "platform/testing.h"
#include "services/sound.h"
#include "tools/discs/menudisc.h"

namespace {

struct DiscDir {
  MenuDisc d;
  std::string path = d.path;
};

class Mnu : public MenuTest {};

TaskRecord* sprite(int priority, uint32_t flags, uint32_t list = 0) {
  TaskRecord* t = TSKcreateTail(nullptr, list);
  t->priority = priority;
  t->flags = flags;
  return t;
}

int runMenu() { return MNUmain(nullptr, nullptr, "", plat::SW_SHOWNORMAL); }

}  // namespace

TEST_F(Mnu, StartUpShowsTheCentredWindowWithClicksAndSong0) {
  plat::headless::setScreenSize(800, 600);
  start();
  plat::Hwnd w = MNUstate().window;
  EXPECT_EQ(plat::windowClassName(w), "TALVERO_MENU");
  EXPECT_EQ(plat::windowTitle(w), "Gramport menu version 2.00");
  EXPECT_EQ(plat::windowStyle(w), plat::WS_CAPTION | plat::WS_SYSMENU | plat::WS_MINIMIZEBOX | plat::WS_VISIBLE);
  // 646 x 505 outside: x = (77 + 4) & ~7, y = 47.
  plat::WinRect r = plat::windowRect(w);
  EXPECT_EQ(r.left, 80);
  EXPECT_EQ(r.top, 47);
  EXPECT_EQ(r.right - r.left, 646);
  EXPECT_EQ(r.bottom - r.top, 505);
  EXPECT_EQ(MNUstate().clickBank, 1);
  EXPECT_EQ(MNUstate().songStarted, 1);
  ASSERT_NE(GRPbank(kGrpBackBuffer), nullptr);
  EXPECT_EQ(GRPsurface(GRPbank(kGrpBackBuffer)->slot)->header.biBitCount, 16);
}

TEST_F(Mnu, OneShutdownWhicheverMessageComesFirst) {
  for (uint32_t first : {plat::WM_CLOSE, plat::WM_DESTROY}) {
    SCOPED_TRACE(first);
    MNUreset();
    start();
    plat::Hwnd w = MNUstate().window;
    if (first == plat::WM_CLOSE) {
      plat::sendMessage(w, plat::WM_CLOSE, 0, 0);  // destroys it too
    } else {
      plat::destroyWindow(w);
      plat::sendMessage(w, plat::WM_CLOSE, 0, 0);
    }
    EXPECT_FALSE(plat::isWindow(w));
    EXPECT_EQ(MNUstate().shutdowns, 1);
    EXPECT_EQ(MNUstate().running, 0);
    EXPECT_EQ(MNUframe(), 0);  // nothing runs after the shutdown
    EXPECT_EQ(MNUstate().ticks, 0u);
    plat::Msg m;
    EXPECT_FALSE(plat::getMessage(m, plat::Hwnd::None, 0, 0));
    EXPECT_EQ(m.wParam, 1u);
  }
}

TEST_F(Mnu, PacingOneTickPerFrameWithALateFrame) {
  start();
  MnuState& s = MNUstate();
  plat::headless::advanceClock(15);
  MNUframeStep();
  EXPECT_EQ(s.ticks, 0u);
  plat::headless::advanceClock(25);  // 40 ms since the last frame
  MNUframeStep();
  EXPECT_EQ(s.ticks, 1u);
  EXPECT_EQ(s.accumulator, 8u);
  plat::headless::advanceClock(8);
  MNUframeStep();
  EXPECT_EQ(s.ticks, 2u);
  EXPECT_EQ(s.accumulator, 0u);
}

// A stall in the second tick's input scan is time the menu drops: the frame after it
// runs one tick and keeps the rest of a tick only, while the idle time the tasks read
// has moved on by the whole stall.
TEST_F(Mnu, AStalledTickIsNotCaughtUp) {
  std::string err;
  ASSERT_TRUE(plat::headless::loadInputTrack("1 stall=500\n", &err)) << err;
  start();
  TSKinit();
  MnuState& s = MNUstate();
  const uint32_t ticks[] = {1, 2, 3, 4}, kept[] = {0, 0, 4, 4}, idle[] = {16, 32, 548, 564};
  for (int i = 0; i < 4; i++) {
    SCOPED_TRACE(i);
    plat::headless::advanceClock(16);
    MNUframeStep();
    EXPECT_EQ(s.ticks, ticks[i]);
    EXPECT_EQ(s.accumulator, kept[i]);
    EXPECT_EQ(s.idleTime, idle[i]);
  }
}

TEST_F(Mnu, MouseEdgesAndIdleTime) {
  std::string err;
  ASSERT_TRUE(plat::headless::loadInputTrack("0 at=10,10 +LMB\n2 -LMB\n3 +RMB\n4 -RMB\n6 at=700,10\n", &err)) << err;
  start();
  TSKinit();  // no pages: the title screen would take the click
  MnuState& s = MNUstate();
  // The buttons come through the mouse hook as the messages flow: a tick sees the
  // track's previous frame; the cursor it reads at once.
  const uint8_t want[] = {0, MNU_EDGE_LDOWN | MNU_EDGE_LHELD, MNU_EDGE_LHELD, MNU_EDGE_LUP,
                          MNU_EDGE_RDOWN | MNU_EDGE_RHELD, MNU_EDGE_RUP, 0, 0};
  const uint32_t idle[] = {0, 0, 0, 16, 0, 16, 0, 16};
  for (int i = 0; i < 8; i++) {
    SCOPED_TRACE(i);
    plat::headless::advanceClock(16);
    // Messages of the track's frame reach the window system as the loop looks.
    plat::Msg m;
    while (plat::peekMessage(m, plat::Hwnd::None, 0, 0, plat::PM_REMOVE)) plat::dispatchMessage(m);
    MNUframeStep();
    EXPECT_EQ(s.mouseEdges, want[i]);
    EXPECT_EQ(s.idleTime, idle[i]);
  }
  EXPECT_EQ(s.mouseX, -100);  // left the window: a move like any other
}

TEST_F(Mnu, DrawListOfVisibleAndJustHiddenRecordsSortedByPriority) {
  start();
  TSKinit();
  TaskRecord* a = sprite(5, TSK_VISIBLE);
  TaskRecord* b = sprite(1, TSK_VISIBLE);
  TaskRecord* c = sprite(3, 0);
  TaskRecord* d = sprite(1, TSK_VISIBLE, 2);
  TaskRecord* e = sprite(0, TSK_VISIBLE, 3);
  c->lastFlags = TSK_VISIBLE;  // just hidden: once more
  TSKcontrol(TSKC_HIDE, 3);
  MNUbuildDrawList();
  MNUsortDrawList();
  TaskRecord* const* l = MNUdrawList();
  std::vector<TaskRecord*> got;
  for (; *l; l++) got.push_back(*l);
  EXPECT_EQ(got, (std::vector<TaskRecord*>{b, d, c, a}));
  EXPECT_EQ(c->lastFlags, 0u);
  EXPECT_EQ(e->lastFlags, 0u);  // its list is hidden: not walked
  MNUbuildDrawList();
  got.clear();
  for (l = MNUdrawList(); *l; l++) got.push_back(*l);
  EXPECT_EQ(got.size(), 3u);
}

TEST_F(Mnu, QuitRequestDestroysTheWindowAtTheNextFrame) {
  start();
  MNUstate().quitRequest = 1;
  MNUstate().accumulator = 16;
  EXPECT_EQ(MNUframe(), 1);
  EXPECT_FALSE(plat::isWindow(MNUstate().window));
  EXPECT_EQ(MNUstate().shutdowns, 1);
}

TEST_F(Mnu, PaintCopiesThePaintRectangleFromTheBackBuffer) {
  start();
  plat::Hwnd w = MNUstate().window;
  plat::GdiDc* dc = GRPwindowDc();
  ASSERT_NE(dc, nullptr);
  // Bank 1 filled white from a white image.
  plat::RgbQuad white[256];
  std::memset(white, 0xFF, sizeof white);
  std::vector<uint8_t> px(size_t(GRProwBytes(640, 8)) * 480, 0);
  std::vector<uint8_t> gmp = GRPwriteGmp(640, 480, 8, white, px.data());
  ASSERT_TRUE(plat::writeHostFile(sb.driveC() + "/white.gmp", std::string(gmp.begin(), gmp.end())));
  ASSERT_TRUE(GRPloadGridBank(2, "C:\\white.gmp", {}, 0, 0));
  GRPblt(GRPbank(kGrpBackBuffer)->slot, 0, 0, GRPbank(2)->slot, 0, 0, 640, 480, 0);
  plat::WinRect r{10, 20, 30, 40};
  plat::invalidateRect(w, &r);
  plat::updateWindow(w);
  EXPECT_EQ(plat::windowPixel(w, 10, 20), 0xF8F8F8u);
  EXPECT_EQ(plat::windowPixel(w, 29, 39), 0xF8F8F8u);
  EXPECT_EQ(plat::windowPixel(w, 30, 39), 0u);
  // While a movie plays the movie's rectangle is left alone.
  MNUstate().moviePlaying = 1;
  plat::invalidateRect(w, nullptr);
  plat::updateWindow(w);
  EXPECT_EQ(plat::windowPixel(w, 0, 0), 0xF8F8F8u);
  EXPECT_EQ(plat::windowPixel(w, kMnuMovieX, kMnuMovieY), 0u);
  EXPECT_EQ(plat::windowPixel(w, kMnuMovieX + kMnuMovieW, kMnuMovieY), 0xF8F8F8u);
  EXPECT_EQ(plat::sendMessage(w, plat::WM_SYSCOMMAND, plat::SC_SCREENSAVE, 0), 0);
}

TEST_F(Mnu, DisplayChangeCentresTheWindowAgain) {
  start();
  plat::Hwnd w = MNUstate().window;
  plat::headless::setScreenSize(1024, 768);
  plat::sendMessage(w, plat::WM_DISPLAYCHANGE, 16, 0);
  plat::WinRect r = plat::windowRect(w);
  EXPECT_EQ(r.left, (((1024 - 646) / 2 + 4) & ~7));
  EXPECT_EQ(r.top, (768 - 505) / 2);
  plat::headless::setScreenSize(320, 200);  // smaller than the window: at 0, 0
  plat::sendMessage(w, plat::WM_DISPLAYCHANGE, 16, 0);
  r = plat::windowRect(w);
  EXPECT_EQ(r.left, 0);
  EXPECT_EQ(r.top, 0);
  EXPECT_EQ(plat::greyedSystemMenuItems(w), (std::vector<int>{0, 4, 0, 4}));
  EXPECT_TRUE(plat::isWindowVisible(w));
}

TEST_F(Mnu, ActivationRealisesThePaletteOnceAndRepaints) {
  plat::headless::setScreenDepth(8);  // palettes matter on 8-bit displays only
  start();
  plat::Hwnd w = MNUstate().window;
  size_t before = plat::headless::realizedPalettes().size();
  plat::sendMessage(w, plat::WM_ACTIVATEAPP, 1, 0);
  ASSERT_EQ(plat::headless::realizedPalettes().size(), before + 1);
  EXPECT_FALSE(plat::headless::realizedPalettes().back().forceBackground);
  EXPECT_EQ(MNUstate().paletteRefresh, 0);
  // With no request pending the foreground window leaves it to the default.
  plat::sendMessage(w, plat::WM_QUERYNEWPALETTE, 0, 0);
  EXPECT_EQ(plat::headless::realizedPalettes().size(), before + 1);
  plat::sendMessage(w, plat::WM_USER, 0, 0);  // a movie starts: 0, then 1
  ASSERT_EQ(plat::headless::realizedPalettes().size(), before + 3);
  EXPECT_TRUE(plat::headless::realizedPalettes().back().forceBackground);
}

TEST(MnuMachine, DetectedFromTheMachineDescription) {
  struct Case {
    const char* bus, *bios, *computer, *machine, *setup;
    int subtype, want;
  } cases[] = {
      {"c98", "", "", "", "", 0, MNU_MACHINE_PC98},
      {"Isa", "NEC", "", "", "", 0, MNU_MACHINE_PCAT},
      {"", "AMI", "", "", "", 0, MNU_MACHINE_PCAT},
      {"", "nec", "other", "", "", 0, MNU_MACHINE_PC98},
      {"", "NEC", "NEC PC-9801/9821", "other", "", 0, MNU_MACHINE_PCAT},
      {"", "NEC", "nec pc-9801/9821", "IBM PC/AT", "other", 0, MNU_MACHINE_PC98},
      {"", "NEC", "NEC PC-9801/9821", "IBM PC/AT", "NEC PC-9800 ｼﾘｰｽﾞ", 0xD01, MNU_MACHINE_PC98},
      {"", "NEC", "NEC PC-9801/9821", "IBM PC/AT", "NEC PC-9800 ｼﾘｰｽﾞ", 0x0000, MNU_MACHINE_PCAT},
      {"", "NEC", "NEC PC-9801/9821", "IBM PC/AT", "NEC PC-9800 ｼﾘｰｽﾞ", 0x0100, MNU_MACHINE_UNKNOWN},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want * 100 + c.subtype);
    plat::Sandbox sb;
    plat::HKey k;
    ASSERT_EQ(plat::regCreateKey(plat::HKEY_LOCAL_MACHINE, "Enum\\Root\\*PNP0C01\\0000", &k, nullptr), plat::REG_OK);
    const char* values[][2] = {{"BusType", c.bus}, {"BIOSName", c.bios}, {"ComputerName", c.computer},
                               {"MachineType", c.machine}, {"SetupMachineType", c.setup}};
    for (auto& v : values)
      if (*v[1]) plat::regSetValue(k, v[0], plat::REG_SZ, v[1], uint32_t(std::strlen(v[1]) + 1));
    plat::regCloseKey(k);
    plat::headless::setKeyboardSubtype(c.subtype);
    MNUreset();
    MNUdetectMachine();
    EXPECT_EQ(MNUstate().machineType, c.want);
  }
  plat::Sandbox none;  // no key: every string empty, and the BIOS is not NEC's
  MNUdetectMachine();
  EXPECT_EQ(MNUstate().machineType, MNU_MACHINE_PCAT);
}

TEST_F(Mnu, ARunEndsThroughTheNormalShutdown) {
  plat::setFrameLimit(5);
  EXPECT_EQ(runMenu(), 1);
  EXPECT_EQ(MNUstate().shutdowns, 1);
  EXPECT_EQ(MNUstate().clickBank, 1);
  EXPECT_EQ(MNUstate().songStarted, 1);
  EXPECT_GE(MNUstate().ticks, 4u);
  EXPECT_TRUE(plat::headless::shownBoxes().empty());
  EXPECT_EQ(plat::currentDir(), "D:\\gpmenu");
}

TEST_F(Mnu, FromTheHardDiskTheCdBoxAndCancelLeavesNoWindow) {
  plat::setModuleFileName("C:\\gpmenu\\GPmenu.exe");
  plat::headless::queueAnswer(plat::IDCANCEL);
  EXPECT_EQ(runMenu(), 0);
  ASSERT_EQ(plat::headless::shownBoxes().size(), 1u);
  EXPECT_EQ(plat::headless::shownBoxes()[0].caption, "Gramport menu version 2.00");
  EXPECT_EQ(plat::headless::shownBoxes()[0].style, plat::MB_OKCANCEL | plat::MB_ICONQUESTION | plat::MB_SYSTEMMODAL);
  EXPECT_EQ(plat::mainWindow(), plat::Hwnd::None);
  EXPECT_EQ(MNUstate().shutdowns, 0);
}

TEST_F(Mnu, AnotherWindowOfEitherClassEndsItSilently) {
  for (const char* cls : {"TALVERO_GAME", "TALVERO_MENU"}) {
    SCOPED_TRACE(cls);
    plat::headless::resetWindows();
    plat::WindowClass c;
    c.name = cls;
    c.proc = plat::defWindowProc;
    plat::registerClass(c);
    ASSERT_NE(plat::createWindow(0, cls, "", 0, 0, 0, 640, 480, plat::Hwnd::None), plat::Hwnd::None);
    EXPECT_EQ(runMenu(), 0);
    EXPECT_TRUE(plat::headless::shownBoxes().empty());
    EXPECT_EQ(MNUstate().window, plat::Hwnd::None);
  }
  EXPECT_EQ(MNUmain(nullptr, reinterpret_cast<void*>(1), "", 1), 0);  // a previous instance
}

// The program as a person runs it.
namespace {
struct ProgramRun {
  int code;
  std::string err;
  int shutdowns;
};
ProgramRun gpmenu(const plat::Sandbox& sb, const std::string& args) {
  std::string errFile = sb.scratch() + "/err.txt";
  std::string cmd = "GP25_DEBUG=1 '" + plat::programsDir() + "/GPmenu' --headless --prefix '" + sb.prefix() + "' " + args +
                    " >/dev/null 2>'" + errFile + "'";
  int st = std::system(cmd.c_str());
  ProgramRun r{WIFEXITED(st) ? WEXITSTATUS(st) : -1, "", 0};
  plat::readHostFile(errFile, r.err);
  for (size_t at = r.err.find("MNUshutdown"); at != std::string::npos; at = r.err.find("MNUshutdown", at + 1))
    r.shutdowns++;
  return r;
}
}  // namespace

TEST(GPmenu, HeadlessRunsOfTheProgram) {
  DiscDir disc;
  plat::Sandbox sb;
  ProgramRun r = gpmenu(sb, "--disc '" + disc.path + "' --frames 5 --frames-out '" + sb.scratch() + "/frames'");
  EXPECT_EQ(r.code, 1) << r.err;
  EXPECT_EQ(r.shutdowns, 1) << r.err;
  EXPECT_EQ(r.err.find("box"), std::string::npos) << r.err;
  // Esc in the track: one shutdown, the same ending.
  ASSERT_TRUE(plat::writeHostFile(sb.scratch() + "/esc.txt", "3 +ESCAPE\n"));
  r = gpmenu(sb, "--disc '" + disc.path + "' --input '" + sb.scratch() + "/esc.txt'");
  EXPECT_EQ(r.code, 1) << r.err;
  EXPECT_EQ(r.shutdowns, 1) << r.err;
  // Another program's window of either class: it ends at once, silently.
  for (const char* cls : {"TALVERO_GAME", "TALVERO_MENU"}) {
    plat::WindowClass c;
    c.name = cls;
    c.proc = plat::defWindowProc;
    plat::registerClass(c);
    plat::Hwnd other = plat::createWindow(0, cls, "", 0, 0, 0, 640, 480, plat::Hwnd::None);
    r = gpmenu(sb, "--disc '" + disc.path + "' --frames 5");
    EXPECT_EQ(r.code, 0) << cls << r.err;
    EXPECT_EQ(r.shutdowns, 0) << cls;
    EXPECT_EQ(r.err.find("box"), std::string::npos) << r.err;
    plat::destroyWindow(other);
  }
  // From the hard disk: the CD box, Cancel, exit code 0.
  ASSERT_TRUE(plat::writeHostFile(sb.driveC() + "/gpmenu/GPmenu.wlk", "x"));
  r = gpmenu(sb, "--exe 'C:\\gpmenu\\GPmenu.exe' --answer cancel");
  EXPECT_EQ(r.code, 0);
  EXPECT_NE(r.err.find("Gramport menu version 2.00"), std::string::npos) << r.err;
}

// The song plays when a page's picture cannot be opened and the box's Cancel ends
// the menu: the music's thread is stopped before the exit handlers run (under the
// sanitizers a write into freed memory would end the run otherwise).
TEST(GPmenu, AFatalBoxWhileTheSongPlaysEndsTheProgramCleanly) {
  DiscDir disc;
  plat::Sandbox sb;
  ASSERT_TRUE(std::filesystem::remove(disc.path + "/gpmenu/wall.gcs"));
  ASSERT_TRUE(plat::writeHostFile(sb.scratch() + "/click.txt", "2 at=5,5 +LMB\n4 -LMB\n"));
  ProgramRun r = gpmenu(sb, "--disc '" + disc.path + "' --input '" + sb.scratch() + "/click.txt' --frames 400");
  EXPECT_EQ(r.code, 1) << r.err;
  EXPECT_NE(r.err.find("wall.gcs"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos) << r.err;
}

TEST(GPmenu, OpensTheRealWindowUnderX) {
  plat::XDisplay x;
  GP25_START_XVFB(x);
  DiscDir disc;
  plat::Sandbox sb;
  std::string errFile = sb.scratch() + "/err.txt";
  // The window system's libraries keep memory to the end: no leak check for this run.
  std::string cmd = "env -u GP25_BACKEND DISPLAY='" + x.name() +
                    "' SDL_AUDIODRIVER=dummy ASAN_OPTIONS=detect_leaks=0 GP25_DEBUG=1 '" +
                    plat::programsDir() + "/GPmenu' --windowed --prefix '" + sb.prefix() + "' --disc '" + disc.path +
                    "' --frames 10 >/dev/null 2>'" + errFile + "'";
  int st = std::system(cmd.c_str());
  std::string err;
  plat::readHostFile(errFile, err);
  ASSERT_TRUE(WIFEXITED(st)) << err;
  EXPECT_EQ(WEXITSTATUS(st), 1) << err;
  EXPECT_EQ(err.find("no window system"), std::string::npos) << err;
}

// The real-window runs, without a window manager and under openbox.
class GPmenuInWindow : public ::testing::TestWithParam<bool> {};

// In a real window: a 10 ms click passes the title screen (the menu reads its button
// once a tick, and the press and the release come between two reads), and SIGTERM
// ends the menu as closing its window does.
TEST_P(GPmenuInWindow, TakesATenMillisecondClickAndEndsOnSigterm) {
  plat::XDisplay x(GetParam());
  GP25_START_XVFB(x);
  DiscDir disc;
  plat::Sandbox sb;
  std::string state = sb.scratch() + "/state.txt";
  plat::DisplayProgram p(x.name(), "env SDL_AUDIODRIVER=dummy ASAN_OPTIONS=detect_leaks=0 '" + plat::programsDir() +
                                       "/GPmenu' --windowed --prefix '" + sb.prefix() + "' --disc '" + disc.path +
                                       "' --state-out '" + state + "' 2>/dev/null");
  // The title screen would pass by itself after 4 s: the click comes well before.
  ASSERT_TRUE(p.xdotool("search --sync --onlyvisible --pid %PID . mousemove --window %1 5 5 sleep 0.3 "
                        "mousedown 1 sleep 0.01 mouseup 1 sleep 0.4"))
      << "xdotool is missing (./scripts/deps.sh) or the window did not show";
  kill(p.pid(), SIGTERM);
  int status = 0, ms = 0;
  ASSERT_TRUE(p.waitEnd(5000, &status, &ms));
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;  // the menu's own end
  RecordProperty("sigterm_ms", ms);
  std::string s;
  ASSERT_TRUE(plat::readHostFile(state, s));
  EXPECT_NE(s.find("list 1 shown"), std::string::npos) << s;  // the top page (perhaps still fading in)
}

INSTANTIATE_TEST_SUITE_P(RealWindow, GPmenuInWindow, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "UnderOpenbox" : "Bare"; });

TEST_F(Mnu, StateTextListsTheListsAndTheRecordsOfLists1To8) {
  TSKinit();
  TSKcontrol(TSKC_SHOW, 1);
  TSKcontrol(TSKC_PAUSE, 2);
  TSKcontrol(TSKC_HIDE, 2);
  TaskRecord* t = TSKcreateTail(nullptr, 3);
  ASSERT_NE(t, nullptr);
  t->index = 4;
  t->cell = 2u << 16 | 7;
  t->buttonFlags = 0x11;
  t->x = 100 << 16 | 0x8000;
  t->y = 50 << 16;
  TSKcreateTail(nullptr, 9);  // past list 8: not listed
  std::string text = MNUstateText();
  EXPECT_NE(text.find("list 0 "), std::string::npos);
  EXPECT_NE(text.find("list 1 shown running\n"), std::string::npos) << text;
  EXPECT_NE(text.find("list 2 hidden paused\n"), std::string::npos) << text;
  EXPECT_NE(text.find("list 19 "), std::string::npos);
  char rec[96];
  std::snprintf(rec, sizeof rec, "rec 3 4 cell 2:7 flags %X buttons 11 at 100,50\n", unsigned(t->flags));
  EXPECT_NE(text.find(rec), std::string::npos) << text;
  EXPECT_EQ(text.find("rec 9"), std::string::npos);
}
