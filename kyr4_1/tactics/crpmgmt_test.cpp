// The corps management commands: member editing and tests, squads with the loss roll
// and the settling of the haul, the mission calendar with its texts, the warehouse.
#include "kyr4_1/tactics/crpmgmt.h"

#include "engine/mth.h"
#include "kyr4_1/tactics/crptesting.h"

using namespace kyr::tac;

namespace {

const char kData[] =
    "member 1 id=1 level=10 maxHp=50 learned=60,61,62 learnedUses=1,2,3 equip=0,40\n"
    "member 2 id=2 level=0 maxHp=80 abilityBits=0x300\n"
    "member 3 id=3 level=20 maxHp=30\n"
    "member 5 id=5 level=5 maxHp=10\n"
    "skill 1 60 uses=4\n"
    "skill 1 61 uses=9\n"
    "skill 1 62 uses=255\n"
    "item 5 price=10\n"
    "item 6 price=0\n"
    "item 7 price=3\n"
    "item 40 slot=1 mask=0xFFFF price=100\n"
    "item 41 slot=1 mask=0x0002\n"
    "item 42 slot=1 mask=0xFFFF price=30\n"
    "mission 0 speed=10 renownLoss=-30\n"
    "mission 1 speed=0\n"
    "mission 2 flags=1 weights=0,5\n"
    "mission 3 flags=1 weights=0,7\n"
    "mission 4 flags=1 weights=0,1\n"
    "mission 5 flags=1 weights=0,9\n"
    "mission 10 range=40 flags=4 startText=\"start\"\n"
    "mission 11 endText=\"end\" value=1234\n"
    "mission 12 renownWin=50 renownLoss=-20 reward=1000\n";

struct CorpsManagementTest : CorpsScriptTest {
  CorpsManagementTest() { load(kData); }
  // Runs one instruction (with its words) and returns where ip stands after the yield.
  ActTask* run(const std::string& op, ActTask* t = nullptr) {
    ActTask* s = script("entry s\nlabel s\n" + op + "\nlabel after\nop 0x11 1\nlabel yes\nop 0x11 1\n");
    if (t) std::memcpy(reinterpret_cast<uint8_t*>(s) + 60, reinterpret_cast<uint8_t*>(t) + 60, 16);
    GSQrun(s);
    return s;
  }
  void setTaskWord(ActTask* t, int off, int16_t v) { std::memcpy(reinterpret_cast<uint8_t*>(t) + off, &v, 2); }
};

TEST(CorpsStock, LimitsAndMarks) {
  plat::Sandbox sb;
  SPCreset();
  ASSERT_TRUE(CRPmapRecords());
  struct Case {
    uint16_t word;
    int n;
    uint16_t want;
  } cases[] = {{998, 5, 0x8000 | 999},         {3, -5, 0},
               {0x7C05, 1000, 0xF000 | 999},    {0x3000 | 10, 5, 0xB000 | 15},
               {0x9005, -2, 0x9003},            {0x0000, 998, 0x8000 | 998},
               {0x0000, 999, 0x8000 | 999},     {0x4000 | 7, 0, 0x4000 | 7}};
  for (const Case& c : cases) {
    CRPsetWarehouse(9, c.word);
    EXPECT_EQ(CRPaddStock(9, c.n), c.want) << c.word << " " << c.n;
    EXPECT_EQ(CRPwarehouse(9), c.want);
  }
  EXPECT_EQ(CRPaddStock(544, 1), 0);
  for (int k = 1; k <= 33; k++) CRPlogMission(k, k == 33 ? 0 : 2);
  EXPECT_EQ(CRPcorps()->log[0].mission, 32);
  EXPECT_EQ(CRPcorps()->log[31].mission, 1);
  SPCreset();
}

TEST_F(CorpsManagementTest, WarehouseCommandsBySource) {
  GSQsetVar(7, 42);
  // Item from source 1 (the mode's low nibble), count from source 2 (high nibble).
  ActTask* t = run("op 0x1F 21 16 0x00\n.w16 5 3");
  EXPECT_EQ(CRPwarehouse(5), 0x8003);
  EXPECT_EQ(t->ip, at("after") + 4);
  t = script("entry s\nlabel s\nop 0x1F 21 16 0x21\n.w16 7 100\nop 0x11 1\n");
  setTaskWord(t, 100, 2);
  GSQrun(t);
  EXPECT_EQ(CRPwarehouse(42), 0x8002);
  // Source 3: the current object's word; an object that does not resolve reads 0.
  SPCwrite16(CRP_OPTIONS + 10, 1);
  t = script("entry s\nlabel s\nop 0x1F 21 17 0x30\n.w16 5 10\nop 0x11 1\nop 0x1F 21 17 0x30\n.w16 5 10\nop 0x11 1\n");
  t->ext = CRP_OPTIONS;
  GSQrun(t);
  EXPECT_EQ(CRPwarehouse(5), 0x8002);
  t->ext = 0x7FFFFF00;
  GSQrun(t);
  EXPECT_EQ(CRPwarehouse(5), 0x8002);
  // Marks over the range register's items, and the learned-skill bit.
  t = script("entry s\nlabel s\nop 0x1F 21 18 5\nop 0x1F 21 19 1\nop 0x1F 21 6 0x00\n.w16 3 60\nop 0x11 1\n");
  t->result = 5 | 42 << 16;
  GSQrun(t);
  EXPECT_EQ(CRPwarehouse(5), 0x8002 | 0x4000);
  EXPECT_EQ(CRPwarehouse(20), 0x4000);
  EXPECT_EQ(CRPwarehouse(42), 0x8002 | 0x4000);
  EXPECT_EQ(CRPwarehouse(43), 0);
  EXPECT_EQ(CRPlearnedBits(60), 1 << 2);
  EXPECT_EQ(t->ip, at("s") + 20);
  // A range whose low end passes its high end is empty.
  t = script("entry s\nlabel s\nop 0x1F 21 18 1\nop 0x11 1\n");
  t->result = 50 | 49 << 16;
  GSQrun(t);
  EXPECT_EQ(CRPwarehouse(49), 0);
  EXPECT_EQ(CRPwarehouse(50), 0);
}

TEST_F(CorpsManagementTest, MemberSkillsEquipmentAndRecovery) {
  Member* m1 = CRPmember(1);
  // Mode 0 with slot k from task word 100 (1) and the skill of task word 102 (61).
  ActTask* t = script("entry s\nlabel s\nop 0x1F 19 0 0\n.b8 100 102 0 0\nop 0x11 1\n"
                      "op 0x1F 19 1 0\n.b8 0 0 0 0\nop 0x11 1\n");
  setTaskWord(t, 100, 1);
  setTaskWord(t, 102, 61);
  GSQrun(t);
  for (int id = 1; id <= 16; id++) {
    Member* m = CRPmember(id);
    EXPECT_EQ(m->skills[1], 61) << id;
    EXPECT_EQ(m->learned[1], 61) << id;
    EXPECT_EQ(m->uses[1], 9) << id;
    EXPECT_EQ(m->learnedUses[1], 9) << id;
  }
  EXPECT_EQ(m1->skills[0], 0);  // slot 0 untouched
  // Mode 1 for slots 2-5 from their own learned skills.
  GSQrun(t);
  EXPECT_EQ(m1->skills[2], 62);
  EXPECT_EQ(m1->uses[2], 255);
  EXPECT_EQ(m1->learnedUses[2], 255);
  EXPECT_EQ(m1->uses[3], 0);

  // Mode 3 on member 1 (task word 104 = 1), slot 1 (task word 100), new item of 106.
  CRPsetWarehouse(42, 3);
  m1->proficiency[1] = 500;
  t = script("entry s\nlabel s\nop 0x1F 19 3 104\n.b8 100 106 0 0\nop 0x11 1\n");
  setTaskWord(t, 104, 1), setTaskWord(t, 100, 1), setTaskWord(t, 106, 42);
  GSQrun(t);
  EXPECT_EQ(m1->equip[1], 42);
  EXPECT_EQ(m1->proficiency[1], 0);
  EXPECT_EQ(CRPwarehouse(40), 0x8001);
  EXPECT_EQ(CRPwarehouse(42), 2);
  // An item the member may not equip changes nothing, the warehouse included.
  setTaskWord(t, 106, 41);
  t->ip = at("s");
  m1->proficiency[1] = 7;
  GSQrun(t);
  EXPECT_EQ(m1->equip[1], 42);
  EXPECT_EQ(m1->proficiency[1], 7);
  EXPECT_EQ(CRPwarehouse(41), 0);
  EXPECT_EQ(CRPwarehouse(42), 2);

  // Mode 4: recovery by flags, on the members of the current squad (bit 7).
  CorpsBlock* c = CRPcorps();
  c->squadAt[0] = 2;
  Squad* q = CRPsquad(2);
  q->members[0] = 2, q->members[1] = 3, q->members[3] = 5;
  c->status[1] = 0x02, c->status[2] = 0x02, c->status[4] = 0;
  CRPmember(2)->states = 1, CRPmember(3)->states = 1, CRPmember(5)->states = 1;
  CRPmember(3)->recovery = 4;
  CRPmember(5)->skills[0] = 99, CRPmember(5)->learned[0] = 60, CRPmember(5)->learnedUses[0] = 4;
  t = script("entry s\nlabel s\nop 0x1F 19 0x84 0\n.w16 0x6C00 0\nop 0x11 1\n");
  GSQrun(t);
  // Member 2 has abilities 0x100 and 0x200: neither revived nor cured.
  EXPECT_EQ(c->status[1], 0x02);
  EXPECT_EQ(CRPmember(2)->hp, 0u);
  EXPECT_EQ(CRPmember(2)->states, 1);
  EXPECT_EQ(c->status[2], 0x04);
  EXPECT_EQ(CRPmember(3)->hp, 30u);
  EXPECT_EQ(CRPmember(3)->recovery, 0);
  EXPECT_EQ(CRPmember(3)->states, 0);
  EXPECT_EQ(CRPmember(5)->hp, 10u);
  EXPECT_EQ(CRPmember(5)->skills[0], 60);
  EXPECT_EQ(CRPmember(5)->uses[0], 4);
  EXPECT_EQ(CRPmember(1)->hp, 0u);  // not in the squad
  // 0x8000 and 0x1000 reach member 2 too.
  t = script("entry s\nlabel s\nop 0x1F 19 0x84 0\n.w16 0xF800 0\nop 0x11 1\n");
  GSQrun(t);
  EXPECT_EQ(c->status[1], 0x04);
  EXPECT_EQ(CRPmember(2)->hp, 80u);
  EXPECT_EQ(CRPmember(2)->states, 0);
}

TEST_F(CorpsManagementTest, MemberTestsJump) {
  Member* m = CRPmember(3);
  m->learned[1] = 60, m->learned[4] = 61;
  m->skills[7] = 62, m->uses[7] = 1, m->skills[8] = 63;
  m->equip[2] = 42;
  struct Case {
    int mode, skill;
    bool yes;
  } cases[] = {{16, 60, true}, {16, 61, false}, {17, 61, true}, {17, 60, false}, {18, 62, true},
               {18, 63, false}, {19, 42, true}, {19, 60, false}, {20, 60, false}};
  for (const Case& k : cases) {
    ActTask* t = script("entry s\nlabel s\nop 0x1F 19 " + std::to_string(k.mode) +
                        " 100\n.b8 0 102 0 0\n.addr yes\nlabel after\nop 0x11 1\nlabel yes\nop 0x11 1\n");
    setTaskWord(t, 100, 3), setTaskWord(t, 102, int16_t(k.skill));
    GSQrun(t);
    // Mode 20 is no test: it steps 8 onto the address word, a bad word.
    uint32_t want = k.mode == 20 ? at("s") + 12 : k.yes ? at("yes") + 4 : at("after") + 4;
    EXPECT_EQ(t->ip, want) << k.mode << " " << k.skill;
    ACTdelete(t);
  }
}

TEST_F(CorpsManagementTest, SquadArrangementAndRecount) {
  CorpsBlock* c = CRPcorps();
  c->squadAt[0] = 1;
  Squad* q0 = CRPsquad(0);
  Squad* q1 = CRPsquad(1);
  q0->members[2] = 3, q0->leader = 2, q0->mission = 7;
  q1->members[1] = 5, q1->leader = 1;
  // Member 3 (task byte 110) moves from squad 0 into the first free place of the
  // current squad; squad 0 is left empty and loses its mission.
  ActTask* t = script("entry s\nlabel s\nop 0x1F 20 0 4\n.b8 0 110 0 0\nop 0x11 1\n");
  reinterpret_cast<uint8_t*>(t)[110] = 3;
  GSQrun(t);
  EXPECT_EQ(q0->members[2], 0);
  EXPECT_EQ(q0->count, 0);
  EXPECT_EQ(q0->mission, 0);
  EXPECT_EQ(q1->members[0], 3);
  EXPECT_EQ(q1->count, 2);
  EXPECT_EQ(q1->cost, uint32_t(CRPwage(20) + CRPwage(5)));
  EXPECT_EQ(q1->leader, 1);
  // Into position 3 (task word 100); then swap 3 and 1: the leader follows.
  t = script("entry s\nlabel s\nop 0x1F 20 0 1\n.b8 100 110 0 0\nop 0x1F 20 1 1\n.b8 100 102 0 0\nop 0x11 1\n");
  reinterpret_cast<uint8_t*>(t)[110] = 1;
  setTaskWord(t, 100, 3), setTaskWord(t, 102, 1);
  GSQrun(t);
  EXPECT_EQ(q1->members[3], 5);
  EXPECT_EQ(q1->members[1], 1);
  EXPECT_EQ(q1->leader, 3);
  EXPECT_EQ(t->ip, at("s") + 20);
  // Leader 2 is empty: the first occupied place after it (wrapping) leads.
  t = script("entry s\nlabel s\nop 0x1F 20 2 1\n.b8 100 0 0 0\nop 0x11 1\n");
  setTaskWord(t, 100, 2);
  GSQrun(t);
  EXPECT_EQ(q1->leader, 3);
  q1->members[3] = 0;
  t->ip = at("s");
  GSQrun(t);
  EXPECT_EQ(q1->leader, 0);
  // Mission value and the end of a finished mission.
  q1->mission = 11;
  t = script("entry s\nlabel s\nop 0x1F 20 16 4\nop 0x1F 20 17 1\nop 0x11 1\n");
  GSQrun(t);
  EXPECT_EQ(t->result, 1234);
  EXPECT_EQ(q1->mission, 11);
  c->progress[11] = 100;
  t->ip = at("s");
  GSQrun(t);
  EXPECT_EQ(q1->mission, 0);
  EXPECT_EQ(t->ip, at("s") + 12);
}

TEST_F(CorpsManagementTest, LossRollAndSettlement) {
  Squad* q = CRPsquad(0);
  q->funds = 5000;
  q->stock[4] = 3;  // item 5
  q->stock[5] = 2;  // item 6: no price, never lost
  crpHaul[5] = 2, crpHaul[7] = 4, crpHaul[6] = 1;
  GSQsetVar(42, 99999998);
  // With no members every roll takes: MTHrand(m) < m.
  ActTask* t = script("entry s\nlabel s\nop 0x1F 20 18 0\nop 0x1F 20 19 0\nop 0x11 1\n");
  t->result = 3;
  GSQrun(t);
  EXPECT_EQ(GSQgetVar(39), 7);
  EXPECT_EQ(GSQgetVar(40), 2 + 4 + 3);
  EXPECT_EQ(GSQgetVar(42), 99999999);
  EXPECT_EQ(GSQgetVar(41), 5000);  // 100m of (m + 0) * 100
  EXPECT_EQ(GSQgetVar(43), 5000);
  EXPECT_EQ(q->funds, 0u);
  // Settled: the haul lost; the stock lost what the tally takes beyond the haul.
  EXPECT_EQ(q->stock[4], 0);
  EXPECT_EQ(q->stock[5], 2);
  EXPECT_EQ(CRPwarehouse(6), 0x8001);
  EXPECT_EQ(CRPwarehouse(5), 0);
  for (int i = 0; i < CRP_ITEMS; i++) EXPECT_EQ(crpHaul[i], 0);

  // No loss (m = 0): the haul goes to the warehouse, the excess over 999 is sold.
  CRPsetWarehouse(7, 0x2000 | 998);
  crpHaul[7] = 5, crpHaul[5] = 1;
  CRPcorps()->funds = 99999990;
  t->ip = at("s");
  t->result = 0;
  GSQrun(t);
  EXPECT_EQ(GSQgetVar(40), 0);
  EXPECT_EQ(GSQgetVar(41), 0);
  EXPECT_EQ(CRPwarehouse(7), 0xA000 | 999);
  EXPECT_EQ(CRPwarehouse(5), 0x8001);
  EXPECT_EQ(GSQgetVar(45), 4 * 5 * 3);
  EXPECT_EQ(CRPcorps()->funds, 99999999);

  // With members the rolls take part; what is taken is what the tally and funds say.
  q->members[0] = 1, q->count = 1, q->funds = 999;
  crpHaul[5] = 50;
  GSQsetVar(42, 0);
  t->ip = at("s");
  t->result = 1;
  GSQrun(t);
  int taken = GSQgetVar(40);
  EXPECT_GT(taken, 0);
  EXPECT_LT(taken, 50);
  EXPECT_EQ(GSQgetVar(42), taken);
  EXPECT_EQ(CRPwarehouse(5) & 0xFFF, 1 + 50 - taken);
  EXPECT_EQ(int(q->funds), 999 - GSQgetVar(41));
}

TEST_F(CorpsManagementTest, AdvanceRunsMissionsToTheirEnd) {
  CorpsBlock* c = CRPcorps();
  c->progress[0] = 40, c->progress[1] = 40;
  ActTask* t = script("entry s\nlabel s\nop 0x1F 21 0\nop 0x11 1\n");
  GSQrun(t);
  EXPECT_GE(c->progress[0], 45);
  EXPECT_LE(c->progress[0], 54);
  EXPECT_EQ(c->progress[1], 40);  // speed 0
  c->progress[0] = 99;
  t->ip = at("s");
  GSQrun(t);
  EXPECT_EQ(c->progress[0], 100);
  EXPECT_EQ(c->log[0].mission, 0);
  EXPECT_EQ(c->log[0].kind, 6);
  EXPECT_EQ(c->renown, -30);
  EXPECT_EQ(c->failed, 1);
}

TEST_F(CorpsManagementTest, OutbreakBandsAndConditions) {
  CorpsBlock* c = CRPcorps();
  c->period = 1;
  // The start condition of mission 11 (no lottery) leaves the work value 1: it waits.
  std::string src = "entry s\nlabel s\nop 0x1F 21 1\nlabel after\nop 0x11 1\n"
                    "label wait\nop 0x11 2 1\nop 0x11 1\n";
  ActTask* t = script(src);
  static const int kBands[5][5] = {{}, {50, 100}, {30, 70, 100}, {20, 50, 80, 100}, {12, 34, 66, 88, 100}};
  for (int n = 1; n <= 4; n++)
    for (uint32_t seed = 1; seed < 60; seed += 7) {
      std::memset(c->progress, 0, sizeof c->progress);
      c->progress[1] = 255;  // speed 0: not counted as under way
      for (int m = 2; m <= 5; m++) c->progress[m] = 254;
      // 4 - n missions under way: 0, then 12 and 11 given a speed.
      int running = 4 - n;
      c->progress[0] = running > 0 ? 50 : 102;
      if (running > 1) CRPmission(12)->speed = 1, c->progress[12] = 60;
      if (running > 2) CRPmission(11)->speed = 1, c->progress[11] = 70;
      mthSeed = seed;
      int r = int(MTHrand(100)), want = 0;
      while (r >= kBands[n][want]) want++;
      mthSeed = seed;
      t->ip = at("s");
      GSQrun(t);
      int started = 0;
      for (int m = 2; m <= 5; m++) started += c->progress[m] == 255;
      EXPECT_EQ(started, want) << n << " " << seed;
      CRPmission(12)->speed = 0, CRPmission(11)->speed = 0;
    }
  // Four under way: nothing breaks out.
  std::memset(c->progress, 0, sizeof c->progress);
  c->progress[0] = 1;
  for (int m : {1, 11, 12}) CRPmission(m)->speed = 1, c->progress[m] = 255;
  for (int m = 2; m <= 5; m++) c->progress[m] = 254;
  t->ip = at("s");
  GSQrun(t);
  for (int m = 2; m <= 5; m++) EXPECT_EQ(c->progress[m], 254);
  // A waiting mission with a condition that leaves 1 keeps waiting; without one it starts.
  CRPmission(12)->condition = at("wait");
  c->progress[12] = 253, c->progress[11] = 254;
  t->ip = at("s");
  GSQrun(t);
  EXPECT_EQ(c->progress[12], 253);
  EXPECT_EQ(c->progress[11], 255);
  EXPECT_EQ(t->ip, at("after") + 4);
}

TEST_F(CorpsManagementTest, StartAndEndTextsRunTheirInstructionAgain) {
  CorpsBlock* c = CRPcorps();
  c->progress[10] = 255, c->progress[11] = 101, c->progress[20] = 102, c->progress[12] = 100;
  ActTask* t = script("entry s\nlabel s\nop 0x1F 21 2 1\nlabel after\nop 0x11 1\n");
  kyrFakeClear();
  GSQrun(t);
  // Mission 10 first: its start text; the instruction waits.
  EXPECT_EQ(t->ip, at("s"));
  EXPECT_EQ(GSQgetVar(37), 10);
  EXPECT_GE(c->progress[10], 20);
  EXPECT_LE(c->progress[10], 59);
  EXPECT_EQ(c->incidents, 0);  // flag 0x04
  EXPECT_EQ(t->exec, SPCfuncId(&kyr::MSQrun));
  EXPECT_TRUE(kyrFakeCalled("MSQallocSlot " + [] {
    char b[16];
    std::snprintf(b, sizeof b, "%08X", CRPmission(10)->startText + 0);
    return std::string(b);
  }()));
  EXPECT_EQ(c->progress[11], 101);
  // The text runs a frame; then the instruction goes on: mission 11's end text.
  kyrFakeRunFrames(2);
  EXPECT_EQ(c->progress[11], 102);
  EXPECT_EQ(GSQgetVar(37), 11);
  EXPECT_EQ(t->ip, at("s"));
  kyrFakeRunFrames(2);
  // Mission 12 has no end text; 20 had progress 102: with byte 3 both become 254
  // (12 passes 102 first); then the instruction steps on.
  EXPECT_EQ(c->progress[12], 102);
  EXPECT_EQ(c->progress[20], 254);
  EXPECT_EQ(t->ip, at("after") + 4);
}

TEST_F(CorpsManagementTest, OutcomesByKindAndFlags) {
  GSQsetVar(38, 5);
  GSQsetVar(62, 100);
  struct Case {
    int flags, kind, progress;
    int logKind, renown, funds, succeeded, failed, after;
  } cases[] = {
      {0, 2, 50, 2, 55, 1100, 1, 0, 102}, {4, 2, 50, 2, 55, 1100, 0, 0, 50},
      {0, 3, 50, 3, 0, 0, 0, 0, 50},      {4, 3, 50, 3, -15, 0, 0, 0, 50},
      {0, 4, 50, 4, -15, 0, 0, 1, 101},   {4, 4, 50, 4, -15, 0, 0, 1, 50},
      {0, 5, 50, 3, 0, 0, 0, 0, 50},      {2, 5, 50, 4, -15, 0, 0, 1, 101},
      {6, 5, 50, 4, -15, 0, 0, 1, 50},    {0, 6, 50, 0, 0, 0, 0, 0, 50},
      {0, 2, 101, 0, 0, 0, 0, 0, 101},    {0, 7, 120, 0, 0, 0, 0, 0, 254},
      {0, 7, 128, 0, 0, 0, 0, 0, 128}};
  for (const Case& k : cases) {
    CorpsBlock* c = CRPcorps();
    std::memset(c, 0, sizeof *c);
    CRPmission(12)->flags = uint8_t(k.flags);
    c->progress[12] = uint8_t(k.progress);
    ActTask* t = script("entry s\nlabel s\nop 0x1F 21 4 " + std::to_string(k.kind) + "\nop 0x11 1\n");
    t->result = 12 | 12 << 16;
    GSQrun(t);
    EXPECT_EQ(c->log[0].kind, k.logKind) << k.flags << " " << k.kind;
    EXPECT_EQ(c->renown, k.renown) << k.flags << " " << k.kind;
    EXPECT_EQ(c->funds, k.funds) << k.flags << " " << k.kind;
    EXPECT_EQ(c->succeeded, k.succeeded) << k.flags << " " << k.kind;
    EXPECT_EQ(c->failed, k.failed) << k.flags << " " << k.kind;
    EXPECT_EQ(c->progress[12], k.after) << k.flags << " " << k.kind;
    if (k.kind == 2 && k.progress <= 100) {
      EXPECT_EQ(GSQgetVar(52), 1100);
    }
    ACTdelete(t);
  }
  // The range register from the current squad's mission; the reward stops at the
  // funds limit and variable 52 tells what was made.
  CRPcorps()->funds = 99999000;
  CRPcorps()->progress[12] = 0;
  CRPcorps()->squadAt[0] = 3;
  CRPsquad(3)->mission = 12;
  ActTask* t = script("entry s\nlabel s\nop 0x1F 21 3\nop 0x1F 21 4 2\nop 0x1F 21 5 9\nop 0x11 1\n");
  GSQrun(t);
  EXPECT_EQ(t->result, 12 | 12 << 16);
  EXPECT_EQ(GSQgetVar(52), 999);
  EXPECT_EQ(CRPcorps()->progress[12], 102);  // below 128: 21/5 leaves it
  CRPcorps()->progress[12] = 200;
  t->ip = at("s") + 8;
  GSQrun(t);
  EXPECT_EQ(CRPcorps()->progress[12], 9);
}

TEST_F(CorpsManagementTest, MemberEventsShowTheirText) {
  // Entry 9 of bank 4's image is the member-event text.
  uint32_t bank4 = ovlBankTable[4].committed;
  ovlBankTable[4].size = 256;
  const char text[] = "ev";
  std::memcpy(SPCptr(bank4 + 100, 4), text, 3);
  SPCwrite32(bank4 + 16 + 36, bank4 + 100);
  CorpsBlock* c = CRPcorps();
  c->status[2] = 0x04 | 0x01, c->status[4] = 0x04;
  ActTask* t = script("entry s\nlabel s\nop 0x1F 21 32\nlabel after\nop 0x11 1\n");
  GSQrun(t);
  EXPECT_EQ(GSQgetVar(10), 3);
  EXPECT_EQ(c->status[2], 0x01);
  EXPECT_EQ(t->ip, at("s"));
  kyrFakeRunFrames(2);
  EXPECT_EQ(GSQgetVar(10), 5);
  EXPECT_EQ(c->status[4], 0);
  kyrFakeRunFrames(2);
  EXPECT_EQ(t->ip, at("after") + 4);
}

}  // namespace
