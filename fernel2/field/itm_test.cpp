// Decoding item codes from a small written "item.sq": fixed records, generated
// equipment from base, prefix and suffix, the enchantments on the record, and
// look-ups that leave the file.
#include "fernel2/field/itm.h"

#include <gtest/gtest.h>

#include "engine/gsq.h"
#include "engine/act.h"
#include "fernel2/gfx/gfxtesting.h"
#include "fernel2/gfx/gsqslot.h"
#include "fernel2/gfx/utl.h"
#include "platform/debug.h"
#include "platform/testing.h"
#include "tools/writers/itemwriter.h"

namespace {

// The fixture for the item tests: load builds an item.sq image from a spec and puts it in the data
// slot the decoder reads, and the destructor empties the slots so no test sees another's items.
struct Itm : ::testing::Test {
  plat::Sandbox sb;
  void load(const ItemSqSpec& spec) {
    std::vector<uint8_t> sq = ITMWbuild(spec);
    ASSERT_EQ(GSQsetSlotData(ITM_DATA_SLOT, "item.sq", sq.data(), uint32_t(sq.size())), 1);
  }
  ~Itm() override { GSQfreeSlots(); }
};

TEST_F(Itm, FixedAndGeneratedRecords) {
  ItemSqSpec spec;
  ItemRecord potion{};
  // An enchantment byte holds its kind in bits 3 and up and its level in the low three bits. 16 |
  // 3 is kind 2, level 3, which the test expects as element 2 x 16 + 3 = 35.
  potion.code = 0x901, potion.icon = 9, potion.value = 30, potion.ench[0] = 16 | 3;
  spec.fixed[0x901] = potion;
  spec.fixedNames[0x901] = "Potion";
  spec.bases[1 << 4 | 2] = ItemSqBase{40, 12, 32 | 3, 500, 100, "Sword", ""};       // attack +20 %
  spec.bases[5 << 4 | 0] = ItemSqBase{10, 0, 0, 0xFFFF, 50, "Mail", ""};
  spec.prefixes[0] = ItemSqAffix{0, 0, "", ""};
  spec.prefixes[2 << 3 | 1] = ItemSqAffix{8 | 4, 25, "Hot", ""};                  // fire, level 4
  spec.suffixes[3 << 3 | 2] = ItemSqAffix{8 | 2, 10, "of Iron", ""};              // durability +50 %
  spec.suffixes[4 << 3 | 0] = ItemSqAffix{32 | 1, 5, "of Haste", ""};             // wait -(-1)
  load(spec);

  ItemRecord r;
  ITMdecode(0x901, &r);
  EXPECT_EQ(r.code, 0x901u);
  EXPECT_EQ(r.icon, 9);
  EXPECT_EQ(r.value, 30);
  EXPECT_EQ(r.element, 32 + 3);
  EXPECT_EQ(r.elementCopy, 32 + 3);
  EXPECT_EQ(r.icon, 9);  // fixed: no icon step

  UTLsrand(5);
  // Bit 31 marks a generated code; the class is at bit 20, the base's number at bit 16, the prefix
  // byte at bit 8 and the suffix in the low byte. Here that is 0x8012111A: class 1, base 2, prefix
  // 0x11, suffix 0x1A.
  uint32_t code = 0x80000000u | 1u << 20 | 2u << 16 | (2u << 3 | 1) << 8 | (3u << 3 | 2);
  ITMdecode(code, &r);
  // A generated record keeps only its class in code, with 0xFF below it; kind, prefix and suffix
  // hold the rest of the generated code.
  EXPECT_EQ(r.code, 0x1FFu);
  EXPECT_EQ(r.kind, 0x12);
  EXPECT_EQ(r.prefix, 2 << 3 | 1);
  EXPECT_EQ(r.suffix, 3 << 3 | 2);
  EXPECT_EQ(r.attack, 48);             // 40 + 40 x 20 / 100
  EXPECT_EQ(r.wait, 12);
  EXPECT_EQ(r.icon, 2 + 1);            // class 1, fire
  EXPECT_EQ(r.element, 16 + 4);
  EXPECT_EQ(r.maxDur, 750);
  EXPECT_EQ(r.dur, 750);
  EXPECT_EQ(r.value, 100 + 25 + 10);
  EXPECT_EQ(r.ench[0], 32 | 3);
  EXPECT_EQ(r.ench[1], 8 | 4);

  // An unbreakable piece stays unbreakable under kind 8 below level 7.
  ITMdecode(0x80000000u | 5u << 20 | (3u << 3 | 2), &r);
  // Adding 50 % to 0xFFFF would give 98302, which does not fit 16 bits, so the mark for
  // unbreakable has to be left alone.
  EXPECT_EQ(r.maxDur, 0xFFFF);
  EXPECT_EQ(r.attack, 10);
  EXPECT_EQ(r.icon, 18);
  // Kind 32 on the suffix side at level 1 (step -1): the wait grows by one.
  ITMdecode(0x80000000u | 1u << 20 | 2u << 16 | (4u << 3), &r);
  EXPECT_EQ(r.wait, 13);
  EXPECT_GE(r.dur, 1);
  EXPECT_LE(r.dur, 401);
}

TEST_F(Itm, LookUpsThatLeaveTheFileFindNothing) {
  ItemSqSpec spec;
  spec.fixed[0x100] = ItemRecord{};
  spec.prefixes[0] = ItemSqAffix{};
  load(spec);
  ItemRecord r;
  // The first two are fixed codes, the last two generated ones. 0x0105 asks for an entry beside
  // the one written at 0x100, and 0x0300 for a category without any record; the file holds no base
  // for either generated code.
  const uint32_t codes[] = {0x0105, 0x0300, 0x80340000, 0x80000000u | 1u << 20 | 5u << 8};
  for (uint32_t c : codes) {
    plat::clearDebugLog();
    ITMdecode(c, &r);
    EXPECT_TRUE(plat::debugLogHas("Item Code Error.")) << std::hex << c;
  }
  // A generated code of an unknown class still takes its affixes.
  plat::clearDebugLog();
  ITMdecode(0x80700000, &r);
  EXPECT_TRUE(plat::debugLogHas("Item Code Error."));
  // The class byte is stored even though no base was found, since a failed look-up leaves what was
  // built so far.
  EXPECT_EQ(r.kind, 0x70);
}

// A damaged "item.sq" is named with what is wrong with it; a whole one, also with
// entries that name nothing, is not.
TEST_F(Itm, ADamagedItemFileIsNamed) {
  ItemSqSpec spec;
  spec.fixed[0x100] = ItemRecord{};
  spec.bases[0x10] = ItemSqBase{};
  spec.prefixes[0] = ItemSqAffix{};
  const std::vector<uint8_t> whole = ITMWbuild(spec);
  auto label = [&](int n) { return uint32_t(whole[4 * n]) | uint32_t(whole[4 * n + 1]) << 8; };
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    const char* fault;  // nullptr: not named
  };
  std::vector<Case> cases = {{"whole", whole, nullptr},
                             {"cut in half", {whole.begin(), whole.begin() + whole.size() / 2}, "cut short"},
                             {"cut in its label table", {whole.begin(), whole.begin() + 20}, "cut short"},
                             {"empty", {}, "empty"}};
  Case odd{"label table of no whole entries", whole, "damaged (not of its kind)"};
  // The first label also tells the table's length, as label(0) / 4 below uses it; 0x21 in its low
  // byte makes it odd, so it cannot be a multiple of 4.
  odd.bytes[0] = 0x21;
  cases.push_back(odd);
  Case far{"an entry far past the file", whole, "damaged (not of its kind)"};
  far.bytes[4 * 3 + 3] = 0xF0;
  cases.push_back(far);
  // Entry 1's first category names the last entry, which now lies past the end.
  Case named{"a table naming an entry past the end", whole, "cut short"};
  // With 4 bytes per label, the last entry is label(0) / 4 - 1. Its new offset lies just 64 bytes
  // past the end, which must count as a cut file, unlike the offset of at least 0xF0000000 in the
  // case before.
  uint32_t categories = label(1), last = label(0) / 4 - 1, end = uint32_t(whole.size()) + 64;
  named.bytes[categories] = uint8_t(last), named.bytes[categories + 1] = uint8_t(last >> 8);
  for (int k = 0; k < 4; k++) named.bytes[4 * last + k] = uint8_t(end >> (8 * k));
  cases.push_back(named);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The cases share one file name, so both the memory of files already reported and the log are
    // emptied, or an earlier case could decide this one's result.
    plat::forgetToldBadFiles();
    plat::clearDebugLog();
    // On the disk too: the report says what the file there is.
    ASSERT_TRUE(plat::writeHostFile(sb.driveC() + "/item.sq", std::string(c.bytes.begin(), c.bytes.end())));
    ASSERT_EQ(GSQsetSlotData(ITM_DATA_SLOT, "C:\\item.sq", c.bytes.data(), uint32_t(c.bytes.size())), 1);
    EXPECT_EQ(ITMcheckData(), c.fault == nullptr);
    EXPECT_EQ(plat::debugLogHas("cannot use"), c.fault != nullptr);
    if (c.fault) {
      EXPECT_TRUE(plat::debugLogHas("item.sq"));
      EXPECT_TRUE(plat::debugLogHas(std::string(": ") + c.fault)) << c.fault;
    }
  }
}

}  // namespace

