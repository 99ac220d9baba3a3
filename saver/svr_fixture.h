#pragma once
// For the saver's tests: a fresh headless platform, the saver's task lists on a
// window of a given size, a reference of the random generator, and records placed
// in a state.
#include <gtest/gtest.h>

#include <memory>

#include "engine/mth.h"
#include "platform/backend/headless/headless_gdi.h"
#include "platform/backend/headless/headless_windows.h"
#include "platform/font.h"
#include "platform/gdi.h"
#include "platform/testing.h"
#include "platform/window.h"
#include "saver/svr.h"
#include "saver/svrart.h"
#include "saver/svrpanel.h"
#include "saver/svrwalk.h"
#include "tools/writers/imgwriter.h"

// The generator as the saver's build defines it.
struct RefRand {
  uint32_t seed;
  uint32_t operator()(int32_t n) {
    seed = seed * 1103515245u + 12345u;
    uint32_t m = n > 0 ? uint32_t(n) & 0xFFFF : 0;
    return m ? ((seed >> 16) & 0xFFFF) % m : 0;
  }
};

class SaverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sandbox = std::make_unique<plat::Sandbox>();
    plat::setFakeFonts(true);
    SVRsetResourceFolder("");
    SVRresetPanelText();
    svrSettings = SvrSettings{};
    std::snprintf(svrSettings.face, sizeof svrSettings.face, "%s", "ＭＳ ゴシック");
    window(640, 480);
  }
  void TearDown() override {
    plat::setFakeFonts(false);
    sandbox.reset();
  }
  // The task lists on a client and screen of w x h.
  void window(int w, int h) {
    svrClient = {0, 0, w, h};
    svrScreenW = w;
    svrScreenH = h;
    SVRconfigureTasks();
    TSKinit();
  }
  // A walker record of list 0 in a state.
  TaskRecord* walker(TaskFunc state, int x, int y, int scale = 100, int steps = 10) {
    TaskRecord* r = TSKcreateTail(state, 0);
    SvrTask& t = SVRtask(r);
    t = SvrTask{};
    t.x = x;
    t.y = y;
    t.scale = uint16_t(scale);
    t.steps = uint16_t(steps);
    t.dx = t.dy = 8;
    t.seq = 8;
    t.frame = kSvrSequences[8];
    return r;
  }
  void seed(uint32_t s) {
    SVRsetSeed(s);
    ref.seed = s & 0xFFFF;
  }
  std::unique_ptr<plat::Sandbox> sandbox;
  RefRand ref{1};
};

#include "platform/profile.h"

// The saver's window on a screen of w x h, with the walker count and message switch
// in the INI file; its procedure runs the saver.
inline plat::Hwnd openSaver(int w, int h, int count, int message) {
  plat::writePrivateProfileString(kSvrSection, SVRkeyCount(), std::to_string(count), kSvrIni);
  plat::writePrivateProfileString(kSvrSection, SVRkeySwitch(), std::to_string(message), kSvrIni);
  plat::headless::resetWindows();
  plat::headless::resetGdi();
  plat::headless::setScreenSize(w, h);
  svrClient = {0, 0, w, h};
  plat::registerClass({"WindowsScreenSaverClass", 0, ScreenSaverProc, 0, false});
  plat::Hwnd win = plat::createWindow(0, "WindowsScreenSaverClass", "Frnquo", plat::WS_POPUP, 0, 0, w, h,
                                      plat::Hwnd::None);
  plat::setWindowImageSize(win, w, h);
  return win;
}
