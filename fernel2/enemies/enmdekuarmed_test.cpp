// The armed Deku: its first attack at once, the ball and the burst with their embers,
// glows and wave shots, the core open only while charging, the patrol with its arm
// pattern, the arms following, posing and throwing, and the fall before the collapse.
#include "fernel2/enemies/enmdekuarmed.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "engine/mth.h"
#include "fernel2/enemies/enmdekuhover.h"
#include "fernel2/enemies/enmdekutesting.h"
#include "fernel2/enemies/enmspawn.h"
#include "fernel2/field/eff.h"

namespace {

using enmtest::PX;

struct Armed : enmtest::Deku {
  ActRecord* armed() { return spawn(0x1020, 320, 240, 128); }
  static std::vector<ActRecord*> arms() { return enmtest::actors(5, ENMdekuArmExec); }
  // The body charging (state) with `timer` frames left.
  ActRecord* charging(int32_t st, int32_t timer) {
    ActRecord* a = armed();
    run(1);
    ACTwordRef(a, ENM_STATE) = st, ACTwordRef(a, DKA_TIMER) = timer;
    events();
    return a;
  }
};

TEST_F(Armed, ChargesItsFirstAttackOnItsFirstActiveFrame) {
  ActRecord* a = armed();
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->pos[2], 32 * PX);
  auto two = arms();
  ASSERT_EQ(two.size(), 2u);
  EXPECT_EQ(two[0]->pos[0], 272 * PX);
  EXPECT_EQ(two[1]->pos[0], 368 * PX);
  EXPECT_EQ(two[0]->pos[2], 0);
  EXPECT_EQ(two[0]->vulnMask, 0xFF740u);
  EXPECT_EQ(two[0]->onDamage, 0u);
  EXPECT_EQ(ACTlistOf(core(a)), 4);
  run(1);
  EXPECT_TRUE(ACTwordRef(a, ENM_STATE) == DKA_BALL || ACTwordRef(a, ENM_STATE) == DKA_BURST);
  EXPECT_EQ(ACTwordRef(a, DKA_TIMER), 120);
  auto all = events();
  EXPECT_EQ(pick(all, "se")[0].args[0], 28);
  EXPECT_EQ(ACTwordRef(core(a), ENM_MODE), DKH_OPENING);
  // The hidden core shows through a one-frame copy 32 px above the body's base.
  auto copies = enmtest::actors(5, EFFexpire);
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_EQ(copies[0]->pos[2], a->pos[2] + 32 * PX);
  EXPECT_EQ(core(a)->flags & ACT_DRAWN, 0u);
}

TEST_F(Armed, TheCoreTakesBlowsFromTheNorthOnlyWhileCharging) {
  ActRecord* a = charging(DKA_BURST, 100);
  ActRecord* c = core(a);
  EXPECT_EQ(blow(c, 40, 0x2000300), 2u);
  EXPECT_EQ(ENMhp(a), 15);
  EXPECT_EQ(blow(c, 40, 0x1000300), 1u);
  EXPECT_EQ(ENMhp(a), 5);
  EXPECT_EQ(pick(events(), "digits")[0].args[0], 10);
  ACTwordRef(a, ENM_STATE) = DKA_PAUSE;
  EXPECT_EQ(blow(c, 40, 0x1000300), 2u);
  EXPECT_EQ(ENMhp(a), 5);
  // The body strikes sparks only.
  EXPECT_EQ(blow(a, 40, 0x1000300), 0u);
  EXPECT_EQ(ENMhp(a), 5);
}

TEST_F(Armed, TheBurstChargeSendsEmbersGlowsAndEightWaveShots) {
  ActRecord* a = charging(DKA_BURST, 121);
  int embers = 0, glows = 0;
  std::vector<enmfield::Event> waves;
  for (int f = 0; f < 121; f++) {
    run(1);
    auto all = events();
    embers += int(pick(all, "EFFhomingEmber").size());
    glows += int(pick(all, "EFFriseGlow").size());
    for (const auto& e : pick(all, "ENMdekuWave")) waves.push_back(e);
    if (!pick(all, "ENMdekuWave").empty()) {
      EXPECT_EQ(pick(all, "se").back().args[0], 75);
    }
  }
  EXPECT_EQ(embers, 53);  // odd timers 105 down to 1
  EXPECT_EQ(glows, 6);
  EXPECT_EQ(ACTwordRef(a, ENM_STATE), DKA_PAUSE);
  EXPECT_EQ(ACTwordRef(a, DKA_TIMER), 16);
  EXPECT_GE(ACTwordRef(a, DKA_LEGS), 6);
  EXPECT_LE(ACTwordRef(a, DKA_LEGS), 9);
  ASSERT_EQ(waves.size(), 8u);
}

