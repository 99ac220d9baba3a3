#pragma once
// The SDL2 side of the platform layer. Built only when SDL2 is found; otherwise
// these fall back to the terminal.
#include <cstdint>
#include <string>

namespace plat::sdl {

bool available();
bool start();
void stop();
bool pumpEvents();
// Waits up to timeoutMs for an event (handling it as the pump does); false on timeout.
bool waitEvent(int timeoutMs);
// Wakes a waitEvent from another thread.
void wake();
// Caption and text in UTF-8; returns the id of the button pressed.
int messageBox(const std::string& caption, const std::string& text, uint32_t style);

}  // namespace plat::sdl
