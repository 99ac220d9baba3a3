// The Wisp: its spawn and first blink, the drift, the blink's new place, the spray and
// its shots, the contact blow and the halved handler.
#include "fernel2/enemies/enmwisp.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/mth.h"
#include "fernel2/enemies/enmframe.h"
#include "fernel2/enemies/enmtesting.h"
#include "fernel2/field/effspr.h"
#include "fernel2/field/ply.h"
#include "fernel2/gfx/actblend.h"
#include "fernel2/gfx/sfx.h"

namespace {

using enmtest::PX;

// The same word numbers as in enmwisp.cpp, which keeps them to itself; change both together.
constexpr int CHANGE = 77, CHANGES_LEFT = 78, BLINK = 134;

struct Wisp : enmtest::Field {
  ActRecord* wisp(uint32_t code, int x, int y, int facing = 1) {
    // The spawn goes through a map slot and the dispatch table, so the code alone selects the
    // variant, as on a map.
    mapSpawnSlots[3] = code;
    Fixed16 at[3] = {x * PX, y * PX, 0};
    ActRecord* a = ENMspawn(3, at, facing);
    EXPECT_NE(a, nullptr);
    return a;
  }
  // A Wisp drifting with no blink or spray due.
  ActRecord* drifting(int x, int y, int facing = 1) {
    if (!PLYfind()) player(1000, 600);  // far off: no spray
    ActRecord* a = wisp(0x0400, x, y, facing);
    // Each count is far enough off for a test to run some frames undisturbed, and a test then sets
    // the one it is about.
    ACTwordRef(a, BLINK) = 1000, ACTwordRef(a, CHANGES_LEFT) = 5, ACTwordRef(a, CHANGE) = 100;
    return a;
  }
  static int shadowsOf(const ActRecord* a) {
    int n = 0;
    // Shadows are separate actors, tied to their owner by the parent address only.
    for (ActRecord* s : enmtest::actors(5, EFFshadowExec)) n += s->parent == ACTaddr(a);
    return n;
  }
};

TEST_F(Wisp, SpawnsBothKindsAndBlinksAtOnce) {
  const struct {
    uint32_t code;
    ActExecFn exec;
  } cases[] = {{0x0400, ENMwispExec}, {0x0410, ENMwisp2Exec}, {0x0420, ENMwisp2Exec}};
  // A new Wisp has no direction changes left, so a player in reach would turn the first frame into
  // a spray and hide the blink.
  player(1000, 600);  // far off: no spray
  for (const auto& c : cases) {
    ActRecord* a = wisp(c.code, 200, 200, 2);
    EXPECT_EQ(a->exec, SPCfuncId(c.exec)) << c.code;
    EXPECT_EQ(a->onDamage, SPCfuncId(ENMwispHit));
    EXPECT_EQ(a->draw, SPCfuncId<ActDrawFn>(ACTdrawAdd));
    EXPECT_EQ(a->blend, 255);
    EXPECT_EQ(a->scaleX, PX);
    EXPECT_EQ(a->chr, ChrNo(23u << 16));
    EXPECT_EQ(a->vulnMask, 0x1FFFD0u);
    EXPECT_EQ(a->size[2], 64);
    // Words 108 to 110 hold home, which later tests move to send the Wisp back.
    EXPECT_EQ(ACTwordRef(a, 108), 200 * PX);
    EXPECT_EQ(ACTwordRef(a, 109), 200 * PX);
    EXPECT_EQ(ACTwordRef(a, ENM_FACING), 2);
    ENMwispExec(a);
    EXPECT_EQ(ACTwordRef(a, ENM_MODE), WISP_BLINK);
    EXPECT_GE(ACTwordRef(a, BLINK), 600);
    EXPECT_LE(ACTwordRef(a, BLINK), 719);
    ACTdelete(a);
  }
  mapSpawnSlots[3] = 0x0430;  // no such Wisp
  Fixed16 at[3] = {0, 0, 0};
  EXPECT_EQ(ENMspawn(3, at, 0), nullptr);
}

TEST_F(Wisp, DriftsWithAPulseAndTurnsHome) {
  ActRecord* a = drifting(300, 300, 1);
  ACTwordRef(a, ENM_TIMER_A) = 0, ACTwordRef(a, ENM_TIMER_B) = 0x8000;  // the cosines cancel
  ACTwordRef(a, ENM_PHASE) = 0x10000 - 701;                     // folded phase 0: no wobble in y
  ENMwispExec(a);
  // Cancelled cosines leave the middle of the pulse: 128 * 224 / 256 + 32 = 144.
  EXPECT_EQ(a->blend, 0x20000 / 4 / 256 * 224 / 256 + 32);
  EXPECT_EQ(ACTwordRef(a, ENM_TIMER_A), 900 - 1);  // advanced, then lowered with the first timer
  EXPECT_EQ(ACTwordRef(a, ENM_TIMER_B), 0x8000 + 550);
  // The brightness uses the angles before their step, the speed those after it.
  const int32_t s = (MTHcos(0x8000 + 550) + MTHcos(900) + 0x30000) / 4;
  EXPECT_EQ(a->vel[0], s + MTHcos(0) / 4);
  EXPECT_EQ(a->vel[1], MTHsin(0) / 4);
  int32_t lo = 256, hi = 0;
  for (int f = 0; f < 200; f++) {
    ENMwispExec(a);
    lo = std::min(lo, a->blend), hi = std::max(hi, a->blend);
    // The limit is the top drift speed of 1.25 px plus the quarter pixel of the wobble.
    EXPECT_LE(std::abs(a->vel[0]), 0x14000 + 0x4000);
  }
  // The 200 frames span more than one period of either cosine, so the pulse comes near both its
  // ends.
  EXPECT_GE(lo, 32);
  EXPECT_LE(hi, 256);
  EXPECT_LT(lo, 100);
  EXPECT_GT(hi, 200);

  // A change of direction every 128-192 frames; one far from home turns back.
  const int homeward[4] = {1, 3, 2, 0};
  for (int i = 0; i < 4; i++) {
    // A count of 1 is lowered to 0 in the same frame, so the new direction is picked at once.
    ACTwordRef(a, CHANGE) = 1;
    // Home is moved instead of the Wisp. In the first case it lies 170 px to the right, beyond the
    // limit of 160, so facing 1 is due whatever the random pick was.
    ACTwordRef(a, 108) = a->pos[0] + (i == 0 ? 170 : i == 1 ? -170 : 0) * PX;
    ACTwordRef(a, 109) = a->pos[1] + (i == 2 ? 170 : i == 3 ? -170 : 0) * PX;
    const int32_t left = ACTwordRef(a, CHANGES_LEFT);
    ENMwispExec(a);
    const int32_t next = ACTwordRef(a, CHANGE);
    EXPECT_TRUE(next == 128 || next == 160 || next == 192) << next;
    EXPECT_EQ(ACTwordRef(a, ENM_FACING), homeward[i]);
    EXPECT_EQ(ACTwordRef(a, CHANGES_LEFT), left - 1);
  }
  // The puff: word 77 at 1 mod 40 lifts it.
  ACTwordRef(a, CHANGE) = 42;
  // The count is lowered before it is tested: 42 becomes 41, and 41 mod 40 is 1.
  a->vel[2] = 0;
  ENMwispExec(a);
  EXPECT_GE(a->vel[2], 0);
  EXPECT_LT(a->vel[2], 64 << 11);
}

TEST_F(Wisp, TurnsAndBlinksSoonerWhereTheGroundChanges) {
  // Heading right, its box reaches the step up in a frame.
  ActRecord* a = drifting(enmtest::STEP_COLUMN * 32 - 16, 300, 1);
  ACTwordRef(a, BLINK) = 100;
  // Both cosines near their peak give almost the full 1.25 px a frame, enough to bring the box
  // over the edge in a single step.
  ACTwordRef(a, ENM_TIMER_A) = ACTwordRef(a, ENM_TIMER_B) = 0;
  ENMwispExec(a);
  EXPECT_EQ(ACTwordRef(a, CHANGE), 0);  // a new direction in the next frame
  // The edge takes 60 off and the normal countdown 1 more, so 39 remain.
  EXPECT_EQ(ACTwordRef(a, BLINK), 100 - 60 - 1);
  ENMwispExec(a);
  // The spent count is acted on one frame later, and that change of direction is one of the five.
  EXPECT_EQ(ACTwordRef(a, CHANGES_LEFT), 4);
}

TEST_F(Wisp, BlinksOutOfPhaseAndShowsItselfNearHome) {
  ActRecord* p = player(200, 200);
  ActRecord* a = wisp(0x0400, 200, 200);
  const uint32_t kind = a->kind;
  ASSERT_NE(kind, 0u);
  // The player stands inside the reach of a spray, which would otherwise take the place of the
  // blink.
  ACTwordRef(a, CHANGES_LEFT) = 5;  // no spray
  frames(1);
  ASSERT_EQ(ACTwordRef(a, ENM_MODE), WISP_BLINK);
  // The switch to the blink left the mode timer at 0, and each frame adds 1 before the blink looks
  // at it.
  frames(19);  // modeTimer 19
  // After 19 steps of an eighth about 8 % of the width is left, while the height has come to about
  // 2.8 times normal.
  EXPECT_LT(a->scaleX, PX / 4);
  EXPECT_GT(a->scaleY, 2 * PX);
  EXPECT_LT(a->blend, 255 * 9 / 10);
  EXPECT_NE(a->attr & ATTR_SCALED, 0u);
  frames(5);  // 24
  EXPECT_EQ(a->kind, 0u);
  EXPECT_EQ(uint32_t(ACTwordRef(a, WISP_KIND_SAVED)), kind);
  // Up to frame 24 the Wisp still had its kind and could strike the player, so those blows are
  // dropped first.
  enmtest::playerBlows.clear();
  for (int t = 25; t < 96; t++) {
    frames(1);
    EXPECT_EQ(a->kind, 0u);
    EXPECT_EQ(shadowsOf(a), 0) << t;
  }
  EXPECT_TRUE(enmtest::playerBlows.empty());  // the player stands inside it all along
  frames(1);  // 96: a new place within 80 px of home, 32 px over the ground
  EXPECT_EQ(a->kind, kind);
  EXPECT_NE(a->flags & ACT_DRAWN, 0u);
  // The new place is at most 80 px off on each axis; the rest allows for the move made in the same
  // frame.
  EXPECT_LE(std::abs(a->pos[0] - 200 * PX), 82 * PX);  // and a frame's drift
  EXPECT_LE(std::abs(a->pos[1] - 200 * PX), 82 * PX);
  // It is set 32 px over the ground and then moves once, hence the lower limit.
  EXPECT_GT(a->pos[2], 28 * PX);
  EXPECT_GT(sfxSeGuards[23].frames, 0u);
  // The last step sets the scale outright, which is why it can be compared exactly.
  frames(8);  // 104
  EXPECT_EQ(ACTwordRef(a, ENM_MODE), WISP_FLOAT);
  EXPECT_EQ(a->scaleX, PX);
  EXPECT_EQ(a->attr & ATTR_SCALED, 0u);
  (void)p;
}

TEST_F(Wisp, FallsBackHomeOnRaisedGround) {
  MAPfree();
  MapLayer raised = fieldtest::flat(40, 20);
  // With no cell at the base level, all the tries for a new place fail and home is the only way
  // out.
  for (auto& c : raised.cells) c = MAPWcell(1);
  fieldtest::loadMap(sb, raised);
  ActRecord* a = wisp(0x0400, 300, 300);
  a->pos[2] = 64 * PX;
  ACTwordRef(a, 110) = 64 * PX;
  ACTwordRef(a, CHANGES_LEFT) = 5;
  // The timer is raised to 96 on entry, the frame in which the new place is chosen.
  ACTwordRef(a, ENM_MODE) = WISP_BLINK, ACTwordRef(a, ENM_MODE_TIMER) = 95, ACTwordRef(a, BLINK) = 700;
  // Moved off home first, or standing still would pass the test too.
  a->pos[0] += 50 * PX;
  ENMwispExec(a);
  EXPECT_EQ(a->pos[0], 300 * PX);
  EXPECT_EQ(a->pos[1], 300 * PX);
}

TEST_F(Wisp, SpraysRisingShotsAtAnAlignedPlayer) {
  const struct {
    uint32_t code;
    ActExecFn shot;
    uint32_t element;
  } cases[] = {{0x0400, ENMwispShotExec, 0x2000}, {0x0410, ENMwisp2ShotExec, 0x1000}};
  for (const auto& c : cases) {
    ActRecord* p = player(300, 350);  // right below it
    ActRecord* a = wisp(c.code, 300, 300, 0);
    // The count of direction changes is left at 0 from the spawn, so the spray is allowed in the
    // first frame.
    ACTwordRef(a, BLINK) = 1000, ACTwordRef(a, CHANGE) = 100;
    frames(1);
    ASSERT_EQ(ACTwordRef(a, ENM_MODE), WISP_SPRAY);
    EXPECT_EQ(ACTwordRef(a, ENM_FACING), 2);  // toward the player
    EXPECT_GE(ACTwordRef(a, CHANGES_LEFT), 2);
    EXPECT_LE(ACTwordRef(a, CHANGES_LEFT), 4);
    // The facing is fixed when the spray begins, so moving the player away neither turns nor ends
    // it.
    place(p, 600, 350);  // out of the way of the shots
    frames(59);          // modeTimer 59
    // The first shot leaves at frame 60, not before.
    EXPECT_TRUE(enmtest::actors(5, c.shot).empty());
    frames(1);
    auto shots = enmtest::actors(5, c.shot);
    ASSERT_EQ(shots.size(), 1u);
    ActRecord* s = shots[0];
    EXPECT_EQ(s->scaleX, PX / 2 + 0x400);  // it has flown one frame
    EXPECT_EQ(s->size[2], 16);
    EXPECT_EQ(ACTwordRef(s, ENM_FACING), 2);
    int total = 1;
    Fixed16 vz = s->vel[2];
    // The record may be reused once the shot has gone, so its serial tells whether it is still the
    // same one.
    const uint32_t serial = ACTserial(s);
    for (int t = 61; t <= 160; t++) {
      const size_t before = enmtest::actors(5, c.shot).size();
      frames(1);
      if (ACTisLive(s) && ACTserial(s) == serial) {
        EXPECT_GT(s->vel[2], vz);
        vz = s->vel[2];
      }
      auto now = enmtest::actors(5, c.shot);
      // A longer list means a new shot. At equal length one may have ended while another was
      // added, which shows as a different last entry.
      if (now.size() > before || (now.size() == before && !now.empty() && now.back() != shots.back())) total++;
      shots = now;
    }
    // A shot every 2-4 frames over the last 100 frames; the exact number is random.
    EXPECT_GE(total, 25);
    EXPECT_LE(total, 50);
    EXPECT_EQ(ACTwordRef(a, ENM_MODE), WISP_PAUSE);
    // A shot that meets the player strikes with its element.
    enmtest::playerBlows.clear();
    ActRecord* last = shots.back();
    // The shot moves before it looks for the player, so its speed is cleared to keep it in place.
    for (int i = 0; i < 3; i++) last->pos[i] = p->pos[i], last->vel[i] = 0;
    c.shot(last);
    ASSERT_FALSE(enmtest::playerBlows.empty());
    const enmtest::Blow& b = enmtest::playerBlows[0];
    // The power is 448 to 572 divided by 128, so no other value can occur.
    EXPECT_TRUE(b.power == 3 || b.power == 4) << b.power;
    EXPECT_EQ(b.bits & 0xFFFF, c.element);
    ACTfreeLists(2, 5);
  }
}

TEST_F(Wisp, ShotsLiveFortyFrames) {
  ActRecord* a = drifting(300, 300, 0);
  // The timer steps to 60 and the shared word, here the wait for the next shot, is already 0, so
  // the first frame fires.
  ACTwordRef(a, ENM_MODE) = WISP_SPRAY, ACTwordRef(a, ENM_MODE_TIMER) = 59, ACTwordRef(a, BLINK) = 0;
  ENMwispExec(a);
  auto shots = enmtest::actors(5, ENMwispShotExec);
  ASSERT_EQ(shots.size(), 1u);
  ActRecord* s = shots[0];
  // The Wisp's own step is taken back to find where it stood when it fired.
  EXPECT_EQ(s->pos[1], a->pos[1] - a->vel[1] - 32 * PX);  // placed before the Wisp moved
  const uint32_t serial = ACTserial(s);
  int n = 0;
  while (ACTisLive(s) && ACTserial(s) == serial && n < 60) ENMwispShotExec(s), n++;
  // The cels last 40 frames; the call after them meets the end mark and deletes the shot.
  EXPECT_EQ(n, 41);
}

TEST_F(Wisp, StrikesAtFullPowerAndStillWhenHurt) {
  ActRecord* p = player(300, 300);
  ActRecord* a = drifting(300, 300, 1);
  frames(1);
  ASSERT_FALSE(enmtest::playerBlows.empty());
  // Facing 1 gives direction bit 0x2000000, joined with the contact bits 0x300.
  EXPECT_EQ(enmtest::playerBlows[0].bits, 0x2000300u);
  EXPECT_GE(enmtest::playerBlows[0].power, 7);
  enmtest::playerBlows.clear();
  ACTwordRef(a, ENM_FLINCH) = 10;
  // A spray is set by hand along with the flinch, so a single frame shows both the break-off and
  // the weaker blow.
  ACTwordRef(a, ENM_MODE) = WISP_SPRAY;
  frames(1);
  EXPECT_EQ(ACTwordRef(a, ENM_MODE), WISP_FLOAT);  // the hurt breaks off a spray
  ASSERT_FALSE(enmtest::playerBlows.empty());
  // The hurt blow has a fixed power, without the random part or the attack value.
  EXPECT_EQ(enmtest::playerBlows[0].power, 4);
  EXPECT_EQ(enmtest::playerBlows[0].bits & 0x300, 0x300u);
  (void)p;
}

TEST_F(Wisp, TakesHalvedBlows) {
  const struct {
    uint32_t bits, extra;
    int32_t power, damage;
  } cases[] = {
      {0x2000300, 4, 20, 11},   // 20 / 2 + 1
      {0x2000300, 0, 20, 13},   // (20 + 16 / 4) / 2 + 1 against defence 4
      {0x20F0000, 0, 5, 10},    // twice the power
      {0x2000040, 0, 20, 24},   // 20 + 16 / 4
  };
  for (const auto& c : cases) {
    // Each case gets a fresh Wisp, so no flinch or other effect of an earlier blow carries over.
    ActRecord* a = drifting(300, 300);
    ENMsetHp(a, 100);
    a->power = c.power, a->result = int32_t(c.bits), a->hitInfo = c.extra;
    ENMwispHit(a);
    EXPECT_EQ(ENMhp(a), 100 - c.damage) << std::hex << c.bits;
    // The handler uses up the extra bits, so they cannot count toward the next blow.
    EXPECT_EQ(a->hitInfo, 0u);
    ACTdelete(a);
  }
}

}  // namespace