TEST_F(Armed, WaveShotsLeaveByTheirTableAndSwayEverLess) {
  ActRecord* a = charging(DKA_BURST, 6);
  const Fixed16 x = a->pos[0], y = a->pos[1], z = a->pos[2];
  run(1);
  auto waves = pick(events(), "ENMdekuWave");
  ASSERT_EQ(waves.size(), 8u);
  const struct {
    int32_t h, d;
    uint32_t s;
    int32_t w, amp;
    Fixed16 v;
  } table[8] = {{32, -1, 0x3000, 1024, 400, 6 * PX}, {32, 1, 0xD000, 1024, 400, 6 * PX},
                {32, -1, 0x2000, 1408, 600, 6 * PX}, {48, 1, 0xE000, 1408, 600, 6 * PX},
                {48, -1, 0xC000, 1152, 700, 0x48000}, {48, 1, 0x4000, 1152, 700, 0x48000},
                {48, -1, 0x6000, 768, 800, 5 * PX},  {48, 1, 0xA000, 768, 800, 5 * PX}};
  for (int i = 0; i < 8; i++) {
    ActRecord* s = waves[size_t(i)].made;
    const auto& t = table[i];
    // Its first frame has run: one sway step of the start angle.
    EXPECT_EQ(s->vel[0], int32_t(int64_t(MTHsin(t.s)) * t.amp / 100)) << i;
    EXPECT_EQ(s->vel[1], t.v);
    EXPECT_EQ(ACTwordRef(s, DKA_SWAY_ANGLE), int32_t((t.s + uint32_t(t.d * t.w)) & 0xFFFF));
    EXPECT_EQ(ACTwordRef(s, DKA_SWAY_STEP), t.w * 98 / 100);
    EXPECT_EQ(s->pos[0], x + s->vel[0]);
    EXPECT_EQ(s->pos[1], y + 16 * PX + t.v);
    EXPECT_EQ(s->pos[2], z + t.h * PX);
  }
  // Decaying by 2 % a frame the sway step ends up 0: the shot drifts straight.
  ActRecord* s = waves[0].made;
  ACTwordRef(s, DKA_SWAY_STEP) = 40;
  run(60);
  EXPECT_EQ(ACTwordRef(s, DKA_SWAY_STEP), 0);
}

TEST_F(Armed, TheBallLeavesAtTimer5AndTheBodyPatrolsAgain) {
  ActRecord* a = charging(DKA_BALL, 6);
  const Fixed16 y = a->pos[1], z = a->pos[2];
  run(1);
  auto all = events();
  auto balls = pick(all, "ENMdekuBall");
  ASSERT_EQ(balls.size(), 1u);
  EXPECT_EQ(pick(all, "se").back().args[0], 69);
  ActRecord* b = balls[0].made;
  EXPECT_EQ(b->vel[1], 8 * PX);
  EXPECT_EQ(b->pos[1], y + 48 * PX + 8 * PX);
  EXPECT_EQ(b->pos[2], z + 32 * PX);
  EXPECT_EQ(b->size[0], 22);
  run(5);
  EXPECT_EQ(ACTwordRef(a, ENM_STATE), DKA_PATROL);
  const int32_t legs = ACTwordRef(a, DKA_LEGS);
  EXPECT_GE(legs, 6);
  EXPECT_LE(legs, 9);
  // Patrol: a sway of up to 1.5 px a frame, at most 6 px a frame along x, legs of 64 px
  // or more within 128 px of the origin, and the next attack when the legs run out.
  for (int f = 0; f < 3000 && ACTwordRef(a, ENM_STATE) == DKA_PATROL; f++) {
    const Fixed16 was = ACTwordRef(a, DKA_TARGET);
    run(1);
    EXPECT_LE(std::abs(a->vel[1]), 0x18000);
    EXPECT_LE(std::abs(a->vel[0]), 6 * PX);
    if (ACTwordRef(a, DKA_TARGET) != was) {
      EXPECT_GE(std::abs(ACTwordRef(a, DKA_TARGET) - a->pos[0]), 64 * PX);
      EXPECT_LE(std::abs(ACTwordRef(a, DKA_TARGET) - ACTwordRef(a, DKA_ORIGIN)), 128 * PX);
    }
  }
  EXPECT_NE(ACTwordRef(a, ENM_STATE), DKA_PATROL);
  EXPECT_EQ(ACTwordRef(a, DKA_LEGS), 0);
}

