// The use of the hand items: the combo steps and the buffered use, the charge and its
// release, both hands cancelling, heavy strikes, the shield, the spells and their costs,
// the tools, breaking and empty hands.
#include "fernel2/field/plyuse.h"

#include <gtest/gtest.h>

#include <cstring>

#include "engine/act.h"
#include "engine/fld.h"
#include "engine/gsq.h"
#include "engine/spc.h"
#include "fernel2/field/atk.h"
#include "fernel2/field/atkmag.h"
#include "fernel2/field/fieldtesting.h"
#include "fernel2/field/itm.h"
#include "fernel2/field/map.h"
#include "fernel2/gfx/bg.h"
#include "fernel2/gfx/gfxtesting.h"
#include "fernel2/gfx/gsqslot.h"
#include "fernel2/gfx/pad.h"
#include "fernel2/gfx/sfx.h"
#include "fernel2/gfx/utl.h"
#include "platform/testing.h"

namespace {

// One pixel in 16.16 fixed point: 320 * PX is 0x1400000.
constexpr Fixed16 PX = 0x10000;
constexpr uint16_t HAND0 = 0x100, HAND1 = 0x800, RIGHT = 2;
int32_t& gv(int n) { return gsqGame.vars[n]; }
uint32_t pushBits = 0;
int32_t pushPower = 0;
// Runs as the pushed block's damage callback and keeps what it was hit with, so the test can check
// it once PLYattack has returned.
void recordPush(ActRecord* t) { pushBits = uint32_t(t->result), pushPower = t->power; }
void idle(ActRecord*) {}

// Each test gets a fresh 2D field, a flat 20 by 20 map and one player with both hands empty. The
// tests write the player's words directly and call PLYattack by hand, so locks and charges hold
// just what a test or the call itself puts there.
struct Use : ::testing::Test {
  plat::Sandbox sb;
  GfxScreen screen;
  ActRecord* p = nullptr;

