#pragma once
// The window system's keyboard: virtual-key codes (the Japanese 106-key layout,
// paired with the DirectInput key codes of platform/input.h), a keyboard hook of the
// main thread that sees every key event before it becomes a message and may swallow
// it, and the asynchronous key state with its "pressed since the last query" bit.
//
// Key events come from the SDL window on the real backend and from the input track
// on the headless one; the desktop's own keys (Alt+Tab, the Windows keys, Print
// Screen) stay the desktop's, the hook only filters what reaches the program.
#include <cstdint>

#include "platform/input.h"
#include "platform/winmsg.h"

namespace plat {

enum : int {
  VK_LBUTTON = 0x01, VK_RBUTTON = 0x02, VK_CANCEL = 0x03, VK_MBUTTON = 0x04,
  VK_BACK = 0x08, VK_TAB = 0x09, VK_RETURN = 0x0D,
  VK_SHIFT = 0x10, VK_CONTROL = 0x11, VK_MENU = 0x12, VK_PAUSE = 0x13, VK_CAPITAL = 0x14,
  VK_KANA = 0x15, VK_KANJI = 0x19, VK_ESCAPE = 0x1B, VK_CONVERT = 0x1C, VK_NONCONVERT = 0x1D,
  VK_SPACE = 0x20, VK_PRIOR = 0x21, VK_NEXT = 0x22, VK_END = 0x23, VK_HOME = 0x24,
  VK_LEFT = 0x25, VK_UP = 0x26, VK_RIGHT = 0x27, VK_DOWN = 0x28,
  VK_SNAPSHOT = 0x2C, VK_INSERT = 0x2D, VK_DELETE = 0x2E,
  VK_LWIN = 0x5B, VK_RWIN = 0x5C, VK_APPS = 0x5D,
  VK_NUMPAD0 = 0x60, VK_MULTIPLY = 0x6A, VK_ADD = 0x6B, VK_SEPARATOR = 0x6C, VK_SUBTRACT = 0x6D,
  VK_DECIMAL = 0x6E, VK_DIVIDE = 0x6F,
  VK_F1 = 0x70, VK_F2, VK_F3, VK_F4, VK_F5, VK_F6, VK_F7, VK_F8, VK_F9, VK_F10, VK_F11, VK_F12,
  VK_NUMLOCK = 0x90, VK_SCROLL = 0x91,
  VK_LSHIFT = 0xA0, VK_RSHIFT = 0xA1, VK_LCONTROL = 0xA2, VK_RCONTROL = 0xA3, VK_LMENU = 0xA4, VK_RMENU = 0xA5,
};

// The hook: code 0 (HC_ACTION), the virtual key, and the key message's lParam (bit
// 29 the Alt context, bit 31 set on release). A non-zero result swallows the event.
enum : int { HC_ACTION = 0 };
using KeyboardHook = LResult (*)(int code, WParam vk, LParam lParam);
// One hook at a time; returns a handle for unhookKeyboard (0 when a hook is there).
uintptr_t hookKeyboard(KeyboardHook hook);
bool unhookKeyboard(uintptr_t handle);
// What a hook returns for an event it lets through (there is no other hook).
LResult callNextKeyboardHook(uintptr_t handle, int code, WParam vk, LParam lParam);

// The high bit while the key is down; bit 0 when it was pressed since the last
// query of that key (the query clears it).
int16_t getAsyncKeyState(int vk);

// GetKeyboardType: 0 the type (4, an enhanced keyboard), 1 the subtype, 2 the
// number of function keys (12). The subtype is a setting, GP25_KEYBOARD_SUBTYPE (a
// number, 0 by default; a PC-98 keyboard reports 0xD01 and up).
int getKeyboardType(int which);

namespace keyboard {
// The keyboard's subtype in place of the setting's (a test's).
void setSubtype(int subtype);

// For the message queue (platform/window.h). A key went down or up (DirectInput
// code; repeat for the system's auto-repeat): the key state takes it at once;
// returns the key message's lParam (0 for a key without a virtual key).
uint32_t noteKey(int keyCode, bool down, bool repeat);
// A virtual key (a mouse button) was pressed: the "pressed since" bit.
void notePressed(int vk);
// When the program next looks at its queue: the hook sees the event, then the queue
// posts its key message (WM_KEYDOWN, WM_KEYUP or their system forms; the virtual key
// its wParam) to the focus window. False when the key has no virtual key or the hook
// swallowed it.
bool keyMessage(int keyCode, bool down, uint32_t lParam, uint32_t& message, WParam& vk);
void reset();
}  // namespace keyboard

}  // namespace plat
