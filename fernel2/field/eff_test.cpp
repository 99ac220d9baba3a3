// The effect actors: the shared rules, the debris model by hand, every member's look and
// life from a table, and the members' edge cases.
#include "fernel2/field/eff.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "engine/mth.h"
#include "engine/spc.h"
#include "fernel2/field/efftesting.h"
#include "fernel2/gfx/actblend.h"
#include "fernel2/gfx/sfx.h"

namespace {

using namespace efftest;

// The draw field of a record holds a function id, not a pointer, so expected draws are compared
// through SPCfuncId. An id of 0 in the tables below stands for the default draw.
uint32_t addId() { return SPCfuncId(ACTdrawAdd); }
uint32_t mixId() { return SPCfuncId(ACTdrawAddMix); }

// Puts a fresh sprite at x = y = 100 pixels and hands it back, so a create and its placing fit in
// one expression. Null passes through, which leaves the full-pool check to the caller.
ActRecord* placed(ActRecord* a, Fixed16 z = 0) {
  if (a) a->pos[0] = 100 * PX, a->pos[1] = 100 * PX, a->pos[2] = z;
  return a;
}

// The same spot as placed() uses at z 0, for the creates that take a position.
const Fixed16 kAt[3] = {100 * PX, 100 * PX, 0};

// Runs each row's sprite from its create to its deletion and compares its starting look, its
// length of life and the sprites it leaves. The looks are read before the first frame, so they are
// what the create and the row's lambda set.
TEST_F(Effects, EveryMemberHasItsLookAndItsLife) {
  gmSeOn = 1;
  struct Row {
    const char* name;
    std::function<ActRecord*()> make;
    uint32_t flags, chr, attr, draw;
    int32_t blend;
    Fixed16 scale;
    int lifeMin, lifeMax;  // frames until it deletes itself
    ActExecFn makes;       // what it leaves in list 5 besides itself (null: nothing)
  };
  // The lambdas in the table capture this pointer to reach the fixture's owner() for the members
  // that hang on another actor.
  Effects* f = this;
  const Row rows[] = {
      {"delayedSound", [] { return EFFdelayedSound(3, 5); }, 0, 0, 0, 0, 0, PX, 5, 5, nullptr},
      {"glint", [f] { return EFFglint(f->owner(10 * PX, 10 * PX)); }, ACT_DRAWN, 0, 0x4070032, addId(), 64, PX, 15, 15,
       nullptr},
      {"sparkle", [] { return placed(EFFsparkle()); }, 0, 0x380077, 0x4070032, addId(), 255, PX, 74, 74, nullptr},
      {"debris", [] { return placed(EFFdebris()); }, 0x20080000, 0x270038, 0x4030012, 0, 0, PX, 120, 120,
       EFFbounceParticleExec},
      {"bounceParticle", [] { return placed(EFFbounceParticle()); }, 0x20080000, 0x270018, 0x4070012, 0, 0, PX / 2, 1, 1,
       nullptr},
      {"magicBolt", [] { return placed(EFFmagicBolt()); }, ACT_DRAWN, 0x250000, 0x4030032, addId(), 255, PX, 120, 120,
       EFFboltTrailExec},
      {"swirl", [] { return placed(EFFswirl()); }, ACT_DRAWN, 0x270052, 0x4070032, addId(), 255, 0, 136, 136, nullptr},
      {"healAura", [f] { return EFFhealAura(f->owner(100 * PX, 100 * PX)); }, ACT_DRAWN, 0x270000, 0x4030032, addId(),
       255, PX, 120, 120, EFFhealSparkExec},
      {"hitSpark", [] { return placed(EFFhitSpark(2)); }, ACT_DRAWN, 0x21000B, 0x4070032, mixId(), 4, 0, 30, 39, nullptr},
      {"flashRing", [] { return placed(EFFflashRing()); }, ACT_DRAWN, 0x210009, 0x4070032, addId(), 255, PX, 25, 25,
       nullptr},
      {"fragment", [] { return placed(EFFfragment()); }, ACT_DRAWN, 0x240000, 0x4030032, 0, 0, PX, 30, 49, nullptr},
      {"bounceChip", [] { return placed(EFFbounceChip()); }, ACT_DRAWN, 0x240000, 0x4030032, 0, 0, PX, 30, 49, nullptr},
      {"driftGlow", [] { return placed(EFFdriftGlow()); }, ACT_DRAWN, 0x270050, 0x4070032, addId(), 0, PX, 120, 239,
       EFFdriftGlowExec},
      {"fallingLeaf", [] { return placed(EFFfallingLeaf()); }, ACT_DRAWN, 0x25009C, 0x4030012, SPCfuncId(EFFleafDraw), 0,
       PX, 300, 599, EFFfallingLeafExec},
      {"floatLeaf", [] { return placed(EFFfloatLeaf()); }, ACT_DRAWN, 0x24009E, 0x4030012, 0, 0, PX, 120, 120, nullptr},
      {"puffRise", [] { return placed(EFFpuffRise()); }, ACT_DRAWN, 0x240012, 0x4030032, addId(), 192, PX, 31, 31,
       nullptr},
      {"fallingSpark", [] { return placed(EFFfallingSpark()); }, ACT_DRAWN, 0, 0x4030032, 0, 0, PX, 1, 1,
       EFFsparkTrailExec},
      {"dust", [] { return placed(EFFdust()); }, ACT_DRAWN, 0x240018, 0x4030012, 0, 0, PX, 26, 26, nullptr},
      {"dustBurst", [] { return placed(EFFdustBurst()); }, ACT_DRAWN, 0x240018, 0x4030012, 0, 0, PX, 26, 26, nullptr},
      {"splash", [] { return placed(EFFsplash()); }, ACT_DRAWN, 0x240020, 0x4070012, 0, 0, PX, 25, 25, nullptr},
      {"magicSparkle", [] { return placed(EFFmagicSparkle()); }, ACT_DRAWN, 0x250050, 0x40300B2, 0, 128, PX, 25, 25,
       nullptr},
      {"smoke", [] {
         ActRecord* s = placed(EFFsmoke());
         s->chr = 0x250060, ACTwordRef(s, 296 / 4) = 9;
         return s;
       }, ACT_DRAWN, 0x250060, 0x40300B2, 0, 192, PX, 51, 51, nullptr},
      {"smokeRing", [] { return EFFsmokeRing(kAt, 1); }, ACT_DRAWN, 0x250000, 0x4030032, 0, 192, PX, 51, 51, nullptr},
      {"burstPuff", [] { return EFFsmokeBurst(kAt, 0); }, ACT_DRAWN, 0x250030, 0x4030032, 0, 128, PX, 61, 61, nullptr},
      {"scatterSpark", [] { return placed(EFFscatterSpark()); }, ACT_DRAWN, 0x240022, 0x4030012, addId(), 255, PX, 17, 17,
       nullptr},
      {"emberDrop", [] { return EFFemberDrop(kAt); }, ACT_DRAWN, 0x250068, 0x4030012, 0, 0, PX, 2, 69, EFFemberGlowExec},
      {"emberGlow", [] { return placed(EFFemberGlow()); }, ACT_DRAWN, 0x250068, 0x4030012, 0, 0, PX, 9, 9, nullptr},
      {"homingEmber", [] { return placed(EFFhomingEmber(kAt)); }, ACT_DRAWN, 0x250068, 0x4070012, 0, 0, PX, 9, 9, nullptr},
      {"riseGlow", [] { return EFFriseGlow(kAt); }, ACT_DRAWN, 0x250098, 0x4070012, addId(), 64, 2 * PX, 15, 15, nullptr},
      {"puff", [] { return placed(EFFpuff(1)); }, ACT_DRAWN, 0x21000A, 0x4070012, addId(), 64, PX, 30, 30, nullptr},
      {"spark", [] {
         // The age word is set to 10 by hand, and this spark's life follows it: the row expects
         // exactly 10 frames.
         ActRecord* s = placed(EFFspark(0));
         ACTwordRef(s, EFFB_AGE / 4) = 10;
         return s;
       }, ACT_DRAWN, 0x210009, 0x4070012, addId(), 64, PX / 2, 10, 10, nullptr},
      {"particle", [] { return placed(EFFparticle(1)); }, ACT_DRAWN, 0x270000, 0x4030012, 0, 0, PX, 17, 17, nullptr},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // Lists 5 and 6 are emptied before each row, so leftovers of the previous row can't be counted
    // as this one's.
    ACTfreeLists(5, 6);
    ActRecord* a = r.make();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->list, 5u);
    EXPECT_EQ(a->flags, r.flags);
    // A chr of 0 in the row means the cel is not compared. A scale of 0 works the same way further
    // down.
    if (r.chr) { EXPECT_EQ(a->chr, r.chr); }
    EXPECT_EQ(a->attr, r.attr);
    EXPECT_EQ(a->draw, r.draw);
    EXPECT_EQ(a->blend, r.blend);
    if (r.scale) { EXPECT_EQ(a->scaleX, r.scale); }
    int made = 0;
    // The record may be handed out again as soon as the sprite is deleted, so its pointer proves
    // nothing. A changed serial is what marks the end of this life.
    uint32_t serial = ACTserial(a);
    int life = -1;
    // 700 frames lie above the longest life in the table, 599. A sprite that outlives the loop
    // keeps life at -1 and fails the lower bound.
    for (int fr = 1; fr <= 700 && life < 0; fr++) {
      run();
      // Counted after every frame and summed, because a trail or spark can be gone again before
      // its maker ends. The sum shows that something was made, not how many.
      if (r.makes) made += count(r.makes);
      if (ACTserial(a) != serial) life = fr;
    }
    EXPECT_GE(life, r.lifeMin);
    EXPECT_LE(life, r.lifeMax);
    EXPECT_EQ(made > 0, r.makes != nullptr);
  }
}

