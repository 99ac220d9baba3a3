// The battle formulas as tables of worked cases: hit chance with pinch, states,
// morale bands and rows; critical threshold; damage with its state factors, morale,
// elements, slayer, zero and negative divisors; healing, the spread and its limits;
// applying amounts and states; the target modes and the target choice.
#include "kyr4_1/tactics/btl.h"

#include "kyr4_1/tactics/btltesting.h"

using namespace kyr::tac;

namespace {

const char kData[] =
    "skill 1 1 steps=1\n"
    "step 1 1 0 mode=50 effect=2 stateChance=30\n"
    "skill 1 20 steps=2 defence=20 speed=-10 evasion=127 regeneration=-5 resistance=5,-5\n"
    "step 1 20 0 mode=14 power=10 magic=20 accuracy=-30 luck=40 attackBits=0x0001 slayerBits=0x4\n"
    "step 1 20 1 mode=1 effect=3 attackBits=0x0C00\n"
    "skill 2 1 steps=1\n"
    "step 2 1 0 mode=50 effect=0\n"
    "item 3 power=5 mode=49 rule=3 category=0x0400\n";

struct Formulas : BattleTest {
  Formulas() : BattleTest(kData) { setMorale(100); }  // no morale factor either way
  Combatant* a = put(0);
  Combatant* t = put(4);
};

TEST_F(Formulas, SpeedRatioAndSnapshot) {
  EXPECT_EQ(BTLratio(1000, 1000), 89);
  EXPECT_EQ(BTLratio(500, 1000), 124);  // 403499 / 3250
  EXPECT_EQ(BTLratio(0, 1000), 200);
  EXPECT_EQ(BTLratio(0, 0), 200);
  a->hp = 500;
  a->states = 0x11;
  a->flags = 0x08;
  BTLrefreshStatus(0);
  EXPECT_EQ(btlStatus[0].hp, 500u);
  EXPECT_EQ(btlStatus[0].states, 0x11);
  EXPECT_EQ(btlStatus[0].flags, 0x08);
  EXPECT_EQ(btlStatus[0].ratio, 124);
  EXPECT_EQ(btlStatus[9].flags, 0x80);  // empty
  EXPECT_EQ(btlStatus[9].ratio, 200);
  EXPECT_EQ(BTLslotOf(t), 4);
}

TEST_F(Formulas, HitChance) {
  struct Case {
    int acc, accMod, eva, evaMod, tStates, pinch, aHp, morale, enemyActs, row, rules, p;
  } cases[] = {
      {100, 0, 100, 0, 0, 0, 1000, 100, 0, 0, 0, 75},      {200, 0, 100, 0, 0, 0, 1000, 100, 0, 0, 0, 95},
      {300, 0, 100, 0, 0, 0, 1000, 100, 0, 0, 0, 99},      {0, 0, 500, 0, 0, 0, 1000, 100, 0, 0, 0, 5},
      {100, 0, 100, 0, 0x02, 0, 1000, 100, 0, 0, 0, 85},   {100, 0, 100, 0, 0x04, 0, 1000, 100, 0, 0, 0, 85},
      {100, 50, 100, 0, 0, 0, 1000, 100, 0, 0, 0, 85},     {100, 0, 100, -50, 0, 0, 1000, 100, 0, 0, 0, 85},
      {100, 0, 100, 0, 0, 0x10, 0, 100, 0, 0, 0, 95},      // ratio 200
      {100, 0, 100, 0, 0, 0x10, 1000, 100, 0, 0, 0, 72},   // ratio 89: a 89
      {100, 0, 100, 0, 0, 0, 1000, 200, 0, 0, 0, 77},    // party: a * 110 / 100
      {100, 0, 100, 0, 0, 0, 1000, -100, 0, 0, 0, 71},   // a * 80 / 100
      {100, 0, 100, 0, 0, 0, 1000, 200, 1, 0, 0, 78},    // enemy: b * 85 / 100
      {100, 0, 100, 0, 0, 0, 1000, 160, 1, 0, 0, 76},    // b * 97 / 100
      {100, 0, 100, 0, 0, 0, 1000, 120, 1, 0, 0, 75},    // no band
      {100, 0, 100, 0, 0, 0, 1000, 100, 1, 0, 0, 75},    // b * 100 / 100
      {100, 0, 100, 0, 0, 0, 1000, 0, 1, 0, 0, 73},      // b * 110 / 100
      {100, 0, 100, 0, 0, 0, 1000, -50, 1, 0, 0, 72},    // b * 115 / 100
      {100, 0, 100, 0, 0, 0, 1000, 100, 0, 0x40, 0, 50},   {100, 0, 100, 0, 0, 0, 1000, 100, 0, 0x40, 0x20, 75},
      {100, 0, 100, 0, 0, 0, 1000, 100, 0, 0x40, 0x40, 25}, {100, 0, 100, 0, 0, 0, 1000, 100, 0, 0x40, 0x60, 75},
      {100, 0, 100, 0, 0, 0, 1000, 100, 0, 0x80, 0, 50},   {100, 0, 100, 0, 0, 0, 1000, 100, 0, 0x80, 0x40, 75},
      {100, 0, 100, 0, 0, 0, 1000, 100, 0, 0x80, 0x20, 25}, {100, 0, 100, 0, 0, 0, 1000, 100, 0, 0, 0x20, 50},
      {100, 0, 100, 0, 0, 0, 1000, 100, 0, 0, 0x40, 50},   {0, 0, 100, 0, 0, 0, 1000, 100, 0, 0x40, 0x40, 5},
  };
  a->action = 1;
  for (const Case& k : cases) {
    Combatant* x = k.enemyActs ? t : a;
    Combatant* y = k.enemyActs ? a : t;
    x->battleStats[4] = uint16_t(k.acc);
    x->mods[4] = int16_t(k.accMod);
    x->pinchBits = uint16_t(k.pinch);
    x->hp = uint32_t(k.aHp);
    BTLrefreshStatus(BTLslotOf(x));
    y->battleStats[6] = uint16_t(k.eva);
    y->mods[6] = int16_t(k.evaMod);
    y->states = uint16_t(k.tStates);
    y->typeB = uint8_t(k.row);
    x->action = 1;
    x->kind = 1;
    CRPskillStep(1, 1, 0)->attackBits = uint16_t(k.rules << 8);
    setMorale(k.morale);
    EXPECT_EQ(BTLhitChance(x, y), k.p) << "acc " << k.acc << " morale " << k.morale << " row " << k.row
                                        << " rules " << k.rules;
    x->battleStats[4] = 100, x->mods[4] = 0, x->pinchBits = 0, x->hp = 1000;
    y->battleStats[6] = 100, y->mods[6] = 0, y->states = 0, y->typeB = 0;
    BTLrefreshStatus(0), BTLrefreshStatus(4);
    t->kind = 2;
  }
}

TEST_F(Formulas, HitRollDrawsOrRemembers) {
  a->action = 1;
  a->battleStats[4] = 50;  // p = 65
  std::vector<uint32_t> r = draws({100});
  EXPECT_EQ(BTLhitRoll(a, t), int(r[0] >= 65));
  EXPECT_EQ(bool(t->flags & 0x20), r[0] >= 65);
  // Simulated: nothing drawn, the amount later scaled by the chance.
  t->flags = 0;
  btlSimulating = 1;
  uint32_t seed = mthSeed;
  EXPECT_EQ(BTLhitRoll(a, t), 0);
  EXPECT_EQ(mthSeed, seed);
  t->amount = 101;
  BTLapplyAmount(a, t);
  EXPECT_EQ(t->hp, 1000u - 65);  // 101 * 65 / 100
}

TEST_F(Formulas, CriticalThreshold) {
  struct Case {
    int aLuck, tLuck, pinch, aHp;
    int64_t threshold;
  } cases[] = {
      {50, 50, 0, 1000, 304},  // 250 + 100 - 70 * 100 * 5 / 750
      {0, 0, 0, 1000, 94},     {100, 200, 0, 1000, 400},
      {100, 100, 0x80, 0, 880},  // a 200 by pinch
      {0, 10000, 0, 1000, -1240},
  };
  for (const Case& k : cases) {
    a->battleStats[7] = uint16_t(k.aLuck);
    t->battleStats[7] = uint16_t(k.tLuck);
    a->pinchBits = uint16_t(k.pinch);
    a->hp = uint32_t(k.aHp);
    BTLrefreshStatus(0);
    EXPECT_EQ(BTLcriticalThreshold(a, t), k.threshold) << k.aLuck << " " << k.tLuck;
    std::vector<uint32_t> r = draws({10000});
    a->flags = 0;
    EXPECT_EQ(BTLcriticalRoll(a, t), int(int64_t(r[0]) < k.threshold));
    EXPECT_EQ(bool(a->flags & 0x10), int64_t(r[0]) < k.threshold);
  }
}

TEST_F(Formulas, DamageBeforeTheSpread) {
  struct Case {
    int power, powerMod, magic, defence, defenceMod, resistance, aBits, aStates, tStates;
    int elem0, elem2, slayer, typeA, typeB, morale, enemyActs;
    int64_t g;
  } cases[] = {
      {100, 0, 0, 50, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 100, 0, 312},      // 80000/250 - 2500/300
      {100, 0, 0, 100, 0, 0, 0, 0, 0x01, 0, 0, 0, 0, 0, 100, 0, 272},  // poisoned: d 75
      {100, 0, 0, 50, 0, 0, 0, 0x08, 0, 0, 0, 0, 0, 0, 100, 0, 70},    // c 50
      {100, 0, 0, 50, 0, 0, 0, 0x10, 0, 0, 0, 0, 0, 0, 100, 0, 70},
      {100, 0, 0, 50, 0, 0, 0, 0x01, 0, 0, 0, 0, 0, 0, 100, 0, 171},   // c 75
      {0, 0, 120, 0, 0, 60, 0x1000, 0, 0x01, 0, 0, 0, 0, 0, 100, 0, 432},  // magical, poison does not count
      {100, 0, 0, 100, -300, 0, 0, 0, 0, 0, 0, 0, 0, 0, 100, 0, 1},    // d -200: first quotient 0
      {100, -300, 0, 50, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 100, 0, 1280},  // c -200: second quotient 0
      {100, -400, 0, 50, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 100, 0, 2905},  // c -300: 720000/250 - 2500/-100
      {1, 0, 0, 500, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 100, 0, 1},         // at least 1
      {100, 0, 0, 50, 0, 0, 0x0005, 0, 0, 30, 20, 0, 0, 0, 100, 0, 156},
      {100, 0, 0, 50, 0, 0, 0x0005, 0, 0, 60, 60, 0, 0, 0, 100, 0, -62},  // past 100: heals
      {100, 0, 0, 50, 0, 0, 0x0004, 0, 0, 60, -50, 0, 0, 0, 100, 0, 468},  // weakness
      {100, 0, 0, 50, 0, 0, 0, 0, 0, 0, 0, 0x0004, 0x04, 0, 100, 0, 624},  // slayer on type byte A
      {100, 0, 0, 50, 0, 0, 0, 0, 0, 0, 0, 0x0200, 0, 0x02, 100, 0, 624},  // on type byte B
      {100, 0, 0, 50, 0, 0, 0, 0, 0, 0, 0, 0x1000, 0, 0x10, 100, 0, 312},  // B's bits 4-7 do not count
      {100, 0, 0, 50, 0, 0, 0x0005, 0, 0, 60, 60, 0x0004, 0x04, 0, 100, 0, -31},
      {100, 0, 0, 50, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 200, 0, 379},   // party: c 110
      {100, 0, 0, 100, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 200, 1, 256},  // enemy: d 85
  };
  for (const Case& k : cases) {
    Combatant* x = k.enemyActs ? t : a;
    Combatant* y = k.enemyActs ? a : t;
    x->battleStats[0] = uint16_t(k.power);
    x->mods[0] = int16_t(k.powerMod);
    x->battleStats[1] = uint16_t(k.magic);
    x->battleAttackBits = uint16_t(k.aBits);
    x->states = uint16_t(k.aStates);
    x->battleSlayerBits = uint16_t(k.slayer);
    y->battleStats[2] = uint16_t(k.defence);
    y->mods[2] = int16_t(k.defenceMod);
    y->battleStats[3] = uint16_t(k.resistance);
    y->states = uint16_t(k.tStates);
    y->elements[0] = int8_t(k.elem0);
    y->elements[2] = int8_t(k.elem2);
    y->battleElements[0] = 100;  // the battle copy does not count
    y->typeA = uint8_t(k.typeA);
    y->typeB = uint8_t(k.typeB);
    setMorale(k.morale);
    EXPECT_EQ(BTLdamageBase(x, y), k.g) << "power " << k.power << " defence " << k.defence << " elements "
                                         << k.elem0 << "," << k.elem2 << " slayer " << k.slayer;
    std::memset(x->mods, 0, sizeof(x->mods));
    std::memset(y->mods, 0, sizeof(y->mods));
    for (Combatant* c : {x, y}) {
      c->states = 0, c->battleAttackBits = 0, c->battleSlayerBits = 0, c->typeA = c->typeB = 0;
      std::memset(c->elements, 0, sizeof(c->elements));
    }
  }
}

TEST_F(Formulas, SpreadHealingAndLimits) {
  struct Case {
    int64_t g;
    int h;
  } cases[] = {{312, 14}, {39, 0}, {1, 0}, {9000, 450}, {200000, 10000}};
  for (const Case& k : cases) {
    std::vector<uint32_t> r = draws({uint32_t(k.h), uint32_t(k.h), uint32_t(k.h)});
    int64_t want = k.g + r[0] + r[1] + r[2] - 3 * k.h / 2;
    EXPECT_EQ(BTLspread(k.g), want > 9999 ? 9999 : want) << k.g;
  }
  // A blow that heals leaves 0x08 on the target; the amount is A's.
  t->elements[0] = 120;
  a->battleAttackBits = 1;
  int64_t g = -BTLdamageBase(a, t);
  std::vector<uint32_t> r = draws({uint32_t(g / 40 * 2), uint32_t(g / 40 * 2), uint32_t(g / 40 * 2)});
  BTLdamage(a, t);
  EXPECT_TRUE(t->flags & 0x08);
  EXPECT_EQ(a->amount, g + r[0] + r[1] + r[2] - 3 * (g / 40 * 2) / 2);
  a->battleStats[0] = 5000;
  t->battleStats[2] = 0;
  t->elements[0] = 0;
  BTLdamage(a, t);
  EXPECT_EQ(a->amount, 9999);
  // Healing power: c = power (or magic when magical), v = c / 2.
  a->battleStats[0] = 100;
  a->battleAttackBits = 0;
  EXPECT_EQ(BTLhealBase(a), 312);
  a->battleAttackBits = 0x1000;
  a->battleStats[1] = 120;
  EXPECT_EQ(BTLhealBase(a), 432);
  a->states = 0x08;
  EXPECT_EQ(BTLhealBase(a), 122);  // c 60, v 30: 28800/230 - 900/260
  a->states = 0;
  a->battleAttackBits = 0;
  a->mods[0] = -500;  // c -400, v -200: the first quotient's divisor is 0
  EXPECT_EQ(BTLhealBase(a), 200);  // 0 - 40000 / -200
  a->mods[0] = 0;
  a->battleAttackBits = 0x1000;
  a->states = 0x08;
  a->battleStats[1] = 60000;
  t->flags = 0;
  BTLhealPower(a, t);
  EXPECT_EQ(a->amount, 9999);
  EXPECT_TRUE(t->flags & 0x08);
}

TEST_F(Formulas, StateChance) {
  a->action = 1;
  int64_t chance = 0;
  EXPECT_EQ(BTLstateAlways(a, t, &chance), 0);
  EXPECT_EQ(chance, 3000);  // 30 * (100 - 100 + 100)
  a->battleStats[7] = 150;
  BTLstateAlways(a, t, &chance);
  EXPECT_EQ(chance, 4500);
  std::vector<uint32_t> r = draws({10000});
  EXPECT_EQ(BTLstateChance(a, t), int(r[0] < 4500));
  CRPskillStep(1, 1, 0)->stateChance = 255;
  uint32_t seed = mthSeed;
  EXPECT_EQ(BTLstateChance(a, t), 1);
  EXPECT_EQ(mthSeed, seed);
}

TEST_F(Formulas, HealAndDamageApplication) {
  kyr::TACoptions()[56] = 2;
  struct Case {
    uint32_t hp, max;
    uint8_t flags;
    uint32_t amount, hpAfter;
    uint16_t shown;
  } cases[] = {{900, 1000, 0, 300, 1000, 100}, {400, 1000, 0, 300, 700, 300}, {1000, 1000, 0, 50, 1000, 0},
               {1200, 1000, 0, 50, 1000, 0},   {0, 1000, 0x80, 50, 50, 0}};
  for (const Case& k : cases) {
    t->hp = k.hp, t->maxHp = k.max, t->flags = k.flags, t->amount = 7;
    BTLheal(t, k.amount);
    EXPECT_EQ(t->hp, k.hpAfter) << k.hp;
    EXPECT_EQ(t->amount, k.shown) << k.hp;
  }
  kyr::TACoptions()[56] = 0;
  t->amount = 7;
  t->hp = 10;
  BTLheal(t, 5);
  EXPECT_EQ(t->amount, 7);  // other display modes keep the amount
  // Damage: a blow to 0 leaves 0x40 and only the dead and gone bits; an enemy's reward.
  t->level = 7;
  uint8_t* raw = reinterpret_cast<uint8_t*>(t);
  raw[84] = 30, raw[86] = 12;
  t->hp = 100;
  t->flags = 0x3A;
  BTLdamageCombatant(t, 99);
  EXPECT_EQ(t->hp, 1u);
  BTLdamageCombatant(t, 5);
  EXPECT_EQ(t->hp, 0u);
  EXPECT_EQ(t->flags, 0x40);
  EXPECT_EQ(btlRewards.exp, 30u);
  EXPECT_EQ(btlRewards.gold, 12u);
  EXPECT_EQ(btlRewards.levels, 7u);
  EXPECT_EQ(btlRewards.highest, 7u);
  EXPECT_EQ(btlRewards.count, 1u);
  BTLdamageCombatant(t, 5);  // nothing at 0
  EXPECT_EQ(btlRewards.count, 1u);
  t->hp = 5;
  btlSimulating = 1;
  BTLdamageCombatant(t, 5);
  EXPECT_EQ(btlRewards.count, 1u);
  btlSimulating = 0;
  a->hp = 5;
  BTLdamageCombatant(a, 9);  // a party member earns nothing
  EXPECT_EQ(btlRewards.count, 1u);
  // Amount by result kind: 2 heals without a state, others do nothing; a miss does nothing.
  t->flags = 0, t->hp = 500, t->amount = 100, t->resultKind = 2, t->stateCode = 32;
  BTLapplyAmount(a, t);
  EXPECT_EQ(t->hp, 600u);
  EXPECT_EQ(t->resultKind, 0);
  EXPECT_EQ(t->states, 0);
  t->resultKind = 5;
  BTLapplyAmount(a, t);
  EXPECT_EQ(t->hp, 600u);
  t->resultKind = 0, t->flags = 0x20;
  BTLapplyAmount(a, t);
  EXPECT_EQ(t->hp, 600u);
  t->flags = 0, t->stateCode = 255;
  BTLapplyAmount(a, t);
  EXPECT_EQ(t->hp, 500u);
}

TEST_F(Formulas, StatesWithImmunitiesResistancesAndTimers) {
  struct Case {
    int code;
    uint16_t bit, immunity;
    int element, timer;
    bool drawn;
    int show, flags, codeAfter;
  } cases[] = {{32, 0x01, 0x08, 5, 0, false, 1, 0, 1},   {33, 0x02, 0x10, 5, 1, true, 2, 0x02, 33},
               {34, 0x04, 0x40, 6, 2, true, 3, 0x02, 34}, {35, 0x08, 0x20, 6, 3, true, 4, 0, 1},
               {36, 0x10, 0x80, -1, -1, false, 5, 0, 1}};
  for (const Case& k : cases) {
    for (int resist : {-100, 0, 100, 127}) {
      Combatant* c = put(5);
      c->stateCode = int16_t(k.code);
      if (k.element >= 0) c->battleElements[k.element] = int8_t(resist);
      int r = resist > 100 ? 100 : resist;
      std::vector<uint32_t> d = k.element >= 0 ? draws({100, 50}) : draws({50});
      bool lands = k.element < 0 || int(d[0]) >= r / 2 + 50;
      BTLapplyState(c);
      EXPECT_EQ(bool(c->states & k.bit), lands) << k.code << " " << resist;
      if (!lands) continue;
      EXPECT_EQ(c->showCode, k.show);
      EXPECT_EQ(c->flags, k.flags);
      EXPECT_EQ(c->stateCode, k.codeAfter);
      if (k.timer >= 0) {
        EXPECT_EQ(c->timers[k.timer], k.drawn ? 50 + d[1] : 50) << k.code;
      }
      if (k.code >= 35) {
        EXPECT_EQ(c->action, 1);
      }
      // Set already: no new timer; immune: nothing.
      c->timers[k.timer < 0 ? 0 : k.timer] = 3;
      c->stateCode = int16_t(k.code);
      uint32_t seed = mthSeed;
      BTLapplyState(c);
      EXPECT_EQ(mthSeed, seed);
      EXPECT_EQ(c->timers[k.timer < 0 ? 0 : k.timer], 3);
    }
    Combatant* c = put(5);
    c->abilityBits = k.immunity;
    c->stateCode = int16_t(k.code);
    uint32_t seed = mthSeed;
    BTLapplyState(c);
    EXPECT_EQ(c->states, 0) << k.code;
    EXPECT_EQ(mthSeed, seed);
    c->abilityBits = 0;
    c->flags = 0x40;  // fallen: no state at all
    BTLapplyState(c);
    EXPECT_EQ(c->states, 0);
  }
}

TEST_F(Formulas, StatRaisesAndElementFlags) {
  for (int k = 0; k < 6; k++) {
    Combatant* c = put(5);
    uint16_t bit = uint16_t(0x20 << k);
    c->stats[k] = 200;
    c->battleStats[k] = 200;
    c->stateCode = int16_t(64 + k);
    std::vector<uint32_t> d = draws({50, 80});
    BTLapplyState(c);
    EXPECT_EQ(c->states, bit);
    EXPECT_EQ(c->battleStats[k], 200 * (125 + d[0]) / 100);
    EXPECT_EQ(c->timers[5 + k], 80 + d[1]);
    EXPECT_EQ(c->stateCode, 255);
    // Set and raised: only the timer again.
    uint16_t raised = c->battleStats[k];
    c->stateCode = int16_t(64 + k);
    d = draws({80});
    BTLapplyState(c);
    EXPECT_EQ(c->battleStats[k], raised);
    EXPECT_EQ(c->timers[5 + k], 80 + d[0]);
    // Set on a lowered stat: back to base, bit and timer cleared.
    c->battleStats[k] = 150;
    c->stateCode = int16_t(64 + k);
    uint32_t seed = mthSeed;
    BTLapplyState(c);
    EXPECT_EQ(c->battleStats[k], 200);
    EXPECT_EQ(c->states, 0);
    EXPECT_EQ(c->timers[5 + k], 0);
    EXPECT_EQ(mthSeed, seed);
  }
  struct Case {
    int code;
    uint16_t states, ability;
    bool t11, t12;
  } cases[] = {{72, 0x800, 0x01, true, false}, {73, 0x1000, 0x02, false, true}, {74, 0x1800, 0x03, true, true}};
  for (const Case& k : cases) {
    Combatant* c = put(5);
    c->stateCode = int16_t(k.code);
    std::vector<uint32_t> d = draws({80});
    BTLapplyState(c);
    EXPECT_EQ(c->states, k.states);
    EXPECT_EQ(c->battleAbilityBits, k.ability);
    EXPECT_EQ(c->abilityBits, 0);  // the record copy stays
    EXPECT_EQ(c->timers[11], k.t11 ? 80 + d[0] : 0);
    EXPECT_EQ(c->timers[12], k.t12 ? 80 + d[0] : 0);
    EXPECT_EQ(c->stateCode, 255);
  }
  Combatant* c = put(5);
  c->stateCode = 97;
  BTLapplyState(c);
  EXPECT_EQ(c->stateCode, 97);
  EXPECT_EQ(c->states, 0);
}

TEST_F(Formulas, ActionModifiersAndSteps) {
  a->mods[2] = 100;
  a->mods[0] = 50;
  a->persistent[0] = 20;
  a->persistentAttackBits = 0x0100;
  BTLsetAction(a, 20);
  EXPECT_EQ(a->stepCount, 2);
  EXPECT_EQ(a->mods[2], 100 + 20 - 20 * 100 / 127);  // saturating combine
  EXPECT_EQ(a->mods[5], -10);
  EXPECT_EQ(a->mods[6], 127);
  EXPECT_EQ(a->mods[8], -5);
  EXPECT_EQ(a->elementMods[0], 5);
  EXPECT_EQ(a->elementMods[1], -5);
  a->step = 0;
  BTLstepTargetMode(a);
  EXPECT_EQ(a->targetMode, 14);
  a->step = 7;  // past the count: the last step
  BTLstepTargetMode(a);
  EXPECT_EQ(a->targetMode, 1);
  BTLsetAction(a, BTL_ITEM_ACTION, 3);
  EXPECT_EQ(a->stepCount, 1);
  BTLstepTargetMode(a);
  EXPECT_EQ(a->targetMode, 49);
  BTLresetModifiers(a);
  EXPECT_EQ(a->mods[2], 0);
  EXPECT_EQ(a->persistent[0], 0);
  EXPECT_EQ(a->persistentAttackBits, 0);
  // A step combines its modifiers with the persistent ones and adds its bits.
  a->persistent[0] = 20;
  a->persistentAttackBits = 0x0100;
  a->persistentSlayerBits = 0x0001;
  BTLsetAction(a, 20);
  a->step = 0;
  t->battleStats[2] = 50000;  // no damage worth counting
  BTLapplyStep(a, t);
  EXPECT_EQ(a->mods[0], 20 + 10 - 10 * 20 / 127);
  EXPECT_EQ(a->mods[1], 20);
  EXPECT_EQ(a->mods[4], -30);
  EXPECT_EQ(a->mods[7], 40);
  EXPECT_EQ(a->addedAttackBits, 0x0101);
  EXPECT_EQ(a->addedSlayerBits, 0x0005);
  EXPECT_EQ(t->shownAction, 20);
  EXPECT_EQ(t->result2, 0x0001);
  EXPECT_EQ(t->stateCode, 0);
}

TEST_F(Formulas, StepBlockedByAbilityBits) {
  // Skill 20 (above 15): physical step 0 blocked by 0x02, not by 0x01.
  BTLsetAction(a, 20);
  a->step = 0;
  t->abilityBits = 0x01;
  t->stateCode = 5;
  BTLapplyStep(a, t);
  EXPECT_EQ(t->stateCode, 0);  // ran
  t->abilityBits = 0x02;
  uint32_t seed = mthSeed;
  BTLapplyStep(a, t);
  EXPECT_EQ(t->stateCode, 255);
  EXPECT_EQ(mthSeed, seed);  // no hit roll
  // Step 1 has 0x0C: no standard attack, only the heal.
  a->step = 1;
  t->abilityBits = 0;
  t->hp = 10;
  BTLapplyStep(a, t);
  EXPECT_EQ(t->stateCode, 3);
  EXPECT_TRUE(t->flags & 0x08);
  EXPECT_GT(t->amount, 0);
  // Action 1 is never blocked.
  BTLsetAction(a, 1);
  a->step = 0;
  t->abilityBits = 0x02;
  BTLapplyStep(a, t);
  EXPECT_EQ(t->stateCode, 2);
}

// Every slot filled; the targets a mode gives for party actor 0 and enemy actor 4.
TEST_F(Formulas, TargetModes) {
  for (int s = 0; s < BTL_SLOTS; s++) put(s);
  a = btlCombatants[0];
  t = btlCombatants[4];
  auto walk = [](int actor) {
    std::vector<int> v;
    for (int s = BTLfirstTarget(actor); s != BTL_NONE; s = BTLnextTarget(actor, s)) v.push_back(s);
    return v;
  };
  struct Case {
    int mode, actor, target;
    std::vector<int> want;
  } cases[] = {
      {1, 0, 255, {0}},           {6, 0, 255, {4, 5, 6}},       {6, 4, 255, {0, 1}},
      {13, 0, 255, {0, 1, 2, 3}}, {13, 4, 255, {4, 5, 6, 7, 8, 9}}, {14, 0, 255, {4, 5, 6, 7, 8, 9}},
      {15, 5, 255, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}}, {34, 0, 7, {7}}, {49, 0, 2, {2}},
      {50, 0, 255, {}},           {42, 0, 8, {5, 8}},            {42, 0, 6, {6, 9}},
      {57, 4, 3, {1, 3}},         {57, 4, 0, {0, 2}},            {2, 0, 5, {}},
  };
  for (const Case& k : cases) {
    Combatant* c = btlCombatants[k.actor];
    c->targetMode = uint8_t(k.mode | 0x40);
    c->target = uint8_t(k.target);
    EXPECT_EQ(walk(k.actor), k.want) << "mode " << k.mode << " actor " << k.actor;
  }
  // Mode 6 falls back to the back row when the front row has nobody alive.
  for (int s : {4, 5}) btlStatus[s].flags = 0x80;
  btlStatus[6].flags = 0x04;
  a->targetMode = 6;
  EXPECT_EQ(walk(0), (std::vector<int>{7, 8, 9}));
  // Rows of modes 53 and 54: MTHrand(2) = 1 takes the back row.
  btlStatus[4].flags = btlStatus[5].flags = btlStatus[6].flags = 0;
  for (int mode : {53, 54}) {
    a->targetMode = uint8_t(mode);
    std::vector<uint32_t> r = draws({2});
    int front = mode == 53 ? 0 : 4;
    int back = mode == 53 ? 2 : 7;
    EXPECT_EQ(BTLfirstTarget(0), r[0] == 1 ? back : front) << mode;
  }
  // State 0x10 swaps the sides without a draw; 0x08 draws MTHrand(2) = 0 to swap.
  a->states = 0x10;
  a->targetMode = 14;
  uint32_t seed = mthSeed;
  EXPECT_EQ(walk(0), (std::vector<int>{0, 1, 2, 3}));
  EXPECT_EQ(mthSeed, seed);
  a->states = 0x08;
  for (int i = 0; i < 4; i++) {
    std::vector<uint32_t> r = draws({2});
    EXPECT_EQ(BTLfirstTarget(0), r[0] == 0 ? 0 : 4);
  }
  // The next-target walk keeps the side the first target drew.
  std::vector<uint32_t> r = draws({2});
  std::vector<int> v = walk(0);
  EXPECT_EQ(v.size(), r[0] == 0 ? 4u : 6u);
  // Validity: present and without 0xC4 in the snapshot.
  btlStatus[7].flags = 0x40;
  EXPECT_FALSE(BTLisTargetValid(0, 7));
  btlStatus[7].flags = 0x02;
  EXPECT_TRUE(BTLisTargetValid(0, 7));
  btlCombatants[7] = nullptr;
  EXPECT_FALSE(BTLisTargetValid(0, 7));
}

