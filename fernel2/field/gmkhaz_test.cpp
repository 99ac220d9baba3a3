// The hazards: arrows into walls and into the player, spike stages, boulder steps and
// landing shakes, flame-jet timing and fireball angles, fireballs through enemies and
// stopped by the player, falling drops, rain densities and glitter on attribute cells;
// and the set-ups of their commands.
#include "fernel2/field/gmkhaz.h"

#include <gtest/gtest.h>

#include <set>

#include "engine/mth.h"
#include "fernel2/field/effspr.h"
#include "fernel2/field/gmktesting.h"
#include "fernel2/gfx/actblend.h"
#include "fernel2/gfx/bg.h"
#include "fernel2/gfx/scr.h"
#include "fernel2/gfx/utl.h"

namespace {

using gmktest::blows;
using gmktest::PX;

struct Hazards : gmktest::Gimmicks {};

// A handler that takes the blow: hitInfo must be non-zero for the arrow to choose sound 68.
void setHit(ActRecord* t) {
  gmktest::recordBlow(t);
  t->hitInfo = 1;
}

TEST_F(Hazards, ArrowsFlyUntilAWallAndHurtThePlayerOnce) {
  ActRecord* a = spawn("spawnArrow 8 5 0 1");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->exec, SPCfuncId(GMKarrow));
  EXPECT_EQ(a->chr, 0x380009u);
  EXPECT_EQ(a->vel[0], 8 * PX);
  EXPECT_EQ(a->vel[1], 0);
  // x 256 + 8 a frame: at 312 the next position (box 316-324) meets the wall at 320.
  uint32_t serial = ACTserial(a);
  // A changed serial means the record was deleted; the bound of 20 keeps a failure from looping
  // for ever.
  int frames = 0;
  while (ACTserial(a) == serial && frames < 20) step(), frames++;
  EXPECT_EQ(frames, 7);
  EXPECT_TRUE(blows().empty());

  struct Case {
    const char* name;
    void (*handler)(ActRecord*);
    uint32_t sound;
  } cases[] = {{"a blow not taken", gmktest::recordBlow, 29}, {"a blow taken", setHit, 68}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    blows().clear();
    // Cleared for each case, so a sound from the case before does not count.
    std::memset(sfxSeGuards, 0, sizeof sfxSeGuards);
    ActRecord* p = hero(160, 100);
    p->onDamage = SPCfuncId(c.handler);
    ActRecord* b = spawn("spawnArrow 5 3 0 2");  // toward +y from (160, 96)
    serial = ACTserial(b);
    step(3);
    EXPECT_NE(ACTserial(b), serial);
    ASSERT_EQ(blows().size(), 1u);
    // 0x4000000 is the bit of direction 2 and 0x80 the arrow's own. The power is random, hence the
    // two values allowed below.
    EXPECT_EQ(blows()[0].bits, 0x4000080u);
    EXPECT_TRUE(blows()[0].power == 4 || blows()[0].power == 5) << blows()[0].power;
    EXPECT_TRUE(played(c.sound));
    EXPECT_EQ(p->contact & 0x300, 0x300u);
    ACTdelete(p);
  }
}

TEST_F(Hazards, TheRealPlayerLosesHpToAnArrow) {
  ActRecord* p = hero(160, 100, 0, true);
  spawn("spawnArrow 5 3 0 2");
  step(3);
  EXPECT_LT(gsqGame.vars[GV_HP], 100);
  EXPECT_EQ(p->contact & 0x300, 0x300u);
}

TEST_F(Hazards, ArrowDirectionsOutsideTheTableStandStillWithoutADirectionBit) {
  hero(160, 100);
  // The arrow starts at y 96, 4 pixels from the player, so it touches him without moving.
  ActRecord* a = spawn("spawnArrow 5 3 0 7");
  EXPECT_EQ(a->vel[0], 0);
  EXPECT_EQ(a->vel[1], 0);
  step();
  ASSERT_EQ(blows().size(), 1u);
  EXPECT_EQ(blows()[0].bits, 0x80u);
}

