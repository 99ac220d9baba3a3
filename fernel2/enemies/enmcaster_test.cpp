// The Caster: dormant with its HP recorded, started by a script or the end of a hold;
// its cycles by the share lost, circling, going home, the ring and the triangle; the
// floor, the blows that hurt while it lies, the get-up and the kill.
#include "fernel2/enemies/enmcaster.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "engine/act.h"
#include "fernel2/enemies/enmcastertesting.h"
#include "fernel2/enemies/enmspawn.h"
#include "fernel2/field/eff.h"

namespace {

using enmtest::PX;

struct Caster : enmtest::CasterField {
  // Lost `p` per cent of 100 recorded HP, about to choose.
  static void share(ActRecord* a, int32_t p) {
    ACTwordRef(a, CST_RECORDED) = 100, ACTwordRef(a, CST_TAKEN) = p;
    ENMsetHp(a, uint16_t(100 - p));
  }
  // Floored and lying.
  void lying(ActRecord* a) {
    EXPECT_EQ(blow(a, 10, 0x2000300), 0u);
    for (int f = 0; f < 20 && ACTwordRef(a, ENM_STATE) != CST_LYING; f++) run(1);
    ASSERT_EQ(ACTwordRef(a, ENM_MODE), CST_FLOORED);
    ASSERT_EQ(ACTwordRef(a, ENM_STATE), CST_LYING);
  }
};

TEST_F(Caster, SpawnsDormantRecordingItsHpUntilAScriptOrTheEndOfAHoldStartsIt) {
  ActRecord* a = spawn(0x1100, 320, 240, 0, 0x1234);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(ACTwordRef(a, ENM_MODE), CST_DORMANT);
  EXPECT_EQ(a->vulnMask, 0xFF740u);
  EXPECT_EQ(a->size[2], 48);
  EXPECT_EQ(ACTwordRef(a, CST_ANGLE1), 0x1234);
  EXPECT_EQ(ACTwordRef(a, CST_HOME), 320 * PX);
  ActRecord* c = companion(a);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->list, 5u);
  EXPECT_EQ(ENMfollowed(c, CST_CASTER), a);
  run(3);
  EXPECT_EQ(ACTwordRef(a, ENM_MODE), CST_DORMANT);
  EXPECT_EQ(ACTwordRef(a, CST_RECORDED), ENMhp(a));
  ENMsetHp(a, 90);
  run(1);
  EXPECT_EQ(ACTwordRef(a, CST_RECORDED), 90);
  EXPECT_TRUE(pick(events(), "ENMcasterOrb").empty());
  // A hold turns it to mode 4, its end makes it active.
  gsqGame.vars[GV_ENM_FLAGS] = GV_ENM_HOLD_BIT;
  run(1);
  EXPECT_EQ(ACTwordRef(a, ENM_MODE), CST_HELD);
  EXPECT_EQ(ACTwordRef(a, CST_ROW), 5);
  gsqGame.vars[GV_ENM_FLAGS] = 0;
  run(1);
  EXPECT_EQ(ACTwordRef(a, ENM_MODE), CST_ACTIVE);
  EXPECT_EQ(ACTwordRef(a, ENM_STATE), CST_WAIT);
}

TEST_F(Caster, BeforeAnyDamageItOnlyWaitsAndSendsThreeOrbs) {
  ActRecord* a = started();
  std::vector<int> volleys;
  for (int f = 1; f <= 450; f++) {
    run(1);
    EXPECT_NE(ACTwordRef(a, ENM_STATE), CST_ORBS);
    auto orbs = pick(events(), "ENMcasterOrb");
    if (orbs.empty()) continue;
    volleys.push_back(f);
    ASSERT_EQ(orbs.size(), 3u);
    for (int k = 0; k < 3; k++) {
      ActRecord* o = orbs[size_t(k)].made;
      // Made this frame, each has counted down once.
      EXPECT_EQ(ACTwordRef(o, CST_DELAY), 5 + 20 * k - 1);
      EXPECT_EQ(ACTwordRef(o, CST_MODE), CST_ORB_WAITING);
      EXPECT_EQ(ENMcasterOf(o), a);
      EXPECT_EQ(o->pos[0], a->pos[0]);
    }
  }
  // 160 frames into each wait; a wait is 220 frames and the frame that chose it.
  EXPECT_EQ(volleys, (std::vector<int>{161, 382}));
}

