// The block wheel: creation, the speed ramps and classes, the loop, the carried
// player, releases, the removal switch, blocks without a hub and a full pool.
#include "fernel2/enemies/enmwheel.h"

#include <gtest/gtest.h>

#include "fernel2/enemies/enmframe.h"
#include "fernel2/enemies/enmtesting.h"
#include "fernel2/field/atk.h"
#include "fernel2/field/eff.h"
#include "fernel2/field/enm.h"
#include "fernel2/field/itm.h"
#include "fernel2/field/map.h"
#include "fernel2/field/ply.h"

namespace {

using enmtest::PX;

// The tests share this fixture. Blocks are always looked up through the hub's words, so a removed
// one shows up as 0 there and not as a stale pointer.
struct Wheel : enmtest::Field {
  ActRecord* hub = nullptr;
  ActRecord* block(int k) { return static_cast<ActRecord*>(ACTrecord(uint32_t(ACTwordRef(hub, WHEEL_BLOCKS + k)))); }
  // A player is added only when the field has none, so a test can call this again after deleting
  // its wheel. The spot lies outside the loop, which spans x 176-528 and y 512-640. A failed
  // assertion here returns from the helper only, not from the test that called it.
  void make() {
    if (!PLYfind()) player(800, 300);  // off the loop
    hub = ENMblockWheel();
    ASSERT_NE(hub, nullptr);
  }
  // Block k at a level run with its drop timer out in the next frame.
  ActRecord* due(int k) {
    // A release needs the timer run out and no vertical speed. The block counts its timer down
    // itself, so 1 becomes 0 in its next run.
    ActRecord* b = block(k);
    ACTwordRef(b, WHEEL_DROP) = 1;
    b->vel[2] = 0;
    return b;
  }
  // Searches all eight lists, so a caller need not know which list an actor type lives in.
  static size_t count(ActExecFn exec) {
    size_t n = 0;
    for (int l = 0; l < 8; l++) n += enmtest::actors(l, exec).size();
    return n;
  }
};

// A new wheel stands still at phase 0 but is already in the fast class, so it starts to turn with
// its first frame. The first drop timers are spread over 900-1499 frames.
TEST_F(Wheel, IsMadeOfAHubAndEightBlocks) {
  make();
  EXPECT_EQ(hub->list, 3u);
  EXPECT_EQ(hub->flags, 0u);
  EXPECT_EQ(hub->attr, 0x04030032u);
  EXPECT_EQ(ACTwordRef(hub, WHEEL_CLASS), 2);
  EXPECT_EQ(ACTwordRef(hub, WHEEL_SPEED), 0);
  EXPECT_EQ(ACTwordRef(hub, WHEEL_PHASE), 0);
  for (int k = 0; k < 8; k++) {
    ActRecord* b = block(k);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->exec, SPCfuncId(ENMwheelBlockExec));
    EXPECT_EQ(b->list, 3u);
    EXPECT_EQ(ACTwordRef(b, WHEEL_RING), k);
    EXPECT_EQ(b->parent, ACTaddr(hub));
    EXPECT_EQ(b->kind, 0x30030000u);
    EXPECT_EQ(b->attr, 0x04070012u);
    EXPECT_EQ(b->size[0], 31);
    EXPECT_EQ(b->size[2], 64);
    EXPECT_GE(ACTwordRef(b, WHEEL_DROP), 900);
    EXPECT_LT(ACTwordRef(b, WHEEL_DROP), 1500);
  }
}

