// The enemies' stand-ins: no enemy is spawned, the explosion deals one blow on its
// second frame and goes, the wheel's hub runs its script.
#include "fernel2/field/enm.h"

#include <gtest/gtest.h>

#include "fernel2/gfx/gsqtesting.h"

namespace {

constexpr Fixed16 PX = 0x10000;
int blows;
int32_t lastPower;
void idle(ActRecord*) {}
void hit(ActRecord* t) { blows++, lastPower = t->power; }

struct Enm : sqtest::Scripts {
  ActRecord* target(uint32_t kind, bool handler) {
    ActRecord* t = ACTcreate(idle, 3);
    t->kind = kind;
    t->pos[0] = 100 * PX, t->pos[1] = 100 * PX;
    t->size[0] = t->size[1] = 8, t->size[2] = 16;
    if (handler) t->onDamage = SPCfuncId<ActDamageFn>(hit);
    return t;
  }
};

TEST_F(Enm, TheSpawnerMakesNothingYet) {
  Fixed16 pos[3] = {0, 0, 0};
  EXPECT_EQ(ENMspawn(0, pos, 0), nullptr);
}

TEST_F(Enm, AnExplosionStrikesOnItsSecondFrameUnlessTheCallerDealsItsOwn) {
  ActRecord* hitOne = target(0x50000, true);
  ActRecord* noClass = target(0x100, true);
  target(0x50000, false);
  Fixed16 pos[3] = {110 * PX, 100 * PX, 0};
  for (int quiet = 0; quiet < 2; quiet++) {
    blows = 0;
    hitOne->contact = 0;
    ActRecord* e = ENMexplosion(pos);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->list, 4u);
    EXPECT_EQ(e->vulnMask, 0xFFFD0u);
    EXPECT_EQ(e->size[2], 64);
    reinterpret_cast<uint32_t*>(e)[ENM_EXPLOSION_QUIET] = uint32_t(quiet);
    frames(1);
    EXPECT_EQ(blows, 0);
    EXPECT_TRUE(ACTisLive(e));
    frames(1);
    EXPECT_FALSE(ACTisLive(e));
    EXPECT_EQ(blows, quiet ? 0 : 1);
    if (!quiet) {
      EXPECT_EQ(hitOne->result, 0x40);
      EXPECT_EQ(hitOne->contact, 0x40u);
      EXPECT_GE(lastPower, 14);
      EXPECT_LE(lastPower, 17);
      EXPECT_EQ(noClass->result, 0);
    }
  }
}

TEST_F(Enm, TheWheelHubRunsItsScript) {
  SqAsm a;
  std::string err;
  ASSERT_TRUE(SQassemble("label 0\nop 0x40 3\nlabel 1\nop 0x40 0 1\nop 0x40 1\n", a, &err)) << err;
  start(a);
  ActRecord* hub = ENMblockWheel();
  ASSERT_NE(hub, nullptr);
  EXPECT_EQ(hub->list, 3u);
  EXPECT_EQ(hub->flags & ACT_DRAWN, 0u);
  EXPECT_EQ(reinterpret_cast<uint32_t*>(hub)[76], 2u);
  frames(1);
  EXPECT_EQ(var(1), 0);  // no pc yet
  hub->slot = 0;
  hub->pc = GSQlabel(hub, 0, 1);
  frames(1);
  EXPECT_EQ(var(1), 1);
}

}  // namespace
