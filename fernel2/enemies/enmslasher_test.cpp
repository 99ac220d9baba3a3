// The Slasher and the dasher: the watch and approach, the wind-up and the blade, the
// dasher's plans, its dash, smoke and ghosts, and the light damage handler.
#include "fernel2/enemies/enmslasher.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/mth.h"
#include "fernel2/enemies/enmframe.h"
#include "fernel2/enemies/enmtesting.h"
#include "fernel2/field/eff.h"
#include "fernel2/field/ply.h"
#include "fernel2/gfx/actblend.h"
#include "fernel2/gfx/sfx.h"

namespace {

using enmtest::PX;

struct Slasher : enmtest::Field {
  ActRecord* slasher(int x, int y, uint32_t code = 0x0300, int facing = 1) { return spawn(6, code, x, y, 0, facing); }
};

TEST_F(Slasher, SpawnsTheSlasherAndTheDasher) {
  struct Case {
    uint32_t code;
    ActExecFn exec;
    ActDamageFn hit;
  } cases[] = {{0x0300, ENMslasherExec, ENMslasherHit}, {0x0310, ENMslasherExec, ENMslasherHit},
               {0x0320, ENMdasherExec, ENMdasherHit}};
  for (const Case& c : cases) {
    ActRecord* a = slasher(300, 300, c.code, 2);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->exec, SPCfuncId(c.exec));
    EXPECT_EQ(a->onDamage, SPCfuncId(c.hit));
    // The mask is the same for both kinds; the dash test further down sees it drop to 0 while the
    // dasher is gone and come back with the dash.
    EXPECT_EQ(a->vulnMask, 0x1FFFD0u);
    EXPECT_EQ(a->size[2], 64);
    EXPECT_EQ(ACTwordRef(a, ENM_FACING), 2);
    EXPECT_EQ(ACTwordRef(a, 110), 0);
    ACTdelete(a);
  }
  // Variant 3 would need bit 3 in a family 0x03 row of the spawner's table; the rows there hold
  // 0x3 and 0x4, so no operation is found and nothing spawns.
  EXPECT_EQ(slasher(300, 300, 0x0330), nullptr);
}

TEST_F(Slasher, WatchesAndApproachesOnItsTimers) {
  // The player is 900 px off in x and 320 in y, so the wind-up stays out of the way and word 77,
  // the timer, decides alone: 3 lasts through two frames and runs out on the third.
  player(1200, 620);
  ActRecord* a = slasher(300, 300);
  ACTwordRef(a, 77) = 3;
  frames(2);
  EXPECT_EQ(ACTwordRef(a, ENM_MODE), SLASH_WATCH);
  EXPECT_EQ(a->vel[0], 0);
  frames(1);
  EXPECT_EQ(ACTwordRef(a, ENM_MODE), SLASH_APPROACH);
  EXPECT_TRUE(ACTwordRef(a, 77) == 64 || ACTwordRef(a, 77) == 96 || ACTwordRef(a, 77) == 128) << ACTwordRef(a, 77);
  ACTwordRef(a, 77) = 2;
  frames(2);
  EXPECT_EQ(ACTwordRef(a, ENM_MODE), SLASH_WATCH);
  EXPECT_TRUE(ACTwordRef(a, 77) == 138 || ACTwordRef(a, 77) == 184 || ACTwordRef(a, 77) == 230) << ACTwordRef(a, 77);
}

TEST_F(Slasher, WindsUpWhenThePlayerIsCloseAndInLineAndNoApproachIsOwed) {
  // Seen from the Slasher at 300,300: 80 px ahead and 20 aside counts as close and in line; the
  // same place with approaches owed starts an approach; 40 by 60 px is in line on neither axis;
  // 110 px is in line but too far.
  struct Case {
    int px, py, owed;
    int32_t mode;
  } cases[] = {{380, 320, 0, SLASH_WIND_UP}, {380, 320, 2, SLASH_APPROACH}, {340, 360, 0, SLASH_WATCH},
               {410, 300, 0, SLASH_WATCH}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.px << "," << c.py << " owed " << c.owed);
    ActRecord* p = player(c.px, c.py);
    ActRecord* a = slasher(300, 300);
    ACTwordRef(a, 78) = c.owed;
    // With 50 frames on the timer it cannot run out in the single frame tested, so a change of
    // mode comes from the player's place and the owed count.
    ACTwordRef(a, 77) = 50;
    frames(1);
    EXPECT_EQ(ACTwordRef(a, ENM_MODE), c.mode);
    if (c.mode == SLASH_APPROACH) {
      EXPECT_EQ(ACTwordRef(a, 78), c.owed - 1);
    }
    ACTdelete(a), ACTdelete(p);
  }
}