TEST_F(Wheel, RampsByItsClassAndReverses) {
  make();
  int n = 0;
  while (ACTwordRef(hub, WHEEL_SPEED) != 0xC000 && n < 100) ENMblockWheelExec(hub), n++;
  // The fast class gains 0x800 a frame, and 0xC000 / 0x800 = 24.
  EXPECT_EQ(n, 24);
  const int32_t phase = ACTwordRef(hub, WHEEL_PHASE);
  ENMblockWheelExec(hub);
  // Speed is in 1/256 phase units, so 0xC000 moves the phase by 192 a frame, about 341 frames a
  // turn.
  EXPECT_EQ(ACTwordRef(hub, WHEEL_PHASE), phase + 192);
  ACTwordRef(hub, WHEEL_DIRECTION) = 1;
  n = 0;
  while (ACTwordRef(hub, WHEEL_SPEED) != -0xC000 && n < 200) ENMblockWheelExec(hub), n++;
  // Reversing runs through zero at the same rate: from 0xC000 to -0xC000 is 0x18000, and 0x18000 /
  // 0x800 = 48 frames.
  EXPECT_EQ(n, 48);
  ACTwordRef(hub, WHEEL_CLASS) = 1;  // slow: down to 0x4000 by 0x200 a frame
  ENMblockWheelExec(hub);
  EXPECT_EQ(ACTwordRef(hub, WHEEL_SPEED), -0xC000 + 0x200);
  ACTwordRef(hub, WHEEL_CLASS) = 7;  // no such class: the speed stays
  ENMblockWheelExec(hub);
  EXPECT_EQ(ACTwordRef(hub, WHEEL_SPEED), -0xC000 + 0x200);
  ACTwordRef(hub, WHEEL_CLASS) = 0;
  ENMblockWheelExec(hub);
  // Class 0 has no ramp: a single frame takes the speed to 0 from nearly full.
  EXPECT_EQ(ACTwordRef(hub, WHEEL_SPEED), 0);
  const int32_t stopped = ACTwordRef(hub, WHEEL_PHASE);
  ENMblockWheelExec(hub);
  EXPECT_EQ(ACTwordRef(hub, WHEEL_PHASE), stopped);
}

TEST_F(Wheel, BlocksRunTheLoop) {
  const struct {
    uint32_t a;
    int32_t x, y, z;
  } points[] = {
      {0x0000, 176, 512, 192}, {0x6000, 528, 512, 192}, {0x8000, 528, 640, 88},
      {0x3000, 176 + (0x300 * 352 / 6) / 256, 512, 192}, {0x7000, 528, 512 + 0x100 * 128 / 512, 192 - 0x100 * 104 / 512},
      {0xB000, 528 - (0x300 * 352 / 6) / 256, 640, 88}, {0xF000, 176, 640 - 0x100 * 128 / 512, 88 + 0x100 * 104 / 512},
  };
  // The loop has four legs: 0 to 0x6000 runs along +x at the top, then a slope leads down to
  // 0x8000, a lower run goes back along -x, and the last slope climbs to the start. The mid-leg
  // points check the interpolation: 0x7000 is half of the 0x2000 long slope, so y is 512 + 64 and
  // z is 192 - 52.
  for (const auto& p : points) {
    int32_t at[3];
    ENMwheelLoopPoint(p.a, at);
    EXPECT_EQ(at[0], p.x) << std::hex << p.a;
    EXPECT_EQ(at[1], p.y);
    EXPECT_EQ(at[2], p.z);
  }
  make();
  ACTwordRef(hub, WHEEL_CLASS) = 0;
  frames(1);
  // Neighbours on the ring are 0x2000 apart, an eighth of a turn. At phase 0, block 3 therefore
  // sits at 0x6000 and block 4 at 0x8000, the two ends of the slope.
  const int32_t expect[3][4] = {{0, 176, 512, 192}, {3, 528, 512, 192}, {4, 528, 640, 88}};
  for (const auto& e : expect) {
    ActRecord* b = block(e[0]);
    EXPECT_EQ(b->pos[0], e[1] * PX) << e[0];
    EXPECT_EQ(b->pos[1], e[2] * PX);
    EXPECT_EQ(b->pos[2], e[3] * PX);
    EXPECT_EQ(b->chr, ChrNo(16u << 16 | 544));
  }
  // Turning, a block's velocity is the step it made along the loop.
  ACTwordRef(hub, WHEEL_CLASS) = 2;
  // Thirty frames cover the 24 of the ramp and leave block 0 near phase 3500, well short of
  // 0x6000. It is still on the top run, so it moves along +x and keeps its height.
  frames(30);
  ActRecord* b = block(0);
  const Fixed16 x = b->pos[0];
  frames(1);
  EXPECT_EQ(b->vel[0], b->pos[0] - x);
  EXPECT_GT(b->vel[0], 0);
  EXPECT_EQ(b->vel[2], 0);
}

