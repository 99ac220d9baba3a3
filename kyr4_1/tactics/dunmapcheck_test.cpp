// The party checks of the map group: avoid, skill and agility with their chances, and
// every harm effect.
#include "kyr4_1/tactics/dunmapcheck.h"

#include <vector>

#include "engine/mth.h"
#include "kyr4_1/tactics/dunmaptesting.h"

using namespace kyr::dun;
using namespace kyr::tac;

namespace {

// The next n draws of MTHrand(range), the generator left as it was.
std::vector<int> draws(int n, uint32_t range) {
  uint32_t seed = mthSeed;
  std::vector<int> v;
  for (int i = 0; i < n; i++) v.push_back(int(MTHrand(range)));
  mthSeed = seed;
  return v;
}

struct PartyCheckTest : MapScriptTest {
  void hp(int id, uint32_t v) { CRPmember(id)->hp = v; }
  uint32_t hp(int id) { return CRPmember(id)->hp; }
};

TEST_F(PartyCheckTest, AvoidAdjustsTheChanceMemberByMember) {
  Squad* q = squad(1, 2);
  for (uint32_t seed : {1u, 7u, 99u, 12345u}) {
    mthSeed = seed;
    q->alertness = 50;
    std::vector<int> d = draws(2, 100);
    // Member 1 without the flags halves 50; member 2 (field flag 0x10, level 20) adds 6.
    int want = d[0] < 25 ? 1 : d[1] < 31 ? 2 : 0;
    EXPECT_EQ(DUNcheckAvoid(*q, 50), want) << seed;
    // Alertness 0 adds 20 before: (70 / 2 = 35) then 35 + 20 + 6 = 61.
    q->alertness = 0;
    d = draws(2, 100);
    want = d[0] < 35 ? 1 : d[1] < 61 ? 2 : 0;
    EXPECT_EQ(DUNcheckAvoid(*q, 50), want) << seed;
    // 0 never, 100 and above always for the first member, unadjusted.
    EXPECT_EQ(DUNcheckAvoid(*q, 0), 0);
    EXPECT_EQ(DUNcheckAvoid(*q, 100), 1);
    EXPECT_EQ(DUNcheckAvoid(*q, 250), 1);
  }
}

TEST_F(PartyCheckTest, SkillAndAgility) {
  Squad* q = squad(1, 3, 2);
  q->alertness = 50;
  EXPECT_EQ(DUNcheckSkill(*q, 4, 100), 0);  // nobody has the 0x08 ability
  EXPECT_EQ(DUNcheckSkill(*q, 2, 100), 3);  // member 3's 0x04
  EXPECT_EQ(DUNcheckSkill(*q, 1, 100), 3);  // and its 0x01
  mthSeed = 5;
  std::vector<int> d = draws(1, 100);
  EXPECT_EQ(DUNcheckSkill(*q, 2, 40), d[0] < 49 ? 3 : 0);  // level 30 adds 9
  // Agility: luck x (c0 / 4) / 100 + (50 - alertness) / 5, afresh for every member.
  q->alertness = 0;
  for (uint32_t seed : {2u, 3u, 4u}) {
    mthSeed = seed;
    d = draws(3, 100);
    int want = d[0] < 10 ? 1 : d[1] < 10 ? 3 : d[2] < 20 ? 2 : 0;  // member 2's luck 50: 10 + 10
    EXPECT_EQ(DUNcheckAgility(*q, 80), want) << seed;
  }
}

TEST_F(PartyCheckTest, TheInstructionContinuesWithTheMemberOrSkips) {
  squad(1, 3)->alertness = 100;
  struct Case {
    const char* op;
    int16_t chance;
    int member;  // 0: not taken
  } cases[] = {{"op 0x1B 48 0\n.b8 0 100 0 0", 100, 1}, {"op 0x1B 48 0\n.b8 0 100 0 0", 0, 0},
               {"op 0x1B 48 1\n.b8 102 0 100 0", 100, 3}, {"op 0x1B 48 2\n.b8 0 0 100 0", -5, 0}};
  for (const Case& c : cases) {
    ActTask* t = script(std::string("entry s\nlabel s\n") + c.op + "\n.addr yes\nlabel no\nop 0x11 1\nlabel yes\nop 0x11 1\n");
    std::memcpy(reinterpret_cast<uint8_t*>(t) + 100, &c.chance, 2);
    int16_t mask = 2;
    std::memcpy(reinterpret_cast<uint8_t*>(t) + 102, &mask, 2);
    t->result = -1;
    GSQrun(t);
    EXPECT_EQ(t->ip, at(c.member ? "yes" : "no") + 4) << c.op;
    EXPECT_EQ(t->result, c.member ? c.member : -1) << c.op;
  }
}

TEST_F(PartyCheckTest, DamageByGroupsAndFalling) {
  struct Case {
    int effect, a;
    uint32_t want[4];  // hit points of members 1, 2, 9, 15 from 100, 200, 10, 10
  } cases[] = {
      {1, 50, {50, 100, 5, 10}}, {2, 50, {100, 200, 5, 5}}, {3, 10, {90, 180, 9, 9}},
      {3, 100, {0, 0, 0, 0}},   {3, 250, {0, 0, 0, 0}},    {9, 30 << 8 | 100, {70, 140, 7, 7}},
      {9, 30 << 8 | 0, {100, 200, 10, 10}}, {10, 50, {100, 200, 10, 10}},
  };
  const int ids[4] = {1, 2, 9, 15};
  for (const Case& c : cases) {
    Squad* q = squad(1, 2, 9, 15);
    hp(1, 100), hp(2, 200), hp(9, 10), hp(15, 10);
    for (int id : ids) CRPcorps()->status[id - 1] = 1;
    int listed[4];
    int n = DUNharm(*q, c.effect, c.a, listed);
    int hit = 0;
    for (int k = 0; k < 4; k++) {
      EXPECT_EQ(hp(ids[k]), c.want[k]) << c.effect << " " << c.a << " member " << ids[k];
      EXPECT_EQ(CRPcorps()->status[ids[k] - 1], c.want[k] ? 1 : 3) << c.effect;
      hit += c.want[k] != (k == 0 ? 100u : k == 1 ? 200u : 10u);
    }
    EXPECT_EQ(n, c.effect == 10 ? 0 : c.effect == 3 ? 4 : hit) << c.effect;
  }
  // Effect 0 hits one member drawn among the occupied positions, and the instruction
  // names a listed member; an empty squad lists nobody and leaves the register.
  Squad* q = squad(0, 2, 0, 9);
  hp(2, 200), hp(9, 10);
  mthSeed = 11;
  int k = draws(1, 2)[0];
  ActTask* t = script("entry s\nlabel s\nop 0x1B 48 3 0\n.w16 50 0\nop 0x11 1\n");
  GSQrun(t);
  EXPECT_EQ(t->result, k ? 9 : 2);
  EXPECT_EQ(hp(2), k ? 200u : 100u);
  EXPECT_EQ(hp(9), k ? 5u : 10u);
  EXPECT_EQ(t->ip, at("s") + 12);
  squad(0);
  (void)q;
  t = script("entry s\nlabel s\nop 0x1B 48 3 0\n.w16 50 0\nop 0x11 1\n");
  t->result = 77;
  GSQrun(t);
  EXPECT_EQ(t->result, 77);
}

TEST_F(PartyCheckTest, PoisonStatisticsAndTheCounter) {
  Squad* q = squad(2, 4);
  int listed[4];
  EXPECT_EQ(DUNharm(*q, 4, 100, listed), 2);
  EXPECT_EQ(CRPmember(2)->states & 1, 1);
  EXPECT_EQ(CRPmember(4)->states & 1, 0);  // its flag byte has 0x08
  CRPmember(2)->states = 0;
  DUNharm(*q, 4, 0, listed);
  EXPECT_EQ(CRPmember(2)->states & 1, 0);
  Member* m = CRPmember(2);
  DUNharm(*q, 5, 50, listed);
  EXPECT_EQ((std::vector<int>{m->stats[0], m->stats[1], m->stats[2], m->stats[3], m->stats[7]}),
            (std::vector<int>{15, 30, 45, 60, 50}));
  DUNharm(*q, 6, 50, listed);
  EXPECT_EQ((std::vector<int>{m->stats[0], m->stats[1], m->stats[2], m->stats[3]}), (std::vector<int>{8, 15, 23, 30}));
  DUNharm(*q, 6, 300, listed);
  EXPECT_EQ(int(m->stats[3]), 0);
  m->stats[0] = 60000;
  DUNharm(*q, 5, 100, listed);
  EXPECT_EQ(int(m->stats[0]), 65535);
  uint8_t* w = reinterpret_cast<uint8_t*>(m) + 76;
  w[0] = 0xFF, w[1] = 0xFF, w[2] = 0, w[3] = 0;
  EXPECT_EQ(DUNharm(*q, 7, 3, listed), 2);
  EXPECT_EQ(LEget32(w), 0x10002u);
}

TEST_F(PartyCheckTest, RobberyTakesPricedUnitsAndMoney) {
  Squad* q = squad(1, 2);
  int listed[4];
  struct Case {
    int a;
    uint32_t seed;
  } cases[] = {{0, 1}, {100, 3}, {100, 4}, {40, 5}, {40, 6}};
  for (const Case& c : cases) {
    q->stock[0] = 3, q->stock[1] = 5, q->stock[2] = 2;  // items 1 and 3 have a price
    q->funds = 1000;
    mthSeed = c.seed;
    // Units of item 1 then 3, each when MTHrand(a x 5 + 100) < a; then the money.
    std::vector<int> d = draws(6, uint32_t(c.a * 5 + 100));
    int take1 = 0, take3 = 0;
    for (int u = 0; u < 3; u++) take1 += d[size_t(u)] < c.a;
    for (int u = 3; u < 5; u++) take3 += d[size_t(u)] < c.a;
    uint32_t s = mthSeed;
    for (int i = 0; i < 5; i++) MTHrand(uint32_t(c.a * 5 + 100));
    int m = c.a == 100 ? 10000 : std::min(10000, 80 * c.a + int(MTHrand(uint32_t(20 * c.a))));
    mthSeed = s;
    EXPECT_EQ(DUNharm(*q, 8, c.a, listed), 2);
    EXPECT_EQ(int(q->stock[0]), 3 - take1) << c.a << " " << c.seed;
    EXPECT_EQ(int(q->stock[1]), 5);
    EXPECT_EQ(int(q->stock[2]), 2 - take3);
    EXPECT_EQ(GSQgetVar(40), take1 + take3);
    EXPECT_EQ(GSQgetVar(41), 1000 * m / 10000);
    EXPECT_EQ(uint32_t(q->funds), uint32_t(1000 - 1000 * m / 10000));
  }
}

}  // namespace