TEST_F(Effects, TheWindControllerNeverEndsAndKeepsItsLastWindAfterItGoes) {
  ActRecord* w = EFFwind();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->flags, 0u);
  // lifeOf gives -1 when the actor is still there after the frames it was allowed.
  EXPECT_EQ(lifeOf(w, 3000), -1);
  for (int i = 0; i < 100 && !effWind[0] && !effWind[1]; i++) run();  // past a calm gust
  Fixed16 x = effWind[0], y = effWind[1];
  EXPECT_TRUE(x != 0 || y != 0);
  EXPECT_LE(std::abs(x), 2048);  // at most 1/32 pixel a frame
  EXPECT_LE(std::abs(y), 2048);
  // effWind is a global outside the controller's record, so freeing the lists takes the controller
  // away but leaves the last wind standing.
  ACTfreeLists(5, 6);  // a map change
  EXPECT_EQ(effWind[0], x);
  EXPECT_EQ(effWind[1], y);
  // A smoke puff drifts with it.
  ActRecord* s = placed(EFFsmoke());
  // With the controller gone nothing rewrites effWind, so the puff's speed after one frame can be
  // compared with the saved values exactly.
  run();
  EXPECT_EQ(s->vel[0], x);
  EXPECT_EQ(s->vel[1], y);
}

