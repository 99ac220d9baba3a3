// The jumping Deku: asleep until its core is struck, its cycle of jumps and volleys,
// its blow only while falling, the taps that open its core, and its bombs.
#include "fernel2/enemies/enmdeku.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/mth.h"
#include "fernel2/enemies/enmdekutesting.h"
#include "fernel2/enemies/enmspawn.h"
#include "fernel2/field/eff.h"
#include "fernel2/gfx/bg.h"

namespace {

using enmtest::PX;

struct Jumper : enmtest::Deku {
  // A woken Deku standing idle (its state timer holding it) with the player 100 px east.
  ActRecord* idle(int32_t timer = 500) {
    ActRecord* a = spawn(0x1000);
    player(420, 240);
    ACTwordRef(a, ENM_MODE) = DKU_ACTIVE, ACTwordRef(a, DKU_TIMER) = timer;
    return a;
  }
};

TEST_F(Jumper, SleepsUntilItsCoreIsStruckAndThatBlowAlreadyDeals5) {
  ActRecord* a = spawn(0x1000);
  ASSERT_NE(a, nullptr);
  player(420, 240);
  ActRecord* c = core(a);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(ACTlistOf(a), 3);
  EXPECT_EQ(ACTlistOf(c), 4);
  EXPECT_EQ(ACTwordRef(a, ENM_MODE), DKU_ASLEEP);
  EXPECT_EQ(a->kind, 0x30020000u);
  EXPECT_EQ(a->vulnMask, 0u);
  EXPECT_EQ(a->size[2], 224);
  EXPECT_EQ(c->pos[2], 128 * PX);
  EXPECT_EQ(c->vulnMask, 0xF740u);
  EXPECT_EQ(c->kind, 0x20000u);
  run(30);
  EXPECT_EQ(a->pos[0], 320 * PX);
  EXPECT_EQ(ACTwordRef(a, ENM_MODE), DKU_ASLEEP);
  EXPECT_EQ(c->chr, ChrNo((22u << 16) | 28));  // the body's sheet, opened
  // The marker blinks every 8 frames: 30 frames of marking show cel 151.
  auto markers = enmtest::actors(5, EFFexpire);
  ASSERT_EQ(markers.size(), 1u);
  EXPECT_EQ(markers[0]->chr, ChrNo(36u << 16 | 151));
  events();
  // Blows on the body strike sparks only.
  EXPECT_EQ(blow(a, 50, 0x1000300), 0u);
  EXPECT_EQ(ENMhp(a), 15);
  const size_t embers = pick(events(), "EFFemberDrop").size();
  EXPECT_GE(embers, 2u);
  EXPECT_LE(embers, 3u);
  // A blow from any side on the sleeping core deals at least 5 and wakes the body.
  EXPECT_EQ(blow(c, 3, 0x2000300), 0u);
  EXPECT_EQ(ENMhp(a), 10);
  EXPECT_EQ(ACTwordRef(a, ENM_MODE), DKU_ACTIVE);
  EXPECT_EQ(ACTwordRef(c, ENM_MODE), DKU_CLOSING);
  auto digits = pick(events(), "digits");
  ASSERT_EQ(digits.size(), 1u);
  EXPECT_EQ(digits[0].args[0], 5);
  // The closing core puts the body back to idle in its first frame, over the big crouch
  // it had just chosen: it rests 32 frames and its first jump is a small one.
  run(1);
  EXPECT_EQ(ACTwordRef(c, ENM_MODE), DKU_CLOSED);
  EXPECT_EQ(ACTwordRef(a, ENM_STATE), DKU_IDLE);
  EXPECT_EQ(ACTwordRef(a, DKU_TIMER), 32);
  run(32);
  EXPECT_EQ(ACTwordRef(a, ENM_STATE), DKU_CROUCH);
}

TEST_F(Jumper, TapsFromTheNorthFlinchItThenOpenTheCore) {
  ActRecord* a = idle();
  ActRecord* c = core(a);
  // Only a blow toward -y counts as a tap; the closed core takes no damage.
  EXPECT_EQ(blow(c, 40, 0x2000300), 2u);
  EXPECT_EQ(ACTwordRef(c, ENM_MODE), DKU_CLOSED);
  EXPECT_EQ(blow(c, 40, 0x1000300), 0u);
  EXPECT_EQ(ACTwordRef(c, DKU_TAPS), 1);
  EXPECT_EQ(ACTwordRef(c, ENM_MODE), DKU_CORE_FLINCH);
  EXPECT_EQ(ACTwordRef(a, ENM_MODE), DKU_FLINCHING);
  EXPECT_EQ(ENMhp(a), 15);
  run(10);
  EXPECT_EQ(ACTwordRef(c, ENM_MODE), DKU_CLOSED);
  run(1);
  EXPECT_EQ(ACTwordRef(a, ENM_MODE), DKU_ACTIVE);
  EXPECT_EQ(ACTwordRef(a, ENM_STATE), DKU_IDLE);
  events();
  // The second opens it and already deals damage: power 40 deals 10.
  EXPECT_EQ(blow(c, 40, 0x1000300), 0u);
  EXPECT_EQ(ACTwordRef(c, ENM_MODE), DKU_CORE_OPEN);
  EXPECT_EQ(ACTwordRef(a, ENM_MODE), DKU_OPENED);
  EXPECT_EQ(ACTwordRef(c, DKU_TAPS), 0);
  EXPECT_EQ(ACTwordRef(c, ENM_FLINCH), 60);
  EXPECT_EQ(ENMhp(a), 5);
  EXPECT_EQ(pick(events(), "digits")[0].args[0], 10);
  // Open for 60 frames, closing for 20; then the body crouches for its next jump.
  run(60);
  EXPECT_EQ(ACTwordRef(c, ENM_MODE), DKU_CLOSING);
  run(20);
  EXPECT_EQ(ACTwordRef(c, ENM_MODE), DKU_CLOSED);
  EXPECT_EQ(ACTwordRef(a, ENM_MODE), DKU_ACTIVE);
  // Closed, a blow without the north bit does nothing.
  EXPECT_EQ(blow(c, 40, 0x4000300), 2u);
  EXPECT_EQ(ENMhp(a), 5);
}

TEST_F(Jumper, JumpsBigThrowsThenJumpsSmallTwiceWithRests) {
  ActRecord* a = idle(0);
  std::vector<int32_t> states;
  std::vector<int> entered;
  int landings = 0;
  std::vector<int32_t> rests;
  Fixed16 chase = 0;
  for (int f = 1; f <= 700 && states.size() < 13; f++) {
    run(1);
    if (states.empty() || states.back() != ACTwordRef(a, ENM_STATE)) states.push_back(ACTwordRef(a, ENM_STATE)), entered.push_back(f);
    auto all = events();
    for (const auto& e : pick(all, "shake"))
      if (e.args == std::vector<int32_t>{0, 12}) landings++;
    for (const auto& e : pick(all, "ENMdekuBomb")) rests.push_back(ACTwordRef(e.made, DKU_REST));
    if (ACTwordRef(a, ENM_STATE) == DKU_JUMP && ACTwordRef(a, DKU_FRAMES) == 10) chase = a->vel[0];
  }
  const std::vector<int32_t> want = {DKU_BIG_CROUCH, DKU_BIG_JUMP, DKU_BIG_LANDED, DKU_THROW, DKU_CROUCH,
                                     DKU_JUMP,       DKU_LANDED,   DKU_IDLE,       DKU_CROUCH, DKU_JUMP,
                                     DKU_LANDED,     DKU_IDLE,     DKU_BIG_CROUCH};
  ASSERT_EQ(states, want);
  EXPECT_EQ(entered[1] - entered[0], 32);    // the crouch
  EXPECT_EQ(entered[3] - entered[2], 24);    // landed
  EXPECT_EQ(entered[4] - entered[3], 50);    // the throw
  EXPECT_EQ(entered[8] - entered[7], 60);    // the rest
  EXPECT_EQ(entered[12] - entered[11], 60);
  EXPECT_EQ(landings, 3);
  // In the small jump it closes on the player, 100 px east at the start.
  EXPECT_GT(chase, 0);
  EXPECT_LE(chase, 6 * PX);
  EXPECT_EQ(rests, (std::vector<int32_t>{0, 4, 8}));  // one volley, in the throw
}

TEST_F(Jumper, ChasesInItsJumpsAndHangsInTheBigOne) {
  // Frame F of a jump in the air 200 px up, moving (2, -2, vz) px a frame, the player
  // at (px, py): velocity afterwards (the step's fall of 0.375 px a frame included).
  constexpr Fixed16 DRIFT = 2 * PX * 90 / 100;
  const struct {
    int32_t state, frame, px, py;
    Fixed16 vz, vx, vy, vzAfter;
  } cases[] = {
      {DKU_JUMP, 3, 372, 300, 0, DRIFT, -DRIFT, -0x6000},          // not yet chasing
      {DKU_JUMP, 4, 372, 300, 0, 0x34000, 0x44000, -0x6000},       // a 16th of the way, 8 px south
      {DKU_JUMP, 40, 520, 300, 0, 6 * PX, 0x44000, -0x6000},       // at most 6 px a frame
      {DKU_JUMP, 41, 372, 300, 0, DRIFT, -DRIFT, -0x6000},
      {DKU_BIG_JUMP, 4, 372, 300, 0, 0x34000, -0x44000, -0x6000},  // toward 128 px north of the player
      {DKU_BIG_JUMP, 10, 320, 240, 0, 0, -6 * PX, -0x6000},
      {DKU_BIG_JUMP, 23, 372, 300, 8 * PX, 0x34000, -0x44000, 8 * PX - 0x18000},
      {DKU_BIG_JUMP, 24, 372, 300, 8 * PX, 0x34000, -0x44000, PX - 0x6000},  // hanging
      {DKU_BIG_JUMP, 50, 372, 300, -8 * PX, 0x34000, -0x44000, PX - 0x6000},
      {DKU_BIG_JUMP, 51, 372, 300, 0, DRIFT, -DRIFT, -0x6000},
  };
  for (const auto& c : cases) {
    ActRecord* a = idle();
    ActRecord* p = enmtest::actors(2, enmfield::standInExec)[0];
    enmtest::Field::place(p, c.px, c.py);
    enmtest::Field::place(a, 320, 240, 200);
    ACTwordRef(a, ENM_STATE) = c.state, ACTwordRef(a, DKU_FRAMES) = c.frame - 1, ACTwordRef(a, ENM_AIR) = 5;
    a->vel[0] = 2 * PX, a->vel[1] = -2 * PX, a->vel[2] = c.vz;
    run(1);
    EXPECT_EQ(ACTwordRef(a, ENM_STATE), c.state) << c.frame;
    EXPECT_EQ(a->vel[0], c.vx) << c.state << " " << c.frame;
    EXPECT_EQ(a->vel[1], c.vy) << c.state << " " << c.frame;
    EXPECT_EQ(a->vel[2], c.vzAfter) << c.state << " " << c.frame;
    ACTdeleteList(2);
    ACTdeleteList(3);
    ACTdeleteList(4);
  }
}

TEST_F(Jumper, TheVolleyLeavesWithItsAnglesSpeedsAndDelays) {
  ActRecord* a = idle();
  ACTwordRef(a, ENM_STATE) = DKU_THROW, ACTwordRef(a, DKU_TIMER) = 25;
  // Base angle 22000, speeds 70 / 16 of the angle's cos and sin, 1 px a frame up, each
  // next angle 4096 further toward -y.
  enmfield::randForced = {0, 10, 10, 0, 0, 10, 10, 0, 0, 10, 10, 0, 0};
  run(1);
  auto all = events();
  auto bombs = pick(all, "ENMdekuBomb");
  ASSERT_EQ(bombs.size(), 3u);
  EXPECT_EQ(pick(all, "se")[0].args[0], 48);
  for (int k = 0; k < 3; k++) {
    ActRecord* b = bombs[size_t(k)].made;
    const uint32_t angle = uint32_t(22000 - 4096 * k);
    EXPECT_EQ(b->vel[0], 70 * MTHcos(angle) / 16) << k;
    EXPECT_EQ(b->vel[1], 70 * MTHsin(angle) / 16) << k;
    EXPECT_EQ(ACTwordRef(b, DKU_REST), 4 * k);
    if (k == 0) continue;  // the first has flown its first frame already
    EXPECT_EQ(ACTwordRef(b, DKU_DELAY), 3 * k - 1);
    EXPECT_EQ(b->vel[2], PX);
    EXPECT_EQ(b->pos[0], a->pos[0] - 32 * PX);
    EXPECT_EQ(b->pos[1], a->pos[1] + 32 * PX);
    EXPECT_EQ(b->pos[2], a->pos[2] + 64 * PX);
    EXPECT_EQ(b->flags & ACT_DRAWN, 0u);
  }
  EXPECT_LT(bombs[0].made->vel[0], 0);  // the first toward -x, the fan turning toward +x
  EXPECT_GT(bombs[2].made->vel[0], 0);
}

TEST_F(Jumper, HurtsOnlyWhileFallingAndLandsWithAShakeAndANudge) {
  ActRecord* a = idle(0);
  ActRecord* p = enmtest::actors(2, enmfield::standInExec)[0];
  size_t blows = 0;
  for (int f = 0; f < 130; f++) {
    enmtest::Field::place(p, a->pos[0] >> 16, a->pos[1] >> 16);
    const size_t before = enmfield::standInBlows.size();
    run(1);
    if (enmfield::standInBlows.size() > before) {
      EXPECT_LT(a->vel[2], 0) << f;
      blows++;
    }
  }
  EXPECT_GT(blows, 0u);
  ASSERT_FALSE(enmfield::standInBlows.empty());
  EXPECT_EQ(enmfield::standInBlows[0].bits, 0x0F000300u);
  EXPECT_GE(enmfield::standInBlows[0].power, 56);
  EXPECT_LE(enmfield::standInBlows[0].power, 71);
  // A landing within 5 frames of the jump nudges the body 1 px toward +y.
  ActRecord* b = idle();
  ACTwordRef(b, ENM_STATE) = DKU_JUMP, ACTwordRef(b, DKU_FRAMES) = 0;
  events();
  run(1);
  EXPECT_EQ(ACTwordRef(b, ENM_STATE), DKU_LANDED);
  EXPECT_EQ(b->pos[1], 241 * PX);
  auto all = events();
  EXPECT_EQ(pick(all, "se")[0].args[0], 66);
  EXPECT_EQ(pick(all, "shake")[0].args, (std::vector<int32_t>{0, 12}));
}

// ---- bombs -------------------------------------------------------------------------------

struct Bomb : enmtest::Deku {
  ActRecord* bomb(int x, int y, int z, int32_t rest) {
    ActRecord* b = ENMdekuBomb();
    enmtest::Field::place(b, x, y, z);
    b->chr = ChrNo(22u << 16 | 32);
    ACTwordRef(b, DKU_REST) = rest;
    return b;
  }
};

TEST_F(Bomb, RestsThenBurnsFifteenFramesAndBursts) {
  for (int32_t rest : {0, 4, 8}) {
    ActRecord* b = bomb(100, 100, 0, rest);
    const uint32_t serial = ACTserial(b);
    run(1);
    ASSERT_EQ(ACTwordRef(b, ENM_STATE), DKU_RESTING);
    int f = 0;
    while (live(b, serial) && f < 400) run(1), f++;
    EXPECT_EQ(f, 315 + rest) << rest;
    ACTdeleteList(5);
  }
  // Its cel by its fuse: steady above 60, blinking with the drawn frames to 31, then 33.
  const struct {
    int32_t fuse;
    uint32_t counter, cel;
  } cels[] = {{100, 0, 32}, {62, 1, 32}, {60, 0, 32}, {60, 1, 33}, {32, 1, 33}, {31, 0, 32}, {31, 1, 33}, {30, 0, 33}};
  ActRecord* b = bomb(100, 100, 0, 0);
  for (const auto& c : cels) {
    ACTwordRef(b, ENM_STATE) = DKU_BURNING, ACTwordRef(b, DKU_FUSE) = c.fuse + 1;
    bgDrawCounter = c.counter;
    run(1);
    EXPECT_EQ(b->chr & 0xFFFF, c.cel) << c.fuse << " " << c.counter;
  }
}

TEST_F(Bomb, TheBurstReaches32PxEastSouthAndDown) {
  // None of these players touch the bomb's own box.
  const struct {
    int dx, dy, z;
    bool hit;
  } cases[] = {{50, 0, 0, true},  {-30, 0, 0, false}, {32, 50, 0, true},
               {32, 70, 0, false}, {32, 0, 90, true},   {32, 0, 110, false}};
  for (const auto& c : cases) {
    ActRecord* p = player(200 + c.dx, 200 + c.dy);
    ActRecord* b = bomb(200, 200, c.z, 0);
    ACTwordRef(b, ENM_STATE) = DKU_BURNING, ACTwordRef(b, DKU_FUSE) = 1;
    enmfield::standInBlows.clear();
    run(1);
    EXPECT_FALSE(ACTisLive(b) && b->exec == SPCfuncId(ENMdekuBombExec));
    ASSERT_EQ(enmfield::standInBlows.size(), c.hit ? 1u : 0u) << c.dx << " " << c.dy << " " << c.z;
    if (c.hit) {
      EXPECT_EQ(enmfield::standInBlows[0].bits, 0x40u);
      EXPECT_GE(enmfield::standInBlows[0].power, 14);
      EXPECT_LE(enmfield::standInBlows[0].power, 17);
    }
    auto all = events();
    EXPECT_EQ(pick(all, "EFFsmokeBurst").size(), 1u);
    ACTdelete(p);
    ACTdeleteList(5);
  }
}

TEST_F(Bomb, TouchedInFlightItBurstsAtOnceAndAtRestItArms) {
  ActRecord* p = player(100, 100);
  ActRecord* b = bomb(100, 100, 20, 0);
  b->vel[2] = PX;
  enmfield::standInBlows.clear();
  run(1);
  EXPECT_FALSE(ACTisLive(b) && b->exec == SPCfuncId(ENMdekuBombExec));
  ASSERT_EQ(enmfield::standInBlows.size(), 1u);
  EXPECT_EQ(enmfield::standInBlows[0].bits, 0x40u);
  auto se = pick(events(), "se");
  ASSERT_FALSE(se.empty());
  EXPECT_EQ(se.back().args[0], 34);
  // Resting, a touch starts the 15 frames; burning, it changes nothing more.
  b = bomb(300, 100, 0, 0);
  run(2);
  ASSERT_EQ(ACTwordRef(b, ENM_STATE), DKU_RESTING);
  enmtest::Field::place(p, 300, 100);
  run(1);
  EXPECT_EQ(ACTwordRef(b, ENM_STATE), DKU_BURNING);
  EXPECT_EQ(ACTwordRef(b, DKU_FUSE), 15);
  run(1);
  EXPECT_EQ(ACTwordRef(b, DKU_FUSE), 14);
  // A launch delay keeps it hidden and still.
  ActRecord* d = bomb(400, 100, 40, 0);
  ACTwordRef(d, DKU_DELAY) = 2;
  run(2);
  EXPECT_EQ(d->flags & ACT_DRAWN, 0u);
  EXPECT_EQ(d->pos[2], 40 * PX);
  run(1);
  EXPECT_NE(d->flags & ACT_DRAWN, 0u);
}

}  // namespace
