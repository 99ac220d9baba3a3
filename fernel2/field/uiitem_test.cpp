// The item screens by their effects: the rings the menu builds and what Z, X and C do,
// the icons' placement, the grid's cursor repeat, picks, trade and repair settling,
// the choice list's answers and the description's line cut.
#include "fernel2/field/uiitem.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <tuple>
#include <vector>

#include "engine/gsq.h"
#include "engine/mth.h"
#include "engine/spc.h"
#include "fernel2/field/uitesting.h"
#include "fernel2/field/ply.h"
#include "fernel2/gfx/pad.h"

namespace {

// Returns a reference, so tests both set up and read back the game's variables through it. The
// trade test also takes its address to reach the shop's records, which lie in the same array.
int32_t& gv(int n) { return gsqGame.vars[n]; }

// Each test starts from the same state: a small item table, 80 cleared records and four equip
// slots at -1, which means empty. A slot holds the index of a bag record, so 0 is a real value and
// can't stand for "nothing equipped".
struct Ui : uitest::Screens {
  Ui() {
    items(
        "fixed 0x101 icon=40 attack=5 maxdur=100 value=100 name=Sword\n"
        "fixed 0x102 icon=41 attack=7 maxdur=100 value=100 name=Axe\n"
        "fixed 0x103 icon=42 flags=2 maxdur=100 value=100 name=Relic\n"
        "fixed 0x501 icon=50 attack=3 maxdur=200 value=80 name=Mail\n"
        "fixed 0x900 icon=7 name=Gold\n");
    for (int i = 0; i < 80; i++) ITMclear(i);
    for (int s = 0; s < 4; s++) gv(GV_EQUIP_SLOTS + s) = -1;
    gv(159) = 255;
  }
  // Durability is set to half the maximum, so a code with maxdur 100 gives a record at 50. The
  // repair test's price rests on this.
  void put(int i, uint32_t code) {
    ITMdecode(code, ITMrecord(i));
    ITMrecord(i)->dur = ITMrecord(i)->maxDur / 2;
  }
};

// Gives the menu its origin, in 16.16 fixed point, and its parent before the first frame runs. It
// returns when the menu has just begun to open; the icons are still spreading out.
ActRecord* openRing(Ui& t, ActRecord* player) {
  ActRecord* m = UIringMenu();
  m->scrX = 320 << 16, m->scrY = 200 << 16;
  m->parent = ACTaddr(player);
  t.frames(3);  // start, build, first open frame
  return m;
}

TEST_F(Ui, RingsAreBuiltFromTheBag) {
  ActRecord* p = player();
  put(0, 0x101), put(1, 0x102), put(2, 0x900);
  gv(GV_EQUIP_SLOTS + 0) = 0, gv(GV_EQUIP_SLOTS + 1) = 1;
  ActRecord* m = openRing(*this, p);
  EXPECT_EQ(actFreezeMask, 15u);
  // Ring 0 leaves out slot 1's weapon, ring 1 slot 0's; no armour: one empty entry.
  EXPECT_EQ(gv(73), 0);  // the equipped weapon is first in ring 0
  key(UI_Z);             // equip ring 0's first entry: record 0
  EXPECT_EQ(gv(GV_EQUIP_SLOTS), 0);
  // Leaves time for the closing animation; only after it is the actor gone and the freeze mask
  // back to 0.
  frames(20);
  EXPECT_FALSE(live(m));
  EXPECT_EQ(actFreezeMask, 0u);

  // Up from ring 0 switches to ring 3; down from 3 back to 0; ring 2 is empty: Z empties.
  gv(72) = 0;
  m = openRing(*this, p);
  key(UI_UP);
  frames(20);
  EXPECT_EQ(gv(72), 3);
  // Up steps the ring number down by one and wraps: 0 goes to 3, and this second press goes on to
  // 2.
  key(UI_UP);
  frames(20);
  EXPECT_EQ(gv(72), 2);
  // The slot was already -1, so it gets another value first; otherwise the check after Z would
  // pass even if Z wrote nothing.
  gv(GV_EQUIP_SLOTS + 2) = 5;
  key(UI_Z);
  EXPECT_EQ(gv(GV_EQUIP_SLOTS + 2), -1);
  frames(20);
  EXPECT_FALSE(live(m));

  // An empty bag: ring 1 holds bag record 0.
  for (int i = 0; i < 16; i++) ITMclear(i);
  gv(72) = 1;
  gv(GV_EQUIP_SLOTS + 1) = 7;
  m = openRing(*this, p);
  key(UI_Z);
  EXPECT_EQ(gv(GV_EQUIP_SLOTS + 1), 0);
  frames(20);
}

TEST_F(Ui, XUnequipsKeepsUnthrowableAndThrowsTheRest) {
  ActRecord* p = player();
  p->pos[0] = 100 << 16, p->pos[1] = 50 << 16;
  *ACTword(p, PLY_FACING / 4) = 1;
  put(0, 0x101), put(1, 0x103), put(2, 0x102);
  gv(GV_EQUIP_SLOTS) = 0;
  gv(72) = 0;
  ActRecord* m = openRing(*this, p);
  key(UI_X);  // record 0 is slot 0's: unequipped, the menu stays
  EXPECT_EQ(gv(GV_EQUIP_SLOTS), -1);
  EXPECT_EQ(*ACTword(m, UI_STATE / 4), 2u);
  key(UI_RIGHT);
  // A turn takes seven frames, so ten let the ring come to rest on the next entry before X is
  // pressed.
  frames(10);
  key(UI_X);  // the relic cannot be thrown away
  EXPECT_EQ(ITMrecord(1)->code, 0x103u);
  EXPECT_EQ(*ACTword(m, UI_STATE / 4), 2u);
  key(UI_RIGHT);
  frames(10);
  // Points a slot at the record about to be thrown. Throwing has to empty that slot too, or it
  // would go on naming a cleared record.
  gv(GV_EQUIP_SLOTS + 3) = 2;
  key(UI_X);  // the axe goes to the ground, to the right at 2 px a frame
  EXPECT_EQ(ITMrecord(2)->code, 0u);
  EXPECT_EQ(gv(GV_EQUIP_SLOTS + 3), -1);
  EXPECT_EQ(*ACTword(m, UI_STATE / 4), 4u);
  ActRecord* drop = nullptr;
  // The menu hands back no pointer to the dropped item, so it is looked up among the live actors
  // by its kind. Its item record is kept in the actor's stats.
  uitest::eachActor([&](ActRecord* r) {
    if (r->kind == 0x60000) drop = r;
  });
  ASSERT_NE(drop, nullptr);
  EXPECT_EQ(reinterpret_cast<ItemRecord*>(drop->stats)->code, 0x102u);
  EXPECT_EQ(drop->vel[0], 2 << 16);
  EXPECT_EQ(drop->vel[2], 4 << 16);
  EXPECT_EQ(drop->pos[2], 48 << 16);
}

TEST_F(Ui, DescriptionLinesCutAt24BytesWithoutSplittingACharacter) {
  char lines[8][UI_LINE + 1];
  struct Case {
    const char* text;
    int n;
    const char* first;
    const char* second;
  } cases[] = {
      {"", 1, "", nullptr},
      {"abcdefghijklmnopqrstuvwxyz", 2, "abcdefghijklmnopqrstuvwx", "yz"},
      // 23 single bytes and then a double-byte character: it starts the next line.
      {"abcdefghijklmnopqrstuvw\x82\xA0z", 2, "abcdefghijklmnopqrstuvw", "\x82\xA0z"},
      {"abcdefghijklmnopqrstuv\x82\xA0z", 2, "abcdefghijklmnopqrstuv\x82\xA0", "z"},
  };
  // An empty text still counts as one line. In the last case 22 single bytes and one two-byte
  // character make exactly 24, so the character stays on the first line.
  for (const Case& c : cases) {
    int n = UIsplitLines(c.text, lines, 8);
    EXPECT_EQ(n, c.n) << c.text;
    EXPECT_STREQ(lines[0], c.first);
    if (c.second) { EXPECT_STREQ(lines[1], c.second); }
  }
}

TEST_F(Ui, GridCursorRepeatsAfter14FramesThenEvery3) {
  ActRecord* g = UIstorage();
  frames(1);
  // A reference into the window's own memory, so assigning to it below moves the real cursor.
  int32_t& cursor = *reinterpret_cast<int32_t*>(reinterpret_cast<uint8_t*>(g) + 668);
  key(UI_RIGHT);
  EXPECT_EQ(cursor, 1);
  int moves[20] = {};
  for (int f = 1; f < 20; f++) {
    int was = cursor;
    // Passes the key as held and not as newly pressed, so only the repeat can move the cursor
    // here.
    key(0, UI_RIGHT);
    moves[f] = cursor != was;
  }
  // Frame 0 is the first press. The repeat then fires at 14 and 14 + 3 = 17; the next would be at
  // 20, past the loop.
  for (int f = 1; f < 20; f++) EXPECT_EQ(moves[f], f == 14 || f == 17) << f;
  // Left from column 0 wraps in the row; up from row 0 to the last row.
  cursor = 16;
  // Rows are 16 cells wide, so 16 is column 0 of row 1 and Left wraps to 31. Up then gives 15, and
  // from the top row 15 + 4 * 16 = 79, the last of the 80 cells.
  key(UI_LEFT);
  EXPECT_EQ(cursor, 31);
  key(UI_UP);
  EXPECT_EQ(cursor, 15);
  key(UI_UP);
  EXPECT_EQ(cursor, 79);
  *ACTword(g, UIG_STATE / 4) = 102;
  frames(1);
  EXPECT_FALSE(live(g));
}

// Picks the record at cell a and drops it at cell b.
void swapCells(Ui& t, ActRecord* g, int a, int b) {
  *ACTword(g, 668 / 4) = uint32_t(a);
  // The first Z picks up what lies under the cursor and the second puts it down. The cursor word
  // is set directly, so no movement keys or repeat timing come into it.
  t.key(UI_Z);
  *ACTword(g, 668 / 4) = uint32_t(b);
  t.key(UI_Z);
}

TEST_F(Ui, TradeBuysAndSettles) {
  // The item costs 100, so the first purse covers it and the second doesn't.
  for (int gold : {150, 50}) {
    for (int i = 0; i < 16; i++) ITMclear(i);
    ITMaddGold(gold);
    ItemRecord* shop = reinterpret_cast<ItemRecord*>(&gv(ITM_SHOP));
    std::memset(shop, 0, 32 * sizeof(ItemRecord));
    ITMdecode(0x101, &shop[0]);
    ActRecord* g = UItrade();
    frames(1);
    // Cells 0 to 31 are the player's and the shop's stock begins at 32, so this moves shop[0] into
    // bag record 1.
    swapCells(*this, g, 32, 1);
    frames(1);
    // The running balance is negative when the player owes money.
    EXPECT_EQ(int32_t(*ACTword(g, 708 / 4)), -100);
    key(UI_X);
    EXPECT_EQ(*ACTword(g, UIG_STATE / 4), 99u);
    // Result 1 means the gold covers the balance and 2 that it falls short. With nothing to
    // settle, X gives 0, as the later tests show.
    EXPECT_EQ(*ACTword(g, UIG_RESULT / 4), gold == 150 ? 1u : 2u);
    frames(1);
    if (gold == 150) {
      *ACTword(g, UIG_STATE / 4) = 101;
      // State 101 carries the trade out: 150 - 100 leaves 50 gold, and variable 58 receives the
      // amount.
      frames(1);
      EXPECT_EQ(ITMgoldTotal(), 50u);
      EXPECT_EQ(ITMrecord(1)->code, 0x101u);
      EXPECT_EQ(shop[0].code, 0x101u);  // the stock keeps its item
      EXPECT_EQ(gv(58), 100);
    } else {
      *ACTword(g, UIG_STATE / 4) = 102;
      // State 102 abandons the trade: the bought item leaves the bag again and the gold is
      // untouched.
      frames(1);
      EXPECT_EQ(ITMrecord(1)->code, 0u);
      EXPECT_EQ(ITMgoldTotal(), 50u);
    }
    EXPECT_FALSE(live(g));
  }
}

TEST_F(Ui, RepairChargesTheFormulaAndMends) {
  ITMaddGold(100);
  put(3, 0x101);  // value 100 at half durability: (100 - 50) / 2
  ActRecord* g = UIrepair();
  frames(1);
  swapCells(*this, g, 3, 40);
  frames(1);
  EXPECT_EQ(int32_t(*ACTword(g, 708 / 4)), -25);
  key(UI_X);
  EXPECT_EQ(*ACTword(g, UIG_RESULT / 4), 1u);
  frames(1);
  // Once X has been accepted the same word holds the price as a positive amount, 25 where it was
  // -25.
  EXPECT_EQ(int32_t(*ACTword(g, 708 / 4)), 25);
  *ACTword(g, UIG_STATE / 4) = 100;
  // Repair is carried out by state 100, where the trade test uses 101. The price leaves 100 - 25 =
  // 75 gold.
  frames(1);
  EXPECT_EQ(ITMgoldTotal(), 75u);
  EXPECT_EQ(ITMrecord(3)->dur, ITMrecord(3)->maxDur);
  EXPECT_EQ(gv(58), 25);
}

TEST_F(Ui, PicksAreCancelledByFlagsAndSlotsRestored) {
  put(0, 0x101);
  ITMrecord(0)->flags |= 16;  // cannot be stored
  gv(GV_EQUIP_SLOTS) = 0;
  ActRecord* g = UIstorage();
  frames(1);
  // Cell 40 is on the storage side, so the flag refuses the drop. The record returns to cell 0 and
  // the slot that named it is restored.
  swapCells(*this, g, 0, 40);
  EXPECT_EQ(ITMrecord(0)->code, 0x101u);
  EXPECT_EQ(gv(GV_EQUIP_SLOTS), 0);
  swapCells(*this, g, 0, 5);  // inside the player's side: swapped, slot emptied
  EXPECT_EQ(ITMrecord(5)->code, 0x101u);
  EXPECT_EQ(gv(GV_EQUIP_SLOTS), -1);
  key(UI_X);
  EXPECT_EQ(*ACTword(g, UIG_RESULT / 4), 0u);
  *ACTword(g, UIG_STATE / 4) = 102;
  frames(1);

  // A trade closed without settling gives the slots back.
  gv(GV_EQUIP_SLOTS) = 5;
  g = UItrade();
  frames(1);
  // Moving the equipped record empties its slot at once. State 102 must then undo both changes,
  // putting the record back in cell 5 and the slot back to 5.
  swapCells(*this, g, 5, 6);
  EXPECT_EQ(gv(GV_EQUIP_SLOTS), -1);
  key(UI_X);
  *ACTword(g, UIG_STATE / 4) = 102;
  frames(1);
  EXPECT_EQ(gv(GV_EQUIP_SLOTS), 5);
  EXPECT_EQ(ITMrecord(5)->code, 0x101u);
}

TEST_F(Ui, ChoiceListAnswersTheParent) {
  const uint8_t text[] = {3, 'a', 0, 'b', 0, 'c', 0};
  struct Case {
    uint16_t keys[3];
    int32_t answer;
  } cases[] = {{{UI_Z, 0, 0}, 0}, {{UI_DOWN, UI_Z, 0}, 1}, {{UI_UP, UI_ENTER, 0}, 2}, {{UI_DOWN, UI_X, 0}, 0}};
  // The third case shows that Up on the first line wraps to the last, giving 2. In the fourth, X
  // answers 0 although the cursor stands on 1.
  for (const Case& c : cases) {
    ActRecord* parent = ACTcreate(cmdtest::idle, 0);
    ActRecord* w = UIchoiceList(text, sizeof text);
    ASSERT_NE(w, nullptr);
    w->parent = ACTaddr(parent);
    *ACTword(w, UI_BITS / 4) = 0x30;
    // One of the window's two bits is already set. Closing computes (0x10 | 0x30) ^ 0x30 = 0, so
    // that earlier bit is cleared as well.
    actFreezeMask = 0x10;
    *ACTword(parent, UI_ANSWER / 4) = uint32_t(-1);
    for (uint16_t k : c.keys) {
      if (!k) break;
      frames(5);
      key(k);
    }
    EXPECT_EQ(int32_t(*ACTword(parent, UI_ANSWER / 4)), c.answer);
    EXPECT_FALSE(live(w));
    EXPECT_EQ(actFreezeMask, 0u);  // (mask | bits) ^ bits, the bit set before too
    ACTdelete(parent);
  }
  // The count promises two texts but the second has no terminator within the given size, so no
  // window is made.
  const uint8_t cut[] = {2, 'a', 0, 'b'};
  EXPECT_EQ(UIchoiceList(cut, sizeof cut), nullptr);
}

}  // namespace

