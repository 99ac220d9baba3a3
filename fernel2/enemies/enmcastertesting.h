#pragma once
// The fixture of the Caster tests: the Deku fixture's field with Casters of 100 HP and
// attack 64 (hovering Deku of 15 HP beside them), started by a script after their
// first, dormant frame, and shots tied to a Caster through its companion.
#include "fernel2/enemies/enmcaster.h"
#include "fernel2/enemies/enmdekutesting.h"

namespace enmtest {

struct CasterField : Deku {
  CasterField() {
    load([](int f, int) {
      Stats s;
      if (f == 0x11) s.hp = 100, s.attack = 64;
      if (f == 0x10) s.hp = 15, s.attack = 64;
      return s;
    });
  }
  // A Caster at (x, y, z) px that has had its dormant frame, started by a script.
  ActRecord* started(int x = 320, int y = 240, int z = 0) {
    ActRecord* a = spawn(0x1100, x, y, z);
    run(1);
    ACTwordRef(a, ENM_MODE) = CST_ACTIVE;
    return a;
  }
  static ActRecord* companion(ActRecord* a) { return ENMfollowed(a, CST_COMPANION); }
  static void linkTo(ActRecord* shot, ActRecord* a) { ENMlink(shot, CST_COMPANION, companion(a)); }
};

}  // namespace enmtest
