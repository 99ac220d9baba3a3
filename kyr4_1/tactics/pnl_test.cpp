// The status panels drawn from fixture records: every call a panel makes (positions,
// fonts, colours, texts, digit sets, pictures, bars), the checks of record numbers,
// the queries and the dial's arithmetic.
#include "kyr4_1/tactics/pnl.h"

#include "kyr4_1/tactics/pnltesting.h"

using namespace kyr::tac;
using kyr::kTextLayer, kyr::textCellTable, kyr::kMessageSlots;

namespace {

const char kData[] =
    "member 1 id=1 kind=1 level=10 hp=40 maxHp=50 exp=30000 baseStats=20,21,22,23,24,25,26,27"
    " baseElements=10,-20 equip=40 learned=0,0,60,61 learnedUses=0,0,0,255\n"
    "member 2 id=2 kind=1 level=99 hp=9 maxHp=30 exp=99999999\n"
    "item 5 name=\"_H_e_r_b\" icon=3 price=4\n"
    "item 40 name=\"_S_w_o_r_d\" icon=7 slot=0 power=5 defence=-2 elements=30 attackBits=0x21"
    " skills=60,0x8061 gains=255,3 mask=3\n"
    "item 41 name=\"_A_x_e\" icon=8 slot=0 power=9 magic=-4 elements=-30\n"
    "skill 1 60 name=\"_F_i_r_e\" uses=4\n"
    "skill 1 61 name=\"_C_u_r_e\" uses=255\n"
    "mission 7 name=\"_M_7\" text=\"_G_o\" client=\"_K_i_n_g\" reward=1200 level=45 speed=70 adventure=0\n"
    "mission 8 name=\"_M_8\" flags=4\n";

struct StatusPanelTest : PanelTest {
  StatusPanelTest() {
    start(kData);
    CRPrecomputeMember(CRPmember(1));
    CRPrecomputeMember(CRPmember(2));
    tableText(4, 1, "_A_n_n");
    tableText(1, 0, "_B_l_a_d_e");
    CorpsBlock* c = CRPcorps();
    c->status[0] = c->status[1] = 1;
    c->squadAt[0] = 1, c->position = 0;
    Squad* q = CRPsquad(1);
    q->count = 2, q->members[0] = 1, q->members[3] = 2, q->leader = 3, q->funds = 900, q->cost = 440, q->mission = 7;
  }
};

TEST_F(StatusPanelTest, SquadPanelPlacesAndRefusals) {
  set(33, 1, 1);
  auto l = draw(33);
  EXPECT_EQ(l[0], "cell 9");
  EXPECT_EQ(l[1], "print 8,8 0 FFFFFF " + cp("第"));
  EXPECT_EQ(l[2], "number 28,8 1 FFFFFF 2 1 _2");
  EXPECT_TRUE(has(l, "number 218,8 1 FFFFFF 900 5 _ _ _9_0_0"));
  EXPECT_TRUE(has(l, "number 78,28 1 FFFFFF 440 5 _ _ _4_4_0"));
  EXPECT_TRUE(has(l, "number 218,28 1 FFFFFF 1200 5 _ _1_2_0_0"));
  EXPECT_TRUE(has(l, "print 8,48 0 FFFFFF _M_7"));
  // Four frames, then position 3 (the leader) before position 0.
  std::vector<std::string> cels = with(l, "cel ");
  std::vector<std::string> want = {"cel 108,172 42 34", "cel 56,144 42 34", "cel 160,144 42 34", "cel 108,116 42 34",
                                   "cel 124,76 42 2",   "cel 66,83 42 86",   "cel 124,132 42 1"};
  EXPECT_EQ(cels, want);
  EXPECT_TRUE(has(l, "number 104,81 1 FFFFFF 99 2 _9_9"));
  EXPECT_TRUE(has(l, "number 208,179 1 FFFFFF 10 2 _1_0"));
  // 4 is the current squad in cell 12; 5 clears its cell only; past 43 nothing at all.
  set(33, 1, 4);
  l = draw(33);
  EXPECT_EQ(l[0], "cell 12");
  EXPECT_TRUE(has(l, "number 28,8 1 FFFFFF 5 1 _5"));
  set(33, 1, 5);
  EXPECT_EQ(draw(33), std::vector<std::string>{"cell 13"});
  set(33, 1, 44);
  EXPECT_TRUE(draw(33).empty());
  // The all-squads panel draws the four and shows cell 2.
  l = draw(80);
  EXPECT_EQ(with(l, "cell "), (std::vector<std::string>{"cell 8", "cell 9", "cell 10", "cell 11", "cell 2"}));
  EXPECT_EQ(task->cel, uint32_t(kTextLayer) << 16 | 2);
}

TEST_F(StatusPanelTest, MemberPanelViews) {
  set(34, 4, 1);
  auto l = draw(34);
  EXPECT_EQ(l[0], "cell 4");
  EXPECT_EQ(l[1], "print 12,24 0 FFFFFF _A_n_n");
  EXPECT_EQ(l[2], "cel 184,24 41 1");
  // What is missing to level 11's threshold.
  EXPECT_EQ(CRPexpEntry(11) - 30000, 66768u);
  EXPECT_TRUE(has(l, "number 82,124 1 FFFFFF 66768 8 _ _ _ _6_6_7_6_8"));
  // Statistic rows in the panel's order (defence before magic), each with the sword's bonus.
  Member* m = CRPmember(1);
  EXPECT_EQ(m->stats[2], 22 + 78 - 2);
  EXPECT_TRUE(has(l, "print 12,184 0 FFFFFF " + cp("防御")));
  EXPECT_TRUE(has(l, "number 72,184 1 FFFFFF 98 3 _ _9_8"));
  EXPECT_TRUE(has(l, "print 152,164 0 FF1010 " + cp("　炎")));
  std::vector<std::string> bars = with(l, "bar ");
  ASSERT_EQ(bars.size(), 8u);
  EXPECT_EQ(bars[0], "bar 0 196,168 196,180 276,168 276,180 empty FF7F0808 FF4C0404 FFFF1010 FF7F0808"
                     " full FFFF1010 FFFF9393 FFFF1010 FFFF1010 target " +
                         std::to_string(128 + m->elements[0]) + " " + std::to_string(128 + m->elements[0]));
  EXPECT_EQ(wndGauges[1].ch[0].mode, 3u);
  EXPECT_TRUE(has(l, "print 12,344 0 FFFFFF " + cp("装備")));
  EXPECT_TRUE(has(l, "cel 14,366 42 42"));
  EXPECT_TRUE(has(l, "print 32,364 0 FFFFFF _S_w_o_r_d"));
  // Level 99: no next line.
  set(34, 4, 2);
  EXPECT_TRUE(with(draw(34), "print 12,124").empty());
  // View 1: learned places 2-5 with their uses.
  set(34, 4, 1);
  set(34, 0, 1);
  l = draw(34);
  EXPECT_TRUE(has(l, "print 12,344 0 FFFFFF " + cp("魔法・技")));
  EXPECT_TRUE(has(l, "print 32,364 0 808080 _F_i_r_e"));
  EXPECT_TRUE(has(l, "number 244,364 1 FFFFFF 0 3 _ _ _0"));
  EXPECT_TRUE(has(l, "print 32,384 0 FFFF40 _C_u_r_e"));
  EXPECT_TRUE(has(l, "print 254,384 1 FFFFFF " + cp("∞")));
}

TEST_F(StatusPanelTest, MemberComparisonNeverTouchesTheMember) {
  set(34, 4, 1);
  set(34, 0, 3);
  Member before = *CRPmember(1);
  struct Case {
    int item, slot;
    std::vector<std::string> arrows;
  } cases[] = {
      // The axe for the sword: power up 4, defence up 2, magic down 4.
      {41, 0, {"print 102,164 1 10FF50 " + cp("→"), "print 102,184 1 10FF50 " + cp("→"), "print 102,204 1 FF1010 " + cp("→")}},
      // Emptying the slot: everything drops by the sword's part.
      {-1, 0, {}},
      // A consumable changes nothing.
      {5, 0, {}},
  };
  for (const Case& c : cases) {
    set(34, 6, c.item);
    set(34, 8, c.slot);
    auto l = draw(34);
    if (c.item == -1)
      EXPECT_EQ(with(l, "print 102,").size(), 8u);
    else
      EXPECT_EQ(with(l, "print 102,"), c.arrows) << c.item;
    EXPECT_EQ(std::memcmp(&before, CRPmember(1), sizeof before), 0);
  }
  // The bars move on from where they stand.
  wndGauges[0].ch[0].cur = 77;
  set(34, 6, 41);
  draw(34);
  EXPECT_EQ(wndGauges[0].ch[0].cur, 77);
  EXPECT_EQ(wndGauges[0].ch[0].mode, 1u);
  EXPECT_EQ(wndGauges[0].ch[0].target, 128 + 10 - 30 + 0);
  // An item or slot out of range clears the cell only.
  set(34, 6, 600);
  EXPECT_EQ(draw(34), std::vector<std::string>{"cell 4"});
  set(34, 6, -1);
  set(34, 8, 4);
  EXPECT_EQ(draw(34), std::vector<std::string>{"cell 4"});
  set(34, 4, 34);
  set(34, 0, 0);
  EXPECT_EQ(draw(34), std::vector<std::string>{"cell 4"});
}

TEST_F(StatusPanelTest, MemberQueryByView) {
  set(34, 4, 1);
  set(34, 18, 3);
  set(34, 19, 4);
  WndList* list = WNDgetList(3, 4);
  list->pairs[WND_COUNT][1] = 4;
  list->pairs[WND_PAGE][1] = 4;
  list->pairs[WND_CURSOR][1] = 0;
  EXPECT_EQ(query(34), 40);
  set(34, 0, 1);
  list->pairs[WND_CURSOR][1] = 1;
  EXPECT_EQ(query(34), 61);
  set(34, 0, 2);
  EXPECT_EQ(query(34), 0);
}

TEST_F(StatusPanelTest, ItemPanel) {
  set(36, 6, 40);
  auto l = draw(36);
  EXPECT_EQ(l[1], "cel 14,26 42 42");
  EXPECT_TRUE(has(l, "print 32,24 0 FFFFFF _S_w_o_r_d"));
  EXPECT_TRUE(has(l, "print 52,44 0 FFFFFF _B_l_a_d_e"));
  // Attack bits 0x21: fire at (32, 84), mental at (92, 104).
  EXPECT_TRUE(has(l, "print 32,84 0 FF1010 " + cp("　炎")));
  EXPECT_TRUE(has(l, "print 92,104 0 FF20E0 " + cp("精神")));
  EXPECT_TRUE(has(l, "print 12,164 0 10FF50 " + cp("攻撃")));
  EXPECT_TRUE(has(l, "number 62,164 1 10FF50 5 4 _ _ _+_5"));
  EXPECT_TRUE(has(l, "print 12,184 0 FF1010 " + cp("防御")));
  EXPECT_TRUE(has(l, "number 62,184 1 FF1010 -2 4 _ _ _-_2"));
  EXPECT_TRUE(has(l, "print 12,204 0 FFFFFF " + cp("魔力")));
  EXPECT_TRUE(with(l, "number 62,204").empty());
  EXPECT_EQ(with(l, "bar ").size(), 8u);
  EXPECT_EQ(wndGauges[8].ch[0].target, 158);
  // Skill 60 granted with unlimited uses; 0x8061 is taught, not shown.
  EXPECT_TRUE(has(l, "print 32,364 0 FFFF40 _F_i_r_e"));
  EXPECT_TRUE(has(l, "print 254,364 1 FFFFFF " + cp("∞")));
  EXPECT_TRUE(with(l, "print 32,384").empty());
}

TEST_F(StatusPanelTest, MissionPanelPercentagesAndStars) {
  std::vector<std::string> texts;
  static std::vector<std::string>* sink;
  sink = &texts;
  kyr::msq::MSQsetEventLog([](const kyr::msq::MsqEvent& e) {
    if (e.kind == kyr::msq::MSQ_EVENT_TEXT) sink->push_back(std::string(e.text, size_t(e.count)));
  });
  set(40, 10, 7);
  for (auto [p, color] : {std::pair{30, "FFFFFF"}, {60, "FFFF40"}, {100, "FF1010"}}) {
    CRPcorps()->progress[7] = uint8_t(p);
    auto l = draw(40);
    EXPECT_EQ(l[0], "cell 46");
    EXPECT_EQ(with(l, "number 120,140")[0].substr(0, 23), std::string("number 120,140 1 ") + color) << p;
  }
  kyr::msq::MSQsetEventLog(nullptr);
  EXPECT_FALSE(texts.empty());
  EXPECT_EQ(texts[0].substr(0, 4), "_G_o");
  // The text's task and slot are gone again.
  EXPECT_FALSE(kyr::msq::MSQisActive());
  auto l = draw(40);
  EXPECT_TRUE(has(l, "number 120,140 1 FF1010 100 3 _1_0_0_%"));
  EXPECT_TRUE(has(l, "print 120,160 0 FFFFFF _K_i_n_g"));
  // Level 45: r 5, three stars in white; speed 70: r 7, four stars in yellow; 0 none.
  EXPECT_TRUE(has(l, "print 120,180 0 FFFFFF " + cp("☆☆☆")));
  EXPECT_TRUE(has(l, "print 120,200 0 FFFF40 " + cp("☆☆☆☆")));
  EXPECT_TRUE(with(l, "print 120,220").empty());
  EXPECT_TRUE(has(l, "number 120,240 1 FFFFFF 1200 6 _ _ _1_2_0_0_G"));
  // Flag 4: the name and text only.
  set(40, 10, 8);
  l = draw(40);
  EXPECT_EQ(l.size(), 2u);
  set(40, 10, 256);
  EXPECT_EQ(draw(40), std::vector<std::string>{"cell 46"});
}

TEST_F(StatusPanelTest, SquadCommandsGreyWithoutMembers) {
  set(81, 1, 2);
  set(81, 18, 1);
  set(81, 19, 1);
  auto l = draw(81);
  EXPECT_EQ(l[0], "cell 25");
  EXPECT_EQ(l[1], "print 10,8 0 404040 " + cp("任務を選ぶ"));
  EXPECT_EQ(l[3], "print 10,48 0 FFFFFF " + cp("メンバーを入れる"));
  EXPECT_EQ(l[10], "print 10,188 0 FFFFFF " + cp("戦闘指示"));
  WndList* list = WNDgetList(1, 1);
  for (auto [cursor, want] : {std::pair{0, 1}, {2, 0}, {5, 1}, {6, 0}}) {
    list->pairs[WND_CURSOR][1] = int16_t(cursor);
    EXPECT_EQ(query(81), want) << cursor;
  }
  set(81, 1, 1);
  EXPECT_EQ(draw(81)[1], "print 10,8 0 FFFFFF " + cp("任務を選ぶ"));
  EXPECT_EQ(query(81), 0);
}

TEST_F(StatusPanelTest, HelpPanelCellsAndPictures) {
  tableText(5, 3, "_H_i");
  tableText(5, 2, "_Y_o_u");
  struct Case {
    int v0, left, right, index;
    std::vector<std::string> want;
  } cases[] = {
      {0, 0, 0, 3, {"cell 42"}},
      {0x8000, 5, 0, 3, {"cell 43", "cel 8,12 41 5"}},
      {0, 0, 6, 3, {"cell 40", "cel 496,12 41 6"}},
      {8, 3, 0, 0, {"cell 41", "cel 8,12 41 2"}},
      {16, 9, 0, 0, {"cell 41", "cel 8,12 44 9"}},
      {32, 9, 0, 0, {"cell 41"}},
  };
  for (const Case& c : cases) {
    set(255, 0, c.v0);
    set(255, 8, c.left);
    set(255, 9, c.right);
    set(255, 10, c.index);
    EXPECT_EQ(draw(255), c.want) << c.v0;
  }
  std::vector<std::pair<int, int>> at;
  static std::vector<std::pair<int, int>>* sink;
  sink = &at;
  kyr::msq::MSQsetEventLog([](const kyr::msq::MsqEvent& e) {
    if (e.kind == kyr::msq::MSQ_EVENT_TEXT) sink->push_back({e.x, e.y});
  });
  set(255, 0, 0);
  set(255, 8, 0);
  set(255, 9, 0);
  set(255, 10, 3);
  draw(255);
  set(255, 8, 1);
  draw(255);
  set(255, 0, 8);  // the member at position 3 of the current squad: member 2
  set(255, 10, 3);
  draw(255);
  kyr::msq::MSQsetEventLog(nullptr);
  ASSERT_EQ(at.size(), 3u);
  EXPECT_EQ(at[0], std::make_pair(textCellTable[42][0] + 12, textCellTable[42][1] + 24));
  EXPECT_EQ(at[1], std::make_pair(textCellTable[41][0] + 116, textCellTable[41][1] + 24));
  EXPECT_FALSE(kyr::msq::MSQisActive());
}

TEST_F(StatusPanelTest, DialDrawsAndTurns) {
  set(95, 10, 95);
  set(95, 12, 3);
  set(95, 13, 1);
  set(95, 15, 150);
  auto l = draw(95);
  std::vector<std::string> want = {"cell 44",
                                   "print 7,7 1 FFFFFF _(",
                                   "number 7,7 1 FFFFFF 1 0 _1",  // without fonts the cursor stays
                                   "print 7,7 1 FFFFFF _-",
                                   "number 7,7 1 FFFFFF 150 0 _1_5_0",
                                   "print 7,7 1 FFFFFF _)",
                                   "print 117,22 0 FFFFFF #U",
                                   "number 122,42 1 FFFFFF 5 1 _5",
                                   "print 117,62 0 FFFFFF #D",
                                   "print 97,22 0 FFFFFF #U",
                                   "number 102,42 1 FFFFFF 9 1 _9",
                                   "print 97,62 0 FFFFFF #D",
                                   "print 77,22 0 FFFFFF #U",
                                   "print 77,62 0 FFFFFF #D",
                                   "cel 77,77 42 133"};
  EXPECT_EQ(l, want);
  struct Case {
    int32_t value;
    int digits, delta, position;
    int32_t want;
  } cases[] = {
      {95, 3, 1, 1, 5},    // the middle digit wraps without a carry
      {95, 3, 1, 0, 150},  // above the maximum with a rise
      {5, 3, -5, 2, 1},    // below the minimum with a fall
      {95, 3, 1, 3, 95},   // a position past the digits changes nothing
      {95, 3, 1, -1, 95},
      {95, 0, 1, 0, 95},
      {145, 3, -5, 1, 95},  // 195 on a fall goes back by a hundred
      {45, 3, -1, 0, 1},    // 945 on a fall with nothing above: the minimum
      {10, 3, 9, 1, 150},   // 0 on a rise with nothing above: the maximum
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PNLdialValue(c.value, c.digits, 1, 150, c.delta, c.position), c.want) << c.value << " " << c.position;
  }
  set(95, 18, 1);
  set(95, 19, 0);
  EXPECT_EQ(query(95), 150);
  set(95, 12, 10);
  EXPECT_EQ(draw(95), std::vector<std::string>{"cell 44"});
}

