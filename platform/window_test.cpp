// Windows, the message queue, waiting, timers, the keyboard hook and key state, the
// single-instance locks, and the real window under a virtual X server.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "platform/backend/headless/headless_input.h"
#include "platform/backend/input_live.h"
#include "platform/backend/headless/headless_timer.h"
#include "platform/backend/headless/headless_windows.h"
#include "platform/backend/sdl/sdl_display.h"
#include "platform/backend/headless/headless_clock.h"
#include "platform/display.h"
#include "platform/input.h"
#include "platform/keyboard.h"
#include "platform/process.h"
#include "platform/testing.h"
#include "platform/timer.h"
#include "platform/window.h"

#if __has_include(<SDL.h>)
#include <SDL.h>
#endif

using namespace plat;

namespace {

std::vector<Msg> gSeen;  // what the test procedure got, in order
LResult gSetCursorAnswer = 1;

LResult recordProc(Hwnd w, uint32_t m, WParam wp, LParam lp) {
  gSeen.push_back(Msg{w, m, wp, lp, clockMs()});
  if (m == WM_SETCURSOR) return gSetCursorAnswer;
  if (m == WM_DESTROY) postQuitMessage(7);
  return defWindowProc(w, m, wp, lp);
}

std::vector<uint32_t> seenMessages() {
  std::vector<uint32_t> v;
  for (const Msg& m : gSeen) v.push_back(m.message);
  return v;
}

Hwnd makeWindow(const std::string& cls = "TEST_CLASS", bool show = true) {
  gSeen.clear();
  gSetCursorAnswer = 1;
  WindowClass c;
  c.name = cls;
  c.proc = recordProc;
  registerClass(c);
  Hwnd w = createWindow(0, cls, "Title", WS_POPUP, 0, 0, 640, 480, Hwnd::None);
  if (show) showWindow(w, SW_SHOW);
  return w;
}

// Dispatches everything that waits now.
void drain() {
  Msg m;
  while (peekMessage(m, Hwnd::None, 0, 0, PM_REMOVE)) {
    if (m.message == WM_QUIT) break;
    dispatchMessage(m);
  }
}

}  // namespace

