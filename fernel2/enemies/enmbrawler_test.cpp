// The Brawler and the spitting brawler: waiting and walking by distance, the legs,
// the ledge hop, the lunge, the contact power, the hold, the spit and its handler.
#include "fernel2/enemies/enmbrawler.h"

#include <gtest/gtest.h>

#include "engine/gsq.h"
#include "engine/mth.h"
#include "fernel2/enemies/enmframe.h"
#include "fernel2/enemies/enmhopper.h"
#include "fernel2/enemies/enmtesting.h"
#include "fernel2/gfx/utl.h"

namespace {

using enmtest::PX;

// The codes carry the family in their high byte and the variant in the low one, so 0x0530 is
// variant 0x30 of family 0x05. Tests that need a given mode spawn a brawler, write its words by
// hand and then run frames.
struct Brawler : enmtest::Field {
  ActRecord* brawler(int x, int y, uint32_t code = 0x0500, int facing = 1) { return spawn(0, code, x, y, 0, facing); }
};

TEST_F(Brawler, SpawnsBothFormsFromTheDispatchTable) {
  struct Case {
    uint32_t code;
    ActExecFn exec;
    ActDamageFn hit;
  } cases[] = {{0x0500, ENMbrawlerExec, ENMbasicHit},
               {0x0510, ENMbrawlerExec, ENMbasicHit},
               {0x0520, ENMbrawlerExec, ENMbasicHit},
               {0x0530, ENMbrawler2Exec, ENMbrawler2Hit}};
  // Each form is spawned with facing 3 rather than the helper's default 1, so the last check shows
  // that the facing comes from the spawn call.
  for (const Case& c : cases) {
    ActRecord* a = brawler(300, 300, c.code, 3);
    EXPECT_EQ(a->exec, SPCfuncId(c.exec));
    EXPECT_EQ(a->onDamage, SPCfuncId(c.hit));
    EXPECT_EQ(a->blend, 255);
    EXPECT_EQ(a->scaleX, PX);
    EXPECT_EQ(a->chr, ChrNo(20u << 16));
    EXPECT_EQ(a->size[2], 64);
    EXPECT_EQ(ACTwordRef(a, ENM_FACING), 3);
    ACTdelete(a);
  }
}

// Word 77 is the countdown to the next decision. It is 30 after the first look at 250 px; at 310
// px the brawler goes back to waiting.
TEST_F(Brawler, WaitsAndWalksByDistance) {
  ActRecord* p = player(550, 300);  // 250 px
  ActRecord* a = brawler(300, 300);
  frames(1);
  EXPECT_EQ(ACTwordRef(a, ENM_MODE), BRAWL_WALK);
  EXPECT_EQ(ACTwordRef(a, 77), 30);
  frames(1);
  // A leg runs along one axis, so one of the two speeds is 0 and the sum of their sizes is the
  // walking speed, whichever axis was chosen.
  EXPECT_EQ(std::abs(a->vel[0]) + std::abs(a->vel[1]), 0x18000);  // 1.5 px a frame along a leg
  place(p, 300 + 310, 300);
  frames(1);
  EXPECT_EQ(ACTwordRef(a, ENM_MODE), BRAWL_WAIT);
  // Waiting, it looks again every 30 frames.
  place(p, 540, 300);
  // Set by hand so that the count is known: 29 frames leave 1 and change nothing, and the 30th
  // makes the brawler look again, now at 240 px.
  ACTwordRef(a, 77) = 30;
  frames(29);
  EXPECT_EQ(ACTwordRef(a, ENM_MODE), BRAWL_WAIT);
  frames(1);
  EXPECT_EQ(ACTwordRef(a, ENM_MODE), BRAWL_WALK);
}

// Facings 0, 1, 2 and 3 point to -y, +x, +y and -x. For the player at (100, 250) the offset is
// -200, -50, so the leg goes to 3, or to 0 when the draw swaps the axes.
TEST_F(Brawler, WalksLegsAlongTheLargerAxisTowardThePlayer) {
  struct Case {
    int px, py;
    int along, across;  // the facing along the larger axis, and along the other
  } cases[] = {{100, 250, 3, 0}, {500, 350, 1, 2}, {280, 100, 0, 3}, {320, 500, 2, 1}};
  for (const Case& c : cases)
    for (uint32_t seed : {1u, 2u, 3u, 4u, 5u, 6u}) {
      ActRecord* p = player(c.px, c.py);
      ActRecord* a = brawler(300, 300);
      ACTwordRef(a, ENM_MODE) = BRAWL_WALK;
      // With 1 frame left the leg ends in the coming frame, which has to choose a new one.
      ACTwordRef(a, 77) = 1;
      // The same seed is set twice: once to see what the draw will give, once so that the frame
      // gets the same draw. This holds only while UTLrand(4) is the first draw the frame makes;
      // another draw before it would break the prediction.
      UTLsrand(seed);
      const bool swapped = UTLrand(4) == 0;
      UTLsrand(seed);
      frames(1);
      EXPECT_EQ(ACTwordRef(a, ENM_FACING), swapped ? c.across : c.along) << c.px << "," << c.py << " seed " << seed;
      ACTdelete(a), ACTdelete(p);
    }
}

// Makes an idle solid actor on list 3, the list the hop test searches to remove it again.
void solidBlock(int x, int y, int height) {
  ActRecord* o = ACTcreate(enmtest::idle, 3);
  o->kind = 0x30000000;
  o->size[0] = 8, o->size[1] = 40, o->size[2] = height;
  enmtest::Field::place(o, x, y);
}

TEST_F(Brawler, HopsOntoA64PixelStepButNotA65PixelOneOrAWall) {
  struct Case {
    const char* name;
    int x;
    int block;  // height of a solid block ahead, 0 none
    bool hops;
  } cases[] = {{"the 64-px step", 944, 0, true}, {"a 65-px block", 300, 65, false}, {"the wall", 1072, 0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ActRecord* p = player(1250, 300);
    if (c.block) solidBlock(c.x + 24, 320, c.block);
    ActRecord* a = brawler(c.x, 300);
    ACTwordRef(a, ENM_MODE) = BRAWL_WALK;
    // Word 78 counts the legs left. A hop carries on with the current leg and leaves it at 2; a
    // brawler that cannot hop starts a new leg, which brings it to 1.
    ACTwordRef(a, 77) = 1, ACTwordRef(a, 78) = 2;
    a->vel[0] = 0x18000;
    phaseFor(a, 0x3000, 701);
    frames(1);
    EXPECT_EQ(a->vel[2] > 0, c.hops);
    EXPECT_EQ(ACTwordRef(a, 78), c.hops ? 2 : 1);  // a new leg instead
    if (c.hops) {
      // Longer than the 40 frames that follow, so no new leg turns the brawler away before it has
      // landed on the step.
      ACTwordRef(a, 77) = 100;
      frames(40);
      EXPECT_EQ(a->pos[2], 64 * PX);  // up on the step
    }
    ACTdelete(a), ACTdelete(p);
    // The block must go too, or it would still stand in the way in the next case.
    for (ActRecord* o : enmtest::actors(3, enmtest::idle)) ACTdelete(o);
  }
}

TEST_F(Brawler, LungesFromClose) {
  ActRecord* p = player(330, 300);
  ActRecord* a = brawler(300, 300);
  ACTwordRef(a, ENM_MODE) = BRAWL_WALK;
  // 50 frames are left on the leg, so the change of mode comes from the player being 30 px away
  // and not from the leg running out.
  ACTwordRef(a, 77) = 50;
  phaseFor(a, 0x5000, 701);
  frames(1);
  ASSERT_EQ(ACTwordRef(a, ENM_MODE), BRAWL_LUNGE);
  EXPECT_EQ(ACTwordRef(a, 78), 1);
  place(p, 800, 300);
  frames(11);
  // Facing 1 is +x, so the whole lunge speed of 3 px a frame shows in vel[0]. It is set just
  // before the frame that starts the burst.
  ACTwordRef(a, ENM_FACING) = 1;
  frames(1);  // 12: the lunge
  EXPECT_EQ(a->vel[0], 3 * PX);
  // One damped frame keeps 80 per cent of the speed: 3 px becomes 2.4 px.
  frames(4);  // 13-15 undamped, 16 damped
  EXPECT_EQ(a->vel[0], 3 * PX * 80 / 100);
  frames(26);
  EXPECT_EQ(ACTwordRef(a, ENM_MODE), BRAWL_WALK);
}

TEST_F(Brawler, HurtsAtHalfPowerPlusOneExceptInTheLunge) {
  // Fixes the attack stat at 100 so that the power bounds below have a known base.
  load([](int, int) {
    enmtest::Stats s;
    s.attack = 100;
    return s;
  });
  for (int32_t mode : {BRAWL_WAIT, BRAWL_WALK, BRAWL_LUNGE}) {
    enmtest::playerBlows.clear();
    ActRecord* p = player(300, 300);
    ActRecord* a = brawler(300, 300);
    // Both counts are far enough from their ends that the mode stays as set through the one frame
    // tested.
    ACTwordRef(a, ENM_MODE) = mode, ACTwordRef(a, 77) = 50, ACTwordRef(a, 78) = 5;
    frames(1);
    ASSERT_FALSE(enmtest::playerBlows.empty()) << mode;
    // The bounds of the random spread, 112/128 to 143/128 of the attack. For an attack of 100 that
    // is 87 to 111 in the lunge and 44 to 56 in the other modes.
    const int32_t whole = 112 * ENMattack(a) / 128, most = 143 * ENMattack(a) / 128;
    const int32_t power = enmtest::playerBlows[0].power;
    if (mode == BRAWL_LUNGE) {
      EXPECT_GE(power, whole);
      EXPECT_LE(power, most);
    } else {
      EXPECT_GE(power, whole / 2 + 1) << mode;
      EXPECT_LE(power, most / 2 + 1) << mode;
    }
    ACTdelete(a), ACTdelete(p);
  }
}

TEST_F(Brawler, StandsStillWhileTheScriptsHoldTheEnemiesButNotTheSpitter) {
  player(400, 300);
  ActRecord* a = brawler(300, 300);
  ActRecord* s = brawler(300, 500, 0x0530);
  frames(1);
  ASSERT_EQ(ACTwordRef(a, ENM_MODE), BRAWL_WALK);
  // A game variable shared by all enemies, so the same bit reaches both brawlers; it is cleared
  // again further down to see the hold end.
  gsqGame.vars[GV_ENM_FLAGS] |= GV_ENM_HOLD_BIT;
  frames(1);
  EXPECT_EQ(ACTwordRef(a, ENM_MODE), BRAWL_HELD);
  EXPECT_EQ(ACTwordRef(a, ENM_ANIM_BITS), 4);
  const Fixed16 x = a->pos[0];
  // One bit for each mode seen. BRAWL_HELD and BRAWL_SPIT are both 3, so seeing mode 3 proves
  // nothing about the spitter; the check masks that bit out and asks for another mode.
  int spitterModes = 0;
  for (int i = 0; i < 60; i++) {
    frames(1);
    spitterModes |= 1 << ACTwordRef(s, ENM_MODE);
  }
  EXPECT_EQ(a->pos[0], x);
  EXPECT_EQ(ACTwordRef(a, ENM_MODE), BRAWL_HELD);
  EXPECT_NE(spitterModes & ~(1 << BRAWL_SPIT), 0);  // the spitter goes on with its own modes
  gsqGame.vars[GV_ENM_FLAGS] &= ~GV_ENM_HOLD_BIT;
  frames(1);
  EXPECT_NE(ACTwordRef(a, ENM_MODE), BRAWL_HELD);
}

// ---- the spitting brawler ----

TEST_F(Brawler, TheSpitterChoosesByBands) {
  // The player stands due east, so dx is the distance. 150 spits and 220 walks, but exactly 200
  // belongs to neither band and waits, as does 260.
  struct Case {
    int dx;
    int32_t mode, decide;
  } cases[] = {{100, BRAWL_WALK, 30}, {150, BRAWL_SPIT, 10}, {220, BRAWL_WALK, 10}, {200, BRAWL_WAIT, 0}, {260, BRAWL_WAIT, 0}};
  for (const Case& c : cases) {
    ActRecord* p = player(300 + c.dx, 300);
    ActRecord* a = brawler(300, 300, 0x0530);
    frames(1);
    EXPECT_EQ(ACTwordRef(a, ENM_MODE), c.mode) << c.dx;
    // Word 77 is compared only for walking and waiting.
    if (c.mode != BRAWL_SPIT) {
      EXPECT_EQ(ACTwordRef(a, 77), c.decide) << c.dx;
    }
    ACTdelete(a), ACTdelete(p);
  }
}

TEST_F(Brawler, TheSpitterWalksItsLegsAwayAlongTheNearerAxis) {
  struct Case {
    int px, py;
    // Here both facings lead away from the player. For (360, 200) the offset is 60, -100: x is the
    // nearer axis, so the leg goes to -x (3), or when swapped to +y (2).
    int along, across;
  } cases[] = {{360, 200, 3, 2}, {250, 330, 0, 1}};
  for (const Case& c : cases)
    for (uint32_t seed : {1u, 2u, 3u, 4u, 5u}) {
      ActRecord* p = player(c.px, c.py);
      ActRecord* a = brawler(300, 300, 0x0530);
      ACTwordRef(a, ENM_MODE) = BRAWL_WALK;
      ACTwordRef(a, 77) = 1;
      UTLsrand(seed);
      // The spitter draws once from 2 before the draw that may swap the axes, so the prediction
      // has to use up that draw first.
      UTLrand(2);
      const bool swapped = UTLrand(4) == 0;
      UTLsrand(seed);
      frames(1);
      EXPECT_EQ(ACTwordRef(a, ENM_FACING), swapped ? c.across : c.along) << c.px << "," << c.py << " seed " << seed;
      EXPECT_EQ(std::abs(a->vel[0]) + std::abs(a->vel[1]), 2 * PX);
      ACTdelete(a), ACTdelete(p);
    }
}

TEST_F(Brawler, TheSpitterSpitsOnlyNearAnAxisAlongTheExactAngle) {
  // The third player is about 156 px away, inside the spitting distance, but its offset of 120,
  // 100 is too near a diagonal, so the spitter gives up and waits.
  struct Case {
    int px, py;
    bool spits;
    int facing;
  } cases[] = {{450, 340, true, 1}, {300, 140, true, 0}, {420, 400, false, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.px << "," << c.py);
    ActRecord* p = player(c.px, c.py);
    ActRecord* a = brawler(300, 300, 0x0530);
    ACTwordRef(a, ENM_MODE) = BRAWL_SPIT;
    const uint32_t exact = ENMangleTo(a->pos, p->pos);
    frames(1);
    EXPECT_EQ(ACTwordRef(a, ENM_MODE), c.spits ? BRAWL_SPIT : BRAWL_WAIT);
    if (!c.spits) {
      ACTdelete(a), ACTdelete(p);
      continue;
    }
    EXPECT_EQ(ACTwordRef(a, ENM_FACING), c.facing);
    // Moved after the aim was taken: a shot that still flies along the old angle shows that the
    // spitter does not aim again.
    place(p, 800, 600);
    frames(14);
    EXPECT_TRUE(enmtest::actors(4, ENMhopperSpitExec).empty());
    // Read before the frame that fires, because the shot's speeds are computed from this value of
    // the word.
    const uint32_t aim = uint32_t(ACTwordRef(a, BRAWL_AIM));
    frames(1);  // 16
    auto shots = enmtest::actors(4, ENMhopperSpitExec);
    ASSERT_EQ(shots.size(), 1u);
    // The aim word is the first frame's angle, counted down with the frame's timer.
    EXPECT_LE(exact - aim, 15u);
    EXPECT_EQ(shots[0]->vel[0], MTHcos(aim) * 6);
    EXPECT_EQ(shots[0]->vel[1], MTHsin(aim) * 6);
    EXPECT_EQ(ACTwordRef(shots[0], ENM_FUSE), 59);  // 60, and its own first frame ran
    frames(16);
    EXPECT_EQ(ACTwordRef(a, ENM_MODE), BRAWL_WAIT);
    ACTdelete(a), ACTdelete(p);
    // Left over shots would make the next case's check for an empty list fail.
    for (ActRecord* s : shots) ACTdelete(s);
  }
}

TEST_F(Brawler, TheSpittersHandlerDoesNotLift) {
  for (uint32_t code : {0x0500u, 0x0530u}) {
    ActRecord* a = brawler(300, 300, code);
    ENMsetHp(a, 500);
    // 0x10000 marks a lifting blow. The basic handler answers it with 2 px a frame upward, the
    // spitter's leaves the vertical speed at 0.
    a->result = 0x10000, a->power = 3;
    ActDamageFn hit = code == 0x0530 ? ENMbrawler2Hit : ENMbasicHit;
    hit(a);
    EXPECT_EQ(a->vel[2], code == 0x0530 ? 0 : 0x20000);
    ACTdelete(a);
  }
}

}  // namespace
