// The corps records in the script space, equipping with granted skills and refusals,
// the derived statistics, the saturating combine, wages, squad grades, and a save and
// load through the live blocks.
#include "kyr4_1/tactics/crp.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "engine/gsq.h"
#include "engine/kyrtactics.h"
#include "engine/ovl.h"
#include "engine/spc.h"
#include "engine/svd.h"
#include "kyr4_1/tactics/appframe.h"
#include "platform/testing.h"
#include "tools/discs/tacdump.h"
#include "tools/writers/gsqasm.h"
#include "tools/writers/tacwriter.h"

using namespace kyr::tac;

namespace {

// Member 1 with base stats and elements; equipment of both slots and masks; a potion.
const char kData[] =
    "member 1 level=20 baseStats=10,20,-50,30,40,50,60,70,5 baseElements=30,0,-40 baseAttackBits=0x100\n"
    "member 2 level=30\n"
    "item 3 price=20 power=50 mode=49\n"
    "item 40 slot=1 mask=0x0001 power=5 magic=-3 elements=10 attackBits=0x1 slayerBits=0x4 skills=60 gains=3\n"
    "item 41 slot=1 mask=0x0002 power=9\n"
    "item 42 slot=0 mask=0x0003 defence=-128 skills=61,0x8046 gains=2,5 abilityBits=0x100 elements.2=-128\n"
    "item 43 slot=4 mask=0x0001\n"
    "monster 20 level=5 hp=30 expReward=12 goldReward=7\n"
    "mission 7 level=28\n"
    "mission 8 level=10\n";

// Puts the records of kData into a freshly reset script space before each test. The destructor
// undoes the global state that a test leaves behind (script banks, member table, save block
// addresses, save folder), so no test depends on which one ran before it.
struct CorpsTest : ::testing::Test {
  plat::Sandbox sb;
  CorpsTest() {
    SPCreset();
    std::vector<uint8_t> image;
    std::string err;
    // The checks here are EXPECT because a googletest ASSERT returns from its function and cannot
    // be used in a constructor. A failed build or load is therefore reported while the test body
    // still runs.
    EXPECT_TRUE(TACbuildImage(kData, image, &err)) << err;
    EXPECT_TRUE(TACloadImage(image, &err)) << err;
  }
  ~CorpsTest() override {
    GSQfreeBanks();
    CRPforgetTables();
    kyr::tacSaveBlocks = kyr::TacSaveBlocks{};
    kyr::appSaveFolder[0] = 0;
    SPCreset();
  }
};

// Reads the same values twice, through the typed records and by raw script address, so a change of
// stride, offset or table order shows up even where the C++ accessors still agree with each other.
TEST_F(CorpsTest, RecordsLieAtTheirScriptAddresses) {
  uint32_t members = appTables[3];
  ASSERT_NE(CRPmember(1), nullptr);
  EXPECT_EQ(CRPmemberAddr(2), members + 2 * 228);
  EXPECT_EQ(SPCread16(CRPmemberAddr(1) + 16), 20u);         // level
  // Base statistics start at 126 with two bytes each, so index 8, the last of the nine, lies at
  // 142 and holds the 5 that ends the baseStats list.
  EXPECT_EQ(SPCread16(CRPmemberAddr(1) + 126 + 2 * 8), 5u);  // base regeneration
  // kData gives no kind for member 1; the image builder fills it in.
  EXPECT_EQ(SPCread8(CRPmemberAddr(1) + 4), 1u);             // kind
  // Monster rows start directly after the 34 member records, so row 20 lies at 34 * 228 + 20 * 92
  // = 9592 bytes from the table's start.
  EXPECT_EQ(CRPmonsterAddr(20), members + 34 * 228 + 20 * 92);
  EXPECT_EQ(CRPmonster(20)->goldReward, 7);
  EXPECT_EQ(SPCread16(CRPmonsterAddr(20) + 84), 12u);
  // Follows the pointer as a script does: row 7 of 20 bytes, the definition's address at +16 of
  // that row, then the level byte at +32 of the definition.
  EXPECT_EQ(SPCread8(SPCread32(appTables[7] + 7 * 20 + 16) + 32), 28u);  // mission level
  EXPECT_EQ(CRPmission(7)->level, 28);
  EXPECT_EQ(SPCread16(SPCread32(appTables[0] + 40 * 24 + 8) + 48), 1u);  // item mask
  EXPECT_EQ(CRPitemUse(3)->power, 50);
  EXPECT_EQ(CRPsquadAddr(2), CRP_SQUADS + 216);
  EXPECT_EQ(CRPcombatantAddr(9), CRP_COMBATANTS + 9 * 264);
  // Fields written through the records are what scripts read at the offsets.
  CRPcorps()->funds = -5;
  // The last stock entry, index 31, lies 62 bytes into the array at 44, which is the address read
  // back below.
  CRPsquad(3)->stock[31] = 0x1234;
  CRPcombatant(1)->task = 0x10000000;
  EXPECT_EQ(int32_t(SPCread32(CRP_CORPS + 28)), -5);
  EXPECT_EQ(SPCread16(CRPsquadAddr(3) + 44 + 62), 0x1234u);
  EXPECT_EQ(SPCread32(CRPcombatantAddr(1) + 136), 0x10000000u);
  // The stored number is kept as written, but it is turned into a task only if a live task has
  // that address.
  EXPECT_EQ(CRPcombatantTask(CRPcombatant(1)), nullptr);  // no live task there
  ActTask* t = ACTcreate(nullptr, 9);
  CRPcombatant(1)->task = ACTaddr(t);
  EXPECT_EQ(CRPcombatantTask(CRPcombatant(1)), t);
  // The saved blocks are the live ones.
  EXPECT_EQ(kyr::tacSaveBlocks.options, CRP_OPTIONS);
  EXPECT_EQ(kyr::tacSaveBlocks.corps, CRP_CORPS);
  EXPECT_EQ(kyr::tacSaveBlocks.squads, CRP_SQUADS);
  // The saved members begin one record into the table, at member 1, because record 0 is the
  // template.
  EXPECT_EQ(kyr::tacSaveBlocks.members, members + 228);
  EXPECT_EQ(kyr::tacSaveBlocks.automap, CRP_AUTOMAP);
}

TEST_F(CorpsTest, NumbersOutOfRangeReadNone) {
  EXPECT_EQ(CRPmember(34), nullptr);
  EXPECT_EQ(CRPmember(-1), nullptr);
  EXPECT_EQ(CRPsquad(4), nullptr);
  EXPECT_EQ(CRPcombatant(10), nullptr);
  EXPECT_EQ(CRPmissionRow(256), nullptr);
  // Mission 9 is inside the table, so its row exists; the null comes from its definition pointer,
  // which does not resolve.
  EXPECT_EQ(CRPmission(9), nullptr);  // a row without a definition
  EXPECT_EQ(CRPitemRow(544), nullptr);
  EXPECT_EQ(CRPmonster(4000), nullptr);  // past the end of the data image
  EXPECT_EQ(CRPwarehouse(544), 0);
  // The write to 544, one past the last item, must be dropped, while 543 is the last word that
  // takes a value.
  CRPsetWarehouse(544, 7);
  CRPsetWarehouse(543, 7);
  EXPECT_EQ(CRPwarehouse(543), 7);
  // Learned skills have a place for ids 48-239 only.
  CRPsetLearnedBit(47, 1, 1);
  CRPsetLearnedBit(240, 1, 1);
  CRPsetLearnedBit(48, 3, 1);
  CRPsetLearnedBit(239, 16, 1);
  EXPECT_EQ(CRPlearnedBits(47), 0);
  // A member's bit is 1 << (id - 1): member 3 gives 0x4 and member 16 gives 0x8000, the top bit of
  // the word.
  EXPECT_EQ(CRPlearnedBits(48), 0x4);
  EXPECT_EQ(CRPlearnedBits(239), 0x8000);
  // 548 is where id 0 would lie if the array began there. Id 48 then falls at 548 + 96 = 644, the
  // first learned word.
  EXPECT_EQ(SPCread16(CRP_CORPS + 548 + 2 * 48), 0x4u);
  EXPECT_EQ(SPCread16(CRP_CORPS + 516), 0u);  // the mission log is untouched
  // Without the range check, id 240 would land at 548 + 480 = 1028, which is warehouse word 0.
  EXPECT_EQ(CRPwarehouse(0), 0);               // and the warehouse
  // A member table that does not lie in the script space: members read none.
  EXPECT_EQ(CRPsetMemberTable(0x7FFF0000, 0), 0);
  EXPECT_EQ(CRPmember(1), nullptr);
  EXPECT_EQ(kyr::tacSaveBlocks.members, 0u);
}

TEST_F(CorpsTest, EquipRefusesAndGrantsSkills) {
  Member* m = CRPmember(1);
  ASSERT_NE(m, nullptr);
  struct Case {
    const char* name;
    int item, slot, result;
    uint16_t skills[4];
    uint8_t uses[4];
    int power, magic, defence;
    uint16_t attack, ability;
  } cases[] = {
      {"a sword in its slot", 40, 1, 1, {60, 0, 0, 0}, {3, 0, 0, 0}, 10 + 78 + 5, 20 + 78 - 3, -50 + 78, 0x101, 0},
      {"the sword in another slot", 40, 0, 1, {60, 0, 0, 0}, {3, 0, 0, 0}, 93, 95, 28, 0x101, 0},
      {"another member's sword", 41, 1, 4, {60, 0, 0, 0}, {3, 0, 0, 0}, 93, 95, 28, 0x101, 0},
      {"a potion", 3, 0, 4, {60, 0, 0, 0}, {3, 0, 0, 0}, 93, 95, 28, 0x101, 0},
      {"an item without a slot", 43, 2, 4, {60, 0, 0, 0}, {3, 0, 0, 0}, 93, 95, 28, 0x101, 0},
      {"a slot number out of range", 0, 4, 4, {60, 0, 0, 0}, {3, 0, 0, 0}, 93, 95, 28, 0x101, 0},
      // The shield drives defence below 0 (-50 + 156 - 128) and grants one skill (its
      // other entry teaches); granted skills go in slot order.
      {"a shield", 42, 0, 0, {61, 60, 0, 0}, {2, 3, 0, 0}, 10 + 156 + 5, 20 + 156 - 3, 0, 0x101, 0x100},
      {"unequipping the sword", 0, 1, 1, {61, 0, 0, 0}, {2, 0, 0, 0}, 88, 98, 0, 0x100, 0x100},
      {"unequipping the shield", 0, 0, 0, {0, 0, 0, 0}, {0, 0, 0, 0}, 10, 20, 0, 0x100, 0},
  };
  // The cases build on each other, since the same member keeps its equipment from one to the next.
  // A refused case therefore repeats the numbers of the case before it, and reordering or
  // inserting a case changes what the later ones must expect.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The record consists of byte-sized fields without padding, so a plain byte copy and compare
    // covers the whole of it.
    Member before;
    std::memcpy(&before, m, sizeof before);
    EXPECT_EQ(CRPequip(m, c.item, c.slot), c.result);
    // A result other than the requested slot means refusal. It can be 4, or the item's own slot,
    // as when the sword of slot 1 is tried in slot 0; either way no byte of the member may change.
    if (c.result != c.slot) {
      EXPECT_EQ(std::memcmp(&before, m, sizeof before), 0);
    }
    // Skill slots 6-9 hold what equipment grants and are packed from the front. The shield in slot
    // 0 comes before the sword in slot 1, giving 61, 60; once the sword is removed only 61 is
    // left.
    for (int k = 0; k < 4; k++) {
      EXPECT_EQ(m->skills[6 + k], c.skills[k]) << k;
      EXPECT_EQ(m->uses[6 + k], c.uses[k]) << k;
    }
    // Each equipped item adds 78 plus its own modifier to the base. Power with the sword is 10 +
    // 78 + 5 = 93, and the shield adds another 78 for 171. Defence stops at 0, so the bare base of
    // -50 also reads 0 in the last case.
    EXPECT_EQ(m->stats[0], c.power);
    EXPECT_EQ(m->stats[1], c.magic);
    EXPECT_EQ(m->stats[2], c.defence);
    EXPECT_EQ(m->attackBits, c.attack);
    EXPECT_EQ(m->abilityBits, c.ability);
  }
  // Item 41 has mask 0x0002, the bit of member 2, so its slot 1 is returned. Item 40 has only the
  // bit of member 1 and gives 4.
  EXPECT_EQ(CRPequipSlotOf(CRPmember(2), 41), 1);
  EXPECT_EQ(CRPequipSlotOf(CRPmember(2), 40), 4);
}

