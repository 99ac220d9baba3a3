// The Blinker: its vanishing and reappearing, facing, firing and recoil, the push of
// its touch, the hold counter, its handler and its end.
#include "fernel2/enemies/enmblinker.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "fernel2/enemies/enmcrawler.h"
#include "fernel2/enemies/enmframe.h"
#include "fernel2/enemies/enmhopper.h"
#include "fernel2/enemies/enmtesting.h"
#include "fernel2/field/eff.h"
#include "fernel2/field/effspr.h"

namespace {

using enmtest::PX;

// The fixture sends each Blinker through the real spawner, from slot 1 of the map's spawn table,
// so the spawn settings are tested along with the modes.
struct Blinker : enmtest::Field {
  ActRecord* blinker(int x, int y, uint32_t code = 0x0600) {
    mapSpawnSlots[1] = code;
    Fixed16 at[3] = {x * PX, y * PX, 0};
    ActRecord* a = ENMspawn(1, at, 2);
    EXPECT_NE(a, nullptr);
    return a;
  }
  // Standing, with `timer` frames left before it vanishes.
  ActRecord* standing(int x, int y, int32_t timer) {
    // A fresh Blinker has animation bits 4 and vanishes in its first frame. Overwriting its timer
    // and clearing those bits together puts it into an ordinary standing phase.
    ActRecord* a = blinker(x, y);
    ACTwordRef(a, ENM_TIMER_B) = timer;
    ACTwordRef(a, ENM_ANIM_BITS) = 0;
    return a;
  }
  static int shadowsOf(const ActRecord* a) {
    int n = 0;
    // Shadows are matched by the parent address, so one cast by the player or another actor in
    // list 5 is not counted.
    for (ActRecord* s : enmtest::actors(5, EFFshadowExec)) n += s->parent == ACTaddr(a);
    return n;
  }
};

TEST_F(Blinker, VanishesAtOnceAndShowsItselfNearHome) {
  player(600, 500);
  ActRecord* a = blinker(300, 300, 0x0630);
  EXPECT_EQ(a->exec, SPCfuncId(ENMblinkerExec));
  EXPECT_EQ(a->onDamage, SPCfuncId(ENMblinkerHit));
  EXPECT_EQ(a->vulnMask, 0x1FFFD0u);
  EXPECT_EQ(a->size[2], 80);
  EXPECT_EQ(ACTwordRef(a, ENM_ANIM_BITS), 4);
  EXPECT_EQ(ACTwordRef(a, 108), 300 * PX);
  frames(1);
  EXPECT_EQ(ACTwordRef(a, ENM_MODE), BLINK_VANISHED);
  EXPECT_EQ(a->flags & ACT_DRAWN, 0u);
  EXPECT_EQ(a->kind & 0x3FFF0000, 0u);
  // The 16 puffs are spread over lists 4 to 6, so the three counts have to be added.
  EXPECT_EQ(enmtest::actors(5, EFFpuffRiseExec).size() + enmtest::actors(6, EFFpuffRiseExec).size() +
                enmtest::actors(4, EFFpuffRiseExec).size(),
            16u);
  const int32_t left = ACTwordRef(a, ENM_TIMER_B);
  EXPECT_GE(left, 119);
  EXPECT_LE(left, 178);
  int n = 0;
  // Each frame takes one from the timer, so the frames waited must equal the value read above. The
  // cap of 300 makes a Blinker that stays vanished fail the test instead of hanging it.
  while (ACTwordRef(a, ENM_MODE) == BLINK_VANISHED && n < 300) {
    EXPECT_EQ(shadowsOf(a), 0);
    frames(1), n++;
  }
  EXPECT_EQ(n, left);
  EXPECT_EQ(ACTwordRef(a, ENM_MODE), BLINK_STANDING);
  EXPECT_EQ(ACTwordRef(a, ENM_TIMER_B), 120);
  EXPECT_NE(a->flags & ACT_DRAWN, 0u);
  EXPECT_EQ(a->kind & 0x20000, 0x20000u);
  EXPECT_LE(std::abs(a->pos[0] - 300 * PX), 161 * PX);
  EXPECT_LE(std::abs(a->pos[1] - 300 * PX), 161 * PX);
  EXPECT_EQ(shadowsOf(a), 1);
}

TEST_F(Blinker, FacesDecidesAndFiresTwoSpits) {
  ActRecord* p = player(400, 310);
  ActRecord* a = standing(300, 300, 32);
  frames(1);  // 31 left
  // The player is 100 px away in x and only 10 px in y, so x decides and the facing is 1, toward
  // +x.
  EXPECT_EQ(ACTwordRef(a, ENM_FACING), 1);
  EXPECT_EQ(ACTwordRef(a, ENM_ANIM_BITS), 0);
  frames(1);  // 30: in line within 64 px in y
  EXPECT_EQ(ACTwordRef(a, ENM_ANIM_BITS), 1);
  place(p, 300, 500);  // it keeps its facing from now on
  frames(11);          // 19 left
  EXPECT_EQ(ACTwordRef(a, ENM_FACING), 1);
  EXPECT_TRUE(enmtest::actors(4, ENMhopperSpitExec).empty());
  const Fixed16 x = a->pos[0];
  // Only the Blinker is run here, so both shots still have the position and speed it gave them.
  ENMblinkerExec(a);  // 18: it fires
  auto shots = enmtest::actors(4, ENMhopperSpitExec);
  ASSERT_EQ(shots.size(), 2u);
  EXPECT_EQ(shots[0]->pos[2], a->pos[2] + 64 * PX);
  EXPECT_EQ(shots[1]->pos[2], a->pos[2] + 8 * PX);
  for (ActRecord* s : shots) {
    EXPECT_EQ(s->pos[1], a->pos[1] + 4 * PX);
    EXPECT_EQ(s->vel[0], 4 * PX);
    EXPECT_EQ(s->vel[1], 0);
    EXPECT_EQ(ACTwordRef(s, ENM_FUSE), 60);
  }
  EXPECT_EQ(a->pos[0], x - 8 * PX);  // the recoil
  // The position took the full 8 px, and the knock word was then damped once in the same frame: -8
  // px times 75 / 100 leaves -6 px.
  EXPECT_EQ(ACTwordRef(a, ENM_KNOCK), -8 * PX * 75 / 100);
}

TEST_F(Blinker, HoldsFireWhenThePlayerIsOutOfLine) {
  // The player is 100 px away in y, outside the 64 px band tested when the timer reaches 30.
  player(400, 400);
  ActRecord* a = standing(300, 300, 31);
  frames(1);  // 30
  EXPECT_EQ(ACTwordRef(a, ENM_ANIM_BITS), 0);
  // Twelve more frames bring the timer to 18, the frame in which the shots would have left.
  frames(12);
  EXPECT_TRUE(enmtest::actors(4, ENMhopperSpitExec).empty());
}

TEST_F(Blinker, PushesOnTouchAndNotWhileVanished) {
  ActRecord* p = player(300, 300);
  ActRecord* a = standing(300, 300, 100);
  frames(1);
  ASSERT_EQ(enmtest::playerBlows.size(), 1u);
  EXPECT_EQ(enmtest::playerBlows[0].power, 5);
  // The direction bit is shifted by the facing: facing 1 gives 0x2000000, so the whole word would
  // be 0x2100000.
  EXPECT_EQ(enmtest::playerBlows[0].bits, 0x100000u | 0x1000000u << ACTwordRef(a, ENM_FACING));
  EXPECT_EQ(enmtest::playerBlows[0].extra, 0u);
  enmtest::playerBlows.clear();
  ACTwordRef(a, ENM_TIMER_B) = 1;
  frames(1);
  ASSERT_EQ(ACTwordRef(a, ENM_MODE), BLINK_VANISHED);
  // It is put back onto the player so that the boxes overlap; the absence of a blow then comes
  // from the mode and not from distance.
  a->pos[0] = p->pos[0], a->pos[1] = p->pos[1];
  frames(5);
  EXPECT_TRUE(enmtest::playerBlows.empty());
}

TEST_F(Blinker, FreezesWhileHeld) {
  player(600, 600);
  ActRecord* a = standing(300, 300, 100);
  ACTwordRef(a, ENM_HOLD) = 10;
  a->vel[0] = PX;
  // A hold of 10 freezes nine frames. The tenth brings the counter to 0 and already runs the
  // modes, so the timer drops from 100 to 99 there.
  frames(9);
  EXPECT_EQ(ACTwordRef(a, ENM_TIMER_B), 100);
  EXPECT_EQ(a->pos[0], 300 * PX);
  frames(1);
  EXPECT_EQ(ACTwordRef(a, ENM_TIMER_B), 99);
}

TEST_F(Blinker, TakesPushesAsDamageAndHalvesElementBlows) {
  const struct {
    ActDamageFn hit;
    uint32_t bits, extra;
    int32_t power, damage;
    bool knocked;
  } cases[] = {
      {ENMblinkerHit, 0x2100000, 7, 5, 7, false},   // a push deals its extra word
      {ENMblinkerHit, 0x2100000, 0, 5, 1, false},   // at least 1
      {ENMblinkerHit, 0x200F000, 0, 9, 4, false},   // half of an element blow
      {ENMblinkerHit, 0x20F0000, 0, 9, 4, false},
      {ENMblinkerHit, 0x2000300, 0, 20, 24, true},  // 20 + (20 - 4) / 4
      {ENMcrawlerHit, 0x200F000, 0, 9, 9, false},   // the crawler's at full power
      {ENMcrawlerHit, 0x20F0000, 0, 9, 9, false},
      {ENMcrawlerHit, 0x2100000, 3, 5, 3, false},
  };
  for (const auto& c : cases) {
    ActRecord* a = standing(300, 300, 100);
    ENMsetHp(a, 100);
    // hitInfo works both ways: it brings the blow's extra word in and takes the outcome out, so it
    // must be set before each handler call.
    a->power = c.power, a->result = int32_t(c.bits), a->hitInfo = c.extra;
    c.hit(a);
    EXPECT_EQ(ENMhp(a), 100 - c.damage) << std::hex << c.bits;
    EXPECT_EQ(ACTwordRef(a, ENM_KNOCK) != 0, c.knocked);
    EXPECT_EQ(a->hitInfo, 0u);
    EXPECT_EQ(a->result, 0);
    ENMsetHp(a, 0);
    // The first blow cleared the result, so the bits are set again to show that a blow at 0 HP
    // leaves them alone.
    a->result = int32_t(c.bits);
    c.hit(a);
    EXPECT_EQ(a->hitInfo, 2u);
    EXPECT_EQ(a->result, int32_t(c.bits));  // nothing done
    ACTdelete(a);
  }
}

TEST_F(Blinker, BurstsIntoDustAtZeroHp) {
  ActRecord* a = standing(300, 300, 100);
  // The freed record may be taken at once by a dust actor, so a live record at this address proves
  // nothing without its serial.
  const uint32_t serial = ACTserial(a);
  ENMsetHp(a, 0);
  frames(1);
  EXPECT_FALSE(ACTisLive(a) && ACTserial(a) == serial);
  size_t dust = 0;
  for (int l = 0; l < 8; l++) dust += enmtest::actors(l, EFFdustBurstExec).size();
  EXPECT_EQ(dust, 16u);
}

TEST_F(Blinker, GoesHomeWhenWalledIn) {
  MAPfree();
  MapLayer walls = fieldtest::flat(40, 20);
  // With the wall bit in every cell no place is free, which forces the fallback to the home
  // position.
  for (auto& c : walls.cells) c = MAPWcell(0, 0, true);
  fieldtest::loadMap(sb, walls);
  ActRecord* a = blinker(300, 300);
  frames(1);
  ACTwordRef(a, ENM_TIMER_B) = 1;
  // It is moved 40 px off home first, as otherwise staying put would look the same as going home.
  a->pos[0] += 40 * PX;
  frames(1);
  EXPECT_EQ(ACTwordRef(a, ENM_MODE), BLINK_STANDING);
  EXPECT_EQ(a->pos[0], 300 * PX);
  EXPECT_EQ(a->pos[1], 300 * PX);
}

}  // namespace
