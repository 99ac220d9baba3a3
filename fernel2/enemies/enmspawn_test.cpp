// The spawner: the dispatch of slot codes, the statistics and their spread, the angle.
#include "fernel2/enemies/enmspawn.h"

#include <gtest/gtest.h>

#include "fernel2/enemies/enmtesting.h"

namespace {

using enmtest::PX;
using Spawn = enmtest::Enemies;

TEST_F(Spawn, AngleToward) {
  // A full turn is 0x10000, with 0 along +x and 0x4000 along +y; 5,5 to 15,15 is an eighth of a
  // turn, 0x2000. Two equal points give 0xC000.
  struct Case {
    int x1, y1, x2, y2;
    uint32_t angle;
  } cases[] = {
      {0, 0, 0, 0, 0xC000}, {0, 0, 10, 0, 0}, {0, 0, 0, 10, 0x4000}, {0, 0, -10, 0, 0x8000},
      {0, 0, 0, -10, 0xC000}, {5, 5, 15, 15, 0x2000}, {0, 0, -10, 10, 0x6000},
  };
  for (const Case& c : cases) {
    Fixed16 p[3] = {c.x1 * PX, c.y1 * PX, 0}, q[3] = {c.x2 * PX, c.y2 * PX, 0};
    EXPECT_EQ(ENMangleTo(p, q), c.angle) << c.x2 << "," << c.y2;
  }
  // Everywhere the bearing of the angle maths.
  for (int y = -40; y <= 40; y += 7)
    for (int x = -40; x <= 40; x += 9) {
      Fixed16 p[3] = {0, 0, 0}, q[3] = {x * PX / 4, y * PX / 4, 0};
      EXPECT_EQ(ENMangleTo(p, q), uint32_t(MTHbearing(-q[0], -q[1])) & 0xFFFF);
    }
}

TEST_F(Spawn, StatisticsAreCopiedAndSpreadInTheirWidths) {
  load([](int f, int v) {
    enmtest::Stats s;
    s.kindBits = 0x10050000u + uint32_t(f);
    // Values chosen for the edges: 65530 hp passes 16 bits as soon as the spread adds 6, and a
    // defence of 0 has no spread.
    s.hp = uint16_t(f == 1 ? 65530 : 200);
    s.attack = 250, s.defence = uint8_t(v == 3 ? 0 : 100), s.gold = 40;
    return s;
  });
  for (uint32_t code : {0x0000u, 0x0130u, 0x1320u}) {
    ActRecord* a = ACTcreate(sqtest::tEnd, 4);
    UTLsrand(7);
    ENMloadStats(a, code);
    uint32_t f = code >> 8, v = (code >> 4) & 15;
    // The same seed again replays the generator, so the draws here must come in the order
    // ENMloadStats makes them: hp, defence, attack.
    UTLsrand(7);
    uint16_t hp = uint16_t((f == 1 ? 65530 : 200) + UTLrand(f == 1 ? 65530 : 200) / 16);
    uint8_t d0 = uint8_t(v == 3 ? 0 : 100), df = uint8_t(d0 + UTLrand(d0) / 16);
    uint8_t at = uint8_t(250 + UTLrand(250) / 16);
    EXPECT_EQ(ENMhp(a), hp) << code;
    EXPECT_EQ(ENMdefence(a), df);
    EXPECT_EQ(ENMattack(a), at);
    EXPECT_EQ(a->stats[0], 0x10050000u + f);
    uint32_t rec = ENMstatsRecord(code);
    EXPECT_EQ(a->stats[7], rec + 28);
    uint32_t mark = 0;
    GSQslotRead32(ENM_DATA_SLOT, rec + 20, &mark);
    EXPECT_EQ(mark & 0xFFFF, f | v << 8);
    ACTdelete(a);
  }
  // The edge of the record: hp 200 gives 200-212, attack 250 may wrap past 255.
  bool wrapped = false;
  // 249 / 16 is 15, so an attack of 250 reaches up to 265, which wraps to 9 in its byte; a value
  // below 16 can come only from that.
  for (uint32_t seed = 1; seed < 60; seed++) {
    ActRecord* a = ACTcreate(sqtest::tEnd, 4);
    UTLsrand(seed);
    ENMloadStats(a, 0);
    EXPECT_GE(ENMhp(a), 200);
    EXPECT_LE(ENMhp(a), 212);
    wrapped |= ENMattack(a) < 16;
    ACTdelete(a);
  }
  EXPECT_TRUE(wrapped);
}

TEST_F(Spawn, MissingEnemyDataIsRefused) {
  EXPECT_NE(ENMstatsRecord(0x0010), 0u);
  // A family table that ends early, and no data at all.
  sqtest::Bytes b = enmtest::enemyData([](int, int) { return enmtest::Stats{}; });
  // With the last 8 bytes gone the lookup of 0x1630 fails while 0x0000 is still found;
  // ENMloadStats then leaves 0 in stats[7].
  sqtest::Bytes cut(b.begin(), b.end() - 8);
  GSQsetSlotData(ENM_DATA_SLOT, "enemy.sq", cut.data(), uint32_t(cut.size()));
  EXPECT_EQ(ENMstatsRecord(0x1630), 0u);
  EXPECT_NE(ENMstatsRecord(0x0000), 0u);
  ActRecord* a = ACTcreate(sqtest::tEnd, 4);
  ENMloadStats(a, 0x1630);
  EXPECT_EQ(a->stats[7], 0u);
  GSQfreeSlots();
  EXPECT_EQ(ENMstatsRecord(0), 0u);
}

TEST_F(Spawn, CodesWithoutASpeciesSpawnNothing) {
  Fixed16 pos[3] = {64 * PX, 64 * PX, 0};
  // Why the rows fail: a low digit that is not 0 (0xFFFFFFFF, 0x0005), a family not in the table
  // (0x0800, 0x1700), a variant above 0x30 or without a row (0x0040, 0x0330), a blob size outside
  // 0-2, a slot outside 0-7.
  struct Case {
    int slot;
    uint32_t code;
    int argument;
  } cases[] = {
      {0, 0xFFFFFFFF, 0}, {1, 0x0800, 0}, {2, 0x0005, 0}, {3, 0x0040, 0}, {4, 0x0330, 0},
      {5, 0x1300, 3}, {6, 0x1700, 0}, {-1, 0x0000, 0}, {8, 0x0000, 0},
  };
  for (const Case& c : cases) {
    if (c.slot >= 0 && c.slot < 8) mapSpawnSlots[c.slot] = c.code;
    EXPECT_EQ(ENMspawn(c.slot, pos, c.argument), nullptr) << c.slot << " " << c.code;
  }
  // A refused spawn returns before the counters are raised.
  EXPECT_EQ(var(GV_ENM_LIVE), 0);
  for (int n = 0; n < 8; n++) EXPECT_EQ(var(GV_ENM_SLOT_LIVE + n), 0);
}

}  // namespace
