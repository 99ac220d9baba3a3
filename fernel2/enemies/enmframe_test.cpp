// The enemy frame's pieces: the damage handler's forms, the direction map, the shake.
#include "fernel2/enemies/enmframe.h"

#include <gtest/gtest.h>

#include "fernel2/enemies/enmtesting.h"
#include "fernel2/field/eff.h"
#include "fernel2/field/effspr.h"

namespace {

using enmtest::PX;
using Frame = enmtest::Enemies;

// Makes a bare enemy in list 4 for the tests that need no map. The defence and attack values are
// raw bytes of the record, 641 and 640, so they are written through a byte pointer.
ActRecord* enemy(uint16_t hp, uint8_t defence, int slot = 0) {
  ActRecord* a = ACTcreate(sqtest::tEnd, 4);
  ENMsetHp(a, hp);
  reinterpret_cast<uint8_t*>(a)[641] = defence;
  ACTwordRef(a, ENM_WORD_SLOT) = slot;
  return a;
}

// The index is the four direction bits: 1 up, 2 right, 4 down, 8 left, with y growing downward.
// The highest set bit wins, so 6 (right and down) gives down; only 0 and 15 break that rule.
TEST_F(Frame, DirectionMap) {
  const int32_t want[16][2] = {{0, -1}, {0, -1}, {1, 0},  {1, 0},  {0, 1},  {0, 1},  {0, 1},  {0, 1},
                               {-1, 0}, {-1, 0}, {-1, 0}, {-1, 0}, {-1, 0}, {-1, 0}, {-1, 0}, {0, 0}};
  for (uint32_t v = 0; v < 16; v++) {
    int32_t dx, dy;
    ENMdirection(v, &dx, &dy);
    EXPECT_EQ(dx, want[v][0]) << v;
    EXPECT_EQ(dy, want[v][1]) << v;
  }
}

TEST_F(Frame, DamageHandlerCases) {
  struct Case {
    EnmDamageForm form;
    // The kind of blow sits in the low bits and its direction in bits 24-27: 0x2000300 is a close
    // blow to the right. In the extra word, 4 ignores the defence and the other bits choose the
    // knock-back speed.
    uint32_t bits, extra;
    // Power 20 on defence 10 deals 20 + 10 / 4 = 22, while the standard explosion adds half the
    // excess, 25. Power 10 on defence 20 deals 100 / 20 = 5. Lifting blows are not weighed: 7 on
    // defence 10 takes 7.
    int32_t power, defence, hp;
    // The flinch is signed: 20 for knocking and lifting blows, -30 for explosions and the 0xF000
    // and 0x10 blows, 0 for none. A push knocks by its power instead of the extra word's speed, so
    // power 4 gives 4 pixels.
    int32_t left, knockX, knockY, flinch;  // HP after, knock in pixels a frame
    Fixed16 velZ;
    // The handler answers in the same word that brought the extra bits: 0 after damage, 1 after a
    // kill, 16 after a push that took no HP.
    uint32_t outcome;
    // Left at 0 except in the armoured rows that set mode 2, where power 20 on defence 50 deals
    // the whole 20 instead of 20 * 20 / 50 = 8.
    int32_t mode = 0;
  } cases[] = {
      {ENM_DAMAGE_STANDARD, 0x2000300, 0, 20, 10, 100, 78, 6, 0, 20, 0, 0},        // 22
      {ENM_DAMAGE_STANDARD, 0x1000300, 0, 10, 20, 100, 95, 0, -6, 20, 0, 0},       // 5
      {ENM_DAMAGE_STANDARD, 0x0000300, 0, 3, 200, 100, 99, 0, -6, 20, 0, 0},       // 0 raised to 1
      {ENM_DAMAGE_STANDARD, 0x3000300, 8, 20, 10, 100, 78, 16, 0, 20, 0, 0},       // up and right: right
      {ENM_DAMAGE_STANDARD, 0xF000300, 9, 20, 10, 100, 78, 0, 0, 20, 0, 0},        // all four: nowhere
      {ENM_DAMAGE_STANDARD, 0x8000080, 3, 20, 10, 100, 78, -10, 0, 20, 0, 0},      // 1 beats 2
      {ENM_DAMAGE_STANDARD, 0x4000300, 0x1B, 20, 10, 100, 78, 0, 4, 20, 0, 0},     // 16 beats all
      {ENM_DAMAGE_STANDARD, 0x2000300, 4, 20, 50, 100, 80, 6, 0, 20, 0, 0},        // defence ignored
      {ENM_DAMAGE_STANDARD, 0x2000800, 1, 20, 10, 100, 78, 16, 0, 20, 0, 0},       // far: always 16
      {ENM_DAMAGE_STANDARD, 0x2000400, 1, 20, 10, 100, 78, 0, 0, 0, 0, 0},         // no knock
      {ENM_DAMAGE_STANDARD, 0x0000040, 8, 20, 10, 100, 75, 0, 0, -30, 0x80000, 0}, // explosion 25
      {ENM_DAMAGE_DEFENCE, 0x0000040, 8, 20, 10, 100, 78, 0, 0, -30, 0x80000, 0},  // explosion 22
      {ENM_DAMAGE_DEFENCE, 0x0000040, 4, 20, 10, 100, 80, 0, 0, -30, 0x80000, 0},
      {ENM_DAMAGE_STANDARD, 0x00F0000, 0, 7, 10, 100, 93, 0, 0, 20, 0x20000, 0},
      {ENM_DAMAGE_NO_LIFT, 0x00F0000, 5, 7, 10, 100, 95, 0, 0, 0, 0, 0},           // the extra word
      {ENM_DAMAGE_STANDARD, 0x000F000, 0, 7, 10, 100, 93, 0, 0, -30, 0, 0},
      {ENM_DAMAGE_STANDARD, 0x0000010, 0, 7, 10, 100, 93, 0, 0, -30, 0, 0},
      {ENM_DAMAGE_STANDARD, 0x0000000, 9, 7, 10, 100, 91, 0, 0, 0, 0, 0},          // the extra word
      {ENM_DAMAGE_LIGHT, 0x2000300, 0, 20, 10, 100, 78, 6, 0, 20, 0, 0},           // light: none 6
      {ENM_DAMAGE_LIGHT, 0x2000300, 8, 20, 10, 100, 78, 12, 0, 20, 0, 0},
      {ENM_DAMAGE_LIGHT, 0x2000800, 0, 20, 10, 100, 78, 12, 0, 20, 0, 0},
      {ENM_DAMAGE_STANDARD, 0x2100000, 0, 4, 10, 100, 100, 4, 0, 20, 0x40000, 16}, // push only
      {ENM_DAMAGE_STANDARD, 0x2000300, 4, 30, 10, 5, 0, 6, 0, 20, 0, 1},           // kill
      // Armoured: no knock, 1 a blow, full power in mode 2; explosions by defence.
      {ENM_DAMAGE_ARMOURED, 0x2000300, 8, 20, 10, 100, 99, 0, 0, 20, 0, 0},
      {ENM_DAMAGE_ARMOURED, 0x2000800, 0, 20, 10, 100, 99, 0, 0, 20, 0, 0},
      {ENM_DAMAGE_ARMOURED, 0x0000010, 0, 20, 10, 100, 99, 0, 0, -30, 0, 0},
      {ENM_DAMAGE_ARMOURED, 0x2000300, 0, 20, 50, 100, 80, 0, 0, 20, 0, 0, 2},
      {ENM_DAMAGE_ARMOURED, 0x0000040, 0, 20, 10, 100, 78, 0, 0, -30, 0x80000, 0},
      {ENM_DAMAGE_ARMOURED, 0x0000040, 0, 20, 50, 100, 80, 0, 0, -30, 0x80000, 0, 2},
      {ENM_DAMAGE_ARMOURED, 0x2100000, 0, 4, 10, 100, 100, 4, 0, 20, 0x40000, 16},  // pushes still push
      // Halved: close blows half plus 1, lifting blows double.
      {ENM_DAMAGE_HALVED, 0x2000300, 0, 20, 10, 100, 88, 6, 0, 20, 0, 0},
      {ENM_DAMAGE_HALVED, 0x2000400, 4, 20, 50, 100, 89, 0, 0, 0, 0, 0},
      {ENM_DAMAGE_HALVED, 0x00F0000, 0, 7, 10, 100, 86, 0, 0, 20, 0x20000, 0},
      {ENM_DAMAGE_HALVED, 0x0000040, 0, 20, 10, 100, 78, 0, 0, -30, 0x80000, 0},
      {ENM_DAMAGE_HALVED, 0x000F000, 0, 7, 10, 100, 93, 0, 0, -30, 0, 0},
  };
  for (const Case& c : cases) {
    ActRecord* a = enemy(uint16_t(c.hp), uint8_t(c.defence));
    ACTwordRef(a, ENM_MODE) = c.mode;
    // These three words are the handler's whole view of the blow, and hitInfo is overwritten by
    // it, so they are filled anew for each case.
    a->result = int32_t(c.bits), a->hitInfo = c.extra, a->power = c.power;
    ENMdamage(a, c.form);
    SCOPED_TRACE(::testing::Message() << std::hex << c.bits << " " << c.extra << " form " << c.form);
    EXPECT_EQ(ENMhp(a), c.left);
    EXPECT_EQ(ACTwordRef(a, ENM_KNOCK), c.knockX * PX);
    EXPECT_EQ(ACTwordRef(a, ENM_KNOCK + 1), c.knockY * PX);
    EXPECT_EQ(ACTwordRef(a, ENM_FLINCH), c.flinch);
    EXPECT_EQ(a->vel[2], c.velZ);
    EXPECT_EQ(a->hitInfo, c.outcome);
    ACTdelete(a);
  }
}

TEST_F(Frame, KillsCountDownAndShowTheBlow) {
  // Both live counts start at 1 but two enemies of slot 3 die, so the zeros expected below also
  // show that a second kill does not take a count under 0.
  gsqGame.vars[GV_ENM_LIVE] = 1, gsqGame.vars[GV_ENM_SLOT_LIVE + 3] = 1;
  ActRecord* a = enemy(5, 0, 3);
  ActRecord* b = enemy(5, 0, 3);
  // The extra word 4 skips the defence, so each blow deals the full 30 to an enemy with 5 HP.
  for (ActRecord* e : {a, b}) e->result = 0x300, e->hitInfo = 4, e->power = 30, ENMdamage(e, ENM_DAMAGE_STANDARD);
  EXPECT_EQ(var(GV_ENM_SLOT_LIVE + 3), 0);
  EXPECT_EQ(var(GV_ENM_LIVE), 0);
  // The digits show the blow (30), not the HP it took, in front of everything.
  auto digits = enmtest::actors(5, EFFdigitsExec);
  ASSERT_EQ(digits.size(), 2u);
  for (ActRecord* d : digits) {
    EXPECT_EQ(ACTwordRef(d, 65), 30);
    EXPECT_EQ(uint32_t(ACTwordRef(d, 107)), 0x40000000u);
    // The digits appear where the knock-back is taking the enemy. These blows carry no direction
    // bits, which means up, so the x part added is 0; both enemies share one x, so a stands for
    // both.
    EXPECT_EQ(d->pos[0], a->pos[0] + ACTwordRef(a, ENM_KNOCK));
  }
  // A handler on HP 0 changes nothing.
  a->result = 0x300, a->power = 9;
  ENMdamage(a, ENM_DAMAGE_STANDARD);
  EXPECT_EQ(a->result, 0x300);
  // The shake: from bits 4-7, right or left shakes y.
  struct Shake {
    // The shake reads bits 4-7, not the knock direction in bits 24-27. 0x20 gives 2, right, so y
    // shakes; 0x40 gives 4, down, so x shakes; 0xF0 gives 15, no direction, and falls to x like
    // 0x300.
    uint32_t bits;
    Fixed16 x, y;
  } shakes[] = {{0x300, 0x80000, 0}, {0x20, 0, 0x80000}, {0x80, 0, 0x80000}, {0x40, 0x80000, 0}, {0xF0, 0x80000, 0}};
  for (const Shake& s : shakes) {
    ActRecord* e = enemy(100, 0);
    e->result = int32_t(s.bits), e->power = 1;
    ENMdamage(e, ENM_DAMAGE_STANDARD);
    EXPECT_EQ(e->shake[0], s.x) << s.bits;
    EXPECT_EQ(e->shake[1], s.y) << s.bits;
    ACTdelete(e);
  }
}

int playerBlows;
uint32_t playerBits;
int32_t playerPower;
// Stands in for the player's damage handler and copies the blow at the moment of the call, leaving
// the player's HP alone.
void onPlayer(ActRecord* p) { playerBlows++, playerBits = uint32_t(p->result), playerPower = p->power; }

TEST_F(Frame, ContactBlowHitsOrPushesThePlayerOnly) {
  ActRecord* p = ACTcreate(sqtest::tEnd, 2);
  p->kind = 0x10100, p->vulnMask = 0x0FFFFFFF, p->size[0] = p->size[1] = 15, p->size[2] = 64;
  p->onDamage = SPCfuncId<ActDamageFn>(onPlayer);
  ActRecord* a = enemy(10, 0);
  a->size[0] = a->size[1] = 8, a->size[2] = 16;
  // Attack 64 gives the power range checked below: 87.5 % is 56 and 111.7 % is 71 after
  // truncation.
  reinterpret_cast<uint8_t*>(a)[640] = 64;
  ACTwordRef(a, ENM_FACING) = 1;
  struct Case {
    uint32_t animBits;
    // At 40 pixels the two are farther apart than their x sizes added, 15 + 8 = 23, so no blow may
    // land.
    Fixed16 apart;
    int blows;
    // Facing 1 sets direction bit 25, right. The hurt value 0x10 in animBits turns the blow 0x300
    // into the push 0x100000 with the same direction.
    uint32_t bits;
  } cases[] = {{0, 0, 1, 0x2000300}, {0x10, 0, 1, 0x2100000}, {0, 40 * PX, 0, 0}};
  for (const Case& c : cases) {
    playerBlows = 0, p->contact = 0;
    ACTwordRef(a, ENM_ANIM_BITS) = int32_t(c.animBits);
    p->pos[0] = c.apart;
    ENMcontactBlow(a, p, 4);
    EXPECT_EQ(playerBlows, c.blows);
    // After a miss the recorded bits and power are still those of the case before, so they must
    // not be compared.
    if (!c.blows) continue;
    EXPECT_EQ(playerBits, c.bits);
    // The player's contact word gets 0x300 from the push too, although the push's own bits do not
    // contain it.
    EXPECT_EQ(p->contact, 0x300u);
    if (c.animBits)
      EXPECT_EQ(playerPower, 4);
    else
      EXPECT_TRUE(playerPower >= 56 && playerPower <= 71) << playerPower;
  }
  playerBlows = 0;
  // Gives the enemy a handler and a mask that would accept the blow, so that only the check
  // against striking itself can keep the count at 0.
  a->onDamage = SPCfuncId<ActDamageFn>(onPlayer), a->vulnMask = 0x300;
  ENMcontactBlow(a, a, 4);  // no player: the enemy does not strike itself
  EXPECT_EQ(playerBlows, 0);
}

TEST_F(Frame, DeathBurstLeavesDust) {
  ActRecord* a = enemy(0, 0);
  a->pos[2] = 8 * PX;
  ENMdeathBurst(a);
  // A freed record can be taken by another actor, so being live is not enough: the record must no
  // longer be live with the enemy's own exec.
  EXPECT_FALSE(ACTisLive(a) && a->exec == SPCfuncId(sqtest::tEnd));
  int puffs = 0;
  for (int list = 0; list < 8; list++) {
    int walk = ACTwalkBegin(list);
    while (void* r = ACTwalkNext(walk)) {
      auto* d = static_cast<ActRecord*>(r);
      if (d->exec != SPCfuncId(EFFdustBurstExec)) continue;
      puffs++;
      // The puffs start 16 pixels above the enemy, which stood at 8.
      EXPECT_EQ(d->pos[2], 24 * PX);
      EXPECT_EQ(d->blend, 128);
      // On a dust record word 132 is the dust's own; the enemy constant only supplies the number.
      EXPECT_LT(ACTwordRef(d, ENM_MODE_TIMER), 4);
    }
    ACTwalkEnd(walk);
  }
  EXPECT_EQ(puffs, 16);
}

TEST_F(Frame, EdgesAnimationAndEpilogue) {
  ActRecord* a = enemy(1, 0);
  a->contact = 0x300;
  ENMhitEdges(a);
  EXPECT_EQ(a->contactNew, 0x300u);
  // Bit 0x40 joins the 0x300 of the last frame, so only 0x40 counts as new.
  a->contact = 0x340;
  ENMhitEdges(a);
  EXPECT_EQ(a->contactNew, 0x40u);
  // Two sets of four facings, each a held cel.
  uint32_t table[8 * 20] = {};
  // An entry's first word is the character number, here ending in the entry's index, so the
  // character shown tells which entry was chosen.
  for (int e = 0; e < 8; e++) table[e * 20] = 0x150000u | uint32_t(e), table[e * 20 + 1] = 4, table[e * 20 + 2] = 0xFFFF;
  ACTwordRef(a, ENM_FACING) = 2, a->chr = ChrNo(0x150000);
  ENManimStep(a, table, 160, 1);
  // Facing 2 in set 1 is entry 2 + 4 * 1 = 6.
  EXPECT_EQ(a->chr & 0xFFFF, 6u);
  // Word 125 holds the set just shown, against which the next frame can tell a change of set.
  EXPECT_EQ(ACTwordRef(a, 125), 1);
  ENMepilogue(a);
  EXPECT_EQ(a->contact, 0u);
}

TEST_F(Frame, ShakeDecay) {
  ActRecord* a = enemy(1, 0);
  a->shake[0] = 0x80000, a->shake[1] = -0x10000;
  ENMshakeDecay(a);
  EXPECT_EQ(a->shake[0], -0x60000);
  EXPECT_EQ(a->shake[1], 0xC000);
  // The y offset goes -0x10000, 0xC000, -0x9000; the next step would give 0x6C00, which is under
  // 0x8000 and becomes 0.
  ENMshakeDecay(a);
  EXPECT_EQ(a->shake[1], -0x9000);
  ENMshakeDecay(a);
  EXPECT_EQ(a->shake[1], 0);  // below half a pixel
}

// ---- the movement step, the prologue and the followers, on the field's map ----

using Moves = enmtest::Field;

int landings;
// A landing rule that only counts, so the velocity after landing is the movement step's own doing.
void countLanding(ActRecord*) { landings++; }

ActRecord* mover(int x, int y, int z) {
  ActRecord* a = ACTcreate(enmtest::idle, 4);
  a->size[0] = a->size[1] = 15, a->size[2] = 48;
  Moves::place(a, x, y, z);
  return a;
}

TEST_F(Moves, StepsOverTheMapFixtures) {
  struct Case {
    const char* name;
    int x, z;          // start (pixels), y 100
    Fixed16 vx, vz;    // velocity
    // Knock-back moves the enemy at its full speed first and is damped to three quarters
    // afterwards: 8 pixels are travelled and 6 remain.
    Fixed16 knockX;
    // While the hold count is not 0 the knock-back is not damped; the count drops by one a frame.
    int32_t hold, frames;
    // In the terminal speed case gravity is added after the move, so 43 frames fall by 0 to 42
    // times 0x6000 and the other 17 by the full 16 pixels, 60 frames in all.
    Fixed16 wantX, wantZ, wantVz;
    // A frame makes two counted moves, the carry and then the velocity, so one frame of falling
    // gives 2 and sixty give 120. The landing rule runs once for each frame on the ground.
    int32_t air, lands;
    Fixed16 wantKnock;
  } cases[] = {
      {"open floor", 100, 0, 2 * PX, 0, 0, 0, 10, 120 * PX, 0, 0, 0, 10, 0},
      {"falling", 100, 32, 0, 0, 0, 0, 1, 100 * PX, 32 * PX, -0x6000, 2, 0, 0},
      {"terminal speed", 100, 4000, 0, 0, 0, 0, 60, 100 * PX, 4000 * PX - 0x6000 * 42 * 43 / 2 - 0x100000 * 17, -0x100000,
       120, 0, 0},
      {"raised step", 930, 0, 4 * PX, 0, 0, 0, 10, 944 * PX, 0, 0, 0, 10, 0},
      {"wall", 1040, 0, 4 * PX, 0, 0, 0, 10, 1072 * PX, 0, 0, 0, 10, 0},
      {"into the pit", 800, 0, 2 * PX, 0, 0, 0, 60, 848 * PX, -64 * PX, 0, 0, 0, 0},
      {"knock damped", 100, 0, 0, 0, 8 * PX, 0, 1, 108 * PX, 0, 0, 0, 1, 6 * PX},
      {"knock held", 100, 0, 0, 0, 8 * PX, 2, 1, 108 * PX, 0, 0, 0, 1, 8 * PX},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ActRecord* a = mover(c.x, 100, c.z);
    a->vel[0] = c.vx, a->vel[2] = c.vz;
    ACTwordRef(a, ENM_KNOCK) = c.knockX, ACTwordRef(a, ENM_KNOCK_HOLD) = c.hold;
    landings = 0;
    for (int f = 0; f < c.frames; f++) ASSERT_TRUE(ENMmove(a, 0x6000, countLanding));
    EXPECT_EQ(a->pos[0], c.wantX);
    // For the pit only the position and the knock-back words are compared; the velocity, air and
    // landing values in that row are not used.
    if (c.wantZ == -64 * PX) {
      EXPECT_EQ(a->pos[2], c.wantZ);  // it stays down there
    } else {
      EXPECT_EQ(a->pos[2], c.wantZ);
      EXPECT_EQ(a->vel[2], c.wantVz);
      EXPECT_EQ(ACTwordRef(a, ENM_AIR), c.air);
      EXPECT_EQ(landings, c.lands);
    }
    EXPECT_EQ(ACTwordRef(a, ENM_KNOCK), c.wantKnock);
    EXPECT_EQ(ACTwordRef(a, ENM_KNOCK_HOLD), c.hold ? c.hold - 1 : 0);
    ACTdelete(a);
  }
}

TEST_F(Moves, CarryPlatformsAndTheMovementOfTheFrame) {
  ActRecord* a = mover(100, 100, 0);
  // The carry of 3 and the velocity of 1 add up to the 4 pixels kept as the frame's movement. The
  // carry is used up by the step and must be given again each frame.
  a->pushX = 3 * PX, a->vel[0] = PX;
  ASSERT_TRUE(ENMmove(a, 0x6000, nullptr));
  EXPECT_EQ(a->pos[0], 104 * PX);
  EXPECT_EQ(ACTwordRef(a, ENM_MOVED), 4 * PX);
  EXPECT_EQ(a->pushX, 0);
  // Standing on a solid object of list 3: a passenger, carried by its movement.
  ActRecord* o = ACTcreate(enmtest::idle, 3);
  o->kind = 0x10000000, o->size[0] = o->size[1] = 32, o->size[2] = 16;
  place(o, 300, 300, 0);
  // The object is never run here, so its movement of the frame is set by hand; it is what a
  // passenger takes over.
  ACTwordRef(o, ENM_MOVED) = 2 * PX;
  // Height 16 is the object's z size, so the enemy stands exactly on its top.
  ActRecord* b = mover(300, 300, 16);
  ASSERT_TRUE(ENMmove(b, 0x6000, nullptr));
  EXPECT_EQ(b->platform, ACTaddr(o));
  EXPECT_EQ(o->kindWords[0], ACTaddr(b));
  EXPECT_EQ(o->contact & 2, 2u);
  EXPECT_EQ(ACTwordRef(b, ENM_CARRY), 2 * PX);
  // The first step only finds the platform and stores its 2 pixels as carry; this second one moves
  // by them, so a passenger follows one frame behind.
  ASSERT_TRUE(ENMmove(b, 0x6000, nullptr));
  EXPECT_EQ(b->pos[0], 302 * PX);
  // Off the object it leaves the passenger list.
  place(b, 100, 300, 0);
  ASSERT_TRUE(ENMmove(b, 0x6000, nullptr));
  EXPECT_EQ(b->platform, 0u);
  EXPECT_EQ(o->kindWords[0], 0u);
}

TEST_F(Moves, OwnScriptMayEndTheEnemy) {
  SqAsm s;
  // A script whose single operation deletes the actor running it.
  s.label("end").op(0x40, 3);
  put("seq/e.sq", s.bytes());
  ASSERT_EQ(GSQloadScript("e.sq", 1), 1);
  ActRecord* a = mover(100, 100, 0);
  a->slot = 1, a->pc = GSQgetLabel(1, 0);
  // False means the record is already freed, so a caller must leave it alone from here on.
  EXPECT_FALSE(ENMmove(a, 0x6000, countLanding));
  EXPECT_FALSE(ACTisLive(a));
}

TEST_F(Moves, PrologueSteps) {
  struct Case {
    const char* name;
    bool paused;
    uint16_t hp;
    // A hold of 3 drops to 2 and stops the mode machine; a hold of 1 drops to 0 and the enemy runs
    // in that same frame. Paused, neither the hold count nor the dying check is reached.
    int32_t mode, hold;
    EnmFrameStep step;
    int32_t modeAfter, holdAfter;
    bool phaseMoved;
  } cases[] = {
      {"runs", false, 5, 1, 0, ENM_FRAME_RUN, 1, 0, true},
      {"paused", true, 0, 1, 3, ENM_FRAME_PAUSED, 1, 3, false},
      {"dies from mode 1", false, 0, 1, 0, ENM_FRAME_RUN, 3, 0, true},
      {"not from mode 0", false, 0, 0, 0, ENM_FRAME_RUN, 0, 0, true},
      {"held", false, 5, 1, 3, ENM_FRAME_HELD, 1, 2, true},
      {"hold ends", false, 5, 1, 1, ENM_FRAME_RUN, 1, 0, true},
  };
  // Mode 3 is the dying mode and may be entered from modes 1 and 2 only, so an enemy with no HP in
  // mode 0 stays there.
  const EnmPrologue spec = {701, 3, 1u << 1 | 1u << 2, true, false};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ActRecord* a = mover(100, 100, 0);
    ENMsetHp(a, c.hp);
    // The timer starts at 9 so that its reset on entering the dying mode can be seen.
    ACTwordRef(a, ENM_MODE) = c.mode, ACTwordRef(a, ENM_HOLD) = c.hold, ACTwordRef(a, ENM_MODE_TIMER) = 9;
    // 0x7F00 + 701 is 33213, just past the half turn at 0x8000, so the folded phase counts back:
    // 65536 - 33213 = 32323.
    ACTwordRef(a, ENM_PHASE) = 0x7F00;
    // The 2 at bit 16 is what meets the freeze mask of 2 in the paused case.
    a->flags = 0x20000000 | 2u << 16;
    actFreezeMask = c.paused ? 2 : 0;
    ActRecord* target = nullptr;
    int32_t p = -1;
    EXPECT_EQ(ENMprologue(a, spec, &target, &p), c.step);
    EXPECT_EQ(target, a);  // no player: the enemy itself
    EXPECT_EQ(ACTwordRef(a, ENM_MODE), c.modeAfter);
    EXPECT_EQ(ACTwordRef(a, ENM_HOLD), c.holdAfter);
    EXPECT_EQ(ACTwordRef(a, ENM_PHASE), c.phaseMoved ? 0x7F00 + 701 : 0x7F00);
    if (c.phaseMoved) {
      EXPECT_EQ(p, 0x10000 - (0x7F00 + 701));
    }
    if (c.modeAfter != c.mode) {
      EXPECT_EQ(ACTwordRef(a, ENM_MODE_TIMER), 0);
    }
    ACTdelete(a);
  }
  ActRecord* p = player(10, 10);
  ActRecord* a = mover(100, 100, 0);
  ActRecord* target = nullptr;
  int32_t folded;
  actFreezeMask = 0;
  ENMprologue(a, spec, &target, &folded);
  EXPECT_EQ(target, p);
}

