// The Dropper: its waypoints about home, the steering, the bob, the dive and the climb,
// its facing and its contact blow.
#include "fernel2/enemies/enmdropper.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "fernel2/enemies/enmframe.h"
#include "fernel2/enemies/enmharness.h"
#include "fernel2/enemies/enmhopper.h"
#include "fernel2/enemies/enmtesting.h"
#include "fernel2/field/map.h"
#include "fernel2/gfx/sfx.h"

namespace {

using enmtest::PX;
using enmtest::Harness;

// Droppers go into slot 1. The waypoint helper points straight at the actor's words, so a test can
// redirect the flight as well as read it.
struct Dropper : enmtest::Field {
  ActRecord* dropper(int x, int y, int z = 0, uint32_t code = 0x0100) { return spawn(1, code, x, y, z); }
  static Fixed16* waypoint(ActRecord* a) { return reinterpret_cast<Fixed16*>(&ACTwordRef(a, 77)); }
};

// The four codes differ only in the variant digit, and the same box, list, handler and starting
// mode are expected of each.
TEST_F(Dropper, SpawnsForEveryVariantWithHomeAsItsWaypoint) {
  for (uint32_t code : {0x0100u, 0x0110u, 0x0120u, 0x0130u}) {
    ActRecord* a = dropper(200, 150, 8, code);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->exec, SPCfuncId(ENMdropperExec));
    EXPECT_EQ(a->onDamage, SPCfuncId(ENMbasicHit));
    EXPECT_EQ(a->vulnMask, 0x1FFFD0u);
    EXPECT_EQ(ACTlistOf(a), 4);
    EXPECT_EQ(a->size[2], 48);
    EXPECT_EQ(ACTwordRef(a, 108), 200 * PX);
    EXPECT_EQ(ACTwordRef(a, 110), 8 * PX);
    EXPECT_EQ(waypoint(a)[0], 200 * PX);
    EXPECT_EQ(waypoint(a)[1], 150 * PX);
    EXPECT_EQ(ACTwordRef(a, ENM_MODE), DROP_PATROL);
    ACTdelete(a);
  }
}

TEST_F(Dropper, ChoosesWaypointsNearHomeInsideTheMapAndOffWalls) {
  // The player stands far beyond the 64 px dive reach, so patrol is not interrupted.
  player(1200, 600);
  struct Case {
    const char* name;
    int x, y;
    bool corridor;
  } cases[] = {{"open ground", 300, 300, false}, {"the map's corner", 70, 70, false}, {"a walled corridor", 303, 318, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.corridor) {
      MapLayer l = fieldtest::flat(40, 20);
      // Cell (9, 9) covers pixels 288 to 319 on both axes and is the one cell without a wall, so a
      // shifted box meets a wall and home has to stay.
      for (auto& cell : l.cells) cell = MAPWcell(2, 0, true);
      l.cells[size_t(9) * 40 + 9] = MAPWcell(0);  // just the Dropper's own box fits
      fieldtest::loadMap(sb, l);
    }
    ActRecord* a = dropper(c.x, c.y);
    int changes = 0;
    Fixed16 last[2] = {waypoint(a)[0], waypoint(a)[1]};
    // The run is more than four times the 480 frames after which a waypoint goes stale.
    for (int f = 0; f < 2000; f++) {
      frames(1);
      if (waypoint(a)[0] == last[0] && waypoint(a)[1] == last[1]) continue;
      changes++;
      last[0] = waypoint(a)[0], last[1] = waypoint(a)[1];
      EXPECT_LE(std::abs(last[0] - c.x * PX), 128 * PX);
      EXPECT_LE(std::abs(last[1] - c.y * PX), 128 * PX);
      // The border test is strict: from the corner's home at 70, an offset of -5 gives 65 and
      // passes, while -6 gives 64 and is refused.
      EXPECT_GT(last[0], 64 * PX);
      EXPECT_GT(last[1], 64 * PX);
    }
    if (c.corridor)
      EXPECT_EQ(changes, 0);
    else
      EXPECT_GT(changes, 3);
    ACTdelete(a);
  }
}

TEST_F(Dropper, SteersAtItsWaypointDoublingInTheSecondHalfOfEach64Frames) {
  player(1200, 600);
  // The timer is raised before patrol reads it, so these starts are seen as 1 and 33, the latter
  // being the first frame of the doubled push.
  for (int32_t timer : {0, 32}) {
    ActRecord* a = dropper(300, 300, 160);
    waypoint(a)[0] = 1000 * PX;  // straight to the right
    ACTwordRef(a, ENM_MODE_TIMER) = timer;
    frames(1);
    EXPECT_EQ(a->vel[0], MTHcos(0) / 16 * (timer ? 2 : 1));
    EXPECT_EQ(a->vel[1], 0);
    // At no more than 2 px a frame the 61 frames cover at most 122 px, so the waypoint 700 px away
    // is neither reached nor replaced.
    for (int f = 0; f < 60; f++) frames(1);
    EXPECT_EQ(a->vel[0], 2 * PX);  // limited
    ACTdelete(a);
  }
}