namespace {

struct Icon {
  int32_t x, y, depth, blend;
  Fixed16 scale;
};

// The ring icons drawn this frame, by their cel.
std::map<int, Icon> ringIcons() {
  // Keyed by cel, so two icons with the same picture would fall into one entry. The test therefore
  // uses three items with different icons.
  std::map<int, Icon> out;
  uitest::eachActor([&](ActRecord* r) {
    if (r->attr == 0x4070002 && (r->chr >> 16) == UI_ICONS && *ACTword(r, 132) == 0)
      out[int(r->chr & 0xFFFF)] = Icon{r->scrX, r->scrY, r->depth, r->blend, r->scaleX};
  });
  return out;
}

// Works out where entry i of n should be drawn. c is the opening counter, 1 to 12, and k the
// turning counter, 7 down to 1. A full circle is 65536, so at c = 12 entry 0 sits at 0x4000, the
// front: x 320 and y 200 + 3 * 12 = 236. While c is smaller the ring is nearer its centre and
// rotated by 0x1000 for each step still to go.
Icon expected(int i, int n, int32_t c, int state, int32_t k, int dir) {
  uint32_t a = uint32_t(i * 65536 / n + 0x4000 + (12 - c) * 0x1000);
  // Shifts the ring towards the neighbouring entry. At k = 7 the shift is zero; at k = 1 it is six
  // sevenths of the gap between entries, and the next frame rests on the new entry.
  if (state == 3) a += uint32_t((-65536 / n) * (7 - k) / 7 * dir);
  a &= 0xFFFF;
  int32_t cs = MTHcos(a), sn = MTHsin(a);
  Fixed16 scale = 0x10000;
  // The front icon is enlarged, reaching 1.5 times at c = 12. In a turn it shrinks from 1.5 as k
  // falls, while the neighbour coming forward grows by the same steps.
  if (i == 0) scale = state == 3 ? 0x10000 + k * 0x10000 / 14 : 0x10000 + c * 0x10000 / 24;
  else if (state == 3 && i == (dir < 0 ? n - 1 : 1)) scale = 0x10000 + (7 - k) * 0x10000 / 14;
  return Icon{(320 << 16) + cs * 5 * c, (200 << 16) + sn * 3 * c, sn / 256 * 5 * c + 0x7FFE0000,
              ((sn + 65536) / 256) / 4 + 128, scale};
}

TEST_F(Ui, RingIconsByStateAndCounter) {
  ActRecord* p = player();
  put(0, 0x101), put(1, 0x102), put(2, 0x103);
  gv(72) = 0;
  ActRecord* m = UIringMenu();
  m->scrX = 320 << 16, m->scrY = 200 << 16;
  m->parent = ACTaddr(p);
  frames(2);
  const int cels[3] = {40, 41, 42};
  // A failed ASSERT in here leaves only this lambda; the test goes on with the next frame's check.
  auto check = [&](int state, int32_t c, int32_t k, int dir) {
    std::map<int, Icon> icons = ringIcons();
    ASSERT_EQ(icons.size(), 3u) << state << " " << c << " " << k;
    for (int i = 0; i < 3; i++) {
      Icon e = expected(i, 3, c, state, k, dir), got = icons[cels[i]];
      EXPECT_EQ(got.x, e.x) << state << " c " << c << " k " << k << " icon " << i;
      EXPECT_EQ(got.y, e.y) << i;
      EXPECT_EQ(got.depth, e.depth) << i;
      EXPECT_EQ(got.blend, e.blend) << i;
      EXPECT_EQ(got.scale, e.scale) << i;
    }
  };
  for (int32_t c = 1; c <= 12; c++) {
    frames(1);
    check(2, c, 0, 0);
  }
  key(0, UI_RIGHT);  // turning by +1: k from 7 down
  check(3, 12, 7, 1);
  for (int32_t k = 6; k >= 1; k--) {
    frames(1);
    check(3, 12, k, 1);
  }
  frames(1);
  EXPECT_EQ(*ACTword(m, UI_STATE / 4), 2u);
  EXPECT_EQ(*ACTword(m, 668 / 4), 1u);  // the cursor moved one on
}

TEST_F(Ui, RingCountersRow) {
  ActRecord* p = player();
  gv(159) = 1, gv(158) = 5;  // counters 0 and 2 of map record 1
  gv(128 + 3) = 7, gv(128 + 5) = 42;
  openRing(*this, p);
  std::vector<std::tuple<int, int32_t, int32_t>> got;
  uitest::eachActor([&](ActRecord* r) {
    // Picks the counter sprites out of everything drawn by their depth and by lying at x 544 or
    // beyond.
    if (r->depth == 0x7FFEFFFF && (r->scrX >> 16) >= 544)
      got.emplace_back(int(r->chr & 0xFFFF), r->scrX >> 16, r->scrY >> 16);
  });
  // Sorted by cel, so the comparison doesn't depend on the order in which the actors are visited.
  // A digit d is cel 128 + d, and numbers end at x 576: 42 takes 568 and 576, while 7 takes 576
  // alone.
  std::sort(got.begin(), got.end());
  std::vector<std::tuple<int, int32_t, int32_t>> want = {
      {58, 544, 16}, {60, 544, 40}, {128 + 2, 576, 40}, {128 + 4, 568, 40}, {128 + 7, 576, 16}};
  EXPECT_EQ(got, want);
}

}  // namespace

