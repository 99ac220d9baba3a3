#pragma once
// The SDL2 side of the platform layer, built only where SDL2 is (a headless-only
// build has no real backend: sdlOps() is null there).
#include <cstdint>
#include <string>

namespace plat::sdl {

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
