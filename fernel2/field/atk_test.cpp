// The attack and equipment objects: hit windows and one hit per strike, the kind
// multipliers, wear, element extras, rebound and lunge, the guard's bash, the missile,
// the bomb's states, chains and blast, the smash, the thrown item and the charge burst;
// and the field command that places a bomb.
#include "fernel2/field/atk.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "engine/act.h"
#include "engine/spc.h"
#include "fernel2/field/cmdtesting.h"
#include "fernel2/field/efftesting.h"
#include "fernel2/field/enm.h"
#include "fernel2/field/ply.h"

namespace {

using efftest::PX;

// One call of a damage handler, copied out at that moment because a target's fields are
// overwritten by its next blow.
struct Blow {
  int32_t power;
  uint32_t bits, extra;
  int frame;
};
std::vector<Blow> blows;
// Counts the iterations of Atk::step since the fixture was built, so a blow recorded in the first
// one carries frame 1.
int frameNo = 0;
void recordBlow(ActRecord* t) { blows.push_back({t->power, uint32_t(t->result), t->hitInfo, frameNo}); }
// A handler that deletes its target and makes a new actor, which takes the record.
ActRecord* reborn = nullptr;
// The values 0x55 and 7 are markers: a write through the old pointer after the handler returns
// would land in the new actor and change them.
void dieAndDrop(ActRecord* t) {
  recordBlow(t);
  ACTdelete(t);
  reborn = ACTcreate(efftest::idle, 4);
  reborn->hitInfo = 0x55;
  reborn->pos[0] = 7;
}

struct Atk : efftest::Effects {
  ActRecord* owner = nullptr;
  // The globals outlive a fixture, so each test has to start by emptying them. The owner stands at
  // (100, 200) px, and the distances in the tests are measured from there.
  Atk() {
    blows.clear();
    frameNo = 0;
    for (int i = 0; i < 4; i++) gsqGame.vars[GV_EQUIP_SLOTS + i] = -1;
    owner = Effects::owner(100 * PX, 200 * PX);
    owner->kind = PLY_KIND;
  }
  // Every call wipes and refills the same record, number 5. A pointer from an earlier call
  // therefore shows the new weapon, and dur is back at 50 whatever maxDur is.
  ItemRecord* weapon(uint8_t at, uint16_t maxDur = 100, uint8_t element = 0, uint8_t sharp = 0) {
    ItemRecord* r = ITMrecord(5);
    *r = ItemRecord{};
    r->code = 0x101, r->attack = at, r->maxDur = maxDur, r->dur = 50, r->elementCopy = element, r->b19 = sharp;
    return r;
  }
  // With a null onDamage the actor can still be found by a scan but takes no blow, which is how
  // the tests make a solid obstacle.
  ActRecord* target(Fixed16 x, Fixed16 y, Fixed16 z = 0, void (*onDamage)(ActRecord*) = recordBlow) {
    ActRecord* t = ACTcreate(efftest::idle, 4);
    t->kind = 0x20000;
    t->pos[0] = x, t->pos[1] = y, t->pos[2] = z;
    t->size[0] = t->size[1] = 8, t->size[2] = 32;
    t->vulnMask = 0xFFFFFFF;
    if (onDamage) t->onDamage = SPCfuncId(onDamage);
    return t;
  }
  // Does the part left to the creator's caller: owner, weapon record, kind and delay. It has to
  // come before the first step, since the exec reads these words.
  ActRecord* start(ActRecord* a, int kind, const ItemRecord* r, int delay = 0) {
    a->parent = ACTaddr(owner);
    ATKsetRecord(a, r);
    ACTwordRef(a, ATK_KIND / 4) = kind;
    ACTwordRef(a, ATK_DELAY / 4) = delay;
    return a;
  }
  void step(int n = 1) {
    for (int i = 0; i < n; i++) {
      // Raised before the lists run, so handlers called in this pass see the number of the pass
      // itself.
      frameNo++;
      ACTexecLists(3, 6);
    }
  }
};

TEST_F(Atk, AFirstSwingHitsOnceInItsWindowAndWearsTheWeapon) {
  ACTwordRef(owner, PLY_FACING / 4) = 1;
  ItemRecord* r = weapon(100);
  target(124 * PX, 200 * PX);
  ActRecord* s = start(ATKcomboStrike(), 0, r, 3);
  step(2);
  EXPECT_FALSE(s->flags & ACT_DRAWN);  // waiting out the delay
  EXPECT_TRUE(blows.empty());
  // With a delay of 3 the first two steps only wait. The third brings the count to zero and
  // strikes in the same step, hence frame 3 below.
  step(20);
  ASSERT_EQ(blows.size(), 1u);
  EXPECT_EQ(blows[0].frame, 3);
  EXPECT_EQ(blows[0].bits, 0x2000300u);
  EXPECT_GE(blows[0].power, 87);
  EXPECT_LE(blows[0].power, 111);
  // The weapon began at 50, so the one hit may cost one or two points.
  EXPECT_GE(r->dur, 48);
  EXPECT_LE(r->dur, 49);
  EXPECT_FALSE(ACTisLive(s));

  // This is the same record as r, reset to 50. The maximum of 0xFFFF is what exempts it from wear.
  ItemRecord* u = weapon(100, 0xFFFF);
  start(ATKcomboStrike(), 0, u);
  step(20);
  EXPECT_EQ(u->dur, 50);  // unbreakable
}

// The expected values follow from the spread of a plain blow. An attack of 100 gives 87 to 111,
// and 175 % of those ends, truncated, is 152 and 194. An attack of 10 gives 8 to 11; two steps of
// 125 % turn 9 into 11 and then 13, where one multiplication by 1.5625 would give 14. That is why
// 14 is absent from the allowed set.
TEST_F(Atk, KindsMultiplyThePowerTruncatingEachStep) {
  struct Case {
    const char* name;
    bool heavy;
    int kind;
    uint8_t at;
    // An empty set means the power is checked against the range 152 to 194 instead of against
    // listed values.
    std::set<int32_t> allowed;
    uint32_t extra;
  } cases[] = {
      {"critical 175 %", false, 4, 100, {}, 8},
      {"heavy dash twice 125 %", true, 9, 10, {12, 13, 15, 16}, 2},
      {"heavy plain", true, 8, 10, {8, 9, 10, 11}, 1},
  };
  for (const Case& c : cases)
    for (uint32_t seed = 1; seed <= 8; seed++) {
      blows.clear();
      // Reseeding makes each of the eight rolls repeatable, so a failure comes back on the next
      // run.
      UTLsrand(seed);
      ACTwordRef(owner, PLY_FACING / 4) = 2;
      // Facing 2 looks along +y, so the target is put 40 px further down than the owner.
      ActRecord* t = target(100 * PX, 240 * PX);
      ItemRecord* r = weapon(c.at);
      start(c.heavy ? ATKheavyStrike() : ATKcomboStrike(), c.kind, r);
      step(31);
      ASSERT_EQ(blows.size(), 1u) << c.name;
      if (c.allowed.empty()) {
        EXPECT_GE(blows[0].power, 152) << c.name;
        EXPECT_LE(blows[0].power, 194) << c.name;
      } else {
        EXPECT_TRUE(c.allowed.count(blows[0].power)) << c.name << " " << blows[0].power;
      }
      EXPECT_EQ(blows[0].extra, c.extra) << c.name;
      EXPECT_EQ(ACTwordRef(t, 516 / 4), c.kind == 4 ? 6 : c.kind == 10 ? 8 : 4) << c.name;
      // Without this the next round's strike would find two targets and record two blows.
      ACTdelete(t);
    }
}

TEST_F(Atk, ElementsStrikeAgainAndSharpWeaponsIgnoreDefence) {
  ACTwordRef(owner, PLY_FACING / 4) = 1;
  target(124 * PX, 200 * PX);
  // The element 0x1F adds a second blow of its own after the weapon's. It has other result bits
  // and a much smaller power, 1 to 16 here.
  start(ATKcomboStrike(), 0, weapon(50, 100, 0x1F, 1));
  step(20);
  ASSERT_EQ(blows.size(), 2u);
  EXPECT_EQ(blows[0].extra, 4u);
  EXPECT_EQ(blows[1].bits, 0x2010000u);
  EXPECT_EQ(blows[1].extra, 0u);
  EXPECT_GE(blows[1].power, 1);
  EXPECT_LE(blows[1].power, 16);
}

TEST_F(Atk, SolidTargetsReboundTheStrikeAndSwingsLunge) {
  ACTwordRef(owner, PLY_FACING / 4) = 1;
  start(ATKcomboStrike(), 0, weapon(50));
  step(1);
  EXPECT_EQ(ACTwordRef(owner, PLY_KNOCK / 4), 3 * PX);  // the lunge in the open
  // Cleared so that the value checked next comes from the rebound alone and not from the lunge.
  ACTwordRef(owner, PLY_KNOCK / 4) = 0;
  ActRecord* wall = target(124 * PX, 200 * PX, 0, nullptr);
  start(ATKcomboStrike(), 4, weapon(50));
  step(1);
  // Facing 1 is +x, so the negative sign means the owner is pushed back, away from the wall. The
  // contact bit checked below is the one for that facing, 0x1000000 << 1.
  EXPECT_EQ(ACTwordRef(owner, PLY_KNOCK / 4), -8 * PX);
  EXPECT_TRUE(wall->contact & 0x2000000);
}

TEST_F(Atk, AHandlerThatDeletesItsTargetIsNotWrittenAfter) {
  ACTwordRef(owner, PLY_FACING / 4) = 1;
  target(124 * PX, 200 * PX, 0, dieAndDrop);
  // The element would normally bring a second blow. As the target is gone after the first, exactly
  // one may be recorded.
  start(ATKcomboStrike(), 0, weapon(50, 100, 0x1F));
  step(20);
  ASSERT_EQ(blows.size(), 1u);
  ASSERT_NE(reborn, nullptr);
  EXPECT_EQ(reborn->hitInfo, 0x55u);
  EXPECT_EQ(reborn->pos[0], 7);
}

TEST_F(Atk, TheGuardBashesWhileTheOwnerLunges) {
  ACTwordRef(owner, PLY_FACING / 4) = 1;
  ACTwordRef(owner, PLY_STATE / 4) = int32_t(PLY_LUNGE);
  target(112 * PX, 200 * PX);
  // The guard gets no item record, so the power of 8 does not depend on a weapon.
  ActRecord* g = start(ATKguard(), 0, nullptr);
  step(1);
  ASSERT_EQ(blows.size(), 1u);
  EXPECT_EQ(blows[0].power, 8);
  EXPECT_EQ(blows[0].bits, 0x2100000u);
  EXPECT_EQ(ACTwordRef(owner, PLY_KNOCK / 4), -6 * PX);
  EXPECT_EQ(g->chr, 0x210013u);
  step(1);
  EXPECT_FALSE(ACTisLive(g));
}

TEST_F(Atk, MissilesFlyStickAndHit) {
  ACTwordRef(owner, PLY_FACING / 4) = 1;
  ActRecord* m = start(ATKarrow(), 0, weapon(40));
  step(3);
  EXPECT_EQ(m->pos[0], (100 + 16 + 36) * PX);
  // Setting the age by hand saves waiting: the next step takes it past 59.
  ACTwordRef(m, ATK_AGE / 4) = 59;
  step(1);
  EXPECT_FALSE(ACTisLive(m));  // freed once its age exceeds 59

  owner->pos[0] = 300 * PX;  // the wall is the column at x 320-351
  ActRecord* s = start(ATKarrow(), 0, weapon(40));
  step(1);
  // The count bounds the loop below, so a missile that fails to stick ends in a failed check and
  // not in an endless loop. Kind 0 is flight, kind 1 is stuck.
  int n = 1;
  while (ACTwordRef(s, ATK_KIND / 4) == 0 && n < 10) step(1), n++;
  EXPECT_EQ(ACTwordRef(s, ATK_KIND / 4), 1);
  EXPECT_EQ(lifeOf(s), 30);

  owner->pos[0] = 100 * PX;
  target(160 * PX, 194 * PX, 36 * PX);
  ActRecord* h = start(ATKarrow(), 0, weapon(40));
  step(4);
  ASSERT_EQ(blows.size(), 1u);
  EXPECT_EQ(blows[0].bits, 0x2000080u);
  // A hit on an actor leads to the same stuck state as a wall.
  EXPECT_EQ(ACTwordRef(h, ATK_KIND / 4), 1);
}

TEST_F(Atk, BombsLandOrWaitTheirFuseThenBlast) {
  ItemRecord* r = weapon(64);
  // Kind 1 is the bomb that waits out its fuse, 180 frames, while kind 0 further down is the
  // thrown one that bursts when it lands.
  ActRecord* put = start(ATKbomb(), 1, r);
  put->pos[0] = 200 * PX, put->pos[1] = 200 * PX;
  put->vel[2] = 2 * PX;
  // The target is 40 px from the bomb, so the blow comes from the reach of the blast and not from
  // touching the bomb.
  target(200 * PX, 240 * PX);
  // A burst bomb's record goes to the explosion's sparks: the bomb is gone when its
  // exec is.
  const uint32_t bomb = put->exec;
  auto live = [&](ActRecord* b) { return ACTisLive(b) && b->exec == bomb; };
  int frames = 0;
  while (live(put) && frames < 300) step(1), frames++;
  EXPECT_EQ(frames, 180);
  ASSERT_EQ(blows.size(), 1u);
  EXPECT_EQ(blows[0].bits, 0x40u);
  EXPECT_GE(blows[0].power, 56);
  EXPECT_LE(blows[0].power, 71);

  ActRecord* thrown = start(ATKbomb(), 0, r);
  thrown->pos[0] = 60 * PX, thrown->pos[1] = 100 * PX;
  thrown->vel[0] = 3 * PX, thrown->vel[2] = 12 * PX;
  frames = 0;
  while (live(thrown) && frames < 300) step(1), frames++;
  // The limit is far below the 180 frames of the fuse, so only a burst on landing can meet it.
  EXPECT_LT(frames, 60);  // it bursts on landing

  ActRecord* chained = start(ATKbomb(), 1, r);
  chained->pos[0] = 60 * PX, chained->pos[1] = 300 * PX;
  step(2);
  // The same bit that a blast reports in its result, set by hand to stand for a neighbouring
  // explosion. The bomb then goes off after 6 frames instead of its full fuse.
  chained->contact |= 0x40;
  frames = 0;
  while (live(chained) && frames < 300) step(1), frames++;
  EXPECT_EQ(frames, 6);
}

TEST_F(Atk, SmashThrownItemAndChargeBurst) {
  ACTwordRef(owner, PLY_FACING / 4) = 1;
  ActRecord* first = target(132 * PX, 200 * PX);
  start(ATKsmash(), 0, weapon(40));
  step(20);
  ASSERT_EQ(blows.size(), 1u);
  EXPECT_EQ(blows[0].bits, 0x2000400u);

  ActRecord* item = start(ATKthrownItem(), 0, nullptr);
  item->pos[0] = 200 * PX, item->pos[1] = 400 * PX;
  step(20);
  EXPECT_EQ(item->kind & 0x60000, 0u);
  // The kind bits are still clear after 20 steps and appear on the 21st.
  step(1);
  EXPECT_EQ(item->kind & 0x60000, 0x60000u);
  ACTwordRef(item, ATK_KIND / 4) = -1;
  step(1);
  EXPECT_FALSE(ACTisLive(item));

  blows.clear();
  // The smash's target would otherwise still be in reach and could add blows to the count.
  ACTdelete(first);
  // The owner still faces +x while this target lies along +y: the burst hits regardless of facing,
  // and it sets all four direction bits at once.
  ActRecord* t = target(100 * PX, 240 * PX, 0);
  start(ATKchargeBurst(), 0, weapon(100));
  step(20);
  ASSERT_EQ(blows.size(), 3u);  // each of the three window frames
  for (const Blow& b : blows) EXPECT_EQ(b.power, 1);
  EXPECT_EQ(blows[0].bits, 0xF000300u);
  EXPECT_EQ(t->contact & 0xF000000, 0xF000000u);
}

struct BombCommand : cmdtest::Field {};

TEST_F(BombCommand, PlacesABombOfItsOwnRecordLinkedBothWays) {
  items("fixed 0x802 icon=1 attack=30 maxdur=1 dur=1 name=Bomb\n");
  MapLayer l = fieldtest::flat(20, 20);
  fieldtest::loadMap(sb, l);
  // From list 5, so that the bomb (list 4) has not run yet.
  ActRecord* r = run("label 0\nspawnBomb\nop 0x40 1\n", 1, 5);
  auto* b = static_cast<ActRecord*>(ACTrecord(r->linked));
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->exec, SPCfuncId(ATKbombExec));
  EXPECT_EQ(b->linked, ACTaddr(r));
  // The upward speed is still untouched, which holds only because the bomb's exec has not run.
  EXPECT_EQ(b->vel[2], 2 * PX);
  EXPECT_EQ(ACTwordRef(b, ATK_KIND / 4), 0);
  ItemRecord* rec = ATKrecord(b);
  // The record lies inside the bomb actor itself, so the bomb does not depend on an entry of the
  // item table after it is placed.
  ASSERT_EQ(rec, reinterpret_cast<ItemRecord*>(b->stats));
  EXPECT_EQ(rec->code, 0x802u);
  EXPECT_EQ(rec->attack, 30);
}

}  // namespace
