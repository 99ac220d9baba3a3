// The list panels drawn from fixture records: the list frame's header, arrows, window
// flags and rows with and without scrolling, the order of items and the merged haul
// groups, and every panel's query.
#include "kyr4_1/tactics/pnllist.h"

#include <algorithm>

#include "kyr4_1/tactics/pnltesting.h"

using namespace kyr::tac;

namespace {

// The tests lean on small differences between these records. Sword and axe share slot 0 while the
// bow has slot 1, so an equipment list for slot 0 leaves the bow out. The rock has no group until
// a test gives it one, and mission 8 differs from mission 7 by its flags, which move it to the
// other mission filter.
const char kData[] =
    "member 1 id=1 kind=1 level=10 maxHp=50 skills=60 uses=0 learned=0,0,61 equip=40,0,0,0"
    " baseAbilityBits=0x4 uses.6=7\n"
    "member 2 id=2 kind=1 level=3 maxHp=20\n"
    "member 3 id=3 kind=1 level=5 maxHp=30\n"
    "item 5 name=\"_H_e_r_b\" icon=3 price=4\n"
    "item 6 name=\"_T_e_a\" icon=4 price=0\n"
    "item 40 name=\"_S_w_o_r_d\" icon=7 slot=0 price=50 skills=62,0x8061 mask=1 abilityBits=0x6\n"
    "item 41 name=\"_A_x_e\" icon=8 slot=0 price=300 mask=3\n"
    "item 42 name=\"_B_o_w\" icon=9 slot=1 mask=1\n"
    "item 50 name=\"_O_r_e\" group=\"_S_t_o_n_e\"\n"
    "item 51 name=\"_G_e_m\" group=\"_G_l_i_t\"\n"
    "item 52 name=\"_R_o_c_k\"\n"
    "skill 1 60 name=\"_F_i_r_e\" uses=4\n"
    "skill 1 61 name=\"_C_u_r_e\" uses=255\n"
    "skill 1 62 name=\"_B_o_l_t\" uses=0\n"
    "skill 1 63 name=\"_W_a_l_l\" uses=3\n"
    "mission 7 name=\"_M_7\"\n"
    "mission 8 name=\"_M_8\" flags=4\n";

// This pair names both the list window and its list record. The arrow windows share the kind and
// use subs 5 and 6.
constexpr int kKind = 3, kSub = 4;

// Each test starts with three members in the corps, member 2 down, and member 1 alone in squad 0,
// which is the current squad. The list window and its two arrows exist but have not been drawn.
// Tests add warehouse, haul or mission state on top, then call listAt before draw, because the
// panel finds its windows through the state values that listAt fills.
struct ListPanelTest : PanelTest {
  WndWindow* list = nullptr;
  WndWindow* up = nullptr;
  WndWindow* down = nullptr;
  ListPanelTest() {
    start(kData);
    // A progress of 200 counts as done and keeps a mission off the list, so a mission test sees
    // just the ones whose progress it lowers.
    for (int i = 0; i < CRP_MISSIONS; i++) CRPcorps()->progress[i] = 200;
    list = window(kKind, kSub);
    up = window(kKind, 5);
    down = window(kKind, 6);
    tableText(4, 1, "_A_n_n");
    CorpsBlock* c = CRPcorps();
    c->status[0] = c->status[1] = c->status[2] = 1;
    c->status[1] |= 0x02;
    c->squadAt[0] = 0, c->position = 0;
    Squad* q = CRPsquad(0);
    // Stock is indexed one below the item number, so stock[4] = 2 means the squad carries two of
    // item 5.
    q->count = 1, q->members[2] = 1, q->leader = 2, q->stock[4] = 2;
  }
  WndWindow* window(int kind, int sub) {
    WndWindow* w = WNDalloc();
    w->kind = int16_t(kind), w->sub = int16_t(sub);
    return w;
  }
  // The state values of a list panel and its list record at cursor, scroll and page.
  void listAt(int id, int cursor, int scroll, int page = 8) {
    // State values 18 to 23 hold three kind and sub pairs: the list window, the up arrow, the down
    // arrow.
    const int v[6] = {kKind, kSub, kKind, 5, kKind, 6};
    for (int i = 0; i < 6; i++) set(id, 18 + i, v[i]);
    WndList* l = WNDgetList(kKind, kSub);
    // The second number of each pair is the current value, and it is the one a query reads for the
    // cursor.
    l->pairs[WND_CURSOR][1] = int16_t(cursor);
    l->pairs[WND_SCROLL][1] = int16_t(scroll);
    l->pairs[WND_PAGE][1] = int16_t(page);
  }
  // Scroll goes back to 0 here, so the cursor given counts from the first entry whatever page the
  // test drew before.
  int32_t queryAt(int id, int cursor) {
    listAt(id, cursor, 0);
    return query(id);
  }
};

TEST_F(ListPanelTest, FrameScrollsTwelveEntries) {
  // The value has the listing bit 0x8000 but a count of 0. Items 100 to 111 therefore get rows
  // although none is owned.
  for (int i = 100; i < 112; i++) CRPsetWarehouse(i, 0x8000);
  listAt(123, 0, 0);
  auto l = draw(123);
  EXPECT_EQ(l[0], "cell 5");
  // A number line holds position, size, colour, value, width and the glyphs, each glyph after an
  // underscore. Here value 1 is padded to width 3 and followed by a dash. With scroll 0, page 8
  // and 12 entries the header reads 1-8/12.
  EXPECT_EQ(l[1], "number 169,12 1 FFFFFF 1 3 _ _ _1_-");
  EXPECT_EQ(l[2], "number 209,12 1 FFFFFF 8 3 _ _ _8_/");
  EXPECT_EQ(l[3], "number 249,12 1 FFFFFF 12 3 _ _1_2");
  // Both arrows are expected even at scroll 0, where nothing lies above the page.
  EXPECT_EQ(l[4], "print 134,12 0 FFFFFF @U");
  EXPECT_EQ(l[5], "print 134,432 0 FFFFFF @D");
  EXPECT_EQ(list->flags, 0xA000);
  EXPECT_EQ(list->rows, 8);
  EXPECT_EQ(up->flags, WND_OPEN);
  EXPECT_EQ(down->flags, WND_OPEN);
  // Items without a group text stand in item order: rows 0-7 are items 100-107.
  EXPECT_EQ(with(l, "cel 11,").size(), 8u);
  EXPECT_EQ(with(l, "cel 11,37 ")[0], "cel 11,37 42 35");
  // Rows are 50 apart, so the count of the eighth row stands at 59 + 7 * 50 = 409.
  EXPECT_EQ(with(l, "number 239,409 ").size(), 1u);
  EXPECT_EQ(queryAt(123, 3), 103 | int32_t(0x80000000u));  // nothing of it is owned: bit 31
  // Scrolled by 4, the page runs from entry 4 + 1 = 5 to 4 + 8 = 12, which is the last full page.
  listAt(123, 4, 4);
  l = draw(123);
  EXPECT_EQ(l[1], "number 169,12 1 FFFFFF 5 3 _ _ _5_-");
  EXPECT_EQ(l[2], "number 209,12 1 FFFFFF 12 3 _ _1_2_/");
  EXPECT_EQ(l[3], "number 249,12 1 FFFFFF 12 3 _ _1_2");
  EXPECT_EQ(list->rows, 8);
  EXPECT_EQ(with(l, "cel 11,").size(), 8u);
}

TEST_F(ListPanelTest, EmptyListClosesItsWindow) {
  // The windows start with flags set, so the zeros checked below can come only from the draw.
  list->flags = 0xA000;
  up->flags = down->flags = WND_OPEN;
  listAt(123, 0, 0);
  auto l = draw(123);
  // With no entries the first number is still scroll + 1, giving 1-0/0, and neither arrow is
  // printed.
  std::vector<std::string> want = {"cell 5", "number 169,12 1 FFFFFF 1 3 _ _ _1_-", "number 209,12 1 FFFFFF 0 3 _ _ _0_/",
                                   "number 249,12 1 FFFFFF 0 3 _ _ _0"};
  EXPECT_EQ(l, want);
  EXPECT_EQ(list->flags, 0);
  EXPECT_EQ(list->rows, 0);
  EXPECT_EQ(up->flags, 0);
  EXPECT_EQ(down->flags, 0);
  EXPECT_EQ(queryAt(123, 0), 0);
  // A missing arrow window is skipped.
  WNDclose(up->id);
  EXPECT_EQ(draw(123).size(), 4u);
}

TEST_F(ListPanelTest, ItemsSortByGroupTextThenNumber) {
  int32_t items[40];
  for (int i = 0; i < 40; i++) {
    // 17 and 40 share no factor, so this visits each item from 80 to 119 once in mixed order. The
    // groups then take three values, 998 to 1000, so most comparisons are ties that the item
    // number has to settle. Item 80 leaves remainder 2, gets group 998 and belongs first.
    items[i] = 80 + (i * 17) % 40;
    CRPitemRow(items[i])->group = uint32_t(1000 - (items[i] % 3));
  }
  PNLsortItems(items, 40);
  for (int i = 1; i < 40; i++) {
    uint32_t ga = CRPitemRow(items[i - 1])->group, gb = CRPitemRow(items[i])->group;
    // The order is strict, so a sort that dropped one item and doubled another would fail as well.
    EXPECT_TRUE(ga < gb || (ga == gb && items[i - 1] < items[i])) << i;
  }
}

TEST_F(ListPanelTest, HaulGroupsMerge) {
  // Sharing one group address is what joins ore and rock: their hauls of 2 and 3 become a single
  // row showing 5.
  CRPitemRow(52)->group = CRPitemRow(50)->group;
  crpHaul[50] = 2, crpHaul[52] = 3, crpHaul[51] = 1;
  set(39, 1, 0);
  listAt(39, 0, 0);
  auto l = draw(39);
  EXPECT_EQ(l[3], "number 249,12 1 FFFFFF 3 3 _ _ _3");
  EXPECT_TRUE(has(l, "print 29,35 0 FFFFFF _H_e_r_b"));
  EXPECT_TRUE(has(l, "number 249,59 1 FFFFFF 2 3 _ _ _2"));
  EXPECT_TRUE(has(l, "print 29,85 0 FFFF40 _G_l_i_t") || has(l, "print 29,135 0 FFFF40 _G_l_i_t"));
  // Group rows follow the addresses of their texts, which depend on how the fixture laid the
  // strings out. The expected row is therefore worked out from the addresses instead of being
  // fixed.
  bool stoneFirst = CRPitemRow(50)->group < CRPitemRow(51)->group;
  int stoneRow = stoneFirst ? 1 : 2;
  EXPECT_TRUE(has(l, "print 29," + std::to_string(35 + 50 * stoneRow) + " 0 FFFF40 _S_t_o_n_e"));
  EXPECT_TRUE(has(l, "number 239," + std::to_string(59 + 50 * stoneRow) + " 1 FFFFFF 5 4 _ _ _ _5"));
  EXPECT_EQ(queryAt(39, 0), 5);
  // A merged row answers with the negative number of its first item, -50 here, while a plain item
  // row answers with the item number itself.
  EXPECT_EQ(queryAt(39, stoneRow), -50);
  EXPECT_EQ(queryAt(39, 3), 0);
  // Gains and losses: the two counts with their colours.
  crpLossTally[50] = 1, crpLossTally[52] = 3;
  CRPsquad(0)->stock[4] = 2;
  crpHaul[5] = 4;
  set(17, 1, 0);
  listAt(17, 0, 0);
  l = draw(17);
  EXPECT_TRUE(has(l, "print 29,35 0 FFFFFF _H_e_r_b"));
  EXPECT_TRUE(has(l, "number 139,59 1 FFFFFF 2 4 _ _ _ _2"));
  EXPECT_TRUE(has(l, "print 139,59 1 10FF50 _+"));  // without fonts the cursor stays
  EXPECT_TRUE(has(l, "number 189,59 1 10FF50 4 4 _ _ _ _4"));
  // This panel does not merge groups: herb, ore, gem and rock each get a row, although ore and
  // rock share a group address.
  EXPECT_EQ(with(l, "print 29,").size(), 4u);
  // The colour is cut out of the printed line. In "print 29,85 0 FFFF40 ..." the first space from
  // position 6 on is at 11, and 3 further on the six colour digits begin. Sorting the two colours
  // keeps the check free of row order.
  std::vector<std::string> lostColors;
  for (const std::string& s : with(l, "print 29,"))
    if (s.find("_O_r_e") != std::string::npos || s.find("_R_o_c_k") != std::string::npos)
      lostColors.push_back(s.substr(s.find(' ', 6) + 3, 6));
  std::sort(lostColors.begin(), lostColors.end());
  EXPECT_EQ(lostColors, (std::vector<std::string>{"FF1010", "FFFF40"}));
  EXPECT_EQ(queryAt(17, 0), 5);
}

TEST_F(ListPanelTest, ShopGreysWhatCannotBeBought) {
  CRPcorps()->funds = 1000;
  // Bit 0x4000 puts an item in the shop and the low bits hold the stored count. The herb has a
  // price but not this bit, so the tea takes row 0.
  CRPsetWarehouse(40, 0x4000 | 0x8000 | 2);
  CRPsetWarehouse(41, 0x4000);
  CRPsetWarehouse(6, 0x4000);
  listAt(129, 0, 0);
  auto l = draw(129);
  EXPECT_TRUE(has(l, "print 29,35 0 808080 _T_e_a"));  // no price
  EXPECT_TRUE(has(l, "print 29,85 0 FFFFFF _S_w_o_r_d"));
  EXPECT_TRUE(has(l, "print 29,109 0 FFFFFF " + cp("価格")));
  // Prices are shown at ten times the record's value: 50 becomes 500, and the axe's 300 becomes
  // 3000.
  EXPECT_TRUE(has(l, "number 69,109 1 FFFFFF 500 6 _ _ _ _5_0_0"));
  EXPECT_TRUE(has(l, "number 189,109 1 FFFFFF 2 4 _ _ _ _2"));
  EXPECT_TRUE(has(l, "number 239,109 1 FFFFFF 3 4 _ _ _ _3"));  // two stored, one worn
  EXPECT_TRUE(has(l, "print 29,135 0 808080 _A_x_e"));  // 3000 above the funds
  EXPECT_EQ(queryAt(129, 1), 40);
  // An item too dear for the funds is still listed, but its answer carries bit 31 so that it
  // cannot be chosen.
  EXPECT_EQ(queryAt(129, 2), 41 | int32_t(0x80000000u));
  // Selling pays half.
  listAt(131, 0, 0);
  EXPECT_TRUE(has(draw(131), "number 69,59 1 FFFFFF 250 6 _ _ _ _2_5_0"));
  EXPECT_EQ(queryAt(131, 0), 40);
  // Consumables: the squad's count first.
  CRPsetWarehouse(5, 1);
  set(96, 1, 0);
  listAt(96, 0, 0);
  l = draw(96);
  EXPECT_TRUE(has(l, "number 189,59 1 FFFFFF 2 4 _ _ _ _2"));
  // The total is the squad's 2 plus the 1 just put in the warehouse.
  EXPECT_TRUE(has(l, "number 239,59 1 FFFFFF 3 4 _ _ _ _3"));
  EXPECT_EQ(queryAt(96, 0), 5);
}

TEST_F(ListPanelTest, MissionsAndTheirAnswers) {
  CorpsBlock* c = CRPcorps();
  c->progress[7] = 85, c->progress[8] = 10, c->progress[9] = 30;
  CRPsquad(0)->mission = 9;
  Squad* q = CRPsquad(2);
  q->count = 1, q->members[0] = 3, q->mission = 7;
  set(84, 1, 0);
  set(84, 0, 0);
  listAt(84, 0, 0);
  auto l = draw(84);
  // Missions 0-6 are done (200); 7 and 9 pass filter 0, then the two extra rows.
  EXPECT_EQ(l[3], "number 249,12 1 FFFFFF 4 3 _ _ _4");
  EXPECT_TRUE(has(l, "print 9,35 0 FF1010 _M_7"));
  EXPECT_TRUE(has(l, "print 79,59 0 FFFFFF " + cp("第")));
  // Squads are numbered from 0 in the records and from 1 on screen, so squad 2 prints as 3.
  EXPECT_TRUE(has(l, "number 79,59 1 FFFFFF 3 1 _3"));
  EXPECT_TRUE(has(l, "number 239,59 1 FFFFFF 85 3 _ _8_5_%"));
  EXPECT_TRUE(has(l, "print 79,109 0 FFFFFF " + cp("第")));
  EXPECT_TRUE(has(l, "print 9,135 0 10F040 " + cp("探索・訓練")));
  EXPECT_TRUE(has(l, "print 9,185 0 FFFF40 " + cp("任務解除")));
  // The mission number sits in the low 16 bits and the number of the squad on it above them: 7 + 2
  // * 65536 = 131079.
  EXPECT_EQ(queryAt(84, 0), 7 + (2 << 16));
  EXPECT_EQ(queryAt(84, 1), -1);  // the given squad's own mission
  EXPECT_EQ(queryAt(84, 2), -2);
  // Row 3 is the last of the four entries, yet it answers 0 just like a row past the end.
  EXPECT_EQ(queryAt(84, 3), 0);
  q->count = 0;
  // A squad without members no longer counts as being on its mission, and 0xFF takes the place of
  // the squad number.
  EXPECT_EQ(queryAt(84, 0), 7 + 0xFF0000);
  set(84, 0, 1);
  listAt(84, 0, 0);
  l = draw(84);
  // The second filter adds no extra rows, so mission 8 is the whole list.
  EXPECT_EQ(l[3], "number 249,12 1 FFFFFF 1 3 _ _ _1");
  EXPECT_TRUE(has(l, "print 9,35 0 FFFFFF _M_8"));
  EXPECT_TRUE(has(l, "print 79,59 0 FFFFFF " + cp("なし")));
}

TEST_F(ListPanelTest, MembersEquipmentSkillsAndAbilities) {
  // Members: 2 is down, 1 in the current squad.
  listAt(94, 0, 0);
  auto l = draw(94);
  EXPECT_TRUE(has(l, "cel 15,33 42 18"));
  EXPECT_TRUE(has(l, "print 74,35 0 808080 _A_n_n"));
  EXPECT_TRUE(has(l, "cel 68,61 42 87"));
  EXPECT_TRUE(has(l, "cel 86,61 42 86"));
  // The wage comes from level 10: (10 + 10) squared is 400, already a multiple of ten.
  EXPECT_TRUE(has(l, "number 224,59 1 FFFFFF 400 5 _ _ _4_0_0"));
  // Bit 24 marks a member of the current squad and bit 31 one that cannot be chosen. Member 2,
  // down but in no squad, has bit 31 alone.
  EXPECT_EQ(queryAt(94, 0), 1 | int32_t(0x81000000u));
  EXPECT_EQ(queryAt(94, 1), 2 | int32_t(0x80000000u));
  EXPECT_EQ(queryAt(94, 2), 3);
  EXPECT_EQ(queryAt(94, 3), 0);
  // Panel 122 lists the same members without these marks, so member 1 is answered plainly and not
  // greyed.
  EXPECT_EQ(queryAt(122, 0), 1);
  EXPECT_FALSE(has(draw(122), "print 74,35 0 808080 _A_n_n"));
  // Equipment for member 1, slot 0: the sword (worn by it) and the axe, then unequip.
  CRPsetWarehouse(40, 0x8000);
  CRPsetWarehouse(41, 0x8003);
  CRPsetWarehouse(42, 0x8003);
  set(88, 4, 1);
  set(88, 8, 0);
  listAt(88, 0, 0);
  l = draw(88);
  EXPECT_EQ(l[3], "number 249,12 1 FFFFFF 3 3 _ _ _3");
  EXPECT_TRUE(has(l, "print 29,35 0 808080 _S_w_o_r_d"));
  // None of the swords is in store and one is worn, hence 0/1. Being worn by this very member is
  // what greys the row.
  EXPECT_TRUE(has(l, "number 189,59 1 FFFFFF 0 4 _ _ _ _0_/"));
  EXPECT_TRUE(has(l, "number 239,59 1 FFFFFF 1 4 _ _ _ _1"));
  EXPECT_EQ(queryAt(88, 0), 40 | int32_t(0x80000000u));
  EXPECT_EQ(queryAt(88, 1), 41);
  EXPECT_EQ(queryAt(88, 2), -1);
  // Skills to learn: 61 is known already, 63 is new, 62 has no uses.
  CRPsetLearnedBit(61, 1, 1);
  CRPsetLearnedBit(62, 1, 1);
  CRPsetLearnedBit(63, 1, 1);
  set(91, 4, 1);
  listAt(91, 0, 0);
  l = draw(91);
  EXPECT_TRUE(has(l, "print 29,35 0 808080 _C_u_r_e"));
  EXPECT_TRUE(has(l, "print 259,35 1 FFFFFF " + cp("∞")));
  EXPECT_TRUE(has(l, "print 29,135 0 FFFFFF _W_a_l_l"));
  EXPECT_EQ(queryAt(91, 0), 61 | int32_t(0x80000000u));
  // Skill 62 is not known yet, but its record gives 0 uses, which is enough to bar it.
  EXPECT_EQ(queryAt(91, 1), 62 | int32_t(0x80000000u));
  EXPECT_EQ(queryAt(91, 2), 63);
  EXPECT_EQ(queryAt(91, 3), -1);
  // The member's skills: its own slot, then the sword's granted skill with uses slot 6.
  list->flags = 0x1234;
  set(37, 4, 1);
  listAt(37, 0, 0);
  l = draw(37);
  EXPECT_EQ(list->flags, 0x1234);  // this panel leaves the window's flags alone
  EXPECT_TRUE(has(l, "print 29,35 0 808080 _F_i_r_e"));
  EXPECT_TRUE(has(l, "number 249,35 1 FFFFFF 0 3 _ _ _0"));
  EXPECT_TRUE(has(l, "print 29,85 0 FFFFFF _B_o_l_t"));
  // The 7 is the uses.6 value of member 1: uses slots from 6 on belong to skills granted by worn
  // items.
  EXPECT_TRUE(has(l, "number 249,85 1 FFFFFF 7 3 _ _ _7"));
  EXPECT_TRUE(has(l, "print 49,109 0 FFFFFF _S_w_o_r_d"));
  EXPECT_EQ(queryAt(37, 1), 62);
  // The sword's second skill entry, 0x8061, and the learned skill 61 get no rows here, so the list
  // ends after two.
  EXPECT_EQ(queryAt(37, 2), 0);
  // Abilities: a row per source holding a bit of its mask.
  ability(0, "_G_u_a_r_d", 3, 0x4);
  ability(1, "_S_l_a_s_h", 3, 0x2);
  set(38, 4, 1);
  listAt(38, 0, 0);
  l = draw(38);
  // Guard's bit 0x4 is held by the member and by the sword, whose bits are 0x6. Slash's bit 0x2 is
  // held by the sword alone. That makes 2 + 1 rows.
  EXPECT_EQ(l[3], "number 249,12 1 FFFFFF 3 3 _ _ _3");
  EXPECT_TRUE(has(l, "print 9,35 0 FFFFFF _G_u_a_r_d"));
  EXPECT_TRUE(has(l, "print 9,85 0 FFFFFF _G_u_a_r_d"));
  EXPECT_TRUE(has(l, "print 49,109 0 FFFFFF _S_w_o_r_d"));
  EXPECT_TRUE(has(l, "print 9,135 0 FFFFFF _S_l_a_s_h"));
  EXPECT_EQ(queryAt(38, 2), 1);
  EXPECT_EQ(queryAt(38, 3), 0);
}

TEST_F(ListPanelTest, AbilitiesStopAtTheScratchList) {
  // 256 rows, each held by the member and three worn items: 1024 entries, 544 listed.
  for (int row = 0; row < 256; row++) ability(row, "_X", 3, 0x4);
  CRPitem(41)->abilityBits = 0x4;
  CRPitem(42)->abilityBits = 0x4;
  CRPmember(1)->equip[1] = 41, CRPmember(1)->equip[2] = 42;
  set(38, 4, 1);
  listAt(38, 0, 0);
  auto l = draw(38);
  // The count has to stop at the array's size, since a 545th entry would be written past
  // pnlScratch.
  EXPECT_EQ(pnlScratchCount, PNL_SCRATCH);
  ASSERT_GT(l.size(), 3u);
  // This checks just the start of the line, up to the value, and leaves the glyphs out.
  EXPECT_EQ(l[3].rfind("number 249,12 1 FFFFFF 544 ", 0), 0u) << l[3];
}

}  // namespace
