/*
 * Keeps the menu's mouse, keyboard and joystick input in one shared state. The mouse hook sets and
 * clears button bits as messages arrive, a one-shot timer that re-arms itself polls the joysticks,
 * and INPscanKeys turns virtual keys and button bits into key entries and samples the cursor.
 * INPreadMouse works from that stored cursor and those bits, so a caller scans first.
 */
#include "menu/inpmenu.h"

#include <cstring>

#include "engine/inp.h"
#include "platform/input.h"
#include "platform/keyboard.h"
#include "platform/mouse.h"
#include "platform/timer.h"
#include "platform/version.h"

namespace {

struct State {
  uint8_t keys[kInpMenuKeys];
  uint8_t buttons;
  plat::Point cursor;
  InpMenuJoy joys[2];
  uintptr_t hook;
  uint32_t timer;
  int platform;
  bool tracking = true;  // the hook records from the start
  bool started;
  plat::Hwnd window;
};
State g{};

void armTimer();

void pollTimer(uint32_t, uint32_t, uintptr_t, uintptr_t, uintptr_t) {
  // The one-shot event has fired, so its id is dropped first and INPmenuTerm has nothing stale to
  // kill.
  g.timer = 0;
  INPmenuPoll();
  // The timers run on the main thread, so a poll never meets INPmenuTerm half-way;
  // once it has run, nothing re-arms.
  if (g.started) armTimer();
}

void armTimer() { g.timer = plat::timeSetEvent(10, 2, pollTimer, 0, plat::TIME_ONESHOT); }

plat::LResult mouseHook(int code, plat::WParam message, plat::LParam info) {
  // A negative code must be passed on unhandled, as Windows hooks require. With tracking off the
  // bits keep their last values.
  if (code < 0 || !g.tracking) return plat::callNextMouseHook(g.hook, code, message, info);
  switch (message) {
    case plat::WM_LBUTTONDOWN: g.buttons |= INPM_BIT_LEFT; break;
    case plat::WM_LBUTTONUP: g.buttons &= uint8_t(~INPM_BIT_LEFT); break;
    case plat::WM_RBUTTONDOWN: g.buttons |= INPM_BIT_RIGHT; break;
    case plat::WM_RBUTTONUP: g.buttons &= uint8_t(~INPM_BIT_RIGHT); break;
    default: break;
  }
  return 0;
}

void setUpJoysticks() {
  uint32_t n = plat::joyGetNumDevs();
  if (n > 2) n = 2;
  for (uint32_t i = 0; i < n; i++) {
    plat::JoyInfoEx pos;
    plat::JoyCaps caps;
    if (!plat::joyGetPosEx(int(i), pos) || !plat::joyGetDevCaps(int(i), caps)) continue;
    InpMenuJoy& j = g.joys[i];
    j.present = uint8_t(caps.numButtons);
    j.axes = uint8_t(caps.numAxes);
    // A direction counts in the outer quarter of the range: for 0 to 65535 the quarter is 16383,
    // so low is 16383 and high 49149.
    uint32_t xq = (caps.xMax - caps.xMin) / 4, yq = (caps.yMax - caps.yMin) / 4;
    j.xLow = caps.xMin + xq;
    j.xHigh = caps.xMin + 3 * xq;
    j.yLow = caps.yMin + yq;
    j.yHigh = caps.yMin + 3 * yq;
  }
}

}  // namespace

int INPmenuInit(plat::Hwnd window) {
  plat::OsVersionInfo v{};
  plat::getVersionEx(v);
  g.platform = int(v.platformId) + 1;
  if (g.platform != INPM_NT) g.hook = plat::hookMouse(mouseHook);
  g.window = window;
  // Both sticks start as absent; setUpJoysticks replaces the mark only where position and
  // capabilities can both be read.
  g.joys[0].present = g.joys[1].present = 255;
  setUpJoysticks();
  g.started = true;
  armTimer();
  return 1;
}