namespace {

TEST(UiLines, StatAndPriceLines) {
  struct Case {
    uint32_t code;
    uint8_t attack;
    uint16_t maxDur, dur, value;
    const char* stat;  // null: no line
  } stats[] = {
      {0x101, 12, 500, 250, 0, " AT 12       DUR 25/50"},
      {0x2FF, 3, 0xFFFF, 10, 0, " AT  3       DUR --/--"},
      {0x301, 3, 100, 0xFFFF, 0, " AT  3       DUR --/--"},
      {0x401, 0, 300, 100, 0, "             DUR 10/30"},
      {0x4FF, 0, 0xFFFF, 100, 0, "             DUR --/--"},
      {0x501, 8, 200, 200, 0, " AC  8       DUR 20/20"},
      {0x5FF, 8, 0xFFFF, 1, 0, " AC  8       DUR --/--"},
      {0x701, 0, 0, 0, 0, "                      "},
      {0x802, 0, 9, 4, 0, "            LEFT  4/ 9"},
      {0x806, 0, 9, 4, 0, nullptr},
      {0x900, 0, 0, 0, 1500, "             1500 GOLD"},
      {0x6FF, 0, 0, 0, 0, nullptr},
  };
  // Durability is shown in tenths, so 250 of 500 reads 25/50, but 0x802 shows its 4/ 9 unscaled.
  // 0xFFFF in either the current or the maximum value gives dashes for both.
  for (const Case& c : stats) {
    ItemRecord r{};
    r.code = c.code, r.attack = c.attack, r.maxDur = c.maxDur, r.dur = c.dur, r.value = c.value;
    char line[64] = "";
    EXPECT_EQ(UIitemStatLine(&r, line, sizeof line), c.stat != nullptr) << std::hex << c.code;
    if (c.stat) { EXPECT_STREQ(line, c.stat) << std::hex << c.code; }
  }
  struct Price {
    int mode;
    uint8_t flags;
    const char* line;
  } prices[] = {
      {0, 0, " "},
      {1, 0, "買取り価格     123 GOLD"},
      {1, 1, "買い取り不可"},
      {2, 1, "販売価格       123 GOLD"},
      {3, 0, "修理価格       123 GOLD"},
  };
  // Flag 1 bars only selling: mode 1 then shows the refusal instead of a price, while mode 2 shows
  // the price even with the flag set.
  for (const Price& p : prices) {
    ItemRecord r{};
    r.code = 0x101, r.price = 123, r.flags = p.flags;
    char line[64];
    UIitemPriceLine(&r, p.mode, line, sizeof line);
    EXPECT_STREQ(line, p.line) << p.mode;
  }
}

}  // namespace

