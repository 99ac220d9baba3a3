#pragma once
// Keyboard, mouse and joysticks as the programs read them: key states by the
// DirectInput key codes (the keys' scan codes, 0-255), a mouse with relative motion
// and a cursor in the window's 640x480 client area, and up to 16 joysticks in the
// DirectInput joystick layout. Devices are acquired in the DirectInput sense: only
// while the window is in the foreground, and a device taken away reports lost input
// until it is acquired again. Beside them the window system's view: the virtual-key
// keyboard state, the cursor, and the multimedia joystick query.
//
// The real backend feeds this from SDL events; the headless backend plays an input
// track (see README.md), one step per logic frame.
#include <cstdint>
#include <string>

#include "platform/inputdevice.h"

namespace plat {

enum InputStatus : int { INPUT_OK = 0, INPUT_LOST = 1, INPUT_FAILED = 2 };

// A fresh input at the platform's start: nothing held or acquired, no joysticks, the
// window in the foreground, the mouse not exclusive.
void inputReset();
// Starts the input side of the backend (the real backend opens its joystick and
// game-controller subsystems). False when no input can be had at all.
bool inputStart();
void inputStop();
// Moves the input on by one logic frame (headless: applies the track's next frame; a
// stall there moves the virtual clock on before the frame's logic runs).
void inputFrame();
// The logic frames moved on so far (the frame number of the track's next step).
uint32_t inputFrameCount();

// What is attached.
bool keyboardPresent();
bool mousePresent();
struct JoystickInfo {
  std::string instanceName;  // ends with the joystick's number, as "Joystick 1"; at most 259 characters
  bool forceFeedback = false;
};
// Index 0-15: false when nothing is attached there.
bool joystickInfo(int index, JoystickInfo& out);

// Exclusive mode of the mouse: hidden pointer with relative motion only (full screen).
// False when the system refuses it.
bool setMouseExclusive(bool on);
// Acquire succeeds only while the window is in the foreground and the device attached.
bool acquire(InputDevice d, int index = 0);
void unacquire(InputDevice d, int index = 0);

// Device reads. A device that is not acquired fails; one that lost its input since it
// was acquired reports INPUT_LOST until it is acquired again.
// keys: 256 entries, 0x80 while down; entry 0 is always 0.
InputStatus readKeyboard(uint8_t keys[256]);
struct MouseReading {
  int32_t dx = 0, dy = 0;      // motion since the last read
  uint8_t buttons[3] = {};     // left, right, middle: 0x80 while down
};
InputStatus readMouse(MouseReading& out);
InputStatus readJoystick(int index, JoystickState& out);
JoystickState centredJoystick();

// The window system's view.
// Virtual-key state (256 entries, 0x80 while down), as the keyboard layout of a
// Japanese 106-key keyboard gives it, with the mouse buttons at 1, 2 and 4.
void virtualKeyState(uint8_t vk[256]);
// The same without counting as a read of the keys or buttons (the asynchronous key
// state has its own "pressed since" bit).
void peekVirtualKeyState(uint8_t vk[256]);
// The virtual key of a DirectInput key code in that layout (0 when it has none).
int virtualKeyOf(int keyCode);
// Cursor in client coordinates (may lie outside 0-639, 0-479).
void cursorPos(int32_t& x, int32_t& y);
void setCursorPos(int32_t x, int32_t y);
// The multimedia joystick query, all values: axes x, y, z, r, u, v (0-65535), the
// buttons as bits, the point of view in hundredths of a degree or 0xFFFF centred.
struct JoyInfoEx {
  uint32_t x, y, z, r, u, v;
  uint32_t buttons;
  uint32_t pov;
};
// False when joystick id 0-15 does not answer.
bool joyGetPosEx(int id, JoyInfoEx& out);
// The joysticks the driver supports (16), and a joystick's caps: its axis ranges,
// number of buttons and of axes. False when the joystick is not attached.
uint32_t joyGetNumDevs();
struct JoyCaps {
  uint32_t xMin, xMax, yMin, yMax, zMin, zMax;
  uint32_t numButtons;
  uint32_t numAxes;
};
bool joyGetDevCaps(int id, JoyCaps& out);

// DirectInput key code by name (Z, RETURN, LEFT, NUMPAD4, F1, ... or 0x2C); -1 when unknown.
int keyCodeByName(const std::string& name);

// Whether the input still to come may press the mouse button (0 left, 1 right,
// 2 middle): a wait for a click that can never come (a scripted track's end) knows it.
bool inputMayPress(int button);

}  // namespace plat
