// The item commands and the item rolls and names: the shop stock and its sort, item
// queries, names into the command text and their printing, drops by the random draw,
// gold, the linked actor's record; the loot level, shop and drop equipment.
#include "fernel2/field/cmditm.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "fernel2/field/cmdtesting.h"
#include "fernel2/field/gmstate.h"
#include "fernel2/gfx/msq.h"

namespace {

using cmdtest::word;

const char* kItems =
    "fixed 0x101 icon=1 maxdur=300 dur=10 value=40 name=Sword\n"
    "fixed 0x200 icon=3 maxdur=400 dur=5 value=50 name=\x8C\x95\n"  // a Shift-JIS name
    "fixed 0x802 icon=7 flags=8 maxdur=9 dur=2 name=Bomb\n"
    "fixed 0x806 icon=8 flags=8 maxdur=9 dur=2 name=Staff\n"
    "fixed 0x900 icon=9 name=Gold\nfixed 0x901 icon=10 name=Potion\nfixed 0x902 icon=11 name=Ether\n"
    "fixed 0x904 icon=12 name=Charge\n"
    "base 1 0 attack=5 maxdur=100 value=10 name=Blade\nbase 1 1 attack=6 maxdur=100 value=10 name=Axe\n"
    "prefix 0 0 name=\nprefix 2 0 name=Fire\nprefix 2 1 name=Blaze\nsuffix 3 1 name=OfDoom\n";

struct CmdItm : cmdtest::Field {
  CmdItm() {
    items(kItems);
    cmdRollStock = ITMrollStock;
    std::memset(cmdText, 0, sizeof cmdText);
  }
  ~CmdItm() override { cmdRollStock = ITMrollStock; }
  ItemRecord* stock(int i) { return reinterpret_cast<ItemRecord*>(&gsqGame.vars[ITM_SHOP + 8 * i]); }
};

std::vector<uint32_t> gCodes;
size_t gNext;
uint32_t hook() { return gNext < gCodes.size() ? gCodes[gNext++] : 0; }

TEST_F(CmdItm, TheShopStockIsRolledSortedAndBounded) {
  // The rolled codes sort the records: generated equipment after the fixed items.
  gCodes = {0x80101234, 0x101, 0x200}, gNext = 0;
  cmdRollStock = hook;
  run("label 0\nshopStock 1 3\nop 0x40 3\n");
  EXPECT_EQ(stock(0)->code, 0x101u);
  EXPECT_EQ(stock(1)->code, 0x200u);
  EXPECT_EQ(stock(2)->code, 0x1FFu);
  EXPECT_EQ(stock(2)->kind, 0x10);
  for (int i = 0; i < 3; i++) EXPECT_EQ(stock(i)->dur, stock(i)->maxDur) << i;

  // Rolls of 0 are drawn again; ten thousand of them leave the record empty.
  gCodes = {0, 0, 0x101}, gNext = 0;
  run("label 0\nshopStock 1 2\nop 0x40 3\n");
  EXPECT_EQ(gNext, 3u);
  EXPECT_EQ(stock(0)->code, 0u);  // the empty record sorts first
  EXPECT_EQ(stock(1)->code, 0x101u);
  EXPECT_EQ(stock(2)->code, 0x1FFu);  // records from count on keep theirs

  // At most the 96 records of the stock; op 0 clears them all; other ops nothing.
  gCodes.assign(200, 0x101), gNext = 0;
  GSQsetVar(ITM_SHOP + 96 * 8, 77);
  run("label 0\nshopStock 1 200\nop 0x40 3\n");
  EXPECT_EQ(gNext, 96u);
  EXPECT_EQ(stock(95)->code, 0x101u);
  EXPECT_EQ(var(ITM_SHOP + 96 * 8), 77);
  run("label 0\nshopStock 2 5\nop 0x40 3\n");
  EXPECT_EQ(stock(95)->code, 0x101u);
  run("label 0\nshopStock 0 0\nop 0x40 3\n");
  for (int i = 0; i < 96; i++) ASSERT_EQ(stock(i)->code, 0u) << i;
  EXPECT_EQ(var(ITM_SHOP + 96 * 8), 77);
}

TEST_F(CmdItm, ItemQueriesAndTheBag) {
  ITMdecode(0x101, ITMrecord(0));
  ITMdecode(0x200, ITMrecord(20));
  ITMdecode(0x802, ITMrecord(40));
  for (int s = 0; s < 4; s++) GSQsetVar(GV_EQUIP_SLOTS + s, s == 1 ? 0 : -1);
  struct Case {
    const char* src;
    int32_t result;
  };
  const Case cases[] = {
      {"itemQuery 0 0x101", 1}, {"itemQuery 0 0x200", 0}, {"itemQuery 1 0x200", 1}, {"itemQuery 1 0x802", 0},
      {"itemQuery 2 0x802", 1}, {"itemQuery 2 0x101", 0}, {"itemQuery 6 0x101", 1}, {"itemQuery 6 0x200", 0},
      {"bagFull", 0},           {"itemQuery 5 0x901", 0}, {"itemQuery 4 100", 0},   {"itemQuery 4 181", 9},
  };
  for (const Case& c : cases) {
    SqAsm a;
    std::string err;
    // The actor yields before it ends, so that its words can be read.
    ASSERT_TRUE(SQassemble(std::string("label 0\n") + c.src + "\nop 0x40 1\nop 0x40 3\n", a, &err)) << err;
    ActRecord* r = start(a);
    r->result = 9;
    word(r, 100) = 0x902;
    frames(1);
    EXPECT_EQ(r->result, c.result) << c.src;
  }
  EXPECT_GE(ITMfind32(0x901), 0);
  EXPECT_GE(ITMfindInBag(0x902), 0);

  // Taking the equipped item back: its record cleared, its slot emptied.
  run("label 0\nitemQuery 8 0x101\nitemQuery 8 0x777\nop 0x40 3\n");
  EXPECT_EQ(ITMrecord(0)->code, 0u);
  EXPECT_EQ(var(GV_EQUIP_SLOTS + 1), -1);
  EXPECT_EQ(ITMrecord(20)->code, 0x200u);

  for (int i = 0; i < 16; i++) ITMdecode(0x901, ITMrecord(i));
  ActRecord* r = run("label 0\nbagFull\nop 0x40 1\n");
  EXPECT_EQ(r->result, 1);
}

TEST_F(CmdItm, NamesIntoTheCommandTextAndItsPrint) {
  struct Case {
    int op;
    uint32_t code;  // the held record's code; bytes 6-8 from a generated code
    const char* name;
  };
  const Case cases[] = {
      {0, 0x101, "Sword"},       {0, 0x80101019, "FireBladeOfDoom"}, {1, 0x80110000, "Axe"},
      {0, 0x80111100, "BlazeAxe"}, {2, 0x101, ""},
  };
  for (const Case& c : cases) {
    std::strcpy(cmdText, "old");
    SqAsm a;
    std::string err;
    ASSERT_TRUE(SQassemble("label 0\nitemName " + std::to_string(c.op) + "\nop 0x40 3\n", a, &err)) << err;
    ActRecord* r = start(a);
    ItemRecord rec{};
    rec.code = c.code;
    if (c.code & 0x80000000) {
      rec.code = 0x1FF;
      rec.kind = uint8_t(c.code >> 16), rec.prefix = uint8_t(c.code >> 8), rec.suffix = uint8_t(c.code);
    }
    std::memcpy(r->stats, &rec, sizeof rec);
    frames(1);
    EXPECT_STREQ(cmdText, c.name) << c.op << " " << std::hex << c.code;
  }
  // The state lists the text in UTF-8.
  std::strcpy(cmdText, "\x8C\x95 \"a\"");
  EXPECT_NE(GMglobalLines().find(reinterpret_cast<const char*>(u8"cmdText = \"剣 \\\"a\\\"\"\n")), std::string::npos);

  // Names join inside the buffer given.
  char small[6] = {};
  ITMgeneratedName(0x80101019, small, sizeof small);
  EXPECT_STREQ(small, "FireB");
  char one[1] = {'x'};
  ITMgeneratedName(0x101, one, 0);
  EXPECT_EQ(one[0], 'x');

  // The print draws the text at the actor's cursor.
  ASSERT_EQ(MSQinitGame(), 1);
  std::strcpy(cmdText, "Sword@@");
  SqAsm a;
  std::string err;
  ASSERT_TRUE(SQassemble("label 0\nprintItemName\nop 0x40 1\n", a, &err));
  ActRecord* r = start(a);
  r->msg[MSQ_CURX] = 10;
  frames(1);
  EXPECT_GT(r->msg[MSQ_CURX], 20u);
  MSQreleaseFonts();
}

// A seed after which UTLrand(32) gives r.
uint32_t seedFor(uint32_t r) {
  for (uint32_t s = 1;; s++) {
    UTLsrand(s);
    if (UTLrand(32) == r) return s;
  }
}

TEST_F(CmdItm, DropsByTheRandomDrawAndWhatIsHeld) {
  struct Case {
    int op;
    int r;  // UTLrand(32) of op 0
    bool hold;  // 0x802 and 0x806 held
    uint32_t code;  // 0: nothing dropped
    uint32_t low, high;  // the amount
  };
  const Case cases[] = {
      {0, 2, false, 0x900, 1, 3},  {0, 15, false, 0x901, 2, 4}, {0, 16, false, 0x902, 2, 4},
      {0, 17, false, 0, 0, 0},     {0, 17, true, 0x904, 1, 2},  {0, 31, false, 0, 0, 0},
      {0, 31, true, 0x802, 2, 4},  {0, 20, true, 0, 0, 0},      {1, 0, false, 0x900, 1, 3},
      {2, 0, false, 0x901, 4, 7},  {3, 0, false, 0, 0, 0},      {3, 0, true, 0x802, 2, 4},
      {4, 0, false, 0x902, 4, 7},  {5, 0, false, 0, 0, 0},      {5, 0, true, 0x904, 1, 2},
      {6, 0, true, 0, 0, 0},
  };
  for (const Case& c : cases) {
    ITMclear(30), ITMclear(31);
    if (c.hold) ITMdecode(0x802, ITMrecord(30)), ITMdecode(0x806, ITMrecord(31));
    SqAsm a;
    std::string err;
    ASSERT_TRUE(SQassemble("label 0\ndropItems " + std::to_string(c.op) + "\nop 0x40 1\nop 0x40 3\n", a, &err));
    ActRecord* r = startIn(a, 7);  // after the drop's list, so that it has not moved yet
    r->pos[0] = 100 << 16, r->pos[1] = 50 << 16, r->pos[2] = 8 << 16;
    r->linked = 0x1234;
    UTLsrand(seedFor(uint32_t(c.r)));
    frames(1);
    if (!c.code) {
      EXPECT_EQ(r->linked, 0x1234u) << c.op << " " << c.r;
      continue;
    }
    auto* d = static_cast<ActRecord*>(ACTrecord(r->linked));
    ASSERT_TRUE(d && ACTisLive(d)) << c.op << " " << c.r;
    EXPECT_EQ(d->stats[0], c.code);
    EXPECT_EQ(d->pos[2], 56 << 16);
    EXPECT_EQ(d->vel[2], 4 << 16);
    EXPECT_EQ(d->vel[0] % 512, 0);
    uint32_t amount = d->stats[7] & 0xFFFF;
    EXPECT_GE(amount, c.low) << c.op << " " << c.r;
    EXPECT_LE(amount, c.high) << c.op << " " << c.r;
    ACTdelete(d);
  }
}

TEST_F(CmdItm, GoldAndTheLinkedActorsItemRecord) {
  ActRecord* r = run("label 0\naddGold 0 120\nop 0x40 3\n");
  EXPECT_EQ(ITMgoldTotal(), 120u);
  SqAsm a;
  std::string err;
  ASSERT_TRUE(SQassemble("label 0\naddGold 1 0\nop 0x40 3\n", a, &err));
  r = start(a);
  r->result = 30;  // op 1 adds the result
  frames(1);
  EXPECT_EQ(ITMgoldTotal(), 150u);

  struct Case {
    int field;
    int at, width;  // the bytes written; width 0 none
  };
  const Case cases[] = {{0, 0, 4},  {1, 4, 2},   {2, 6, 1},   {7, 11, 1},  {8, 12, 2},  {9, 14, 2},
                        {10, 16, 2}, {11, 18, 1}, {12, 20, 4}, {13, 24, 2}, {14, 26, 2}, {15, 28, 2},
                        {16, 0, 0}};
  ActRecord* target = ACTcreate(cmdtest::idle, 3);
  for (const Case& c : cases) {
    std::memset(target->stats, 0xEE, 32);
    a = SqAsm();
    ASSERT_TRUE(SQassemble("label 0\nsetLinkedItem " + std::to_string(c.field) + " 0x44332211\nop 0x40 3\n", a, &err))
        << err;
    r = start(a);
    r->linked = ACTaddr(target);
    frames(1);
    const uint8_t* b = reinterpret_cast<const uint8_t*>(target->stats);
    for (int i = 0; i < 32; i++) {
      bool in = i >= c.at && i < c.at + c.width;
      EXPECT_EQ(b[i], in ? 0x11 * (i - c.at + 1) : 0xEE)
          << c.field << " byte " << i;
    }
  }
  // A link naming no live actor: only the step.
  ACTdelete(target);
  GSQsetVar(1, 0);
  a = SqAsm();
  ASSERT_TRUE(SQassemble("label 0\nsetLinkedItem 0 5\nop 0x40 0 1\nop 0x40 3\n", a, &err));
  r = start(a);
  r->linked = ACTaddr(target);
  frames(1);
  EXPECT_EQ(var(1), 1);
}

// Item tables whose classes 1-6 unlock types 0-3 at any level, no affixes.
const char* kRollItems =
    "unlock 16 0\nunlock 17 0\nunlock 18 0\nunlock 19 0\nunlock 32 0\nunlock 33 0\nunlock 34 0\nunlock 35 0\n"
    "unlock 48 0\nunlock 49 0\nunlock 50 0\nunlock 51 0\nunlock 64 0\nunlock 65 0\nunlock 66 0\nunlock 67 0\n"
    "unlock 80 0\nunlock 81 0\nunlock 82 0\nunlock 83 0\nunlock 96 0\nunlock 97 0\nunlock 98 0\nunlock 99 0\n";

TEST_F(CmdItm, TheLootLevelsCaps) {
  struct Case {
    int32_t kills, level, bonus;
    int64_t L;
  };
  const Case cases[] = {{70000, 3, 0, 65535}, {10, 2, 0, 138},       {100, 1, 5, 169},
                        {-2, 1, 0, 65535},    {65535, 0, -35, 65500}, {0, 2000, 0, 65535}};
  for (const Case& c : cases) {
    GSQsetVar(GV_KILLS, c.kills), GSQsetVar(GV_LEVEL, c.level);
    EXPECT_EQ(ITMlootLevel(c.bonus), c.L) << c.kills << " " << c.level << " " << c.bonus;
  }
}

TEST_F(CmdItm, ShopEquipmentOfFourTypesIsOnlyTypesOneAndThree) {
  items(kRollItems);
  GSQsetVar(GV_KILLS, 0), GSQsetVar(GV_LEVEL, 0);
  std::set<uint32_t> types, classes;
  int made = 0;
  for (int i = 0; i < 3000; i++) {
    uint32_t code = ITMrollStock();
    if (!code) continue;
    made++;
    types.insert((code >> 16) & 15), classes.insert((code >> 20) & 15);
    EXPECT_EQ(code & 0xFFFF, 0u);
  }
  EXPECT_GT(made, 100);
  EXPECT_EQ(types, (std::set<uint32_t>{1, 3}));
  EXPECT_EQ(classes, (std::set<uint32_t>{1, 2, 3, 4, 5, 6}));

  // Nothing unlocked at the level: every roll fails.
  items(std::string(kRollItems) + "unlock 16 500\n");
  for (int i = 0; i < 200; i++) {
    uint32_t code = ITMrollStock();
    EXPECT_NE((code >> 20) & 15, 1u) << std::hex << code;
  }
}

TEST_F(CmdItm, DropEquipmentWithAffixesBelowTheLevel) {
  // Class 1: two types; prefixes 2 (two levels below L) and suffix 3 (one level).
  items(std::string(kItems) +
        "unlock 16 0\nunlock 17 0\nmask 1 0x4 0x8\nunlock 272 0\nunlock 273 50\nunlock 274 500\n"
        "unlock 536 0\nunlock 537 500\nreject 2 255\nreject 3 255\nreject 4 255\nreject 5 255\nreject 6 255\n");
  GSQsetVar(GV_KILLS, 0), GSQsetVar(GV_LEVEL, 1);  // L = 64
  std::set<uint32_t> prefixes, suffixes;
  int made = 0;
  for (int i = 0; i < 3000; i++) {
    uint32_t code = ITMrollDrop(0);
    if (!code) continue;
    made++;
    EXPECT_EQ((code >> 20) & 15, 1u);
    EXPECT_LT((code >> 16) & 15, 2u);
    prefixes.insert((code >> 8) & 0xFF), suffixes.insert(code & 0xFF);
  }
  EXPECT_GT(made, 50);
  // Levels below m only (the generator's low bit decides the level here).
  const std::set<uint32_t> allowedPrefixes{0, 2 << 3, 2 << 3 | 1};
  for (uint32_t p : prefixes) EXPECT_TRUE(allowedPrefixes.count(p)) << p;
  EXPECT_GE(prefixes.size(), 2u);
  EXPECT_EQ(suffixes, (std::set<uint32_t>{0, 3 << 3}));

  // The loot drop makes a dropped item of the code, or nothing.
  int dropped = 0;
  for (int i = 0; i < 200; i++) {
    uint32_t seed = utlSeed;
    uint32_t code = ITMrollDrop(0);
    utlSeed = seed;
    ActRecord* d = ITMdropLoot();
    EXPECT_EQ(d != nullptr, code != 0);
    if (!d) continue;
    dropped++;
    EXPECT_EQ(d->stats[0], 0x1FFu);
    EXPECT_EQ(*ACTword(d, ITM_DELAY), 20u);
    ACTdelete(d);
  }
  EXPECT_GT(dropped, 0);

  // The object control's drop roll drops what it makes, at the actor.
  int linked = 0;
  for (int i = 0; i < 50; i++) {
    SqAsm a;
    std::string err;
    ASSERT_TRUE(SQassemble("label 0\nobjectControl 53 0\nop 0x40 1\nop 0x40 3\n", a, &err)) << err;
    ActRecord* r = startIn(a, 7);
    r->pos[2] = 16 << 16;
    r->linked = 0;
    frames(1);
    auto* d = static_cast<ActRecord*>(ACTrecord(r->linked));
    if (!d) continue;
    linked++;
    EXPECT_EQ(d->stats[0], 0x1FFu);
    EXPECT_EQ(d->pos[2], 64 << 16);
    ACTdelete(d);
  }
  EXPECT_GT(linked, 0);
}

}  // namespace
