// The explosion: its first frame's show, its one blow on the second frame, its life.
#include "fernel2/enemies/enmexpl.h"

#include <gtest/gtest.h>

#include "fernel2/enemies/enmtesting.h"

namespace {

using enmtest::PX;
int blows;
int32_t lastPower;
void idle(ActRecord*) {}
void hit(ActRecord* t) { blows++, lastPower = t->power; }

struct Explosion : enmtest::Enemies {
  ActRecord* target(uint32_t kind, bool handler, uint32_t vuln = 0x40) {
    ActRecord* t = ACTcreate(idle, 3);
    t->kind = kind;
    t->vulnMask = vuln;
    t->pos[0] = 100 * PX, t->pos[1] = 100 * PX;
    t->size[0] = t->size[1] = 8, t->size[2] = 16;
    if (handler) t->onDamage = SPCfuncId<ActDamageFn>(hit);
    return t;
  }
};

TEST_F(Explosion, StrikesOnceOnItsSecondFrameUnlessQuiet) {
  ActRecord* hitOne = target(0x50000, true);
  ActRecord* noClass = target(0x100, true);
  target(0x50000, false);
  target(0x50000, true, 0x300);  // not open to explosions
  // The blow's box reaches 64 px down from the explosion (a bomber bursts on the
  // player's head).
  Fixed16 pos[3] = {110 * PX, 100 * PX, 16 * PX};
  for (int quiet = 0; quiet < 2; quiet++) {
    blows = 0;
    hitOne->contact = 0, hitOne->result = 0;
    ActRecord* e = ENMexplosion(pos);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->list, 4u);
    EXPECT_EQ(e->vulnMask, 0xFFFD0u);
    EXPECT_EQ(e->chr, ChrNo(0x380065));
    EXPECT_EQ(e->attr, 0x04030032u);
    reinterpret_cast<uint32_t*>(e)[ENM_EXPLOSION_QUIET] = uint32_t(quiet);
    int life = 0;
    while (ACTisLive(e) && life < 40) {
      frames(1), life++;
      if (life == 1) {
        EXPECT_EQ(blows, 0);
      }
    }
    // Shown 14 frames (15 when quiet), deleted by the frame after.
    EXPECT_EQ(life, quiet ? 16 : 15);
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

TEST_F(Explosion, AFullPoolGivesNull) {
  Fixed16 pos[3] = {0, 0, 0};
  while (ACTcreate(idle, 0)) {
  }
  EXPECT_EQ(ENMexplosion(pos), nullptr);
}

}  // namespace