TEST(Window, LifecycleAndMainWindow) {
  Sandbox sb;
  WindowClass bad;
  bad.name = "X";
  EXPECT_FALSE(registerClass(bad));  // no procedure
  EXPECT_EQ(createWindow(0, "NO_SUCH", "", 0, 0, 0, 1, 1, Hwnd::None), Hwnd::None);
  Hwnd w = makeWindow("TEST_CLASS", false);
  ASSERT_NE(w, Hwnd::None);
  WindowClass again;
  again.name = "test_class";
  again.proc = recordProc;
  EXPECT_FALSE(registerClass(again));  // names compare without case
  EXPECT_EQ(mainWindow(), w);
  EXPECT_EQ(seenMessages(), std::vector<uint32_t>{WM_CREATE});
  EXPECT_EQ(screenWidth(), 640);
  headless::setScreenSize(1024, 768);
  EXPECT_EQ(screenHeight(), 768);
  EXPECT_FALSE(isWindowVisible(w));
  EXPECT_FALSE(showWindow(w, SW_SHOW));
  EXPECT_TRUE(isWindowVisible(w));
  // The first showing in the foreground activates the program.
  EXPECT_EQ(seenMessages(), (std::vector<uint32_t>{WM_CREATE, WM_ACTIVATEAPP, WM_ACTIVATE}));
  EXPECT_EQ(gSeen.back().wParam, WParam(WA_ACTIVE));
  EXPECT_EQ(activeWindow(), w);
  EXPECT_EQ(focusWindow(), w);

  // A fatal exit closes the main window with its code.
  gSeen.clear();
  closeMainWindow(5);
  ASSERT_GE(gSeen.size(), 2u);
  EXPECT_EQ(gSeen[0].message, WM_CLOSE);
  EXPECT_EQ(gSeen[0].wParam, 5u);
  EXPECT_EQ(gSeen[1].message, WM_DESTROY);  // the default handling destroyed it
  EXPECT_FALSE(isWindow(w));
  EXPECT_EQ(mainWindow(), Hwnd::None);
  Msg m;
  ASSERT_TRUE(peekMessage(m, Hwnd::None, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, WM_QUIT);
  EXPECT_EQ(m.wParam, 7u);
  EXPECT_FALSE(postMessage(w, WM_USER, 0, 0));  // gone
}

TEST(Window, HideShowMoveEnableAndFocusAreRecorded) {
  Sandbox sb;
  Hwnd w = makeWindow("TEST_CLASS", false);
  ASSERT_NE(w, Hwnd::None);
  std::string n = std::to_string(uint32_t(w));
  showWindow(w, SW_SHOW);
  PaintStruct ps;
  beginPaint(w, ps);
  EXPECT_TRUE(moveWindow(w, 10, 20, 640, 480, true));
  WinRect r = windowRect(w);
  EXPECT_EQ((std::vector<int>{r.left, r.top, r.right, r.bottom}), (std::vector<int>{10, 20, 650, 500}));
  beginPaint(w, ps);  // the repaint covers the whole client area
  EXPECT_EQ((std::vector<int>{ps.paint.left, ps.paint.top, ps.paint.right, ps.paint.bottom}),
            (std::vector<int>{0, 0, 640, 480}));
  EXPECT_TRUE(isWindowEnabled(w));
  EXPECT_FALSE(enableWindow(w, false));
  EXPECT_FALSE(isWindowEnabled(w));
  EXPECT_TRUE(enableWindow(w, true));
  showWindow(w, SW_HIDE);
  EXPECT_FALSE(isWindowVisible(w));
  setFocus(w);
  setForegroundWindow(w);
  EXPECT_TRUE(bringWindowToTop(w));
  EXPECT_FALSE(moveWindow(Hwnd(9999), 0, 0, 1, 1, false));
  EXPECT_FALSE(isWindowEnabled(Hwnd(9999)));
  EXPECT_EQ(headless::windowCalls(),
            (std::vector<std::string>{"show " + n, "move " + n + " 10,20,650,500", "enable " + n + " 0",
                                      "enable " + n + " 1", "hide " + n, "focus " + n, "foreground " + n,
                                      "top " + n}));
}

TEST(Window, QueueFiltersRemovalSendAndQuit) {
  Sandbox sb;
  Hwnd a = makeWindow("A_CLASS");
  Hwnd b = makeWindow("B_CLASS");
  gSeen.clear();
  ASSERT_TRUE(postMessage(a, WM_USER, 1, 10));
  ASSERT_TRUE(postMessage(b, WM_USER + 1, 2, 20));
  ASSERT_TRUE(postMessage(a, WM_KEYDOWN, 3, 30));
  Msg m;
  // By window and range, without removing: the same message twice.
  ASSERT_TRUE(peekMessage(m, b, WM_USER, WM_USER + 5, PM_NOREMOVE));
  EXPECT_EQ(m.wParam, 2u);
  ASSERT_TRUE(peekMessage(m, b, WM_USER, WM_USER + 5, PM_NOREMOVE));
  EXPECT_EQ(m.wParam, 2u);
  EXPECT_FALSE(peekMessage(m, a, WM_USER + 1, WM_USER + 5, PM_NOREMOVE));
  ASSERT_TRUE(peekMessage(m, a, WM_KEYDOWN, WM_KEYDOWN, PM_REMOVE));
  EXPECT_EQ(m.wParam, 3u);
  postQuitMessage(3);
  // The quit waits behind what is queued and is not given to a window's filter.
  ASSERT_TRUE(getMessage(m, Hwnd::None, 0, 0));
  EXPECT_EQ(m.wParam, 1u);
  EXPECT_EQ(dispatchMessage(m), 0);
  EXPECT_EQ(gSeen.back().window, a);
  EXPECT_FALSE(peekMessage(m, a, 0, 0, PM_NOREMOVE));
  ASSERT_TRUE(getMessage(m, Hwnd::None, 0, 0));
  EXPECT_EQ(m.window, b);
  EXPECT_FALSE(getMessage(m, Hwnd::None, 0, 0));
  EXPECT_EQ(m.message, WM_QUIT);
  EXPECT_EQ(m.wParam, 3u);
  EXPECT_FALSE(peekMessage(m, Hwnd::None, 0, 0, PM_REMOVE));
  // Send calls the procedure at once.
  gSeen.clear();
  sendMessage(b, WM_USER + 9, 4, 5);
  ASSERT_EQ(gSeen.size(), 1u);
  EXPECT_EQ(gSeen[0].message, WM_USER + 9u);
  // Painting comes when nothing else waits, until painted.
  invalidateWindow(a);
  postMessage(b, WM_USER, 0, 0);
  ASSERT_TRUE(peekMessage(m, Hwnd::None, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, WM_USER);
  ASSERT_TRUE(peekMessage(m, Hwnd::None, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, WM_PAINT);
  dispatchMessage(m);  // the default handling validates
  EXPECT_FALSE(peekMessage(m, Hwnd::None, 0, 0, PM_REMOVE));
  // A destroyed window's queued messages go with it.
  postMessage(a, WM_USER, 0, 0);
  destroyWindow(a);
  EXPECT_FALSE(peekMessage(m, Hwnd::None, WM_USER, WM_USER, PM_NOREMOVE));
}

namespace {
std::vector<std::pair<uint32_t, uint32_t>> gFired;  // (id, clock)
uint32_t gKillInCallback = 0;
Hwnd gPostTo = Hwnd::None;
void timerProc(uint32_t id, uint32_t, uintptr_t user, uintptr_t, uintptr_t) {
  gFired.push_back({id, clockMs()});
  if (gKillInCallback) timeKillEvent(gKillInCallback);
  if (gPostTo != Hwnd::None && user == 1) postMessage(gPostTo, WM_USER, 0, 0);
}
}  // namespace

TEST(Timer, DeviceCapsAndPeriods) {
  Sandbox sb;
  TimeCaps caps{};
  ASSERT_TRUE(timeGetDevCaps(caps));
  EXPECT_EQ(caps.periodMin, 1u);
  EXPECT_EQ(caps.periodMax, 1000000u);
  EXPECT_TRUE(timeBeginPeriod(2));
  EXPECT_EQ(timePeriodsBegun(), 1u);
  EXPECT_TRUE(timeEndPeriod(2));
  EXPECT_FALSE(timeEndPeriod(2));
  headless::setTimerCaps(20, 40);
  ASSERT_TRUE(timeGetDevCaps(caps));
  EXPECT_EQ(caps.periodMin, 20u);
  EXPECT_FALSE(timeBeginPeriod(2));
  EXPECT_EQ(timeSetEvent(17, 0, timerProc, 0, TIME_ONESHOT), 0u);  // below the range
  headless::setTimerCaps(1, 1000000, false);
  EXPECT_FALSE(timeGetDevCaps(caps));
}

TEST(Timer, OneShotRunsInsideWaitsAndKilledNeverFires) {
  Sandbox sb;
  gFired.clear();
  gKillInCallback = 0;
  Hwnd w = makeWindow();
  gPostTo = w;
  drain();
  uint32_t id = timeSetEvent(17, 0, timerProc, 1, TIME_ONESHOT);
  ASSERT_NE(id, 0u);
  // Not before it is due, and only inside a look at the queue.
  headless::advanceClock(16);
  Msg m;
  EXPECT_FALSE(peekMessage(m, Hwnd::None, 0, 0, PM_NOREMOVE));
  EXPECT_TRUE(gFired.empty());
  headless::advanceClock(5);
  EXPECT_TRUE(gFired.empty());
  ASSERT_TRUE(peekMessage(m, w, WM_USER, WM_USER, PM_REMOVE));
  ASSERT_EQ(gFired.size(), 1u);
  EXPECT_EQ(gFired[0], std::make_pair(id, 21u));
  EXPECT_FALSE(timeKillEvent(id));  // a fired one-shot is no longer pending
  // A wait moves the clock to the timer, not past it.
  uint32_t id2 = timeSetEvent(30, 0, timerProc, 1, TIME_ONESHOT);
  EXPECT_TRUE(waitMessageUntil(clockMs() + 1000));
  EXPECT_EQ(clockMs(), 51u);
  EXPECT_EQ(gFired.back(), std::make_pair(id2, 51u));
  drain();
  // Nothing pending: the wait ends at its time.
  EXPECT_FALSE(waitMessageUntil(100));
  EXPECT_EQ(clockMs(), 100u);
  // A killed timer never fires, also when killed by a callback that runs first.
  uint32_t first = timeSetEvent(10, 0, timerProc, 0, TIME_ONESHOT);
  uint32_t second = timeSetEvent(10, 0, timerProc, 0, TIME_ONESHOT);
  uint32_t third = timeSetEvent(20, 0, timerProc, 0, TIME_ONESHOT);
  EXPECT_TRUE(timeKillEvent(third));
  gKillInCallback = second;
  gFired.clear();
  EXPECT_FALSE(waitMessageUntil(200));
  gKillInCallback = 0;
  ASSERT_EQ(gFired.size(), 1u);
  EXPECT_EQ(gFired[0].first, first);
  // Periodic events fire every period until killed.
  uint32_t p = timeSetEvent(25, 0, timerProc, 0, TIME_PERIODIC);
  gFired.clear();
  EXPECT_FALSE(waitMessageUntil(300));
  ASSERT_EQ(gFired.size(), 4u);
  EXPECT_EQ(gFired[3].second, 300u);
  EXPECT_TRUE(timeKillEvent(p));
  gPostTo = Hwnd::None;
}

namespace {
uint32_t gRearmId = 0;
// The 2D game's tick: re-arm, and post unless a tick already waits.
void tickProc(uint32_t, uint32_t, uintptr_t, uintptr_t, uintptr_t) {
  gRearmId = timeSetEvent(17, 0, tickProc, 0, TIME_ONESHOT);
  Msg m;
  if (!peekMessage(m, gPostTo, WM_USER, WM_USER, PM_NOREMOVE)) postMessage(gPostTo, WM_USER, 0, 0);
}
}  // namespace

TEST(Timer, CallbacksMayLookAtTheQueue) {
  Sandbox sb;
  gPostTo = makeWindow();
  drain();
  gRearmId = timeSetEvent(17, 0, tickProc, 0, TIME_ONESHOT);
  // A program too busy to look for 100 ms finds one tick waiting, then the next.
  Msg m;
  for (int i = 0; i < 6; i++) {
    headless::advanceClock(17);
    ASSERT_TRUE(peekMessage(m, Hwnd::None, 0, 0, PM_NOREMOVE));
  }
  ASSERT_TRUE(peekMessage(m, Hwnd::None, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, WM_USER);
  EXPECT_FALSE(peekMessage(m, Hwnd::None, 0, 0, PM_REMOVE));
  ASSERT_TRUE(getMessage(m, Hwnd::None, 0, 0));
  EXPECT_EQ(clockMs(), 7u * 17u);
  EXPECT_TRUE(timeKillEvent(gRearmId));
  gPostTo = Hwnd::None;
}

TEST(Timer, WindowTimersQueueOneTimerMessage) {
  Sandbox sb;
  Hwnd w = makeWindow();
  drain();
  ASSERT_EQ(setTimer(w, 3, 50), 3u);
  Msg m;
  // The wait jumps to the timer; a late program finds one WM_TIMER, not several.
  waitMessage();
  EXPECT_EQ(clockMs(), 50u);
  headless::advanceClock(500);
  ASSERT_TRUE(getMessage(m, Hwnd::None, 0, 0));
  EXPECT_EQ(m.message, WM_TIMER);
  EXPECT_EQ(m.wParam, 3u);
  EXPECT_FALSE(peekMessage(m, Hwnd::None, 0, 0, PM_NOREMOVE));
  ASSERT_TRUE(getMessage(m, Hwnd::None, 0, 0));
  EXPECT_EQ(clockMs(), 600u);
  EXPECT_TRUE(killTimer(w, 3));
  EXPECT_FALSE(waitMessageUntil(2000));
  EXPECT_FALSE(killTimer(w, 3));
}

TEST(Timer, AWindowTimerNeedsALiveWindow) {
  Sandbox sb;
  // Before any window a handle names none; a timer without a window is the program's.
  EXPECT_EQ(setTimer(Hwnd(1), 1, 50), 0u);
  EXPECT_NE(setTimer(Hwnd::None, 0, 50), 0u);
  Hwnd w = makeWindow();
  EXPECT_EQ(setTimer(Hwnd(uint32_t(w) + 1), 1, 50), 0u);
  EXPECT_EQ(setTimer(w, 1, 50), 1u);
  ASSERT_TRUE(destroyWindow(w));
  EXPECT_FALSE(killTimer(w, 1));  // went with the window
  EXPECT_EQ(setTimer(w, 1, 50), 0u);
}

TEST(Wait, NothingToWakeTheProgramClosesItInsteadOfHanging) {
  Sandbox sb;
  Hwnd w = makeWindow();
  drain();
  Msg m;
  ASSERT_TRUE(getMessage(m, Hwnd::None, 0, 0));
  EXPECT_EQ(m.message, WM_CLOSE);
  dispatchMessage(m);
  EXPECT_FALSE(isWindow(w));
  EXPECT_FALSE(getMessage(m, Hwnd::None, 0, 0));  // the quit of its WM_DESTROY
  // Waiting for one window's messages while others wait ends too.
  Hwnd main = makeWindow("MAIN_CLASS");
  Hwnd other = makeWindow("OTHER_CLASS");
  drain();
  postMessage(main, WM_USER, 0, 0);
  EXPECT_FALSE(getMessage(m, other, 0, 0));
  EXPECT_EQ(m.message, WM_QUIT);
}

namespace {
std::vector<std::pair<WParam, LParam>> gHooked;
LResult swallowTab(int code, WParam vk, LParam lp) {
  gHooked.push_back({vk, lp});
  if (code < 0) return 0;
  bool alt = (lp >> 29) & 1;
  return (vk == VK_TAB && alt) || vk == VK_SNAPSHOT ? 1 : 0;
}
}  // namespace

TEST(Keyboard, VirtualKeysOfTheKeyCodes) {
  struct Case {
    const char* name;
    int vk;
  } cases[] = {
      {"Z", 'Z'}, {"1", '1'}, {"RETURN", VK_RETURN}, {"NUMPADENTER", VK_RETURN}, {"ESCAPE", VK_ESCAPE},
      {"LEFT", VK_LEFT}, {"NUMPAD4", VK_NUMPAD0 + 4}, {"F1", VK_F1}, {"F12", VK_F12},
      {"LSHIFT", VK_LSHIFT}, {"RCONTROL", VK_RCONTROL}, {"LALT", VK_LMENU}, {"SYSRQ", VK_SNAPSHOT},
      {"LWIN", VK_LWIN}, {"APPS", VK_APPS}, {"TAB", VK_TAB}, {"SPACE", VK_SPACE}, {"KANA", VK_KANA},
  };
  for (const Case& c : cases) EXPECT_EQ(virtualKeyOf(keyCodeByName(c.name)), c.vk) << c.name;
  EXPECT_EQ(virtualKeyOf(0), 0);
}

TEST(Keyboard, HookSeesKeysFirstAndMaySwallowThem) {
  Sandbox sb;
  Hwnd w = makeWindow();
  drain();
  std::string err;
  ASSERT_TRUE(headless::loadInputTrack("0 +Z\n1 -Z +LALT\n2 +TAB\n3 -TAB -LALT +SYSRQ\n4 -SYSRQ\n5 focus=0 +X\n6 -X focus=1\n", &err)) << err;
  gHooked.clear();
  uintptr_t hook = hookKeyboard(swallowTab);
  ASSERT_NE(hook, 0u);
  EXPECT_EQ(hookKeyboard(swallowTab), 0u);  // one at a time
  for (int f = 0; f < 7; f++) {
    inputFrame();
    if (f == 0) {
      // The key state knows the press at once, its message comes with the next look.
      EXPECT_EQ(getAsyncKeyState('Z'), int16_t(0x8001));
      EXPECT_EQ(getAsyncKeyState('Z'), int16_t(0x8000));
      EXPECT_TRUE(gHooked.empty());
    }
    drain();
  }
  std::vector<std::pair<uint32_t, WParam>> got;
  for (const Msg& m : gSeen)
    if (m.message >= WM_KEYDOWN && m.message <= WM_SYSKEYUP) got.push_back({m.message, m.wParam});
  // Alt+Tab and Print Screen were swallowed, down and up; the rest came through,
  // but for X, pressed while the window was in the background.
  std::vector<std::pair<uint32_t, WParam>> want = {
      {WM_KEYDOWN, 'Z'}, {WM_KEYUP, 'Z'}, {WM_SYSKEYDOWN, VK_MENU}, {WM_KEYUP, VK_MENU}};
  EXPECT_EQ(got, want);
  ASSERT_EQ(gHooked.size(), 8u);
  EXPECT_EQ(gHooked[3].first, WParam(VK_TAB));
  EXPECT_TRUE((gHooked[3].second >> 29) & 1);   // Alt held
  EXPECT_FALSE((gHooked[0].second >> 29) & 1);  // Z alone
  EXPECT_TRUE((uint32_t(gHooked[1].second) >> 31) & 1);  // Z released
  EXPECT_EQ((gHooked[0].second >> 16) & 0xFF, 0x2C);      // the scan code
  // Pressed since the last query, though up now.
  EXPECT_EQ(getAsyncKeyState(VK_SNAPSHOT), 1);
  EXPECT_EQ(getAsyncKeyState(VK_SNAPSHOT), 0);
  EXPECT_TRUE(unhookKeyboard(hook));
  EXPECT_FALSE(unhookKeyboard(hook));
  (void)w;
}

TEST(Window, WindowSystemEventsBecomeMessages) {
  Sandbox sb;
  Hwnd w = makeWindow();
  dragAcceptFiles(w, true);
  drain();
  gSeen.clear();
  std::string err;
  ASSERT_TRUE(headless::loadInputTrack("0 at=10,10 at=100,50\n1 +LMB\n2 -LMB\n3 focus=0\n4 focus=1\n", &err)) << err;
  for (int f = 0; f < 5; f++) {
    inputFrame();
    drain();
  }
  headless::setMinimised(true);
  drain();
  EXPECT_TRUE(isIconic(w));
  headless::setMinimised(false);
  headless::dropFiles(w, {"C:\\A.TXT", "C:\\B.TXT"});
  headless::requestClose();
  headless::requestClose();  // one close for both
  Msg m;
  WParam drop = 0;
  while (peekMessage(m, Hwnd::None, 0, 0, PM_REMOVE)) {
    if (m.message == WM_DROPFILES) drop = m.wParam;
    if (m.message == WM_CLOSE) break;
    dispatchMessage(m);
  }
  EXPECT_EQ(m.message, WM_CLOSE);
  EXPECT_FALSE(peekMessage(m, Hwnd::None, WM_CLOSE, WM_CLOSE, PM_NOREMOVE));
  // Two motions before the program looked: one WM_MOUSEMOVE at the latest point.
  std::vector<uint32_t> want = {WM_SETCURSOR,   WM_SETCURSOR,   WM_MOUSEMOVE,   WM_LBUTTONDOWN,  WM_LBUTTONUP, WM_ACTIVATE,
                                WM_ACTIVATEAPP, WM_ACTIVATEAPP, WM_ACTIVATE,     WM_ACTIVATE,  WM_ACTIVATEAPP,
                                WM_ACTIVATEAPP, WM_ACTIVATE,    WM_DROPFILES};
  EXPECT_EQ(seenMessages(), want);
  EXPECT_TRUE(cursorHidden());
  EXPECT_EQ(gSeen[2].lParam, LParam(50 << 16 | 100));
  EXPECT_EQ(gSeen[3].wParam, WParam(MK_LBUTTON));
  EXPECT_EQ(gSeen[5].wParam, WParam(WA_INACTIVE));
  EXPECT_EQ(gSeen[8].wParam, WParam(WA_ACTIVE));
  EXPECT_EQ(gSeen[9].wParam, WParam(WA_INACTIVE) | WParam(1) << 16);  // minimised
  EXPECT_EQ(getAsyncKeyState(VK_LBUTTON), 1);  // pressed since, up now
  EXPECT_EQ(dragFileCount(drop), 2u);
  EXPECT_EQ(dragQueryFile(drop, 0), "C:\\A.TXT");
  dragFinish(drop);
  EXPECT_EQ(dragFileCount(drop), 0u);
}

// A click whose press and release come in one look at the window system's events
// (a quick click) reaches a program that keeps the button from its messages (a mouse
// hook) as a press it can read: the release waits until the program has taken the
// press and read the mouse after it, though it read the mouse before taking it.
TEST(Window, AQuickClickIsNotTakenWithItsPressInOneLook) {
  Sandbox sb;
  Hwnd w = makeWindow();
  drain();
  live::setHoldTaps(true);
  gSeen.clear();
  live::buttonEvent(0, true);
  live::buttonEvent(0, false);
  Msg m;
  EXPECT_TRUE(peekMessage(m, Hwnd::None, WM_LBUTTONDOWN, WM_LBUTTONDOWN, PM_NOREMOVE));
  int32_t x, y;
  cursorPos(x, y);  // the program's read, its press still in the queue
  live::releaseTaps();
  drain();
  EXPECT_EQ(seenMessages(), std::vector<uint32_t>{WM_LBUTTONDOWN});
  cursorPos(x, y);
  live::releaseTaps();
  drain();
  EXPECT_EQ(seenMessages(), (std::vector<uint32_t>{WM_LBUTTONDOWN, WM_LBUTTONUP}));
  // A program that takes no messages gets its release in the end.
  gSeen.clear();
  live::buttonEvent(0, true);
  live::buttonEvent(0, false);
  EXPECT_TRUE(peekMessage(m, Hwnd::None, WM_LBUTTONDOWN, WM_LBUTTONDOWN, PM_NOREMOVE));
  headless::advanceClock(live::kTapWaitMs);
  live::releaseTaps();
  drain();
  EXPECT_EQ(seenMessages(), (std::vector<uint32_t>{WM_LBUTTONDOWN, WM_LBUTTONUP}));
  live::setHoldTaps(false);
  destroyWindow(w);
}

// A window's own close (its frame's close box) goes to that window; the system's
// close (no window named) to the main one.
TEST(Window, AWindowsOwnCloseGoesToIt) {
  Sandbox sb;
  Hwnd main = makeWindow();
  Hwnd other = createWindow(0, "TEST_CLASS", "Other", WS_CAPTION, 0, 0, 320, 240, Hwnd::None);
  showWindow(other, SW_SHOW);
  drain();
  gSeen.clear();
  live::Event own{live::EventKind::Close};
  own.code = int(other);
  live::notify(own);
  live::notify(live::Event{live::EventKind::Close});
  Msg m;
  std::vector<Hwnd> closed;
  while (peekMessage(m, Hwnd::None, WM_CLOSE, WM_CLOSE, PM_REMOVE)) closed.push_back(m.window);
  EXPECT_EQ(closed, (std::vector<Hwnd>{other, main}));
  destroyWindow(other);
  destroyWindow(main);
}

TEST(Window, FrameLimitClosesTheMainWindowOnce) {
  Sandbox sb;
  Hwnd w = makeWindow();
  drain();
  setFrameLimit(2);
  ASSERT_TRUE(displayOpen());
  ASSERT_TRUE(createPrimary(false));
  presentPrimary();
  Msg m;
  EXPECT_FALSE(peekMessage(m, w, WM_CLOSE, WM_CLOSE, PM_NOREMOVE));
  presentPrimary();
  presentPrimary();
  ASSERT_TRUE(peekMessage(m, w, WM_CLOSE, WM_CLOSE, PM_REMOVE));
  EXPECT_FALSE(peekMessage(m, w, WM_CLOSE, WM_CLOSE, PM_REMOVE));
}

TEST(Window, APeekPresentsWhatTheFrameDrewOnce) {
  Sandbox sb;
  Hwnd w = makeWindow();
  drain();
  ASSERT_TRUE(displayOpen());
  auto p = createPrimary(false);
  ASSERT_TRUE(p);
  uint32_t before = framesPresented();
  Rect r{0, 0, 8, 8};
  ASSERT_TRUE(fillRect(*p, &r, 3));
  r = {8, 0, 16, 8};
  ASSERT_TRUE(fillRect(*p, &r, 4));
  Msg m;
  peekMessage(m, w, 0, 0, PM_NOREMOVE);
  peekMessage(m, w, 0, 0, PM_NOREMOVE);
  EXPECT_EQ(framesPresented(), before + 1);
  EXPECT_EQ(lastFrame().pixels[9], 4);
}

TEST(SingleInstance, AnotherProgramsWindowIsFoundWhileItLives) {
  Sandbox sb;
  std::string otherPrefix = sb.scratch() + "/other";
  for (bool samePrefix : {true, false}) {
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(ready[0]);
      if (!samePrefix) {
        Options o;
        o.headless = true;
        o.prefix = otherPrefix;
        if (!init(o, nullptr)) _exit(2);
      }
      makeWindow("Game_Class");
      if (write(ready[1], "x", 1) != 1) _exit(3);
      pause();
      _exit(0);
    }
    close(ready[1]);
    char c;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    close(ready[0]);
    Hwnd found = findWindow("GAME_CLASS", "");
    if (samePrefix) {
      ASSERT_NE(found, Hwnd::None);
      EXPECT_TRUE(isWindow(found));
      EXPECT_FALSE(postMessage(found, WM_USER, 0, 0));
    } else {
      EXPECT_EQ(found, Hwnd::None);
    }
    EXPECT_EQ(findWindow("OTHER_CLASS", ""), Hwnd::None);
    // A program that crashes leaves no lock behind.
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    EXPECT_FALSE(isWindow(found));
    EXPECT_EQ(findWindow("GAME_CLASS", ""), Hwnd::None);
  }
  // Our own window is found as ours.
  Hwnd own = makeWindow("GAME_CLASS");
  EXPECT_EQ(findWindow("game_class", ""), own);
  EXPECT_EQ(findWindow("game_class", "Other title"), Hwnd::None);
}

#if __has_include(<SDL.h>)  // the real backend is built only with SDL2
TEST(Window, RealBackendWindowPresentsAndRunsTimers) {
  XDisplay x;
  GP25_START_XVFB(x);
  std::string prefix;
  {
    Sandbox sb;
    prefix = sb.prefix() + "-real";
  }
  static std::string sPrefix;
  sPrefix = prefix;
  int rc = runWithDisplay(x.name(), [] {
    Options o;
    o.prefix = sPrefix;
    o.windowed = true;
    if (!init(o, nullptr) || isHeadless()) return 2;
    Hwnd w = makeWindow("REAL_CLASS");
    if (w == Hwnd::None) return 3;
    if (!displayOpen() || !createPrimary(false)) return 4;
    std::memset(primarySurface()->pixels->bytes.data(), 0, 640 * 480);
    presentPrimary();
    std::vector<uint8_t> back;
    int width = 0, height = 0;
    if (!sdl::readWindow(back, width, height) || width != 640 || height != 480) return 5;
    if (screenWidth() < 640 || screenHeight() < 480) return 9;  // the desktop, not the window
    gPostTo = w;
    if (!timeSetEvent(5, 0, timerProc, 1, TIME_ONESHOT)) return 6;
    Msg m;
    do {
      if (!getMessage(m, Hwnd::None, 0, 0)) return 7;
      dispatchMessage(m);
    } while (m.message != WM_USER);
    // --windowed keeps the display's full-screen mode in a window.
    if (!setDisplayMode(640, 480, 8)) return 10;
    SDL_Window* win = SDL_GetWindowFromID(1);
    if (!win || (SDL_GetWindowFlags(win) & SDL_WINDOW_FULLSCREEN)) return 10;
    // The window system's key and close events become the window's messages.
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.scancode = SDL_SCANCODE_F8;
    SDL_PushEvent(&e);
    e = SDL_Event{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = SDL_WINDOWEVENT_CLOSE;
    SDL_PushEvent(&e);
    bool key = false;
    do {
      if (!getMessage(m, Hwnd::None, 0, 0)) return 7;
      if (m.message == WM_KEYDOWN && m.wParam == WParam(VK_F8)) key = true;
      dispatchMessage(m);
    } while (isWindow(w));
    if (!key) return 8;
    return 0;
  });
  std::string cmd = "rm -rf '" + prefix + "'";
  if (std::system(cmd.c_str()) != 0) ADD_FAILURE() << "could not remove " << prefix;
  EXPECT_EQ(rc, 0) << "2 no real backend, 3 no window, 4 no display, 5 no frame, 6 no timer, 7 quit, 8 no key, 9 screen, 10 full screen";
}
#endif