TEST_F(Caster, ChoosesItsCycleByTheShareLost) {
  const struct {
    int32_t p, band;
    std::vector<int32_t> states;  // from cycle position 1 on
  } cases[] = {
      {5, 0, {1, 0, 4, 0, 8, 0}},
      {20, 0, {1, 0, 4, 0, 8, 0}},
      {21, 1, {1, 0, 8, 0, 4, 8, 0, 4, 0}},
      {60, 1, {1, 0, 8, 0, 4, 8, 0, 4, 0}},
      {61, 2, {12, 4, 16, 1, 4, 8, 12, 1, 8, 16, 12, 1}},
  };
  for (const auto& c : cases) {
    ActRecord* a = started();
    share(a, c.p);
    std::vector<int32_t> seen;
    for (size_t k = 0; k < c.states.size(); k++) {
      ACTwordRef(a, ENM_STATE) = CST_CHOOSE;
      // R: 10-19 give 4, 0-9 give 8.
      if (c.band == 2 && k == 1) enmfield::randForced.push_back(15);
      if (c.band == 2 && k == 5) enmfield::randForced.push_back(3);
      run(1);
      seen.push_back(ACTwordRef(a, ENM_STATE));
      EXPECT_EQ(ACTwordRef(a, CST_CYCLE), int32_t((k + 1) % c.states.size())) << c.p;
    }
    EXPECT_EQ(seen, c.states) << c.p;
    EXPECT_EQ(ACTwordRef(a, CST_BAND), c.band) << c.p;
    ACTdelete(a);
  }
}

TEST_F(Caster, TheShareFallsBackToTheHpItBeganWithWhenNoneWasRecorded) {
  const struct {
    int32_t recorded, hp, taken, p;
  } cases[] = {{100, 70, 30, 30}, {200, 70, 30, 15}, {0, 70, 30, 30}, {0, 0, 0, 0}, {0, 0, 12, 100}};
  ActRecord* a = spawn(0x1100);
  for (const auto& c : cases) {
    ACTwordRef(a, CST_RECORDED) = c.recorded, ACTwordRef(a, CST_TAKEN) = c.taken;
    ENMsetHp(a, uint16_t(c.hp));
    EXPECT_EQ(ENMcasterPercent(a), c.p) << c.recorded << " " << c.hp << " " << c.taken;
  }
  // Started by a script before any dormant frame, it still chooses by what it lost.
  ActRecord* b = spawn(0x1100);
  ACTwordRef(b, ENM_MODE) = CST_ACTIVE;
  ENMsetHp(b, 70), ACTwordRef(b, CST_TAKEN) = 30;
  run(1);
  EXPECT_EQ(ACTwordRef(b, CST_RECORDED), 0);
  EXPECT_EQ(ACTwordRef(b, ENM_STATE), CST_ORBS);
  EXPECT_EQ(ACTwordRef(b, CST_BAND), 1);
}

