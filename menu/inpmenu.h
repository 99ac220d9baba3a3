#pragma once
// The menu's input without DirectInput: the mouse (position and buttons), the
// keyboard through the virtual-key state and up to two joysticks polled every 10 ms,
// kept in a 320-entry key-state array. The buttons come from a mouse hook on Windows
// 95/98 and from the key state on Windows NT.
#include <cstdint>

#include "platform/window.h"

constexpr int kInpMenuKeys = 320;
enum : int {
  INPM_LBUTTON = 257,
  INPM_RBUTTON = 258,
  INPM_JOY1 = 272,  // left, right, up, down, then buttons 1-9
  INPM_JOY2 = 288,
};
enum : int { INPM_WIN32S = 1, INPM_WIN9X = 2, INPM_NT = 3 };
enum : uint8_t { INPM_BIT_LEFT = 1, INPM_BIT_RIGHT = 2, INPM_BIT_MIDDLE = 4 };

struct InpMenuMouse {
  uint8_t buttons;          // INPM_BIT_*
  int32_t x, y;             // client pixels of the menu window; -100, -100 elsewhere
  int32_t screenX, screenY;
  int32_t rangeX, rangeY;   // the caller's scale ranges, 0 for none
};

struct InpMenuJoy {
  uint8_t present;  // the number of buttons; 255 absent
  uint8_t axes;
  uint32_t xLow, xHigh, yLow, yHigh;
};

int INPmenuInit(plat::Hwnd window);
void INPmenuTerm();
void INPsetTracking(int on);
// A left-up and right-up for the menu alone: the hook's button bits and the mouse
// keys' entries are cleared; nothing reaches other windows.
void INPreleaseButtons();
void INPscanKeys();
void INPreadMouse(InpMenuMouse* record);

// The state, for the menu and for tests.
const uint8_t* INPmenuKeys();
const InpMenuJoy& INPmenuJoystick(int i);
int INPmenuPlatform();
uint8_t INPmenuButtons();
// The poll: also what the 10 ms timer runs.
void INPmenuPoll();
