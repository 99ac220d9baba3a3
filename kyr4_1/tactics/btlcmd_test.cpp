// The battle script commands: their continuations, the encounter commands and the rewards.
#include "kyr4_1/tactics/btlcmd.h"

#include <algorithm>

#include "engine/act.h"
#include "kyr4_1/tactics/appframe.h"
#include "kyr4_1/tactics/btlturn.h"
#include "kyr4_1/tactics/btlcmdtesting.h"
#include "kyr4_1/tactics/btlqueue.h"
#include "kyr4_1/tactics/crpmgmt.h"
#include "engine/gsqsys.h"
#include "platform/drives.h"
#include "tools/writers/cnxwriter.h"

using namespace kyr::tac;

namespace {

// Both formulas work in whole numbers. The gain is consistent with taking (H + 10) / (L + 10) of E
// twice, cutting the fraction each time, once the member is above the enemies: H 5, L 10, E 100
// gives 15 * 100 / 20 = 75, then 15 * 75 / 20 = 56. At or above the member's level the enemies
// give E in full. The last row's products pass 32 bits (10 * 4000000000), so the steps need a
// wider type.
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

// The sub-ops 30 to 47 are empty and step over their own 4 bytes. Commands 15 and 16 compare byte
// 2 with btlNoFirstStrike and with the outcome, jump on a match, and otherwise step 8 bytes: the
// op word and the address word.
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

// Command 1 packs its operands in one word: 0x01030020 is base 0x20 in the low half, 3 encounters
// needed in byte 2 and table entry 1 in byte 3. With the table address it is 12 bytes long, so
// command 2 sits at s + 12 and ends at s + 20.
TEST_F(Commands, EncounterCheckStepsWhenShortAndCallsWhenReached) {
  load("op 0x1D 1\n.w32 0x01030020\n.addr tb\nop 0x1D 2\n.addr j");
  btlEntry = at("e");
  run();
  EXPECT_EQ(btlEncounterBase, 0x20);
  EXPECT_EQ(btlEncounterNeeded, 3);
  EXPECT_EQ(btlPendingSetup, at("j"));  // table entry 1
  EXPECT_EQ(t->ip, at("s") + 12);
  // The count is compared with the needed 3 at the moment command 2 runs: 2 steps on and leaves
  // the call stack alone, 3 is enough.
  btlEncounterCount = 2;
  run();
  EXPECT_EQ(t->ip, at("s") + 20);  // one short: steps on
  // The first run has already stepped past command 2, so the pointer goes back to it for the case
  // that starts a battle.
  t->ip = at("s") + 12;
  btlEncounterCount = 3;
  btlNoFirstStrike = 1;
  run();
  EXPECT_EQ(t->ip, at("e"));
  EXPECT_EQ(btlEncounterCount, 0u);
  EXPECT_EQ(btlNoFirstStrike, 0);
  ASSERT_EQ(t->callDepth, 1);
  // The return address is the command's own operand j and not the next instruction, so the field
  // script resumes there when the battle script returns.
  EXPECT_EQ(t->callStack[0], at("j"));
}

// Command 4 takes the table entry in byte 2 and the first-strike setting in byte 3. Entry 0 of tb
// is e, which becomes the pending set-up, while control goes to btlEntry with the next instruction
// as the return address. Unlike command 2 it starts the battle at once, whatever the encounter
// count, and still resets that count.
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
  // With the default set-up at 0 as well, command 3 has just the pending one to run, so its second
  // run finds nothing and steps on.
  btlDefaultSetup = 0;
  t->ip = at("s") + 8;
  run();
  EXPECT_EQ(t->ip, at("e"));
  // The task has not returned from the first call, so this return address lands on top of it as
  // the second stack entry.
  EXPECT_EQ(t->callStack[1], at("s") + 12);
  EXPECT_EQ(btlPendingSetup, 0u);
  t->ip = at("s") + 8;
  run();
  EXPECT_EQ(t->ip, at("s") + 12);  // nothing pending
}

