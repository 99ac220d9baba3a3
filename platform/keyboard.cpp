/*
 * Turns key events into the window system's terms. noteKey() runs as the event happens, marks the
 * key as pressed and packs the lParam; keyMessage() takes that lParam later, offers the event to
 * the hook and picks the message. getAsyncKeyState() joins the live state with the pressed marks.
 * All of this shares the file's globals, which reset() puts back.
 */
#include "platform/keyboard.h"

#include <cstdlib>

#include "platform/backend/input_live.h"
#include "platform/input.h"

namespace plat {

namespace {
KeyboardHook gHook = nullptr;
uintptr_t gHookHandle = 0;
// Not put back by reset(), so a handle from before a reset does not match a hook set after it.
uintptr_t gNextHookHandle = 1;
bool gPressedSince[256] = {};

bool liveDown(int code) { return (live::input().keys[code & 0xFF] & 0x80) != 0; }
}  // namespace

uintptr_t hookKeyboard(KeyboardHook hook) {
  if (!hook || gHook) return 0;
  gHook = hook;
  gHookHandle = gNextHookHandle++;
  return gHookHandle;
}

bool unhookKeyboard(uintptr_t handle) {
  // The test of gHook matters: without a hook gHookHandle is 0, and a handle of 0 would match it.
  if (!gHook || handle != gHookHandle) return false;
  gHook = nullptr;
  gHookHandle = 0;
  return true;
}

LResult callNextKeyboardHook(uintptr_t, int, WParam, LParam) { return 0; }

int16_t getAsyncKeyState(int vk) {
  if (vk < 0 || vk > 255) return 0;
  uint8_t state[256];
  peekVirtualKeyState(state);
  int16_t r = (state[vk] & 0x80) ? int16_t(0x8000) : 0;
  if (gPressedSince[vk]) r |= 1;
  gPressedSince[vk] = false;
  return r;
}

namespace {
bool gSubtypeSet = false;
int gSubtype = 0;
}  // namespace

int getKeyboardType(int which) {
  switch (which) {
    case 0: return 4;
    case 1: {
      if (gSubtypeSet) return gSubtype;
      const char* env = std::getenv("GP25_KEYBOARD_SUBTYPE");
      // Base 0 takes decimal as well as 0x numbers; text that is no number gives 0.
      return env ? int(std::strtol(env, nullptr, 0)) : 0;
    }
    case 2: return 12;
    default: return 0;
  }
}

namespace keyboard {
void setSubtype(int subtype) {
  gSubtype = subtype;
  gSubtypeSet = true;
}

namespace {
int messageKey(int vk) {
  // Messages carry the side-less modifier, as the system's do.
  if (vk == VK_LSHIFT || vk == VK_RSHIFT) return VK_SHIFT;
  if (vk == VK_LCONTROL || vk == VK_RCONTROL) return VK_CONTROL;
  if (vk == VK_LMENU || vk == VK_RMENU) return VK_MENU;
  return vk;
}
}  // namespace

void notePressed(int vk) {
  if (vk > 0 && vk < 256) gPressedSince[vk] = true;
}

uint32_t noteKey(int keyCode, bool down, bool repeat) {
  int vk = virtualKeyOf(keyCode);
  if (!vk) return 0;
  if (down) {
    gPressedSince[vk] = true;
    // Right Shift marks both 0xA1 and 0x10, and a query clears just the one it asked for.
    gPressedSince[messageKey(vk)] = true;
  }
  bool alt = liveDown(0x38) || liveDown(0xB8);
  // The left arrow, 0xCB, gives 0x014B0001 when pressed and 0xC14B0001 when released, without Alt.
  uint32_t lp = 1u | uint32_t(keyCode & 0x7F) << 16;
  if (keyCode & 0x80) lp |= 1u << 24;  // an extended key
  if (alt) lp |= 1u << 29;
  if (!down || repeat) lp |= 1u << 30;  // the key was down before
  if (!down) lp |= 1u << 31;
  return lp;
}

bool keyMessage(int keyCode, bool down, uint32_t lParam, uint32_t& message, WParam& vk) {
  int key = messageKey(virtualKeyOf(keyCode));
  if (!key) return false;
  if (gHook && gHook(HC_ACTION, WParam(key), LParam(int32_t(lParam))) != 0) return false;
  // Alt as it was when noteKey() ran, not as it is now.
  bool alt = (lParam >> 29) & 1;
  message = down ? WM_KEYDOWN : WM_KEYUP;
  // With Alt held, and for F10, the keys are the system's keys.
  if (alt || key == VK_F10) message = down ? WM_SYSKEYDOWN : WM_SYSKEYUP;
  vk = WParam(key);
  return true;
}

void reset() {
  gSubtypeSet = false;
  gHook = nullptr;
  gHookHandle = 0;
  for (bool& b : gPressedSince) b = false;
}

}  // namespace keyboard

}  // namespace plat