  Use() {
    FLDsetBuild(FLD_BUILD_2D);
    mapTileset[0] = 0;
    std::memset(&gsqGame, 0, sizeof gsqGame);
    std::memset(sfxSeGuards, 0, sizeof sfxSeGuards);
    // The memset left 0 in the slots, which would name item record 0; -1 is the empty hand.
    for (int i = 0; i < 4; i++) gv(GV_EQUIP_SLOTS + i) = -1;
    // HP starts far below its maximum so that a heal shows.
    gv(GV_MAX_HP) = gv(GV_BASE_MAX_HP) = 100, gv(GV_HP) = 10;
    gv(GV_BASE_MAX_MP) = gv(GV_MAX_MP) = gv(GV_MP) = 100;
    fieldtest::loadMap(sb, fieldtest::flat(20, 20));
    p = PLYcreate(PLY_KIND);
    p->pos[0] = p->pos[1] = 320 * PX, p->pos[2] = 0;
    // The PLY_ offsets are in bytes while ACTwordRef counts 32-bit words, hence the division by 4
    // here and below. With facing 1 the side of larger x is ahead, where the push test puts its
    // block.
    ACTwordRef(p, PLY_FACING / 4) = 1;
    padHeld = padPressed = padPrev = 0;
  }
  // The pad words and the build are globals that outlive the fixture, so they are put back for
  // whatever test runs next.
  ~Use() override {
    padHeld = padPressed = padPrev = 0;
    GSQfreeSlots();
    MAPfree();
    BGinitView();
    UTLfreeCels();
    FLDsetBuild(FLD_BUILD_3D);
  }
  // Uses the hand's number as the record's number too, so hand 0 holds record 0. The record is
  // cleared first, since the loops equip the same hand again and must not inherit fields from the
  // last case. The returned pointer lets a test wear the item out or read its durability after the
  // use.
  ItemRecord* equip(int hand, uint32_t code, uint8_t wait = 20, uint16_t dur = 100) {
    ItemRecord* r = ITMrecord(hand);
    *r = ItemRecord{};
    r->code = code, r->wait = wait, r->attack = 40, r->maxDur = 100, r->dur = dur;
    gv(GV_EQUIP_SLOTS + hand) = hand;
    return r;
  }
  // Makes one call for one hand. `held` is the whole pad word, directions included, and `pressed`
  // holds just the newly pressed buttons; a held button with `pressed` 0 therefore stands for a
  // later frame of the same press.
  void use(int hand, uint16_t held, uint16_t pressed, int command = 0) {
    padHeld = held, padPressed = pressed;
    PLYattack(p, hand, command);
  }
  // The objects of an exec in lists 4 and 5, the last made.
  int count(void (*exec)(ActRecord*), ActRecord** last = nullptr) {
    // `last` is left untouched when nothing matches, so callers start it at nullptr and can test
    // it afterwards.
    int n = 0;
    for (int list : {4, 5}) {
      int w = ACTwalkBegin(list);
      while (auto* a = static_cast<ActRecord*>(ACTwalkNext(w)))
        if (a->exec == SPCfuncId(exec)) {
          n++;
          if (last) *last = a;
        }
      ACTwalkEnd(w);
    }
    return n;
  }
  // Needed between cases, because count would otherwise find the objects of the case before.
  void clearObjects() { ACTfreeLists(4, 6); }
  // The combo step sits in bits 8 to 11 of the state word: 0x300 is step 3.
  uint32_t step() { return (uint32_t(ACTwordRef(p, PLY_STATE / 4)) >> 8) & 15; }
  // The guards start at zero, so a full guard shows that the sound was started during the test.
  bool played(uint32_t id) { return sfxSeGuards[id].frames == SFX_GUARD_FRAMES; }
};

// With wait 20 the first two swings lock for 20, while the third, the dash attack and the critical
// lock for 25. The delays are a quarter of the lock, rounded down: 20 gives 5 and 25 gives 6.
TEST_F(Use, ComboStepsWaitForTheLockOrAreBuffered) {
  equip(0, 0x101, 20);
  struct Case {
    const char* name;
    uint32_t step;
    int32_t lock;
    int command;
    bool pressed, buffered;
    int kind;  // -1 none
    // The expected lock and delay; they are compared just when a strike was made, so the rows with
    // kind -1 leave them 0.
    int32_t l, d;
    uint32_t next;
    bool bufferedAfter;
  } cases[] = {
      {"first swing", 0, 0, 0, true, false, 0, 20, 5, 1, false},
      {"early press is buffered", 1, 10, 0, true, false, -1, 0, 0, 1, true},
      {"buffered use below 5", 1, 4, 0, false, true, 1, 20, 5, 2, false},
      {"third swing", 2, 4, 0, true, false, 2, 25, 6, 3, false},
      {"step 3 starts nothing", 3, 0, 0, true, false, -1, 0, 0, 3, false},
      {"dash attack from 0", 0, 0, 2, true, false, 3, 25, 6, 3, false},
      {"dash attack from 2", 2, 4, 2, true, false, 3, 25, 6, 3, false},
      {"critical", 0, 0, 1, true, false, 4, 25, 6, 3, false},
      {"first swing needs lock 0", 0, 3, 0, true, false, -1, 0, 0, 0, true},
  };
  for (const Case& c : cases) {
    clearObjects();
    // Overwrites the whole state word, so no flag survives from the row before. Step 1 with a
    // buffered use is 0x100 | PLY_USE_HAND0.
    ACTwordRef(p, PLY_STATE / 4) = int32_t((c.step << 8) | (c.buffered ? PLY_USE_HAND0 : 0));
    ACTwordRef(p, PLY_LOCK / 4) = c.lock;
    // The button is held in every row, but the buffered row has no new press, so its swing can
    // come from the stored flag alone.
    use(0, HAND0, c.pressed ? HAND0 : 0, c.command);
    ActRecord* s = nullptr;
    EXPECT_EQ(count(ATKcomboStrikeExec, &s), c.kind < 0 ? 0 : 1) << c.name;
    if (s) {
      EXPECT_EQ(ACTwordRef(s, ATK_KIND / 4), c.kind) << c.name;
      EXPECT_EQ(ACTwordRef(s, ATK_LOCK / 4), c.l) << c.name;
      EXPECT_EQ(ACTwordRef(s, ATK_DELAY / 4), c.d) << c.name;
      // The player gets the same lock and delay as the strike object, which keeps the two in time.
      EXPECT_EQ(ACTwordRef(p, PLY_LOCK / 4), c.l) << c.name;
      EXPECT_EQ(ACTwordRef(p, PLY_ATTACK_ANIM / 4), c.d) << c.name;
      EXPECT_EQ(s->parent, ACTaddr(p)) << c.name;
    }
    // Steps 1 and 2 go on at lock 4, but step 0 at lock 3 just buffers the press: the first swing
    // has to wait for lock 0.
    EXPECT_EQ(step(), c.next) << c.name;
    EXPECT_EQ((uint32_t(ACTwordRef(p, PLY_STATE / 4)) & PLY_USE_HAND0) != 0, c.bufferedAfter) << c.name;
  }
}

// The charge is set just below each threshold instead of being held for dozens of frames. A call
// that finds 24 merely counts to 25; the next one finds 25 and plays sound 28. In the same way 87
// becomes 88, and the call after that takes the 1 MP.
TEST_F(Use, AHeldChargeCostsMpAndItsReleaseStrikes) {
  equip(0, 0x101, 20);
  gv(64) = 4;
  gv(GV_MP) = 1;
  ACTwordRef(p, PLY_CHARGE / 4) = 24;
  use(0, HAND0, 0);
  EXPECT_EQ(ACTwordRef(p, PLY_CHARGE / 4), 25);
  use(0, HAND0, 0);
  EXPECT_TRUE(played(28));
  ACTwordRef(p, PLY_CHARGE / 4) = 87;
  use(0, HAND0, 0);
  EXPECT_EQ(ACTwordRef(p, PLY_CHARGE / 4), 88);
  use(0, HAND0, 0);  // the effects of 88 come first on the next call
  EXPECT_EQ(gv(GV_MP), 0);
  // Releasing at 90 with the MP already spent still gives the strike of kind 5, but no burst.
  ACTwordRef(p, PLY_CHARGE / 4) = 90;
  use(0, 0, 0);
  ActRecord* s = nullptr;
  EXPECT_EQ(count(ATKcomboStrikeExec, &s), 1);
  EXPECT_EQ(ACTwordRef(s, ATK_KIND / 4), 5);
  EXPECT_EQ(ACTwordRef(s, ATK_DELAY / 4), 2);
  EXPECT_EQ(count(ATKchargeBurstExec), 0);  // no MP, no burst
  EXPECT_EQ(ACTwordRef(p, PLY_CHARGE / 4), 0);

  clearObjects();
  // The same release with 10 MP adds the burst. The lock is cleared so that the strike before
  // cannot hold this one back.
  gv(GV_MP) = 10, gv(64) = 4, ACTwordRef(p, PLY_CHARGE / 4) = 95, ACTwordRef(p, PLY_LOCK / 4) = 0;
  use(0, 0, 0);
  EXPECT_EQ(count(ATKchargeBurstExec), 1);

  equip(1, 0x101, 20);
  gv(64) = 4, ACTwordRef(p, PLY_CHARGE / 4) = 40;
  // Holding both buttons drops the charge from 40 to 0 and adds 8 to variable 64, which goes from
  // 4 to 12.
  use(0, HAND0 | HAND1, 0);
  EXPECT_EQ(ACTwordRef(p, PLY_CHARGE / 4), 0);  // both hands cancel the charge
  EXPECT_EQ(gv(64), 12);
}

TEST_F(Use, HeavyStrikesShieldsAndBreaking) {
  equip(0, 0x201, 24);
  use(0, HAND0, HAND0);
  ActRecord* s = nullptr;
  ASSERT_EQ(count(ATKheavyStrikeExec, &s), 1);
  EXPECT_EQ(ACTwordRef(s, ATK_KIND / 4), 8);
  // For wait 24 this is 8 - 3 = 5.
  EXPECT_EQ(ACTwordRef(s, ATK_DELAY / 4), 24 / 3 - 24 / 8);
  // The heavy strike marks the four bits above the combo step: the byte is 0x20, so step() would
  // read 0.
  EXPECT_EQ((ACTwordRef(p, PLY_STATE / 4) >> 8) & 0xFF, 0x20);

  clearObjects();
  // The strike before left its state and lock on the player; without this reset they would decide
  // the next use.
  ACTwordRef(p, PLY_STATE / 4) = 0, ACTwordRef(p, PLY_LOCK / 4) = 0;
  use(0, HAND0, HAND0, 2);
  ASSERT_EQ(count(ATKheavyStrikeExec, &s), 1);
  EXPECT_EQ(ACTwordRef(s, ATK_KIND / 4), 9);

  ItemRecord* sh = equip(1, 0x401);
  ACTwordRef(p, PLY_STATE / 4) = 0, ACTwordRef(p, PLY_LOCK / 4) = 0;
  // The shield needs no new press: holding the button raises it.
  use(1, HAND1, 0);
  EXPECT_EQ(count(ATKguardExec), 1);
  EXPECT_TRUE(ACTwordRef(p, PLY_STATE / 4) & PLY_GUARD);
  EXPECT_EQ(gv(64) & 2, 2);
  sh->dur = 0;
  use(1, HAND1, 0);
  EXPECT_EQ(gv(GV_EQUIP_SLOTS + 1), -1);  // it vanishes silently
  // Has to be checked before the weapon below breaks, because that starts sound 64 and the guard
  // would stay full.
  EXPECT_FALSE(played(64));

  equip(0, 0x101, 20, 0);
  ACTwordRef(p, PLY_STATE / 4) = 0, ACTwordRef(p, PLY_LOCK / 4) = 0;
  use(0, HAND0, HAND0);
  EXPECT_EQ(gv(GV_EQUIP_SLOTS), -1);  // the worn-out weapon breaks on its use
  EXPECT_TRUE(played(64));

  gv(GV_EQUIP_SLOTS) = 200;  // a script's stray value is an empty hand
  // Neither this call nor the one with -1 has a check after it; they pass by returning.
  use(0, HAND0, HAND0);
  gv(GV_EQUIP_SLOTS) = -1;
  use(0, HAND0, HAND0);
}

// A potion, gold or a ring in a hand has no use: its button, pressed or held, heals
// nothing, starts nothing and leaves the record and the slot as they were (potions work
// when picked up off the ground).
TEST_F(Use, ItemsWithoutAUseStayInTheHand) {
  for (uint32_t code : {0x901u, 0x902u, 0x900u, 0x300u, 0x501u, 0x600u}) {
    SCOPED_TRACE(code);
    // Durability 0 would break a weapon on its use, so these items also show that they are left
    // out of the breaking.
    ItemRecord* r = equip(0, code, 20, 0);
    ItemRecord before = *r;
    int32_t state = ACTwordRef(p, PLY_STATE / 4);
    gv(GV_HP) = 10;
    // One frame with the press, then two with the button just held.
    for (int frame = 0; frame < 3; frame++) use(0, HAND0, frame == 0 ? HAND0 : 0);
    EXPECT_EQ(gv(GV_EQUIP_SLOTS), 0);
    EXPECT_EQ(std::memcmp(r, &before, sizeof before), 0);
    EXPECT_EQ(gv(GV_HP), 10);
    EXPECT_EQ(ACTwordRef(p, PLY_STATE / 4), state);
    // Counts every object whatever its exec, since count finds just the one it is asked for.
    int made = 0;
    for (int list : {4, 5}) {
      int w = ACTwalkBegin(list);
      while (ACTwalkNext(w)) made++;
      ACTwalkEnd(w);
    }
    EXPECT_EQ(made, 0);
  }
}

// The maximum MP is 100, so the percentages are also points: at level 10 the heal takes 45 and
// leaves 15 of 60, and 44 is one too few. At level 60 it takes 20 and leaves 40.
TEST_F(Use, SpellsCostMpAndStartTheirShots) {
  struct Case {
    const char* name;
    uint32_t code;
    int32_t level, mp;
    int32_t mpAfter, lockAfter;
    void (*exec)(ActRecord*);
  } cases[] = {
      {"heal at level 10 costs 45 %", 0x700, 10, 60, 15, 20, nullptr},
      {"heal at level 60 costs 20 %", 0x700, 60, 60, 40, 20, nullptr},
      {"heal without the MP does nothing", 0x700, 10, 44, 44, 0, nullptr},
      {"flame bolt", 0x701, 1, 5, 0, 20, ATKflameBoltExec},
      {"bolt without the MP", 0x701, 1, 4, 4, 0, nullptr},
      {"ice spray", 0x702, 1, 9, 4, 20, ATKiceSprayExec},
      {"thunder beam costs nothing", 0x703, 1, 0, 0, 30, ATKthunderBeamExec},
  };
  for (const Case& c : cases) {
    clearObjects();
    std::memset(sfxSeGuards, 0, sizeof sfxSeGuards);
    equip(0, c.code, 20);
    gv(GV_LEVEL) = c.level, gv(GV_MP) = c.mp, gv(GV_HP) = 10;
    ACTwordRef(p, PLY_LOCK / 4) = 0, ACTwordRef(p, PLY_STATE / 4) = 0;
    use(0, HAND0, HAND0);
    EXPECT_EQ(gv(GV_MP), c.mpAfter) << c.name;
    EXPECT_EQ(ACTwordRef(p, PLY_LOCK / 4), c.lockAfter) << c.name;
    // Rows without an exec are judged by their MP and lock alone.
    if (c.exec) {
      EXPECT_EQ(count(c.exec), 1) << c.name;
    }
    // A lock tells the heals that worked from the one that was refused; a working one lifts HP
    // from 10 to 60.
    if (c.code == 0x700 && c.lockAfter) {
      EXPECT_EQ(gv(GV_HP), 60) << c.name;
    }
  }
  // The thunder beam of the last row is still in hand 0. Under a lock its press is buffered, as a
  // weapon's is.
  ACTwordRef(p, PLY_LOCK / 4) = 5, ACTwordRef(p, PLY_STATE / 4) = 0;
  use(0, HAND0, HAND0);
  EXPECT_TRUE(ACTwordRef(p, PLY_STATE / 4) & PLY_USE_HAND0);
}

TEST_F(Use, ToolsJumpBombThrowAndShoot) {
  equip(0, 0x800);
  use(0, HAND0, HAND0);
  EXPECT_EQ(p->vel[2], 12 * PX);

  struct Bomb {
    const char* name;
    uint16_t dir;
    int command;
    Fixed16 vx, vz;
    // The expected value of the bomb's ATK_KIND word: 0 when thrown, 1 when put down.
    int32_t state;
  } bombs[] = {
      {"thrown while dashing", RIGHT, 2, 6 * PX, 12 * PX, 0},
      {"thrown", RIGHT, 0, 3 * PX, 12 * PX, 0},
      {"put down", 0, 0, 0, 2 * PX, 1},
  };
  for (const Bomb& b : bombs) {
    clearObjects();
    ItemRecord* r = equip(0, 0x802, 20, 3);
    ACTwordRef(p, PLY_LOCK / 4) = 0, ACTwordRef(p, PLY_STATE / 4) = 0;
    // The direction shares the pad word with the hand button. It decides between throwing and
    // putting down, and command 2 doubles the sideways speed from 3 to 6 pixels.
    use(0, uint16_t(HAND0 | b.dir), HAND0, b.command);
    ActRecord* o = nullptr;
    ASSERT_EQ(count(ATKbombExec, &o), 1) << b.name;
    EXPECT_EQ(o->vel[0], b.vx) << b.name;
    EXPECT_EQ(o->vel[2], b.vz) << b.name;
    EXPECT_EQ(ACTwordRef(o, ATK_KIND / 4), b.state) << b.name;
    EXPECT_EQ(r->dur, 2) << b.name;
  }

  clearObjects();
  ItemRecord* arrows = equip(0, 0x806, 20, 2);
  // A stunned player still pays: the arrows go from 2 to 1 although none flies.
  ACTwordRef(p, PLY_LOCK / 4) = 0, ACTwordRef(p, PLY_STATE / 4) = int32_t(PLY_STUNNED);
  use(0, HAND0, HAND0);
  EXPECT_EQ(arrows->dur, 1);  // spent without a shot
  EXPECT_EQ(count(ATKarrowExec), 0);
  ACTwordRef(p, PLY_STATE / 4) = 0;
  use(0, HAND0, HAND0);
  EXPECT_EQ(count(ATKarrowExec), 1);

  ItemRecord* thrown = equip(0, 0x804);
  thrown->attack = 77;
  ACTwordRef(p, PLY_LOCK / 4) = 0;
  use(0, HAND0, HAND0);
  ActRecord* o = nullptr;
  ASSERT_EQ(count(ATKthrownItemExec, &o), 1);
  // The thrown object carries its own copy of the item in its stats, which it needs because the
  // hand's slot and record are emptied by the throw.
  EXPECT_EQ(reinterpret_cast<ItemRecord*>(o->stats)->attack, 77);
  EXPECT_EQ(gv(GV_EQUIP_SLOTS), -1);
  EXPECT_EQ(ITMrecord(0)->code, 0u);
}

TEST_F(Use, PushAndLiftTakeWhatIsAhead) {
  equip(0, 0x803);
  ActRecord* block = ACTcreate(idle, 3);
  block->kind = 0x30000;
  // The block stands 24 pixels ahead of the player and 8 to the side.
  block->pos[0] = 344 * PX, block->pos[1] = 312 * PX, block->pos[2] = 0;
  block->size[0] = block->size[1] = 8, block->size[2] = 32;
  // The low 28 bits are all set, which covers both bits of the 0x2000800 that the push brings.
  block->vulnMask = 0xFFFFFFF;
  block->onDamage = SPCfuncId(recordPush);
  use(0, HAND0, HAND0);
  EXPECT_EQ(pushBits, 0x2000800u);
  EXPECT_EQ(pushPower, 1);
  EXPECT_EQ(ACTwordRef(p, PLY_LOCK / 4), 15);
  EXPECT_EQ(step(), 4u);
  EXPECT_TRUE(played(0x41));

  equip(0, 0x805);
  // The push left lock 15 and step 4, which must go before the lift can start.
  ACTwordRef(p, PLY_LOCK / 4) = 0, ACTwordRef(p, PLY_STATE / 4) = 0;
  block->size[2] = 16;
  use(0, HAND0, HAND0);
  EXPECT_EQ(uint32_t(ACTwordRef(p, PLY_LIFTED / 4)), ACTaddr(block));
  // Compares the whole word, so lifting must leave no combo step or other flag beside it.
  EXPECT_EQ(uint32_t(ACTwordRef(p, PLY_STATE / 4)), PLY_LIFTING);
  EXPECT_EQ(ACTwordRef(p, PLY_LOCK / 4), 24);
  EXPECT_TRUE(played(0x4B));
}

}  // namespace