TEST_F(CorpsTest, StatisticsAndElements) {
  EXPECT_EQ(CRP_EQUIP_STAT_BONUS, 78);
  Member* m = CRPmember(1);
  // Writes the equipment words directly, past the checks of CRPequip, so the derived values stay
  // out of date until CRPrecomputeMember runs.
  m->equip[1] = 40;
  m->equip[0] = 42;
  CRPrecomputeMember(m);
  // Two items give every statistic 2 * 78 = 156 on top of its base. Defence comes to -50 + 156 -
  // 128 = -22 and is held at 0.
  const int stats[9] = {10 + 156 + 5, 20 + 156 - 3, 0, 30 + 156, 40 + 156, 50 + 156, 60 + 156, 70 + 156, 5 + 156};
  for (int i = 0; i < 9; i++) EXPECT_EQ(m->stats[i], stats[i]) << i;
  // Element 0: 30 then 10 accumulate to 30 + 10 - 2; element 2: -40 and -128 (as -127).
  EXPECT_EQ(m->elements[0], 38);
  EXPECT_EQ(m->elements[1], 0);
  // With 40 already accumulated, adding 127 gives 40 + 127 - 127 * 40 / 127 = 127, so the weakness
  // ends exactly at the limit of -127.
  EXPECT_EQ(m->elements[2], -(40 + 127 - 40));
  EXPECT_EQ(m->slayerBits, 0x4);
  // Gains and weaknesses accumulate separately and are subtracted only at the end. 100 and 100
  // make 100 + 100 - 78 = 122, and a -128, counted as 127, then leaves -5.
  struct Case {
    std::vector<int> values;
    int result;
  } cases[] = {
      {{}, 0},           {{100, 100}, 122}, {{127, 127}, 127}, {{-128}, -127}, {{-128, -128}, -127},
      {{50, -50}, 0},    {{100, 100, -128}, -5}, {{1, 1, 1}, 3}, {{200}, 127}, {{-1, -1}, -2},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CRPcombine(c.values.data(), int(c.values.size())), c.result) << ::testing::PrintToString(c.values);
}

