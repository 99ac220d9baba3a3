// The Hopper: its spawn, dormancy, the spit and its shot, the three grabs, the
// bomber's fuse and death.
#include "fernel2/enemies/enmhopper.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "fernel2/enemies/enmexpl.h"
#include "fernel2/enemies/enmframe.h"
#include "fernel2/enemies/enmtesting.h"
#include "fernel2/field/eff.h"
#include "fernel2/field/effspr.h"
#include "fernel2/field/itm.h"
#include "fernel2/field/ply.h"
#include "fernel2/gfx/actblend.h"
#include "fernel2/gfx/sfx.h"

namespace {

using enmtest::PX;

// Fixture for the tests below. Enemies are spawned through ENMspawn and its slot codes, not
// through the spawn functions directly, so the dispatch and the live counts are exercised too.
struct Hopper : enmtest::Field {
  // A Hopper of `code` spawned from slot 2 at (x, y) pixels, facing `facing`.
  ActRecord* hopper(uint32_t code, int x, int y, int facing = 1) {
    // The tests read the count of slot 2 in GV_ENM_SLOT_LIVE + 2, so the slot here and the index
    // there must agree.
    mapSpawnSlots[2] = code;
    Fixed16 at[3] = {x * PX, y * PX, 0};
    ActRecord* a = ENMspawn(2, at, facing);
    EXPECT_NE(a, nullptr);
    return a;
  }
  // Sets the phase so that the next frame's folded phase is p (0-0x7FFF).
  static void phaseFor(ActRecord* a, int32_t p) { ACTwordRef(a, ENM_PHASE) = (p - 701) & 0xFFFF; }
  // A deleted record can be handed out again, for instance to a trail puff, so being live is not
  // enough: the serial taken earlier tells whether it is still the same actor.
  static bool live(ActRecord* a, uint32_t serial) { return ACTisLive(a) && ACTserial(a) == serial; }
};

TEST_F(Hopper, SpawnsItsThreeFormsFromTheDispatchTable) {
  struct Case {
    uint32_t code;
    ActExecFn exec;
    ActDamageFn onDamage;
    uint32_t vulnerable;
  } cases[] = {
      {0x0000, ENMhopperExec, ENMhopperHit, 0x1FFFD0},
      {0x0010, ENMhopperExec, ENMhopperHit, 0x1FFFD0},
      {0x0020, ENMhopperEaterExec, ENMbasicHit, 0xFFFD0},
      {0x0030, ENMhopperBombExec, ENMhopperBombHit, 0xFFFD0},
  };
  int n = 0;
  for (const Case& c : cases) {
    ActRecord* a = hopper(c.code, 100, 100, 3);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->exec, SPCfuncId(c.exec)) << c.code;
    EXPECT_EQ(a->onDamage, SPCfuncId(c.onDamage));
    EXPECT_EQ(a->vulnMask, c.vulnerable);
    EXPECT_EQ(ACTlistOf(a), 4);
    EXPECT_EQ(a->flags, 0x20000000u);
    EXPECT_EQ(a->attr, 0x04030032u);
    EXPECT_EQ(a->chr, ChrNo(22u << 16));
    EXPECT_EQ(ACTwordRef(a, ENM_FACING), 3);
    EXPECT_EQ(a->size[0], 15);
    EXPECT_EQ(a->size[1], 15);
    EXPECT_EQ(a->size[2], 48);
    EXPECT_EQ(ACTwordRef(a, ENM_ANIM_BITS), 4);
    EXPECT_EQ(ACTwordRef(a, ENM_MODE), HOP_DORMANT);
    // The Hoppers of earlier cases are not deleted, so the slot's live count climbs from 1 to 4
    // across the cases.
    EXPECT_EQ(var(GV_ENM_SLOT_LIVE + 2), ++n);
  }
}

