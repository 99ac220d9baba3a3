#pragma once
// For the screens' tests: the field commands' runtime with the pad and the freeze mask
// clear, a save folder, a frame run with keys, and the live actors of the pool.
#include <cstring>

#include "engine/spc.h"
#include "fernel2/field/cmdtesting.h"
#include "fernel2/gfx/gm.h"
#include "fernel2/gfx/pad.h"

namespace uitest {

struct Screens : cmdtest::Field {
  Screens() {
    std::strcpy(gmSaveFolder, "C:\\saves");
    padPressed = padHeld = 0, actFreezeMask = 0;
  }
  ~Screens() override {
    gmSaveFolder[0] = 0;
    padPressed = padHeld = 0, actFreezeMask = 0;
  }
  // One frame with the keys pressed this frame and others held.
  void key(uint16_t press, uint16_t hold = 0) {
    padPressed = press, padHeld = uint16_t(press | hold);
    frames(1);
    padPressed = padHeld = 0;
  }
  static bool live(ActRecord* a) { return ACTisLive(a) != 0; }
};

// Calls f on every live record of the pool.
template <class F>
void eachActor(F f) {
  for (uint32_t i = 0; i < 4096; i++) {
    auto* r = static_cast<ActRecord*>(ACTrecord(SPC_TASK_BASE + i * uint32_t(sizeof(ActRecord))));
    if (r && ACTisLive(r)) f(r);
  }
}

}  // namespace uitest
