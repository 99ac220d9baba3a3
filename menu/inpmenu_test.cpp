#include "menu/inpmenu.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/backend/headless/headless_input.h"
#include "platform/clock.h"
#include "platform/input.h"
#include "platform/testing.h"
#include "platform/timer.h"
#include "platform/window.h"

namespace {

plat::LResult quietProc(plat::Hwnd w, uint32_t m, plat::WParam wp, plat::LParam lp) {
  return plat::defWindowProc(w, m, wp, lp);
}

class InpMenu : public ::testing::Test {
 protected:
  void start(const char* windows, const std::string& track) {
    if (windows)
      setenv("GP25_WINDOWS", windows, 1);
    else
      unsetenv("GP25_WINDOWS");
    plat::WindowClass c;
    c.name = "TALVERO_MENU";
    c.proc = quietProc;
    plat::registerClass(c);
    window = plat::createWindow(0, "TALVERO_MENU", "menu", plat::WS_POPUP, 0, 0, 640, 480, plat::Hwnd::None);
    plat::showWindow(window, plat::SW_SHOW);
    std::string err;
    ASSERT_TRUE(plat::headless::loadInputTrack(track, &err)) << err;
    ASSERT_EQ(INPmenuInit(window), 1);
  }
  void TearDown() override {
    INPmenuTerm();
    INPsetTracking(1);
    unsetenv("GP25_WINDOWS");
  }
  // One menu tick: the track's next frame, its messages dispatched, 16 ms of timers,
  // the key scan.
  void tick() {
    plat::inputFrame();
    plat::Msg m;
    uint32_t until = plat::clockMs() + 16;
    while (true) {
      while (plat::peekMessage(m, plat::Hwnd::None, 0, 0, plat::PM_REMOVE)) plat::dispatchMessage(m);
      if (int32_t(until - plat::clockMs()) <= 0) break;
      plat::waitMessageUntil(until);
    }
    INPscanKeys();
  }
  bool key(int entry) { return INPmenuKeys()[entry] == 0x80; }
  plat::Sandbox sb;
  plat::Hwnd window = plat::Hwnd::None;
};

}  // namespace

TEST_F(InpMenu, JoystickThresholdsAndThePoll) {
  // Stick 1 with two axes and 12 buttons; stick 2 with one axis.
  start(nullptr,
        "0 joy0.buttons=12 joy1.axes=1 joy0.x=16382 joy0.y=49150 +joy0.b0 +joy0.b8 +joy0.b9 joy1.x=50000 joy1.y=0\n"
        "1 joy0.x=16383 joy0.y=49149 -joy0.b0 joy1.x=0\n");
  const InpMenuJoy& j = INPmenuJoystick(0);
  EXPECT_EQ(j.present, 12);
  EXPECT_EQ(j.axes, 6);
  EXPECT_EQ(j.xLow, 16383u);
  EXPECT_EQ(j.xHigh, 3u * 16383);
  EXPECT_EQ(INPmenuJoystick(1).axes, 1);
  tick();
  EXPECT_TRUE(key(INPM_JOY1 + 0));   // left
  EXPECT_FALSE(key(INPM_JOY1 + 1));
  EXPECT_FALSE(key(INPM_JOY1 + 2));
  EXPECT_TRUE(key(INPM_JOY1 + 3));   // down
  EXPECT_TRUE(key(INPM_JOY1 + 4));   // button 1
  EXPECT_TRUE(key(INPM_JOY1 + 12));  // button 9
  EXPECT_FALSE(key(INPM_JOY1 + 13)); // a tenth button has no entry
  EXPECT_TRUE(key(INPM_JOY2 + 1));   // one axis: right only, its y is not read
  EXPECT_FALSE(key(INPM_JOY2 + 2));
  // The poll runs on: the next frame's values arrive without another set-up.
  tick();
  for (int e = INPM_JOY1; e < INPM_JOY1 + 4; e++) EXPECT_FALSE(key(e)) << e;
  EXPECT_FALSE(key(INPM_JOY1 + 4));
  EXPECT_TRUE(key(INPM_JOY1 + 12));
  EXPECT_TRUE(key(INPM_JOY2 + 0));
  EXPECT_FALSE(key(INPM_JOY2 + 1));
}

TEST_F(InpMenu, AbsentSticksLeaveTheirEntriesAndThePollStopsWithTerm) {
  start(nullptr, "0 joys=0\n");
  EXPECT_EQ(INPmenuJoystick(0).present, 255);
  EXPECT_EQ(INPmenuJoystick(1).present, 255);
  tick();
  for (int e = INPM_JOY1; e <= 302; e++) EXPECT_FALSE(key(e)) << e;
  INPmenuTerm();
  // No timer is left: a wait finds nothing due.
  uint32_t at = 0;
  EXPECT_FALSE(plat::timers::nextDue(at));
}

TEST_F(InpMenu, TheCursorOutsideTheWindowReadsMinusHundred) {
  start(nullptr, "0 at=100,50\n1 at=-5,10\n2 at=639,480\n3 at=639,479\n");
  InpMenuMouse m{};
  const int32_t want[][2] = {{100, 50}, {-100, -100}, {-100, -100}, {639, 479}};
  for (const auto& w : want) {
    tick();
    INPreadMouse(&m);
    EXPECT_EQ(m.x, w[0]);
    EXPECT_EQ(m.y, w[1]);
  }
  EXPECT_EQ(m.screenX, 639);
  // Scale ranges, when a caller sets them.
  m.rangeX = 320;
  m.rangeY = 240;
  INPreadMouse(&m);
  EXPECT_EQ(m.x, 319);
  EXPECT_EQ(m.y, 239);
}

TEST_F(InpMenu, HookOnWindows98WithTheTrackingSwitch) {
  start("98", "0 at=10,10 +LMB +Z\n1 -LMB +RMB\n2 -RMB\n3 +LMB\n4 -LMB\n");
  EXPECT_EQ(INPmenuPlatform(), INPM_WIN9X);
  tick();
  EXPECT_EQ(INPmenuButtons(), INPM_BIT_LEFT);
  EXPECT_TRUE(key(INPM_LBUTTON));
  EXPECT_TRUE(key(0x2C));  // Z by its DirectInput code
  EXPECT_FALSE(key(0));
  tick();
  EXPECT_EQ(INPmenuButtons(), INPM_BIT_RIGHT);
  EXPECT_TRUE(key(INPM_RBUTTON));
  EXPECT_FALSE(key(INPM_LBUTTON));
  tick();
  EXPECT_EQ(INPmenuButtons(), 0);
  INPsetTracking(0);
  tick();
  EXPECT_EQ(INPmenuButtons(), 0);  // a press while tracking is off is not seen
  INPsetTracking(1);
  tick();
  EXPECT_EQ(INPmenuButtons(), 0);
}

TEST_F(InpMenu, KeyStateOnWindowsNt) {
  start("nt4", "0 +LMB +MMB\n1 -LMB -MMB\n");
  EXPECT_EQ(INPmenuPlatform(), INPM_NT);
  tick();
  EXPECT_EQ(INPmenuButtons(), INPM_BIT_LEFT | INPM_BIT_MIDDLE);
  EXPECT_FALSE(key(INPM_LBUTTON));  // the entries follow the bits a tick later
  INPscanKeys();
  EXPECT_TRUE(key(INPM_LBUTTON));
  tick();
  EXPECT_EQ(INPmenuButtons(), 0);
}
