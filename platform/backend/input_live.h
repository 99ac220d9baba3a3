#pragma once
// The live input state the backends feed and platform/input.cpp reads: what is held
// now, the mouse motion gathered since the last read, the cursor, the joysticks and
// whether the window is in the foreground.
#include <cstdint>
#include <string>

#include "platform/input.h"

namespace plat::live {

struct Joystick {
  bool attached = false;
  std::string name;  // the product name; the instance name adds the number
  bool forceFeedback = false;
  int axes = 6;      // what the device reports it has
  int buttons = 32;
  JoystickState state{};
};

struct Input {
  bool keyboard = true, mouse = true;
  uint8_t keys[256] = {};      // by DirectInput key code, 0x80 while down
  int32_t dx = 0, dy = 0;      // mouse motion not yet read
  uint8_t buttons[3] = {};
  int32_t cursorX = 0, cursorY = 0;
  bool foreground = true;
  Joystick joys[kMaxJoysticks];
};

Input& input();
// A fresh state: nothing held, no joysticks, the window in the foreground, no track.
void reset();
// Another program took the device: an acquired device reports lost input once.
void loseInput(InputDevice d, int index);
// In the background every acquired device loses its input and none can be acquired.
void setForeground(bool on);

}  // namespace plat::live
