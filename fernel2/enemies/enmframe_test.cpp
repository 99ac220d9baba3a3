// The enemy frame's pieces: the damage handler's forms, the direction map, the shake.
#include "fernel2/enemies/enmframe.h"

#include <gtest/gtest.h>

#include "fernel2/enemies/enmtesting.h"
#include "fernel2/field/eff.h"

namespace {

using enmtest::PX;
using Frame = enmtest::Enemies;

int32_t& W(ActRecord* a, int n) { return reinterpret_cast<int32_t*>(a)[n]; }

ActRecord* enemy(uint16_t hp, uint8_t defence, int slot = 0) {
  ActRecord* a = ACTcreate(sqtest::tEnd, 4);
  ENMsetHp(a, hp);
  reinterpret_cast<uint8_t*>(a)[641] = defence;
  W(a, ENM_WORD_SLOT) = slot;
  return a;
}

TEST_F(Frame, DirectionMap) {
  const int32_t want[16][2] = {{0, -1}, {0, -1}, {1, 0},  {1, 0},  {0, 1},  {0, 1},  {0, 1},  {0, 1},
                               {-1, 0}, {-1, 0}, {-1, 0}, {-1, 0}, {-1, 0}, {-1, 0}, {-1, 0}, {0, 0}};
  for (uint32_t v = 0; v < 16; v++) {
    int32_t dx, dy;
    ENMdirection(v, &dx, &dy);
    EXPECT_EQ(dx, want[v][0]) << v;
    EXPECT_EQ(dy, want[v][1]) << v;
  }
}

TEST_F(Frame, DamageHandlerCases) {
  struct Case {
    EnmDamageForm form;
    uint32_t bits, extra;
    int32_t power, defence, hp;
    int32_t left, knockX, knockY, flinch;  // HP after, knock in pixels a frame
    Fixed16 velZ;
    uint32_t outcome;
  } cases[] = {
      {ENM_DAMAGE_STANDARD, 0x2000300, 0, 20, 10, 100, 78, 6, 0, 20, 0, 0},        // 22
      {ENM_DAMAGE_STANDARD, 0x1000300, 0, 10, 20, 100, 95, 0, -6, 20, 0, 0},       // 5
      {ENM_DAMAGE_STANDARD, 0x0000300, 0, 3, 200, 100, 99, 0, -6, 20, 0, 0},       // 0 raised to 1
      {ENM_DAMAGE_STANDARD, 0x3000300, 8, 20, 10, 100, 78, 16, 0, 20, 0, 0},       // up and right: right
      {ENM_DAMAGE_STANDARD, 0xF000300, 9, 20, 10, 100, 78, 0, 0, 20, 0, 0},        // all four: nowhere
      {ENM_DAMAGE_STANDARD, 0x8000080, 3, 20, 10, 100, 78, -10, 0, 20, 0, 0},      // 1 beats 2
      {ENM_DAMAGE_STANDARD, 0x4000300, 0x1B, 20, 10, 100, 78, 0, 4, 20, 0, 0},     // 16 beats all
      {ENM_DAMAGE_STANDARD, 0x2000300, 4, 20, 50, 100, 80, 6, 0, 20, 0, 0},        // defence ignored
      {ENM_DAMAGE_STANDARD, 0x2000800, 1, 20, 10, 100, 78, 16, 0, 20, 0, 0},       // far: always 16
      {ENM_DAMAGE_STANDARD, 0x2000400, 1, 20, 10, 100, 78, 0, 0, 0, 0, 0},         // no knock
      {ENM_DAMAGE_STANDARD, 0x0000040, 8, 20, 10, 100, 75, 0, 0, -30, 0x80000, 0}, // explosion 25
      {ENM_DAMAGE_DEFENCE, 0x0000040, 8, 20, 10, 100, 78, 0, 0, -30, 0x80000, 0},  // explosion 22
      {ENM_DAMAGE_DEFENCE, 0x0000040, 4, 20, 10, 100, 80, 0, 0, -30, 0x80000, 0},
      {ENM_DAMAGE_STANDARD, 0x00F0000, 0, 7, 10, 100, 93, 0, 0, 20, 0x20000, 0},
      {ENM_DAMAGE_NO_LIFT, 0x00F0000, 5, 7, 10, 100, 95, 0, 0, 0, 0, 0},           // the extra word
      {ENM_DAMAGE_STANDARD, 0x000F000, 0, 7, 10, 100, 93, 0, 0, -30, 0, 0},
      {ENM_DAMAGE_STANDARD, 0x0000010, 0, 7, 10, 100, 93, 0, 0, -30, 0, 0},
      {ENM_DAMAGE_STANDARD, 0x0000000, 9, 7, 10, 100, 91, 0, 0, 0, 0, 0},          // the extra word
      {ENM_DAMAGE_LIGHT, 0x2000300, 0, 20, 10, 100, 78, 0, 0, 20, 0, 0},           // light: none 0
      {ENM_DAMAGE_LIGHT, 0x2000300, 8, 20, 10, 100, 78, 12, 0, 20, 0, 0},
      {ENM_DAMAGE_LIGHT, 0x2000800, 0, 20, 10, 100, 78, 12, 0, 20, 0, 0},
      {ENM_DAMAGE_STANDARD, 0x2100000, 0, 4, 10, 100, 100, 4, 0, 20, 0x40000, 16}, // push only
      {ENM_DAMAGE_STANDARD, 0x2000300, 4, 30, 10, 5, 0, 6, 0, 20, 0, 1},           // kill
  };
  for (const Case& c : cases) {
    ActRecord* a = enemy(uint16_t(c.hp), uint8_t(c.defence));
    a->result = int32_t(c.bits), a->hitInfo = c.extra, a->power = c.power;
    ENMdamage(a, c.form);
    SCOPED_TRACE(::testing::Message() << std::hex << c.bits << " " << c.extra << " form " << c.form);
    EXPECT_EQ(ENMhp(a), c.left);
    EXPECT_EQ(W(a, ENM_KNOCK), c.knockX * PX);
    EXPECT_EQ(W(a, ENM_KNOCK + 1), c.knockY * PX);
    EXPECT_EQ(W(a, ENM_FLINCH), c.flinch);
    EXPECT_EQ(a->vel[2], c.velZ);
    EXPECT_EQ(a->hitInfo, c.outcome);
    ACTdelete(a);
  }
}

TEST_F(Frame, KillsCountDownAndShowTheBlow) {
  gsqGame.vars[GV_ENM_LIVE] = 1, gsqGame.vars[GV_ENM_SLOT_LIVE + 3] = 1;
  ActRecord* a = enemy(5, 0, 3);
  ActRecord* b = enemy(5, 0, 3);
  for (ActRecord* e : {a, b}) e->result = 0x300, e->hitInfo = 4, e->power = 30, ENMdamage(e, ENM_DAMAGE_STANDARD);
  EXPECT_EQ(var(GV_ENM_SLOT_LIVE + 3), 0);
  EXPECT_EQ(var(GV_ENM_LIVE), 0);
  // A handler on HP 0 changes nothing.
  a->result = 0x300, a->power = 9;
  ENMdamage(a, ENM_DAMAGE_STANDARD);
  EXPECT_EQ(a->result, 0x300);
  // The shake: from bits 4-7, right or left shakes y.
  struct Shake {
    uint32_t bits;
    Fixed16 x, y;
  } shakes[] = {{0x300, 0x80000, 0}, {0x20, 0, 0x80000}, {0x80, 0, 0x80000}, {0x40, 0x80000, 0}, {0xF0, 0x80000, 0}};
  for (const Shake& s : shakes) {
    ActRecord* e = enemy(100, 0);
    e->result = int32_t(s.bits), e->power = 1;
    ENMdamage(e, ENM_DAMAGE_STANDARD);
    EXPECT_EQ(e->shake[0], s.x) << s.bits;
    EXPECT_EQ(e->shake[1], s.y) << s.bits;
    ACTdelete(e);
  }
}

int playerBlows;
uint32_t playerBits;
int32_t playerPower;
void onPlayer(ActRecord* p) { playerBlows++, playerBits = uint32_t(p->result), playerPower = p->power; }

TEST_F(Frame, ContactBlowHitsOrPushesThePlayerOnly) {
  ActRecord* p = ACTcreate(sqtest::tEnd, 2);
  p->kind = 0x10100, p->vulnMask = 0x0FFFFFFF, p->size[0] = p->size[1] = 15, p->size[2] = 64;
  p->onDamage = SPCfuncId<ActDamageFn>(onPlayer);
  ActRecord* a = enemy(10, 0);
  a->size[0] = a->size[1] = 8, a->size[2] = 16;
  reinterpret_cast<uint8_t*>(a)[640] = 64;
  W(a, ENM_FACING) = 1;
  struct Case {
    uint32_t animBits;
    Fixed16 apart;
    int blows;
    uint32_t bits;
  } cases[] = {{0, 0, 1, 0x2000300}, {0x10, 0, 1, 0x2100000}, {0, 40 * PX, 0, 0}};
  for (const Case& c : cases) {
    playerBlows = 0, p->contact = 0;
    W(a, ENM_ANIM_BITS) = int32_t(c.animBits);
    p->pos[0] = c.apart;
    ENMcontactBlow(a, p, 4);
    EXPECT_EQ(playerBlows, c.blows);
    if (!c.blows) continue;
    EXPECT_EQ(playerBits, c.bits);
    EXPECT_EQ(p->contact, 0x300u);
    if (c.animBits)
      EXPECT_EQ(playerPower, 4);
    else
      EXPECT_TRUE(playerPower >= 56 && playerPower <= 71) << playerPower;
  }
  playerBlows = 0;
  a->onDamage = SPCfuncId<ActDamageFn>(onPlayer), a->vulnMask = 0x300;
  ENMcontactBlow(a, a, 4);  // no player: the enemy does not strike itself
  EXPECT_EQ(playerBlows, 0);
}

TEST_F(Frame, DeathBurstLeavesDust) {
  ActRecord* a = enemy(0, 0);
  a->pos[2] = 8 * PX;
  ENMdeathBurst(a);
  EXPECT_FALSE(ACTisLive(a) && a->exec == SPCfuncId(sqtest::tEnd));
  int puffs = 0;
  for (int list = 0; list < 8; list++) {
    int walk = ACTwalkBegin(list);
    while (void* r = ACTwalkNext(walk)) {
      auto* d = static_cast<ActRecord*>(r);
      if (d->exec != SPCfuncId(EFFdustBurstExec)) continue;
      puffs++;
      EXPECT_EQ(d->pos[2], 24 * PX);
      EXPECT_EQ(d->blend, 128);
      EXPECT_LT(W(d, ENM_MODE_TIMER), 4);
    }
    ACTwalkEnd(walk);
  }
  EXPECT_EQ(puffs, 16);
}

TEST_F(Frame, EdgesAnimationAndEpilogue) {
  ActRecord* a = enemy(1, 0);
  a->contact = 0x300;
  ENMhitEdges(a);
  EXPECT_EQ(a->contactNew, 0x300u);
  a->contact = 0x340;
  ENMhitEdges(a);
  EXPECT_EQ(a->contactNew, 0x40u);
  // Two sets of four facings, each a held cel.
  uint32_t table[8 * 20] = {};
  for (int e = 0; e < 8; e++) table[e * 20] = 0x150000u | uint32_t(e), table[e * 20 + 1] = 4, table[e * 20 + 2] = 0xFFFF;
  W(a, ENM_FACING) = 2, a->chr = ChrNo(0x150000);
  ENManimStep(a, table, 160, 1);
  EXPECT_EQ(a->chr & 0xFFFF, 6u);
  EXPECT_EQ(W(a, 125), 1);
  ENMepilogue(a);
  EXPECT_EQ(a->contact, 0u);
}

TEST_F(Frame, ShakeDecay) {
  ActRecord* a = enemy(1, 0);
  a->shake[0] = 0x80000, a->shake[1] = -0x10000;
  ENMshakeDecay(a);
  EXPECT_EQ(a->shake[0], -0x60000);
  EXPECT_EQ(a->shake[1], 0xC000);
  ENMshakeDecay(a);
  EXPECT_EQ(a->shake[1], -0x9000);
  ENMshakeDecay(a);
  EXPECT_EQ(a->shake[1], 0);  // below half a pixel
}

}  // namespace
