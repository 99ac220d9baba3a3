#pragma once
// The fixtures of the enemy tests: the 2D script runtime with an "enemy.sq" made in
// code in data slot 4; and the same on a screen with a loaded map and a stand-in for
// the player.
#include <cstring>
#include <functional>
#include <vector>

#include "engine/snd.h"
#include "fernel2/enemies/enmspawn.h"
#include "fernel2/field/fieldtesting.h"
#include "fernel2/field/map.h"
#include "fernel2/gfx/bg.h"
#include "fernel2/gfx/dgl.h"
#include "fernel2/gfx/gm.h"
#include "fernel2/gfx/gsqtesting.h"
#include "fernel2/gfx/utl.h"
#include "platform/testing.h"
#include "tools/writers/wlkwriter.h"

namespace enmtest {

constexpr Fixed16 PX = 0x10000;
constexpr int FAMILIES = 0x17;

// One 32-byte statistics record.
struct Stats {
  uint32_t kindBits = 0x20000;  // the enemies' kind class
  uint8_t dropRate = 0;
  uint16_t hp = 10;
  uint8_t attack = 8, defence = 4;
  uint16_t gold = 0, exp = 0;
};

// The enemy data file: label 1 the family table, label 2 + f family f's variant table,
// label 2 + FAMILIES + 4f + v the record of family f, variant index v.
inline sqtest::Bytes enemyData(const std::function<Stats(int f, int v)>& stats) {
  const int labels = 2 + FAMILIES + 4 * FAMILIES;
  sqtest::Bytes b(size_t(4 * labels), 0);
  auto at = [&](int label) {
    uint32_t off = uint32_t(b.size());
    std::memcpy(&b[size_t(4 * label)], &off, 4);
  };
  auto u16 = [&](uint32_t v) { b.push_back(uint8_t(v)), b.push_back(uint8_t(v >> 8)); };
  at(1);
  for (int f = 0; f < FAMILIES; f++) u16(uint32_t(2 + f));
  for (int f = 0; f < FAMILIES; f++) {
    at(2 + f);
    for (int v = 0; v < 4; v++) u16(uint32_t(2 + FAMILIES + 4 * f + v));
  }
  for (int f = 0; f < FAMILIES; f++)
    for (int v = 0; v < 4; v++) {
      at(2 + FAMILIES + 4 * f + v);
      Stats s = stats(f, v);
      uint8_t r[32] = {};
      std::memcpy(r, &s.kindBits, 4);
      r[8] = s.dropRate;
      std::memcpy(r + 10, &s.hp, 2);
      r[12] = s.attack, r[13] = s.defence;
      std::memcpy(r + 16, &s.gold, 2);
      std::memcpy(r + 18, &s.exp, 2);
      r[20] = uint8_t(f), r[21] = uint8_t(v);  // marks the record
      b.insert(b.end(), r, r + 32);
    }
  return b;
}

struct Enemies : sqtest::Scripts {
  Enemies() {
    ENMinstall();
    for (auto& s : mapSpawnSlots) s = 0xFFFFFFFF;
    load([](int, int) { return Stats{}; });
  }
  void load(const std::function<Stats(int, int)>& stats) {
    sqtest::Bytes b = enemyData(stats);
    GSQsetSlotData(ENM_DATA_SLOT, "enemy.sq", b.data(), uint32_t(b.size()));
  }
};

inline void idle(ActRecord*) {}

using fieldtest::actors;

// The field's map: 40 x 20 cells of level-0 ground, the first 26 columns open; a pit
// of -64 px in column 26, a step up of 64 px in column 30 and a wall in column 34.
constexpr int PIT_COLUMN = 26, STEP_COLUMN = 30, WALL_COLUMN = 34;
inline MapLayer fieldMap() {
  MapLayer l = fieldtest::flat(40, 20);
  for (int y = 0; y < 20; y++) {
    l.cells[size_t(y) * 40 + PIT_COLUMN] = MAPWcell(-1);
    l.cells[size_t(y) * 40 + STEP_COLUMN] = MAPWcell(1);
    l.cells[size_t(y) * 40 + WALL_COLUMN] = MAPWcell(0, 0, true);
  }
  return l;
}

// A blow the player stand-in received.
struct Blow {
  int32_t power;
  uint32_t bits, extra;
};
inline std::vector<Blow> playerBlows;
inline void onPlayer(ActRecord* p) { playerBlows.push_back({p->power, uint32_t(p->result), p->hitInfo}); }

struct Field : Enemies {
  Field() {
    DGLsetMainWindow(this);
    EXPECT_EQ(DGLinit(0), 1);
    EXPECT_EQ(DGLsetScreenMode(nullptr, 2), 1);
    fieldtest::loadMap(sb, fieldMap());
    gmEffectsLevel = 2;
    actFreezeMask = 0;
    playerBlows.clear();
    UTLsrand(1);
  }
  ~Field() override {
    actFreezeMask = 0;
    MAPfree();
    BGinitView();
    UTLfreeCels();
    DGLrelease();
  }
  // The player stand-in of list 2 at (x, y, z) pixels: it records its blows.
  ActRecord* player(int x, int y, int z = 0) {
    ActRecord* p = ACTcreate(idle, 2);
    p->kind = 0x10100;
    p->size[0] = p->size[1] = 15, p->size[2] = 64;
    p->vulnMask = 0x0FFFFFFF;
    p->onDamage = SPCfuncId<ActDamageFn>(onPlayer);
    place(p, x, y, z);
    return p;
  }
  static void place(ActRecord* a, int x, int y, int z = 0) { a->pos[0] = x * PX, a->pos[1] = y * PX, a->pos[2] = z * PX; }
  // An enemy of `code` from spawn slot `slot` at (x, y, z) pixels, null when none spawns.
  static ActRecord* spawn(int slot, uint32_t code, int x, int y, int z = 0, int argument = 0) {
    mapSpawnSlots[slot] = code;
    const Fixed16 at[3] = {x * PX, y * PX, z * PX};
    return ENMspawn(slot, at, argument);
  }
  // Sets the phase so that the next frame's folded phase is p (0-0x7FFF) with the
  // family's phase step.
  static void phaseFor(ActRecord* a, int32_t p, int32_t step) { ACTwordRef(a, 100) = (p - step) & 0xFFFF; }
};

// The 2D game's wave sound with bank 0 of `entries` waves at `rate` Hz, so that sound
// effects get voices whose frequencies can be read; SNDterm ends it.
inline void waveBank(const plat::Sandbox& sb, size_t entries, uint32_t rate) {
  SndBuild b;
  b.program = SND_FERNEL2;
  SNDconfigure(b);
  ASSERT_EQ(SNDinit(0, SND_PART_WAVE), 1);
  WlkEntry e;
  e.rate = rate;
  e.data.assign(rate, 0xC0);
  auto wlk = WLKbuild(WlkLayout::V0200, std::vector<WlkEntry>(entries, e));
  plat::writeHostFile(sb.driveC() + "/se.wlk", std::string(wlk.begin(), wlk.end()));
  ASSERT_EQ(SNDloadBank(0, "C:\\se.wlk"), 1);
  gmSeOn = 1;
}

}  // namespace enmtest
