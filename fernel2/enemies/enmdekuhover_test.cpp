// The hovering Deku: held at spawn, its roaming and bob, its seeds and their shots,
// the 0x400 blow that brings it down, the open core while it lies, and its end.
#include "fernel2/enemies/enmdekuhover.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "engine/mth.h"
#include "fernel2/enemies/enmdekutesting.h"
#include "fernel2/enemies/enmspawn.h"
#include "fernel2/field/eff.h"

namespace {

using enmtest::PX;

struct Hover : enmtest::Deku {
  ActRecord* hover(int z = 256, int argument = 0) { return spawn(0x1010, 320, 240, z, argument); }
  // Brought down and lying with its core open.
  ActRecord* down() {
    // One frame is run before the blow, and the walk down to the lying state is played out in
    // full, so the tests get a body and core that agree with each other, not modes set by hand.
    ActRecord* a = hover(128);
    run(1);
    EXPECT_EQ(blow(a, 10, 0x400), 2u);
    for (int f = 0; f < 200 && ACTwordRef(a, ENM_MODE) != DKH_DOWN; f++) run(1);
    // The core takes its mode from its body when its own exec runs, so it gets one more frame
    // before it is expected open.
    run(1);
    EXPECT_EQ(ACTwordRef(core(a), ENM_MODE), DKH_OPEN);
    return a;
  }
};

TEST_F(Hover, SpawnsHeldAtAQuarterOfItsHeightThenBobsUnderIt) {
  // Set before the spawn, so the body is held from its first frame and does not begin to roam
  // until the bit is cleared.
  gsqGame.vars[GV_ENM_FLAGS] = GV_ENM_HOLD_BIT;
  ActRecord* a = hover(256, 2);
  ActRecord* c = core(a);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(a->pos[2], 64 * PX);
  EXPECT_EQ(ACTwordRef(a, DKH_HOME_Z), 256 * PX);
  EXPECT_EQ(ACTwordRef(a, DKH_TIMER), 480);
  EXPECT_EQ(a->vulnMask, 0xFF740u);
  EXPECT_EQ(c->pos[2], 64 * PX);
  EXPECT_EQ(ACTwordRef(c, 107), 32 * PX);
  run(3);
  EXPECT_EQ(ACTwordRef(a, ENM_MODE), DKH_HELD);
  EXPECT_GT(a->pos[2], 64 * PX);  // the height keeping runs while held
  gsqGame.vars[GV_ENM_FLAGS] = 0;
  run(1);
  EXPECT_EQ(ACTwordRef(a, ENM_MODE), DKH_FLYING);
  // Both limits start beyond what the flight reaches, so the first sample replaces them.
  Fixed16 low = 0x7FFFFFFF, high = 0;
  for (int f = 0; f < 600; f++) {
    run(1);
    // The first 200 frames are left out: the body climbs from 64 px, and counting that climb would
    // break the lower bound of 160 px.
    if (f >= 200) low = std::min(low, a->pos[2]), high = std::max(high, a->pos[2]);
    EXPECT_LE(std::abs(ACTwordRef(a, DKH_TARGET) - ACTwordRef(a, DKH_ORIGIN)), 240 * PX);
    EXPECT_LE(std::abs(ACTwordRef(a, DKH_TARGET + 1) - ACTwordRef(a, DKH_ORIGIN + 1)), 120 * PX);
    EXPECT_EQ(c->pos[0], a->pos[0]);
  }
  // The bob swings below the home height: lifted below 224 px, sinking above it.
  EXPECT_GE(low, 160 * PX);
  EXPECT_LE(high, 256 * PX);
  // Without this a body hanging still between the two bounds would pass as bobbing.
  EXPECT_GT(high - low, 32 * PX);
  // Its blow reaches a player under it in the air too, toward its facing.
  player(a->pos[0] >> 16, a->pos[1] >> 16, a->pos[2] >> 16);
  // Drops the blows recorded during the 600 frames of flight, so that the first entry comes from
  // the frame run next.
  enmfield::standInBlows.clear();
  run(1);
  ASSERT_FALSE(enmfield::standInBlows.empty());
  EXPECT_EQ(enmfield::standInBlows[0].bits, 0x4000300u);
}

TEST_F(Hover, ItsStartHeightIsAQuarterTruncatedTowardZero) {
  // -0x30001 is -196609, and a quarter of it is -49152.25. Dividing gives -49152, which is
  // -0xC000, while an arithmetic shift would round down to -0xC001. The home height keeps the odd
  // unit.
  const Fixed16 at[3] = {100 * PX, 100 * PX, -0x30001};
  ActRecord* a = ENMdekuHoverSpawn(at, 0);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->pos[2], -0xC000);
  EXPECT_EQ(ACTwordRef(a, DKH_HOME_Z), -0x30001);
}