TEST_F(Moves, EnemiesHoldWhileTheScriptsSaySoAndTheBounce) {
  ActRecord* a = mover(100, 100, 0);
  ACTwordRef(a, ENM_MODE) = 1;
  gsqGame.vars[GV_ENM_FLAGS] = GV_ENM_HOLD_BIT;
  ENMholdMode(a, 3);
  EXPECT_EQ(ACTwordRef(a, ENM_MODE), 3);
  gsqGame.vars[GV_ENM_FLAGS] = 0;
  ENMholdMode(a, 3);
  EXPECT_EQ(ACTwordRef(a, ENM_MODE), 0);
  ACTwordRef(a, ENM_MODE) = 2;
  // With the bit clear, only an enemy still in the hold mode goes back to 0; mode 2 is left as it
  // is.
  ENMholdMode(a, 3);
  EXPECT_EQ(ACTwordRef(a, ENM_MODE), 2);
  // The landing of the Slasher and the Brawler: a quarter back up, none below 1/4 px.
  struct Bounce {
    // A fall of 0x10000 is the slowest that bounces, by 0x4000; 0xFFFF would give less than that
    // and ends at 0. A rising velocity is cleared as well.
    Fixed16 vz, want;
  } bounces[] = {{-0x80000, 0x20000}, {-0x10000, 0x4000}, {-0xFFFF, 0}, {0x8000, 0}};
  for (const Bounce& b : bounces) {
    a->vel[2] = b.vz;
    ENMlandBounce(a);
    EXPECT_EQ(a->vel[2], b.want) << b.vz;
  }
}