TEST_F(Hazards, SpikesHurtFromStageTwoAndRiseEightPixelsAStage) {
  ActRecord* p = hero(160, 170);
  ActRecord* s = spawn("spawnSpikeFloor 5 5 0 1 idle");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->kind, 0x30040001u);
  EXPECT_EQ(s->flags, 0x10000u);
  EXPECT_NE(s->pc, 0u);
  p->pos[1] = 150 * PX;
  step();
  // 1 * 8 + 8. Stage 1 is below the hurting stage, so no blow is recorded although the player
  // stands within the floor's area.
  EXPECT_EQ(s->size[2], 16);
  EXPECT_TRUE(blows().empty());
  auto sprites = made(5, EFFexpire);
  ASSERT_EQ(sprites.size(), 4u);
  EXPECT_EQ(sprites[0]->chr, 0x380001u);
  EXPECT_EQ(sprites[3]->pos[0], 176 * PX);
  EXPECT_EQ(sprites[3]->pos[1], 128 * PX);
  ACTwordRef(s, GMK_DIR / 4) = 2;
  step();
  EXPECT_EQ(s->size[2], 24);
  ASSERT_EQ(blows().size(), 1u);
  EXPECT_EQ(blows()[0].bits, 0x0F000300u);
  EXPECT_TRUE(blows()[0].power == 3 || blows()[0].power == 4);
  ACTwordRef(s, GMK_DIR / 4) = 0;
  step();
  EXPECT_EQ(s->size[2], 0);
}

// The boulder starts at x 64 and moves 4 a frame. After nine frames it is at 100, where the next
// box, 31 to either side, reaches 135, past the block's edge at 150 - 16 = 134. Twenty frames
// bring it to 144, still on top of the block, so the climbed height can be seen.
TEST_F(Hazards, BouldersClimbFifteenPixelStepsAndCrumbleOnSixteen) {
  for (int32_t step_h : {15, 16}) {
    SCOPED_TRACE(step_h);
    ActRecord* block = actor(3, 0x30000000, 150, 159, 0, 16, 15, step_h);
    ActRecord* b = spawn("spawnBoulder 2 5 0 1 1024");  // 4 pixels a frame toward +x
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->vel[0], 4 * PX);
    EXPECT_EQ(b->pos[1], 159 * PX);
    uint32_t serial = ACTserial(b);
    bool climbed = false;
    for (int f = 0; f < 20 && ACTserial(b) == serial; f++) {
      step();
      if (ACTserial(b) == serial && b->pos[2] == step_h * PX) climbed = true;
    }
    if (step_h == 15) {
      EXPECT_TRUE(climbed);
      EXPECT_EQ(ACTserial(b), serial);
    } else {
      EXPECT_NE(ACTserial(b), serial);
      EXPECT_TRUE(played(51));
      EXPECT_EQ(made(5, EFFfragmentExec).size(), 3u);
      EXPECT_EQ(made(5, EFFsmokeExec).size(), 3u);
    }
    // Removes block, boulder and pieces, so the second height starts alone and counts only its
    // own.
    ACTfreeLists(3, 6);
    (void)block;
  }
}

TEST_F(Hazards, HardLandingsShakeTheScreenByTheBouldersPlace) {
  // The second case falls about a tenth of a pixel a frame slower than 8 and so must not shake,
  // though it still bounces. The third lies outside the inner window at x 800, the last outside
  // both.
  struct Case {
    Fixed16 vz;
    int32_t sx, sy;
    int32_t amplitude;  // 0: no shake
    bool sound;
  } cases[] = {
      {-8 * PX, 100, 100, 6, true},       {-8 * PX + 0x1999, 100, 100, 0, false},
      {-8 * PX, 800, 100, 4, false},      {-12 * PX, 2000, 100, 2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.vz);
    std::memset(sfxSeGuards, 0, sizeof sfxSeGuards);
    ActRecord* b = spawn("spawnBoulder 2 5 0 4 0");
    b->vel[2] = c.vz;
    // Set by hand, with GMKboulder called directly, so that nothing else writes the screen
    // position before landingShake reads it.
    b->scrX = c.sx * PX, b->scrY = c.sy * PX;
    GMKboulder(b);
    auto shakes = made(5, SCRshakeExec);
    if (c.amplitude) {
      ASSERT_EQ(shakes.size(), 1u);
      EXPECT_EQ(ACTwordRef(shakes[0], SCRS_Y / 4), c.amplitude << 16);
    } else {
      EXPECT_TRUE(shakes.empty());
    }
    EXPECT_EQ(b->vel[2], -c.vz / 4);  // the bounce, a quarter up
    EXPECT_EQ(played(51), c.sound);
    EXPECT_EQ(b->pos[2], 0);
    ACTfreeLists(3, 6);
  }
}