TEST_F(Effects, FreezeRulesHoldByTheirMasks) {
  struct Case {
    const char* rule;
    std::function<ActRecord*()> make;
    uint32_t mask;
    bool runs;
  };
  // The masks are picked to tell the rules apart. 0x100 holds A, which looks at any bit, while
  // 0x10 lets L run because 0x10 & 15 is 0. F runs at 7 since it wants all four low bits, and N
  // runs even at 15.
  const Case cases[] = {
      {"G", [] { return placed(EFFdebris(), 40 * PX); }, 8, false},
      {"G", [] { return placed(EFFdebris(), 40 * PX); }, 7, true},
      {"A", [] { return placed(EFFmagicBolt()); }, 0x100, false},
      {"A", [] { return placed(EFFmagicBolt()); }, 0, true},
      {"L", [] { return placed(EFFfallingSpark(), 40 * PX); }, 2, false},
      {"L", [] { return placed(EFFfallingSpark(), 40 * PX); }, 0x10, true},
      {"F", [] { return placed(EFFmagicSparkle()); }, 15, false},
      {"F", [] { return placed(EFFmagicSparkle()); }, 7, true},
      {"N", [] { return placed(EFFglint(nullptr)); }, 15, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.rule) + " mask " + std::to_string(c.mask));
    ACTfreeLists(5, 6);
    // The previous case's mask is cleared first, so each sprite is made unfrozen and the mask
    // under test applies from its first frame.
    actFreezeMask = 0;
    ActRecord* a = c.make();
    // One pixel a frame in x makes movement the sign that the exec ran: a held sprite stays at
    // exactly 100 pixels.
    a->vel[0] = PX;
    actFreezeMask = c.mask;
    run();
    EXPECT_EQ(a->pos[0] != 100 * PX, c.runs);
  }
}