// Two separate marks matter here. The survivor count comes from the battle slots, where slot 1 is
// dead, so one survivor gives factor 30 and 10 becomes 300. The share-out goes by the corps
// status, so member 2 still gains although its slot is dead, and member 3, who is down there, gets
// nothing.
TEST_F(Commands, RewardsScaleAndGiveExperience) {
  Squad* q = squad();
  CorpsBlock* corps = CRPcorps();
  q->members[0] = 1, q->members[1] = 2, q->members[2] = 3;
  corps->status[2] = 0x02;  // member 3 is down
  CRPmember(1)->level = 5;
  CRPmember(2)->level = 20;
  // Member 2 is level 20 against a highest level of 10, so the gain is 300 * 20 / 30 = 200, then
  // 200 * 20 / 30 = 133. That is more than the 10 points of room left, so the sum must stop at the
  // limit.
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

// Bit 0x02 of a member's corps status means down. With nobody down the command steps over its 12
// bytes, with one of the two down it takes the first address, and with both down the second.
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
  // All five entries share one label, whose op ends the script. The set-up can therefore start
  // whichever entry it wants without the image changing anything the tests check.
  GsqAsm img;
  img.entry("e").entry("e").entry("e").entry("e").entry("e").label("e").op(0x10, 0);
  std::vector<uint8_t> bytes = img.image(GsqAsm::RSQ, 0x51);  // the sub-banks of the battle images
  std::vector<uint8_t> cnx = CNXencode(bytes.data(), bytes.size());
  std::string host = sb.driveC() + "/" + BTLimageName(id);
  // The image names use backslashes, as the emulated drive expects; the host path needs them
  // turned round, so seq\btl_001.crs is written as seq/btl_001.crs under the drive's directory.
  for (char& c : host)
    if (c == '\\') c = '/';
  plat::writeHostFile(host, std::string(cnx.begin(), cnx.end()));
}

TEST_F(Commands, SetUpEnlistsWithBonusesAndTearDownEmpties) {
  // The image names are relative, so the current directory has to be the root of the drive
  // writeImage fills, or member 1's image would not be found.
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
  // The display task is reachable in three ways that must agree: through its slot in the task
  // table, through the combatant's task field and through tacSides.
  ActTask* d = GSQslotTask(BTL_DISPLAY_SLOT);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(ACTaddr(d), uint32_t(c->task));
  EXPECT_EQ(kyr::tacSides[0], BTL_DISPLAY_SLOT);
  // Member position 0 stands on slot 0's place of the stage, and its display task there.
  EXPECT_EQ(c->stagePos[0], btlStagePositions[0][0]);
  EXPECT_EQ(c->stagePos[2], btlStagePositions[0][1]);
  // The task holds its position in 16.16 fixed point, hence the factor 65536, while the
  // combatant's stagePos holds the plain number.
  EXPECT_EQ(d->vecA[0], int32_t(btlStagePositions[0][0]) * 65536);
  EXPECT_EQ(d->vecA[1], int32_t(btlStagePositions[0][1]) * 65536);
  EXPECT_EQ(t->ip, at("s") + 4);
  // This run is command 5. It has to undo every link made above, and a script field of 0 marks the
  // pool record as free again.
  run();
  EXPECT_EQ(btlCombatants[0], nullptr);
  EXPECT_EQ(GSQslotTask(BTL_DISPLAY_SLOT), nullptr);
  EXPECT_EQ(uint32_t(CRPcombatant(0)->script), 0u);
}

}  // namespace

namespace {

// An item may be held 99 times and the funds may reach 99999. In the first case 99 - 95 leaves
// room for 4 of the 10 items and 99999 - 99990 for 9 of the 50 gold. The command jumps when
// neither an item nor gold could be given; gold alone, as in the last case, is enough to step on.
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
    // Variable 53 starts at 1 so that adding the gold to it can be told from overwriting it.
    GSQsetVar(53, 1);
    run();
    EXPECT_EQ(GSQgetVar(19), c.wantCount ? c.item : 0);
    EXPECT_EQ(GSQgetVar(20), c.wantCount);
    EXPECT_EQ(uint32_t(GSQgetVar(58)), c.wantGold);
    EXPECT_EQ(uint32_t(GSQgetVar(53)), 1 + c.wantGold);
    EXPECT_EQ(uint32_t(q->funds), c.funds + c.wantGold);
    EXPECT_EQ(t->ip, c.jumps ? at("j") : at("s") + 8);
  }
  // The haul is global, so the count is put back for whatever runs afterwards.
  crpHaul[5] = 0;
}