TEST_F(Wheel, CarriesThePlayerAndHoldsItsRelease) {
  make();
  ACTwordRef(hub, WHEEL_CLASS) = 0;
  frames(1);
  ActRecord* b = block(0);
  // A player on top finds the block as its platform and rides its displacement; a
  // passenger is kept on its top.
  ActRecord* p = PLYfind();
  ACTwordRef(hub, WHEEL_CLASS) = 2;
  frames(20);
  place(p, 0, 0);
  // A block is 64 px high, so its position plus 64 px in z is the surface a player stands on.
  p->pos[0] = b->pos[0], p->pos[1] = b->pos[1], p->pos[2] = b->pos[2] + 64 * PX;
  EXPECT_EQ(MAPfindPlatform(p->pos, p->size, p, nullptr), b);
  MAPaddPassenger(p, b);
  const Fixed16 x = b->pos[0], vx = b->vel[0];
  frames(1);
  EXPECT_EQ(p->pos[2], b->pos[2] + 64 * PX);
  // The displacement is the step just made plus the change in velocity. As the velocity is itself
  // the last step, a block that moved 2 px and then 3 px reports 3 + 1 = 4.
  EXPECT_EQ(ACTwordRef(b, WHEEL_MOVED), b->pos[0] - x + b->vel[0] - vx);
  EXPECT_GT(ACTwordRef(b, WHEEL_MOVED), 0);
  EXPECT_EQ(ACTwordRef(b, WHEEL_MOVED + 2), 0);
  due(0);
  // The first kind word names the occupant. With it set, a due release must be put off.
  b->kindWords[0] = ACTaddr(p);
  ACTwordRef(hub, WHEEL_CLASS) = 0;
  ENMwheelBlockExec(b);
  // An occupied block tries again later.
  EXPECT_GE(ACTwordRef(b, WHEEL_DROP), 300);
  EXPECT_LT(ACTwordRef(b, WHEEL_DROP), 450);
  EXPECT_EQ(count(ITMdropExec) + count(ATKbombExec), 0u);
}

