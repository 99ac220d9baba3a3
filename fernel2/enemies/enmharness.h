#pragma once
// The enemies' test field as a fixture for every species' tests: the runtime and enemy
// data of enmtest::Enemies, a headless screen, the maps, blocks, player stand-in and
// recorder of tools/enmfield (see there).
#include <cstring>
#include <string>
#include <vector>

#include "fernel2/enemies/enmtesting.h"
#include "fernel2/gfx/bg.h"
#include "fernel2/gfx/dgl.h"
#include "fernel2/gfx/gm.h"
#include "fernel2/gfx/sfx.h"
#include "tools/discs/enmfield.h"

namespace enmtest {

struct Harness : Enemies {
  Harness() {
    DGLsetMainWindow(this);
    EXPECT_EQ(DGLinit(0), 1);
    EXPECT_EQ(DGLsetScreenMode(nullptr, 2), 1);
    gmEffectsLevel = 2;
    gmSeOn = 1;
    std::memset(sfxSeGuards, 0, sizeof sfxSeGuards);
    actFreezeMask = 0;
  }
  ~Harness() override {
    enmfield::recordStop();
    if (soundOn) enmfield::stopSound();
    actFreezeMask = 0;
    MAPfree();
    BGinitView();
    UTLfreeCels();
    DGLrelease();
  }
  // Wave sound with a bank of short waves, so that sound effects get voices.
  bool sound() { return soundOn = enmfield::startSound(sb.driveC(), "C:\\"); }
  bool soundOn = false;
  // MAPS[n] ("flat", "room", "corridor", "raised", "pit").
  void map(int n) { enmfield::loadMap(sb.driveC(), enmfield::mapLayer(n)); }
  void map(const std::string& name) { map(enmfield::mapIndex(name)); }
  // The stand-in at (x, y, z) pixels.
  ActRecord* player(int32_t x, int32_t y, int32_t z = 0) {
    Fixed16 at[3] = {x * PX, y * PX, z * PX};
    return enmfield::standIn(at);
  }
  // Every frame as the field runs it.
  void run(int n = 1) {
    for (int i = 0; i < n; i++) enmfield::frame();
  }
  // The recorded events of one kind since the last call to events().
  std::vector<enmfield::Event> events(const std::string& kind = "") {
    std::vector<enmfield::Event> all = enmfield::takeEvents(), out;
    enmfield::settle(all);
    for (auto& e : all)
      if (kind.empty() || e.kind == kind) out.push_back(e);
    return out;
  }
};

}  // namespace enmtest