// A fallen enemy (0x40) must first be turned into a dead one (0x80) by command 11 before command
// 14 counts it out. Enemy 5 still stands at the first check, so the script steps on; once it is
// dead too the command jumps and records victory.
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

namespace {

struct WriteBack : Commands {
  WriteBack()
      : Commands("item 40 slot=0 mask=0xFFFF skills=0x8032,0\n"
                 "member 1 kind=1 id=1 hp=50 maxHp=50 equip=40 proficiency=1001\n") {}
};

// The member enters with 6 uses of skill 50. Coming back with 6 means it was not used, so the
// skill, its learned entry and its learned bit all go; coming back with 5 means it was used once
// and it stays. The proficiency follows: 1001 becomes 1000 or 1002.
TEST_F(WriteBack, ASkillLearnedAndUnusedIsForgottenAndAUsedOneKept) {
  struct Case {
    int uses;  // the combatant's uses of skill slot 2 at the end of the battle
    bool kept;
  } cases[] = {{6, false}, {5, true}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.uses);
    Squad* q = squad();
    q->members[0] = 1, q->count = 1;
    Member* m = CRPmember(1);
    m->proficiency[0] = 1001;
    m->skills[2] = 50, m->learned[2] = 50, m->uses[2] = 6, m->learnedUses[2] = 5;
    CRPsetLearnedBit(50, 1, 1);
    Combatant* c = put(0);
    BTLloadRecord(c, m, 108);
    // The values from here on stand for what the battle did to the record. They are set after the
    // load, which would otherwise overwrite them.
    c->uses[2] = uint8_t(k.uses);
    c->hp = 7, c->exp = 123, c->states = 0x01, c->flags = 0x80;
    load("op 0x1D 9");
    run();
    EXPECT_EQ(t->ip, at("s") + 4);
    EXPECT_EQ(uint32_t(m->hp), 7u);
    EXPECT_EQ(uint32_t(m->exp), 123u);
    EXPECT_EQ(int(m->states), 0);  // states end with the battle
    EXPECT_EQ(CRPcorps()->status[0] & 0x02, 0x02);  // dead: the member is down
    EXPECT_EQ(int(m->skills[2]), k.kept ? 50 : 0);
    EXPECT_EQ(int(m->learned[2]), k.kept ? 50 : 0);
    EXPECT_EQ(m->uses[2], k.kept ? 5 : 0);
    EXPECT_EQ(int(m->proficiency[0]), k.kept ? 1002 : 1000);
    // Member 1 is bit 0 of the skill's learned bits.
    EXPECT_EQ(CRPlearnedBits(50) & 1, k.kept ? 1 : 0);
    // The down mark is cleared between the cases; left over from the first, it would satisfy the
    // second case's check even if the write-back did nothing.
    CRPcorps()->status[0] = 0;
    BTLclearSlots();
    ACTinit();
  }
}

// Setting up a member needs a pool record and then a display task, and either can run out. In both
// cases the command must still step on and leave the slot empty.
TEST_F(Commands, SetUpOnAFullPoolLeavesTheSlotsEmpty) {
  ASSERT_TRUE(plat::setCurrentDir("C:\\"));
  Squad* q = squad();
  q->members[0] = 1, q->count = 1;
  CRPmember(1)->kind = 1, CRPmember(1)->id = 1;
  writeImage(sb, 1);
  load("op 0x1D 7");
  // Every combatant record taken.
  for (int i = 0; i < CRP_COMBATANT_POOL; i++) CRPcombatant(i)->script = 1;
  run();
  EXPECT_EQ(t->ip, at("s") + 4);
  EXPECT_EQ(btlCombatants[0], nullptr);
  for (int i = 0; i < CRP_COMBATANT_POOL; i++) CRPcombatant(i)->script = 0;
  // No task for the display: the record goes back to the pool.
  while (ACTcreate(nullptr, 0)) {
  }
  t->ip = at("s");
  run();
  EXPECT_EQ(t->ip, at("s") + 4);
  EXPECT_EQ(btlCombatants[0], nullptr);
  EXPECT_EQ(GSQslotTask(BTL_DISPLAY_SLOT), nullptr);
  EXPECT_EQ(uint32_t(CRPcombatant(0)->script), 0u);
}