TEST_F(Effects, AStartDelayHidesTheEffectWhileItCountsDown) {
  ActRecord* p = placed(EFFpuffRise());
  ACTwordRef(p, EFFB_TIMER / 4) = 3;
  p->vel[0] = PX;
  for (int i = 0; i < 3; i++) {
    run();
    EXPECT_EQ(p->flags & ACT_DRAWN, 0u);
    EXPECT_EQ(p->pos[0], 100 * PX);
  }
  // With a delay of 3, frames 1 to 3 hide the puff and keep it still. Frame 4 shows it and moves
  // it by the full speed of 1.0, and the damping comes after the move: 65536 x 95 / 100 = 62259.
  run();
  EXPECT_EQ(p->flags & ACT_DRAWN, ACT_DRAWN);
  EXPECT_EQ(p->pos[0], 101 * PX);
  // Damping halves toward zero from either side, each axis by its own value.
  EXPECT_EQ(p->vel[0], 62259);
  struct D {
    Fixed16 v;
    int p;
    Fixed16 out;
  } damps[] = {{-100001, 95, -95000}, {100001, 95, 95000}, {-3, 50, -1}, {0x7FFFFFFF, 98, 2104533974}};
  // The last pair needs a 64-bit product, since 0x7FFFFFFF x 98 is far beyond 32 bits. The pair -3
  // at 50 gives -1.5, which becomes -1 and not -2.
  for (const D& d : damps) EXPECT_EQ(EFFdamp(d.v, d.p), d.out) << d.v;
}

TEST_F(Effects, PuffRiseDampsEachAxisByItsOwnValue) {
  ActRecord* p = placed(EFFpuffRise());
  // x and y keep 95 %: 20000 becomes 19000 and -40000 becomes -38000. z starts at 0, so the 4096
  // it ends with is the lift gained in one frame.
  p->vel[0] = 20000, p->vel[1] = -40000, p->vel[2] = 0;
  run();
  EXPECT_EQ(p->vel[0], 19000);
  EXPECT_EQ(p->vel[1], -38000);
  EXPECT_EQ(p->vel[2], 4096);
}

TEST_F(Effects, TheEffectsLevelDrawsPlainlyAndLeavesTheRingOut) {
  for (uint32_t level : {0u, 1u, 2u}) {
    SCOPED_TRACE(level);
    ACTfreeLists(5, 6);
    gmEffectsLevel = level;
    EFFhitSparks(kAt, 0, 0);
    EXPECT_EQ(count(EFFhitSparkExec), 5);
    EXPECT_EQ(count(EFFflashRingExec), level == 2 ? 1 : 0);
    // Below level 2 the sparks fall back to the default draw, id 0, instead of the additive mix.
    for (ActRecord* a : list5())
      if (a->exec == SPCfuncId(EFFhitSparkExec)) { EXPECT_EQ(a->draw, level == 2 ? mixId() : 0u); }
    ActRecord* aura = EFFhealAura(owner(100 * PX, 100 * PX));
    ActRecord* h = EFFhealSpark(aura);
    EXPECT_EQ(h->draw, level == 2 ? mixId() : 0u);
    // The cel comes from the spark's argument word, and below level 2 it is taken 64 cels further
    // on, to go with the plain draw.
    EXPECT_EQ(h->chr & 0xFFFF, uint32_t(ACTwordRef(h, EFFB_ARG / 4) + (level == 2 ? 0 : 64)));
    ActRecord* g = placed(EFFdriftGlow());
    run();
    // The drift glow switches at a different level from the sparks: it stays additive at level 1
    // and changes cel and draw at level 0 only.
    EXPECT_EQ(g->chr, level ? 0x270050u : 0x270051u);
    EXPECT_EQ(g->draw, level ? addId() : 0u);
  }
}