TEST_F(CorpsTest, WagesAndGrades) {
  const int wages[][2] = {{0, 100}, {5, 220}, {20, 900}, {99, 1188 * 10}};
  // The integer division drops the units before multiplying back: level 5 gives 225, then 22, then
  // 220, and level 99 gives 11881 and then 11880.
  for (auto& w : wages) EXPECT_EQ(CRPwage(w[0]), w[1]) << w[0];
  // Against an empty squad f = 100 - 0: the bands at 50f, 80f, 120f, 150f.
  const int bands[][2] = {{0, 0}, {27, 0}, {28, 1}, {44, 1}, {45, 2}, {66, 2}, {67, 3}, {83, 3}, {84, 4}};
  // Each pair of levels straddles one band edge. With f = 100 the first edge is 5000: level 27
  // gives g = 4860 and grade 0, level 28 gives 5040 and grade 1. The last edge is 15000, between
  // 83 (14940) and 84 (15120).
  for (auto& b : bands) {
    int f, g;
    EXPECT_EQ(CRPgrade(b[0], nullptr, 0, &f, &g), b[1]) << b[0];
    EXPECT_EQ(f, 100);
    EXPECT_EQ(g, b[0] * 180);
  }
  const int levels[] = {20, 30};
  int f, g;
  // Here g = 10 * 180 = 1800 and f = 65, so g stays below the first edge of 50 * 65 = 3250.
  EXPECT_EQ(CRPgrade(10, levels, 2, &f, &g), 0);
  EXPECT_EQ(f, 50 * 3 / 2 + 20 - 30);
  // The current squad: selection position 1 names squad 2.
  CorpsBlock* c = CRPcorps();
  c->position = 1;
  c->squadAt[1] = 2;
  Squad* q = CRPsquad(2);
  q->mission = 7;
  EXPECT_EQ(CRPcurrentSquadNo(), 2);
  EXPECT_EQ(CRPgetSquadGrade(), 1);  // empty: 28 x 180 against 100
  q->members[0] = 1;
  // Leaves position 1 empty on purpose: the grade must take in members 1 and 2 (levels 20 and 30)
  // across the gap, not stop at the first zero id.
  q->members[2] = 2;
  q->mission = 8;
  EXPECT_EQ(CRPgetSquadGrade(), 0);
  q->mission = 7;
  EXPECT_EQ(CRPgetSquadGrade(), 1);  // 5040 against f = 65: below 80f = 5200
  // No current squad: a position outside 0-7 or a squad number outside 0-3.
  c->position = 8;
  EXPECT_EQ(CRPcurrentSquad(), nullptr);
  EXPECT_EQ(CRPgetSquadGrade(), 0);
  c->position = 1;
  // The position is valid again, but the squad number it selects is one past the last squad, so
  // this checks the second of the two limits.
  c->squadAt[1] = 4;
  EXPECT_EQ(CRPcurrentSquadNo(), -1);
}