TEST_F(Moves, FollowersKnowWhenTheirActorIsGone) {
  constexpr int PARENT = 63, HUB = 93;
  ActRecord* body = mover(0, 0, 0);
  ActRecord* part = mover(0, 0, 0);
  ENMlink(part, PARENT, body);
  EXPECT_EQ(part->parent, ACTaddr(body));
  EXPECT_EQ(ENMfollow(part, PARENT), body);
  // Its record taken by another actor: gone all the same.
  uint32_t addr = ACTaddr(body);
  ACTdelete(body);
  ActRecord* other = mover(0, 0, 0);
  // The rest proves something only if the new actor really took the old record: the address then
  // matches and the kept life alone tells them apart.
  ASSERT_EQ(ACTaddr(other), addr);
  EXPECT_EQ(ENMfollowed(part, PARENT), nullptr);
  EXPECT_EQ(ENMfollow(part, PARENT, false), nullptr);
  EXPECT_TRUE(ACTisLive(part));
  EXPECT_EQ(ENMfollow(part, PARENT), nullptr);
  EXPECT_FALSE(ACTisLive(part));
  // A word a script set counts while it names a live actor; a record used again
  // forgets the links of its last life.
  ActRecord* piece = mover(0, 0, 0);
  // Written straight into the word as a script would do, with no link kept, so the live address is
  // enough.
  ACTwordRef(piece, HUB) = int32_t(ACTaddr(other));
  EXPECT_EQ(ENMfollowed(piece, HUB), other);
  ENMlink(piece, PARENT, nullptr);
  EXPECT_EQ(ENMfollowed(piece, PARENT), nullptr);
}