TEST_F(Slasher, ApproachesTheGoal160PixelsBehindItsFacingOnCels4And5) {
  ActRecord* p = player(600, 300);
  ActRecord* a = slasher(300, 340);
  ACTwordRef(a, ENM_MODE) = SLASH_APPROACH;
  ACTwordRef(a, 77) = 1000;
  int moving = 0;
  for (int i = 0; i < 60; i++) {
    const bool walks = a->animNext == 4 || a->animNext == 6;
    const Fixed16 at[3] = {a->pos[0], a->pos[1], a->pos[2]};
    frames(1);
    ASSERT_EQ(ACTwordRef(a, ENM_MODE), SLASH_APPROACH);
    EXPECT_EQ(ACTwordRef(a, ENM_FACING), 1);
    const Fixed16 goal[3] = {p->pos[0] - 160 * PX, p->pos[1], 0};
    // The walk knows 16 directions: the mask cuts the angle down to a multiple of 0x1000. From
    // 300,340 to the goal at 440,300 the angle is about 0xF4A9 and becomes 0xF000. The speed is
    // then 1.5 px a frame.
    const uint32_t angle = ENMangleTo(at, goal) & 0xF000;
    EXPECT_EQ(a->vel[0], walks ? MTHcos(angle) * 3 / 2 : 0);
    EXPECT_EQ(a->vel[1], walks ? MTHsin(angle) * 3 / 2 : 0);
    moving += walks;
  }
  EXPECT_EQ(moving, 32);  // cels 4 and 5 show 16 of each 32 frames
  // Within 48 px of the goal in x and y it watches again.
  place(a, 400, 320);
  // 400,320 is 40 px and 20 px from the goal at 440,300. The cap of 40 frames makes a Slasher that
  // stays in approach fail the check below instead of looping for good.
  for (int i = 0; i < 40 && ACTwordRef(a, ENM_MODE) == SLASH_APPROACH; i++) frames(1);
  EXPECT_EQ(ACTwordRef(a, ENM_MODE), SLASH_WATCH);
}

TEST_F(Slasher, GathersSparksWindingUpAndThrowsItsBlade) {
  ActRecord* p = player(1200, 300);
  ActRecord* a = slasher(300, 300);
  ACTwordRef(a, ENM_MODE) = SLASH_WIND_UP;
  int sparks = 0;
  for (int t = 1; t <= 120; t++) {
    const size_t before = enmtest::actors(5, EFFscatterSparkExec).size();
    frames(1);
    if (enmtest::actors(5, EFFscatterSparkExec).size() > before) sparks++;
    if (t == 45) {
      EXPECT_GT(sfxSeGuards[28].frames, 0u);
    }
  }
  EXPECT_EQ(sparks, 30);
  EXPECT_EQ(ACTwordRef(a, ENM_MODE), SLASH_SLASH);
  ACTdelete(p);
  frames(1);
  auto blades = enmtest::actors(5, ENMslasherBladeExec);
  ASSERT_EQ(blades.size(), 1u);
  EXPECT_EQ(ACTwordRef(blades[0], BLADE_FAST), 0);
  // With the frame above this makes 90 frames of slash. The 2 or 3 left in word 78 are approaches
  // owed, which come before another wind-up.
  frames(89);
  EXPECT_EQ(ACTwordRef(a, ENM_MODE), SLASH_WATCH);
  EXPECT_TRUE(ACTwordRef(a, 78) == 2 || ACTwordRef(a, 78) == 3);
}

