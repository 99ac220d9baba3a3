#pragma once
// The menu started on the fixture disc for a test, without its message loop, and
// ticks with the mouse where a test wants it.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "menu/mnu.h"
#include "menu/tsk.h"
#include "platform/clock.h"
#include "platform/drives.h"
#include "platform/testing.h"
#include "platform/window.h"
#include "services/drive.h"
#include "tools/menudisc.h"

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
