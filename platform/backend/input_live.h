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

// What the window system makes messages of (platform/window.cpp listens): keys by
// DirectInput code, mouse buttons 0-2, motion of the cursor, focus, minimising, a
// closing request and dropped files (host paths).
enum class EventKind { Key, Button, Motion, Focus, Minimise, Close, Drop };
struct Event {
  explicit Event(EventKind k) : kind(k) {}
  EventKind kind;
  int code = 0;        // key code, button number
  bool down = false;   // key or button down, focus gained, minimised
  bool repeat = false; // the system's key repeat
  std::string path;    // a dropped file
};
using EventListener = void (*)(const Event& e);
void setEventListener(EventListener listener);
// Passes an event to the listener (the live state is updated first by the callers below).
void notify(const Event& e);
// A key or button of the input goes down or up: the state, then the listener.
void keyEvent(int code, bool down, bool repeat);
void buttonEvent(int button, bool down);

}  // namespace plat::live