TEST_F(Slasher, TheBladeStartsByFacingSlowsAndFades) {
  ActRecord* thrower = ACTcreate(enmtest::idle, 4);
  place(thrower, 300, 300);
  // The blade starts at the offset in at, and its first call already moves it 12 px along dir.
  // With facing 1 from 300,300 it starts at 332,316 and stands at 344,316 after that call.
  struct Case {
    int facing;
    uint32_t cel;
    int32_t box[2], at[2], dir[2];
  } cases[] = {{0, 42, {32, 16}, {0, -32}, {0, -1}}, {1, 43, {16, 32}, {32, 16}, {1, 0}},
               {2, 44, {32, 16}, {0, 16}, {0, 1}},   {3, 45, {16, 32}, {-32, 16}, {-1, 0}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.facing);
    ACTwordRef(thrower, ENM_FACING) = c.facing;
    ActRecord* b = ENMslasherBlade(thrower, false);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->draw, SPCfuncId<ActDrawFn>(ACTdrawAdd));
    EXPECT_EQ(b->blend, 192);
    ENMslasherBladeExec(b);
    EXPECT_EQ(b->chr, ChrNo(36u << 16 | c.cel));
    EXPECT_EQ(b->size[0], c.box[0]);
    EXPECT_EQ(b->size[1], c.box[1]);
    EXPECT_EQ(b->pos[0], (300 + c.at[0] + 12 * c.dir[0]) * PX);
    EXPECT_EQ(b->pos[1], (300 + c.at[1] + 12 * c.dir[1]) * PX);
    EXPECT_EQ(b->pos[2], 16 * PX);
    // A freed record can be handed out again, so the loops below compare the serial too and do not
    // take a new actor for this blade.
    const uint32_t serial = ACTserial(b);
    int t = 1;
    while (ACTwordRef(b, ENM_MODE) == 0 && t < 50) ENMslasherBladeExec(b), t++;
    EXPECT_EQ(t, 14);  // below a quarter pixel a frame
    while (ACTisLive(b) && ACTserial(b) == serial && t < 50) ENMslasherBladeExec(b), t++;
    // t counts the calls since the throw, the one before the loops included: 14 until the blade is
    // too slow and 17 more of fading make 31.
    EXPECT_EQ(t, 31);
  }
  // Rising ground ahead: the fade starts at once and lasts 31 more frames.
  place(thrower, 900, 300);
  ACTwordRef(thrower, ENM_FACING) = 1;
  ActRecord* b = ENMslasherBlade(thrower, false);
  ENMslasherBladeExec(b);
  EXPECT_EQ(ACTwordRef(b, ENM_MODE), 1);
  EXPECT_EQ(ACTwordRef(b, ENM_MODE_TIMER), 0);
  const uint32_t serial = ACTserial(b);
  int more = 0;
  while (ACTisLive(b) && ACTserial(b) == serial && more < 50) ENMslasherBladeExec(b), more++;
  EXPECT_EQ(more, 31);
  // The dasher's blade is faster.
  place(thrower, 300, 300);
  ActRecord* fast = ENMslasherBlade(thrower, true);
  ENMslasherBladeExec(fast);
  EXPECT_EQ(fast->pos[0], 332 * PX + 12 * PX * 175 / 100);
}

TEST_F(Slasher, TheBladeHitsWithAttack40AndFliesOn) {
  ActRecord* p = player(350, 316);
  ActRecord* thrower = ACTcreate(enmtest::idle, 4);
  place(thrower, 300, 300);
  ACTwordRef(thrower, ENM_FACING) = 1;
  ActRecord* b = ENMslasherBlade(thrower, false);
  sfxSeGuards[29].frames = 0;
  for (int i = 0; i < 3; i++) ENMslasherBladeExec(b);
  // Three calls give three blows: the blade neither stops nor remembers whom it has hit. The power
  // is the attack of 40 times a roll of 112 to 143 over 128, so from 35 to 44.
  ASSERT_EQ(enmtest::playerBlows.size(), 3u);
  for (const auto& blow : enmtest::playerBlows) {
    EXPECT_EQ(blow.bits, 0x2000300u);
    EXPECT_GE(blow.power, 112 * 40 / 128);
    EXPECT_LE(blow.power, 143 * 40 / 128);
  }
  EXPECT_EQ(sfxSeGuards[29].frames, 0u);
  EXPECT_EQ(ACTwordRef(b, ENM_MODE), 0);
  (void)p;
}

