#pragma once
// For the folder's effect tests: the 2D runtime with a loaded 20 x 15 map of level 0
// ground (one raised column of cells at x 10 for walls), the effects level 2 and no
// freeze.
#include <gtest/gtest.h>

#include <vector>

#include "engine/act.h"
#include "fernel2/enemies/enmspawn.h"
#include "fernel2/field/eff.h"
#include "fernel2/field/fieldtesting.h"
#include "fernel2/field/map.h"
#include "fernel2/gfx/bg.h"
#include "fernel2/gfx/dgl.h"
#include "fernel2/gfx/gm.h"
#include "fernel2/gfx/gsqtesting.h"
#include "fernel2/gfx/utl.h"

namespace efftest {

constexpr Fixed16 PX = 0x10000;

inline void idle(ActRecord*) {}

// Records of list 5, in list order.
inline std::vector<ActRecord*> list5() {
  std::vector<ActRecord*> out;
  int w = ACTwalkBegin(5);
  while (auto* a = static_cast<ActRecord*>(ACTwalkNext(w))) out.push_back(a);
  ACTwalkEnd(w);
  return out;
}

struct Effects : sqtest::Scripts {
  Effects() {
    // The bombs' explosions are the real enemies'.
    ENMinstall();
    DGLsetMainWindow(this);
    EXPECT_EQ(DGLinit(0), 1);
    EXPECT_EQ(DGLsetScreenMode(nullptr, 2), 1);
    MapLayer l = fieldtest::flat(20, 15);
    for (int y = 0; y < 15; y++) l.cells[size_t(y) * 20 + 10] = MAPWcell(4);
    fieldtest::loadMap(sb, l);
    gmEffectsLevel = 2;
    actFreezeMask = 0;
    effWind[0] = effWind[1] = 0;
    UTLsrand(7);
  }
  ~Effects() override {
    actFreezeMask = 0;
    MAPfree();
    BGinitView();
    UTLfreeCels();
    DGLrelease();
  }
  int count(ActExecFn exec) {
    int n = 0;
    for (ActRecord* a : list5()) n += a->exec == SPCfuncId(exec);
    return n;
  }
  void run(int n = 1) {
    for (int i = 0; i < n; i++) ACTexecLists(5, 6);
  }
  // Frames until a is deleted (its record free or reused), at most `limit`.
  int lifeOf(ActRecord* a, int limit = 2000) {
    uint32_t serial = ACTserial(a);
    for (int f = 1; f <= limit; f++) {
      run();
      if (ACTserial(a) != serial) return f;
    }
    return -1;
  }
  ActRecord* owner(Fixed16 x, Fixed16 y, Fixed16 z = 0) {
    ActRecord* p = ACTcreate(idle, 2);
    p->pos[0] = x, p->pos[1] = y, p->pos[2] = z;
    return p;
  }
};

}  // namespace efftest
