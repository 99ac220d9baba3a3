#pragma once
// The window system's mouse beside the DirectInput one: the cursor's screen position,
// the program's window under it and client coordinates, and a mouse hook that sees
// the mouse messages of the program's own windows before their window procedure
// (the window system gives no hook over other programs).
#include <cstdint>

#include "platform/window.h"

namespace plat {

struct Point {
  int32_t x, y;
};

// The cursor in screen coordinates: the client position plus the client area's origin
// on the screen (0, 0 headless).
void getCursorPos(Point& out);
// The program's window whose client area lies under a screen point; None over other
// programs' windows and the desktop (and while the cursor has left the real window).
Hwnd windowFromPoint(Point screen);
// Screen to client coordinates of a window; false when it names no window of ours.
bool screenToClient(Hwnd w, Point& p);
// The client area's size (640x480 for every window of ours).
bool getClientSize(Hwnd w, int32_t& width, int32_t& height);

// The hook: code HC_ACTION (0), the mouse message, and a MouseHookStruct* as lParam,
// for each mouse message the queue dispatches. A non-zero result swallows it.
struct MouseHookStruct {
  Point pt;     // screen coordinates
  Hwnd window;  // the window the message is for
  uint32_t hitTest;
};
using MouseHook = LResult (*)(int code, WParam message, LParam info);
// One hook at a time; returns a handle for unhookMouse (0 when a hook is there).
uintptr_t hookMouse(MouseHook hook);
bool unhookMouse(uintptr_t handle);
// What a hook returns for a message it lets through (there is no other hook).
LResult callNextMouseHook(uintptr_t handle, int code, WParam message, LParam info);

}  // namespace plat