TEST_F(Slasher, HurtsByTouchAtHalfAndTheDasherAtAQuarter) {
  load([](int, int) {
    enmtest::Stats s;
    s.attack = 128;
    return s;
  });
  for (uint32_t code : {0x0300u, 0x0320u}) {
    enmtest::playerBlows.clear();
    ActRecord* p = player(300, 300);
    ActRecord* a = slasher(300, 300, code);
    // Both words are set for either kind. Word 133 is the dasher's timer and word 77 the
    // Slasher's, so neither runs out in this frame; in the dasher word 77 counts dashes owed.
    ACTwordRef(a, 77) = 50, ACTwordRef(a, 133) = 50;
    frames(1);
    ASSERT_FALSE(enmtest::playerBlows.empty());
    // Scaled back to the whole attack, 2 times for the Slasher and 4 for the dasher. Quartering
    // can drop up to 3 points, which the margin of 3 below allows for.
    const int32_t whole = enmtest::playerBlows[0].power * (code == 0x0300 ? 2 : 4);
    EXPECT_GE(whole, 112 * ENMattack(a) / 128 - 3) << code;
    EXPECT_LE(whole, 143 * ENMattack(a) / 128 + 3) << code;
    ACTdelete(a), ACTdelete(p);
  }
}

TEST_F(Slasher, TheLightHandlerKnocksShort) {
  struct Case {
    uint32_t bits, extra;
    int32_t speed;
  } cases[] = {{0x2000300, 0, 6}, {0x2000300, 8, 12}, {0x2000300, 2, 10}, {0x2000300, 1, 8},
               {0x2000300, 16, 2}, {0x2000800, 0, 12}};
  for (const Case& c : cases) {
    ActRecord* a = slasher(300, 300);
    ENMsetHp(a, 500);
    // The blow is written by hand into the fields the handler reads. Side 2 in the top byte is +x,
    // so the push shows in the first knock word; 500 hp against a power of 1 keep the enemy alive.
    a->result = int32_t(c.bits), a->hitInfo = c.extra, a->power = 1;
    ENMslasherHit(a);
    EXPECT_EQ(ACTwordRef(a, ENM_KNOCK), c.speed * PX) << c.extra;
    ACTdelete(a);
  }
}

// ---- the dasher ----