TEST_F(Armed, HeldItFiresOneBurstAndWaits) {
  gsqGame.vars[GV_ENM_FLAGS] = GV_ENM_HOLD_BIT;
  ActRecord* a = armed();
  std::vector<int> sounds28;
  int waves = 0;
  for (int f = 1; f <= 400; f++) {
    run(1);
    auto all = events();
    waves += int(pick(all, "ENMdekuWave").size());
    for (const auto& e : pick(all, "se"))
      if (e.args[0] == 28) sounds28.push_back(f);
    EXPECT_EQ(ACTwordRef(a, ENM_MODE), DKA_HELD);
  }
  EXPECT_EQ(waves, 8);
  EXPECT_EQ(sounds28, (std::vector<int>{30 + 30}));  // charging from frame 30, the sound at timer 90
  EXPECT_EQ(ACTwordRef(a, ENM_STATE), DKA_BURST);
  EXPECT_TRUE(pick(events(), "ENMdekuArmShot").empty());
  // Released, it goes on from that state.
  gsqGame.vars[GV_ENM_FLAGS] = 0;
  run(1);
  EXPECT_EQ(ACTwordRef(a, ENM_MODE), DKA_ACTIVE);
  EXPECT_EQ(ACTwordRef(a, ENM_STATE), DKA_PAUSE);
}

TEST_F(Armed, ItsAnimationFollowsItsSpeedAlongX) {
  ActRecord* a = armed();
  ACTwordRef(a, ENM_MODE) = 3;  // no mode of its own: it only moves and animates
  // 1.0 is still; exactly 2.0 either way keeps what was shown.
  const struct {
    Fixed16 vx;
    int32_t before, set;
  } cases[] = {{PX, 4, 0},          {-PX, 4, 0},         {0x18000, 0, 3},     {2 * PX, 0, 0}, {2 * PX, 3, 3},
               {0x28000, 0, 4},     {-0x18000, 0, 1},    {-2 * PX, 4, 4},     {-0x28000, 0, 2}};
  for (const auto& c : cases) {
    a->vel[0] = c.vx;
    ACTwordRef(a, ENM_ANIM_SET) = c.before;
    run(1);
    EXPECT_EQ(ACTwordRef(a, ENM_ANIM_SET), c.set) << c.vx << " " << c.before;
    EXPECT_EQ(a->chr & 0xFFFF, uint32_t(c.set));
    a->pos[0] = 320 * PX;
  }
}

TEST_F(Armed, WalksTheArmPatternWhilePatrolling) {
  ActRecord* a = armed();
  ACTwordRef(a, DKA_LEGS) = 100000, ACTwordRef(a, DKA_TARGET) = a->pos[0] + 100 * PX;  // no attack
  std::vector<std::pair<int, int32_t>> changes;
  int32_t last = 0;
  for (int f = 1; f <= 700; f++) {
    run(1);
    if (ACTwordRef(a, DKA_PATTERN) != last) changes.push_back({f, last = ACTwordRef(a, DKA_PATTERN)});
  }
  // The next pair's pattern when the current pair's frames are up.
  const std::vector<std::pair<int, int32_t>> want = {{256, 2}, {384, 0}, {448, 2}, {512, 1}, {640, 0}};
  EXPECT_EQ(changes, want);
}

