// The battle script commands: their continuations, the encounter commands and the rewards.
#include "kyr4_1/tactics/btlcmd.h"

#include "engine/act.h"
#include "kyr4_1/tactics/appframe.h"
#include "kyr4_1/tactics/btlturn.h"
#include "kyr4_1/tactics/btltesting.h"
#include "kyr4_1/tactics/crpmgmt.h"
#include "engine/gsqsys.h"
#include "platform/drives.h"
#include "tools/cnxwriter.h"

using namespace kyr::tac;

namespace {

TEST(BattleFigures, ExperienceScaleAndGain) {
  struct Scale {
    int s;
    uint32_t e, want;
  } scales[] = {{1, 7, 210}, {2, 7, 112}, {3, 7, 84}, {4, 7, 70}, {0, 7, 0}, {1, 1u << 21, 30u << 21}};
  for (const Scale& c : scales) EXPECT_EQ(BTLscaleExp(c.s, c.e), c.want) << c.s << " " << c.e;
  struct Gain {
    int h, l;
    uint32_t e, want;
  } gains[] = {{5, 5, 100, 100},  {9, 5, 100, 100},          {5, 10, 100, 15 * (15 * 100 / 20) / 20},
               {1, 99, 1000, 10}, {0, 50, 4000000000u, 111111111}};
  for (const Gain& c : gains) EXPECT_EQ(BTLexpGain(c.h, c.l, c.e), c.want) << c.h << " " << c.l;
}

struct Commands : BattleTest {
  Commands() : BattleTest("") {
    ACTinit();
    GSQinstallEngineGroups();
    BTLinstallCommands();
    BTLclearCommands();
    appOptions = CRP_OPTIONS;
    btlEncounterCount = 0;
    btlNoFirstStrike = 0;
  }
  ~Commands() override {
    GSQclearGroup(GSQ_BATTLE_GROUP);
    BTLclearCommands();
    appOptions = 0;
  }
  GsqAsm a;
  uint32_t base = 0;
  ActTask* t = nullptr;
  // The instruction at label s, its operand words, then a jump target j, an entry e and
  // a table of two addresses (e, j).
  void load(const std::string& instr) {
    base = assemble(a, "entry s\nlabel s\n" + instr + "\nlabel j\nop 0x10 0\nlabel e\nop 0x10 0\nlabel tb\n.addr e\n.addr j\n");
    t = ACTcreate(&GSQrun, 0);
    t->ip = at("s");
    gsqYield = 0;
  }
  uint32_t at(const char* l) { return base + a.offsetOf(l); }
  // Squad 0 as the current squad.
  static Squad* squad() {
    CorpsBlock* corps = CRPcorps();
    corps->squadAt[0] = 0;
    corps->position = 0;
    return CRPsquad(0);
  }
  void run() { GSQ_BATTLE(t); }
};

TEST_F(Commands, EmptyEntriesAndFlagTestsContinue) {
  for (int sub = 30; sub < 48; sub++) {
    SCOPED_TRACE(sub);
    ACTinit();
    load("op 0x1D " + std::to_string(sub));
    run();
    EXPECT_EQ(t->ip, at("s") + 4);
  }
  struct Case {
    int sub, b2, noFirst, outcome;
    bool jumps;
  } cases[] = {{15, 1, 1, 0, true}, {15, 0, 1, 0, false}, {16, 2, 0, 2, true}, {16, 0, 0, 1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sub);
    ACTinit();
    load("op 0x1D " + std::to_string(c.sub) + " " + std::to_string(c.b2) + "\n.addr j");
    btlNoFirstStrike = c.noFirst;
    BTLsetOutcome(c.outcome);
    run();
    EXPECT_EQ(t->ip, c.jumps ? at("j") : at("s") + 8);
  }
}

TEST_F(Commands, EncounterCheckStepsWhenShortAndCallsWhenReached) {
  load("op 0x1D 1\n.w32 0x01030020\n.addr tb\nop 0x1D 2\n.addr j");
  btlEntry = at("e");
  run();
  EXPECT_EQ(btlEncounterBase, 0x20);
  EXPECT_EQ(btlEncounterNeeded, 3);
  EXPECT_EQ(btlPendingSetup, at("j"));  // table entry 1
  EXPECT_EQ(t->ip, at("s") + 12);
  btlEncounterCount = 2;
  run();
  EXPECT_EQ(t->ip, at("s") + 20);  // one short: steps on
  t->ip = at("s") + 12;
  btlEncounterCount = 3;
  btlNoFirstStrike = 1;
  run();
  EXPECT_EQ(t->ip, at("e"));
  EXPECT_EQ(btlEncounterCount, 0u);
  EXPECT_EQ(btlNoFirstStrike, 0);
  ASSERT_EQ(t->callDepth, 1);
  EXPECT_EQ(t->callStack[0], at("j"));
}

TEST_F(Commands, FixedBattleCallsTheEntryAndPendingSetupRunsOnce) {
  load("op 0x1D 4 0 1\n.addr tb\nop 0x1D 3");
  btlEntry = at("j");
  btlEncounterCount = 5;
  run();
  EXPECT_EQ(t->ip, at("j"));
  EXPECT_EQ(btlPendingSetup, at("e"));
  EXPECT_EQ(btlNoFirstStrike, 1);
  EXPECT_EQ(btlEncounterCount, 0u);
  EXPECT_EQ(t->callStack[0], at("s") + 8);
  btlDefaultSetup = 0;
  t->ip = at("s") + 8;
  run();
  EXPECT_EQ(t->ip, at("e"));
  EXPECT_EQ(t->callStack[1], at("s") + 12);
  EXPECT_EQ(btlPendingSetup, 0u);
  t->ip = at("s") + 8;
  run();
  EXPECT_EQ(t->ip, at("s") + 12);  // nothing pending
}

TEST_F(Commands, RewardsScaleAndGiveExperience) {
  Squad* q = squad();
  CorpsBlock* corps = CRPcorps();
  q->members[0] = 1, q->members[1] = 2, q->members[2] = 3;
  corps->status[2] = 0x02;  // member 3 is down
  CRPmember(1)->level = 5;
  CRPmember(2)->level = 20;
  CRPmember(2)->exp = BTL_EXP_LIMIT - 10;
  put(0);
  put(1)->flags = 0x80;
  btlRewards.exp = 10;
  btlRewards.count = 1;
  btlRewards.highest = 10;
  load("op 0x1D 17\nop 0x1D 18");
  run();
  EXPECT_EQ(btlRewards.exp, 300u);  // one survivor
  run();
  EXPECT_EQ(uint32_t(CRPmember(1)->exp), 300u);
  EXPECT_EQ(uint32_t(CRPmember(2)->exp), BTL_EXP_LIMIT);
  EXPECT_EQ(uint32_t(CRPmember(3)->exp), 0u);
  EXPECT_EQ(t->ip, at("s") + 8);
  // No enemy defeated: nothing to share.
  btlRewards.count = 0;
  btlRewards.gold = 5;
  t->ip = at("s");
  run();
  EXPECT_EQ(btlRewards.exp, 0u);
  EXPECT_EQ(btlRewards.gold, 0u);
}

TEST_F(Commands, SquadHealthBranches) {
  Squad* q = squad();
  CorpsBlock* corps = CRPcorps();
  q->members[0] = 1, q->members[1] = 2;
  struct Case {
    uint8_t s1, s2;
    const char* goes;
  } cases[] = {{0, 0, nullptr}, {2, 0, "j"}, {2, 2, "e"}};
  for (const Case& c : cases) {
    ACTinit();
    load("op 0x1D 28\n.addr j\n.addr e");
    corps->status[0] = c.s1, corps->status[1] = c.s2;
    run();
    EXPECT_EQ(t->ip, c.goes ? at(c.goes) : at("s") + 12);
  }
}

// A battle image of five entries that each end at once, on the sandbox's C: drive.
void writeImage(plat::Sandbox& sb, int id) {
  GsqAsm img;
  img.entry("e").entry("e").entry("e").entry("e").entry("e").label("e").op(0x10, 0);
  std::vector<uint8_t> bytes = img.image(GsqAsm::RSQ, 0x51);  // the sub-banks of the battle images
  std::vector<uint8_t> cnx = CNXencode(bytes.data(), bytes.size());
  std::string host = sb.driveC() + "/" + BTLimageName(id);
  for (char& c : host)
    if (c == '\\') c = '/';
  plat::writeHostFile(host, std::string(cnx.begin(), cnx.end()));
}

TEST_F(Commands, SetUpEnlistsWithBonusesAndTearDownEmpties) {
  ASSERT_TRUE(plat::setCurrentDir("C:\\"));
  Squad* q = squad();
  q->members[0] = 1, q->members[1] = 2, q->count = 2, q->leader = 0;
  Member* m1 = CRPmember(1);
  m1->id = 1, m1->kind = 1, m1->level = 9, m1->pinchBits = 0x2100, m1->hp = m1->maxHp = 50;
  m1->stats[0] = 10, m1->stats[5] = 4, m1->states = 0x01;
  Member* m2 = CRPmember(2);
  m2->id = 2, m2->kind = 1, m2->hp = m2->maxHp = 50;  // its image is missing: the slot stays empty
  writeImage(sb, 1);
  load("op 0x1D 7\nop 0x1D 5");
  run();
  Combatant* c = btlCombatants[0];
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(btlCombatants[1], nullptr);
  EXPECT_EQ(int(c->battleStats[0]), 10 + 20);  // power + (L + 11)
  EXPECT_EQ(int(c->battleStats[5]), 4 + 10);   // speed + (L / 3 + 7)
  EXPECT_EQ(c->states & 0x01, 1);  // a poisoned member without the immunity stays poisoned
  EXPECT_EQ(c->timers[0], 30);
  EXPECT_EQ(c->timers[4], 40);
  EXPECT_EQ(c->action, 1);
  ActTask* d = GSQslotTask(BTL_DISPLAY_SLOT);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(ACTaddr(d), uint32_t(c->task));
  EXPECT_EQ(kyr::tacSides[0], BTL_DISPLAY_SLOT);
  EXPECT_EQ(t->ip, at("s") + 4);
  run();
  EXPECT_EQ(btlCombatants[0], nullptr);
  EXPECT_EQ(GSQslotTask(BTL_DISPLAY_SLOT), nullptr);
  EXPECT_EQ(uint32_t(CRPcombatant(0)->script), 0u);
}

}  // namespace

