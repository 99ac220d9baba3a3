// The headless input track (--input), loaded and played for a few frames.
#include "fuzz/fuzzenv.h"
#include "platform/backend/headless/headless_input.h"
#include "platform/input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::prefix();
  // Started once per process; if that fails, the stored false makes every later input return at
  // once.
  static const bool started = [] {
    fuzz::prefix();
    return plat::inputStart();
  }();
  if (!started) return 0;
  std::string error;
  // The explicit size keeps zero bytes in the track, and a refused track is not played.
  if (!plat::headless::loadInputTrack(std::string(reinterpret_cast<const char*>(data), size), &error)) return 0;
  for (int frame = 0; frame < 64; frame++) {
    plat::inputFrame();
    uint8_t keys[256];
    plat::MouseReading mouse;
    plat::JoystickState joy;
    plat::acquire(plat::InputDevice::Keyboard);
    plat::readKeyboard(keys);
    plat::acquire(plat::InputDevice::Mouse);
    plat::readMouse(mouse);
    // Indices 0 to 15 are tried on each frame, and those that give no info are skipped.
    for (int j = 0; j < 16; j++) {
      plat::JoystickInfo info;
      if (!plat::joystickInfo(j, info)) continue;
      plat::acquire(plat::InputDevice::Joystick, j);
      plat::readJoystick(j, joy);
    }
  }
  return 0;
}