TEST_F(Armed, ArmsFollowWithTheirTiltAndThrowFansAtHeldCounts) {
  ActRecord* a = armed();
  ACTwordRef(a, ENM_MODE) = DKA_RESTING, ACTwordRef(a, DKA_TIMER) = 100000;  // still, animation 1
  run(80);
  auto two = arms();
  ASSERT_EQ(two.size(), 2u);
  EXPECT_LE(std::abs(two[0]->pos[0] - (a->pos[0] - 58 * PX)), PX);
  EXPECT_LE(std::abs(two[1]->pos[0] - (a->pos[0] + 54 * PX)), PX);
  EXPECT_LE(std::abs(two[0]->pos[2] - (a->pos[2] + 24 * PX)), 6 * PX);
  EXPECT_LE(std::abs(two[1]->pos[2] - (a->pos[2] + 40 * PX)), 6 * PX);
  EXPECT_EQ(two[0]->pos[1], a->pos[1] + 32 * PX);
  // Each pattern's fan: (left angle, right angle).
  const struct {
    int32_t pattern;
    uint32_t left, right;
  } fans[] = {{0, 0x6000, 0x2000}, {1, 0x4000, 0x4000}, {2, 0x2000, 0x6000}};
  for (const auto& f : fans) {
    ACTwordRef(a, DKA_PATTERN) = f.pattern;
    for (ActRecord* arm : two) ACTwordRef(arm, DKA_POSE) = 2 * f.pattern, ACTwordRef(arm, DKA_HELD_COUNT) = 0;
    events();
    std::vector<int32_t> at;
    std::vector<enmfield::Event> shots;
    for (int n = 0; n < 100; n++) {
      const int32_t h = ACTwordRef(two[0], DKA_HELD_COUNT);
      run(1);
      auto made = pick(events(), "ENMdekuArmShot");
      if (!made.empty()) at.push_back(h);
      shots.insert(shots.end(), made.begin(), made.end());
    }
    EXPECT_EQ(at, (std::vector<int32_t>{2, 10, 18, 34, 42, 50})) << f.pattern;
    ASSERT_EQ(shots.size(), 12u);
    EXPECT_EQ(shots[0].vel[0], MTHcos(f.left) * 8) << f.pattern;
    EXPECT_EQ(shots[0].vel[1], MTHsin(f.left) * 8);
    EXPECT_EQ(shots[1].vel[0], MTHcos(f.right) * 8);
    EXPECT_EQ(shots[1].vel[1], MTHsin(f.right) * 8);
  }
  // None while it attacks.
  ACTwordRef(a, ENM_STATE) = DKA_BURST;
  for (ActRecord* arm : two) ACTwordRef(arm, DKA_HELD_COUNT) = 0;
  ACTwordRef(a, ENM_MODE) = DKA_ACTIVE, ACTwordRef(a, DKA_TIMER) = 200;
  events();
  run(60);
  EXPECT_TRUE(pick(events(), "ENMdekuArmShot").empty());
}

TEST_F(Armed, ItsKillDropsItWaits45FramesAndCollapsesArmsFirst) {
  ActRecord* a = charging(DKA_BURST, 110);
  ActRecord* c = core(a);
  ENMsetHp(a, 5);
  a->pos[2] = 200 * PX;
  const uint32_t serial = ACTserial(a);
  auto two = arms();
  const uint32_t armSerial = ACTserial(two[0]);
  EXPECT_EQ(blow(c, 5, 0x1000300), 1u);
  EXPECT_EQ(c->result, 0x1000300);
  EXPECT_EQ(ACTwordRef(a, ENM_MODE), DKA_DYING);
  auto all = events();
  EXPECT_TRUE(pick(all, "digits").empty());
  EXPECT_EQ(pick(all, "reward")[0].made, a);
  auto dust = pick(all, "EFFdust");
  ASSERT_EQ(dust.size(), 30u);
  // The second ring: (cos x 6, sin x 8, sin x 3 / 2).
  const ActRecord* p = dust[15].made;
  EXPECT_EQ(p->vel[2], p->vel[1] / 8 * 3 / 2);
  // It falls faster and faster, at most 16 px a frame, onto the ground.
  Fixed16 fastest = 0;
  int f = 0;
  while (ACTwordRef(a, ENM_STATE) == 0 && f < 100) run(1), f++, fastest = std::min(fastest, a->vel[2]);
  EXPECT_EQ(a->pos[2], 0);
  EXPECT_EQ(fastest, -16 * PX);
  EXPECT_EQ(pick(events(), "shake").back().args, (std::vector<int32_t>{0, 6}));
  run(45);
  EXPECT_EQ(ACTwordRef(a, ENM_STATE), 2);
  run(159);
  EXPECT_TRUE(live(two[0], armSerial));
  run(1);
  EXPECT_FALSE(live(two[0], armSerial));
  EXPECT_TRUE(live(a, serial));
  run(5);
  EXPECT_FALSE(live(a, serial));
  EXPECT_TRUE(enmtest::actors(4, ENMdekuArmedCoreExec).empty());
}

}  // namespace