TEST_F(Commands, BootyIsDrawnAgainForALuckyLeader) {
  Squad* q = squad();
  q->members[0] = 1, q->count = 1, q->leader = 0;
  // Row 0 gives nothing (no count), row 1 item 8 three times; one of each weight 5.
  std::string rows = "op 0x1D 8\n.addr pt\n";
  // Twelve zero words describe a battle without enemies. They bring command 8 to 4 + 4 + 48 = 56
  // bytes, the step expected below.
  for (int i = 0; i < 12; i++) rows += ".w32 0\n";
  // A row packs the value in the low half, the count in byte 2 and the weight in byte 3:
  // 0x05030008 is item 8, three times, weight 5. The zero word has weight 0 and ends the table.
  rows += "op 0x1D 5\nlabel pt\n.w32 0x05000007\n.w32 0x05030008\n.w32 0\n";
  // A seed whose first draw takes row 0 and second row 1.
  uint32_t seed = 1;
  for (;; seed++) {
    mthSeed = seed;
    // The two weights add up to 10, so draws 0 to 4 take row 0 and 5 to 9 take row 1. The seed is
    // searched for instead of being written down, so the test does not depend on a particular
    // number.
    std::vector<uint32_t> d = draws({10, 10});
    if (d[0] < 5 && d[1] >= 5) break;
  }
  for (int lucky = 0; lucky < 2; lucky++) {
    SCOPED_TRACE(lucky);
    CRPmember(1)->fieldFlags = uint16_t(lucky ? 0x40 : 0);
    ACTinit();
    load(rows);
    // The search and the previous case have moved the generator on, so the seed is set again just
    // before the run. Without luck the first draw stands, and its lack of a count leaves the item
    // at 0 although the row says 7.
    mthSeed = seed;
    run();
    EXPECT_EQ(t->ip, at("s") + 56);
    EXPECT_EQ(btlBootyItem, lucky ? 8 : 0);
    EXPECT_EQ(btlBootyCount, lucky ? 3 : 0);
    EXPECT_EQ(btlWork, 1);  // the squad's one member and no enemies
  }
}

// Command 6 takes the battle slot in byte 2 and the member in byte 3. The battle works on a pool
// record loaded from the member, so battle writes must not reach the member records.
TEST_F(Commands, AMemberSlotHoldsACombatantOfThePool) {
  Member* guest = CRPmember(17);
  guest->kind = 1, guest->id = 17, guest->hp = 30, guest->maxHp = 40, guest->stats[0] = 9;
  guest->growth[9].balance = 77;  // the end of the record
  // The end of member 17's record and a copy of the record after it serve as tripwires: a write to
  // a battle field that went through the member record would alter one of them.
  Member next = *CRPmember(18);
  load("op 0x1D 6 2 17\nop 0x1D 6 10 17\nop 0x1D 6 3 34\nop 0x1D 6 3 0\nop 0x1D 5");
  run();
  Combatant* c = btlCombatants[2];
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(SPCaddr(c), CRPcombatantAddr(0));
  EXPECT_EQ(uint32_t(c->hp), 30u);
  EXPECT_EQ(int(c->battleStats[0]), 9);
  EXPECT_EQ(c->target, BTL_NONE);
  EXPECT_EQ(uint32_t(btlStatus[2].hp), 30u);
  // The battle's fields are the combatant's own: the member records stay as they were.
  BTLresetModifiers(c);
  c->persistentSlayerBits = 0xFFFF;
  c->gauge = 1234;
  EXPECT_EQ(int(guest->growth[9].balance), 77);
  EXPECT_EQ(std::memcmp(&next, CRPmember(18), sizeof next), 0);
  // Slot 10, member 34 and member 0 are refused and change nothing.
  for (int i = 0; i < 3; i++) run();
  EXPECT_EQ(t->ip, at("s") + 16);
  EXPECT_EQ(btlCombatants[3], nullptr);
  // The tear-down gives the record back.
  run();
  EXPECT_EQ(btlCombatants[2], nullptr);
  // The freed record is also emptied, while the member keeps its 30 hit points.
  EXPECT_EQ(uint32_t(CRPcombatant(0)->hp), 0u);
  EXPECT_EQ(uint32_t(guest->hp), 30u);
  // With every record taken the member is refused.
  for (int i = 0; i < CRP_COMBATANT_POOL; i++) CRPcombatant(i)->script = 1;
  t->ip = at("s");
  run();
  EXPECT_EQ(btlCombatants[2], nullptr);
}

}  // namespace

