#pragma once
// What a message of the window system is: the window handle, the message record with
// its parameters, and the numbers of the messages the programs use with the values
// their parameters take. The window module queues and dispatches them
// (platform/window.h); the keyboard and the timers below it make key and timer
// messages for it.
#include <cstdint>

namespace plat {

// A window handle: 0 is none. Handles are never reused within a run, so a stale one
// just names no window.
enum class Hwnd : uint32_t { None = 0 };
using WParam = uintptr_t;
using LParam = intptr_t;
using LResult = intptr_t;

// Messages, with the numbers the programs were written for.
enum : uint32_t {
  WM_NULL = 0x0000,
  WM_CREATE = 0x0001,
  WM_DESTROY = 0x0002,
  WM_SIZE = 0x0005,
  WM_ACTIVATE = 0x0006,
  WM_SETFOCUS = 0x0007,
  WM_KILLFOCUS = 0x0008,
  WM_PAINT = 0x000F,
  WM_CLOSE = 0x0010,
  WM_QUIT = 0x0012,
  WM_ERASEBKGND = 0x0014,
  WM_ACTIVATEAPP = 0x001C,
  WM_DISPLAYCHANGE = 0x007E,
  WM_SETCURSOR = 0x0020,
  WM_KEYDOWN = 0x0100,
  WM_KEYUP = 0x0101,
  WM_CHAR = 0x0102,
  WM_SYSKEYDOWN = 0x0104,
  WM_SYSKEYUP = 0x0105,
  WM_SYSCOMMAND = 0x0112,
  WM_TIMER = 0x0113,
  WM_MOUSEMOVE = 0x0200,
  WM_LBUTTONDOWN = 0x0201,
  WM_LBUTTONUP = 0x0202,
  WM_RBUTTONDOWN = 0x0204,
  WM_RBUTTONUP = 0x0205,
  WM_MBUTTONDOWN = 0x0207,
  WM_MBUTTONUP = 0x0208,
  WM_ENTERMENULOOP = 0x0211,
  WM_EXITMENULOOP = 0x0212,
  WM_ENTERSIZEMOVE = 0x0231,
  WM_EXITSIZEMOVE = 0x0232,
  WM_DROPFILES = 0x0233,
  WM_IME_SETCONTEXT = 0x0281,
  WM_QUERYNEWPALETTE = 0x030F,
  WM_PALETTECHANGED = 0x0311,
  WM_USER = 0x0400,
};

// WM_ACTIVATE's low word; its high word is 1 while the window is minimised.
enum : uint32_t { WA_INACTIVE = 0, WA_ACTIVE = 1, WA_CLICKACTIVE = 2 };
// WM_SYSCOMMAND's commands (low four bits are the system's own).
enum : uint32_t { SC_MINIMIZE = 0xF020, SC_RESTORE = 0xF120, SC_CLOSE = 0xF060, SC_SCREENSAVE = 0xF140 };
// WM_SETCURSOR's hit-test code (low word of lParam).
enum : uint32_t { HTCLIENT = 1 };
// Mouse message key flags (wParam).
enum : uint32_t { MK_LBUTTON = 0x1, MK_RBUTTON = 0x2, MK_SHIFT = 0x4, MK_CONTROL = 0x8, MK_MBUTTON = 0x10 };

struct Msg {
  Hwnd window = Hwnd::None;
  uint32_t message = 0;
  WParam wParam = 0;
  LParam lParam = 0;
  uint32_t time = 0;  // clockMs() when it was queued
};

}  // namespace plat