TEST_F(Effects, HitSparksOfModeThreeHaveNoSpeedAndTheModesSpreadTheirAxes) {
  for (int mode : {0, 1, 2, 3}) {
    SCOPED_TRACE(mode);
    ACTfreeLists(5, 6);
    EFFhitSparks(kAt, 1, mode);
    // The largest speed per axis over the five sparks. Widening to 64 bits before abs keeps the
    // most negative 32-bit value from overflowing.
    int64_t most[3] = {0, 0, 0};
    for (ActRecord* a : list5()) {
      if (a->exec != SPCfuncId(EFFhitSparkExec)) continue;
      EXPECT_EQ(a->chr, 0x21000Au);
      EXPECT_EQ(a->shake[2], 64 * PX);
      for (int k = 0; k < 3; k++) most[k] = std::max<int64_t>(most[k], std::abs(int64_t(a->vel[k])));
    }
    EXPECT_EQ(count(EFFflashRingExec), 1);
    for (int k = 0; k < 3; k++) {
      // Mode 1 doubles the bound in y and mode 2 in x, from 6 to 12 pixels a frame. Mode 0 keeps 6
      // on all axes, and mode 3 allows no speed. The speeds are random, so upper bounds are all
      // that is checked.
      int64_t limit = mode == 3 ? 0 : (mode == 1 && k == 1) || (mode == 2 && k == 0) ? 12 * PX : 6 * PX;
      EXPECT_LE(most[k], limit) << k;
    }
    if (mode == 3) {
      for (int k = 0; k < 3; k++) EXPECT_EQ(most[k], 0);
    }
  }
  ACTfreeLists(5, 6);
  EFFsparkBurst(kAt, 0, 0);
  EXPECT_EQ(count(EFFhitSparkExec), 3);
  EXPECT_EQ(count(EFFflashRingExec), 0);
}

TEST_F(Effects, ADelayedSoundPlaysOnItsFrame) {
  gmSeOn = 1;
  for (int frames : {0, 1, 5}) {
    SCOPED_TRACE(frames);
    // Guards left by the previous case are cleared, or sound 7 would seem to have played on the
    // first frame.
    for (auto& g : sfxSeGuards) g = SeGuard{0, 0};
    ActRecord* s = EFFdelayedSound(7, frames);
    EXPECT_EQ(s->flags, 0u);
    int played = 0;
    for (int f = 1; f <= 6 && !played; f++) {
      run();
      // A nonzero guard on sound 7 is taken as the sign that it was started in this frame.
      if (sfxSeGuards[7].frames) played = f;
    }
    // Delays of 0 and 1 both play on the first frame; a delay of 5 plays on the fifth. The actor
    // is gone once it has played.
    EXPECT_EQ(played, frames <= 1 ? 1 : 5);
    EXPECT_EQ(count(EFFdelayedSoundExec), 0);
  }
}