namespace {

TEST_F(Commands, BootyKeepsTheHaulAndFundsInLimits) {
  Squad* q = squad();
  struct Case {
    int item, count, haul;
    uint32_t gold, funds;
    int wantCount;
    uint32_t wantGold;
    bool jumps;
  } cases[] = {{5, 10, 95, 50, 99990, 4, 9, false}, {5, 3, 99, 0, 0, 0, 0, true}, {0, 3, 0, 20, 0, 0, 20, false}};
  for (const Case& c : cases) {
    ACTinit();
    load("op 0x1D 25\n.addr j");
    btlBootyItem = uint16_t(c.item), btlBootyCount = c.count;
    crpHaul[5] = c.haul;
    btlRewards.gold = c.gold;
    q->funds = c.funds;
    GSQsetVar(53, 1);
    run();
    EXPECT_EQ(GSQgetVar(19), c.wantCount ? c.item : 0);
    EXPECT_EQ(GSQgetVar(20), c.wantCount);
    EXPECT_EQ(uint32_t(GSQgetVar(58)), c.wantGold);
    EXPECT_EQ(uint32_t(GSQgetVar(53)), 1 + c.wantGold);
    EXPECT_EQ(uint32_t(q->funds), c.funds + c.wantGold);
    EXPECT_EQ(t->ip, c.jumps ? at("j") : at("s") + 8);
  }
  crpHaul[5] = 0;
}

TEST_F(Commands, FallenFleeingAndOutcome) {
  put(0);
  put(4)->flags = 0x40;  // fallen
  put(5);
  load("op 0x1D 11 3\n.addr j\nop 0x1D 14\n.addr j");
  run();
  EXPECT_EQ(btlCombatants[4]->flags & 0x80, 0x80);
  EXPECT_EQ(uint32_t(btlCombatants[4]->displayBits), 0x41u);
  EXPECT_EQ(btlCombatants[4]->motion, 4);
  EXPECT_EQ(t->ip, at("s") + 8);
  run();
  EXPECT_EQ(t->ip, at("s") + 16);  // an enemy stands
  btlCombatants[5]->flags = 0x80;
  t->ip = at("s") + 8;
  run();
  EXPECT_EQ(t->ip, at("j"));
  EXPECT_EQ(BTLoutcome(), 0);
  EXPECT_EQ(btlCombatants[0]->motion, 5);
  // A fled party member ends the battle as flight.
  ACTinit();
  load("op 0x1D 13\n.addr j");
  btlCombatants[0]->flags = 0x04;
  run();
  EXPECT_EQ(t->ip, at("j"));
  EXPECT_EQ(BTLoutcome(), 2);
  EXPECT_EQ(uint32_t(btlCombatants[0]->displayBits), 0x1001u);
}

}  // namespace
