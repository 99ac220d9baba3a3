// The battle fixture's images keep the promises a battle waits on: effect scripts end
// and let their caller's group finish, a combatant's display clears the bits an action's
// display waits for and plays a started motion.
#include "tools/discs/btlfixture.h"

#include "engine/ovl.h"
#include "kyr4_1/tactics/btlcmdtesting.h"
#include "kyr4_1/display/rdrpass.h"
#include "kyr4_1/tactics/btlevent.h"
#include "kyr4_1/tactics/crpcmd.h"
#include "tools/writers/cnxwriter.h"

using namespace kyr::tac;

namespace {

struct FixtureImages : Commands {
  FixtureImages() : Commands("skill 1 1 steps=1\nstep 1 1 0 mode=14 motion=1 event=16\n") {
    btlSubImage = loadImage(45, BTLFsubImage());
    CRPinstallGroup();  // the shown numbers find their combatant by its slot
  }
  ~FixtureImages() override { GSQclearGroup(CRP_GROUP); }
  // The image's entry table once loaded into the bank.
  static uint32_t loadImage(int bank, const std::vector<uint8_t>& raw) {
    std::vector<uint8_t> packed = CNXencode(raw.data(), raw.size());
    EXPECT_TRUE(OVLloadPacked(&ovlBankTable[bank], packed.data(), uint32_t(packed.size()), ovlBankTable[0].committed, 1));
    return GSQbankEntries(bank);
  }
  static int effectTasks() {
    int n = 0, w = ACTwalkBegin(BTL_EFFECT_LIST);
    while (ACTwalkNext(w)) n++;
    ACTwalkEnd(w);
    return n;
  }
};

TEST_F(FixtureImages, EffectScriptsEndAndTheCallersGroupFinishes) {
  Combatant* c = put(0);
  put(4);
  put(5);
  c->targetMode = 14;  // the enemies: one effect each for the per-target modes
  ActTask* caller = ACTcreate(nullptr, 0);
  caller->bytes60[2] = 0;
  for (int id : {2, 12, 16, 27, 50, 7, 6}) {
    SCOPED_TRACE(id);
    BTLspawnEvent(caller, id);
    ASSERT_GT(effectTasks(), 0) << BTLspawnModeName(BTLspawnMode(id));
    ACTarmGroup(caller);
    ACTexecAll();
    EXPECT_EQ(effectTasks(), 0);
    EXPECT_TRUE(ACTisGroupDone(caller));
    EXPECT_EQ(c->displayBits & 0x100, 0u);  // a damage number's mark shown
    ACTleaveGroup(caller);
    EXPECT_TRUE(ACTnoGroupActive());
  }
}

TEST_F(FixtureImages, CombatantDisplayClearsWhatAnActionWaitsOn) {
  uint32_t entries = loadImage(29, BTLFcombatantImage());
  Combatant* c = put(0);
  put(4);
  c->script = entries;
  BTLsetAction(c, 1);
  BTLstepTargetMode(c);
  btlActor = 0;
  // Creation, removal, turn start and hit run on their caller and leave it as it was.
  ActTask* caller = ACTcreate(nullptr, 0);
  for (int e : {0, 1, 3, 4}) {
    GSQcall(caller, SPCread32(entries + 4 * uint32_t(e)));
    EXPECT_TRUE(ACTisLive(caller)) << e;
  }
  ActTask* d = ACTcreate(&GSQrun, 9);
  d->ip = SPCread32(entries + 8);
  GSQsetSlotTask(BTL_DISPLAY_SLOT, ACTaddr(d));
  c->displayBits = 0x1109 | 0x20;
  ACTexecAll();
  EXPECT_EQ(uint32_t(c->displayBits), 0x20u);
  // A started motion: a move beside the target, the step's event on each target, back.
  c->displayBits = 0x03;
  btlCurrentEvent = 0;
  int32_t home[3] = {d->vecA[0], d->vecA[1], d->vecA[2]};
  ACTexecAll();
  EXPECT_EQ(c->displayBits & 0x80, 0u);  // the move task ran
  EXPECT_EQ(c->displayBits & 0x02, 0x02u);
  ACTexecAll();
  EXPECT_EQ(uint32_t(c->displayBits), 0u);
  EXPECT_EQ(btlCurrentEvent, 16);
  EXPECT_EQ(d->vecA[0], home[0]);
  EXPECT_EQ(d->vecA[1], home[1]);
  ACTexecAll();
  EXPECT_TRUE(ACTnoGroupActive());
  EXPECT_EQ(effectTasks(), 1);  // the display itself
}

TEST_F(FixtureImages, AShownBlowsAmountRisesAsItsDigits) {
  struct Case {
    int amount;
    std::vector<std::pair<int, int>> digits;  // cel, x offset: the units first
  } cases[] = {
      {7, {{7, 0}}},
      {1234, {{4, 12}, {3, 4}, {2, -4}, {1, -12}}},
  };
  btlSubImage = loadImage(45, BTLFsubImage(true));
  for (const Case& k : cases) {
    SCOPED_TRACE(k.amount);
    ACTinit();
    Combatant* c = put(0);
    c->amount = uint16_t(k.amount);
    ActTask* caller = ACTcreate(nullptr, 0);
    caller->bytes60[2] = 0;
    BTLspawnEvent(caller, 7);  // the amount, which shows the damage number
    ACTarmGroup(caller);
    for (int f = 0; f < 3; f++) ACTexecAll();
    std::vector<std::pair<int, int>> shown;
    int32_t height = 0;
    int w = ACTwalkBegin(BTL_EFFECT_LIST);
    while (ActTask* t = static_cast<ActTask*>(ACTwalkNext(w)))
      if (t->cel >> 16 == 38) {
        shown.push_back({int(t->cel & 0xFFFF), int(kyr::rdr::RDRtaskRecord(t)->offX)});
        height = t->pos[1];
      }
    ACTwalkEnd(w);
    EXPECT_EQ(shown, k.digits);
    EXPECT_GT(height, 0);  // rising
    EXPECT_TRUE(ACTisGroupDone(caller));
    // They are gone after their 24 frames.
    for (int f = 0; f < 24; f++) ACTexecAll();
    EXPECT_EQ(effectTasks(), 0);
  }
}

// The units task of every damage number shown: its slot, pixel offset y and height.
struct Shown {
  int slot, offY;
  int32_t height;
  bool operator==(const Shown& o) const { return slot == o.slot && offY == o.offY && height == o.height; }
};
std::vector<Shown> unitsShown() {
  std::vector<Shown> out;
  int w = ACTwalkBegin(BTL_EFFECT_LIST);
  while (ActTask* t = static_cast<ActTask*>(ACTwalkNext(w)))
    if (t->cel >> 16 == 38 && BTLeffectOf(t)->color)
      out.push_back({t->bytes60[2], int(kyr::rdr::RDRtaskRecord(t)->offY), t->pos[1]});
  ACTwalkEnd(w);
  return out;
}

TEST_F(FixtureImages, ShownNumbersOnOneHeadStandInRowsOverIt) {
  btlSubImage = loadImage(45, BTLFsubImage(true));
  ACTinit();
  Combatant* member = put(0);
  Combatant* slime = put(4);
  member->size[1] = 72, slime->size[1] = 23;  // what their displays set
  member->amount = 5, slime->amount = 7;
  // Two blows on the member a frame apart, then one on the slime with the second.
  auto blow = [](int slot) {
    ActTask* caller = ACTcreate(nullptr, 0);
    caller->bytes60[2] = uint8_t(slot);
    BTLspawnEvent(caller, 7);
    ACTarmGroup(caller);
  };
  blow(0);
  ACTexecAll();
  blow(0);
  blow(4);
  ACTexecAll();
  ACTexecAll();
  // Over the head (the height in 1/48 units above the feet, 4 pixels up), each a row
  // of 20 pixels above the one before it on the same head; hopping up a 32nd of a unit
  // a frame (the first three frames so far, the others two).
  std::vector<Shown> shown = unitsShown();
  std::vector<Shown> want = {
      {0, -4, 72 * 1365 + 3 * 0x800}, {0, -24, 72 * 1365 + 2 * 0x800}, {4, -4, 23 * 1365 + 2 * 0x800}};
  EXPECT_EQ(shown, want);
  // Gone after their 24 frames, and their rows free again: the next blow's number
  // stands on the first row.
  for (int f = 0; f < 24; f++) ACTexecAll();
  EXPECT_EQ(effectTasks(), 0);
  EXPECT_EQ(gsqVars[240], 0);
  EXPECT_EQ(gsqVars[241], 0);
  blow(0);
  ACTexecAll();
  ACTexecAll();
  shown = unitsShown();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].offY, -4);
}