TEST_F(Hopper, LiesDormantAndUntouchableUntilThePlayerComesNear) {
  ActRecord* p = player(400, 100);
  ActRecord* a = hopper(0x0000, 100, 100, 2);
  frames(3);
  EXPECT_EQ(ACTwordRef(a, ENM_MODE), HOP_DORMANT);
  EXPECT_EQ(a->vulnMask, 0u);
  EXPECT_EQ(a->chr & 0xFFFF, 8u * 2 + 7);  // cel 7 of its facing
  EXPECT_EQ(a->pos[0], 100 * PX);
  // 120 px is within the wake distance of 128, while the 300 px before was not.
  place(p, 220, 100);  // 120 px
  ACTwordRef(a, ENM_PHASE) = 0x9000;  // past its peak: it never spits in this test
  frames(1);
  EXPECT_EQ(ACTwordRef(a, ENM_MODE), HOP_HOPPING);
  EXPECT_EQ(a->vulnMask, 0x1FFFD0u);
  // wakeOrSleep changes the mode before ENMmove runs in the same frame, so land already sees a
  // Hopper that is not dormant and gives it the upward speed.
  EXPECT_EQ(a->vel[2], 0x60000);  // off on its first hop
  // It hops after the player (a pixel a frame, with a wavering aim), landing and
  // leaving again.
  int landings = 0;
  // A hop leaves at 6 px a frame and loses 0.375 px a frame to gravity, so it lasts about 32
  // frames and 100 frames hold at least two landings.
  for (int f = 0; f < 100; f++) {
    frames(1);
    landings += a->pos[2] == 0;
  }
  EXPECT_LT(PLYdistance3D(a->pos, p->pos), 100);
  EXPECT_GE(landings, 2);
  // Far off again, it falls asleep at its next landing.
  place(p, 700, 100);
  int f = 0;
  while (ACTwordRef(a, ENM_MODE) != HOP_DORMANT && f < 100) frames(1), f++;
  EXPECT_LT(f, 100);
  // chooseHop sets the dormant mode but still gives a roaming velocity in that frame. Only
  // wakeOrSleep, one frame later, zeroes it.
  frames(1);
  EXPECT_EQ(a->vel[0], 0);
}

TEST_F(Hopper, SpitsAlongALineAndRecoils) {
  player(200, 100);
  ActRecord* a = hopper(0x0000, 100, 100, 0);
  // 0x7800 is above the 0x7000 a spit needs. The player is 100 px off, more than 64 and less than
  // 256, and on the same row, so the other conditions hold too.
  phaseFor(a, 0x7800);  // chasing with a high phase
  frames(1);
  EXPECT_EQ(ACTwordRef(a, ENM_MODE), HOP_SPITTING);
  EXPECT_EQ(ACTwordRef(a, ENM_FACING), 1);  // turned toward the player
  EXPECT_EQ(ACTwordRef(a, ENM_ANIM_BITS), 1);
  EXPECT_EQ(ACTwordRef(a, ENM_TIMER_A), 128);
  EXPECT_EQ(ACTwordRef(a, ENM_TIMER_B), 28);
  // timerB was set to 28 in the first frame and loses one a frame: 28 - 18 = 10. The shot leaves
  // only when it reads 8.
  frames(18);
  EXPECT_EQ(ACTwordRef(a, ENM_TIMER_B), 10);
  EXPECT_TRUE(enmtest::actors(4, ENMhopperSpitExec).empty());
  Fixed16 z = a->pos[2];
  frames(1);
  EXPECT_EQ(a->pos[2], z);  // held in the air
  // timerB 9: the next frame spits, toward the facing of its last landing. Run the
  // Hopper alone to see the shot as it leaves.
  const Fixed16 x = a->pos[0], y = a->pos[1], vx = a->vel[0];
  // Read back, not assumed to be 1: while spitting, chooseHop still re-aims a Hopper on the
  // ground, and at phase 0x7800 the aim wavers by up to 0x3C00, about 84 degrees, which can turn
  // the facing.
  const int f0 = ACTwordRef(a, ENM_FACING);
  const int32_t dir[4][2] = {{0, -1}, {1, 0}, {0, 1}, {-1, 0}};
  ENMhopperExec(a);
  auto shots = enmtest::actors(4, ENMhopperSpitExec);
  ASSERT_EQ(shots.size(), 1u);
  ActRecord* s = shots[0];
  // spitCountdown runs before ENMmove, so the shot starts from where the Hopper stood before this
  // frame's move and recoil.
  EXPECT_EQ(s->pos[0], x);
  EXPECT_EQ(s->pos[1], y + 4 * PX);
  EXPECT_EQ(s->pos[2], z);
  // spit replaces the 8 px a frame that ENMhopperSpit gives with 4.
  EXPECT_EQ(s->vel[0], dir[f0][0] * 4 * PX);
  EXPECT_EQ(s->vel[1], dir[f0][1] * 4 * PX);
  EXPECT_EQ(ACTwordRef(s, ENM_FUSE), 60);
  EXPECT_EQ(ACTwordRef(s, ENM_FACING), f0);
  EXPECT_GT(sfxSeGuards[71].frames, 0u);
  EXPECT_EQ(a->pos[0], x + vx - dir[f0][0] * 6 * PX);                 // slid back
  EXPECT_EQ(ACTwordRef(a, ENM_KNOCK), -dir[f0][0] * 6 * PX * 75 / 100);         // and slowed
  EXPECT_EQ(ACTwordRef(a, ENM_KNOCK + 1), -dir[f0][1] * 6 * PX * 75 / 100);
  // Back to sleep 27 frames after it began.
  int f = 21;
  while (ACTwordRef(a, ENM_MODE) == HOP_SPITTING && f < 60) frames(1), f++;
  EXPECT_EQ(f, 1 + 27);
  EXPECT_EQ(ACTwordRef(a, ENM_MODE), HOP_DORMANT);
}