TEST_F(Caster, CirclesItsHomeFiringVolleysAndGoesHomeForTheRing) {
  ActRecord* a = started(320, 240, 64);
  share(a, 10);
  ACTwordRef(a, ENM_STATE) = CST_ORBS;
  Fixed16 far = 0;
  for (int f = 1; f <= 219; f++) {
    run(1);
    EXPECT_LE(std::abs(a->vel[0]), 2 * PX);
    EXPECT_LE(std::abs(a->vel[1]), 2 * PX);
    far = std::max(far, std::abs(a->pos[0] - 320 * PX));
    EXPECT_EQ(pick(events(), "ENMcasterOrb").size(), f == 160 ? 3u : 0u) << f;
  }
  EXPECT_GT(far, 16 * PX);
  EXPECT_EQ(a->pos[2], 64 * PX);  // the height correction keeps it at home height
  run(1);
  EXPECT_EQ(ACTwordRef(a, ENM_STATE), CST_CHOOSE);
  // Going home: at most 8 px a frame, the sound on arrival.
  a->pos[0] = 520 * PX, a->pos[1] = 300 * PX;
  ACTwordRef(a, ENM_STATE) = CST_HOME_RING;
  int f = 0;
  for (; f < 120 && ACTwordRef(a, ENM_STATE) == CST_HOME_RING; f++) {
    run(1);
    EXPECT_LE(std::abs(a->vel[0]), 8 * PX);
  }
  EXPECT_EQ(ACTwordRef(a, ENM_STATE), CST_RING);
  EXPECT_LT(std::abs(a->pos[0] - 320 * PX), 4 * PX);
  auto se = pick(events(), "se");
  ASSERT_FALSE(se.empty());
  EXPECT_EQ(se.back().args[0], 10);
}

TEST_F(Caster, TheRingOf19FliesAtFivePxAFramePlusTheBand) {
  for (int32_t band : {0, 1, 2}) {
    ActRecord* a = started();
    share(a, band == 0 ? 10 : band == 1 ? 60 : 61);
    ACTwordRef(a, ENM_STATE) = CST_CHOOSE;
    ACTwordRef(a, CST_CYCLE) = band == 0 ? 4 : band == 1 ? 2 : 8;  // the next step goes home for the ring
    run(1);
    ASSERT_EQ(ACTwordRef(a, ENM_STATE), CST_HOME_RING) << band;
    run(1);
    ASSERT_EQ(ACTwordRef(a, ENM_STATE), CST_RING);
    events();
    for (int t = 1; t < 60; t++) {
      run(1);
      auto all = events();
      EXPECT_EQ(pick(all, "EFFhomingEmber").size(), 2u) << t;
      EXPECT_TRUE(pick(all, "ENMcasterGroundShot").empty());
    }
    run(1);
    auto all = events();
    EXPECT_EQ(pick(all, "se").back().args[0], 77);
    auto shots = enmtest::actors(3, ENMcasterGroundShotExec);
    ASSERT_EQ(shots.size(), 19u);
    EXPECT_EQ(pick(all, "ENMcasterGroundShot").size(), 19u);
    for (ActRecord* s : shots) {
      // Made this frame, their first frame has damped them once.
      const double v = std::hypot(double(s->vel[0]), double(s->vel[1])) / PX;
      EXPECT_NEAR(v, (5 + band) * 0.98, 0.02) << band;
    }
    run(60);
    EXPECT_EQ(ACTwordRef(a, ENM_STATE), CST_CHOOSE);
    EXPECT_TRUE(enmtest::actors(3, ENMcasterGroundShotExec).empty());
    ACTdelete(a);
  }
}

TEST_F(Caster, TheTriangleStandsEighteenShotsAlongItsSides) {
  ActRecord* a = started();
  share(a, 70);
  ACTwordRef(a, ENM_STATE) = CST_HOME_TRIANGLE;
  run(1);
  ASSERT_EQ(ACTwordRef(a, ENM_STATE), CST_TRIANGLE);
  for (int k = 0; k < 3; k++) {
    EXPECT_LE(std::abs(ACTwordRef(a, CST_POINTS + 2 * k) - 320 * PX), 256 * PX);
    EXPECT_LE(std::abs(ACTwordRef(a, CST_POINTS + 2 * k + 1) - 240 * PX), 160 * PX);
  }
  run(89);
  events();
  run(1);
  auto shots = enmtest::actors(3, ENMcasterGroundShotExec);
  ASSERT_EQ(shots.size(), 18u);
  // Each side's first shot stands on its corner, none moves.
  for (int side = 0; side < 3; side++) {
    EXPECT_EQ(shots[size_t(6 * side)]->pos[0], ACTwordRef(a, CST_POINTS + 2 * side));
    EXPECT_EQ(shots[size_t(6 * side)]->vel[0], 0);
  }
  run(60);
  EXPECT_EQ(ACTwordRef(a, ENM_STATE), CST_CHOOSE);
}

