// The exploration group: return to base with recovery, the position test, the haul,
// squad and member operations, equipment, every branch, the walk switches and the
// words without a handler.
#include "kyr4_1/tactics/dunexp.h"

#include "engine/mth.h"
#include "kyr4_1/tactics/crpmgmt.h"
#include "kyr4_1/tactics/dunmaptesting.h"

using namespace kyr::dun;
using namespace kyr::tac;

namespace {

struct ExploreTest : MapScriptTest {
  // Runs the word (with its operands) followed by the labels w1..w4 (each a yield) and
  // returns the task; the label the ip stopped after is where().
  ActTask* run(const std::string& op, int32_t result = 0) {
    ActTask* t = script("entry s\nlabel s\n" + op +
                        "\nlabel next\nop 0x11 1\nlabel w1\nop 0x11 1\nlabel w2\nop 0x11 1\n"
                        "label w3\nop 0x11 1\nlabel w4\nop 0x11 1\nlabel w5\nop 0x11 1\nlabel w6\nop 0x11 1\n"
                        "label w7\nop 0x11 1\nlabel w8\nop 0x11 1\nlabel w9\nop 0x11 1\nlabel w10\nop 0x11 1\n");
    t->result = result;
    GSQrun(t);
    return t;
  }
  std::string where(const ActTask* t) {
    for (const char* l : {"next", "w1", "w2", "w3", "w4", "w5", "w6", "w7", "w8", "w9", "w10"})
      if (t->ip == at(l) + 4) return l;
    return t->ip == at("s") + 4 ? "fault" : "elsewhere";
  }
  // Words pointing at the labels, for the table branches.
  static std::string words(int n) {
    std::string s;
    for (int k = 1; k <= n; k++) s += "\n.addr w" + std::to_string(k);
    return s;
  }
};

TEST_F(ExploreTest, ReturnToBaseRestoresMembersAndLeavesTheDown) {
  Squad* q = squad(1, 2, 3);
  q->leader = 1;
  q->mission = 7;
  Member* m1 = CRPmember(1);
  m1->hp = 3;
  m1->states = 0x11;
  m1->skills[0] = 99, m1->uses[0] = 0;
  CorpsBlock* c = CRPcorps();
  c->status[1] = 0x03;  // member 2 (maximum 200, the leader) is down
  CRPmember(9)->recovery = 2, CRPmember(9)->recoveryStep = 2, c->status[8] = 0x02;
  CRPmember(15)->recovery = 5, CRPmember(15)->recoveryStep = 2, c->status[14] = 0x02;
  ActTask* t = run("op 0x1C 0 4 1");
  EXPECT_EQ(t->result, 1);
  EXPECT_EQ(uint32_t(m1->hp), 50u);
  EXPECT_EQ(int(m1->states), 0x10);
  EXPECT_EQ(int(m1->skills[0]), 60);
  EXPECT_EQ(m1->uses[0], 1);
  EXPECT_EQ(int(m1->equip[1]), 40);
  EXPECT_EQ(q->members[1], 0);
  EXPECT_EQ(q->count, 2);
  EXPECT_EQ(q->leader, 2);
  EXPECT_EQ(int(q->cost), CRPwage(10) + CRPwage(30));
  EXPECT_EQ(int(q->mission), 7);
  // Member 2's counter is 200 / 100 + 1 = 3 with step 0: it stays down. Member 9's step
  // equals its counter: back, with its event pending. Member 15 advances by 2.
  EXPECT_EQ(CRPmember(2)->recovery, 3);
  EXPECT_EQ(c->status[1], 0x03);
  EXPECT_EQ(c->status[8], 0x04);
  EXPECT_EQ(CRPmember(9)->recovery, 0);
  EXPECT_EQ(CRPmember(15)->recovery, 3);
  EXPECT_EQ(where(t), "next");
  // The only member down: the squad empties and its mission ends; no recovery byte.
  q = squad(3);
  q->mission = 7;
  c->status[2] = 0x02;
  t = run("op 0x1C 0 0 0");
  EXPECT_EQ(t->result, 1);
  EXPECT_EQ(q->count, 0);
  EXPECT_EQ(q->leader, 4);
  EXPECT_EQ(int(q->mission), 0);
  EXPECT_EQ(CRPmember(3)->recovery, 1);
  EXPECT_EQ(CRPmember(15)->recovery, 3);
  // Squad 5 does not exist: only the step.
  t = run("op 0x1C 0 5 1", 9);
  EXPECT_EQ(t->result, 9);
  EXPECT_EQ(where(t), "next");
}

TEST_F(ExploreTest, PositionTestHaulAndStock) {
  Squad* q = squad(1);
  q->position[0] = 3, q->position[1] = uint16_t(-2), q->position[2] = 5;
  EXPECT_EQ(where(run("op16 0x1C 1 3\n.w16 -2 5\n.addr w2")), "w2");
  EXPECT_EQ(where(run("op16 0x1C 1 3\n.w16 -2 4\n.addr w2")), "next");
  struct Haul {
    int have, item, amount, want, var20;
  } hauls[] = {{80, 5, 30, 99, 19}, {0, 5, 7, 7, 7}, {3, 0, 7, 3, 7}, {3, 5, 0, 3, 0}, {90, 5, -95, 0, -90}};
  for (const Haul& h : hauls) {
    crpHaul[5] = h.have;
    GSQsetVar(19, h.item);
    GSQsetVar(20, h.amount);
    EXPECT_EQ(where(run("op 0x1C 48")), "next");
    EXPECT_EQ(crpHaul[5], h.want) << h.have << " " << h.amount;
    EXPECT_EQ(GSQgetVar(20), h.var20);
  }
  q->stock[4] = 6;
  run("op16 0x1C 52 5\n.w16 4 0");
  EXPECT_EQ(int(q->stock[4]), 2);
  run("op16 0x1C 52 5\n.w16 9 0");
  EXPECT_EQ(int(q->stock[4]), 0);
  EXPECT_EQ(where(run("op16 0x1C 52 33\n.w16 9 0")), "next");
  EXPECT_EQ(where(run("op16 0x1C 73 5\n.w16 0 0\n.addr w2")), "w2");
  EXPECT_EQ(where(run("op16 0x1C 73 5\n.w16 1 0\n.addr w2")), "next");
  EXPECT_EQ(where(run("op16 0x1C 73 0\n.w16 0 0\n.addr w2")), "next");
}

TEST_F(ExploreTest, SquadAndMemberOperations) {
  Squad* q = squad(1, 3, 4, 2);
  // 50: type word 0x02 shares with members 3 and 4; member 4's abilities have 0x80.
  run("op16 0x1C 50 0x0002");
  EXPECT_EQ(CRPmember(3)->states & 0x10, 0x10);
  EXPECT_EQ(CRPmember(4)->states & 0x10, 0);
  EXPECT_EQ(CRPmember(1)->states & 0x10, 0);
  // 51: the member in the register loses a use of the first slot with uses left.
  Member* m1 = CRPmember(1);
  m1->skills[0] = 60, m1->uses[0] = 0, m1->skills[3] = 60, m1->uses[3] = 2;
  EXPECT_EQ(where(run("op16 0x1C 51 60", 1)), "next");
  EXPECT_EQ(m1->uses[3], 1);
  EXPECT_EQ(where(run("op16 0x1C 51 61", 1)), "fault");
  EXPECT_EQ(where(run("op16 0x1C 51 60", 17)), "next");
  // 56: a corps status byte; id 0 only steps.
  run("op 0x1C 56 3 0x44");
  EXPECT_EQ(CRPcorps()->status[2], 0x44);
  EXPECT_EQ(where(run("op 0x1C 56 0 0x44")), "next");
  // 57 with n = 1 on a full squad led from position 2 keeps the leader only.
  q->leader = 2;
  run("op 0x1C 57 1");
  EXPECT_EQ((std::vector<int>{q->members[0], q->members[1], q->members[2], q->members[3], q->count}),
            (std::vector<int>{0, 0, 4, 0, 1}));
  q = squad(1, 3, 4, 2);
  run("op 0x1C 57 3");
  EXPECT_EQ(q->count, 3);
  EXPECT_EQ(q->members[1], 0);
  run("op 0x1C 57 0");
  EXPECT_EQ(q->count, 3);
  // 83: equip by position (bit 7) or by id; an empty position is a bad word.
  q = squad(0, 3);
  EXPECT_EQ(where(run("op 0x1C 83 0x81 40")), "next");
  EXPECT_EQ(int(CRPmember(3)->equip[1]), 40);
  EXPECT_EQ(where(run("op 0x1C 83 0x80 40")), "fault");
  EXPECT_EQ(where(run("op 0x1C 84 0x80")), "fault");
  EXPECT_EQ(where(run("op 0x1C 84 0x81")), "next");
  EXPECT_EQ(where(run("op 0x1C 83 1 0")), "next");
  EXPECT_EQ(int(CRPmember(1)->equip[1]), 40);  // item 0 has no slot: refused
  EXPECT_EQ(where(run("op 0x1C 83 40 0")), "next");
}

TEST_F(ExploreTest, TableBranches) {
  Squad* q = squad(1, 3, 4);
  struct Case {
    const char* op;
    int words;
    const char* want;
  } cases[] = {
      {"op 0x1C 64 5", 6, "w3"},   // three members: r = 2
      {"op 0x1C 64 1", 2, "w2"},   // limited by L
      {"op 0x1C 76 0 9", 10, "w4"},  // mission level 45: ((45 + 9) / 10 + 1) / 2 = 3
      {"op 0x1C 76 2 9", 8, "w2"},   // 3 - 2
      {"op 0x1C 76 5 9", 5, "w1"},   // 3 - min(3, 5)
      {"op 0x1C 76 2 1", 1, "w1"},   // byte 3 below byte 2: L = 0
      {"op 0x1C 66 0", 1, "w1"},
  };
  q->mission = 7;
  for (const Case& c : cases) EXPECT_EQ(where(run(c.op + words(c.words))), c.want) << c.op;
  int g = CRPgetSquadGrade();
  EXPECT_EQ(where(run("op 0x1C 65 0 4" + words(5))), "w" + std::to_string(g + 1));
  EXPECT_EQ(where(run("op 0x1C 65 1 1" + words(1))), "w1");
  mthSeed = 21;
  uint32_t s = mthSeed;
  int r = int(MTHrand(4));
  mthSeed = s;
  EXPECT_EQ(where(run("op 0x1C 66 4" + words(5))), "w" + std::to_string(r + 1));
  squad(0);
  EXPECT_EQ(where(run("op 0x1C 64 3" + words(4))), "w1");
}

TEST_F(ExploreTest, TestBranches) {
  squad(1, 3, 0, 4);
  CRPcorps()->status[2] = 0x03;
  struct Case {
    const char* op;
    const char* want;
    int result;  // the register afterwards (-1 as it was)
  } cases[] = {
      {"op 0x1C 67 3\n.addr w2", "w2", -1},   {"op 0x1C 67 2\n.addr w2", "next", -1},
      {"op 0x1C 67 0\n.addr w2", "next", -1}, {"op 0x1C 68 3\n.addr w2", "next", -1},
      {"op 0x1C 68 1\n.addr w2", "w2", -1},   {"op 0x1C 74 1\n.addr w2", "next", -1},
      {"op 0x1C 69 0\n.w16 1 0\n.addr w3", "w3", -1},  // member 3's type byte 0x03
      {"op 0x1C 69 0\n.w16 4 0\n.addr w3", "next", -1},
      {"op 0x1C 70 0\n.w16 2 0\n.addr w3", "next", -1},  // member 1's type is 0
      {"op 0x1C 70 4\n.w16 0x88 0\n.addr w3", "next", -1},
      {"op 0x1C 70 7\n.w16 0xFFFF 0\n.addr w3", "next", -1},  // no such attribute: 0
      {"op 0x1C 71 6\n.w16 0x04 0\n.addr w3", "w3", 3},       // flags 2: only member 3
      {"op 0x1C 72 0\n.addr w2", "next", -1},
  };
  for (const Case& c : cases) {
    ActTask* t = run(c.op, -1);
    EXPECT_EQ(where(t), c.want) << c.op;
    EXPECT_EQ(t->result, c.result) << c.op;
  }
  squad(0);
  EXPECT_EQ(where(run("op 0x1C 70 0\n.w16 1 0\n.addr w3")), "w3");  // every member of none
  squad(1, 3);
  CRPmember(3)->skills[2] = 61, CRPmember(3)->uses[2] = 1;
  ActTask* t = run("op16 0x1C 72 61\n.addr w2");
  EXPECT_EQ(where(t), "w2");
  EXPECT_EQ(t->result, 3);
}

TEST_F(ExploreTest, RandomAddressList) {
  for (uint32_t seed : {1u, 2u, 3u, 4u}) {
    mthSeed = seed;
    uint32_t s = mthSeed;
    int r = int(MTHrand(3));
    mthSeed = s;
    EXPECT_EQ(where(run("op 0x1C 75\n.addr w2\n.addr w3\n.addr w4\n.w32 0")), "w" + std::to_string(r + 2));
  }
  // No address before the 0 word: on after it.
  ActTask* t = run("op 0x1C 75\n.w32 0");
  EXPECT_EQ(where(t), "next");
}

TEST_F(ExploreTest, WalkSwitchesAndBadWords) {
  EXPECT_EQ(where(run("op 0x1C 36\n.addr w2")), "w2");
  run("op 0x1C 34");
  EXPECT_EQ(dunAutoWalk, 1);
  EXPECT_EQ(where(run("op 0x1C 36\n.addr w2")), "next");
  run("op 0x1C 35");
  EXPECT_EQ(dunAutoWalk, 0);
  dunGoalState = 9;
  run("op 0x1C 3");
  EXPECT_EQ(dunGoalState, 0);
  EXPECT_EQ(where(run("op 0x1C 37")), "next");
  EXPECT_EQ(where(run("op 0x1C 55")), "next");
  for (int sub : {5, 31, 32, 33, 39, 47, 49, 53, 58, 63, 77, 79, 80, 95, 96, 111})
    EXPECT_EQ(where(run("op 0x1C " + std::to_string(sub))), "fault") << sub;
}

}  // namespace