TEST_F(Hover, DropsTwoSeedsAtATargetAfter120FramesOrMore) {
  hover();
  std::vector<int> drops;
  // The events are read every frame, so a drop is tied to the frame that made it; a frame with one
  // seed or three fails at once.
  for (int f = 1; f <= 1500; f++) {
    run(1);
    auto seeds = pick(events(), "ENMdekuSeed");
    if (seeds.empty()) continue;
    ASSERT_EQ(seeds.size(), 2u);
    EXPECT_EQ(seeds[0].pos[0] - seeds[1].pos[0], -96 * PX);
    drops.push_back(f);
  }
  ASSERT_GE(drops.size(), 2u);
  // The gap is strictly more than 120 frames and has no upper bound here, because a drop also
  // waits for the body to reach a target.
  for (size_t i = 1; i < drops.size(); i++) EXPECT_GT(drops[i] - drops[i - 1], 120);
}

TEST_F(Hover, OnlyA0x400BlowBringsItDownToLie180FramesAt32Px) {
  // The same lying height of 32 px and the same band for the rise are expected on both maps.
  for (const char* m : {"flat", "pit"}) {
    map(m);
    ActRecord* a = spawn(0x1010, 400, 240, 128);
    run(1);
    // Other blows strike sparks; a guarded body ignores every blow.
    EXPECT_EQ(blow(a, 10, 0x300), 2u);
    EXPECT_EQ(ACTwordRef(a, ENM_STATE), DKH_ROAM);
    ACTwordRef(a, DKH_GUARD) = 1;
    blow(a, 10, 0x400);
    EXPECT_EQ(ACTwordRef(a, ENM_STATE), DKH_ROAM);
    ACTwordRef(a, DKH_GUARD) = 0;
    // Throws away what the earlier blows left, so the 15 puffs counted below, as many as one dust
    // ring has, belong to the blow that brings it down.
    events();
    blow(a, 10, 0x400);
    EXPECT_EQ(ACTwordRef(a, ENM_STATE), DKH_DESCEND);
    EXPECT_EQ(ACTwordRef(a, DKH_TIMER), 60);
    EXPECT_EQ(pick(events(), "EFFdust").size(), 15u);
    blow(a, 10, 0x400);  // no longer roaming: nothing
    EXPECT_EQ(ACTwordRef(a, DKH_TIMER), 60);
    // Held, it is brought down as well, but the hold keeps it up until it ends.
    gsqGame.vars[GV_ENM_FLAGS] = GV_ENM_HOLD_BIT;
    // Puts the body back to held and roaming by hand, as the blow before has already sent it into
    // its descent.
    ACTwordRef(a, ENM_MODE) = DKH_HELD, ACTwordRef(a, ENM_STATE) = DKH_ROAM;
    blow(a, 10, 0x400);
    EXPECT_EQ(ACTwordRef(a, ENM_MODE), DKH_FLYING);
    EXPECT_EQ(ACTwordRef(a, ENM_STATE), DKH_DESCEND);
    const Fixed16 z = a->pos[2];
    // The blow turned the mode to flying, but the hold turns it back and leaves the state and
    // timer alone. After 40 frames all 60 are still to run, so the descent begins in full once the
    // bit is cleared.
    run(40);
    EXPECT_EQ(ACTwordRef(a, ENM_MODE), DKH_HELD);
    EXPECT_EQ(ACTwordRef(a, ENM_STATE), DKH_DESCEND);
    EXPECT_EQ(ACTwordRef(a, DKH_TIMER), 60);
    EXPECT_GT(a->pos[2], z) << m;  // kept up by the height keeping
    gsqGame.vars[GV_ENM_FLAGS] = 0;
    events();
    // Shared by both waiting loops: the limit of 600 on the rise also counts the frames spent
    // coming down, and a body that never arrives fails the checks instead of hanging the test.
    int f = 0;
    while (ACTwordRef(a, ENM_MODE) != DKH_DOWN && f < 300) run(1), f++;
    EXPECT_EQ(a->pos[2], 32 * PX) << m;
    EXPECT_EQ(ACTwordRef(a, DKH_TIMER), 180);
    auto all = events();
    EXPECT_EQ(pick(all, "shake").back().args, (std::vector<int32_t>{0, 6}));
    EXPECT_EQ(pick(all, "se").back().args[0], 66);
    run(180);
    EXPECT_EQ(ACTwordRef(a, ENM_MODE), DKH_FLYING);
    EXPECT_EQ(ACTwordRef(a, ENM_STATE), DKH_RISE);
    while (ACTwordRef(a, ENM_STATE) == DKH_RISE && f < 600) run(1), f++;
    // The loop stops on the first frame out of the rise, so the height is caught just after it
    // passes 128 px.
    EXPECT_GE(a->pos[2], 128 * PX) << m;
    EXPECT_LT(a->pos[2], 160 * PX) << m;
    // Empties the lists of bodies, cores and shots before the map goes, so the second pass does
    // not meet the guardian of the first.
    ACTdeleteList(3);
    ACTdeleteList(4);
    ACTdeleteList(5);
    MAPfree();
  }
}