void INPmenuTerm() {
  if (g.platform != INPM_NT) plat::unhookMouse(g.hook);
  g.hook = 0;
  g.started = false;
  if (g.timer) plat::timeKillEvent(g.timer);
  g.timer = 0;
}

void INPsetTracking(int on) { g.tracking = on != 0; }

void INPreleaseButtons() {
  g.buttons &= uint8_t(~(INPM_BIT_LEFT | INPM_BIT_RIGHT));
  g.keys[INPM_LBUTTON] = 0;
  g.keys[INPM_RBUTTON] = 0;
}

void INPmenuPoll() {
  // Clears entries 272 to 302, both sticks' ranges, so a released button or a stick that cannot be
  // read shows as up.
  std::memset(&g.keys[INPM_JOY1], 0, 302 - INPM_JOY1 + 1);
  for (int i = 0; i < 2; i++) {
    const InpMenuJoy& j = g.joys[i];
    if (j.present == 255) continue;
    plat::JoyInfoEx pos;
    if (!plat::joyGetPosEx(i, pos)) continue;
    uint8_t* e = &g.keys[i == 0 ? INPM_JOY1 : INPM_JOY2];
    if (j.axes >= 1) {
      if (pos.x < j.xLow) e[0] = 0x80;
      if (pos.x > j.xHigh) e[1] = 0x80;
    }
    if (j.axes >= 2) {
      if (pos.y < j.yLow) e[2] = 0x80;
      if (pos.y > j.yHigh) e[3] = 0x80;
    }
    for (int b = 0; b < 9; b++)
      if (pos.buttons & (1u << b)) e[4 + b] = 0x80;
  }
}

void INPscanKeys() {
  uint8_t vk[256];
  plat::virtualKeyState(vk);
  INPkeysFromVirtualKeys(vk, g.keys);
  // These use the bits from before the NT refresh below, so on NT the entries trail the buttons by
  // one scan.
  g.keys[INPM_LBUTTON] = (g.buttons & INPM_BIT_LEFT) ? 0x80 : 0;
  g.keys[INPM_RBUTTON] = (g.buttons & INPM_BIT_RIGHT) ? 0x80 : 0;
  if (g.platform == INPM_NT) {
    g.buttons = uint8_t(((vk[plat::VK_LBUTTON] & 0x80) ? INPM_BIT_LEFT : 0) |
                        ((vk[plat::VK_RBUTTON] & 0x80) ? INPM_BIT_RIGHT : 0) |
                        ((vk[plat::VK_MBUTTON] & 0x80) ? INPM_BIT_MIDDLE : 0));
  }
  plat::getCursorPos(g.cursor);
}

void INPreadMouse(InpMenuMouse* m) {
  if (!m) return;
  m->buttons = g.buttons;
  m->screenX = g.cursor.x;
  m->screenY = g.cursor.y;
  plat::Point p = g.cursor;
  if (plat::windowFromPoint(p) == g.window && plat::screenToClient(g.window, p)) {
    m->x = p.x;
    m->y = p.y;
  } else {
    m->x = -100;
    m->y = -100;
  }
  int32_t w = 0, h = 0;
  plat::getClientSize(g.window, w, h);
  // Maps 0..w-1 onto 0..rangeX-1: in a 640-pixel window with range 320, 639 gives 639 * 319 / 639
  // = 319. The w > 1 test keeps the divisor from being zero.
  if (m->rangeX && w > 1) m->x = int32_t(int64_t(m->x) * (m->rangeX - 1) / (w - 1));
  if (m->rangeY && h > 1) m->y = int32_t(int64_t(m->y) * (m->rangeY - 1) / (h - 1));
}

const uint8_t* INPmenuKeys() { return g.keys; }
const InpMenuJoy& INPmenuJoystick(int i) { return g.joys[i & 1]; }
int INPmenuPlatform() { return g.platform; }
uint8_t INPmenuButtons() { return g.buttons; }