// Steps over its own four-byte instruction and sets the yield flag, which ends the GSQrun call
// after the file instruction.
void tYield(ActTask* t) { t->ip += 4, gsqYield = 1; }
const GsqHandler kYield[] = {tYield};

// Runs one instruction of the file group (0x17) with its 16-bit operand.
int runFileOp(int sub, int slot) {
  GSQsetGroup(0x11, kYield, 1);
  GsqAsm a;
  a.entry("s").label("s").op16(0x17, uint8_t(sub), uint16_t(slot)).op(0x11, 0);
  // Assembles the small program for the address of bank 1, where it is then copied, so that the
  // label's offset added to base is the address to run from.
  uint32_t base = ovlBankTable[1].committed;
  std::vector<uint8_t> img = a.image(GsqAsm::FSQ, 0x10, base);
  std::memcpy(SPCptr(base, uint32_t(img.size())), img.data(), img.size());
  ActTask* t = ACTcreate(&GSQrun, 0);
  t->ip = base + a.offsetOf("s");
  GSQrun(t);
  // The result must be read before the task is deleted.
  int r = t->result;
  ACTdelete(t);
  GSQclearGroup(0x11);
  return r;
}

TEST_F(CorpsTest, SaveAndLoadThroughTheLiveBlocks) {
  // The save folder is a Windows path that the sandbox maps to a host directory, so the slot files
  // stay inside the test's own drive.
  std::strcpy(kyr::appSaveFolder, "C:\\save");
  SPCwrite8(CRP_OPTIONS + 61, 0x21);
  CRPcorps()->funds = 4321;
  CRPsquad(3)->members[1] = 5;
  CRPmember(16)->level = 44;
  CRPmember(17)->level = 7;  // not saved
  CRPmember(0)->level = 3;   // the template: not saved
  SPCwrite8(CRP_AUTOMAP + 1023, 9);
  // File instruction 34 saves slot 1 and 35 loads it; both return 1 on success.
  ASSERT_EQ(runFileOp(34, 1), 1);
  SPCwrite8(CRP_OPTIONS + 61, 0);
  CRPcorps()->funds = 0;
  CRPsquad(3)->members[1] = 0;
  CRPmember(16)->level = 0;
  // Unsaved records get a new value instead of 0, so that still reading 8 after the load proves
  // the load left them alone. Had record 17 been saved, it would read 7 again.
  CRPmember(17)->level = 8;
  CRPmember(0)->level = 4;
  SPCwrite8(CRP_AUTOMAP + 1023, 0);
  ASSERT_EQ(runFileOp(35, 1), 1);
  EXPECT_EQ(SPCread8(CRP_OPTIONS + 61), 0x21u);
  EXPECT_EQ(CRPcorps()->funds, 4321);
  EXPECT_EQ(CRPsquad(3)->members[1], 5);
  EXPECT_EQ(CRPmember(16)->level, 44);
  EXPECT_EQ(CRPmember(17)->level, 8);
  EXPECT_EQ(CRPmember(0)->level, 4);
  EXPECT_EQ(SPCread8(CRP_AUTOMAP + 1023), 9u);
  // A slot file of the writer loads into the same blocks.
  std::vector<uint8_t> slot;
  std::string err;
  ASSERT_TRUE(TACbuildSlot("option 59 3\ncorps funds=77 progress.7=255\nsquad 1 members=2,3\nmember 2 level=9\n",
                           slot, &err))
      << err;
  EXPECT_EQ(slot.size(), 8340u);
  // Slot 2 is the file whose name ends in _2, written here to the host side of the same C:\save
  // folder.
  plat::writeHostFile(sb.driveC() + "/save/Kyr4_1_2.dat", std::string(slot.begin(), slot.end()));
  ASSERT_EQ(runFileOp(35, 2), 1);
  EXPECT_EQ(SPCread8(CRP_OPTIONS + 59), 3u);
  EXPECT_EQ(CRPcorps()->funds, 77);
  EXPECT_EQ(CRPcorps()->progress[7], 255);
  EXPECT_EQ(CRPsquad(1)->members[1], 3);
  EXPECT_EQ(CRPmember(2)->level, 9);
  // The slot text does not mention member 16, yet its level 44 is gone: a load replaces the whole
  // member block and does not merge the fields that were given.
  EXPECT_EQ(CRPmember(16)->level, 0);
}

