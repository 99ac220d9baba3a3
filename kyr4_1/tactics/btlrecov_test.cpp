// The recovery after battle: when it is needed, the cheapest skills and items first,
// on a working copy that only the commit writes back.
#include "kyr4_1/tactics/btlrecov.h"

#include "kyr4_1/tactics/btlcmdtesting.h"

using namespace kyr::tac;

namespace {

struct Recovery : Commands {
  Recovery()
      : Commands("skill 1 60 steps=1\nstep 1 60 0 mode=1 effect=3 stateChance=7 attackBits=0x0C00\n"
                 "skill 1 61 steps=1\nstep 1 61 0 mode=14 effect=1\n"
                 "item 1 power=2 mode=49 rule=3\nitem 2 power=1 mode=13 rule=48\n"
                 "item 20 power=3 mode=49 rule=60\n"
                 "member 1 kind=1 id=1 hp=20 maxHp=1000 stats=100,100,100,100,100,100,100,100\n"
                 "member 2 kind=1 id=2 hp=1000 maxHp=1000 stats=100,100,100,100,100,100,100,100\n") {
    CRPitemUse(1)->byte5 = 1;
    CRPitemUse(20)->byte5 = 2;
    CRPitemUse(2)->byte5 = 0;
    Squad* q = squad();
    q->members[0] = 1, q->members[1] = 2, q->count = 2;
    load("op 0x1D 26\n.addr j\nop 0x1D 27");
  }
  void plan() {
    t->ip = at("s");
    run();
  }
  void commit() {
    t->ip = at("s") + 8;
    run();
    EXPECT_EQ(t->ip, at("s") + 12);
  }
  static Squad* q() { return CRPsquad(0); }
};

TEST_F(Recovery, NotNeededOrImpossibleJumps) {
  struct Case {
    int skillWeight, itemWeight;
    uint32_t hp;
    uint8_t status2;
  } cases[] = {
      {0, 0, 20, 0},     // no weights: G = 0
      {50, 50, 20, 2},   // a member is down
      {50, 50, 960, 0},  // 98 per cent of the total and nobody below the line
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hp);
    q()->skillWeight = uint8_t(c.skillWeight), q()->itemWeight = uint8_t(c.itemWeight);
    q()->stock[0] = 3;
    CRPmember(1)->hp = c.hp;
    CRPcorps()->status[1] = c.status2;
    plan();
    EXPECT_EQ(t->ip, at("j"));
    commit();
    EXPECT_EQ(uint32_t(CRPmember(1)->hp), c.hp);
    EXPECT_EQ(int(q()->stock[0]), 3);
  }
}

TEST_F(Recovery, ItemsHealTheWeakestUpToTheBudgetOnTheCopy) {
  q()->skillWeight = 0, q()->itemWeight = 100;  // G = 50, budget 2000 * 50 / 100
  q()->stock[0] = 1, q()->stock[1] = 4, q()->stock[19] = 2;
  std::vector<uint32_t> d = draws({50, 75, 75});
  plan();
  EXPECT_EQ(t->ip, at("s") + 8);
  // Item 2 cures but does not heal, so it is no candidate; item 1 (value 100) goes
  // before item 20 (value 200), each used while it has stock.
  uint32_t first = 200 + d[0], second = 300 + d[1], third = 300 + d[2];
  uint32_t healed = first + second + third;
  ASSERT_LT(first + second, 1000u);
  EXPECT_EQ(btlRecovery.hp[0], std::min(20 + healed, 1000u));
  EXPECT_EQ(btlRecovery.stock[0], 0);
  EXPECT_EQ(btlRecovery.stock[1], 4);
  EXPECT_EQ(btlRecovery.stock[19], first + second >= 980 ? 1 : 0);
  EXPECT_EQ(uint32_t(CRPmember(1)->hp), 20u);  // the plan changes only the copy
  EXPECT_EQ(int(q()->stock[19]), 2);
  commit();
  EXPECT_EQ(uint32_t(CRPmember(1)->hp), btlRecovery.hp[0]);
  EXPECT_EQ(uint32_t(CRPmember(2)->hp), 1000u);
  EXPECT_EQ(int(q()->stock[0]), 0);
  EXPECT_EQ(int(q()->stock[19]), int(btlRecovery.stock[19]));  // items above 16 are kept too
}

TEST_F(Recovery, SkillsAreCastByTheirFirstHolderUntilTheirUsesRunOut) {
  q()->skillWeight = 100, q()->itemWeight = 0;  // G = 50
  Member* m1 = CRPmember(1);
  Member* m2 = CRPmember(2);
  m1->skills[0] = 60, m1->uses[0] = 2;
  m1->skills[1] = 61, m1->uses[1] = 9;  // no healing rule: never cast
  m2->skills[3] = 60, m2->uses[3] = 1;
  plan();
  EXPECT_EQ(t->ip, at("s") + 8);
  // Member 1 heals itself twice; member 2 then holds the skill and casts it on itself.
  EXPECT_GT(btlRecovery.hp[0], 20u + 2 * 250);
  EXPECT_LT(btlRecovery.hp[0], 1000u);
  EXPECT_EQ(btlRecovery.uses[0][0], 0);
  EXPECT_EQ(btlRecovery.uses[0][1], 9);
  EXPECT_EQ(btlRecovery.uses[1][3], 0);
  EXPECT_EQ(btlRecovery.hp[1], 1000u);
  EXPECT_EQ(m1->uses[0], 2);
  commit();
  EXPECT_EQ(m1->uses[0], 0);
  EXPECT_EQ(m2->uses[3], 0);
  EXPECT_EQ(uint32_t(m1->hp), btlRecovery.hp[0]);
}

TEST_F(Recovery, AnUnlimitedSkillThatHealsNothingIsNotCastForEver) {
  q()->skillWeight = 100, q()->itemWeight = 0;
  Member* m1 = CRPmember(1);
  m1->skills[0] = 60, m1->uses[0] = 255;
  m1->abilityBits = 0x100;  // heals nobody and is never healed; member 2 is full
  CRPmember(2)->hp = 100;
  m1->skills[0] = 60;
  CRPmember(2)->skills[0] = 0;
  plan();
  EXPECT_EQ(t->ip, at("s") + 8);
  EXPECT_EQ(btlRecovery.uses[0][0], 255);
  EXPECT_EQ(btlRecovery.hp[1], 100u);  // the caster's heal is nothing
}

TEST_F(Recovery, ACommitWithoutAPlanChangesNothing) {
  commit();
  EXPECT_EQ(uint32_t(CRPmember(1)->hp), 20u);
}

}  // namespace