TEST_F(Caster, BombsOnlyFlashItOtherBlowsFloorIt) {
  ActRecord* a = started();
  events();
  EXPECT_EQ(blow(a, 20, 0x2000040), 2u);
  EXPECT_EQ(ACTwordRef(a, ENM_MODE), CST_ACTIVE);
  EXPECT_EQ(pick(events(), "ENMcasterFlash").size(), 1u);
  auto flashes = enmtest::actors(3, ENMcasterFlashExec);
  ASSERT_EQ(flashes.size(), 1u);
  EXPECT_EQ(flashes[0]->chr & 0xFFFF, 54u);
  const int hp = ENMhp(a);
  EXPECT_EQ(blow(a, 20, 0x2000300), 0u);
  EXPECT_EQ(ACTwordRef(a, ENM_MODE), CST_FLOORED);
  EXPECT_EQ(ACTwordRef(a, ENM_STATE), CST_FALLING);
  EXPECT_EQ(ENMhp(a), hp);  // falling, it takes nothing
  EXPECT_EQ(blow(a, 20, 0x2000300), 2u);
  EXPECT_EQ(ENMhp(a), hp);
  // It lies 120 frames, then takes up its cycle again.
  run(1);
  EXPECT_EQ(ACTwordRef(a, ENM_STATE), CST_LYING);
  run(119);
  EXPECT_EQ(ACTwordRef(a, ENM_MODE), CST_FLOORED);
  run(1);
  EXPECT_EQ(ACTwordRef(a, ENM_MODE), CST_ACTIVE);
  // A floor high up falls to the ground.
  ActRecord* b = started(320, 240, 96);
  blow(b, 20, 0x1000080);
  // Its own pull of 0.5 px a frame and the fall of the movement step (0.375) together.
  run(1);
  EXPECT_EQ(b->vel[2], -0xE000);
  run(1);
  EXPECT_EQ(b->vel[2], -0x1C000);
  // The step stops the fall where it meets the ground, so it lies down the next frame
  // without a bounce.
  for (int f = 0; f < 100 && b->pos[2] > 0; f++) run(1);
  EXPECT_EQ(b->pos[2], 0);
  EXPECT_EQ(b->vel[2], 0);
  run(1);
  EXPECT_EQ(ACTwordRef(b, ENM_STATE), CST_LYING);
}

TEST_F(Caster, TwoDamagingBlowsAFloorAndTheThirdGetsItUp) {
  ActRecord* a = started();
  lying(a);
  ENMsetHp(a, 100);
  events();
  EXPECT_EQ(blow(a, 3, 0x2000300), 0u);
  EXPECT_EQ(ENMhp(a), 95);  // held to 5-10 whatever the defence
  EXPECT_EQ(blow(a, 40, 0x2000300), 0u);
  EXPECT_EQ(ENMhp(a), 85);
  EXPECT_EQ(ACTwordRef(a, CST_TAKEN), 15);
  auto digits = pick(events(), "digits");
  ASSERT_EQ(digits.size(), 2u);
  EXPECT_EQ(digits[1].args[0], 10);
  EXPECT_EQ(blow(a, 40, 0x2000300), 2u);
  EXPECT_EQ(ENMhp(a), 85);
  EXPECT_EQ(ACTwordRef(a, ENM_STATE), CST_GETTING_UP);
  EXPECT_EQ(ACTwordRef(a, CST_BLOWS), 0);
  run(1);
  EXPECT_EQ(pick(events(), "ENMcasterFlash").size(), 1u);
  EXPECT_EQ(a->kind & 0x30000000u, 0x30000000u);
  run(89);
  EXPECT_EQ(ACTwordRef(a, ENM_MODE), CST_ACTIVE);
  EXPECT_EQ(a->kind & 0x30000000u, 0u);
  // Untouchable for 30 frames.
  for (int f = 1; f <= 30; f++) {
    run(1);
    EXPECT_EQ(a->vulnMask, f < 30 ? 0u : 0xFF740u) << f;
  }
  // The count survives a floor that timed out: one blow, then a new floor allows one.
  lying(a);
  EXPECT_EQ(blow(a, 5, 0x2000300), 0u);
  run(121);
  ASSERT_EQ(ACTwordRef(a, ENM_MODE), CST_ACTIVE);
  lying(a);
  EXPECT_EQ(blow(a, 5, 0x2000300), 0u);
  EXPECT_EQ(blow(a, 5, 0x2000300), 2u);
  EXPECT_EQ(ACTwordRef(a, ENM_STATE), CST_GETTING_UP);
}

