// The automatic choice (confused and charmed actors, equipment learning, weights,
// ties, the normal attack as the last resort, the battle restored after every
// candidate), the evaluation and the damage estimate as worked cases, and the field
// action between two members.
#include "kyr4_1/tactics/btlai.h"

#include "kyr4_1/tactics/btltesting.h"

using namespace kyr::tac;

namespace {

const char kData[] =
    "skill 1 1 steps=1\n"
    "step 1 1 0 mode=14\n"
    "skill 1 2 steps=1 category=0x0C00\n"
    "step 1 2 0 mode=49 effect=3 attackBits=0x0C00\n"
    "skill 1 3 steps=1\n"
    "step 1 3 0 mode=14 attackBits=0x1000\n"
    "skill 1 4 steps=2\n"
    "step 1 4 0 mode=50 slayerBits=0x0001\n"
    "step 1 4 1 mode=1 attackBits=0x0001\n"
    "skill 1 50 steps=1 uses=7\n"
    "step 1 50 0 mode=50\n"
    "skill 1 51 steps=1 uses=254\n"
    "step 1 51 0 mode=50\n"
    "item 3 power=5 mode=49 rule=3 category=0x0400\n"
    "item 40 slot=0 mask=0xFFFF skills=0x8032,0x8033\n"
    "member 1 kind=1 id=1 hp=1000 maxHp=1000 stats=100,100,100,100,100,100,100,100\n"
    "member 2 kind=1 id=2 hp=100 maxHp=1000 stats=100,100,100,100,100,100,100,100\n";

struct Choice : BattleTest {
  Choice() : BattleTest(kData) { setMorale(100); }
  Combatant* a = put(0);
  Combatant* e = put(4);
};

TEST_F(Choice, Evaluation) {
  struct Case {
    uint32_t partyHp, partyMax;
    uint8_t partyFlags;
    uint16_t partyStates, enemyStates;
    int64_t value;
  } cases[] = {
      // Slots 1-3 empty 6000; slot 0: 3750^2/7500 + 208 and (5000 - 0)^2 / 2500; enemy 10000 + 5000.
      {500, 1000, 0, 0, 0, 6000 + 2083 + 10000 + 15000},
      {500, 1000, 0, 0, 0x03, 6000 + 2083 + 10000 + 12500},
      {500, 1000, 0, 0x17, 0, 6000 + 2083 + 20000 + 10000 + 15000},
      {500, 1000, 0x80, 0, 0, 6000 + 30000 + 15000 + 10000},  // P = 0: + 10000
      {500, 1000, 0x40, 0, 0, 6000 + 2083 + 10000 + 15000 + 10000},  // fallen: alive, not counted in P
      {100000, 1000, 0, 0, 0, 6000 + 208 + 10000 + 15000},   // the square passes 2^31 - 1
      {500, 0, 0, 0, 0, 6000 + 10416 + 10000 + 15000 + 10000},  // maximum 0: 0 percent, P = 0
  };
  for (const Case& k : cases) {
    a->maxHp = k.partyMax;
    btlStatus[0] = {k.partyHp, k.partyStates, k.partyFlags, 100};
    btlStatus[4].states = k.enemyStates;
    EXPECT_EQ(BTLevaluate(), k.value) << k.partyHp << " " << int(k.partyFlags);
  }
}

TEST_F(Choice, DamageEstimate) {
  put(5);
  a->uses[0] = 255;
  a->skills[0] = 1;  // physical on every enemy
  struct Case {
    int defence, defenceMod, element, skill, typeA;
    int64_t estimate;
  } cases[] = {
      {200, 0, 0, 1, 0, 12000},   // 100^2 * 150 / 250 on two enemies
      {50, 0, 0, 1, 0, 19998},    // 15000 limited to 9999 each
      {200, 0, 0, 3, 0, 12000},   // magical: 6000 each
      {100, -150, 0, 1, 0, 0},    // m + 50 = 0
      {200, 0, 50, 4, 0, 6000 + 3000},    // the target (slot 4) for both steps; element 0 in step 1 only
      {200, 0, -50, 4, 0, 6000 + 9000},   // weakness
      {200, 0, 0, 4, 0x01, 9999 + 6000},  // step 0's slayer doubles, then the limit
  };
  a->target = 4;
  for (const Case& k : cases) {
    for (int s : {4, 5}) {
      btlCombatants[s]->battleStats[2] = uint16_t(k.defence);
      btlCombatants[s]->mods[2] = int16_t(k.defenceMod);
      btlCombatants[s]->elements[0] = int8_t(k.element);
      btlCombatants[s]->typeA = uint8_t(k.typeA);
    }
    a->battleStats[2] = 200;
    a->elements[0] = int8_t(k.element);
    a->typeA = uint8_t(k.typeA);
    a->skills[0] = uint16_t(k.skill);
    EXPECT_EQ(BTLdamageEstimate(0), k.estimate) << k.defence << " skill " << k.skill;
  }
  // Non-damaging and used-up skills do not count; the best skill does.
  a->typeA = e->typeA = 0;
  a->skills[0] = 2;
  EXPECT_EQ(BTLdamageEstimate(0), 0);
  a->skills[1] = 1;
  a->uses[1] = 0;
  EXPECT_EQ(BTLdamageEstimate(0), 0);
  a->uses[1] = 3;
  EXPECT_EQ(BTLdamageEstimate(0), 12000);
}

TEST_F(Choice, ConfusedOrCharmedTakeTheUnlimitedSkills) {
  a->skills[0] = 1, a->uses[0] = 255;
  a->skills[1] = 3, a->uses[1] = 4;
  a->skills[2] = 4, a->uses[2] = 255;
  for (uint16_t states : {0x08, 0x10}) {
    a->states = states;
    std::vector<uint32_t> r = draws({2});
    int chosen = BTLautoChoose(0);
    EXPECT_EQ(btlChoice.score[0], 10000);
    EXPECT_EQ(btlChoice.score[1], 0);
    EXPECT_EQ(btlChoice.score[2], 10000);
    EXPECT_EQ(btlChoice.score[43], 5000);
    EXPECT_EQ(chosen, r[0] == 0 ? 0 : 2);
    EXPECT_EQ(a->action, chosen == 0 ? 1 : 4);
    EXPECT_EQ(btlSimulating, 0);
  }
}

TEST_F(Choice, NothingToDoIsTheNormalAttack) {
  int chosen = BTLautoChoose(0);
  EXPECT_EQ(chosen, 43);
  EXPECT_EQ(a->action, 1);
  for (int i = 0; i < 43; i++) EXPECT_EQ(btlChoice.score[i], 0) << i;
  EXPECT_EQ(btlChoice.score[43], 1);
}

TEST_F(Choice, CandidatesAreScoredAndTheBattleRestored) {
  put(1);
  put(5);
  for (int s : {4, 5}) btlCombatants[s]->hp = btlStatus[s].hp = 100;  // one blow kills
  a->skills[0] = 1, a->uses[0] = 255;
  a->skills[1] = 2, a->uses[1] = 5;  // heal (support A)
  for (int i = 0; i < 5; i++) a->weights[i] = 100;
  CorpsBlock* corps = CRPcorps();
  for (int i = 0; i < 4; i++) corps->orders[i] = 100;
  corps->acquaintance[24] = corps->acquaintance[25] = 250;  // noise MTHrand(10) - 5
  a->battleStats[4] = 1000;
  Combatant before[BTL_SLOTS];
  CombatantStatus status[BTL_SLOTS];
  for (int s = 0; s < BTL_SLOTS; s++)
    if (btlCombatants[s]) before[s] = *btlCombatants[s];
  std::memcpy(status, btlStatus, sizeof(status));
  uint32_t seed = mthSeed;
  int chosen = BTLautoChoose(0);
  EXPECT_EQ(chosen, 0);  // killing both enemies beats healing a healthy party
  EXPECT_GT(btlChoice.score[0], btlChoice.score[1]);
  EXPECT_EQ(btlChoice.score[42], 0);
  EXPECT_EQ(btlChoice.score[43], 1);
  for (int s = 0; s < BTL_SLOTS; s++) {
    if (!btlCombatants[s]) continue;
    Combatant now = *btlCombatants[s];
    if (s == 0) now.action = before[0].action, now.target = before[0].target, now.item = before[0].item;
    EXPECT_EQ(std::memcmp(&now, &before[s], sizeof(Combatant)), 0) << s;
  }
  EXPECT_EQ(std::memcmp(status, btlStatus, sizeof(status)), 0);
  // The same seed gives the same raw scores: weights and orders scale them left to right.
  int64_t attack = btlChoice.score[0], heal = btlChoice.score[1];
  a->weights[0] = 50;   // attack
  a->weights[1] = 30;   // support A
  a->weights[4] = 70;   // special (uses not 255)
  corps->orders[1] = 90;
  mthSeed = seed;
  BTLautoChoose(0);
  EXPECT_EQ(btlChoice.score[0], attack * 50 / 100);
  EXPECT_EQ(btlChoice.score[1], heal * 70 / 100 * 30 / 100 * 90 / 100);
  // Mode bit 0x40 keeps a front-row actor from the skill.
  CRPskillStep(1, 1, 0)->targetMode = 14 | 0x40;
  BTLautoChoose(0);
  EXPECT_EQ(btlChoice.score[0], 0);
  CRPskillStep(1, 1, 0)->targetMode = 14 | 0x80;
  BTLautoChoose(0);
  EXPECT_NE(btlChoice.score[0], 0);
  // Items with stock: scored by the item order and weight, only in category 0x0400.
  a->hp = btlStatus[0].hp = 200;
  corps->squadAt[0] = 0;
  CRPsquad(0)->stock[2] = 1;
  a->weights[3] = 100;
  corps->orders[3] = 100;
  BTLautoChoose(0);
  EXPECT_GT(btlChoice.score[9 + 3], 0);
  EXPECT_EQ(btlChoice.target[9 + 3], 0);  // the wounded member
  CRPitemUse(3)->category = 0x0800;
  BTLautoChoose(0);
  EXPECT_EQ(btlChoice.score[9 + 3], 0);
}

TEST_F(Choice, TiesDrawFromCandidateZeroOn) {
  // Each tried candidate draws its own noise, so equal best scores come from a charmed actor.
  a->states = 0x10;
  a->skills[0] = 1, a->uses[0] = 255;
  a->skills[5] = 1, a->uses[5] = 255;
  int seen[2] = {};
  for (int i = 0; i < 16; i++) {
    std::vector<uint32_t> r = draws({2});
    int chosen = BTLautoChoose(0);
    EXPECT_EQ(chosen, r[0] == 0 ? 0 : 5);
    seen[chosen == 5]++;
  }
  EXPECT_GT(seen[0], 0);
  EXPECT_GT(seen[1], 0);
}

TEST_F(Choice, EquipmentTeachesItsSkill) {
  Member* m = CRPmember(1);
  m->equip[0] = 40;
  BTLloadRecord(a, m, 108);
  btlCombatants[0] = a;
  a->proficiency[0] = 1000;
  a->skills[2] = 9;  // slot 2 taken: the skill goes into slot 3
  int chosen = BTLautoChoose(0);
  EXPECT_EQ(chosen, 3);
  EXPECT_EQ(a->action, 50);
  EXPECT_EQ(a->skills[3], 50);
  EXPECT_EQ(a->uses[3], 8);  // 7 given, one more for this use
  EXPECT_EQ(a->proficiency[0], 1001);
  EXPECT_EQ(m->skills[3], 50);
  EXPECT_EQ(m->uses[3], 8);
  EXPECT_EQ(m->learned[3], 50);
  EXPECT_EQ(m->learnedUses[3], 8);
  EXPECT_EQ(CRPlearnedBits(50), 0x0001);
  for (int i = 0; i < 43; i++) EXPECT_EQ(btlChoice.score[i], i == 3 ? 10000 : 0);
  EXPECT_EQ(btlChoice.score[43], 1);
  // Counter back at 1000: skill 50 is held, skill 51 (uses 254 kept) goes into slot 4.
  a->proficiency[0] = 1000;
  CRPsetLearnedBit(50, 1, 0);
  EXPECT_EQ(BTLautoChoose(0), 4);
  EXPECT_EQ(a->uses[4], 254);
  // Both already learned by this member: the counter becomes 1002 and the choice goes on.
  a->proficiency[0] = 1000;
  CRPsetLearnedBit(50, 1, 1);
  a->skills[3] = a->skills[4] = 0;
  EXPECT_EQ(BTLautoChoose(0), 43);
  EXPECT_EQ(a->proficiency[0], 1002);
  EXPECT_EQ(a->skills[3], 0);
}

TEST_F(Choice, FieldAction) {
  Member* healer = CRPmember(1);
  Member* patient = CRPmember(2);
  std::vector<uint32_t> r = draws({14, 14, 14});
  BTLfieldAction(1, 2, 2);  // c 100, v 50: 312 and its spread
  EXPECT_EQ(patient->hp, 100u + 312 + r[0] + r[1] + r[2] - 21);
  EXPECT_EQ(healer->hp, 1000u);
  // A blow: the standard attack and its damage.
  patient->hp = 1000;
  BTLfieldAction(1, 2, 1);
  EXPECT_LE(patient->hp, 1000u);
  // Member ids outside 1-33 do nothing.
  patient->hp = 500;
  for (auto [u, t] : {std::pair{0, 2}, {1, 34}, {-1, 2}, {2, 40}}) BTLfieldAction(u, t, 2);
  EXPECT_EQ(patient->hp, 500u);
}

}  // namespace