namespace {

ItemSqSpec goods() {
  ItemSqSpec spec;
  const uint32_t codes[] = {0x101, 0x103, 0x200, 0x401, 0x501, 0x600, 0x901, 0x902, 0x903, 0x904};
  for (uint32_t c : codes) {
    ItemRecord r{};
    r.code = c, r.icon = uint16_t(c & 0xFF), r.value = 30;
    spec.fixed[c] = r;
  }
  ItemRecord gold{};
  gold.code = ITM_GOLD;
  spec.fixed[ITM_GOLD] = gold;
  // Charges start at 2 of 5, so that picking up more meets first a partial fill and then the
  // limit.
  for (uint32_t c : {0x802u, 0x806u}) {
    ItemRecord charge{};
    charge.code = c, charge.maxDur = 5, charge.dur = 2;
    spec.fixed[c] = charge;
  }
  ItemRecord ring{};
  ring.code = 0x300, ring.ench[2] = 16 | 2, ring.ench[0] = 120 | 2;  // max HP +10 %, resistances +75
  spec.fixed[0x300] = ring;
  spec.prefixes[0] = ItemSqAffix{};
  return spec;
}

int32_t& var(int n) { return gsqGame.vars[n]; }

}  // namespace

TEST_F(Itm, NewGameGoldAndPickups) {
  load(goods());
  ITMnewGame();
  EXPECT_EQ(var(GV_HP), 50);
  EXPECT_EQ(var(GV_MAX_MP), 20);
  EXPECT_EQ(var(27), 1);
  EXPECT_EQ(var(29), 32);
  const uint32_t shop[6] = {0x101, 0x103, 0x200, 0x401, 0x501, 0x600};
  // A record takes 8 variables of 4 bytes, so the shop's record i begins 8 x i behind ITM_SHOP
  // with its code first; a code of 0 is an empty record.
  for (int i = 0; i < 6; i++) EXPECT_EQ(uint32_t(var(ITM_SHOP + 8 * i)), shop[i]);
  EXPECT_EQ(var(ITM_SHOP + 8 * 6), 0);
  EXPECT_EQ(ITMgoldTotal(), 0u);

  EXPECT_EQ(ITMaddGold(120000), 0);
  EXPECT_EQ(ITMrecord(0)->value, 50000);
  EXPECT_EQ(ITMrecord(1)->value, 50000);
  EXPECT_EQ(ITMrecord(2)->value, 20000);
  EXPECT_EQ(ITMaddGold(0), 0);
  EXPECT_EQ(ITMaddGold(-5), 0);
  EXPECT_EQ(ITMgoldTotal(), 120000u);
  // Paying a record's amount exactly clears it and leaves the later ones.
  EXPECT_EQ(ITMpay(50000), 0);
  EXPECT_EQ(ITMrecord(0)->code, 0u);
  EXPECT_EQ(ITMrecord(1)->value, 50000);
  EXPECT_EQ(ITMpay(70001), -1);
  EXPECT_EQ(ITMpay(-1), -1);
  EXPECT_EQ(ITMgoldTotal(), 70000u);
  // Payment runs over from one record to the next: 50001 empties the 50000 of record 1 and takes 1
  // from the 20000 of record 2.
  EXPECT_EQ(ITMpay(50001), 0);
  EXPECT_EQ(ITMgoldTotal(), 19999u);

  ITMnewGame();
  ITMaddGold(49000);
  EXPECT_EQ(ITMaddGold(2000), 0);
  EXPECT_EQ(ITMrecord(0)->value, 50000);
  EXPECT_EQ(ITMrecord(1)->value, 1000);

  // Potions up to the maximum; charges on a held record or a new one.
  var(GV_HP) = 40;
  ItemRecord pick;
  ITMdecode(0x901, &pick);
  EXPECT_EQ(ITMcollectRecord(&pick), 0);
  EXPECT_EQ(var(GV_HP), 50);
  ITMdecode(0x904, &pick);
  EXPECT_EQ(ITMcollectRecord(&pick), 0);
  int c = ITMfindInBag(0x806);
  ASSERT_GE(c, 0);
  // The first pickup leaves the 0x806 record at 4; the second would bring it to 6 but stops at the
  // maximum of 5.
  EXPECT_EQ(ITMrecord(c)->dur, 4);
  EXPECT_EQ(ITMcollectRecord(&pick), 0);
  EXPECT_EQ(ITMrecord(c)->dur, 5);
  // A full bag: gold that does not fit stays in the picked-up record, the rest is refused.
  while (ITMaddToBag(0x903) == 0) {
  }
  ITMdecode(0x802, &pick);
  EXPECT_EQ(ITMcollectRecord(&pick), -1);
  ITMdecode(0x101, &pick);
  EXPECT_EQ(ITMcollectRecord(&pick), -1);
  ITMdecode(ITM_GOLD, &pick);
  pick.value = 3000;
  EXPECT_EQ(ITMcollectRecord(&pick), 0);
  EXPECT_EQ(pick.value, 3000);  // only the first gold record (full) is topped up
  EXPECT_EQ(ITMrecord(1)->value, 1000);
  // This list has room of its own while the bag is full; its first free record is 16.
  EXPECT_EQ(ITMaddToList32(0x101), 0);
  EXPECT_EQ(ITMfind32(0x101), 16);
}