TEST_F(Hover, ACountedCoreBlowSendsItUpAndTheKillShowsNoDigits) {
  ActRecord* a = down();
  ActRecord* c = core(a);
  // Only a blow toward -y counts.
  EXPECT_EQ(blow(c, 7, 0x2000300), 2u);
  EXPECT_EQ(ENMhp(a), 15);
  events();
  EXPECT_EQ(blow(c, 7, 0x1000300), 0u);
  EXPECT_EQ(ENMhp(a), 8);
  EXPECT_EQ(ACTwordRef(a, ENM_MODE), DKH_FLYING);
  EXPECT_EQ(ACTwordRef(a, ENM_STATE), DKH_RISE);
  EXPECT_EQ(pick(events(), "digits")[0].args[0], 7);
  run(1);
  EXPECT_EQ(ACTwordRef(c, ENM_MODE), DKH_CLOSING);
  // Flying, the core takes nothing.
  EXPECT_EQ(blow(c, 7, 0x1000300), 2u);
  EXPECT_EQ(ENMhp(a), 8);

  ActRecord* b = down();
  ActRecord* d = core(b);
  // Power 5 against 5 hit points: the body survives only with more than the damage, so an equal
  // blow kills.
  ENMsetHp(b, 5);
  // A freed record can be used again, so the serial is kept to tell this body from a later one at
  // the same address.
  const uint32_t serial = ACTserial(b);
  events();
  EXPECT_EQ(blow(d, 5, 0x1000300), 0u);
  // ENMdekuCoreBlow clears the result only when it shows digits, so a kill without digits leaves
  // the blow's bits standing.
  EXPECT_EQ(d->result, 0x1000300);  // left as it was
  EXPECT_EQ(ENMhp(b), 0);
  EXPECT_EQ(ACTwordRef(b, ENM_MODE), DKH_COLLAPSING);
  EXPECT_EQ(d->kind, 0u);
  auto all = events();
  EXPECT_TRUE(pick(all, "digits").empty());
  EXPECT_EQ(pick(all, "reward")[0].made, b);
  EXPECT_EQ(pick(all, "EFFdust").size(), 30u);
  // Already at 32 px it lands at once without a sound, then collapses over 165 frames.
  run(1);
  all = events();
  EXPECT_EQ(ACTwordRef(b, ENM_STATE), 1);
  EXPECT_EQ(pick(all, "shake").back().args, (std::vector<int32_t>{0, 6}));
  for (const auto& e : pick(all, "se")) EXPECT_NE(e.args[0], 66);
  // The landing took one frame, so these 164 bring the collapse to its count of 164. The frame
  // after them reaches 165 and frees the body.
  run(164);
  EXPECT_TRUE(live(b, serial));
  EXPECT_EQ(ACTwordRef(d, ENM_MODE), DKH_DEAD);
  run(1);
  EXPECT_FALSE(live(b, serial));
}

