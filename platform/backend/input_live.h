#pragma once
// The live input state the backends feed and platform/input.cpp reads: what is held
// now, the mouse motion gathered since the last read, the cursor, the joysticks and
// whether the window is in the foreground.
#include <cstdint>
#include <string>

#include "platform/inputdevice.h"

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
// A fresh state: nothing held, no joysticks, the window in the foreground, no track,
// no input lost (inputReset forgets the acquisitions with it).
void reset();
// Another program took the device: an acquired device reports lost input once.
void loseInput(InputDevice d, int index);
// The times a device's input was taken away since the reset (0 for no such device).
uint32_t losses(InputDevice d, int index);
// In the background every acquired device loses its input and none can be acquired.
void setForeground(bool on);

// What the window system makes messages of (platform/window.cpp listens): keys by
// DirectInput code, mouse buttons 0-2, motion of the cursor, focus, minimising, a
// closing request and dropped files (host paths).
enum class EventKind { Key, Button, Motion, Focus, Minimise, Close, Drop };
struct Event {
  explicit Event(EventKind k) : kind(k) {}
  EventKind kind;
  int code = 0;        // key code, button number; the window a close is for (0: the main one)
  bool down = false;   // key or button down, focus gained, minimised
  bool repeat = false; // the system's key repeat
  std::string path;    // a dropped file
};
using EventListener = void (*)(const Event& e);
void setEventListener(EventListener listener);
// Passes an event to the listener (the live state is updated first by the callers below).
void notify(const Event& e);
// A closing request for a window of the program (0: the main one).
void closeEvent(int window = 0);
// A key or button of the input goes down or up: the state, then the listener.
void keyEvent(int code, bool down, bool repeat);
void buttonEvent(int button, bool down);

// Taps shorter than a scan. The programs read the input once a frame, so a key or
// mouse button that went down and up between two reads would never be seen. While
// taps are held (the real backend's events; a headless track steps frame by frame),
// a release that comes before any read of its device has seen the press is held
// back, the key still down in the state and its release message not yet made. The
// next read sees the press and lets the release go: the state is up for the read
// after, and the release is told at the next look at the events (releaseTaps). A
// program that reads nothing (a box, a dialog) gets its release at the first look
// at the events once kTapHoldMs have passed.
constexpr uint32_t kTapHoldMs = 100;
void setHoldTaps(bool on);
// Whether a mouse button's press is still a message in the program's queue (the
// window layer tells): until the program takes it, a read does not let the release
// go, so the press and the release are never both taken in one look at the queue. A
// program that takes no messages gets the release once kTapWaitMs have passed.
constexpr uint32_t kTapWaitMs = 1000;
void buttonMessageWaiting(int button, bool waiting);
// The reads of the programs: the keys (the DirectInput keyboard, the window
// system's key state), the mouse buttons (the DirectInput mouse, the key state,
// the cursor).
void keysRead();
void buttonsRead();
// At each look at the events: the releases let go since, and those held too long.
void releaseTaps();
// A pad button went down (the real backend's pad events): a read of the pad that
// comes after shows it pressed even when it is up again by then (tapped), unless
// a read has already shown it down.
void padPressed(int index, int button);
// For a read of pad index: the buttons tapped since the last read are set in the
// state read, and the read is remembered.
void padRead(int index, JoystickState& state);

}  // namespace plat::live
