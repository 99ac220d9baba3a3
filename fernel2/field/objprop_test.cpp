// Chests, floor and cell switches, solid areas and characters.
#include "fernel2/field/objprop.h"

#include <cstdlib>
#include <cstring>

#include "engine/gsq.h"
#include "fernel2/field/cmd.h"
#include "fernel2/field/eff.h"
#include "fernel2/field/effspr.h"
#include "fernel2/field/objtesting.h"

namespace {

using objtest::PX;

struct Props : objtest::Objects {
  ActRecord* make(const std::string& cmd) {
    ActRecord* o = spawn("label 0\n" + cmd + "\nop 0x40 1\nlabel 1\nop 0x40 0 1\nop 0x40 1\nop 0x40 2 1\n");
    EXPECT_NE(o, nullptr);
    return o;
  }
};

TEST_F(Props, ChestPushMovesOneTileAndItsLidShowsTheFlag) {
  ActRecord* c = make("spawnChest 3 3 0 1 0");
  frames(1);
  Fixed16 x = c->pos[0];
  ACTwordRef(c, GMK_DIR / 4) = 2, ACTwordRef(c, GMK_PUSH_STEP / 4) = 0;  // what its script does to start a push
  frames(1);
  EXPECT_EQ(c->pos[0], x);  // the velocity takes effect next frame
  const int moves[] = {8, 8, 8, 4, 2, 1, 1, 0, 0};
  for (int m : moves) {
    Fixed16 before = c->pos[0];
    frames(1);
    EXPECT_EQ(c->pos[0] - before, m * PX) << m;
  }
  EXPECT_EQ(c->pos[0], x + 32 * PX);
  EXPECT_EQ(ACTwordRef(c, GMK_PUSH_STEP / 4), 8);

  // The picture follows the game flag named by word 100; the lid is drawn above.
  ACTwordRef(c, GMK_PARAM / 4) = 40;
  GSQsetFlag(40, 1);
  ACTfreeLists(5, 6);
  frames(1);
  EXPECT_EQ(c->chr, 0x100202u);
  bool lid = false;
  for (ActRecord* s : objtest::listed(5))
    if (s->exec == SPCfuncId(EFFexpire)) {
      lid = true;
      EXPECT_EQ(s->chr, 0x100203u);
      EXPECT_EQ(s->pos[1], c->pos[1] - 16 * PX);
    }
  EXPECT_TRUE(lid);
  GSQsetFlag(40, 0);
}

TEST_F(Props, FloorSwitchPressedPictureAndItsFreezeRule) {
  ActRecord* s = make("spawnFloorSwitch 3 3 0 1");
  s->contact = 2;
  frames(1);
  EXPECT_EQ(s->chr, 0x380001u);
  EXPECT_EQ(s->contact, 0u);
  frames(1);
  EXPECT_EQ(s->chr, 0x380000u);
  // Group 1: runs under mask 1, frozen under mask 2.
  s->flags |= 1u << 16;
  struct Case {
    uint32_t mask;
    int counted;
  } cases[] = {{1, 2}, {2, 0}, {0, 2}};
  for (const Case& c : cases) {
    actFreezeMask = c.mask;
    GSQsetVar(1, 0);
    frames(2);
    EXPECT_EQ(var(1), c.counted) << c.mask;
  }
  // It moves by its velocity without gravity.
  actFreezeMask = 0;
  s->pos[2] = 20 * PX, s->vel[0] = PX;
  Fixed16 x = s->pos[0];
  frames(1);
  EXPECT_EQ(s->pos[0], x + PX);
  EXPECT_EQ(s->pos[2], 20 * PX);
  EXPECT_EQ(ACTwordRef(s, GMK_AIR / 4), 1);
  EXPECT_EQ(ACTwordRef(s, GMK_DISP / 4), PX);
}

TEST_F(Props, SolidAreaAndCellSwitchRunTheirScripts) {
  ActRecord* a = make("spawnSolidArea 3 3 0 1 1 1 1");
  ActRecord* p = box(4, a->pos[0] / PX, a->pos[1] / PX, 70, 4, 4, 8, 0x40000);
  MAPaddPassenger(p, a);
  actFreezeMask = 4;  // frozen: the passengers are still moved
  frames(1);
  EXPECT_EQ(p->pos[2], 64 * PX);
  EXPECT_EQ(a->kindWords[0], 0u);
  EXPECT_EQ(var(1), 0);
  actFreezeMask = 0;
  frames(1);
  EXPECT_EQ(var(1), 1);
  EXPECT_EQ(a->kind, 0x30000000u);
  ACTwordRef(a, GMK_OPTIONS / 4) = GMK_OPT_ONSCREEN;
  a->scrX = 700 * PX;
  frames(1);
  EXPECT_EQ(a->kind, 0u);
  ACTdelete(a);

  ActRecord* c = make("spawnCellSwitch 3 3 0 1 5 6");
  GSQsetVar(1, 0);
  c->contact = 0x800;
  frames(1);
  EXPECT_EQ(c->contactNew, 0x800u);
  EXPECT_EQ(c->contact, 0u);
  EXPECT_EQ(var(1), 1);
}

TEST_F(Props, CharacterAnimatesFromItsSpriteSetEvenFrozen) {
  // Entry 0: pattern 3 for 2 frames, then back; entry 1: 5 and 6 a frame each.
  const uint32_t file[] = {8, 24, 3, 2, 0xFFFF, 0, 5, 1, 6, 1, 0xFFFF, 0};
  MapSpriteSet& set = mapSpriteSets[2];
  set.anim = static_cast<uint8_t*>(std::malloc(sizeof file));
  std::memcpy(set.anim, file, sizeof file);
  set.animSize = sizeof file;
  ActRecord* n = make("spawnNpc 3 3 0 2 1 1");
  EXPECT_EQ(n->chr, 28u << 16 | 5);  // the spawner's step
  frames(1);
  EXPECT_EQ(n->chr, 28u << 16 | 6);
  EXPECT_EQ(count(5, EFFshadowExec), 1);
  EXPECT_EQ(n->kind, 0x30000200u);
  actFreezeMask = 2;  // meets group 3
  frames(1);
  EXPECT_EQ(n->chr, 28u << 16 | 5);
  EXPECT_EQ(var(1), 1);  // the script ran only before the freeze
  // Another set and entry by its words; a set without a file keeps the picture.
  actFreezeMask = 0;
  ACTwordRef(n, GMK_ANIM / 4) = 0, n->animCtl = 1;
  frames(1);
  EXPECT_EQ(n->chr, 28u << 16 | 3);
  ACTwordRef(n, GMK_SPRITE_SET / 4) = 3;
  frames(1);
  EXPECT_EQ(n->chr, 29u << 16 | 3);
  std::free(set.anim);
  set.anim = nullptr, set.animSize = 0;
}

}  // namespace