TEST_F(Slasher, TheDasherChoosesItsPlanByDistance) {
  // The dasher stands at 300,300. At 100 px in line it dashes, or throws a blade if a dash is
  // owed; at 150 px it throws, or watches for 15 frames if a blade is owed. 100 px on both axes
  // makes it circle, and at 300 px it just watches.
  struct Case {
    const char* name;
    int px, py, dashesOwed, bladesOwed;
    int32_t plan, timer;
  } cases[] = {
      {"diagonal, near: circle", 400, 400, 0, 0, DASH_CIRCLE, 32},
      {"in line, close: dash", 400, 300, 0, 0, DASH_DASH, 90},
      {"in line, close, a dash owed: blade", 400, 300, 1, 0, DASH_BLADE, 90},
      {"in line, 150 px: blade", 450, 300, 0, 0, DASH_BLADE, 90},
      {"in line, 150 px, a blade owed", 450, 300, 0, 1, DASH_WATCH, 15},
      {"far", 600, 300, 0, 0, DASH_WATCH, 30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ActRecord* p = player(c.px, c.py);
    ActRecord* a = slasher(300, 300, 0x0320);
    ACTwordRef(a, 77) = c.dashesOwed, ACTwordRef(a, 78) = c.bladesOwed;
    frames(1);
    EXPECT_EQ(ACTwordRef(a, DASH_PLAN), c.plan);
    EXPECT_EQ(ACTwordRef(a, DASH_TIMER), c.timer);
    ACTdelete(a), ACTdelete(p);
  }
}

TEST_F(Slasher, TheDasherCirclesToTheNearestPoint128PixelsAboutThePlayer) {
  ActRecord* p = player(400, 400);
  ActRecord* a = slasher(300, 330, 0x0320);
  ACTwordRef(a, DASH_PLAN) = DASH_CIRCLE, ACTwordRef(a, DASH_TIMER) = 32;
  frames(1);
  // The four points lie 128 px from the player along the axes. From 300,330 the one at 272,400 is
  // about 75 px away and the one at 400,272 about 116. Unlike the Slasher's walk, the angle is not
  // cut to 16 directions.
  const Fixed16 left[3] = {272 * PX, 400 * PX, 0};  // the -x point is nearest
  const Fixed16 from[3] = {300 * PX, 330 * PX, 0};
  const uint32_t angle = ENMangleTo(from, left);
  EXPECT_EQ(a->vel[0], MTHcos(angle) * 15 / 8);
  EXPECT_EQ(a->vel[1], MTHsin(angle) * 15 / 8);
  (void)p;
}

TEST_F(Slasher, TheDasherVanishesDashesThroughThePlayerOnceAndLeavesGhosts) {
  load([](int, int) {
    enmtest::Stats s;
    s.attack = 64;
    return s;
  });
  ActRecord* p = player(380, 300);
  ActRecord* a = slasher(300, 300, 0x0320, 1);
  ACTwordRef(a, DASH_PLAN) = DASH_DASH, ACTwordRef(a, DASH_TIMER) = 46;
  int ghosts = 0;
  for (int t = 45; t > 30; t--) {
    const size_t before = enmtest::actors(5, ENMdasherGhostExec).size();
    frames(1);
    if (enmtest::actors(5, ENMdasherGhostExec).size() > before) {
      ghosts++;
      EXPECT_EQ(t % 7, 6);
    }
  }
  EXPECT_EQ(ghosts, 2);  // 41 and 34
  frames(1);             // 30: gone
  EXPECT_EQ(a->vulnMask, 0u);
  EXPECT_EQ(a->flags & 0x20000000u, 0u);
  const size_t puffs = enmtest::actors(5, EFFsmokeExec).size();
  frames(4);  // 29-26: a puff each
  EXPECT_EQ(enmtest::actors(5, EFFsmokeExec).size(), puffs + 4);
  place(p, 380, 300);
  enmtest::playerBlows.clear();
  frames(10);  // down to 16
  EXPECT_TRUE(enmtest::playerBlows.empty());
  const Fixed16 x = a->pos[0];
  frames(1);  // 15: the dash
  EXPECT_EQ(a->vulnMask, 0x1FFFD0u);
  EXPECT_GE(a->pos[0] - x, 160 * PX);  // ten steps, and the frame's own move
  // Ten steps carry the dasher through the player, yet one blow lands. The lowest roll gives 112 *
  // 64 / 128 = 56, and the dash strikes with at least twice that, 112.
  ASSERT_EQ(enmtest::playerBlows.size(), 1u);
  EXPECT_EQ(enmtest::playerBlows[0].bits, 0x2000300u);
  EXPECT_GE(enmtest::playerBlows[0].power, 2 * (112 * 64 / 128));
  frames(1);  // 14: seen again
  EXPECT_EQ(a->flags & 0x20000000u, 0x20000000u);
  EXPECT_EQ(enmtest::playerBlows.size(), 1u);
}

TEST_F(Slasher, TheDashStopsAtAWall) {
  player(1200, 620);
  ActRecord* a = slasher(1000, 300, 0x0320, 1);
  ACTwordRef(a, DASH_PLAN) = DASH_DASH, ACTwordRef(a, DASH_TIMER) = 16;
  frames(1);
  // The wall begins at column 34, 34 * 32 = 1088 px, and the dasher may come no nearer than 15 px,
  // to 1073; the full dash would have carried it to 1160.
  EXPECT_LE(a->pos[0], (34 * 32 - 15) * PX);
  EXPECT_GT(a->pos[0], 1050 * PX);
}

TEST_F(Slasher, AGhostFadesAndGrowsFor10Frames) {
  ActRecord* g = ENMdasherGhost();
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->blend, 128);
  const uint32_t serial = ACTserial(g);
  // A freeze must hold the ghost as it is: the frozen call leaves the blend alone and does not
  // count among the 10.
  actFreezeMask = 1;
  ENMdasherGhostExec(g);
  EXPECT_EQ(g->blend, 128);
  actFreezeMask = 0;
  int n = 0;
  while (ACTisLive(g) && ACTserial(g) == serial) ENMdasherGhostExec(g), n++;
  EXPECT_EQ(n, 10);
}

}  // namespace