TEST_F(Itm, EquipmentCompoundsAndCaps) {
  load(goods());
  ITMnewGame();
  var(GV_BASE_MAX_HP) = 100;
  ITMaddToBag(0x300);
  ITMaddToBag(0x300);
  var(GV_EQUIP_SLOTS) = 0, var(GV_EQUIP_SLOTS + 1) = 1, var(GV_EQUIP_SLOTS + 2) = -1, var(GV_EQUIP_SLOTS + 3) = -1;
  var(GV_SPECIAL) = 1 << 24;
  ITMapplyEquipment();
  // The two rings compound: 100 + 10 % is 110, and 110 + 10 % is 121, where adding both to the
  // base would give 120. Their resistances would sum to 150 but stop at 75.
  EXPECT_EQ(var(GV_MAX_HP), 121);
  for (int i = 0; i < 3; i++) EXPECT_EQ(var(GV_RESIST + i), 75);
  EXPECT_EQ(var(GV_SPECIAL), 0);
  EXPECT_EQ(ITMequippedSlotOf(0x300), 0);
  EXPECT_EQ(ITMequippedSlotOf(0x101), -1);
  const int32_t list[16] = {7, 9, 1, 0};
  // The result is a position in the list, not a record: 7 and 9 are not worn, and 1, worn in the
  // second slot, stands at position 2.
  EXPECT_EQ(ITMfirstEquipped(list), 2);
  ITMunequip(0);
  EXPECT_EQ(var(GV_EQUIP_SLOTS), -1);
  EXPECT_EQ(ITMrecord(0)->code, 0u);
  ITMunequip(0);
  EXPECT_EQ(var(GV_EQUIP_SLOTS), -1);
  ITMapplyEquipment();
  EXPECT_EQ(var(GV_MAX_HP), 110);
}