TEST(BtlFixture, ReferenceScriptHoldsTheBattleRows) {
  BtlFixtureBattle b;
  std::string why;
  ASSERT_TRUE(BTLFparseBattle("monsters=17,0,20 x=5,0,-3 height=0,0,7 booty=5,2,10,9,1,3 noFirstStrike=1", &b, &why))
      << why;
  EXPECT_EQ(b.monsters[2], 20);
  EXPECT_EQ(b.offsets[2][0], -3);
  EXPECT_EQ(b.offsets[2][2], 7);
  ASSERT_EQ(b.booty.size(), 2u);
  std::string src = BTLFreferenceSource(b);
  EXPECT_NE(src.find("op 0x1D 4 0 1"), std::string::npos);
  EXPECT_NE(src.find(".b8 20 0\n  .w16 -3 0 7\n"), std::string::npos);
  EXPECT_NE(src.find(".w16 9\n  .b8 1 3\n  .w32 0\n"), std::string::npos);
  EXPECT_FALSE(BTLFreferenceImage(b).empty());
  for (const char* bad : {"monsters=0", "monsters=17 colour=2", "monsters=17 noFirstStrike=2", "x=1",
                          "monsters=17,17,17,17,17,17,17", "monsters=17 booty=5,1,0"})
    EXPECT_FALSE(BTLFparseBattle(bad, &b, &why)) << bad;
}

}  // namespace