TEST_F(StatusPanelTest, NoSlotNoPanelAndUnknownIds) {
  for (int i = 0; i < kMessageSlots; i++) kyr::msq::MSQallocSlot(0, task);
  set(36, 6, 40);
  EXPECT_TRUE(draw(36).empty());
  kyr::msq::MSQresetSlots();
  EXPECT_TRUE(draw(7).empty());
  EXPECT_TRUE(draw(200).empty());
  bool answered = true;
  EXPECT_EQ(PNLquery(36, task, &answered), 0);
  EXPECT_FALSE(answered);
  // One slot left: the frame takes it, the mission's text is left out and the slot is
  // free again afterwards.
  for (int i = 0; i < kMessageSlots - 1; i++) kyr::msq::MSQallocSlot(0, task);
  set(40, 10, 7);
  auto l = draw(40);
  EXPECT_TRUE(has(l, "print 20,20 0 FFFFFF _M_7"));
  EXPECT_EQ(kyr::msq::MSQallocSlot(0, task), kMessageSlots - 1);
  kyr::msq::MSQresetSlots();
  // The panel's task: the owner of the first window of its kind with sub-number 0.
  WndWindow* w = WNDalloc();
  w->kind = 36, w->sub = 0;
  ActTask* owner = ACTcreate(&ACTnop, 0);
  WNDsetOwner(w, owner);
  EXPECT_EQ(PNLtask(36, task), owner);
  EXPECT_EQ(PNLtask(37, task), task);
}