namespace {

TEST_F(Ui, ArrangeMarksMovesBySplit16AndTradeRefusesUnsellable) {
  put(0, 0x101);
  ActRecord* g = UIarrange();
  frames(1);
  // The split is at cell 16, so going from 0 to 20 crosses it and sets the moved mark in word 700.
  swapCells(*this, g, 0, 20);  // bag to pack
  frames(1);
  EXPECT_EQ(*ACTword(g, 700 / 4), 1u);
  EXPECT_EQ(ITMrecord(20)->code, 0x101u);
  key(UI_X);
  EXPECT_EQ(*ACTword(g, UIG_RESULT / 4), 0u);
  *ACTword(g, UIG_STATE / 4) = 102;
  frames(1);

  ITMrecord(20)->flags |= 1;  // cannot be sold
  g = UItrade();
  frames(1);
  // The shop's side starts at 32, so this would be a sale. The flag refuses it, the balance stays
  // 0 and X has nothing to settle.
  swapCells(*this, g, 20, 40);
  frames(1);
  EXPECT_EQ(int32_t(*ACTword(g, 708 / 4)), 0);
  key(UI_X);
  EXPECT_EQ(*ACTword(g, UIG_RESULT / 4), 0u);
  *ACTword(g, UIG_STATE / 4) = 102;
  frames(1);
}

TEST_F(Ui, ChoiceListsDeletedByOthersFreeTheirTexts) {
  const uint8_t text[] = {1, 'a', 0};
  for (int round = 0; round < 6; round++) {
    ASSERT_NE(UIchoiceList(text, sizeof text), nullptr) << round;
    // Deletes the list from outside, without any key or answer. Its text cells must be freed on
    // this path too, or a later round would find none left and get null.
    ACTfreeLists(5, 6);
  }
}

}  // namespace