TEST_F(Effects, DebrisReversesAtWallsFallsBouncesRestsAndBursts) {
  // The map must have level ground at 100 pixels and higher ground at x 322, which a debris at z 0
  // meets as a wall. The asserts stop the test if the map data changes.
  ASSERT_EQ(MAPgroundAt(kAt), 0);
  Fixed16 wallX[3] = {322 * PX, 100 * PX, 0};
  ASSERT_GT(MAPgroundAt(wallX), 0);
  ActRecord* d = EFFdebris();
  d->pos[0] = 318 * PX, d->pos[1] = 100 * PX, d->pos[2] = 0;
  d->vel[0] = 4 * PX + 5;
  // A step from 318 by a little over 4 pixels would enter the higher ground at 322.
  run();
  EXPECT_EQ(d->pos[0], 318 * PX);                    // the step undone
  // Two dampings in one frame, each cut toward zero: -262149 at 90 % is -235934, and that at 90 %
  // is -212340. Multiplying once by 81 % would hide the order of the roundings.
  EXPECT_EQ(d->vel[0], EFFdamp(-(4 * PX + 5), 90) * 90 / 100);  // reversed at 90 %, then the ground's 90 %
  // Gravity down to -16.0 from high up.
  d->pos[0] = 100 * PX, d->vel[0] = d->vel[1] = 0;
  // Half a pixel of gravity a frame takes -15.25 to -15.75, and the next step would give -16.25
  // but stops at -16.0. The height of 5000 pixels keeps the ground out of it.
  d->pos[2] = 5000 * PX, d->vel[2] = -15 * PX - PX / 4;
  run();
  EXPECT_EQ(d->vel[2], -15 * PX - 3 * PX / 4);
  run();
  EXPECT_EQ(d->vel[2], -16 * PX);
  // Landing: z at the ground, 40 % back up, slides damped.
  d->pos[2] = 2 * PX, d->vel[2] = -10 * PX - 1, d->vel[0] = 1000;
  run();
  EXPECT_EQ(d->pos[2], 0);
  // The rebound is taken from the speed before this frame's gravity: 655361 x 40 / 100 = 262144,
  // or 4.0 upward.
  EXPECT_EQ(d->vel[2], int32_t(int64_t(10 * PX + 1) * 40 / 100));
  EXPECT_EQ(d->vel[0], 900);
  // A bounce below 1.0 comes to rest, and 120 frames on it bursts.
  d->pos[2] = PX / 2, d->vel[2] = -2 * PX;
  run();
  EXPECT_EQ(d->vel[2], 0);  // 0.8 back up
  uint32_t serial = ACTserial(d);
  // The landing frame already counts as the first at rest, so 118 more make 119 and the next one,
  // the 120th, bursts it.
  run(118);
  EXPECT_EQ(ACTserial(d), serial);
  EXPECT_EQ(count(EFFbounceParticleExec), 0);
  run();
  EXPECT_NE(ACTserial(d), serial);
  // 48 particles at its place with scale 0.5, upward speeds and timers 30-45; each
  // lives its timer.
  std::vector<ActRecord*> ps = list5();
  // Exactly 48 sprites in the list also shows that the debris itself has gone.
  ASSERT_EQ(ps.size(), 48u);
  for (ActRecord* p : ps) {
    EXPECT_EQ(p->scaleX, PX / 2);
    // The starting speed is at least 256 << 10, or 4.0, and one frame of gravity has already taken
    // 0.5 off.
    EXPECT_GE(p->vel[2], (256 << 10) - PX / 2);  // made behind the debris, they ran this frame
    EXPECT_LT(p->vel[2], 512 << 10);
    EXPECT_LE(std::abs(int64_t(p->vel[0])), 127 * 4 * 256);
  }
  ActRecord* p = ps[0];
  int timer = ACTwordRef(p, EFFB_TIMER / 4);
  // Timers start at 30 or more, and the frame they have already run brings the lowest to 29.
  EXPECT_GE(timer, 29);
  EXPECT_LT(timer, 46);
  EXPECT_EQ(lifeOf(p), timer);
}

