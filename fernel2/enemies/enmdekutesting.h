#pragma once
// The fixture of the Deku tests: the enemies' test field on the flat map with the
// recorder running, guardians of 15 HP and attack 64 spawned from slot 2, blows given
// straight to a handler, and the recorded events of one frame.
#include <string>
#include <vector>

#include "engine/spc.h"
#include "fernel2/enemies/enmdekuparts.h"
#include "fernel2/enemies/enmframe.h"
#include "fernel2/enemies/enmharness.h"

namespace enmtest {

struct Deku : Harness {
  static constexpr int SLOT = 2;
  Deku() {
    map("flat");
    load([](int f, int) {
      Stats s;
      if (f == 0x10) s.hp = 15, s.attack = 64;
      return s;
    });
    enmfield::recordStart(1);
  }
  static ActRecord* spawn(uint32_t code, int x = 320, int y = 240, int z = 0, int argument = 0) {
    mapSpawnSlots[SLOT] = code;
    const Fixed16 at[3] = {x * PX, y * PX, z * PX};
    return ENMspawn(SLOT, at, argument);
  }
  static ActRecord* core(ActRecord* body) { return ENMfollowed(body, DKU_CORE); }
  // A blow straight through the actor's handler; its word 37 afterwards.
  static uint32_t blow(ActRecord* a, int32_t power, uint32_t bits) {
    a->power = power, a->result = int32_t(bits), a->hitInfo = 0;
    if (ActDamageFn f = SPCfunc<ActDamageFn>(a->onDamage)) f(a);
    return a->hitInfo;
  }
  // The events of `kind` (a maker's name for made actors) among these.
  static std::vector<enmfield::Event> pick(const std::vector<enmfield::Event>& all, const std::string& kind) {
    std::vector<enmfield::Event> out;
    for (const auto& e : all)
      if (e.kind == kind || (e.kind == "make" && e.op == kind)) out.push_back(e);
    return out;
  }
  static bool live(const ActRecord* a, uint32_t serial) { return ACTisLive(a) && ACTserial(a) == serial; }
};

}  // namespace enmtest