TEST_F(Hover, SeedsWaitTillAge15AndBurstIntoAPlusOrAnX) {
  const struct {
    int32_t kind;
    // Listed in the order the shots are made. The second row is the first turned by 0x2000, an
    // eighth of a circle, which makes the plus an X.
    uint32_t angles[4];
  } cases[] = {{0, {0xC000, 0, 0x4000, 0x8000}}, {1, {0xE000, 0x2000, 0x6000, 0xA000}}};
  for (const auto& c : cases) {
    ActRecord* s = ENMdekuSeed();
    // At height 0 only the age can hold the burst back: 14 frames give nothing and the 15th gives
    // all four shots.
    enmtest::Field::place(s, 200, 200, 0);  // already on the ground
    ACTwordRef(s, DKH_KIND) = c.kind;
    events();
    run(14);
    EXPECT_TRUE(pick(events(), "ENMdekuSeedShot").empty());
    EXPECT_EQ(s->chr & 0xFFFF, uint32_t(60 + c.kind));
    run(1);
    auto all = events();
    auto shots = pick(all, "ENMdekuSeedShot");
    ASSERT_EQ(shots.size(), 4u);
    EXPECT_EQ(pick(all, "se")[0].args[0], 16);
    for (int k = 0; k < 4; k++) {
      ActRecord* shot = shots[size_t(k)].made;
      EXPECT_EQ(shot->vel[0], MTHcos(c.angles[k]) * 4) << c.kind << " " << k;
      EXPECT_EQ(shot->vel[1], MTHsin(c.angles[k]) * 4);
      EXPECT_EQ(ACTwordRef(shot, DKH_DIRECTION), k);
      EXPECT_EQ(shot->chr & 0xFFFF, uint32_t(63 + c.kind));
    }
    ACTdeleteList(5);
  }
}

TEST_F(Hover, SeedShotsPassWallsAndEndWhereTheGroundRises) {
  map("corridor");  // walls of 128 px all about row 7
  const struct {
    int z;
    bool through;
  } cases[] = {{140, true}, {16, false}};
  // At 140 px the shot is above the 128 px walls and flies on; at 16 px it is below the ground it
  // comes to and ends there.
  for (const auto& c : cases) {
    ActRecord* s = ENMdekuSeedShot();
    enmtest::Field::place(s, 320, 240, c.z);
    s->vel[1] = 4 * PX;  // toward the wall south of the corridor
    const uint32_t serial = ACTserial(s);
    // 12 frames at 4 px carry it 48 px, from y 240 to 288, well past the 270 checked below.
    run(12);
    EXPECT_EQ(live(s, serial), c.through) << c.z;
    if (c.through) {
      EXPECT_GT(s->pos[1], 270 * PX);
    }
    ACTdeleteList(5);
  }
}

TEST_F(Hover, SeedShotsStrikeInsideThePlayersBoxShrunkBy2Px) {
  const struct {
    int dx;
    int32_t kind, k;
    uint32_t bits;
  } cases[] = {{12, 0, 1, 0x2000080}, {-12, 1, 3, 0x9000080}, {13, 0, 0, 0}, {-13, 1, 0, 0}};
  // 12 px to either side still strikes and 13 px misses, which fixes the edge of the box on both
  // sides. The two hits also show that kind and direction together choose the bits.
  for (const auto& c : cases) {
    ActRecord* p = player(200 + c.dx, 200);
    ActRecord* s = ENMdekuSeedShot();
    enmtest::Field::place(s, 200, 200, 10);
    ACTwordRef(s, DKH_KIND) = c.kind, ACTwordRef(s, DKH_DIRECTION) = c.k;
    enmfield::standInBlows.clear();
    run(1);
    if (c.bits) {
      ASSERT_EQ(enmfield::standInBlows.size(), 1u) << c.dx;
      EXPECT_EQ(enmfield::standInBlows[0].bits, c.bits);
      EXPECT_GE(enmfield::standInBlows[0].power, 3);
      EXPECT_LE(enmfield::standInBlows[0].power, 4);
      EXPECT_TRUE(enmtest::actors(5, ENMdekuSeedShotExec).empty());
    } else {
      EXPECT_TRUE(enmfield::standInBlows.empty()) << c.dx;
    }
    // The next case places its own player at another distance, so this one must not stay to be
    // struck in its place.
    ACTdelete(p);
    ACTdeleteList(5);
  }
}

}  // namespace