TEST_F(Wheel, ReleasesItemsOrBombsWithSmoke) {
  make();
  ACTwordRef(hub, WHEEL_CLASS) = 0;
  frames(1);
  // Full MP keeps the low-MP gold out of this test, so an item can only have code 0x802.
  gsqGame.vars[GV_MAX_MP] = 80, gsqGame.vars[GV_MP] = 80;
  size_t items = 0, bombs = 0, holds = 0;
  for (int i = 0; i < 60; i++) {
    ActRecord* b = due(0);
    // Smoke of an earlier pass may still be alive, so only the difference counts.
    const size_t smoke = count(EFFsmokeExec);
    ENMwheelBlockExec(b);
    const int32_t t = ACTwordRef(b, WHEEL_DROP);
    if (t >= 300 && t < 450) {
      holds++;  // an empty block counted as occupied
      continue;
    }
    EXPECT_GE(t, 900);
    EXPECT_LT(t, 1800);
    const size_t puffs = count(EFFsmokeExec) - smoke;
    EXPECT_GE(puffs, 2u);
    EXPECT_LE(puffs, 4u);
    for (ActRecord* d : enmtest::actors(4, ITMdropExec)) {
      items++;
      EXPECT_EQ(d->pos[1], b->pos[1] - 24 * PX);
      EXPECT_EQ(d->pos[2], b->pos[2] + 64 * PX);
      EXPECT_EQ(reinterpret_cast<ItemRecord*>(&d->stats[0])->code & 0xFFFF, 0x802u);
      EXPECT_TRUE(ACTwordRef(d, 164) == 2 || ACTwordRef(d, 164) == 3) << ACTwordRef(d, 164);
      // Deleted at once, or the next pass would count the same item again.
      ACTdelete(d);
    }
    for (ActRecord* m : enmtest::actors(4, ATKbombExec)) {
      bombs++;
      EXPECT_EQ(ACTwordRef(m, 131), 1);
      ASSERT_NE(ATKrecord(m), nullptr);
      // The bomb's attack record lies inside the bomb's own stats, not in a separate allocation.
      EXPECT_EQ(ATKrecord(m), reinterpret_cast<ItemRecord*>(&m->stats[0]));
      ACTdelete(m);
    }
    ACTfreeLists(5, 6);
  }
  EXPECT_GT(holds, 10u);
  EXPECT_GT(items, 10u);  // 200 in 256 below 50 %
  EXPECT_GT(bombs, 0u);
  // Each of the 60 passes ends in exactly one of the three: a hold, an item or a bomb.
  EXPECT_EQ(holds + items + bombs, 60u);
}

TEST_F(Wheel, ReleaseChanceFollowsTheCreatorAndMpRunningLow) {
  const struct {
    int32_t percent;
    uint32_t threshold;
  } bands[] = {{0, 200}, {49, 200}, {50, 160}, {79, 160}, {80, 120}, {100, 120}};
  // Both edges of each band are tried. The thresholds give rates of 200/256 = 0.78, 160/256 = 0.63
  // and 120/256 = 0.47. They lie at least 0.15 apart, so a tolerance of 0.1 still tells a band
  // from its neighbour.
  for (const auto& c : bands) {
    make();
    ActRecord* creator = ACTcreate(enmtest::idle, 2);
    ACTwordRef(creator, WHEEL_CREATOR_PERCENT) = c.percent;
    hub->linked = ACTaddr(creator);
    ACTwordRef(hub, WHEEL_CLASS) = 0;
    frames(1);
    size_t items = 0, tries = 0;
    for (int i = 0; i < 400; i++) {
      ActRecord* b = due(1);
      b->kindWords[0] = 0;
      ENMwheelBlockExec(b);
      // A timer under 900 means the block held back. Such a pass says nothing about the item
      // chance and would lower the rate.
      if (ACTwordRef(b, WHEEL_DROP) < 900) continue;
      tries++;
      items += enmtest::actors(4, ITMdropExec).size();
      ACTfreeLists(4, 6);
    }
    const double rate = double(items) / double(tries);
    EXPECT_NEAR(rate, c.threshold / 256.0, 0.1) << c.percent;
    // This also frees the player, the creator and the wheel, so the next make() starts from an
    // empty field.
    ACTfreeLists(0, 8);
  }
  // MP below an eighth: gold a quarter of the time, 4-7 of it.
  make();
  ACTwordRef(hub, WHEEL_CLASS) = 0;
  frames(1);
  // An eighth of 80 is 10, so 9 is just below the limit.
  gsqGame.vars[GV_MAX_MP] = 80, gsqGame.vars[GV_MP] = 9;
  size_t gold = 0;
  for (int i = 0; i < 300; i++) {
    ENMwheelBlockExec(due(2));
    for (ActRecord* d : enmtest::actors(4, ITMdropExec)) {
      if ((reinterpret_cast<ItemRecord*>(&d->stats[0])->code & 0xFFFF) == 0x902) {
        gold++;
        EXPECT_GE(ACTwordRef(d, 164), 4);
        EXPECT_LE(ACTwordRef(d, 164), 7);
      }
      ACTdelete(d);
    }
    ACTfreeLists(5, 6);
  }
  EXPECT_GT(gold, 5u);
}

