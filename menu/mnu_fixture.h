#pragma once
// The menu started on the fixture disc for a test, without its message loop, and
// ticks with the mouse where a test wants it.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "menu/mnu.h"
#include "menu/tsk.h"
#include "platform/backend/headless/headless_clock.h"
#include "platform/backend.h"
#include "platform/drives.h"
#include "platform/mouse.h"
#include "platform/testing.h"
#include "platform/window.h"
#include "services/drive.h"
#include "tools/discs/menudisc.h"

struct MenuDisc {
  plat::Sandbox host;
  std::string path = write(host.scratch() + "/disc");
  static std::string write(const std::string& root) {
    std::string error;
    EXPECT_TRUE(MENUwriteDisc(root, &error)) << error;
    return root;
  }
};

class MenuTest : public ::testing::Test {
 protected:
  MenuDisc disc;
  plat::Sandbox sb{{disc.path}};
  void SetUp() override {
    MNUreset();
    plat::setModuleFileName("D:\\gpmenu\\GPmenu.exe");
  }
  // Start-up as MNUmain makes it, without the loop.
  void start() {
    ASSERT_TRUE(plat::setCurrentDir("D:\\gpmenu"));
    std::snprintf(MNUstate().menuFolder, sizeof MNUstate().menuFolder, "D:\\gpmenu");
    SYSinitDrives();
    ASSERT_TRUE(MNUcreateWindow(nullptr));
    ASSERT_EQ(MNUstart(), 1);
    MNUstate().running = 1;
    MNUstate().lastFrameTime = plat::clockMs();
  }
  // A new start within one test: the old window goes through its shutdown first.
  void restart() {
    if (plat::isWindow(MNUstate().window)) plat::destroyWindow(MNUstate().window);
    MNUreset();
  }
  void TearDown() override {
    if (plat::isWindow(MNUstate().window)) plat::destroyWindow(MNUstate().window);
  }
  // One tick 16 ms on, the mouse at (x, y) with these edge bits and idle time.
  static void tick(int x, int y, uint8_t edges = 0, uint32_t idle = 0) {
    plat::headless::advanceClock(16);
    MnuState& s = MNUstate();
    s.frameClock = plat::clockMs();
    TSKsetClock(s.frameClock);
    s.mouseX = x;
    s.mouseY = y;
    s.mouseEdges = edges;
    s.idleTime = idle;
    TSKexec();
  }
  // A click: pressed in one tick, released in the next.
  static void click(int x, int y) {
    tick(x, y, MNU_EDGE_LDOWN | MNU_EDGE_LHELD);
    tick(x, y, MNU_EDGE_LUP);
  }
};

// The program run on a test's disc with an input track: its exit code, standard
// error and --state-out file.
struct MenuRun {
  int code;
  std::string err, state;
};
inline MenuRun runGpmenu(const plat::Sandbox& sb, const std::string& disc, const std::string& track,
                            const std::string& args) {
  std::string dir = sb.scratch();
  plat::writeHostFile(dir + "/track.txt", track);
  std::string cmd = "'" + plat::programsDir() + "/GPmenu' --headless --prefix '" + sb.prefix() + "' --disc '" + disc +
                    "' --input '" + dir + "/track.txt' --state-out '" + dir + "/state.txt' " + args + " >/dev/null 2>'" +
                    dir + "/err.txt'";
  int st = std::system(cmd.c_str());
  MenuRun r{WIFEXITED(st) ? WEXITSTATUS(st) : -1, "", ""};
  plat::readHostFile(dir + "/err.txt", r.err);
  plat::readHostFile(dir + "/state.txt", r.state);
  return r;
}

// An input track's "at=X,Y" for a client point of the program's window, which has the
// place and frame of a test's menu window.
inline std::string clientAt(int x, int y) {
  static int ox = 0, oy = 0;
  static bool known = false;
  if (!known) {
    plat::WindowClass c;
    c.name = "CLIENT_PROBE";
    c.proc = plat::defWindowProc;
    plat::registerClass(c);
    plat::WinRect r{0, 0, 640, 480};
    uint32_t style = plat::WS_CAPTION | plat::WS_SYSMENU | plat::WS_MINIMIZEBOX;
    plat::adjustWindowRect(r, style);
    int w = r.right - r.left, h = r.bottom - r.top;
    plat::Hwnd probe = plat::createWindow(0, "CLIENT_PROBE", "", style, ((plat::screenWidth() - w) / 2 + 4) & ~7,
                                          (plat::screenHeight() - h) / 2, w, h, plat::Hwnd::None);
    plat::showWindow(probe, plat::SW_SHOW);
    plat::Point p{0, 0};
    plat::screenToClient(probe, p);
    plat::destroyWindow(probe);
    plat::unregisterClass("CLIENT_PROBE");
    ox = -p.x;
    oy = -p.y;
    known = true;
  }
  return "at=" + std::to_string(x + ox) + "," + std::to_string(y + oy);
}
