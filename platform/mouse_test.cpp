/*
 * Checks the mouse hook and the mapping from screen points to windows by feeding scripted input
 * through the headless window queue. The window procedure and the hook log what reaches them in
 * shared vectors, which outlast a test, so the hook tests clear them first. gHookAnswer decides
 * whether the hook swallows a message.
 */
#include "platform/mouse.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/backend/headless/headless_input.h"
#include "platform/backend/headless/headless_windows.h"
#include "platform/input.h"
#include "platform/testing.h"

using namespace plat;

namespace {

std::vector<uint32_t> gProcSaw, gHookSaw;
LResult gHookAnswer = 0;

LResult proc(Hwnd w, uint32_t m, WParam wp, LParam lp) {
  if (m >= WM_MOUSEMOVE && m <= WM_MBUTTONUP) gProcSaw.push_back(m);
  return defWindowProc(w, m, wp, lp);
}

LResult hook(int code, WParam message, LParam info) {
  auto* s = reinterpret_cast<const MouseHookStruct*>(info);
  // The x position goes in the high half: WM_LBUTTONDOWN at x 7 is logged as 0x00070201. Moves are
  // not logged but still get gHookAnswer.
  if (code == 0 && message != WM_MOUSEMOVE) gHookSaw.push_back(uint32_t(message) | uint32_t(s->pt.x) << 16);
  return gHookAnswer;
}

Hwnd makeWindow(const char* cls, bool show) {
  WindowClass c;
  c.name = cls;
  c.proc = proc;
  registerClass(c);
  Hwnd w = createWindow(0, cls, "", WS_POPUP, 0, 0, 640, 480, Hwnd::None);
  if (show) showWindow(w, SW_SHOW);
  return w;
}

// The hook is asked at dispatch, so neither log fills until the queue is drained.
void drain() {
  Msg m;
  while (peekMessage(m, Hwnd::None, 0, 0, PM_REMOVE)) dispatchMessage(m);
}

}  // namespace

TEST(Mouse, TheHookSeesButtonsBeforeTheWindowAndMaySwallowThem) {
  Sandbox sb;
  makeWindow("HOOKED", true);
  gProcSaw.clear();
  gHookSaw.clear();
  uintptr_t h = hookMouse(hook);
  ASSERT_NE(h, 0u);
  EXPECT_EQ(hookMouse(hook), 0u);  // one at a time
  ASSERT_TRUE(headless::loadInputTrack("0 at=7,9 +LMB\n1 -LMB\n2 +RMB\n", nullptr));
  inputFrame();
  drain();
  gHookAnswer = 1;
  inputFrame();
  drain();
  EXPECT_TRUE(unhookMouse(h));
  EXPECT_FALSE(unhookMouse(h));
  inputFrame();
  drain();
  EXPECT_EQ(gHookSaw, (std::vector<uint32_t>{WM_LBUTTONDOWN | 7 << 16, WM_LBUTTONUP | 7 << 16}));
  // The button release is absent because the hook answered 1 by then; the right button came after
  // the unhooking, so only the procedure saw it.
  EXPECT_EQ(gProcSaw, (std::vector<uint32_t>{WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_RBUTTONDOWN}));
}

TEST(Mouse, AFreshRunForgetsAHookLeftIn) {
  Sandbox sb;
  gHookSaw.clear();
  gHookAnswer = 1;
  ASSERT_NE(hookMouse(hook), 0u);
  // The hook is deliberately left in here; hookMouse would refuse the later one if the reset did
  // not drop it.
  headless::resetWindows();
  makeWindow("FRESH", true);
  gProcSaw.clear();
  ASSERT_TRUE(headless::loadInputTrack("0 at=5,5 +LMB\n", nullptr));
  inputFrame();
  drain();
  // The old hook neither sees nor swallows the click, and a new one goes in.
  EXPECT_TRUE(gHookSaw.empty());
  EXPECT_EQ(gProcSaw, (std::vector<uint32_t>{WM_MOUSEMOVE, WM_LBUTTONDOWN}));
  uintptr_t h = hookMouse(hook);
  EXPECT_NE(h, 0u);
  EXPECT_TRUE(unhookMouse(h));
  // The first hook test expects to start with a hook that lets messages through.
  gHookAnswer = 0;
}

TEST(Mouse, TheWindowUnderTheCursor) {
  Sandbox sb;
  Hwnd w = makeWindow("UNDER", false);
  EXPECT_EQ(windowFromPoint({10, 10}), Hwnd::None);  // not shown yet
  showWindow(w, SW_SHOW);
  EXPECT_EQ(windowFromPoint({10, 10}), w);
  // The client area is 640 wide, so x 639 is the last column inside.
  EXPECT_EQ(windowFromPoint({640, 10}), Hwnd::None);
  EXPECT_EQ(windowFromPoint({10, -1}), Hwnd::None);
  setCursorPos(33, 44);
  Point p;
  getCursorPos(p);
  EXPECT_EQ(p.x, 33);
  EXPECT_EQ(p.y, 44);
  EXPECT_TRUE(screenToClient(w, p));
  EXPECT_EQ(p.x, 33);
  EXPECT_FALSE(screenToClient(Hwnd(999), p));
}
