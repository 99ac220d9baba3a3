#pragma once
// Input of both games: keyboard, mouse and joysticks read once per logic frame into
// one key-state array, from which come the 16-bit pad words (two fixed key maps per
// game), the mouse position and motion, and the joystick states. Each device class
// can fall back to the window system's view (keyboard state, cursor, multimedia
// joystick query) by the shared settings. The menu uses only the settings reader.
// Diagnostics go to the debug log only; no failure here is shown to the user.
#include <cstdint>

#include "platform/input.h"
#include "platform/window.h"

// The program the module is built into; set once before INPinit or INPloadSettings.
enum InpBuild { INP_FERNEL2 = 0, INP_KYR4_1 = 1, INP_MENU = 2 };
void INPsetBuild(int build);

// The key-state array: 0-255 keyboard by DirectInput key code (0 always 0), 256-271
// the mouse, then 16 joystick slots of 16 entries. Non-zero while down (0x80 for keys
// and buttons, 1 for joystick directions).
enum : int {
  INP_MOUSE_LEFT = 257,
  INP_MOUSE_RIGHT = 258,
  INP_MOUSE_MIDDLE = 260,
  INP_JOY_BASE = 272,
  INP_JOY_SLOTS = 16,
  INP_KEY_COUNT = INP_JOY_BASE + 16 * INP_JOY_SLOTS,
};
// Entries of joystick slot s: left, right, up, down, buttons 0-9.
constexpr int INPjoyEntry(int slot, int what) { return INP_JOY_BASE + 16 * slot + what; }
enum : int { INP_JOY_LEFT = 0, INP_JOY_RIGHT = 1, INP_JOY_UP = 2, INP_JOY_DOWN = 3, INP_JOY_BUTTON0 = 4 };
extern uint8_t inpKeys[INP_KEY_COUNT];

// SystemInfo's input settings.
struct InpSettings {
  uint8_t diKeyboard;  // 1 DirectInput keyboard, 0 the window system's keyboard state
  uint8_t diMouse;     // 1 DirectInput mouse, 0 the window system's cursor
  uint8_t diJoypad;    // 1 DirectInput joysticks, 0 the multimedia joystick query
  uint32_t xLow, xHi, yLow, yHi;
  uint8_t ddMode;      // menu build: the inverted "DDmode" (1 when missing)
};
extern InpSettings inpSettings;

struct InpRect {
  int32_t left, top, width, height;
};
struct InpMouse {
  int32_t x, y;    // client pixels
  int32_t dx, dy;  // motion of the last scan, 0xFFFF in both when it had no mouse data
  InpRect area;
  int clip;
  int fullScreen;
};
extern InpMouse inpMouse;
// 3D build: 1 when the last input that changed came from the keyboard or the first
// joystick, 0 when it came from the mouse.
extern int inpLastInputKeys;

// Instance names are as long as the system's (a path's length), so the joystick
// number at the end is never cut off.
constexpr int INP_NAME_SIZE = 260;
struct InpDevice {
  int created;
  int acquired;
  int found;
  char instance[INP_NAME_SIZE];
};
struct InpJoystick {
  int created;
  int acquired;
  int found;
  char instance[INP_NAME_SIZE];
  int device;  // the platform's joystick index
  int number;  // from the end of the instance name
  int forceFeedback;
  plat::JoystickState state;
};
extern InpDevice inpKeyboard;
extern InpDevice inpMouseDevice;
extern InpJoystick inpJoysticks[16];

// INPgetJoystick's record, as scripts find it in memory.
struct InpJoyState {
  int32_t x, y, z, rx, ry, rz, slider;
  uint32_t buttons;  // bit i = button i
  int32_t pov;       // 0 centred, 1 up, then clockwise to 8
};
static_assert(sizeof(InpJoyState) == 36);

// Device mask of INPinit.
enum : uint32_t { INP_DEV_MOUSE = 1, INP_DEV_KEYBOARD = 2, INP_DEV_JOYSTICK = 4, INP_DEV_FORCEFEEDBACK = 8 };

int INPinit(void* instance, plat::Hwnd window, uint32_t deviceMask, int fullScreen);
void INPloadSettings();
void INPenumDevices();
void INPsetHwnd(plat::Hwnd window, int fullScreen);
void INPterm();
void INPactiveKeyboard(int on);
void INPactiveMouse(int on);
void INPactiveJoystick(int on);
void INPscan();
// 3D build: a mouse button entry (257, 258, 260) from the window procedure; 1 stored,
// 0 when the mouse is read through DirectInput (and always in the 2D build).
int INPsetMouseButton(int index, int value);
uint16_t INPgetPad(int map);
// Mode 0 the position, mode 1 the last motion; other modes write nothing.
void INPgetMousePos(int32_t* x, int32_t* y, int mode);
void INPsetMousePos(int32_t x, int32_t y);
void INPsetMouseArea(const InpRect* area, int clip);
// An unknown number gives all zeros; a null out does nothing.
void INPgetJoystick(int number, InpJoyState* out);
// The number at the end of a joystick's instance name ("Joystick 12" gives 12).
int INPjoystickNumber(const char* instance);
// The keyboard fallback's translation: a virtual-key state (256 entries, 0x80 while
// down) to the 256 key-state entries by DirectInput key code; entry 0 stays 0.
void INPkeysFromVirtualKeys(const uint8_t vk[256], uint8_t keys[256]);