TEST_F(Itm, ADroppedItemBlinksOutAndIsTakenWhenPickedUp) {
  GfxScreen screen;
  load(goods());
  ITMnewGame();
  ActRecord* a = ITMdrop(0x901);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->chr, 0x230000u + 1);
  EXPECT_EQ(a->attr, 0x4030032u);
  EXPECT_EQ(a->shake[1], -16 << 16);
  EXPECT_EQ(reinterpret_cast<ItemRecord*>(a->stats)->code, 0x901u);
  int shown = 0, blinkSlow = 0, blinkFast = 0, frames = 0;
  // Frame n runs with counter n - 1. Counters 360-419 make up the 4-frame phases 90-104, and the 7
  // odd ones show the item, which gives 28 frames; counters 420-478 contain 29 odd ones.
  for (actFrameCount = 0; ACTisLive(a) && frames < 1000; actFrameCount++) {
    ITMdropExec(a);
    frames++;
    if (!ACTisLive(a)) break;
    bool on = (a->flags & ACT_DRAWN) != 0;
    if (frames <= 360) shown += on;
    else if (frames <= 420) blinkSlow += on;
    else blinkFast += on;
  }
  EXPECT_EQ(frames, 480);
  EXPECT_EQ(shown, 360);
  // Frame counters 360-419: 4-frame phases, off first; 420-478: the odd ones.
  EXPECT_EQ(blinkSlow, 28);
  EXPECT_EQ(blinkFast, 29);

  ActRecord* b = ITMdrop(0x101);
  EXPECT_EQ(ITMcollect(b), 0);
  EXPECT_EQ(ITMrecord(0)->code, 0x101u);
  *ACTword(b, ITM_PICKED) = 0xFFFFFFFF;
  ITMdropExec(b);
  EXPECT_FALSE(ACTisLive(b));
}