TEST_F(StatusPanelTest, NoTaskForAMissionTextLeavesTheTextOutAndFreesTheSlots) {
  std::vector<std::string> texts;
  static std::vector<std::string>* sink;
  sink = &texts;
  kyr::msq::MSQsetEventLog([](const kyr::msq::MsqEvent& e) {
    if (e.kind == kyr::msq::MSQ_EVENT_TEXT) sink->push_back(std::string(e.text, size_t(e.count)));
  });
  std::vector<ActTask*> fill;
  while (ActTask* f = ACTcreate(nullptr, 0)) fill.push_back(f);
  set(40, 10, 7);
  auto l = draw(40);
  kyr::msq::MSQsetEventLog(nullptr);
  for (ActTask* f : fill) ACTdelete(f);
  EXPECT_TRUE(has(l, "print 20,20 0 FFFFFF _M_7"));
  EXPECT_TRUE(has(l, "print 120,160 0 FFFFFF _K_i_n_g"));  // the rest is drawn
  EXPECT_TRUE(texts.empty());
  for (int i = 0; i < kMessageSlots; i++) EXPECT_GE(kyr::msq::MSQallocSlot(0, task), 0) << i;
  kyr::msq::MSQresetSlots();
}

TEST_F(StatusPanelTest, ATextOutsideTheScriptSpacePrintsNothing) {
  for (uint32_t bad : {0xFFFFFF00u, 0u}) {
    SCOPED_TRACE(bad);
    SPCwrite32(appTables[4] + 4, bad);  // member 1's name
    set(34, 4, 1);
    set(34, 0, 0);
    auto l = draw(34);
    EXPECT_EQ(l[0], "cell 4");
    EXPECT_TRUE(with(l, "print 12,24 ").empty());
    EXPECT_EQ(l[1], "cel 184,24 41 1");  // the rest is drawn
  }
}

}  // namespace