namespace {

TEST_F(Commands, OutcomeStartsTheDisplaysWhenEverySlotShowsDown) {
  put(0);
  put(4);
  BTLresetQueue();
  ASSERT_EQ(BTLregisterAction(0, 1, 0), 1);
  ASSERT_EQ(BTLcommitAction(), 1);
  load("op 0x1D 14\n.addr j");
  run();  // the snapshot shows both standing: nothing to start
  EXPECT_EQ(t->ip, at("s") + 8);
  EXPECT_EQ(BTLqueueRead(), 0);
  // Only the status snapshot is changed here; the combatants' own flags still say standing.
  // Command 14 therefore does not end the battle, but it does start the queued action's display,
  // which moves the queue's read position to 1.
  for (CombatantStatus& s : btlStatus) s.flags = 0x80;  // shown down, not yet marked dead
  t->ip = at("s");
  run();
  EXPECT_EQ(t->ip, at("s") + 8);
  EXPECT_EQ(BTLqueueRead(), 1);
  int w = ACTwalkBegin(BTL_ACTION_LIST);
  EXPECT_NE(ACTwalkNext(w), nullptr);  // the action's display task
  ACTwalkEnd(w);
  BTLresetQueue();
}

}  // namespace

namespace {

// The number is padded to three digits, and only the sub-image has its own name and extension. Ids
// just outside both ends give the empty string, not a null pointer.
TEST(BattleImages, OneTableNamesTheSubImageAndEveryId) {
  struct Case {
    int id;
    const char* name;
  } cases[] = {{0, "seq\\btl_sub.cfs"}, {1, "seq\\btl_001.crs"}, {17, "seq\\btl_017.crs"},
               {136, "seq\\btl_136.crs"}, {137, ""}, {-1, ""}};
  for (const Case& c : cases) EXPECT_STREQ(BTLimageName(c.id), c.name) << c.id;
}

// The walk covers as many entries as the smaller of btlWork and 10. A 0 in the table is slot 0 and
// not an end mark, which is why the second case marks slot 0 and the first, with one entry less,
// does not. Dead, empty and out-of-range slots are passed over without stopping the walk.
TEST_F(Commands, ListedLivingCombatantsGetTheirStartMark) {
  put(0), put(1), put(5)->flags = 0x80;  // slot 5 dead, slot 7 empty
  struct Case {
    uint16_t work;
    std::vector<uint16_t> listed;
    std::vector<int> marked;  // slots 0, 1, 5
  } cases[] = {{3, {1, 5, 7}, {0, 1, 0}},
               {4, {1, 5, 7, 0}, {1, 1, 0}},
               {2, {7, 5, 1, 0}, {0, 0, 0}},          // only as many entries as the work register
               {200, {12, 9, 9, 9, 9, 9, 9, 9, 9, 1}, {0, 1, 0}},  // at most ten; a slot past 9
               {0, {0, 1}, {0, 0, 0}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.work);
    for (uint16_t& l : btlListed) l = 0;
    for (size_t i = 0; i < c.listed.size(); i++) btlListed[i] = c.listed[i];
    // Motion 9 is a value the command does not write, so a slot it left alone can be recognised.
    for (int s : {0, 1, 5}) btlCombatants[s]->startMark = 0, btlCombatants[s]->motion = 9;
    btlWork = c.work;
    load("op 0x1D 20");
    run();
    EXPECT_EQ(t->ip, at("s") + 4);
    const int slots[3] = {0, 1, 5};
    for (int k = 0; k < 3; k++) {
      Combatant* m = btlCombatants[slots[k]];
      EXPECT_EQ(int(m->startMark), c.marked[k]) << slots[k];
      EXPECT_EQ(int(m->motion), c.marked[k] ? 0 : 9) << slots[k];
    }
  }
  // Each set-up starts the table empty.
  for (const char* setUp : {"op 0x1D 7", "op 0x1D 8\n.addr z\n.w32 0\n.w32 0\n.w32 0\n.w32 0\n.w32 0\n.w32 0\n"
                                         ".w32 0\n.w32 0\n.w32 0\n.w32 0\n.w32 0\n.w32 0\nlabel z\n.w32 0"}) {
    SCOPED_TRACE(setUp);
    // The table is filled with 3 so that the clearing by the set-up is visible, and the squad is
    // emptied because no combatant is needed for it.
    for (uint16_t& l : btlListed) l = 3;
    squad()->count = 0;
    load(setUp);
    run();
    for (uint16_t l : btlListed) EXPECT_EQ(l, 0);
  }
}

// Entries are 4 bytes, so entry 3 of a table at 0xFFFFFFF0 is at 0xFFFFFFFC and its end wraps
// round to 0; a bounds test must not be misled by that. The refusal comes before the encounter
// state is touched: both set-ups, the counters and the call stack keep their values and the
// command is simply stepped over.
TEST_F(Commands, TablesOutsideTheScriptSpaceAreRefused) {
  struct Case {
    std::string op;
    uint32_t step;
  } cases[] = {{"op 0x1D 1\n.w32 0x02030020\n.w32 0xFFFFFFF0", 12}, {"op 0x1D 4 3 1\n.w32 0xFFFFFFF0", 8}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.op);
    btlPendingSetup = btlDefaultSetup = 77;
    btlEncounterNeeded = 5, btlEncounterCount = 4, btlNoFirstStrike = 0;
    load(c.op);
    run();
    EXPECT_EQ(t->ip, at("s") + c.step);
    EXPECT_EQ(t->callDepth, 0);
    EXPECT_EQ(btlPendingSetup, 77u);
    EXPECT_EQ(btlDefaultSetup, 77u);
    EXPECT_EQ(btlEncounterNeeded, 5);
    EXPECT_EQ(btlEncounterCount, 4u);
    EXPECT_EQ(btlNoFirstStrike, 0);
  }
}

}  // namespace

