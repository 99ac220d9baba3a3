// The 2D game's saves: the settings file, slot files with their scrambling, sum and
// header, tampering, and the import of the previous episode's cleared saves.
#include "fernel2/field/sav.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/fld.h"
#include "engine/gsq.h"
#include "fernel2/field/itm.h"
#include "fernel2/gfx/bltcube.h"
#include "fernel2/gfx/gm.h"
#include "fernel2/gfx/gsqslot.h"
#include "fernel2/gfx/utl.h"
#include "platform/clock.h"
#include "platform/testing.h"
#include "tools/writers/itemwriter.h"
#include "tools/writers/savwriter.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The folders, the build and the game variables are globals shared by the whole test program. The
// set-up gives a test its own folders and zeroed variables; the destructor empties the folder
// names, frees the script slots and puts the 3D build back for the tests that follow.
struct Sav : ::testing::Test {
  plat::Sandbox sb;
  Sav() {
    FLDsetBuild(FLD_BUILD_2D);
    std::strcpy(gmSaveFolder, "C:\\saves");
    std::strcpy(gmPrevSaveFolder, "C:\\ep1");
    std::memset(&gsqGame, 0, sizeof gsqGame);
  }
  ~Sav() override {
    gmSaveFolder[0] = gmPrevSaveFolder[0] = 0;
    GSQfreeSlots();
    FLDsetBuild(FLD_BUILD_3D);
  }
  std::string host(const std::string& rel) { return sb.driveC() + "/" + rel; }
  void put(const std::string& rel, const Bytes& b) { plat::writeHostFile(host(rel), std::string(b.begin(), b.end())); }
  Bytes get(const std::string& rel) {
    std::string s;
    plat::readHostFile(host(rel), s);
    return Bytes(s.begin(), s.end());
  }
};

