// The settings meters, the tactics panels, the save slots read from their files in both
// modes with their query, the corps status and the finance report with the variables it
// leaves.
#include "kyr4_1/tactics/pnlset.h"

#include <cstring>

#include "engine/kyrtactics.h"
#include "engine/svd.h"
#include "kyr4_1/tactics/pnltesting.h"
#include "tools/discs/kyrdisc.h"

using namespace kyr::tac;

namespace {

struct SetPanelTest : PanelTest {
  SetPanelTest() { start("member 2 level=3\nmember 5 level=10\nmember 7 level=0\n"); }
  ~SetPanelTest() override { kyr::appSaveFolder[0] = 0; }
  // The dots of the meter at line y: 'o' full, '.' empty.
  static std::string meter(const std::vector<std::string>& lines, int y) {
    std::string s;
    for (int x = 100; x <= 180; x += 20) {
      std::string at = "cel " + std::to_string(x) + "," + std::to_string(y) + " 42 ";
      s += has(lines, at + "84") ? 'o' : has(lines, at + "83") ? '.' : '?';
    }
    return s;
  }
  uint8_t* options() { return SPCpeek(appOptions, kOptionsSize); }
};

TEST_F(SetPanelTest, GameSettingsMeters) {
  uint8_t* o = options();
  o[59] = 1, o[60] = 4, o[58] = 0, o[61] = 0x42;
  auto l = draw(18);
  EXPECT_EQ(l[0], "cell 47");
  EXPECT_TRUE(has(l, cp("print 18,98 0 FFFFFF メッセージ速度")));
  EXPECT_TRUE(has(l, cp("print 38,38 0 FFFFFF 遅い")));
  EXPECT_TRUE(has(l, cp("print 218,198 0 FFFFFF 大")));
  EXPECT_TRUE(has(l, cp("print 18,178 0 FFFFFF 効果音")));
  EXPECT_EQ(meter(l, 40), "oooo.");   // 4 - 1
  EXPECT_EQ(meter(l, 80), "o....");   // 4 - 4
  EXPECT_EQ(meter(l, 120), "ooooo");  // message speed 0
  EXPECT_EQ(meter(l, 160), "ooo..");  // music level 2
  EXPECT_EQ(meter(l, 200), "ooooo");  // effect level 4
  o[58] = 4;
  EXPECT_EQ(meter(draw(18), 120), "o....");
  // Beyond the meter: a level above 4 fills all five, a value below 0 none.
  o[61] = 0x0F, o[59] = 9;
  l = draw(18);
  EXPECT_EQ(meter(l, 160), "ooooo");
  EXPECT_EQ(meter(l, 40), ".....");
}

TEST_F(SetPanelTest, TacticsFromTheSquadsAndTheCorps) {
  CorpsBlock* c = CRPcorps();
  c->squadAt[1] = 2;
  c->position = 1;  // the current squad is squad 2
  Squad* q = CRPsquad(2);
  q->skillWeight = 50, q->itemWeight = 100, q->alertness = -30, q->policy = 127;
  q->orders[0] = 24, q->orders[1] = 25, q->orders[2] = 75, q->orders[3] = 0;
  c->orders[0] = 100, c->orders[3] = 49;
  set(41, 1, 4);
  auto l = draw(41);
  EXPECT_EQ(l[0], "cell 47");
  EXPECT_TRUE(has(l, cp("print 18,18 0 FFFFFF 回復技・魔法")));
  EXPECT_TRUE(has(l, cp("print 218,158 0 FFFFFF 進撃")));
  EXPECT_EQ(meter(l, 40), "ooo..");
  EXPECT_EQ(meter(l, 80), "ooooo");
  EXPECT_EQ(meter(l, 120), ".....");  // -30 / 25 = -1
  EXPECT_EQ(meter(l, 160), "ooooo");  // 127 / 25 = 5: all five
  set(99, 1, 2);
  l = draw(99);
  EXPECT_TRUE(has(l, cp("print 18,58 0 FFFFFF 補助技・魔法")));
  EXPECT_EQ(meter(l, 40), "o....");
  EXPECT_EQ(meter(l, 80), "oo...");
  EXPECT_EQ(meter(l, 120), "oooo.");
  l = draw(48);
  EXPECT_EQ(meter(l, 40), "ooooo");
  EXPECT_EQ(meter(l, 160), "oo...");  // 49 / 25
  // A squad value past 4 names no squad: the cleared cell only.
  set(42, 1, 5);
  EXPECT_EQ(draw(42), std::vector<std::string>{"cell 47"});
}

TEST_F(SetPanelTest, SaveSlotsUsedAndEmptyInBothModes) {
  std::strcpy(kyr::appSaveFolder, "C:\\savedata");
  SVDinitKyr();
  const int stamp[6] = {2001, 3, 5, 9, 7, 3};
  std::string err;
  ASSERT_TRUE(KYRwriteSaveStamp(3, stamp, &err)) << err;
  auto l = draw(19);
  EXPECT_EQ(l[0], "cell 5");
  // Slot 3 is row 2.
  EXPECT_TRUE(has(l, cp("print 14,135 0 FFFFFF 記録")));
  EXPECT_TRUE(has(l, "number 54,135 1 FFFFFF 3 1 _3"));
  EXPECT_TRUE(has(l, "print 144,135 1 FFFFFF _D_a_t_e"));
  EXPECT_TRUE(has(l, "number 194,135 1 FFFFFF 2001 -2 _0_1"));
  EXPECT_TRUE(has(l, "print 214,135 1 FFFFFF _/"));
  EXPECT_TRUE(has(l, "number 224,135 1 FFFFFF 3 -2 _0_3"));
  EXPECT_TRUE(has(l, "number 254,135 1 FFFFFF 5 -2 _0_5"));
  EXPECT_TRUE(has(l, "print 144,159 1 FFFFFF _T_i_m_e"));
  EXPECT_TRUE(has(l, "number 194,159 1 FFFFFF 9 -2 _0_9"));
  EXPECT_TRUE(has(l, "print 214,159 1 FFFFFF _:"));
  EXPECT_TRUE(has(l, "number 224,159 1 FFFFFF 7 -2 _0_7"));
  EXPECT_TRUE(has(l, "number 254,159 1 FFFFFF 3 -2 _0_3"));
  // Empty slots are grey for loading, with dashes for every number.
  EXPECT_TRUE(has(l, cp("print 14,35 0 808080 記録")));
  EXPECT_TRUE(has(l, "print 194,35 1 808080 _-_-"));
  EXPECT_TRUE(has(l, "print 254,409 1 808080 _-_-"));
  EXPECT_EQ(with(l, "number ").size(), 8u + 6u);
  l = draw(20);
  EXPECT_TRUE(has(l, cp("print 14,35 0 FFFFFF 記録")));
  EXPECT_TRUE(has(l, "print 194,35 1 FFFFFF _-_-"));
  // The query: the slot under the list cursor, bit 31 when it is empty, 0 past row 8.
  set(19, 18, 6), set(19, 19, 1);
  WndList* list = WNDgetList(6, 1);
  for (auto [row, answer] : {std::pair{2, 3}, {0, int32_t(0x80000001u)}, {7, int32_t(0x80000008u)}, {8, 0}, {-1, 0}}) {
    list->pairs[WND_CURSOR][1] = int16_t(row);
    EXPECT_EQ(query(19), answer) << row;
  }
  // The save mode asks the same of its own list.
  set(20, 18, 6), set(20, 19, 1);
  list->pairs[WND_CURSOR][1] = 2;
  EXPECT_EQ(query(20), 3);
  list->pairs[WND_CURSOR][1] = 5;
  EXPECT_EQ(query(20), int32_t(0x80000006u));
  // A slot written later is seen at the next draw.
  ASSERT_TRUE(KYRwriteSaveStamp(1, stamp, &err)) << err;
  EXPECT_TRUE(has(draw(19), cp("print 14,35 0 FFFFFF 記録")));
}

TEST_F(SetPanelTest, CorpsStatusColoursAndCounts) {
  CorpsBlock* c = CRPcorps();
  c->funds = -1200, c->renown = 350, c->incidents = 9, c->succeeded = 6, c->failed = 2;
  c->status[1] = 1, c->status[4] = 0x03, c->status[6] = 1;  // members 2, 5 (down) and 7
  auto l = draw(112);
  EXPECT_EQ(l[0], "cell 12");
  EXPECT_TRUE(has(l, cp("print 20,20 0 FFFFFF 傭兵団本部")));
  EXPECT_TRUE(has(l, cp("print 30,50 0 FF0000 総資金")));
  EXPECT_TRUE(has(l, "number 120,50 1 FF0000 -1200 9 _ _ _ _ _-_1_2_0_0_G"));
  EXPECT_TRUE(has(l, cp("print 30,70 0 FFFFFF 名声")));
  EXPECT_TRUE(has(l, "number 120,70 1 FFFFFF 350 9 _ _ _ _ _ _+_3_5_0"));
  EXPECT_TRUE(has(l, cp("print 30,120 0 FFFFFF 成功数")));
  EXPECT_TRUE(has(l, "number 120,100 1 FFFFFF 9 9 _ _ _ _ _ _ _ _ _9"));
  EXPECT_TRUE(has(l, "number 120,140 1 FFFFFF 2 9 _ _ _ _ _ _ _ _ _2"));
  EXPECT_TRUE(has(l, cp("print 30,170 0 FFFFFF 傭兵数")));
  EXPECT_TRUE(has(l, "number 120,170 1 FFFFFF 3 9 _ _ _ _ _ _ _ _ _3"));
  EXPECT_TRUE(has(l, cp("print 30,190 0 FFFFFF 負傷者数")));
  EXPECT_TRUE(has(l, "number 120,190 1 FFFFFF 1 9 _ _ _ _ _ _ _ _ _1"));
}

TEST_F(SetPanelTest, FinanceReportAndItsVariables) {
  gsqVars[59] = 5000, gsqVars[54] = -1200, gsqVars[55] = -800, gsqVars[57] = 300, gsqVars[56] = -4000;
  CorpsBlock* c = CRPcorps();
  c->funds = 10000;
  c->status[1] = 1, c->status[4] = 0x03, c->status[6] = 1;  // members 2, 5 and 7
  CRPsquad(0)->funds = 100, CRPsquad(3)->funds = 50;
  auto l = draw(21);
  EXPECT_EQ(l[0], "cell 12");
  EXPECT_TRUE(has(l, cp("print 100,20 0 FFFF00 収支報告")));
  EXPECT_TRUE(has(l, cp("print 40,50 0 FFFFFF 援助金")));
  EXPECT_TRUE(has(l, "number 140,50 1 FFFFFF 5000 9 _ _ _ _ _+_5_0_0_0_G"));
  EXPECT_TRUE(has(l, "number 140,70 1 FF0000 -1200 9 _ _ _ _ _-_1_2_0_0_G"));
  EXPECT_TRUE(has(l, cp("print 40,90 0 FFFFFF 派遣費用")));
  EXPECT_TRUE(has(l, cp("print 40,130 0 FFFFFF 報酬")));
  EXPECT_TRUE(has(l, cp("print 40,160 0 FFFF00 合計")));
  EXPECT_TRUE(has(l, "number 140,160 1 FF0000 -700 9 _ _ _ _ _ _-_7_0_0_G"));
  EXPECT_TRUE(has(l, "number 140,190 1 FFFFFF 10150 9 _ _ _ _+_1_0_1_5_0_G"));
  EXPECT_EQ(gsqVars[PNL_VAR_BALANCE], -700);
  EXPECT_EQ(gsqVars[PNL_VAR_CORPS_FUNDS], 10000);
  // Wages: levels 3, 10 and 0 give 160, 400 and 100.
  EXPECT_EQ(gsqVars[PNL_VAR_WORTH], 10150 + 160 + 400 + 100);
}

}  // namespace
