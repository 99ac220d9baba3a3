// The Thumper: its stomping about home, the line tests, the wind-up and charge, the
// crash and the daze, and its armour.
#include "fernel2/enemies/enmthumper.h"

#include <gtest/gtest.h>

#include "fernel2/enemies/enmframe.h"
#include "fernel2/enemies/enmharness.h"
#include "fernel2/enemies/enmtesting.h"
#include "fernel2/field/eff.h"
#include "fernel2/gfx/scr.h"
#include "fernel2/gfx/sfx.h"

namespace {

using enmtest::PX;
using enmtest::Harness;

// Slot 3 is only a default. The slot picks the game variable of the crash flag, so the tests that
// read the flag pass their own.
struct Thumper : enmtest::Field {
  ActRecord* thumper(int x, int y, int slot = 3) { return spawn(slot, 0x0200, x, y); }
};

TEST_F(Thumper, SpawnsSolidAndArmoured) {
  ActRecord* a = thumper(300, 300);
  EXPECT_EQ(a->exec, SPCfuncId(ENMthumperExec));
  EXPECT_EQ(a->onDamage, SPCfuncId(ENMthumperHit));
  EXPECT_EQ(a->kind, 0x30020000u);  // its solid bits kept over the statistics' kind
  EXPECT_EQ(ACTlistOf(a), 4);
  EXPECT_EQ(a->size[2], 64);
  EXPECT_EQ(a->chr, ChrNo(23u << 16));
  EXPECT_EQ(ACTwordRef(a, 108), 300 * PX);
}

// The turn counter is still 0 from the spawn, so the single frame of each case makes a turn.
// Offsets of 130 px pass the limit of 128 and lead home; smaller ones take the direction from the
// phase: 0x24 >> 2 is 9, and 9 & 3 is 1.
TEST_F(Thumper, TurnsBackTowardHomeOrByThePhase) {
  player(1200, 620);
  struct Case {
    int dx, dy;  // from home, pixels
    int32_t p;
    int facing;
  } cases[] = {{-130, 0, 0, 1},   {130, 0, 0, 3},    {0, -130, 0, 2},   {0, 130, 0, 0},
               {-130, -130, 0, 2}, {100, 0, 0x24, 1}, {0, -100, 0x38, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.dx << "," << c.dy);
    ActRecord* a = thumper(400, 300);
    place(a, 400 + c.dx, 300 + c.dy);
    // Keeps the line test out of this frame and lets the check below see that a turn takes one
    // off.
    ACTwordRef(a, 78) = 3;
    // The step of 71 is taken off beforehand, so the frame itself arrives at c.p.
    phaseFor(a, c.p, 71);
    frames(1);
    EXPECT_EQ(ACTwordRef(a, ENM_FACING), c.facing);
    EXPECT_TRUE(ACTwordRef(a, 77) == 68 || ACTwordRef(a, 77) == 136) << ACTwordRef(a, 77);
    EXPECT_EQ(ACTwordRef(a, 78), 2);
    ACTdelete(a);
  }
}

TEST_F(Thumper, StepsOnlyOnTheThirdAndSixthCels) {
  player(1200, 620);
  ActRecord* a = thumper(400, 300);
  // The cooldown falls only at a turn, so this rules out a charge for the whole test. The turn
  // counter of 1000 below then holds the facing chosen in the first frame.
  ACTwordRef(a, 78) = 5;
  frames(1);
  ACTwordRef(a, 77) = 1000;
  const int f = ACTwordRef(a, ENM_FACING);
  const int32_t dir[4][2] = {{0, -1}, {1, 0}, {0, 1}, {-1, 0}};
  int steps = 0;
  for (int i = 0; i < 68; i++) {
    // Read before the frame runs, because the stomping code looks at animNext before the animation
    // moves on.
    const bool stepping = a->animNext == 6 || a->animNext == 12;
    const Fixed16 x = a->pos[0], y = a->pos[1];
    frames(1);
    EXPECT_EQ(a->pos[0] - x, stepping ? dir[f][0] * 0x18000 : 0);
    EXPECT_EQ(a->pos[1] - y, stepping ? dir[f][1] * 0x18000 : 0);
    steps += stepping;
  }
  EXPECT_EQ(steps, 20);  // ten frames of each of the two cels in a round of 68
}

void solidBlock(int x, int y, int height) {
  ActRecord* o = ACTcreate(enmtest::idle, 3);
  o->kind = 0x30000000;
  o->size[0] = o->size[1] = 8, o->size[2] = height;
  enmtest::Field::place(o, x, y);
}

// The failing cases lie at or just past a limit: 531 - 300 = 231 px against a reach of 230, 20 px
// off a line that allows less than 16, and 32 px of height where less than 32 is needed. The block
// case fails at the ground probe instead, which is why its cooldown becomes 1 while the others
// stay at 0.
TEST_F(Thumper, ChargesOnlyAlongALevelLine) {
  struct Case {
    const char* name;
    int px, py, pz;
    bool block;
    // A facing or cool of -1 is not compared.
    int32_t mode, facing, cool;
  } cases[] = {
      {"below", 405, 450, 0, false, THUMP_CHARGING, 2, -1},
      {"above", 395, 150, 0, false, THUMP_CHARGING, 0, -1},
      {"right", 650, 310, 0, false, THUMP_CHARGING, 1, -1},
      {"left", 150, 290, 20, false, THUMP_CHARGING, 3, -1},
      {"a 1-px block between", 650, 300, 0, true, THUMP_STOMPING, -1, 1},
      {"too far", 400, 531, 0, false, THUMP_STOMPING, -1, 0},
      {"off the line", 420, 450, 0, false, THUMP_STOMPING, -1, 0},
      {"not level", 400, 450, 32, false, THUMP_STOMPING, -1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ActRecord* p = player(c.px, c.py, c.pz);
    if (c.block) solidBlock(500, 300, 1);
    ActRecord* a = thumper(400, 300);
    // Holds off the turn of a fresh spawn's first frame, so a checked facing can only come from
    // the line test.
    ACTwordRef(a, 77) = 50;
    frames(1);
    EXPECT_EQ(ACTwordRef(a, ENM_MODE), c.mode);
    if (c.facing >= 0) {
      EXPECT_EQ(ACTwordRef(a, ENM_FACING), c.facing);
    }
    if (c.cool >= 0) {
      EXPECT_EQ(ACTwordRef(a, 78), c.cool);
    }
    if (c.mode == THUMP_CHARGING) {
      EXPECT_TRUE(ACTwordRef(a, 78) >= 2 && ACTwordRef(a, 78) <= 4);
    }
    ACTdelete(a), ACTdelete(p);
    for (ActRecord* o : enmtest::actors(3, enmtest::idle)) ACTdelete(o);
  }
}

TEST_F(Thumper, WindsUpInSteamThenChargesAndCrashes) {
  ActRecord* p = player(1070, 300);
  ActRecord* a = thumper(1010, 300, 5);
  ACTwordRef(a, 77) = 50;
  frames(1);
  ASSERT_EQ(ACTwordRef(a, ENM_MODE), THUMP_CHARGING);
  ASSERT_EQ(ACTwordRef(a, ENM_FACING), 1);
  // The facing was fixed when the charge began, so moving the player neither steers nor cancels
  // it.
  place(p, 600, 600);
  int splashes = 0;
  // The frame that found the player left the mode timer at 0, so t equals the timer in each pass.
  for (int t = 1; t < 60; t++) {
    const size_t before = enmtest::actors(5, EFFsplashExec).size();
    frames(1);
    EXPECT_EQ(a->pos[0], 1010 * PX);  // standing
    if (enmtest::actors(5, EFFsplashExec).size() > before) {
      splashes++;
      EXPECT_EQ(t % 14, 1);
    }
  }
  EXPECT_EQ(splashes, 5);  // 1, 15, 29, 43, 57
  frames(1);  // 60: off at 4 px a frame
  EXPECT_EQ(a->vel[0], 4 * PX);
  EXPECT_EQ(a->pos[0], 1014 * PX);
  // The bound of 40 ends the loop if no crash comes, and the assertion after it then fails.
  int f = 0;
  while (ACTwordRef(a, ENM_MODE) == THUMP_CHARGING && f < 40) frames(1), f++;
  ASSERT_EQ(ACTwordRef(a, ENM_MODE), THUMP_DAZED);
  EXPECT_EQ(ACTwordRef(a, ENM_FACING), 3);
  EXPECT_EQ(a->vel[0], -4 * PX);  // thrown back
  EXPECT_EQ(var(GV_THUMP_CRASH + 5), 1);
  EXPECT_GT(sfxSeGuards[36].frames, 0u);
  auto shakes = enmtest::actors(5, SCRshakeExec);
  ASSERT_EQ(shakes.size(), 1u);
  EXPECT_NE(ACTwordRef(shakes[0], SCRS_X / 4), 0);  // along x: it faces left now
  // Dazed for 120 frames, with the pose of the facing it had.
  frames(1);
  EXPECT_EQ(ACTwordRef(a, ENM_ANIM_BITS), 2);
  // The facing is 3 since the crash, but the cel comes from the row of the old facing 1: 16 + 6 =
  // 22.
  EXPECT_EQ(a->chr & 0xFFFF, 16u * 1 + 6);
  // One dazed frame has already run. The timer reaches 120 after 119 more, so f ends at 2 + 119 =
  // 121.
  f = 2;
  while (ACTwordRef(a, ENM_MODE) == THUMP_DAZED && f < 200) frames(1), f++;
  EXPECT_EQ(f, 121);
}

TEST_F(Thumper, TwoThumpersOfOneSlotShareTheCrashFlag) {
  ActRecord* a = thumper(300, 300, 4);
  ActRecord* b = thumper(300, 500, 4);
  for (ActRecord* t : {a, b}) {
    // A timer of 70 is past the wind-up, so both run left at 4 px a frame at once. The first meets
    // its block within a few frames; the second has covered only 80 px after 20.
    ACTwordRef(t, ENM_MODE) = THUMP_CHARGING, ACTwordRef(t, ENM_MODE_TIMER) = 70, ACTwordRef(t, ENM_FACING) = 3;
  }
  solidBlock(270, 300, 64);
  frames(20);
  EXPECT_EQ(ACTwordRef(a, ENM_MODE), THUMP_DAZED);
  EXPECT_EQ(ACTwordRef(b, ENM_MODE), THUMP_CHARGING);
  EXPECT_EQ(var(GV_THUMP_CRASH + 4), 1);
  // Clearing the flag separates the two crashes. The first Thumper is dazed for most of the next
  // 120 frames and has no time left for another wind-up of 60, so a new flag comes from the
  // second.
  gsqGame.vars[GV_THUMP_CRASH + 4] = 0;
  frames(120);
  EXPECT_EQ(var(GV_THUMP_CRASH + 4), 1);  // the second one's crash at the map's edge
}

TEST_F(Thumper, TheCrashShakesTheScreenAlongItsNewFacing) {
  player(1200, 620);
  struct Case {
    int facing, blockX, blockY;
    bool alongX;
  } cases[] = {{2, 300, 380, false}, {0, 300, 240, false}, {3, 250, 300, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.facing);
    solidBlock(c.blockX, c.blockY, 64);
    ActRecord* a = thumper(300, 300);
    ACTwordRef(a, ENM_MODE) = THUMP_CHARGING, ACTwordRef(a, ENM_MODE_TIMER) = 70, ACTwordRef(a, ENM_FACING) = c.facing;
    for (int f = 0; f < 40 && ACTwordRef(a, ENM_MODE) == THUMP_CHARGING; f++) frames(1);
    ASSERT_EQ(ACTwordRef(a, ENM_MODE), THUMP_DAZED);
    EXPECT_EQ(ACTwordRef(a, ENM_FACING), (c.facing + 2) & 3);
    auto shakes = enmtest::actors(5, SCRshakeExec);
    ASSERT_EQ(shakes.size(), 1u);
    EXPECT_EQ(ACTwordRef(shakes[0], SCRS_X / 4) != 0, c.alongX);
    EXPECT_EQ(ACTwordRef(shakes[0], SCRS_Y / 4) != 0, !c.alongX);
    ACTdelete(a);
    // A block left behind could stop the next case's charge, and a shake left behind would spoil
    // the count of one.
    for (ActRecord* o : enmtest::actors(3, enmtest::idle)) ACTdelete(o);
    for (ActRecord* o : shakes) ACTdelete(o);
  }
}

TEST_F(Thumper, TakesOneHpABlowOutsideItsDaze) {
  load([](int, int) {
    enmtest::Stats s;
    s.hp = 50, s.defence = 0;
    return s;
  });
  // With a defence of 0, a dazed Thumper loses exactly the blow's power. Outside the daze the loss
  // is 1, except for the blows with bit 0x40, where a power of 20 costs 25.
  struct Case {
    int32_t mode;
    uint32_t bits;
    int32_t power;
    int damage;
  } cases[] = {{THUMP_STOMPING, 0x2000300, 40, 1}, {THUMP_CHARGING, 0x800, 40, 1}, {THUMP_STOMPING, 0x10, 30, 1},
               {THUMP_DAZED, 0x2000300, 40, 40},   {THUMP_STOMPING, 0x40, 20, 25}, {THUMP_DAZED, 0x40, 20, 20}};
  for (const Case& c : cases) {
    ActRecord* a = thumper(300, 300);
    ENMsetHp(a, 100);
    const uint16_t hp = ENMhp(a);
    ACTwordRef(a, ENM_MODE) = c.mode;
    // The three fields stand in for a received blow, and the handler is called directly, so no
    // frame can change the mode set above.
    a->result = int32_t(c.bits), a->power = c.power, a->hitInfo = 0;
    ENMthumperHit(a);
    EXPECT_EQ(hp - ENMhp(a), c.damage) << c.bits << " in mode " << c.mode;
    EXPECT_EQ(ACTwordRef(a, ENM_KNOCK), 0);
    ACTdelete(a);
  }
  // Fifty blows for fifty HP.
  ActRecord* a = thumper(300, 300);
  ENMsetHp(a, 50);
  int blows = 0;
  // The bound of 100 ends the loop even if the HP stop falling.
  while (ENMhp(a) > 0 && blows < 100) {
    a->result = 0x2000300, a->power = 200, a->hitInfo = 0;
    ENMthumperHit(a);
    blows++;
  }
  EXPECT_EQ(blows, 50);
  EXPECT_EQ(a->hitInfo, 1u);
}

// As the field runs it, with the recorder: the crash's shake, sound and flag.
TEST_F(Harness, AThumpersCrashShakesSoundsAndSetsItsSlotsFlag) {
  map("flat");
  ASSERT_TRUE(sound());
  ActRecord* p = player(440, 240);
  // Placed beyond the player, so the probe between x 300 and 440 does not meet it but the charge
  // does.
  enmfield::block(520, 280, 0, 16, 40, 64);
  mapSpawnSlots[2] = 0x0200;
  const Fixed16 at[3] = {300 * PX, 240 * PX, 0};
  ActRecord* a = ENMspawn(2, at, 0);
  ASSERT_NE(a, nullptr);
  ACTwordRef(a, 77) = 50;
  enmfield::recordStart(3);
  run(1);
  ASSERT_EQ(ACTwordRef(a, ENM_MODE), THUMP_CHARGING);
  p->pos[1] = 440 * PX;  // out of the way
  std::vector<enmfield::Event> all;
  // Sixty frames of wind-up and at most 220 px at 4 px a frame, 55 frames, fit into the 120.
  for (int f = 0; f < 120 && ACTwordRef(a, ENM_MODE) == THUMP_CHARGING; f++) {
    run(1);
    for (auto& e : events()) all.push_back(e);
  }
  ASSERT_EQ(ACTwordRef(a, ENM_MODE), THUMP_DAZED);
  int steam = 0, shakes = 0, crashes = 0, flags = 0;
  for (const auto& e : all) {
    if (e.kind == "se" && e.args[0] == 16) steam++;
    if (e.kind == "shake") {
      shakes++;
      EXPECT_EQ(e.args, (std::vector<int32_t>{6, 0}));
    }
    if (e.kind == "se" && e.args[0] == 36) crashes++;
    if (e.kind == "var" && e.args[0] == GV_THUMP_CRASH + 2) {
      flags++;
      EXPECT_EQ(e.args[2], 1);
    }
  }
  // Five come from the wind-up; the run adds one every 11 frames, so only a lower bound is
  // checked.
  EXPECT_GE(steam, 5);
  EXPECT_EQ(shakes, 1);
  EXPECT_EQ(crashes, 1);
  EXPECT_EQ(flags, 1);
}

}  // namespace
