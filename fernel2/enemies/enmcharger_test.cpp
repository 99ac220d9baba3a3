// The Charger: its decisions and their cooldowns, the charge and strike, the swipe,
// the volley, impatience and the jump slam, the guard and the stagger gauge, the
// beam's placement and its dying.
#include "fernel2/enemies/enmcharger.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <set>
#include <vector>

#include "engine/gsq.h"
#include "engine/mth.h"
#include "fernel2/enemies/enmcaster.h"
#include "fernel2/enemies/enmframe.h"
#include "fernel2/enemies/enmspinner.h"
#include "fernel2/enemies/enmtesting.h"
#include "fernel2/field/eff.h"
#include "fernel2/field/effspr.h"
#include "fernel2/field/ply.h"

namespace {

using enmtest::PX;

// The counter goes back to 0 with the state, so the new state starts at its first frame instead of
// inheriting the old state's count.
void setStateOf(ActRecord* a, int32_t s) { ACTwordRef(a, ENM_STATE) = s, ACTwordRef(a, CHG_COUNTER) = 0; }

// Only family 0x16 gets numbers of its own here; every other family keeps the default Stats.
struct Charger : enmtest::Field {
  Charger() {
    load([](int f, int) {
      enmtest::Stats s;
      if (f == 0x16) s.hp = 400, s.defence = 10, s.attack = 20;
      return s;
    });
  }
  // The family sits in the high byte of the slot's value: 0x1600 in slot 5 makes ENMspawn create
  // family 0x16. DiesOver300Frames reads the live count of that same slot.
  ActRecord* charger(int x = 300, int y = 200, int heading = 0x2000) {
    mapSpawnSlots[5] = 0x1600;
    Fixed16 at[3] = {x * PX, y * PX, 0};
    ActRecord* a = ENMspawn(5, at, heading);
    EXPECT_NE(a, nullptr);
    return a;
  }
  // Calls the hit handler directly and returns the damage shown by the digits it creates. List 5
  // is emptied first, so digits from an earlier blow cannot be mistaken for this one's; -1 means
  // that no digits appeared, which is how a guarded blow shows.
  static int32_t blow(ActRecord* a, uint32_t bits, int32_t power, uint32_t extra = 0) {
    ACTdeleteList(5);
    a->result = int32_t(bits), a->power = power, a->hitInfo = extra;
    ENMchargerHit(a);
    auto d = enmtest::actors(5, EFFdigitsExec);
    if (d.empty()) return -1;
    int32_t v;
    std::memcpy(&v, reinterpret_cast<const uint8_t*>(d.back()) + 260, 4);
    return v;
  }
  // The player's north edge dx, dy px from the Charger's (box half depths 15 and 23).
  ActRecord* playerAt(const ActRecord* a, int dx, int dy) {
    // The 8 is the difference of the half depths. With the Charger at y 200 and dy 64 the player
    // stands at 256, so the north edges are 256 - 15 = 241 and 200 - 23 = 177, 64 apart.
    return player(a->pos[0] / PX + dx, a->pos[1] / PX + dy - 8);
  }
};

// It is spawned facing away from the player, so the heading checked after one frame can only come
// from a decision.
TEST_F(Charger, SpawnsAndDecidesOnItsFirstFrame) {
  player(600, 200);
  ActRecord* a = charger(300, 200, 0x6000);
  EXPECT_EQ(ACTlistOf(a), 4);
  EXPECT_EQ(a->vulnMask, 0x1FFFD0u);
  EXPECT_EQ(a->size[2], 80);
  EXPECT_EQ(ACTwordRef(a, CHG_HEADING), 0x6000);
  frames(1);
  EXPECT_EQ(ACTwordRef(a, CHG_COUNTER), 24);
  EXPECT_EQ(ACTwordRef(a, CHG_HEADING), 0x2000);  // the diagonal toward the player (+x)
  EXPECT_EQ(a->vel[0], MTHcos(0x2000) * 2);
  EXPECT_GE(ACTwordRef(a, CHG_CHARGE_CD), 2);  // not lined up: the charge cooldown is rolled
  EXPECT_LE(ACTwordRef(a, CHG_CHARGE_CD), 3);
}

TEST_F(Charger, ChargesOnlyAtAPlayerLinedUp) {
  // The rows sit on both sides of each limit: 23 px off the line still charges and 24 does not,
  // 191 px of distance does and 192 does not. Facings count 0 to 3 from north through +x, +y and
  // -x.
  struct Case {
    int dx, dy;
    int facing;  // -1 none
  } cases[] = {{0, 64, 2}, {23, 64, 2}, {24, 64, -1}, {0, 191, 2}, {0, 192, -1}, {0, -100, 0},
               {100, 0, 1}, {-150, 10, 3}, {100, 24, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.dx << "," << c.dy);
    ActRecord* a = charger();
    ActRecord* p = playerAt(a, c.dx, c.dy);
    ACTwordRef(a, CHG_VOLLEY_CD) = 5;  // no volley
    ENMchargerExec(a);
    EXPECT_EQ(ACTwordRef(a, ENM_STATE), c.facing >= 0 ? CHG_CHARGE : CHG_WALK);
    if (c.facing >= 0) {
      EXPECT_EQ(ACTwordRef(a, CHG_HEADING), c.facing * 0x4000);
    }
    // Both go before the next row, which spawns a fresh pair at the same place.
    ACTdelete(a), ACTdelete(p);
  }
}

TEST_F(Charger, TheChargeRunsAtThePlayerAndStrikesInFrames2To8) {
  ActRecord* a = charger(300, 200);
  ActRecord* p = playerAt(a, 0, 150);
  frames(1);
  ASSERT_EQ(ACTwordRef(a, ENM_STATE), CHG_CHARGE);
  frames(1);
  EXPECT_EQ(enmtest::actors(5, EFFswirlExec).size(), 25u);
  // With the two frames before, this makes 49 frames without movement; the run starts on the 50th.
  frames(47);
  EXPECT_EQ(a->vel[1], 0);  // the wind-up
  frames(1);
  // Headings count from north but the sine's angle counts from +x, so heading 0x8000 (+y) becomes
  // angle 0x4000. The factor 12 * 31 / 16 is 23.25.
  EXPECT_EQ(a->vel[1], Fixed16(int64_t(MTHsin(0x4000)) * 12 * 31 / 16));
  // The limit of 40 frames makes a charge that never reaches the player fail the next check rather
  // than loop forever.
  int f = 0;
  while (ACTwordRef(a, ENM_STATE) == CHG_CHARGE && f < 40) frames(1), f++;
  ASSERT_EQ(ACTwordRef(a, ENM_STATE), CHG_STRIKE);
  // Keep the player in reach: every frame 2-8 of the strike hits.
  enmtest::playerBlows.clear();
  for (int t = 1; t <= 23; t++) {
    // A blow may move the player and the Charger may move too, so the distance is set again before
    // each frame.
    place(p, a->pos[0] / PX, a->pos[1] / PX + 64);
    frames(1);
  }
  int strikes = 0;
  for (const auto& b : enmtest::playerBlows)
    if (b.bits == (0x4000000u | 0x300)) {
      strikes++;
      EXPECT_GE(b.power, 24);
      EXPECT_LT(b.power, 32);
    }
  // Frames 2 to 8 inclusive are seven. Blows with other bits, such as a mere touch, were left out
  // of the count.
  EXPECT_EQ(strikes, 7);
  frames(1);
  EXPECT_EQ(ACTwordRef(a, ENM_STATE), CHG_WALK);
}

// At 30, 10 the player is also inside the charge's 24 px band, so this expects the swipe to be
// preferred at close range.
TEST_F(Charger, SwipesAPlayerBesideIt) {
  ActRecord* a = charger(300, 200);
  ActRecord* p = playerAt(a, 30, 10);
  frames(1);
  ASSERT_EQ(ACTwordRef(a, ENM_STATE), CHG_SWIPE);
  EXPECT_GE(ACTwordRef(a, CHG_SWIPE_CD), 3);
  EXPECT_LE(ACTwordRef(a, CHG_SWIPE_CD), 6);
  enmtest::playerBlows.clear();
  frames(20);
  int swipes = 0;
  // Bit 0x100000 marks a push by the body, so touches that land during the swing are not counted
  // as swipes.
  for (const auto& b : enmtest::playerBlows) swipes += (b.bits & 0x300) && !(b.bits & 0x100000);
  EXPECT_EQ(swipes, 5);  // frames 16-20
  ACTdelete(p);
  frames(12);
  EXPECT_EQ(ACTwordRef(a, ENM_STATE), CHG_WALK);
}

TEST_F(Charger, FiresAVolleyOfTwelveShots) {
  ActRecord* a = charger(300, 200);
  ActRecord* p = playerAt(a, 120, 120);
  // With the other two attacks cooling down, the volley is the attack left to choose.
  ACTwordRef(a, CHG_CHARGE_CD) = 5, ACTwordRef(a, CHG_SWIPE_CD) = 5;
  frames(1);
  ASSERT_EQ(ACTwordRef(a, ENM_STATE), CHG_VOLLEY);
  std::set<uint32_t> seen;  // by serial: records are used again
  int shots = 0;
  // Counting starts at 2 because the deciding frame above was the first. The player is put back at
  // 420, 312, the spot playerAt chose, so the aim stays the same.
  for (int t = 2; t <= 137; t++) {
    place(p, 420, 312);
    frames(1);
    for (ActRecord* s : enmtest::actors(4, ENMspinnerSprayExec))
      if (seen.insert(ACTserial(s)).second) {
        shots++;
        EXPECT_EQ(ACTwordRef(s, 74), 0x3000000);
      }
    if (ACTwordRef(a, ENM_STATE) != CHG_VOLLEY) break;
  }
  EXPECT_EQ(shots, 12);
  EXPECT_EQ(ACTwordRef(a, ENM_STATE), CHG_WALK);
}

TEST_F(Charger, GuardsWhileWalkingAndCountsTheSameBlowElsewhere) {
  ActRecord* a = charger();
  player(600, 600);
  // Both blows carry the direction bit 0x8000000 and differ only in the kind of attack, so each
  // kind is shown to be guarded.
  for (uint32_t bits : {0x8000080u, 0x8000040u}) {
    setStateOf(a, CHG_WALK);
    const uint16_t hp = ENMhp(a);
    EXPECT_EQ(blow(a, bits, 30), -1);
    EXPECT_EQ(ENMhp(a), hp);
    EXPECT_EQ(ACTwordRef(a, ENM_STATE), CHG_GUARD);
    EXPECT_EQ(ACTwordRef(a, CHG_HEADING), 0x4000);  // struck toward -x: faces +x
  }
  frames(24);
  EXPECT_EQ(ACTwordRef(a, ENM_STATE), CHG_WALK);
  // Only the state changes here; the same bits that were guarded a moment ago must now do damage.
  ACTwordRef(a, ENM_STATE) = CHG_VOLLEY;
  const int32_t d = blow(a, 0x8000080, 30, 7);  // the extra word as the base damage
  EXPECT_GE(d, 10);
  EXPECT_LT(d, 10 + 7);
  // A close blow of 18 or more deals 18-20.
  ACTwordRef(a, ENM_STATE) = CHG_VOLLEY;
  for (int i = 0; i < 10; i++) {
    // Emptied before each of the ten blows, or the gauge would fill and beam it away in the middle
    // of the loop.
    ACTwordRef(a, CHG_STAGGER) = 0;
    const int32_t c = blow(a, 0x8000300, 60);
    EXPECT_GE(c, 18);
    EXPECT_LE(c, 20);
  }
}

TEST_F(Charger, TheStaggerGaugeBeamsItAwayOrIsHalved) {
  ActRecord* a = charger();
  player(600, 600);
  for (int32_t st : {CHG_WALK, CHG_CHARGE, CHG_VOLLEY, CHG_STRIKE, CHG_SWIPE}) {
    setStateOf(a, st);
    ACTwordRef(a, CHG_STAGGER) = 0;
    // Three weak blows are enough to fill the gauge without coming near its 400 hit points.
    for (int i = 0; i < 3; i++) blow(a, 0x8000300, 5);
    const bool away = st == CHG_WALK || st == CHG_CHARGE || st == CHG_VOLLEY;
    EXPECT_EQ(ACTwordRef(a, ENM_STATE), away ? CHG_BEAM : st) << st;
    EXPECT_EQ(ACTwordRef(a, CHG_STAGGER), away ? 0 : 60) << st;
  }
  // With no room anywhere (home below the ground), it comes back at home.
  setStateOf(a, CHG_BEAM);
  ACTwordRef(a, 110) = -100 * PX;
  // Moved off its home first, so that coming back there can be told from never having moved.
  a->pos[0] += 50 * PX;
  frames(48);
  EXPECT_EQ(a->pos[0], ACTwordRef(a, 108));
  EXPECT_EQ(a->pos[1], ACTwordRef(a, 109));
  EXPECT_EQ(a->vulnMask, 0x1FFFD0u);
  frames(16);
  EXPECT_EQ(ACTwordRef(a, ENM_STATE), CHG_WALK);
  EXPECT_EQ(a->scaleX, PX);
}

// Beamed away, it comes back 48 px from the player or about its home, the player
// the likelier the more hit points it has lost.
TEST_F(Charger, TheBeamPlacesItNearThePlayerOrAboutHome) {
  ActRecord* p = player(700, 160);
  int nearPlayer = 0, nearHome = 0;
  for (uint32_t seed = 1; seed <= 12; seed++) {
    ActRecord* a = charger(300, 160);
    // The percentage is damage taken over taken plus left: 9 * 400 = 3600 out of 4000 gives 90.
    ACTwordRef(a, CHG_TAKEN) = 9 * ENMhp(a);  // 90 %: five chances in eight
    setStateOf(a, CHG_BEAM);
    // Seeded after the spawn, so random numbers drawn while spawning cannot change the outcome of
    // a round.
    UTLsrand(seed);
    frames(48);
    // The two places cannot be confused: home is at x 300 and reaches to 556 at most, while 48 px
    // from the player at x 700 is never less than 652.
    const int32_t d = PLYdistance3D(a->pos, p->pos);
    if (d >= 47 && d <= 49) {
      nearPlayer++;
    } else {
      nearHome++;
      EXPECT_LE(std::abs(a->pos[0] - ACTwordRef(a, 108)), 256 * PX);
      EXPECT_LE(std::abs(a->pos[1] - ACTwordRef(a, 109)), 200 * PX);
    }
    ACTdelete(a);
  }
  EXPECT_GT(nearPlayer, nearHome);
  EXPECT_GT(nearHome, 0);
}

TEST_F(Charger, GrowsImpatientOnlyPastHalfItsHp) {
  for (bool middle : {false, true}) {
    ActRecord* a = charger(300, 200);
    ActRecord* p = player(800, 200);
    if (middle) ACTwordRef(a, CHG_TAKEN) = ENMhp(a);  // 50 %
    int f = 0;
    bool fired = false;
    for (; f < 400 && !fired; f++) {
      // Set again every frame, the cooldowns never run out, so an attack seen here can come only
      // from impatience.
      ACTwordRef(a, CHG_VOLLEY_CD) = ACTwordRef(a, CHG_CHARGE_CD) = ACTwordRef(a, CHG_SWIPE_CD) = 3;
      frames(1);
      fired = ACTwordRef(a, ENM_STATE) == CHG_VOLLEY || ACTwordRef(a, ENM_STATE) == CHG_SLAM;
      place(p, a->pos[0] / PX + 300, 200);
    }
    EXPECT_EQ(fired, middle);
    if (middle) {
      // The loop adds one after the firing frame before it tests the condition, so 181 means the
      // 181st frame.
      EXPECT_EQ(f, 181);
    }
    ACTdelete(a), ACTdelete(p);
  }
}

TEST_F(Charger, TheJumpSlamLandsARingOf19GroundShots) {
  ActRecord* a = charger();
  player(800, 600);
  ACTwordRef(a, CHG_TAKEN) = ENMhp(a);
  setStateOf(a, CHG_SLAM);
  frames(111);
  EXPECT_TRUE(enmtest::actors(3, ENMcasterGroundShotExec).empty());
  // The landing frame is run by calling the handler itself, so the new shots do not run and still
  // hold the age they were created with.
  ENMchargerExec(a);
  auto shots = enmtest::actors(3, ENMcasterGroundShotExec);
  ASSERT_EQ(shots.size(), 19u);
  EXPECT_EQ(ACTwordRef(shots[0], CST_AGE), 1200);
  ENMcasterGroundShotExec(shots[0]);
  EXPECT_EQ(ACTwordRef(shots[0], CST_AGE), 1);  // replaced on its first frame
  frames(16);
  EXPECT_EQ(ACTwordRef(a, ENM_STATE), CHG_WALK);
}

TEST_F(Charger, DiesOver300Frames) {
  ActRecord* a = charger();
  player(800, 600);
  const uint32_t serial = ACTserial(a);
  ACTwordRef(a, ENM_STATE) = CHG_VOLLEY;
  EXPECT_EQ(blow(a, 0x800F000, 2000), 1000);
  EXPECT_EQ(a->hitInfo, 1u);
  EXPECT_EQ(var(GV_ENM_SLOT_LIVE + 5), 1);
  // The slot still counts as live while it dies. After 209 frames nothing has burst; the 210th
  // hides it and throws the particles, and the 300th deletes it.
  frames(209);
  EXPECT_EQ(ACTwordRef(a, ENM_MODE), CHG_DYING);
  EXPECT_TRUE(enmtest::actors(5, EFFbounceParticleExec).empty());
  frames(1);
  EXPECT_EQ(enmtest::actors(5, EFFbounceParticleExec).size(), 96u);
  EXPECT_FALSE(a->flags & ACT_DRAWN);
  frames(89);
  EXPECT_TRUE(ACTisLive(a) && ACTserial(a) == serial);
  frames(1);
  // The serial is compared as well because a deleted record can be used again by another actor.
  EXPECT_FALSE(ACTisLive(a) && ACTserial(a) == serial);
  EXPECT_EQ(var(GV_ENM_SLOT_LIVE + 5), 0);
  // Killed while holding: dying starts at the hold's count.
  a = charger();
  gsqGame.vars[GV_ENM_FLAGS] |= GV_ENM_HOLD_BIT;
  // 320 frames is longer than the whole 300 of dying, so a single frame after the kill is enough
  // to end it.
  frames(320);
  ENMsetHp(a, 0);
  frames(1);
  gsqGame.vars[GV_ENM_FLAGS] &= ~GV_ENM_HOLD_BIT;
  EXPECT_FALSE(ACTisLive(a) && ACTwordRef(a, ENM_MODE) == CHG_DYING);
}

}  // namespace