TEST_F(Caster, TheKillCountsRewardsBurstsAndFreesItAndItsCompanion) {
  ActRecord* a = started();
  ActRecord* c = companion(a);
  const uint32_t cs = ACTserial(c);
  lying(a);
  ENMsetHp(a, 8);
  gsqGame.vars[GV_ENM_SLOT_LIVE + SLOT] = 1;
  events();
  EXPECT_EQ(blow(a, 9, 0x2000300), 0u);
  EXPECT_EQ(ENMhp(a), 0);
  EXPECT_EQ(ACTwordRef(a, ENM_MODE), CST_KILLED);
  EXPECT_EQ(gsqGame.vars[GV_ENM_SLOT_LIVE + SLOT], 0);
  auto all = events();
  EXPECT_EQ(pick(all, "reward").size(), 1u);
  EXPECT_EQ(pick(all, "digits")[0].args[0], 9);
  EXPECT_EQ(pick(all, "EFFdust").size(), 30u);
  EXPECT_EQ(blow(a, 9, 0x2000300), 2u);  // nothing more once dead
  // A hold does not keep a killed Caster.
  gsqGame.vars[GV_ENM_FLAGS] = GV_ENM_HOLD_BIT;
  const uint32_t as = ACTserial(a);
  run(1);
  EXPECT_FALSE(live(a, as));
  run(1);
  EXPECT_FALSE(live(c, cs));
  gsqGame.vars[GV_ENM_FLAGS] = 0;
}

TEST_F(Caster, PausedItStillRecordsItsHpWhileDormantAndNothingElseMoves) {
  ActRecord* a = spawn(0x1100);
  ActRecord* o = ENMcasterOrb(a->pos);
  linkTo(o, a), ACTwordRef(o, CST_DELAY) = 5;
  actFreezeMask = 0xFFFFFFFF;
  ENMsetHp(a, 77);
  const int32_t phase = ACTwordRef(a, ENM_PHASE);
  run(3);
  EXPECT_EQ(ACTwordRef(a, CST_RECORDED), 77);
  EXPECT_EQ(ACTwordRef(a, ENM_PHASE), phase);
  EXPECT_EQ(ACTwordRef(o, CST_DELAY), 5);
  EXPECT_FALSE(pick(events(), "EFFshadow").empty());
  actFreezeMask = 0;
  run(1);
  EXPECT_EQ(ACTwordRef(o, CST_DELAY), 4);
}

TEST_F(Caster, ItsBlowReachesAPlayerUnderItFromAllSides) {
  ActRecord* a = started();
  player(320, 248);
  enmfield::standInBlows.clear();
  run(1);
  ASSERT_FALSE(enmfield::standInBlows.empty());
  EXPECT_EQ(enmfield::standInBlows[0].bits, 0x0F000300u);
  EXPECT_GE(enmfield::standInBlows[0].power, 56);
  (void)a;
}

}  // namespace
