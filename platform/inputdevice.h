#pragma once
// The input devices as both the programs' reads (platform/input.h) and the live state
// the backends feed (platform/backend/input_live.h) know them.
#include <cstdint>

namespace plat {

constexpr int kMaxJoysticks = 16;

enum class InputDevice { Keyboard, Mouse, Joystick };

// The DirectInput joystick layout: axes 0-65535 (centre 32768), point of view in
// hundredths of a degree clockwise from up, 0xFFFFFFFF when centred.
struct JoystickState {
  int32_t x, y, z, rx, ry, rz;
  int32_t slider[2];
  uint32_t pov[4];
  uint8_t buttons[32];
};
static_assert(sizeof(JoystickState) == 80);

}  // namespace plat