TEST_F(Wheel, NeverReleasesOnASlope) {
  make();
  // 0x6800 is a quarter of the way down the slope that runs from 0x6000 to 0x8000.
  ACTwordRef(hub, WHEEL_PHASE) = 0x6800;  // block 0 on the +x side
  ACTwordRef(hub, WHEEL_CLASS) = 0;
  frames(2);
  ActRecord* b = block(0);
  // The speed is set directly to skip the ramp. At 192 phase units a frame the block falls 104 *
  // 192 / 0x2000, about 2.4 px.
  ACTwordRef(hub, WHEEL_CLASS) = 2, ACTwordRef(hub, WHEEL_SPEED) = 0xC000;  // 2-3 px a frame down
  frames(1);
  ACTwordRef(b, WHEEL_DROP) = 1;
  frames(3);
  ASSERT_NE(b->vel[2], 0);
  // The timer runs out in the first frame and then waits at 0; it is not reloaded until the block
  // runs level.
  EXPECT_EQ(ACTwordRef(b, WHEEL_DROP), 0);
  ACTwordRef(hub, WHEEL_PHASE) = 0x1000;  // back on a level run: the jump there, then level
  // The jump itself changes the height, so its frame still counts as a slope. The next frame is
  // level and reloads the timer, whether the block releases or holds back.
  frames(3);
  EXPECT_NE(ACTwordRef(b, WHEEL_DROP), 0);
}

TEST_F(Wheel, TheSwitchRemovesTheBlocksAndBlocksFollowTheHub) {
  make();
  ActRecord* b = block(5);
  const uint32_t serial = ACTserial(b);
  ACTwordRef(hub, WHEEL_REMOVE) = 1;
  frames(1);
  EXPECT_EQ(count(ENMwheelBlockExec), 0u);
  for (int k = 0; k < 8; k++) EXPECT_EQ(ACTwordRef(hub, WHEEL_BLOCKS + k), 0);
  EXPECT_TRUE(ACTisLive(hub));
  // The serial is compared as well because a freed record may be in use again by another actor.
  EXPECT_FALSE(ACTisLive(b) && ACTserial(b) == serial);

  make();
  // Without its hub a block must end itself, as nothing else would remove it.
  ACTdelete(hub);
  frames(1);
  EXPECT_EQ(count(ENMwheelBlockExec), 0u);
}

TEST_F(Wheel, TheHubRunsItsScript) {
  SqAsm s;
  std::string err;
  ASSERT_TRUE(SQassemble("label 0\nop 0x40 3\nlabel 1\nop 0x40 0 1\nop 0x40 1\n", s, &err)) << err;
  start(s);
  make();
  hub->slot = 0;
  // Script execution is part of the hub's own frame: once it has a slot and a pc, one frame is
  // enough to set the variable.
  hub->pc = GSQlabel(hub, 0, 1);
  frames(1);
  EXPECT_EQ(var(1), 1);
}

TEST_F(Wheel, NeedsNineRecords) {
  std::vector<ActRecord*> fill;
  while (ActRecord* a = ACTcreate(enmtest::idle, 7)) fill.push_back(a);
  // Eight free records are one short of the hub and its 8 blocks, so creation fails only at the
  // last one.
  for (int i = 0; i < 8; i++) ACTdelete(fill[fill.size() - 1 - size_t(i)]);
  EXPECT_EQ(ENMblockWheel(), nullptr);
  EXPECT_EQ(count(ENMwheelBlockExec), 0u);
  EXPECT_EQ(count(ENMblockWheelExec), 0u);
  ACTdelete(fill[fill.size() - 9]);
  // Just one more record was freed. This succeeds only if the failed call gave back all eight it
  // had taken.
  EXPECT_NE(ENMblockWheel(), nullptr);
}

}  // namespace
