// Every entry of the action-effect table: the standard attack, the critical bonus,
// heals (also by an actor that heals nobody), removal, drain, instant death, the
// inflicted states with the charm rule, cures (also by an actor that cures nothing),
// raises, codes, and the items' heals and cures.
#include "kyr4_1/tactics/btleffect.h"

#include "kyr4_1/tactics/btl.h"
#include "kyr4_1/tactics/btltesting.h"

using namespace kyr::tac;

namespace {

// Skill 40 drives the skill effects and the items supply heal powers. Item 13 has a power but no
// effect entry, which the first test relies on.
const char kData[] =
    "skill 1 40 steps=1\n"
    "step 1 40 0 mode=50 drain=50 stateChance=255\n"
    "item 1 power=5 mode=49\n"
    "item 2 power=200 mode=49\n"
    "item 7 power=1 mode=49\n"
    "item 13 power=9 mode=49\n";

// The member initializers run after the BattleTest base and before the constructor body, so both
// combatants are in place when the body sets the action and the stats.
struct Effects : BattleTest {
  Effects() : BattleTest(kData) {
    BTLsetAction(a, 40);
    a->battleStats[4] = 1000;  // every blow hits
    t->battleStats[2] = 0;
  }
  Combatant* a = put(0);
  Combatant* t = put(4);
};

// Covers both ends of the range and gaps inside it. The unchanged random seed shows that an
// ignored id does not consume a draw either, which would shift later rolls.
TEST_F(Effects, NothingOutsideTheTable) {
  for (int id : {-1, 0, 6, 7, 40, 256, 257, 270, 290, 291, 5000}) {
    t->amount = 5, t->flags = 0x20, t->stateCode = 9;
    uint32_t seed = mthSeed;
    BTLeffect(id, a, t);
    EXPECT_EQ(t->amount, 5) << id;
    EXPECT_EQ(t->flags, 0x20) << id;
    EXPECT_EQ(t->stateCode, 9) << id;
    EXPECT_EQ(mthSeed, seed) << id;
  }
  // Item 13 and above have no entry: a use heals nothing.
  BTLsetAction(a, BTL_ITEM_ACTION, 13);
  // Goes through the whole step and amount path instead of calling BTLeffect, so a heal slipping
  // in anywhere would raise the 10 HP.
  t->hp = 10;
  BTLapplyStep(a, t);
  BTLapplyAmount(a, t);
  EXPECT_EQ(t->hp, 10u);
}

TEST_F(Effects, StandardAttackAndCriticalBonus) {
  a->amount = 77;
  // The helper gives the draws the next rolls will see, so the test can predict the hit roll and
  // check damage only when the blow lands.
  std::vector<uint32_t> r = draws({100});
  BTLeffect(1, a, t);
  if (r[0] < 99) {
    EXPECT_GT(a->amount, 0);
    EXPECT_EQ(t->amount, a->amount);
  }
  // A miss leaves both amounts at 0.
  a->battleStats[4] = 0;
  t->battleStats[6] = 1000;
  for (int i = 0; i < 8; i++) {
    r = draws({100});
    BTLeffect(1, a, t);
    // Even with these stats a roll below 5 may hit, so those rounds are left unchecked.
    if (r[0] >= 5) {
      EXPECT_TRUE(t->flags & 0x20);
      EXPECT_EQ(a->amount, 0);
      EXPECT_EQ(t->amount, 0);
    }
    // Without this reset a miss flag from an earlier round would satisfy the next check.
    t->flags = 0;
  }
  struct Case {
    int amount;
    bool critical;
  } cases[] = {{100, true}, {0, true}, {2, true}, {3, true}, {9000, true}, {100, false}};
  // Rows 0, 2 and 3 have a quarter of 0 and sit around the limit of 3 at which the critical mark
  // survives. 9000 reaches the cap, and the last row shows that a blow without the mark is left
  // alone.
  for (const Case& k : cases) {
    a->amount = uint16_t(k.amount);
    a->flags = k.critical ? 0x10 : 0;
    t->amount = 1;
    int q = k.amount / 4;
    r = draws({uint32_t(q), uint32_t(q)});
    int want = k.amount + q + int(r[0] + r[1]);
    BTLeffect(2, a, t);
    if (!k.critical) {
      EXPECT_EQ(a->amount, 100);
      EXPECT_EQ(t->amount, 1);
      continue;
    }
    EXPECT_EQ(a->amount, want > 9999 ? 9999 : want) << k.amount;
    EXPECT_EQ(t->amount, a->amount);
    EXPECT_EQ(bool(a->flags & 0x10), want >= 3) << k.amount;
  }
}

// Each part starts with the miss flag and stale amounts, so the exact flag comparisons also prove
// that the effect removed them.
TEST_F(Effects, HealRemovalDrainAndInstantDeath) {
  t->flags = 0x20;
  a->amount = t->amount = 5;
  BTLeffect(3, a, t);
  EXPECT_EQ(t->flags, 0x08);
  EXPECT_EQ(t->amount, a->amount);
  EXPECT_GE(t->amount, 312 - 21);  // 312 with a spread of 14
  // An actor with 0x100 heals nobody, but the target is still marked healed.
  a->abilityBits = 0x100;
  t->flags = 0x20;
  BTLeffect(3, a, t);
  EXPECT_EQ(t->amount, 0);
  EXPECT_EQ(a->amount, 0);
  EXPECT_EQ(t->flags, 0x08);
  a->abilityBits = 0;

  t->flags = 0x20;
  a->amount = t->amount = 5;
  BTLeffect(4, a, t);
  EXPECT_EQ(t->flags, 0x04);
  EXPECT_EQ(t->amount + a->amount, 0);

  struct Drain {
    int percent;
    uint32_t total;
    int amount;
  } drains[] = {{50, 300, 150}, {50, 0, 0}, {255, 100000, 9999}, {0, 500, 0}};
  for (const Drain& k : drains) {
    // Edits the loaded step definition itself, which BTLcurrentStep then returns for the actor.
    // The third row asks for 255 percent of 100000, which is 255000 and ends at the cap of 9999.
    CRPskillStep(1, 40, 0)->drain = uint8_t(k.percent);
    btlDamageTotal = k.total;
    t->flags = 0;
    BTLeffect(5, a, t);
    EXPECT_EQ(t->amount, k.amount) << k.percent << " " << k.total;
    EXPECT_TRUE(t->flags & 0x08);
  }

  // Instant death only against type byte A 0x20; otherwise a miss.
  for (uint8_t type : {0x20, 0x00, 0xDF}) {
    t->typeA = type, t->hp = 500, t->flags = 0x20, a->amount = t->amount = 9;
    BTLeffect(8, a, t);
    bool dies = type & 0x20;
    EXPECT_EQ(t->hp, dies ? 0u : 500u);
    EXPECT_EQ(t->flags, dies ? 0x40 : 0x20);
    EXPECT_EQ(t->amount + a->amount, 0);
  }
}

TEST_F(Effects, InflictedStatesAndTheCharm) {
  for (int code = 32; code <= 35; code++) {
    Combatant* c = put(5);
    c->battleElements[5] = c->battleElements[6] = -100;  // lands whenever tried
    BTLeffect(code, a, c);
    // Codes 32 to 35 set state bits 0 to 3, so 34 gives 0x04.
    EXPECT_EQ(c->states, 1 << (code - 32)) << code;
    // Missed: code 0, nothing.
    c = put(5);
    c->battleElements[5] = c->battleElements[6] = -100;
    c->flags = 0x20;
    BTLeffect(code, a, c);
    EXPECT_EQ(c->states, 0);
    EXPECT_EQ(c->stateCode, 0);
  }
  // The chance failing sets code 0.
  CRPskillStep(1, 40, 0)->stateChance = 0;
  // A fresh combatant has no states or code left from the loop, so the zeros below come from the
  // failed chance.
  Combatant* c = put(5);
  BTLeffect(32, a, c);
  EXPECT_EQ(c->states, 0);
  EXPECT_EQ(c->stateCode, 0);
  CRPskillStep(1, 40, 0)->stateChance = 255;
  struct Charm {
    uint8_t actor, target;
    // Opposite means 0x10 on one side and 0x20 on the other. Two combatants that both carry 0x30
    // satisfy this, while a side with neither bit does not.
    bool lands;
  } charms[] = {{0x10, 0x20, true}, {0x20, 0x10, true}, {0x10, 0x10, false}, {0x00, 0x20, false},
                {0x30, 0x30, true}, {0x20, 0x00, false}};
  for (const Charm& k : charms) {
    c = put(5);
    a->typeB = k.actor;
    c->typeB = k.target;
    BTLeffect(36, a, c);
    EXPECT_EQ(bool(c->states & 0x10), k.lands) << int(k.actor) << " " << int(k.target);
    // BTLapplyState turns a landed charm's code 36 into 1 and also sets the target's action to 1.
    EXPECT_EQ(c->stateCode, k.lands ? 1 : 0);
    if (k.lands) {
      EXPECT_EQ(c->action, 1);
    }
  }
}

// Starts from all five states, so left is 0x1F without the cured bits: entry 57 cures 0x0C and
// leaves 0x13. clearsUnable is true where the cured bits include 0x02 or 0x04.
TEST_F(Effects, CuresAndCuresWithHeals) {
  struct Case {
    int id;
    uint16_t left;
    bool heals, clearsUnable;
  } cases[] = {{48, 0x1E, false, false}, {49, 0x1D, false, true}, {50, 0x1B, false, true},
               {51, 0x17, false, false}, {52, 0x0F, false, false}, {56, 0x1C, false, true},
               {57, 0x13, false, true},  {58, 0x00, false, true},  {60, 0x1E, true, false},
               {61, 0x14, true, true},   {62, 0x00, true, true}};
  for (const Case& k : cases) {
    for (uint16_t ability : {0, 0x200}) {
      Combatant* c = put(5);
      c->states = 0x1F;
      // Flag 0x20 must go in every case, whereas 0x02 must stay unless a matching cure really
      // happens.
      c->flags = 0x22;
      c->hp = 100;
      a->abilityBits = ability;
      BTLeffect(k.id, a, c);
      EXPECT_EQ(c->states, ability ? 0x1F : k.left) << k.id;
      EXPECT_EQ(c->flags, (k.clearsUnable && !ability ? 0 : 0x02) | 0x08) << k.id;
      EXPECT_EQ(c->stateCode, 255) << k.id;
      // The heal is expected under ability 0x200 as well, since that bit blocks just the cure.
      EXPECT_EQ(c->amount > 0, k.heals) << k.id;
    }
  }
  a->abilityBits = 0;
}

TEST_F(Effects, RaisesCodesAndNoState) {
  for (int id = 64; id <= 74; id++) {
    // 70 and 71 have no entry in the table.
    if (id == 70 || id == 71) continue;
    Combatant* c = put(5);
    c->flags = 0x20;
    c->amount = 4;
    BTLeffect(id, a, c);
    EXPECT_EQ(c->flags, 0x08) << id;
    EXPECT_EQ(c->amount, 0);
    // The raise's own code is used up by BTLapplyState, which leaves 255; the codes 96 and 101
    // below stay as they are and set no state.
    EXPECT_EQ(c->stateCode, 255);
    EXPECT_NE(c->states, 0) << id;
  }
  for (int id : {96, 101}) {
    Combatant* c = put(5);
    BTLeffect(id, a, c);
    EXPECT_EQ(c->stateCode, id);
    EXPECT_EQ(c->states, 0);
  }
  Combatant* c = put(5);
  BTLeffect(255, a, c);
  EXPECT_EQ(c->stateCode, 255);
}

// Code 9 is planted first: a plain heal leaves it alone, while a curing item ends with 0. Ability
// 0x100 takes away the amount but not the cure, so left is the same in both rounds.
TEST_F(Effects, ItemHealsAndCures) {
  struct Case {
    int item, power;
    uint16_t left;
    int code;
  } cases[] = {{1, 5, 0x1F, 9}, {2, 200, 0x1F, 9}, {7, 1, 0x1E, 0}};
  for (const Case& k : cases) {
    for (uint16_t ability : {0, 0x100}) {
      Combatant* c = put(5);
      c->states = 0x1F;
      c->stateCode = 9;
      a->abilityBits = ability;
      BTLsetAction(a, BTL_ITEM_ACTION, uint16_t(k.item));
      // Predicts the draw before the effect makes it. Power 5 expects 500 plus the draw, and power
      // 200 passes the cap.
      std::vector<uint32_t> r = draws({uint32_t(25 * k.power)});
      BTLeffect(257 + k.item, a, c);
      int want = ability ? 0 : 100 * k.power + int(r[0]);
      EXPECT_EQ(c->amount, want > 9999 ? 9999 : want) << k.item;
      EXPECT_TRUE(c->flags & 0x08);
      EXPECT_EQ(c->states, k.left);
      EXPECT_EQ(c->stateCode, k.code);
    }
  }
  a->abilityBits = 0;
  // The cure items of 8-12 (no definitions needed for the cures).
  struct Cure {
    int item;
    uint16_t left;
  } cures[] = {{8, 0x14}, {9, 0x00}, {10, 0x1E}, {11, 0x14}, {12, 0x00}};
  for (const Cure& k : cures) {
    Combatant* c = put(5);
    c->states = 0x1F;
    BTLsetAction(a, BTL_ITEM_ACTION, uint16_t(k.item));
    BTLeffect(257 + k.item, a, c);
    EXPECT_EQ(c->states, k.left) << k.item;
    EXPECT_EQ(c->stateCode, 0);
  }
}

}  // namespace
