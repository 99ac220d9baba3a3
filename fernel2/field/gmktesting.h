#pragma once
// For the tests of the hazards, traps, wind objects and script sprites: the field
// commands over a 20 x 15 map of level 0 ground with a wall column of level 4 at cell
// x 10, the player with full HP (it does not run; only lists 3-5 do) and blows
// recorded by a stand-in damage handler.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/act.h"
#include "engine/spc.h"
#include "fernel2/field/cmdtesting.h"
#include "fernel2/field/eff.h"
#include "fernel2/field/fieldtesting.h"
#include "fernel2/field/gmkset.h"
#include "fernel2/field/itm.h"
#include "fernel2/field/ply.h"
#include "fernel2/gfx/gm.h"
#include "fernel2/gfx/sfx.h"

namespace gmktest {

constexpr Fixed16 PX = GMK_PX;

struct Blow {
  ActRecord* target;
  int32_t power;
  uint32_t bits;
};
inline std::vector<Blow>& blows() {
  static std::vector<Blow> b;
  return b;
}
inline void recordBlow(ActRecord* t) { blows().push_back({t, t->power, uint32_t(t->result)}); }

struct Gimmicks : cmdtest::Field {
  Gimmicks() {
    MapLayer l = fieldtest::flat(20, 15);
    for (int y = 0; y < 15; y++) l.cells[size_t(y) * 20 + 10] = MAPWcell(4);
    fieldtest::loadMap(sb, l);
    gmEffectsLevel = 2;
    actFreezeMask = 0;
    std::memset(sfxSeGuards, 0, sizeof sfxSeGuards);
    for (int i = 0; i < 4; i++) gsqGame.vars[GV_EQUIP_SLOTS + i] = -1;
    gsqGame.vars[GV_MAX_HP] = gsqGame.vars[GV_BASE_MAX_HP] = gsqGame.vars[GV_HP] = 100;
    blows().clear();
  }
  ~Gimmicks() override { actFreezeMask = 0; }

  // The script actor (list 0) after one turn of `lines`; it yields and is not run again.
  // Label 1, "idle", yields every frame (for the objects' own scripts); `tail` follows.
  ActRecord* script(const std::string& lines, const std::string& tail = "") {
    SqAsm a;
    std::string err;
    EXPECT_TRUE(SQassemble("label 0\n" + lines + "\nop 0x40 1\nlabel idle\nop 0x40 1\ngoto idle\n" + tail, a, &err))
        << err;
    ActRecord* r = startIn(a, 0);
    ACTexecLists(0, 1);
    return r;
  }
  // The actor that one command made, from the script's linked word.
  ActRecord* spawn(const std::string& line) { return static_cast<ActRecord*>(ACTrecord(script(line)->linked)); }
  // Logic frames of lists 3-5 (the objects and their sprites).
  void step(int n = 1) {
    for (int i = 0; i < n; i++) ACTexecLists(3, 6);
  }
  // The player at a place (pixels), its blows recorded unless it takes them for real.
  ActRecord* hero(int32_t x, int32_t y, int32_t z = 0, bool real = false) {
    ActRecord* p = PLYcreate(PLY_KIND);
    p->pos[0] = x * PX, p->pos[1] = y * PX, p->pos[2] = z * PX;
    if (!real) p->onDamage = SPCfuncId(recordBlow);
    return p;
  }
  // An actor of `list` with kind, place (pixels) and box; blows recorded.
  ActRecord* actor(int list, uint32_t kind, int32_t x, int32_t y, int32_t z, int32_t hw, int32_t hd, int32_t h) {
    ActRecord* t = ACTcreate(cmdtest::idle, list);
    t->kind = kind;
    t->pos[0] = x * PX, t->pos[1] = y * PX, t->pos[2] = z * PX;
    t->size[0] = hw, t->size[1] = hd, t->size[2] = h;
    t->vulnMask = 0x0FFFFFFF;
    t->onDamage = SPCfuncId(recordBlow);
    return t;
  }
  // Records of a list made by exec.
  static std::vector<ActRecord*> made(int list, ActExecFn exec) { return fieldtest::actors(list, exec); }
  static bool played(uint32_t id) { return sfxSeGuards[id].frames == SFX_GUARD_FRAMES; }
};

}  // namespace gmktest