namespace {

// Party slots 0 and 1, enemies 4 (standing), 5 (dead) and 6 (gone); the caller is the
// display task of slot 0, whose target mode is the enemy side.
struct StateCommands : Commands {
  // Target mode 14 points at the opposite side, so the caller's slot decides whether the party or
  // the enemies are meant.
  void stage() {
    for (int s : {0, 1, 4, 5, 6}) put(s)->targetMode = 14;
    btlCombatants[5]->flags = 0x80;
    btlCombatants[6]->flags = 0x04;
  }
  // The task exists only after the load, so it is entered as a display task last. The other slots
  // are emptied first so that exactly one slot names it as its own.
  void loadAsCaller(const std::string& instr, int slot = 0) {
    ACTinit();
    load(instr);
    for (int s = 0; s < BTL_SLOTS; s++) GSQsetSlotTask(BTL_DISPLAY_SLOT + s, 0);
    GSQsetSlotTask(BTL_DISPLAY_SLOT + slot, ACTaddr(t));
  }
};

// Mode 0 clears the mask on the caller and mode 1 on its targets, dead and gone ones included: 0xF
// without 0x3 is 0xC. Mode 2 sets the mask on the standing target alone and gives it motion 3,
// mode 3 sets it on every target and leaves the motion, and mode 4 changes nothing.
TEST_F(StateCommands, DisplayBitsByMode) {
  struct Case {
    int mode;
    uint32_t mask, want[4];  // slots 0, 4, 5, 6
    int motion4;
  } cases[] = {{0, 0x3, {0xC, 0xF, 0xF, 0xF}, 9},    {1, 0x3, {0xF, 0xC, 0xC, 0xC}, 9},
               {2, 0x30, {0xF, 0x3F, 0xF, 0xF}, 3},  {3, 0x30, {0xF, 0x3F, 0x3F, 0x3F}, 9},
               {4, 0x30, {0xF, 0xF, 0xF, 0xF}, 9}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    stage();
    for (int s : {0, 1, 4, 5, 6}) btlCombatants[s]->displayBits = 0xF, btlCombatants[s]->motion = 9;
    loadAsCaller("op 0x1D 19 " + std::to_string(c.mode) + "\n.w32 " + std::to_string(c.mask));
    run();
    EXPECT_EQ(t->ip, at("s") + 8);
    const int slots[4] = {0, 4, 5, 6};
    for (int k = 0; k < 4; k++) EXPECT_EQ(uint32_t(btlCombatants[slots[k]]->displayBits), c.want[k]) << slots[k];
    EXPECT_EQ(int(btlCombatants[4]->motion), c.motion4);
  }
}

// Selector 0 looks at the caller, 1 at its targets and 3 at nobody; adding 128 turns the test
// round to bits that are missing. Slot 0 shows bit 1 and slot 4 bit 2, so selector 129 with mask 2
// still waits, because slots 5 and 6 lack the bit.
TEST_F(StateCommands, DisplayBitWaitAndBranch) {
  struct Case {
    int form, sel;
    uint32_t mask;
    const char* goes;  // "wait", "step" or "jump"
  } cases[] = {{0, 0, 1, "wait"},   {0, 0, 2, "step"},   {0, 128, 2, "wait"}, {0, 128, 1, "step"},
               {0, 1, 2, "wait"},   {0, 1, 1, "step"},   {0, 129, 2, "wait"}, {0, 2, 4, "step"},
               {0, 130, 1, "wait"}, {0, 3, 1, "step"},   {0, 131, 1, "step"}, {2, 2, 2, "jump"},
               {2, 1, 1, "step"},   {2, 128, 1, "step"}, {1, 0, 1, "wait"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.form) + " " + std::to_string(c.sel) + " " + std::to_string(c.mask));
    stage();
    for (int s : {0, 1, 4, 5, 6}) btlCombatants[s]->displayBits = 0;
    btlCombatants[0]->displayBits = 1, btlCombatants[4]->displayBits = 2;
    std::string op = "op 0x1D 22 " + std::to_string(c.form) + " " + std::to_string(c.sel) + "\n.w32 " +
                     std::to_string(c.mask);
    if (c.form == 2) op += "\n.addr j";
    loadAsCaller(op);
    gsqYield = 0;
    run();
    std::string goes = c.goes;
    if (goes == "wait") {
      // Waiting means leaving the pointer on the command and yielding, so the same test is made
      // again when the task next runs. Form 2 jumps instead and is 4 bytes longer for its address.
      EXPECT_EQ(t->ip, at("s"));
      EXPECT_EQ(gsqYield, 1);
    } else {
      EXPECT_EQ(t->ip, goes == "jump" ? at("j") : at("s") + (c.form == 2 ? 12 : 8));
    }
  }
}