namespace {

TEST_F(Itm, PricesByRecord) {
  struct Case {
    uint32_t code;
    uint16_t maxDur, dur, value;
    uint32_t sell, repair;
  } cases[] = {
      {0x900, 0, 0, 1234, 1234, 0},              // gold: its amount, nothing to mend
      {0x1FF, 100, 50, 100, 12, 25},             // ((50 x 100) / 100) / 4; (100 - 50) / 2
      {0x1FF, 0, 0, 2, 1, 0},                    // value / 4 is 0: at least 1
      {0x1FF, 0xFFFF, 0xFFFF, 60000, 15000, 0},  // durability x value past 32 bits
      {0x701, 0, 0, 80, 20, 0},
      {0, 0, 0, 0, 0, 0},                        // empty
  };
  for (const Case& c : cases) {
    ItemRecord r{};
    r.code = c.code, r.maxDur = c.maxDur, r.dur = c.dur, r.value = c.value;
    EXPECT_EQ(ITMsellPrice(&r), c.sell) << std::hex << c.code;
    EXPECT_EQ(ITMrepairPrice(&r), c.repair) << std::hex << c.code;
  }
}

TEST_F(Itm, DescriptionsOfFixedAndGeneratedItems) {
  ItemSqSpec spec;
  std::string err;
  ASSERT_TRUE(ITMWparse(
      "fixed 0x901 icon=9 value=30 name=Potion desc=Heals.\n"
      "base 1 2 attack=40 maxdur=500 value=100 name=Sword desc=Sharp.\n"
      "base 6 0 value=10 name=Ring desc=Round.\n"
      "prefix 0 0\n"
      "prefix 2 1 ench=12 name=Hot desc=Burns.\n"
      "suffix 3 2 name=Iron desc=Hard.\n",
      spec, &err))
      << err;
  load(spec);
  struct Case {
    uint32_t code;
    const char* text;
  } cases[] = {
      {0x901, "Heals."},
      {0x80000000u | 1u << 20 | 2u << 16 | (2u << 3 | 1) << 8 | (3u << 3 | 2), "Sharp.Burns.Hard."},
      {0x80000000u | 6u << 20, "Round."},
  };
  for (const Case& c : cases) {
    ItemRecord r;
    ITMdecode(c.code, &r);
    // ITMdescription rebuilds the record it is given, so it gets a copy and r stays as decoded.
    ItemRecord copy = r;
    char text[128] = "junk";
    EXPECT_EQ(ITMdescription(&copy, text, sizeof text), 0);
    EXPECT_STREQ(text, c.text) << std::hex << c.code;
  }
  // A generated record whose class byte names no class: the error line, no text.
  ItemRecord bad{};
  // The low byte 0xFF marks the record as generated, so the class is looked up from kind, and
  // class 7 has no base in this spec.
  bad.code = 0x7FF, bad.kind = 7 << 4;
  char text[16] = "junk";
  plat::clearDebugLog();
  ITMdescription(&bad, text, sizeof text);
  EXPECT_STREQ(text, "");
  EXPECT_TRUE(plat::debugLogHas("Item Code Error."));
}

}  // namespace
