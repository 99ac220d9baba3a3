// Decoding item codes from a small written "item.sq": fixed records, generated
// equipment from base, prefix and suffix, the enchantments on the record, and
// look-ups that leave the file.
#include "fernel2/field/itm.h"

#include <gtest/gtest.h>

#include "fernel2/gfx/gsqslot.h"
#include "fernel2/gfx/utl.h"
#include "platform/debug.h"
#include "platform/testing.h"
#include "tools/itemwriter.h"

namespace {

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
  potion.code = 0x901, potion.icon = 9, potion.value = 30, potion.ench[0] = 16 | 3;
  spec.fixed[0x901] = potion;
  spec.fixedNames[0x901] = "Potion";
  spec.bases[1 << 4 | 2] = ItemSqBase{40, 12, 32 | 3, 500, 100, "Sword"};       // attack +20 %
  spec.bases[5 << 4 | 0] = ItemSqBase{10, 0, 0, 0xFFFF, 50, "Mail"};
  spec.prefixes[0] = ItemSqAffix{0, 0, ""};
  spec.prefixes[2 << 3 | 1] = ItemSqAffix{8 | 4, 25, "Hot"};                  // fire, level 4
  spec.suffixes[3 << 3 | 2] = ItemSqAffix{8 | 2, 10, "of Iron"};              // durability +50 %
  spec.suffixes[4 << 3 | 0] = ItemSqAffix{32 | 1, 5, "of Haste"};             // wait -(-1)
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
  uint32_t code = 0x80000000u | 1u << 20 | 2u << 16 | (2u << 3 | 1) << 8 | (3u << 3 | 2);
  ITMdecode(code, &r);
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
  EXPECT_EQ(r.kind, 0x70);
}

}  // namespace