TEST_F(Moves, EpilogueAlsoWhenPausedAndTheDebugPrints) {
  ActRecord* a = mover(100, 100, 0);
  ACTwordRef(a, ENM_MODE) = 5, ACTwordRef(a, ENM_ANIM_BITS) = 0x10;
  // The mode is printed 60 pixels above this screen position and animBits 20 to the right of the
  // mode, both in hex; 0064 is the position 100.
  a->scrX = 50 * PX, a->scrY = 100 * PX;
  gmDebugDisplay = 1;
  ENMdebugMode(a, true);
  a->contact = 0x300;
  ENMepilogue(a);
  // The switch is global, so it is turned off again before the checks, and no later test prints.
  gmDebugDisplay = 0;
  EXPECT_TRUE(plat::debugLogHas("UTLprint : (50, 40) 05"));
  EXPECT_TRUE(plat::debugLogHas("UTLprint : (70, 40) 10"));
  EXPECT_TRUE(plat::debugLogHas("UTLprint : (50, 70) 0064"));
  EXPECT_EQ(a->contact, 0u);
  auto shadows = enmtest::actors(5, EFFshadowExec);
  ASSERT_EQ(shadows.size(), 1u);
  EXPECT_EQ(shadows[0]->parent, ACTaddr(a));
  // The shadow's y is one 65536th of a pixel less than the enemy's.
  EXPECT_EQ(shadows[0]->pos[1], 100 * PX - 1);
}

}  // namespace