// Runs without the fixture, so it resets the script space itself and has to free the banks and
// tables at its end.
TEST(CorpsData, WriterRefusesUnknownFieldsAndRoundTrips) {
  struct Case {
    const char* source;
    const char* error;
  } bad[] = {
      {"item 40 colour=3\n", "line 1: unknown field 'colour' of item"},
      {"\nitem 3 slot=1\n", "line 2: unknown field 'slot' of item"},
      {"gadget 1\n", "line 1: unknown record kind 'gadget'"},
      {"member 34 level=1\n", "line 1: bad number '34' for member"},
      {"item 40 power=200\n", "line 1: value 200 does not fit power"},
      {"squad 1 members=1,2,3,4,5\n", "line 1: too many values for members"},
  };
  for (const Case& c : bad) {
    std::vector<uint8_t> out;
    std::string err;
    EXPECT_FALSE(TACbuildImage(c.source, out, &err)) << c.source;
    EXPECT_EQ(err, c.error);
  }
  SPCreset();
  std::vector<uint8_t> image;
  std::string err;
  ASSERT_TRUE(TACbuildImage(kData, image, &err)) << err;
  ASSERT_TRUE(TACloadImage(image, &err)) << err;
  std::vector<std::string> lines = TACdumpImage();
  // The dump uses its own form, not the source's: fields in a fixed order, zero values and
  // trailing zeros left out, and kind and id written out. So item 42 loses slot=0, elements.2
  // becomes a list of three, and 0x8046 reads 32838.
  std::vector<std::string> expect = {
      "item 3 price=20 power=50 mode=49",
      "item 40 slot=1 power=5 magic=-3 elements=10 attackBits=0x1 slayerBits=0x4 skills=60 gains=3 mask=0x1",
      "item 41 slot=1 power=9 mask=0x2",
      "item 42 defence=-128 elements=0,0,-128 abilityBits=0x100 skills=61,32838 gains=2,5 mask=0x3",
      "item 43 slot=4 mask=0x1",
      "member 1 kind=1 id=1 level=20 baseStats=10,20,-50,30,40,50,60,70,5 baseAttackBits=0x100 "
      "baseElements=30,0,-40",
      "member 2 kind=1 id=2 level=30",
      "monster 20 kind=2 id=20 hp=30 level=5 expReward=12 goldReward=7",
      "mission 7 level=28",
      "mission 8 level=10",
  };
  EXPECT_EQ(lines, expect);
  GSQfreeBanks();
  CRPforgetTables();
  SPCreset();
}