TEST_F(Formulas, TargetRules) {
  struct Case {
    int rule;
    uint16_t states;
    uint32_t hp;
    int weight;
  } cases[] = {{3, 0, 400, 60},     {3, 0, 1200, 0},     {48, 0x01, 1000, 50}, {49, 0x02, 1000, 30},
               {50, 0x04, 1000, 10}, {51, 0x08, 1000, 30}, {52, 0x10, 1000, 50}, {56, 0x03, 1000, 80},
               {57, 0x0C, 1000, 40}, {58, 0x1F, 1000, 170}, {60, 0x01, 500, 100}, {61, 0x0B, 900, 120},
               {62, 0x1F, 0, 270},   {48, 0x02, 1000, 0},  {7, 0, 0, -1}};
  for (const Case& k : cases) {
    btlStatus[4].states = k.states;
    btlStatus[4].hp = k.hp;
    EXPECT_EQ(BTLruleWeight(k.rule, 4), k.weight) << k.rule;
  }
  t->maxHp = 0;  // a maximum of 0 counts as 0 percent
  EXPECT_EQ(BTLruleWeight(3, 4), 0);
}

TEST_F(Formulas, ChooseTarget) {
  for (int s = 0; s < BTL_SLOTS; s++) put(s);
  a = btlCombatants[0];
  // Healing rule (item 3, mode 49): only the wounded can be drawn.
  BTLsetAction(a, BTL_ITEM_ACTION, 3);
  BTLstepTargetMode(a);
  btlStatus[2].hp = 500;
  BTLchooseTarget(0);
  EXPECT_EQ(a->target, 2);
  btlStatus[2].hp = 1000;
  uint32_t before = mthSeed;
  BTLchooseTarget(0);
  EXPECT_EQ(a->target, BTL_NONE);  // weights sum to 0
  EXPECT_NE(mthSeed, before);      // MTHrand(0) was drawn
  std::vector<uint32_t> r;
  // Two wounded: the draw walks the weights.
  btlStatus[1].hp = 900;  // 10
  btlStatus[3].hp = 700;  // 30
  r = draws({40});
  BTLchooseTarget(0);
  EXPECT_EQ(a->target, r[0] < 10 ? 1 : 3);
  // A rule without weights, party side: uniform over the living.
  BTLsetAction(a, 1);
  a->step = 0;
  BTLstepTargetMode(a);  // mode 50, rule 2
  btlStatus[4].flags = 0x80;
  r = draws({5});
  BTLchooseTarget(0);
  EXPECT_EQ(a->target, 5 + int(r[0]));
  // Mode 34: the front row while anyone there lives.
  CRPskillStep(1, 1, 0)->targetMode = 34;
  BTLstepTargetMode(a);
  r = draws({2});
  BTLchooseTarget(0);
  EXPECT_EQ(a->target, 5 + int(r[0]));
  // An enemy: 33 percent the weakest (first on a tie), else uniform.
  Combatant* e = btlCombatants[4];
  btlStatus[4].flags = 0;
  e->action = 1;
  e->step = 0;
  BTLstepTargetMode(e);  // enemy skill 1: mode 50
  btlStatus[3].hp = 200;
  btlStatus[1].hp = 200;
  for (int i = 0; i < 6; i++) {
    r = draws({100, 4});
    BTLchooseTarget(4);
    EXPECT_EQ(e->target, r[0] < 33 ? 1 : int(r[1])) << i;
  }
  // Columns (mode 42): a column with a living member, its front slot stands for it.
  e->targetMode = 42;
  btlStatus[0].flags = 0x80;
  btlStatus[2].flags = 0x80;
  BTLchooseTarget(4);
  EXPECT_EQ(e->target, 1);
  // No candidate: 255.
  btlStatus[1].flags = btlStatus[3].flags = 0x80;
  BTLchooseTarget(4);
  EXPECT_EQ(e->target, BTL_NONE);
}

TEST_F(Formulas, PerformActionCountsTheDamageTotal) {
  for (int s = 4; s < BTL_SLOTS; s++) put(s);
  BTLsetAction(a, 20);  // step 0 on every enemy, step 1 heals the actor
  a->battleStats[4] = 1000;  // sure hits
  std::vector<std::pair<int, int>> results;
  int n = BTLperformAction(
      0, [](int step, int target, void* u) { static_cast<decltype(results)*>(u)->push_back({step, target}); },
      &results);
  EXPECT_EQ(n, 7);
  EXPECT_EQ(results.front(), std::make_pair(0, 4));
  EXPECT_EQ(results.back(), std::make_pair(1, 0));
  uint32_t lost = 0;
  for (int s = 4; s < BTL_SLOTS; s++) {
    lost += 1000 - btlCombatants[s]->hp;
    EXPECT_EQ(btlStatus[s].hp, btlCombatants[s]->hp);
  }
  EXPECT_GT(lost, 0u);
  EXPECT_EQ(btlDamageTotal, lost);
}

}  // namespace
