#include "platform/mouse.h"

#include "platform/backend.h"
#include "platform/backend/input_live.h"
#include "platform/backendops.h"
#include "platform/display.h"
#include "platform/input.h"

namespace plat {

namespace {
MouseHook gHook = nullptr;
uintptr_t gHandle = 0;
uintptr_t gNextHandle = 1;

Point origin() {
  Point o{0, 0};
  backendOps().mainOrigin(o.x, o.y);
  return o;
}

// The cursor on the screen, without counting as the program's look at the mouse.
Point screenCursor() {
  Point o = origin();
  return {live::input().cursorX + o.x, live::input().cursorY + o.y};
}

// A mouse message about to reach its window procedure: true when the hook swallowed it.
bool hookSwallows(const Msg& m) {
  if (!gHook || m.message < WM_MOUSEMOVE || m.message > WM_MBUTTONUP) return false;
  MouseHookStruct info{};
  info.pt = screenCursor();
  info.window = m.window;
  info.hitTest = HTCLIENT;
  return gHook(0, WParam(m.message), LParam(reinterpret_cast<intptr_t>(&info))) != 0;
}

void forgetHook() {
  gHook = nullptr;
  gHandle = 0;
}
}  // namespace

void getCursorPos(Point& out) {
  int32_t x = 0, y = 0;
  cursorPos(x, y);
  Point o = origin();
  out = {x + o.x, y + o.y};
}

Hwnd windowFromPoint(Point screen) {
  Hwnd w = mainWindow();
  if (w == Hwnd::None || !isWindowVisible(w) || isIconic(w)) return Hwnd::None;
  if (!backendOps().pointerOverMain()) return Hwnd::None;
  Point o = origin();
  int32_t x = screen.x - o.x, y = screen.y - o.y;
  if (x < 0 || y < 0 || x >= kScreenWidth || y >= kScreenHeight) return Hwnd::None;
  return w;
}

bool screenToClient(Hwnd w, Point& p) {
  if (!isWindow(w)) return false;
  Point o = origin();
  p.x -= o.x;
  p.y -= o.y;
  return true;
}

bool getClientSize(Hwnd w, int32_t& width, int32_t& height) {
  if (!isWindow(w)) return false;
  width = kScreenWidth;
  height = kScreenHeight;
  return true;
}

uintptr_t hookMouse(MouseHook hook) {
  if (gHook || !hook) return 0;
  gHook = hook;
  gHandle = gNextHandle++;
  // The queue shows the hook each message it dispatches, and forgets it with the windows.
  setDispatchFilter(hookSwallows, forgetHook);
  return gHandle;
}

bool unhookMouse(uintptr_t handle) {
  if (!gHook || handle != gHandle) return false;
  gHook = nullptr;
  gHandle = 0;
  return true;
}

LResult callNextMouseHook(uintptr_t, int, WParam, LParam) { return 0; }

}  // namespace plat