TEST_F(Hazards, FlameJetsFireOnTheFirstFrameAndEverySixthWithinAnEighthTurn) {
  ActRecord* j = spawn("spawnFlameJet 5 5 0 1 idle");
  ASSERT_NE(j, nullptr);
  // The counter must not run while the switch is off; otherwise the first shot would not fall on
  // frame 1 below.
  step(3);
  EXPECT_TRUE(made(4, GMKfireball).empty());  // switched off
  ACTwordRef(j, GMK_SWITCH / 4) = 1;
  std::vector<int> firedOn;
  std::set<uint32_t> seen;
  for (int f = 1; f <= 13; f++) {
    // Runs the jet's list but not list 4, so the fireballs keep the position and velocity they
    // were made with.
    ACTexecLists(3, 4);
    for (ActRecord* b : made(4, GMKfireball))
      if (seen.insert(ACTaddr(b)).second) {
        firedOn.push_back(f);
        EXPECT_EQ(b->pos[2], 16 * PX);
        EXPECT_EQ(ACTwordRef(b, GMK_DIR / 4), 1);
        // Toward +x: within 0x1000 of angle 0 on both axes.
        EXPECT_GE(b->vel[0], MTHcos(0x1000) * 8);
        EXPECT_LE(std::abs(b->vel[1]), MTHsin(0x1000) * 8);
      }
  }
  EXPECT_EQ(firedOn, (std::vector<int>{1, 7, 13}));
}

TEST_F(Hazards, FireballsPassEnemiesAndStopAtThePlayer) {
  ActRecord* enemy = actor(4, 0x20000, 200, 100, 0, 8, 8, 32);
  ActRecord* f = GMKcreateFireball(1);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->draw, SPCfuncId(ACTdrawAddMix));
  EXPECT_EQ(f->scaleX, PX / 2);
  f->pos[0] = 200 * PX, f->pos[1] = 100 * PX, f->pos[2] = 16 * PX;
  GMKfireball(f);
  EXPECT_EQ(ACTwordRef(f, GMK_SWITCH / 4), 2);
  EXPECT_TRUE(blows().empty());
  // The first call raises the count to 1, which adds one twelfth to the half scale.
  EXPECT_EQ(f->scaleX, PX / 2 + PX / 12);
  ActRecord* p = hero(200, 100);
  // 0x1000 is the fireball's blow bit; the player must be open to it for the scan to report him.
  p->vulnMask |= 0x1000;
  GMKfireball(f);
  ASSERT_EQ(blows().size(), 1u);
  EXPECT_EQ(blows()[0].target, p);
  EXPECT_EQ(blows()[0].power, 8);
  EXPECT_EQ(blows()[0].bits, 0x2001000u);
  EXPECT_EQ(ACTwordRef(f, GMK_SWITCH / 4), 3);
  uint32_t serial = ACTserial(f);
  GMKfireball(f);
  EXPECT_NE(ACTserial(f), serial);
  (void)enemy;

  // Alone, it burns out when its table loops after 35 frames.
  ActRecord* g = GMKcreateFireball(5);
  g->pos[0] = 100 * PX, g->pos[1] = 400 * PX, g->pos[2] = 16 * PX;
  serial = ACTserial(g);
  int frames = 0;
  while (ACTserial(g) == serial && frames < 60) GMKfireball(g), frames++;
  // The cels last 35 frames, and the 36th call meets the loop marker.
  EXPECT_EQ(frames, 36);
}

TEST_F(Hazards, DropsFallSinkAndSplashIntoThreeSparksOnTheGround) {
  ActRecord* p = hero(100, 100);
  ActRecord* d = spawn("spawnFallingDrop 9 1 100 100 20");
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(ACTwordRef(d, GMK_DROP_ARG / 4), 9);
  EXPECT_EQ(d->size[2], 32);
  EXPECT_EQ(d->pos[2], 20 * PX);
  // The drop starts with no speed, so the first call leaves it at 20 pixels and only adds the
  // first fall step.
  GMKfallingDrop(d);
  EXPECT_EQ(d->vel[2], -0xC000);
  EXPECT_EQ(blows().size(), 1u);  // the player under it
  EXPECT_EQ(blows()[0].bits, 0x1000300u);
  ACTdelete(p);
  uint32_t serial = ACTserial(d);
  int frames = 0;
  while (ACTserial(d) == serial && frames < 40) GMKfallingDrop(d), frames++;
  EXPECT_LT(frames, 40);
  auto sparks = made(5, EFFfragmentExec);
  ASSERT_EQ(sparks.size(), 3u);
  for (ActRecord* s : sparks) EXPECT_EQ(s->pos[2], 0);
}