TEST_F(Effects, ABouncingParticleAtRestBurstsIntoThirtyTwo) {
  ActRecord* p = placed(EFFbounceParticle());
  // A long timer keeps the particle alive past its 120 frames at rest; otherwise the timer would
  // end it before the burst.
  ACTwordRef(p, EFFB_TIMER / 4) = 500;
  uint32_t serial = ACTserial(p);
  run(119);
  EXPECT_EQ(ACTserial(p), serial);
  run();
  EXPECT_NE(ACTserial(p), serial);
  std::vector<ActRecord*> ps = list5();
  ASSERT_EQ(ps.size(), 32u);
  for (ActRecord* q : ps) {
    EXPECT_GE(q->vel[0], -128 << 10);
    EXPECT_LT(q->vel[0], 128 << 10);
    EXPECT_GE(q->vel[2], -PX / 2);  // they ran this frame
    EXPECT_GE(ACTwordRef(q, EFFB_TIMER / 4), 29);
  }
}

TEST_F(Effects, ABurstStopsAtTheFirstCreateThatFails) {
  ActRecord* d = placed(EFFdebris());
  std::vector<ActRecord*> fill;
  while (ActRecord* a = ACTcreate(idle, 0)) fill.push_back(a);
  for (int i = 0; i < 10; i++) ACTdelete(fill[i]);  // room for 10 of the 48
  // The ring asks for 20 puffs but ten records are free, so it makes ten and returns the last made
  // rather than null. The pool is full again for the creates that follow.
  EXPECT_EQ(EFFsmokeRing(kAt, 20) != nullptr, true);
  EXPECT_EQ(count(EFFsmokeRingExec), 10);
  EXPECT_EQ(EFFdebris(), nullptr);
  EXPECT_EQ(EFFhitSpark(0), nullptr);
  EFFhitSparks(kAt, 0, 0);  // nothing made, nothing broken
  ACTfreeLists(5, 6);
  ActRecord* one = EFFsmokeRing(kAt, 0);  // 0 counts as one puff
  ASSERT_EQ(list5().size(), 1u);
  EXPECT_EQ(one, list5()[0]);
  (void)d;
}

TEST_F(Effects, AHealAuraGoesWithItsOwnerEvenWhenTheRecordIsReused) {
  ActRecord* o = owner(100 * PX, 100 * PX, 10 * PX);
  ActRecord* a = EFFhealAura(o);
  run();
  EXPECT_EQ(a->pos[2], 11 * PX);
  uint32_t serial = ACTserial(a);
  ACTdelete(o);
  // Takes the freed record for another actor, so the aura's owner pointer still points at a live
  // record. The aura must notice the changed owner to end itself, which a null or liveness check
  // would miss.
  ActRecord* other = ACTcreate(idle, 2);
  ASSERT_EQ(other, o);  // the same record, another actor
  run();
  EXPECT_NE(ACTserial(a), serial);
}

TEST_F(Effects, AFragmentWaitsBouncesAtAQuarterAndBlinksAtTheEnd) {
  ActRecord* f = placed(EFFfragment(), 20 * PX);
  // The age word is this member's start delay, here 2 frames, apart from the timer word that holds
  // its life.
  ACTwordRef(f, EFFB_AGE / 4) = 2;
  ACTwordRef(f, EFFB_TIMER / 4) = 20;
  ACTwordRef(f, EFFB_SET / 4) = 1;
  f->vel[2] = -24 * PX;
  run(2);
  EXPECT_EQ(f->flags & ACT_DRAWN, 0u);
  // The third frame is the first one that moves: 20 pixels up with a speed of -24 reaches the
  // ground, z is set to 0, and a quarter of the speed, 6 pixels, goes back up.
  run();
  EXPECT_EQ(f->chr, 0x24004Au);  // set 1 starts at cel 0x4A
  EXPECT_EQ(f->pos[2], 0);
  EXPECT_EQ(f->vel[2], 6 * PX);
  // The timer waits out the delay, so it reads 19 after the third frame and 13 after six more. At
  // 12 the fragment is shown again.
  run(6);  // timer 13: odd, hidden
  EXPECT_EQ(ACTwordRef(f, EFFB_TIMER / 4), 13);
  EXPECT_EQ(f->flags & ACT_DRAWN, 0u);
  run();
  EXPECT_EQ(f->flags & ACT_DRAWN, ACT_DRAWN);
}

}  // namespace