// The corps data writer builds its images without the game: its record sizes and row
// counts are the game's.
TEST(CorpsLayout, TheDataWriterKnowsTheRecords) {
  // Each pair holds the game's value first and the writer's constant second. A record whose size
  // or pointer offset changes in crp.h must change in the writer too, or the images it builds
  // would be read at wrong offsets.
  const size_t pairs[][2] = {{sizeof(ItemUseDef), TACW_ITEM_USE},
                             {sizeof(ItemDef), TACW_ITEM_EQUIP},
                             {sizeof(SkillDef), TACW_SKILL},
                             {sizeof(SkillStep), TACW_STEP},
                             {sizeof(Member), TACW_MEMBER},
                             {sizeof(MonsterRow), TACW_MONSTER},
                             {sizeof(MissionDef), TACW_MISSION},
                             {sizeof(CorpsBlock), TACW_CORPS},
                             {sizeof(Squad), TACW_SQUAD},
                             {sizeof(ItemRow), TACW_ITEM_ROW},
                             {sizeof(SkillRow), TACW_SKILL_ROW},
                             {sizeof(MissionRow), TACW_MISSION_ROW},
                             {offsetof(ItemRow, def), TACW_ITEM_ROW_DEF},
                             {offsetof(SkillRow, def), TACW_SKILL_ROW_DEF},
                             {offsetof(MissionRow, def), TACW_MISSION_ROW_DEF},
                             {offsetof(SkillDef, steps), TACW_SKILL_STEPS},
                             {size_t(CRP_ITEMS), size_t(TACW_ITEMS)},
                             {size_t(CRP_MEMBER_RECORDS), size_t(TACW_MEMBER_RECORDS)},
                             {size_t(CRP_MISSIONS), size_t(TACW_MISSIONS)}};
  for (size_t i = 0; i < std::size(pairs); i++) EXPECT_EQ(pairs[i][0], pairs[i][1]) << "entry " << i;
}

}  // namespace

TEST(StageToRender, AxesTurnAndDivideTowardZero) {
  ActTask t{};
  t.vecA[0] = 4800;   // x
  t.vecA[1] = -95;    // lateral
  t.vecA[2] = 97;     // height
  BTLstageToRender(&t);
  // -95 / 48 truncates to -1, where rounding down would give -2.
  EXPECT_EQ(t.pos[0], -1);     // lateral / 48, toward zero
  EXPECT_EQ(t.pos[1], 2);      // height / 48
  EXPECT_EQ(t.pos[2], -100);   // -x / 48
  // The smallest 32-bit value has no positive counterpart in 32 bits, so the negation must be done
  // in 64 bits before dividing; the result, 44739242, fits again.
  t.vecA[0] = INT32_MIN;
  BTLstageToRender(&t);
  EXPECT_EQ(t.pos[2], int32_t(-int64_t(INT32_MIN) / 48));
  // A null task must be accepted without a crash.
  BTLstageToRender(nullptr);
}