TEST_F(Hazards, RainDensitiesGiveRipplesAndStreaksInTwentyFourths) {
  // At 48 there are two a frame, so 20 in 10 frames. At 30 the remainder is dropped, leaving one a
  // frame. At 3 the chance is 1 in 8, about 25 in 200 frames, and the limits 10 and 40 leave room
  // for luck.
  struct Case {
    int32_t ripples, streaks;
    int frames, minRipples, maxRipples, streakCount;
  } cases[] = {
      {0, 0, 20, 0, 0, 0}, {48, 0, 10, 20, 20, 0}, {30, 0, 10, 10, 10, 0}, {3, 0, 200, 10, 40, 0}, {0, 24, 3, 0, 0, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ripples);
    ActRecord* r = spawn("effect 11 1 0 0 0 0");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->exec, SPCfuncId(GMKrain));
    ACTwordRef(r, GMK_RIPPLES / 4) = c.ripples, ACTwordRef(r, GMK_STREAKS / 4) = c.streaks;
    int ripples = 0, streaks = 0;
    for (int f = 0; f < c.frames; f++) {
      GMKrain(r);
      ripples += int(made(5, EFFcelBurstExec).size());
      streaks += int(made(5, EFFscreenDriftExec).size());
      for (ActRecord* s : made(5, EFFcelBurstExec)) ACTdelete(s);
      for (ActRecord* s : made(5, EFFscreenDriftExec)) ACTdelete(s);
    }
    EXPECT_GE(ripples, c.minRipples);
    EXPECT_LE(ripples, c.maxRipples);
    EXPECT_EQ(streaks, c.streakCount);
    ACTfreeLists(3, 6);
  }
}

TEST_F(Hazards, RainStopsAtTheFirstSparkleThatCannotBeMade) {
  ActRecord* r = spawn("effect 11 1 0 0 0 0");
  // A huge density: without the break, each loop would try some 89 million times.
  ACTwordRef(r, GMK_RIPPLES / 4) = ACTwordRef(r, GMK_STREAKS / 4) = 0x7FFFFFFF;
  // Fills the pool with idle records in list 7, which ACTfreeLists(7, 8) gives back at the end.
  while (ACTcreate(cmdtest::idle, 7)) {
  }
  GMKrain(r);  // returns at once on the full pool
  EXPECT_TRUE(made(5, EFFcelBurstExec).empty());
  ACTfreeLists(7, 8);
}

TEST_F(Hazards, GlitterSparklesOnlyOnAttributeCellsAndSetsTheTerrainMode) {
  MapLayer l = fieldtest::flat(20, 15);
  // The map is 640 by 480 pixels, while the glitter grid goes down to 512, so its last row falls
  // outside the map.
  for (int x = 0; x < 20; x++) l.cells[size_t(3) * 20 + x] = MAPWcell(0, 5);  // row 3 has an attribute
  fieldtest::loadMap(sb, l);
  script("objectControl 6 0");
  EXPECT_EQ(mapGroundMode, 4u);
  auto g = made(3, GMKglitter);
  ASSERT_EQ(g.size(), 1u);
  // Forty set cells, 20 in row 3 and 20 below the map, over 40 frames at 1 in 32 give about 50
  // sparkles, so an empty result is very unlikely.
  for (int f = 0; f < 40; f++) GMKglitter(g[0]);
  auto sparkles = made(5, EFFcelBurstExec);
  EXPECT_FALSE(sparkles.empty());
  for (ActRecord* s : sparkles) {
    int32_t y = s->pos[1] >> 16;
    // Row 3 of the map, or rows 15 and below (outside the map counts as set).
    EXPECT_TRUE((y >= 96 && y < 128) || y >= 480) << y;
    EXPECT_EQ(s->flags, ACT_DRAWN);
  }
}

}  // namespace