TEST_F(Sav, SystemFileIsWrittenWhenMissingAndItsValuesHeldToTheirRanges) {
  gmBgmVolume = 100, gmSeVolume = 90, gmSkipLimit = 4, gmEffectsLevel = 1, gmTwoInt = 1, gmGaugeType = 0;
  SAVloadSystem();
  Bytes f = get("saves/system.sav");
  // No file existed, so the load wrote one from the current values: 17 words of four bytes. Byte 0
  // is the low byte of word 0, the music volume, and byte 16 begins word 4, gmTwoInt.
  ASSERT_EQ(f.size(), 68u);
  EXPECT_EQ(f[0], 100);
  EXPECT_EQ(f[16], 1);
  EXPECT_EQ(gmBgmVolume, 100);

  SavFile s = SAVWnew(SavKind::System);
  // The first six words are out of range on purpose: 200 comes back as 127, -3 as 0, 9 as 5, 7 as
  // 2, 5 as 1 and 2 as 1.
  s.words = {200, uint32_t(-3), 9, 7, 5, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  Bytes out = SAVWbuild(s);
  put("saves/system.sav", out);
  SAVloadSystem();
  EXPECT_EQ(gmBgmVolume, 127);
  EXPECT_EQ(gmSeVolume, 0);
  EXPECT_EQ(gmSkipLimit, 5u);
  EXPECT_EQ(gmEffectsLevel, 2u);
  EXPECT_EQ(gmTwoInt, 1u);
  EXPECT_EQ(gmGaugeType, 1u);
  EXPECT_EQ(bltEnabled, 1u);
  EXPECT_EQ(get("saves/system.sav"), out);  // the file is left as it was

  // Nothing is written without a folder, or when the write fails.
  gmSaveFolder[0] = 0;
  EXPECT_EQ(SAVwriteSystem(), 0);
  EXPECT_EQ(SAVwriteSlot(1), 0);
  // A plain file stands where the folder should be, so the name is set but the write itself has to
  // fail.
  plat::writeHostFile(host("afile"), "x");
  std::strcpy(gmSaveFolder, "C:\\afile");
  EXPECT_EQ(SAVwriteSystem(), 0);
  EXPECT_EQ(SAVwriteSlot(1), 0);
  std::string longName(250, 'a');
  std::snprintf(gmSaveFolder, GM_PATH, "C:\\%s", longName.c_str());
  EXPECT_EQ(SAVwriteSlot(1), 0);
}

TEST_F(Sav, SlotsRoundTripAndTamperingMakesThemAbsent) {
  plat::headless::setDateTime(1999, 12, 31, 23, 58, 0);
  plat::headless::advanceClock(1234);
  // Variable 0 becomes -100, which the check at byte 40 needs, and variable 4095 becomes 28565,
  // which proves that the load reaches the last one.
  for (int i = 0; i < 4096; i++) gsqGame.vars[i] = i * 7 - 100;
  gsqGame.vars[27] = 12;
  gsqGame.vars[56] = 3600;
  std::memset(&gsqGame.vars[257], 'N', 24);  // a location name without its zero
  gsqGame.flags[3] = 0x80000001;
  ASSERT_EQ(SAVwriteSlot(2), 1);
  Bytes file = get("saves/save2.sav");
  ASSERT_EQ(file.size(), SAV_SLOT_BYTES);
  SavFile s;
  ASSERT_TRUE(SAVWread(file, s, nullptr));
  EXPECT_EQ(s.tag, "ZUVARU2");
  EXPECT_TRUE(s.sumOk);
  uint32_t k = s.key;
  EXPECT_NE(k, 0u);
  // The data starts after 40 bytes, and 40 + 4160 * 4 gives the 16680 of the whole file. Byte 40
  // therefore begins variable 0, stored XORed with the key.
  EXPECT_EQ(uint32_t(file[40] | file[41] << 8 | file[42] << 16 | file[43] << 24), uint32_t(-100) ^ k);
  EXPECT_EQ(s.date[0], 1999u);
  EXPECT_EQ(s.date[4], 58u);

  SavHeader h;
  ASSERT_EQ(SAVslotHeader(2, &h), 1);
  EXPECT_EQ(h.valid, 1);
  EXPECT_EQ(h.level, 12);
  EXPECT_EQ(h.playTime, 3600);
  EXPECT_EQ(std::string(h.text), std::string(23, 'N'));

  std::memset(&gsqGame, 0, sizeof gsqGame);
  ASSERT_EQ(SAVloadSlot(2), 1);
  EXPECT_EQ(gsqGame.vars[4095], 4095 * 7 - 100);
  EXPECT_EQ(gsqGame.flags[3], 0x80000001u);

  // Written at key 0: the data stands plain and the key word is all ones.
  SavFile plain = SAVWnew(SavKind::Slot);
  plain.words[5] = 55;
  Bytes p = SAVWbuild(plain);
  EXPECT_EQ(p[40 + 20], 55);
  EXPECT_EQ(p[12], 0xFF);
  put("saves/save0.sav", p);
  EXPECT_EQ(SAVloadSlot(0), 1);
  EXPECT_EQ(gsqGame.vars[5], 55);

  // Offsets 140 and 16679 hit the data and 12 hits the key word; these and the changes at 0 and 8
  // make the slot refuse to load. Offsets 16 and 32 are the year and the minute, which lie outside
  // the check, so the slot still loads.
  struct Change {
    size_t at;
    int loads;
  } changes[] = {{40 + 100, 0}, {16680 - 1, 0}, {12, 0}, {8, 0}, {0, 0}, {16, 1}, {32, 1}};
  for (const Change& c : changes) {
    Bytes t = file;
    t[c.at] ^= 0x10;
    put("saves/save3.sav", t);
    // A marker: a refused load must leave 777 standing, while an accepted one puts -100 back.
    gsqGame.vars[0] = 777;
    EXPECT_EQ(SAVloadSlot(3), c.loads) << c.at;
    EXPECT_EQ(SAVslotHeader(3, &h), c.loads) << c.at;
    EXPECT_EQ(h.valid, c.loads);
    if (!c.loads) { EXPECT_EQ(gsqGame.vars[0], 777); }
  }
  Bytes shorter(file.begin(), file.end() - 1);
  put("saves/save4.sav", shorter);
  EXPECT_EQ(SAVloadSlot(4), 0);
  EXPECT_EQ(SAVloadSlot(9), 0);
}

ItemSqSpec items() {
  ItemSqSpec spec;
  ItemRecord potion{};
  potion.code = 0x901, potion.icon = 7, potion.value = 30;
  spec.fixed[0x901] = potion;
  ItemSqBase sword;
  sword.attack = 20, sword.wait = 12, sword.maxDur = 500, sword.value = 100, sword.name = "Sword";
  // The key 1 << 4 | 2 is 0x12, the kind byte that the test's generated record carries, and the
  // prefix key 3 << 3 | 1 matches its prefix byte.
  spec.bases[1 << 4 | 2] = sword;
  spec.prefixes[0 << 3 | 0] = ItemSqAffix{};
  spec.prefixes[3 << 3 | 1] = ItemSqAffix{32 | 2, 40, "Sharp", ""};
  spec.suffixes[2 << 3 | 3] = ItemSqAffix{8 | 0, 10, "of Time", ""};
  return spec;
}

TEST_F(Sav, ClearedSavesImportAsANewStart) {
  Bytes sq = ITMWbuild(items());
  ASSERT_EQ(GSQsetSlotData(ITM_DATA_SLOT, "item.sq", sq.data(), uint32_t(sq.size())), 1);
  SavFile c = SAVWnew(SavKind::Cleared);
  c.key = 0x1234567;
  c.words[27] = 35, c.words[88] = 12, c.words[67] = 5, c.words[70] = 6, c.words[71] = 7, c.words[40] = 99;
  // Records are eight words each from word 1024. Record 2 thus fills words 1040 to 1047, and kind
  // 0x12 with prefix 0x19 makes its second word 0x19120000.
  auto rec = [&](int j, uint32_t code, uint8_t b6 = 0, uint8_t b7 = 0, uint8_t b8 = 0) {
    c.words[1024 + 8 * j] = code;
    c.words[1024 + 8 * j + 1] = uint32_t(b6) << 16 | uint32_t(b7) << 24;  // bytes 4-7
    c.words[1024 + 8 * j + 2] = b8;                                       // byte 8
  };
  rec(0, 0x900);
  rec(1, 0x804);
  rec(2, 0x1FF, 0x12, 3 << 3 | 1, 2 << 3 | 1);  // suffix 2 level 1 becomes level 1 ({3,1,0,..}[1])
  rec(20, 0x901);
  c.words[4096] = 0xFFFFFFFF;  // the flag words count only in the sum
  put("ep1/save1.sav", SAVWbuild(c));
  gsqGame.flags[0] = 5;
  UTLsrand(1);
  SavHeader h;
  EXPECT_EQ(SAVclearedHeader(1, &h), 1);
  EXPECT_STREQ(h.text, "クリアデータ");
  EXPECT_EQ(h.level, 35);
  ASSERT_EQ(SAVloadCleared(1), 1);
  const int32_t* V = gsqGame.vars;
  // Level 35 starts again as level 3. Level 1 gives exactly 50 in variable 21, as checked further
  // down, so the two levels above it add 4 to 6 here.
  EXPECT_EQ(V[27], 3);
  EXPECT_GE(V[21], 54);
  EXPECT_LE(V[21], 56);
  EXPECT_EQ(V[20], V[21]);
  EXPECT_EQ(V[22], V[21]);
  // 32 -> 32 + 10 + 24 = 66 at level 1 -> 66 + 22 + 48 = 136 at level 2.
  EXPECT_EQ(V[28], 66);
  EXPECT_EQ(V[29], 136);
  EXPECT_EQ(V[55], 5);
  EXPECT_EQ(V[57], 6);
  EXPECT_EQ(V[59], 7);
  EXPECT_EQ(V[88], 12);
  EXPECT_EQ(V[40], 0);
  EXPECT_EQ(V[52], 1);
  EXPECT_EQ(gsqGame.flags[0], 0u);
  // Codes 0x900 and 0x804 are not carried over. Record 20 turns up 16 places later, at 36, and the
  // generated sword stays at 2 with its durability filled up.
  EXPECT_EQ(ITMrecord(0)->code, 0u);
  EXPECT_EQ(ITMrecord(1)->code, 0u);
  EXPECT_EQ(ITMrecord(36)->code, 0x901u);
  EXPECT_EQ(ITMrecord(36)->icon, 7);
  const ItemRecord* sword = ITMrecord(2);
  EXPECT_EQ(sword->code, 0x1FFu);
  EXPECT_EQ(sword->kind, 0x12);
  EXPECT_EQ(sword->suffix, 2 << 3 | 1);
  EXPECT_EQ(sword->dur, sword->maxDur);

  // Level 9: level 1; variable 88 not 12: listed with dashes and not importable.
  c.words[27] = 9;
  put("ep1/save2.sav", SAVWbuild(c));
  ASSERT_EQ(SAVloadCleared(2), 1);
  EXPECT_EQ(gsqGame.vars[27], 1);
  EXPECT_EQ(gsqGame.vars[21], 50);
  c.words[88] = 11;
  put("ep1/save3.sav", SAVWbuild(c));
  EXPECT_EQ(SAVclearedHeader(3, &h), 0);
  EXPECT_EQ(h.valid, 1);
  EXPECT_STREQ(h.text, "－－－－－－");
  gsqGame.vars[27] = 77;
  EXPECT_EQ(SAVloadCleared(3), 0);
  EXPECT_EQ(gsqGame.vars[27], 77);
  // A wrong sum: nothing, the valid flag clear.
  Bytes bad = SAVWbuild(c);
  // Byte 100 is data, changed after the sum was made. Variable 88 is still 11, so the return value
  // is 0 either way; the valid flag tells a damaged file from one that cannot be imported.
  bad[100] ^= 1;
  put("ep1/save4.sav", bad);
  EXPECT_EQ(SAVclearedHeader(4, &h), 0);
  EXPECT_EQ(h.valid, 0);
}

// The save writer builds its files without the game: its sizes are the game's.
TEST(SavLayout, TheWriterKnowsTheFiles) {
  // The writer has its own copy of these numbers, so a layout changed on one side alone fails
  // here.
  EXPECT_EQ(SAVW_SYSTEM_BYTES, SAV_SYSTEM_BYTES);
  EXPECT_EQ(SAVW_SLOT_BYTES, SAV_SLOT_BYTES);
  EXPECT_EQ(SAVW_CLEARED_BYTES, SAV_CLEARED_BYTES);
  EXPECT_EQ(SAVW_SLOT_WORDS, SAV_SLOT_WORDS);
  EXPECT_EQ(SAVW_CLEARED_WORDS, SAV_CLEARED_WORDS);
}

}  // namespace