// Slots 1 and 4 have fallen. Kind 0 marks those among the caller's targets, kind 3 those on both
// sides, and kind 4 the caller itself, jumping if it has not fallen. Kind 1 marks nobody and jumps
// once the party is dead.
TEST_F(StateCommands, FallenBecomeDeadByKind) {
  struct Case {
    int kind, actor, caller;
    bool partyDead;
    std::vector<int> marked;
    bool jumps;
  } cases[] = {{0, 9, 0, false, {4}, false},   {0, 9, 4, false, {1}, false},      // the enemies' targets: the party
               {1, 9, 0, false, {}, false},    {1, 9, 0, true, {}, true},
               {2, 1, 0, false, {1, 4}, false}, {3, 9, 0, false, {1, 4}, false},
               {4, 9, 4, false, {4}, false},   {4, 9, 0, false, {}, true},
               {5, 9, 0, false, {}, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    stage();
    btlCombatants[1]->flags = 0x40, btlCombatants[4]->flags = 0x40;
    if (c.partyDead) btlCombatants[0]->flags = 0x80, btlCombatants[1]->flags = 0xC0;
    btlActor = uint8_t(c.actor);
    loadAsCaller("op 0x1D 11 " + std::to_string(c.kind) + "\n.addr j", c.caller);
    run();
    EXPECT_EQ(t->ip, c.jumps ? at("j") : at("s") + 8);
    for (int s : {1, 4}) {
      bool want = std::find(c.marked.begin(), c.marked.end(), s) != c.marked.end();
      // With a dead party slot 1 carries the dead bit from the start, so finding it there does not
      // mean the command set it.
      EXPECT_EQ(btlCombatants[s]->flags & 0x80, want ? 0x80 : (c.partyDead && s == 1 ? 0x80 : 0)) << s;
      if (want) {
        EXPECT_EQ(uint32_t(btlCombatants[s]->displayBits), 0x41u) << s;
      }
    }
  }
  btlActor = 0;
}

TEST_F(StateCommands, OutcomeDefeatFlightAndEnemiesFleeing) {
  // Defeat: every party slot empty or dead; the standing enemies stop.
  stage();
  // Enemy 6 is gone (0x04) during this check too, yet the outcome is defeat: that flag means
  // flight only on a party member.
  btlCombatants[0]->flags = 0x80, btlCombatants[1] = nullptr;
  btlCombatants[4]->displayBits = 7;
  loadAsCaller("op 0x1D 14\n.addr j");
  run();
  EXPECT_EQ(t->ip, at("j"));
  EXPECT_EQ(BTLoutcome(), 1);
  EXPECT_EQ(uint32_t(btlCombatants[4]->displayBits), 0u);
  EXPECT_EQ(btlCombatants[4]->startMark, 1);
  // A party member gone: flight.
  stage();
  btlCombatants[1]->flags = 0x04;
  loadAsCaller("op 0x1D 14\n.addr j");
  run();
  EXPECT_EQ(t->ip, at("j"));
  EXPECT_EQ(BTLoutcome(), 2);
  // Command 13: an enemy gone is marked and the scan goes on; without a party member
  // gone the command steps.
  stage();
  // The check before left the outcome at 2; it is reset to show that command 13 does not record
  // flight for an enemy.
  BTLsetOutcome(0);
  loadAsCaller("op 0x1D 13\n.addr j");
  run();
  EXPECT_EQ(t->ip, at("s") + 8);
  EXPECT_EQ(uint32_t(btlCombatants[6]->displayBits), 0x1001u);
  EXPECT_EQ(btlCombatants[6]->motion, 6);
  EXPECT_EQ(btlCombatants[4]->startMark, 0);
  EXPECT_EQ(BTLoutcome(), 0);
}

// Command 10 jumps when the actor has one of the bits 0x80, 0x02 or 0x01, while 0x44 does not
// count. Command 12 jumps when the actor can go on, which a dead actor or a dead target prevents;
// having no target at all does not.
TEST_F(StateCommands, ActorTests) {
  struct Case {
    int sub;
    uint8_t actorFlags, targetFlags, target;
    bool jumps;
  } cases[] = {{10, 0x00, 0, 4, false}, {10, 0x80, 0, 4, true},  {10, 0x02, 0, 4, true},  {10, 0x01, 0, 4, true},
               {10, 0x44, 0, 4, false}, {12, 0x00, 0, 4, true},  {12, 0x80, 0, 4, false}, {12, 0, 0x80, 4, false},
               {12, 0x00, 0, BTL_NONE, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.sub) + " " + std::to_string(c.actorFlags) + " " + std::to_string(c.targetFlags));
    stage();
    btlActor = 1;
    btlCombatants[1]->flags = c.actorFlags;
    btlCombatants[1]->target = c.target;
    btlCombatants[4]->flags = c.targetFlags;
    loadAsCaller("op 0x1D " + std::to_string(c.sub) + "\n.addr j");
    run();
    EXPECT_EQ(t->ip, c.jumps ? at("j") : at("s") + 8);
  }
  // Without a current actor neither test holds.
  btlActor = 7;
  loadAsCaller("op 0x1D 10\n.addr j");
  run();
  EXPECT_EQ(t->ip, at("s") + 8);
  btlActor = 0;
}

TEST_F(Commands, FieldScriptTableIsRememberedAndItsEntryRunAtOnce) {
  // The table ft lies at s + 8, directly behind the command, and its entry 0 leads to a script
  // whose command 0 stores j as the battle entry. Since the pointer ends at s + 8 with btlEntry
  // already set, that script ran inside the command and not as a later step of the task.
  load("op 0x1D 24\n.addr ft\nlabel ft\n.addr fs\nlabel fs\nop 0x1D 0\n.addr j\nop 0x11 1");
  btlEntry = 0;
  run();
  EXPECT_EQ(btlFieldScripts, at("ft"));
  EXPECT_EQ(btlEntry, at("j"));  // entry 0 ran before the command stepped on
  EXPECT_EQ(t->ip, at("s") + 8);
  btlFieldScripts = 0;
}

}  // namespace