// Each refused case breaks one condition of chooseHop and keeps the others: phase 0x6000 is not
// above 0x7000, 270 px is beyond the roaming limit of 256, 90 px on both axes is outside the 80 px
// lines, 50 px is not over 64, and the eater has no spit.
TEST_F(Hopper, OnlyAChasingSpitterSpitsAndAHitCancelsIt) {
  struct Case {
    const char* name;
    uint32_t code;
    int32_t p;
    int px, py;
    bool spits;
  } cases[] = {
      {"low phase", 0x0000, 0x6000, 200, 100, false},
      {"roaming far", 0x0000, 0x7800, 370, 100, false},
      {"off both lines", 0x0000, 0x7800, 190, 190, false},
      {"too near", 0x0000, 0x7800, 150, 100, false},
      {"eater", 0x0020, 0x7800, 200, 100, false},
      {"spitter", 0x0010, 0x7800, 200, 100, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ActRecord* p = player(c.px, c.py);
    ActRecord* a = hopper(c.code, 100, 100, 0);
    // Set awake by hand, because at 270 px a dormant Hopper would sleep on and the far case would
    // never reach chooseHop.
    ACTwordRef(a, ENM_MODE) = HOP_HOPPING;
    phaseFor(a, c.p);
    frames(1);
    EXPECT_EQ(ACTwordRef(a, ENM_MODE) == HOP_SPITTING, c.spits);
    ACTdelete(a), ACTdelete(p);
  }
  // A knocking blow before the spit leaves calls it off.
  player(200, 100);
  ActRecord* a = hopper(0x0000, 100, 100, 0);
  phaseFor(a, 0x7800);
  frames(5);
  ASSERT_EQ(ACTwordRef(a, ENM_MODE), HOP_SPITTING);
  // After five frames timerB is 24, well before the 8 at which the shot leaves, so there is still
  // a spit to cancel.
  a->result = 0x8000300, a->power = 1;
  ENMhopperHit(a);
  frames(1);
  EXPECT_EQ(ACTwordRef(a, ENM_MODE), HOP_HOPPING);
  EXPECT_EQ(ACTwordRef(a, ENM_TIMER_B), 0);
  EXPECT_EQ(ACTwordRef(a, ENM_ANIM_BITS), 0x10);
  // Cancelling clears timerB but not timerA, which is still about 123 here. It must reach 0 before
  // another spit, so 40 frames without a shot are certain.
  for (int f = 0; f < 40; f++) {
    frames(1);
    EXPECT_TRUE(enmtest::actors(4, ENMhopperSpitExec).empty());
  }
}

void objectHit(ActRecord* t) { t->hitInfo = 0x77; }

// The lives follow from 4 px a frame. For the object the half widths 14 and 8 meet below 22 px:
// the gap of 40 is 24 after four frames and 20 after five. At the step the shot probes its next
// position, so it ends before entering. An enemy is passed through, leaving the full 60 frames.
TEST_F(Hopper, TheShotHitsThePlayerAndObjectsAndEnds) {
  struct Case {
    const char* name;
    int targetX;
    uint32_t kind;
    bool hurt;
    int life;  // frames the shot lives
  } cases[] = {
      {"the player", 140, 0x10100, true, 3},
      {"an object", 140, 0x30000, true, 5},
      {"an enemy", 140, 0x20000, false, 60},
      {"nothing: its lifetime", -1, 0, false, 60},
      {"the raised step", -2, 0, false, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ActRecord* t = nullptr;
    if (c.targetX > 0) {
      t = c.kind == 0x10100 ? player(c.targetX, 100, 16) : ACTcreate(enmtest::idle, 3);
      if (c.kind != 0x10100) {
        place(t, c.targetX, 100, 16);
        t->kind = c.kind, t->vulnMask = 0xFFFFFFF, t->size[0] = t->size[1] = 8, t->size[2] = 16;
        t->onDamage = SPCfuncId<ActDamageFn>(objectHit);
      }
    }
    enmtest::playerBlows.clear();
    ActRecord* s = ENMhopperSpit(1);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->vel[0], 8 * PX);
    EXPECT_EQ(s->draw, SPCfuncId<ActDrawFn>(ACTdrawAdd));
    place(s, c.targetX == -2 ? 940 : 100, 100, 20);
    // ENMhopperSpit leaves the lifetime at -1, which counts away from 0, so whoever fires the shot
    // has to set it.
    ACTwordRef(s, ENM_FUSE) = 60;
    s->vel[0] = 4 * PX;
    const uint32_t serial = ACTserial(s);
    int life = 0;
    while (live(s, serial) && life < 100) frames(1), life++;
    EXPECT_EQ(life, c.life);
    if (c.kind == 0x10100) {
      ASSERT_EQ(enmtest::playerBlows.size(), 1u);
      EXPECT_EQ(enmtest::playerBlows[0].power, 4);
      // The direction bit is 0x1000000 shifted by the facing: facing 1 gives 0x2000000, joined
      // with 0x1000.
      EXPECT_EQ(enmtest::playerBlows[0].bits, 0x2001000u);
    } else if (t) {
      EXPECT_EQ(t->hitInfo == 0x77, c.hurt);
    }
    if (t) ACTdelete(t);
  }
  // These puffs come from the last case: its shot trails in frame one and is gone in frame two,
  // before the puff has played its five cels.
  EXPECT_FALSE(enmtest::actors(5, ENMhopperTrailExec).empty());
}

TEST_F(Hopper, TheShotLeavesATrailOfPuffsAndParticles) {
  ActRecord* s = ENMhopperSpit(2);
  place(s, 100, 100, 20);
  ACTwordRef(s, ENM_FUSE) = 60;
  // The same seed is set again after the call to replay the draws. This works because trail draws
  // the puff's x and then y speed before anything for the particle.
  UTLsrand(5);
  ENMhopperSpitExec(s);  // modeTimer 11: a trail
  UTLsrand(5);
  // Backward from the shot (8 px a frame down) by a quarter of its speed, a little aside.
  const int32_t vx = (int32_t(UTLrand(255)) - 128) * 512, vy = (int32_t(UTLrand(255)) - 128) * 512 - 2 * PX;
  auto puffs = enmtest::actors(5, ENMhopperTrailExec);
  ASSERT_EQ(puffs.size(), 1u);
  ActRecord* t = puffs[0];
  EXPECT_EQ(t->vel[0], vx);
  EXPECT_EQ(t->vel[1], vy);
  // The trail is laid before MAPmoveLoose, so the puff starts at 100 px and not at the shot's new
  // 108.
  EXPECT_EQ(t->pos[1], 100 * PX);
  EXPECT_EQ(t->draw, SPCfuncId<ActDrawFn>(ACTdrawAdd));
  EXPECT_EQ(enmtest::actors(5, EFFparticleExec).size(), 1u);
  ENMhopperSpitExec(s);  // even: none
  EXPECT_EQ(enmtest::actors(5, ENMhopperTrailExec).size(), 1u);
  // The puff drifts, slowing to 95 %, through cels 27-31 and is gone.
  const uint32_t serial = ACTserial(t);
  Fixed16 y = t->pos[1], v = vy;
  for (uint32_t cel = 27; cel <= 31; cel++) {
    ENMhopperTrailExec(t);
    // The position takes the old speed first and the speed shrinks afterwards. Swapping the two
    // would shift every expected position.
    y += v, v = Fixed16(int64_t(v) * 95 / 100);
    EXPECT_EQ(t->chr, ChrNo(37u << 16 | cel));
    EXPECT_EQ(t->pos[1], y);
    EXPECT_EQ(t->vel[1], v);
  }
  // Each cel lasts one frame, so the sixth call finds the animation back at its start and deletes
  // the puff.
  ENMhopperTrailExec(t);
  EXPECT_FALSE(live(t, serial));
}

TEST_F(Hopper, AFullPoolSpawnsNothingAndTheHopperSkipsWhatItCannotMake) {
  player(200, 100);
  std::vector<ActRecord*> fill;
  while (ActRecord* f = ACTcreate(enmtest::idle, 0)) fill.push_back(f);
  mapSpawnSlots[2] = 0x0000;
  const Fixed16 at[3] = {100 * PX, 100 * PX, 0};
  EXPECT_EQ(ENMspawn(2, at, 0), nullptr);
  EXPECT_EQ(var(GV_ENM_LIVE), 0);
  EXPECT_EQ(var(GV_ENM_SLOT_LIVE + 2), 0);
  // Frees exactly one record. The Hopper takes it, so the pool is full again for everything the
  // Hopper tries to create.
  ACTdelete(fill.back());
  ActRecord* a = ENMspawn(2, at, 0);
  ASSERT_NE(a, nullptr);
  phaseFor(a, 0x7800);
  frames(40);  // a spit without its shot, and no shadows
  EXPECT_TRUE(ACTisLive(a));
  // timerA is set to 128 in the first frame and only a spit sets it. After 40 frames it stands at
  // 89.
  EXPECT_GT(ACTwordRef(a, ENM_TIMER_A), 0);  // it did spit
  EXPECT_TRUE(enmtest::actors(4, ENMhopperSpitExec).empty());
  // The bomber goes without its explosion.
  ACTdelete(a);
  mapSpawnSlots[2] = 0x0030;
  ActRecord* b = ENMspawn(2, at, 0);
  ASSERT_NE(b, nullptr);
  // burnFuse looks at the fuse word whatever the mode, so setting it lights the bomber without a
  // grab.
  ACTwordRef(b, ENM_FUSE) = 2;
  const uint32_t serial = ACTserial(b);
  frames(1);
  EXPECT_TRUE(live(b, serial));
  frames(1);
  EXPECT_FALSE(live(b, serial));
  // ENMexplosion is called before the bomber's own record is deleted, so it finds no free one. The
  // bomber is removed all the same.
  EXPECT_TRUE(enmtest::actors(4, ENMexplosionExec).empty());
}

// ---- the grabs ----

struct Grab : Hopper {
  ActRecord* ply = nullptr;
  // A Hopper of `code` on the player's feet, grabbing in its first frame.
  ActRecord* grabber(uint32_t code) {
    ply = player(300, 300);
    ActRecord* a = hopper(code, 300, 300, 0);
    // touch grabs only on some phases: the spitter above 0x7800 or below 0x800, the other two when
    // bit 0x1000 is set. At zero distance the spitter cannot choose to spit instead.
    phaseFor(a, code == 0x0000 ? 0x7C00 : 0x1000);
    frames(1);
    EXPECT_EQ(ACTwordRef(a, ENM_MODE), HOP_GRABBING);
    EXPECT_EQ(ACTwordRef(ply, ENM_GRABBED), 16);
    EXPECT_EQ(ACTwordRef(a, ENM_ANIM_BITS), 3);
    EXPECT_TRUE(enmtest::playerBlows.empty());  // no damage with the grab
    return a;
  }
  // Frames until the Hopper sits on the player's head.
  int lockOn(ActRecord* a) {
    // The mode timer stays 0 while ride closes in. Height is the slowest, an eighth of the rest
    // each frame, so 56 px shrink to within 2 px in about 25 frames.
    int f = 0;
    while (ACTwordRef(a, ENM_MODE_TIMER) == 0 && f < 100) frames(1), f++;
    return f;
  }
};

TEST_F(Grab, TheSpitterRidesThePlayersHeadUntilShakenOff) {
  ActRecord* a = grabber(0x0000);
  EXPECT_LT(lockOn(a), 100);
  ACTwordRef(ply, ENM_FACING) = 3, ply->shake[0] = 3 * PX;
  frames(1);
  EXPECT_EQ(a->pos[0], ply->pos[0]);
  EXPECT_EQ(a->pos[2], ply->pos[2] + 56 * PX);
  EXPECT_EQ(ACTwordRef(a, ENM_FACING), 3);
  EXPECT_EQ(a->shake[0], 3 * PX * -75 / 100);  // copied, then decayed once
  // The player's own code shakes it off.
  ACTwordRef(ply, ENM_GRABBED) = 0;
  // ride checks the player's grab word at its end, so the Hopper lets go in the very frame that
  // finds it 0.
  frames(1);
  EXPECT_EQ(ACTwordRef(a, ENM_MODE), HOP_HOPPING);
  EXPECT_EQ(ACTwordRef(a, ENM_ANIM_BITS), 0);
  EXPECT_EQ(a->vel[2], 0xA0000);  // jumping off at 10 px a frame
}

TEST_F(Grab, AHopperLetsGoAfter240FramesOnTheHead) {
  ActRecord* a = grabber(0x0000);
  lockOn(a);
  // Locking on leaves the mode timer at 1, so 238 frames bring it to 239 and the next to 240,
  // where ride clears the grab itself.
  frames(238);
  EXPECT_EQ(ACTwordRef(a, ENM_MODE), HOP_GRABBING);
  EXPECT_EQ(ACTwordRef(ply, ENM_GRABBED), 16);
  frames(1);
  EXPECT_EQ(ACTwordRef(ply, ENM_GRABBED), 0);
  EXPECT_EQ(ACTwordRef(a, ENM_MODE), HOP_HOPPING);
}

TEST_F(Grab, ALostPlayerLetsTheHopperGo) {
  ActRecord* a = grabber(0x0000);
  // Without a player the Hopper is handed itself as target, which ride takes as the sign to let
  // go.
  ACTdelete(ply);
  frames(1);
  EXPECT_EQ(ACTwordRef(a, ENM_MODE), HOP_HOPPING);
}

TEST_F(Grab, TheEaterDrainsSixMpIn95FramesAndTheLastMpToo) {
  gsqGame.vars[GV_MP] = 20;
  ActRecord* a = grabber(0x0020);
  EXPECT_EQ(ACTwordRef(a, ENM_FUSE), 30);
  lockOn(a);
  EXPECT_EQ(var(GV_MP), 20);
  // The drain count of 30 runs only while riding, so 95 frames drain at 30, 60 and 90: 20 - 3 x 2
  // = 14. The next drain is 25 frames away, and with 1 MP left it stops at 0.
  frames(95);
  EXPECT_EQ(var(GV_MP), 14);
  gsqGame.vars[GV_MP] = 1;
  frames(30);
  EXPECT_EQ(var(GV_MP), 0);
}

TEST_F(Grab, TheBomberGoesOff180FramesAfterItsGrabWithoutAReward) {
  gsqGame.vars[GV_ENM_LIVE] = 0;
  ActRecord* a = grabber(0x0030);
  EXPECT_EQ(ACTwordRef(a, ENM_FUSE), 180);
  EXPECT_EQ(var(GV_ENM_LIVE), 1);
  // Shaken off at once, and left far behind.
  ACTwordRef(ply, ENM_GRABBED) = 0;
  frames(1);
  EXPECT_EQ(ACTwordRef(a, ENM_MODE), HOP_HOPPING);
  // Out of reach, the bomber cannot grab again, which would set the fuse back to 180. The fuse
  // burns on even when the Hopper falls asleep.
  place(ply, 900, 300);
  const uint32_t serial = ACTserial(a);
  struct Count {
    int e;
    uint32_t cel;
    Fixed16 shakeX;
  } counts[] = {{2, 23, 4 * PX}, {59, 23, 0}, {60, 24, 5 * PX}, {61, 24, -9 * PX / 2}, {119, 24, 0},
                {120, 25, 5 * PX}, {179, 25, 0}};
  int e = 1;
  // With e frames burnt the cel is 23 + e / 60, and in the first ten frames of each second the
  // shake is (10 - e % 60) / 2 px, negative on an odd fuse. For e = 61 the fuse is 119: cel 24,
  // -4.5 px.
  for (const Count& c : counts) {
    frames(c.e - e), e = c.e;
    SCOPED_TRACE(c.e);
    ASSERT_TRUE(live(a, serial));
    auto sprites = enmtest::actors(5, EFFexpire);
    ASSERT_EQ(sprites.size(), 1u);
    EXPECT_EQ(sprites[0]->chr, ChrNo(33u << 16 | c.cel));
    EXPECT_EQ(sprites[0]->shake[0], c.shakeX);
    // burnFuse runs after ENMmove, so the sprite sits over the position at which the bomber ends
    // the frame.
    EXPECT_EQ(sprites[0]->pos[2], a->pos[2] + 64 * PX);
  }
  frames(1);
  EXPECT_FALSE(live(a, serial));
  EXPECT_EQ(enmtest::actors(4, ENMexplosionExec).size(), 1u);
  // Going off deletes the bomber directly, so neither live count drops, unlike a kill.
  EXPECT_EQ(var(GV_ENM_LIVE), 1);
  EXPECT_EQ(var(GV_ENM_SLOT_LIVE + 2), 1);
}

TEST_F(Grab, ABomberKilledBeforeItsFuseEndsDoesNotGoOff) {
  ActRecord* a = grabber(0x0030);
  // The bomber must let go first, since a Hopper does not die while it is grabbing.
  ACTwordRef(ply, ENM_GRABBED) = 0;
  frames(1);
  a->result = 0x300, a->hitInfo = 4, a->power = 500;
  ENMhopperBombHit(a);
  EXPECT_EQ(a->hitInfo, 1u);
  const uint32_t serial = ACTserial(a);
  EXPECT_TRUE(live(a, serial));  // one more frame
  frames(1);
  EXPECT_FALSE(live(a, serial));
  EXPECT_EQ(enmtest::actors(5, EFFdustBurstExec).size(), 16u);
  // Longer than the whole fuse of 180, so an explosion still to come would show.
  frames(200);
  EXPECT_TRUE(enmtest::actors(4, ENMexplosionExec).empty());
  EXPECT_EQ(var(GV_ENM_SLOT_LIVE + 2), 0);
}

TEST_F(Grab, AHopperKilledWhileGrabbingDiesWhenItLetsGo) {
  ActRecord* a = grabber(0x0000);
  a->result = 0x300, a->hitInfo = 4, a->power = 500;
  ENMhopperHit(a);
  const uint32_t serial = ACTserial(a);
  frames(10);
  EXPECT_TRUE(live(a, serial));
  EXPECT_EQ(ACTwordRef(a, ENM_MODE), HOP_GRABBING);
  ACTwordRef(ply, ENM_GRABBED) = 0;
  // Two frames are needed: the first lets go and returns to hopping, and only in the second can
  // the death take effect.
  frames(2);
  EXPECT_FALSE(live(a, serial));
}

TEST_F(Hopper, PausedItOnlyCastsItsShadow) {
  player(150, 100);
  ActRecord* a = hopper(0x0000, 100, 100, 0);
  frames(3);
  a->flags |= 1u << 16;
  actFreezeMask = 1;
  // Contact is given a value so that its clearing can be seen.
  a->contact = a->contactOld = 0x300, a->contactNew = 0;
  ActRecord before = *a;
  auto shadows = [&] {
    int n = 0;
    for (ActRecord* s : enmtest::actors(5, EFFshadowExec)) n += s->parent == ACTaddr(a);
    return n;
  };
  const int had = shadows();
  ENMhopperExec(a);
  EXPECT_EQ(a->contact, 0u);
  // Contact is the one field a paused frame may change. It is made equal in both copies so that
  // the byte comparison covers all the rest.
  a->contact = before.contact = 0;
  EXPECT_EQ(std::memcmp(&before, a, sizeof before), 0);
  EXPECT_EQ(shadows(), had + 1);
}

TEST_F(Hopper, HeldByItsCounterItOnlyAnimates) {
  player(150, 100);
  ActRecord* a = hopper(0x0000, 100, 100, 0);
  frames(2);
  ACTwordRef(a, ENM_HOLD) = 5;
  // After two frames the Hopper is in its first hop, so without the hold its height would change
  // in the next frames.
  const Fixed16 x = a->pos[0], z = a->pos[2];
  frames(4);
  EXPECT_EQ(a->pos[0], x);
  EXPECT_EQ(a->pos[2], z);
  EXPECT_EQ(ACTwordRef(a, ENM_HOLD), 1);
  // The fifth frame uses up the last count, and the Hopper moves in that same frame.
  frames(1);
  EXPECT_NE(a->pos[2], z);
}

}  // namespace
