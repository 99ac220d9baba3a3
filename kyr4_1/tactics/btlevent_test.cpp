// The battle event table mode by mode, and what each spawn mode creates.
#include "kyr4_1/tactics/btlevent.h"

#include <cstdio>
#include <map>
#include <sstream>

#include "engine/actgroup.h"
#include "engine/ovl.h"
#include "engine/spc.h"
#include "engine/gsqsys.h"
#include "kyr4_1/tactics/btlturn.h"
#include "kyr4_1/tactics/btltesting.h"
#include "kyr4_1/tactics/tacstandin.h"

using namespace kyr::tac;

namespace {

// The rows list the whole table as id ranges, and the check runs both ways: a listed id must have
// its row's mode and may not be listed twice, then each id from 0 to 544 must have been listed.
// Changing an event's mode means moving its id to another row and correcting both counts.
TEST(EventTable, EveryIdHasItsMode) {
  struct Row {
    const char* mode;
    const char* ids;
  } rows[] = {
      {"none", "0-1, 48, 53, 65-68, 74-75, 83-85, 88, 93, 173, 185-187, 189-193, 203-204, 227-231, 248-251, 255-271, 273, 275, 280, 282, 287, 289, 294, 298, 303, 305, 308, 312, 315, 318, 324, 326, 330, 333, 340, 344, 348-349, 351, 355, 358, 360, 365, 367-369, 371, 375, 377-379, 383-384, 386, 390, 392-397, 402, 404-405, 410, 415, 422, 429, 434-511, 516-527, 529-544"},
      {"caller", "2-5, 8, 10-11, 54, 57, 107, 121-123, 130-132, 139-141, 149-150, 153, 155, 157, 162, 168, 178-179, 183-184, 188, 306, 328, 331, 339, 356, 362, 374, 387, 398, 401, 403, 406, 413, 416-421, 423-424, 427, 432-433, 528"},
      {"place", "12-14, 71-72, 167, 322-323, 325, 329, 335, 337, 341, 376, 512-515"},
      {"targets", "16-26, 29, 42-43, 45, 56, 58-59, 61-64, 69-70, 73, 76, 81-82, 86-87, 89-92, 102-106, 108-109, 112-114, 117-118, 126-127, 134, 136, 138, 145, 148, 154, 156, 158-161, 163-166, 169-172, 175-177, 180-182, 205, 208, 211, 214, 217-226, 232-247, 252-254, 272, 274, 276, 281, 285, 291-293, 295-297, 299-302, 304, 307, 309-311, 314, 334, 336, 338, 342, 346, 352-354, 361, 364, 370, 372, 380-382, 389, 391, 399-400, 411-412, 425-426, 428, 430-431"},
      {"group", "50-52, 77-80, 207, 210, 213, 216, 345"},
      {"path", "27-28, 30-41, 44, 46-47, 49, 55, 60, 94-101, 110-111, 115-116, 119-120, 124-125, 128-129, 133, 135, 137, 142-144, 146-147, 151-152, 174, 194-202, 206, 209, 212, 215, 277-279, 283-284, 286, 288, 290, 313, 316-317, 319-321, 327, 332, 343, 347, 350, 357, 359, 363, 366, 373, 385, 388, 407-409, 414"},
      {"number", "6"},
      {"amount", "7"},
      {"mark", "9"},
      {"banner", "15"},
  };
  // The counts add up to 545, the same as BTL_EVENT_IDS; at() throws for a mode name that has no
  // count.
  const std::map<std::string, int> counts = {{"none", 210},  {"caller", 56}, {"place", 18}, {"targets", 153},
                                             {"group", 12},  {"path", 92},   {"number", 1}, {"amount", 1},
                                             {"mark", 1},    {"banner", 1}};
  std::vector<std::string> seen(BTL_EVENT_IDS);
  for (const Row& r : rows) {
    std::stringstream in(r.ids);
    std::string part;
    int n = 0;
    while (std::getline(in, part, ',')) {
      int a = 0, b = 0;
      // A single id such as "48" converts only one number, so b takes the value of a and the loop
      // runs once; "65-68" converts two and runs four times.
      if (std::sscanf(part.c_str(), "%d-%d", &a, &b) < 2) b = a;
      for (int id = a; id <= b; id++, n++) {
        EXPECT_TRUE(seen[size_t(id)].empty()) << id;
        seen[size_t(id)] = r.mode;
        EXPECT_STREQ(BTLspawnModeName(BTLspawnMode(id)), r.mode) << id;
      }
    }
    EXPECT_EQ(n, counts.at(r.mode)) << r.mode;
  }
  for (int id = 0; id < BTL_EVENT_IDS; id++) EXPECT_FALSE(seen[size_t(id)].empty()) << id;
  EXPECT_EQ(BTLspawnMode(-1), BTL_SPAWN_NONE);
  EXPECT_EQ(BTLspawnMode(545), BTL_SPAWN_NONE);
}

// A party actor in slot 0 stands at x 10 and two enemies in slots 4 and 5 at x 400 and 500, so an
// effect's x alone tells whose position it took. The positions are small raw values because they
// are only compared.
struct Spawns : BattleTest {
  ActTask* caller = nullptr;
  Combatant* actor = nullptr;
  Spawns() : BattleTest("skill 1 20 steps=1\nstep 1 20 0 mode=14 effect=1\n") {
    ACTinit();
    ACTclearGroups();
    GSQsysReset();
    std::string src = "label fx\nop 0x10 0\n";
    // Each pass puts one more entry line in front, which gives entries 0 to 50, all leading to fx;
    // 50 is the highest valid id spawned here.
    for (int i = 0; i < 51; i++) src = "entry fx\n" + src;
    GsqAsm a;
    btlSubImage = assemble(a, src) + 16;
    actor = put(0);
    actor->targetMode = 14;
    caller = displayFor(0, 10, 20);
    for (int s : {4, 5}) {
      put(s);
      displayFor(s, 100 * s, 7);
    }
  }
  // The sub-image address is global, so it is zeroed to keep this fixture's image from reaching
  // the next test.
  ~Spawns() override { btlSubImage = 0; }
  static ActTask* displayFor(int slot, int32_t x, int32_t z) {
    ActTask* t = ACTcreate(nullptr, 3);
    t->vecA[0] = x;
    t->vecA[1] = z;
    GSQsetSlotTask(BTL_DISPLAY_SLOT + slot, ACTaddr(t));
    return t;
  }
  // Keeps the order of the list, which the cases rely on when they expect slot 4 before slot 5.
  // The pointers go stale at the next clear().
  static std::vector<ActTask*> effects() {
    std::vector<ActTask*> out;
    int w = ACTwalkBegin(BTL_EFFECT_LIST);
    while (auto* t = static_cast<ActTask*>(ACTwalkNext(w))) out.push_back(t);
    ACTwalkEnd(w);
    return out;
  }
  void clear() {
    ACTdeleteList(BTL_EFFECT_LIST);
    ACTclearGroups();
    // The caller outlives the deleted effects, so its group fields are zeroed by hand; otherwise
    // one case's group would still show in the next.
    caller->group = 0;
    caller->groupFlags = 0;
  }
};

TEST_F(Spawns, PlacesAndGroups) {
  // Id 16 puts a task on each enemy, at x 400 and 500. Id 27 starts both at the caller's x 10 and
  // has 400 and 500 as destinations instead.
  struct Case {
    int id;
    size_t tasks;
    bool grouped;  // the caller leads a group afterwards
    int32_t x[2];  // stage x of the tasks
    int slot[2];
    int32_t destX[2];
  } cases[] = {
      {0, 0, false, {0, 0}, {0, 0}, {0, 0}},
      {2, 1, true, {10, 0}, {0, 0}, {0, 0}},
      {12, 1, true, {10, 0}, {0, 0}, {0, 0}},
      {16, 2, true, {400, 500}, {4, 5}, {0, 0}},
      {27, 2, true, {10, 10}, {4, 5}, {400, 500}},
      {50, 1, true, {-128 << 16, 0}, {0, 0}, {0, 0}},  // every enemy: the enemies' side
      {7, 1, true, {10, 0}, {0, 0}, {0, 0}},
      {545, 0, false, {0, 0}, {0, 0}, {0, 0}},
      {-1, 0, false, {0, 0}, {0, 0}, {0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    clear();
    BTLspawnEvent(caller, c.id);
    std::vector<ActTask*> t = effects();
    ASSERT_EQ(t.size(), c.tasks);
    EXPECT_EQ(caller->group != 0, c.grouped);
    for (size_t i = 0; i < t.size(); i++) {
      BtlEffect* e = BTLeffectOf(t[i]);
      EXPECT_EQ(t[i]->vecA[0], c.x[i]) << i;
      EXPECT_EQ(t[i]->bytes60[2], c.slot[i]);  // both slot bytes
      EXPECT_EQ(t[i]->surfaceOffset, c.slot[i]);
      EXPECT_EQ(e->dest[0], c.destX[i]);
      EXPECT_EQ(e->owner, ACTaddr(caller));
      EXPECT_EQ(t[i]->ip, SPCread32(btlSubImage + 4 * uint32_t(c.id)));
    }
  }
  // Every target fallen: nothing, and the caller is outside any group.
  clear();
  // Flag 0x80 goes into both the combatant and the status record, so the enemies count as fallen
  // whichever of the two is read.
  btlCombatants[4]->flags = btlCombatants[5]->flags = 0x80;
  btlStatus[4].flags = btlStatus[5].flags = 0x80;
  BTLspawnEvent(caller, 16);
  EXPECT_TRUE(effects().empty());
  EXPECT_EQ(caller->group, 0);
  BTLspawnEvent(caller, 50);
  EXPECT_TRUE(effects().empty());
  // An entry past the bank spawns nothing.
  btlSubImage = ovlBankTable[1].committed + ovlBankTable[1].size - 4;
  // Entry 2 is read at btlSubImage + 8; with the base 4 bytes before the end of the bank, that
  // lies 4 bytes past the end.
  BTLspawnEvent(caller, 2);
  EXPECT_TRUE(effects().empty());
}

TEST_F(Spawns, NumbersMarksAndBanners) {
  // The width is digits * 15 / 2 in whole numbers: 3 digits give 45 / 2 = 22. Flag 0x08 selects
  // the healed colour.
  struct Num {
    int amount, flags, digits, width;
    uint32_t color;
  } nums[] = {{7, 0, 1, 7, 0xFFFFFF}, {1234, 0x08, 4, 30, 0x00FF00}, {999, 0, 3, 22, 0xFFFFFF}, {9999, 0, 4, 30, 0xFFFFFF}};
  actor->size[1] = 40;
  for (const Num& n : nums) {
    clear();
    actor->amount = uint16_t(n.amount);
    actor->flags = uint8_t(n.flags);
    actor->effectCount = 0;
    BTLspawnEvent(caller, 6);
    std::vector<ActTask*> t = effects();
    ASSERT_EQ(t.size(), 1u);
    BtlEffect* e = BTLeffectOf(t[0]);
    EXPECT_EQ(e->value, n.amount);
    EXPECT_EQ(e->digits, n.digits);
    EXPECT_EQ(e->width, n.width);
    EXPECT_EQ(e->color, n.color);
    EXPECT_EQ(e->offsetY, -20);
    EXPECT_EQ(t[0]->cel, 38u << 16);
    EXPECT_EQ(actor->displayBits & 0x100, 0x100u);
    EXPECT_EQ(actor->effectCount, 1);
    EXPECT_EQ(caller->group, 0);  // standalone
  }
  // State marks.
  struct Mark {
    // A nonzero showCode gives mark showCode - 1: 3 gives 2, and 1 gives 0 even with flag 0x04
    // set. With showCode 0 the flags decide: 0x80 gives 6, 0x20 gives 5, and no flag gives no
    // mark.
    int show, flags;
    size_t tasks;
    int mark;
  } marks[] = {{3, 0, 1, 2}, {0, 0x80, 1, 6}, {0, 0x20, 1, 5}, {1, 0x04, 1, 0}, {0, 0, 0, 0}};
  for (const Mark& m : marks) {
    clear();
    actor->showCode = uint8_t(m.show);
    actor->flags = uint8_t(m.flags);
    BTLspawnEvent(caller, 9);
    std::vector<ActTask*> t = effects();
    ASSERT_EQ(t.size(), m.tasks) << m.show << " " << m.flags;
    if (m.tasks) {
      EXPECT_EQ(BTLeffectOf(t[0])->value, m.mark);
    }
    EXPECT_EQ(actor->showCode, 0);
  }
  // Banners: none for the normal attack; flags by side and kind; the side's previous
  // banner is told to go.
  actor->flags = 0;
  // Bit 0 stands for the enemy side, bit 1 for a skill whose uses are not 255, and bit 2 for
  // action 0xFFFF. So slot 4 with 0xFFFF gives 4 + 1 = 5, and skill 20 with 5 uses gives 2.
  struct Banner {
    int slot;
    uint16_t action;
    int uses;
    size_t tasks;
    int flags;
  } banners[] = {{0, 1, 0, 0, 0}, {0, 20, 5, 1, 2}, {0, 20, 255, 1, 0}, {0, 0xFFFF, 0, 1, 4}, {4, 0xFFFF, 0, 1, 5}};
  std::vector<ActTask*> last(2, nullptr);
  for (const Banner& b : banners) {
    clear();
    Combatant* c = btlCombatants[b.slot];
    c->action = b.action;
    c->skills[0] = 20;
    c->uses[0] = uint8_t(b.uses);
    ActTask* from = GSQslotTask(BTL_DISPLAY_SLOT + b.slot);
    BTLspawnEvent(from, 15);
    std::vector<ActTask*> t = effects();
    ASSERT_EQ(t.size(), b.tasks);
    if (!b.tasks) continue;
    EXPECT_EQ(BTLeffectOf(t[0])->flags, b.flags);
    // Variable 25 holds the party's latest banner and 26 the enemies', so a banner of one side
    // does not displace the other's.
    EXPECT_EQ(GSQgetVar(b.slot >= 4 ? 26 : 25), int32_t(ACTaddr(t[0])));
  }
  // A second party banner marks the first.
  clear();
  actor->action = 20;
  BTLspawnEvent(caller, 15);
  // Fetched while it is the only effect; no clear() follows, so the pointer still holds for the
  // flag check.
  ActTask* first = effects()[0];
  BTLspawnEvent(caller, 15);
  EXPECT_EQ(first->flags & 0x04, 0x04u);
}

}  // namespace