TEST_F(Dropper, BobsAbout160PixelsAboveTheGround) {
  player(1200, 600);
  ActRecord* a = dropper(300, 300);
  frames(1);
  EXPECT_EQ(a->vel[2], 0x8000);
  // These frames let the fast first rise from the ground die down before the swing is measured.
  frames(300);
  Fixed16 lo = a->pos[2], hi = a->pos[2];
  for (int f = 0; f < 300; f++) {
    frames(1);
    lo = std::min(lo, a->pos[2]), hi = std::max(hi, a->pos[2]);
    // Half a pixel is allowed beyond the limit, since the step back toward the 160 px line is not
    // clamped on that side.
    EXPECT_LE(std::abs(a->vel[2]), 3 * PX + 0x8000);
  }
  EXPECT_LT(lo, 160 * PX);
  EXPECT_GT(hi, 160 * PX);
  EXPECT_GT(lo, 100 * PX);
  EXPECT_LT(hi, 220 * PX);
}

TEST_F(Dropper, TestsForADiveEvery8thFrameAndCoolsDownFor300) {
  struct Case {
    const char* name;
    int px, height, timerA;
    // The players stand 10 or 70 px aside, against a reach of 64. The bob moves the Dropper 3 px
    // before the test, so 200 becomes 197, still above 128, and 120 becomes 123, still below. A
    // cooldown of 10 has fallen to 7 by then.
    bool dives;
  } cases[] = {{"below it", 310, 200, 0, true},
               {"64 px aside", 370, 200, 0, false},
               {"only 120 px above", 310, 120, 0, false},
               {"cooling down", 310, 200, 10, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ActRecord* p = player(c.px, 300);
    ActRecord* a = dropper(300, 300, c.height);
    ACTwordRef(a, ENM_MODE_TIMER) = 4;
    ACTwordRef(a, ENM_TIMER_A) = c.timerA;
    // Clearing the guard makes a later nonzero count proof that this case played the cry.
    sfxSeGuards[81].frames = 0;
    frames(3);  // 5, 6, 7: no test
    EXPECT_EQ(ACTwordRef(a, ENM_MODE), DROP_PATROL);
    frames(1);
    EXPECT_EQ(ACTwordRef(a, ENM_MODE) == DROP_DIVE, c.dives);
    if (c.dives) {
      EXPECT_EQ(ACTwordRef(a, ENM_MODE_TIMER), 0);
      EXPECT_EQ(ACTwordRef(a, ENM_TIMER_A), 299);  // lowered in the same frame
      EXPECT_GT(sfxSeGuards[81].frames, 0u);
    }
    ACTdelete(a), ACTdelete(p);
  }
}

TEST_F(Dropper, BrakesFor26FramesThenFallsAndClimbsBack) {
  ActRecord* p = player(300, 300);
  ActRecord* a = dropper(300, 300, 200);
  // The mode is forced with the timer still at 0, so the braking runs its full length.
  ACTwordRef(a, ENM_MODE) = DROP_DIVE;
  a->vel[0] = PX;
  frames(1);
  EXPECT_EQ(a->vel[0], PX * 80 / 100);
  EXPECT_EQ(ACTwordRef(a, ENM_ANIM_BITS), 1);
  frames(24);  // modeTimer 25: still braking
  EXPECT_EQ(a->vel[2], 0);
  // This is frame 26, the first that no longer brakes.
  frames(1);
  EXPECT_EQ(a->vel[2], -0x8000);
  frames(1);
  EXPECT_EQ(a->vel[2], -0x10000);
  // The frames run so far are 1 + 24 + 1 + 1 = 27, so f goes on counting from the start of the
  // dive.
  int f = 27;
  while (ACTwordRef(a, ENM_MODE) == DROP_DIVE && f < 100) frames(1), f++;
  EXPECT_LT(f, 90);  // stopped near the ground
  EXPECT_EQ(ACTwordRef(a, ENM_MODE), DROP_CLIMB);
  EXPECT_EQ(a->vel[0], 0);
  EXPECT_LE(a->pos[2], 32 * PX);
  // With no player the frame's target becomes the Dropper itself, which ENMcontactBlow refuses to
  // strike.
  ACTdelete(p);
  // Climbing: still for 15 frames, then a quarter pixel more each frame up to 192 px.
  frames(14);
  EXPECT_EQ(a->vel[2], 0);
  frames(1);
  EXPECT_EQ(a->vel[2], PX / 4);
  EXPECT_EQ(ACTwordRef(a, ENM_ANIM_BITS), 4);
  f = 0;
  while (ACTwordRef(a, ENM_MODE) == DROP_CLIMB && f < 300) frames(1), f++;
  EXPECT_EQ(ACTwordRef(a, ENM_MODE), DROP_PATROL);
  // The climb ends above the cruising height, so patrol begins by bobbing down.
  EXPECT_GT(a->pos[2], 192 * PX);
  EXPECT_EQ(a->vel[2], 0);
}

TEST_F(Dropper, ADiveThatNeverNearsTheGroundStopsAfter90Frames) {
  player(1200, 600);
  ActRecord* a = dropper(300, 300, 3000);
  ACTwordRef(a, ENM_MODE) = DROP_DIVE;
  int f = 0;
  while (ACTwordRef(a, ENM_MODE) == DROP_DIVE && f < 200) frames(1), f++;
  EXPECT_EQ(f, 90);
  // Falling frames 26 to 89 add up to 1040 px even without a terminal speed, so it stays far above
  // the ground.
  EXPECT_GT(a->pos[2], 1000 * PX);
  EXPECT_GE(a->vel[2], -0x100000);
}

TEST_F(Dropper, AHitWhileClimbingSendsItBackIntoTheDivePastTheBraking) {
  player(1200, 600);
  ActRecord* a = dropper(300, 300, 100);
  ACTwordRef(a, ENM_MODE) = DROP_CLIMB;
  // A timer of 40 is already past the 26 braking frames; the hit changes the mode but leaves the
  // timer running.
  ACTwordRef(a, ENM_MODE_TIMER) = 40;
  a->result = 0x1000300, a->power = 1;
  ENMbasicHit(a);
  frames(1);
  EXPECT_EQ(ACTwordRef(a, ENM_MODE), DROP_DIVE);
  // The climb wrote 4 earlier in this frame, and the flinch step replaced it.
  EXPECT_EQ(ACTwordRef(a, ENM_ANIM_BITS), 0x10);
  frames(1);
  EXPECT_EQ(ACTwordRef(a, ENM_MODE_TIMER), 42);
  EXPECT_LT(a->vel[2], 0);  // falling at once
}

TEST_F(Dropper, FacesThePlayerByTheHalfDepthRuleAndHurtsByContact) {
  ActRecord* p = player(310, 320, 0);
  // The aim point lies at y 320 - 32 = 288, on the other side of the Dropper's 300 from the
  // player's own 320, so the two facings must differ.
  p->size[1] = 47;
  ActRecord* a = dropper(300, 300, 0);
  const Fixed16 at[3] = {p->pos[0], p->pos[1] + (15 - 47) * PX, 0};
  frames(1);
  EXPECT_EQ(ACTwordRef(a, ENM_FACING), ENMfacingOf(ENMangleTo(a->pos, at)));
  EXPECT_NE(ACTwordRef(a, ENM_FACING), ENMfacingOf(ENMangleTo(a->pos, p->pos)));
  // Patrolling, it hurts by touch at full power; flinching, it pushes with power 2.
  ASSERT_FALSE(enmtest::playerBlows.empty());
  EXPECT_EQ(ACTwordRef(a, ENM_MODE), DROP_PATROL);
  EXPECT_EQ(enmtest::playerBlows[0].bits & 0xFFFF, 0x300u);
  // The lowest roll with an attack of 8 gives 112 * 8 / 128 = 7.
  EXPECT_GE(enmtest::playerBlows[0].power, 7);
  enmtest::playerBlows.clear();
  ACTwordRef(a, ENM_FLINCH) = 10;
  frames(1);
  ASSERT_EQ(enmtest::playerBlows.size(), 1u);
  EXPECT_EQ(enmtest::playerBlows[0].power, 2);
  // The mask drops the direction in the top byte, leaving the push bit alone.
  EXPECT_EQ(enmtest::playerBlows[0].bits & 0xFFFFFF, 0x100000u);
}

// The field's corridor, walls all about but one row: a try is refused unless the box
// fits in the row, so the Dropper keeps home but for a rare waypoint along the row.
TEST_F(Harness, ADropperInTheCorridorKeepsHomeOrTheRow) {
  map("corridor");
  player(600, 240);
  mapSpawnSlots[1] = 0x0100;
  const Fixed16 at[3] = {320 * PX, 255 * PX, 0};  // its box within the corridor's row
  ActRecord* a = ENMspawn(1, at, 0);
  ASSERT_NE(a, nullptr);
  // One more frame makes the waypoint stale, so the first check may choose again at once.
  ACTwordRef(a, 134) = 479;
  int home = 0;
  for (int f = 0; f < 1000; f++) {
    run(1);
    const Fixed16 x = ACTwordRef(a, 77), y = ACTwordRef(a, 78);
    // Counts the frames spent with home as the waypoint; a try that fits along the row lowers it.
    home += x == 320 * PX && y == 255 * PX;
    ASSERT_TRUE(y == 254 * PX || y == 255 * PX) << f;
    ASSERT_LE(std::abs(x - 320 * PX), 128 * PX);
  }
  EXPECT_GT(home, 100);
}

}  // namespace
