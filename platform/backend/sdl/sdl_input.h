#pragma once
// The SDL2 side of input: keyboard by scan code, mouse events, joysticks and game
// controllers, fed into the live input state of platform/input.cpp.
#include <cstdint>

union SDL_Event;

namespace plat::sdl {

bool inputStart();
void inputStop();
// Called by the event pump for every event.
void inputEvent(const SDL_Event& e);
// The DirectInput key code of an SDL scan code, 0 for a key without one.
int keyCodeOfScancode(int scancode);
// Fresh state of joystick slot i into the live state.
void refreshJoystick(int index);
bool setRelativeMouse(bool on);
// Moves the pointer to a point of the 640x480 client area.
void warpCursor(int32_t x, int32_t y);
// Whether the pointer is over the window now, and the window's place on the screen.
bool cursorInWindow();
void windowOrigin(int32_t& x, int32_t& y);

}  // namespace plat::sdl
