// The WallCrawler: the 1-px square in the open, its pace along a wall, both corners
// for both wall sides, its burning touch and the hold counter.
#include "fernel2/enemies/enmcrawler.h"

#include <gtest/gtest.h>

#include "fernel2/enemies/enmframe.h"
#include "fernel2/enemies/enmtesting.h"

namespace {

using enmtest::PX;

// A room: a floor wall in row 15 from column 5 to 20 and a wall column 5 from row 5
// down to the floor (an inner corner at their meeting, an outer one on top of the
// column).
constexpr int FLOOR_ROW = 15, COLUMN = 5, COLUMN_TOP = 5;

struct Crawler : enmtest::Field {
  Crawler() {
    MAPfree();
    MapLayer room = fieldtest::flat(40, 20);
    for (int x = COLUMN; x <= 20; x++) room.cells[size_t(FLOOR_ROW) * 40 + x] = MAPWcell(0, 0, true);
    for (int y = COLUMN_TOP; y <= FLOOR_ROW; y++) room.cells[size_t(y) * 40 + COLUMN] = MAPWcell(0, 0, true);
    fieldtest::loadMap(sb, room);
  }
  ActRecord* crawler(int x, int y, int heading, int side) {
    mapSpawnSlots[5] = 0x0700;
    Fixed16 at[3] = {x * PX, y * PX, 16 * PX};
    ActRecord* a = ENMspawn(5, at, heading);
    EXPECT_NE(a, nullptr);
    ACTwordRef(a, ENM_STATE) = side;
    return a;
  }
  // Slides it toward d until the next pixel is blocked.
  static void against(ActRecord* a, int dx, int dy) {
    const Fixed16 by[3] = {dx * PX, dy * PX, 0};
    for (int i = 0; i < 64; i++) {
      const Fixed16 x = a->pos[0], y = a->pos[1];
      MAPmove(a->pos, by, a->size, a);
      if (a->pos[0] == x && a->pos[1] == y) return;
    }
  }
};

TEST_F(Crawler, SpawnsUntouchableAndWalksASquareInTheOpen) {
  ActRecord* a = crawler(600, 200, 0, 0);
  EXPECT_EQ(a->exec, SPCfuncId(ENMcrawlerExec));
  EXPECT_EQ(a->onDamage, SPCfuncId(ENMcrawlerHit));
  EXPECT_EQ(a->vulnMask, 0u);
  EXPECT_EQ(a->size[2], 64);
  const int32_t square[4][2] = {{601, 200}, {601, 201}, {600, 201}, {600, 200}};
  for (const auto& at : square) {
    frames(1);
    EXPECT_EQ(a->pos[0], at[0] * PX);
    EXPECT_EQ(a->pos[1], at[1] * PX);
    EXPECT_EQ(a->pos[2], 16 * PX);  // no gravity
  }
  // A script's huge step count takes 1024 steps: 256 squares.
  ACTwordRef(a, CRAWL_EXTRA_STEPS) = 1 << 30;
  frames(1);
  EXPECT_EQ(a->pos[0], 600 * PX);
  EXPECT_EQ(a->pos[1], 200 * PX);
  ACTwordRef(a, CRAWL_EXTRA_STEPS) = -1;  // none
  frames(1);
  EXPECT_EQ(a->pos[0], 600 * PX);
  EXPECT_EQ(ACTwordRef(a, ENM_FACING), 0);
}

TEST_F(Crawler, FollowsAWallRoundBothCorners) {
  // Along the floor toward -x with the wall at its left (+y), into the inner corner at
  // the column, up the column and over its top.
  ActRecord* a = crawler(400, FLOOR_ROW * 32 - 40, 3, 1);
  against(a, 0, 1);
  const Fixed16 y = a->pos[1];
  frames(1);
  EXPECT_EQ(a->pos[0], 399 * PX);  // 1 px a frame along the wall
  EXPECT_EQ(a->pos[1], y);
  ACTwordRef(a, CRAWL_EXTRA_STEPS) = 3;
  frames(1);
  EXPECT_EQ(a->pos[0], 395 * PX);
  EXPECT_EQ(ACTwordRef(a, ENM_FACING), 3);
  ACTwordRef(a, CRAWL_EXTRA_STEPS) = 0;
  int n = 0;
  while (ACTwordRef(a, ENM_FACING) == 3 && n < 200) frames(1), n++;
  EXPECT_EQ(ACTwordRef(a, ENM_FACING), 0);  // turned away from the wall at the inner corner
  EXPECT_EQ(a->pos[1], y);
  while (ACTwordRef(a, ENM_FACING) == 0 && n < 1000) frames(1), n++;
  EXPECT_EQ(ACTwordRef(a, ENM_FACING), 3);  // round the outer corner on top of the column
  EXPECT_EQ(a->pos[1], (COLUMN_TOP * 32 - 1) * PX);  // its box (up to y) clear of the column
  EXPECT_EQ(a->pos[2], 16 * PX);
}

TEST_F(Crawler, FollowsTheOtherSideToo) {
  // Along the floor toward +x with the wall at its right (+y), up the column's west
  // face: from the left of the column toward it.
  ActRecord* a = crawler(COLUMN * 32 - 40, FLOOR_ROW * 32 - 100, 1, 0);
  against(a, 1, 0);
  ACTwordRef(a, ENM_FACING) = 0;  // up, the column at its right
  const Fixed16 x = a->pos[0];
  frames(3);
  EXPECT_EQ(a->pos[0], x);
  EXPECT_EQ(a->pos[1], (FLOOR_ROW * 32 - 103) * PX);
  int n = 0;
  while (ACTwordRef(a, ENM_FACING) == 0 && n < 400) frames(1), n++;
  EXPECT_EQ(ACTwordRef(a, ENM_FACING), 1);  // over the top toward +x
}

TEST_F(Crawler, BurnsOnlyAPlayerOpenToItsElement) {
  ActRecord* p = player(600, 200, 16);
  ActRecord* a = crawler(600, 200, 0, 0);
  frames(1);
  ASSERT_EQ(enmtest::playerBlows.size(), 1u);
  EXPECT_EQ(enmtest::playerBlows[0].bits & 0x4000, 0x4000u);
  EXPECT_GE(enmtest::playerBlows[0].power, 7);
  EXPECT_EQ(p->contact & 0x4000, 0x4000u);
  enmtest::playerBlows.clear();
  ACTwordRef(a, ENM_FLINCH) = 5;  // hurt: a push
  frames(1);
  ASSERT_EQ(enmtest::playerBlows.size(), 1u);
  EXPECT_EQ(enmtest::playerBlows[0].power, 6);
  EXPECT_EQ(enmtest::playerBlows[0].bits & 0x100000, 0x100000u);
  enmtest::playerBlows.clear();
  p->vulnMask = 0x300;
  frames(3);
  EXPECT_TRUE(enmtest::playerBlows.empty());
}

TEST_F(Crawler, FreezesWhileHeld) {
  ActRecord* a = crawler(600, 200, 0, 0);
  ACTwordRef(a, ENM_HOLD) = 5;
  frames(4);
  EXPECT_EQ(a->pos[0], 600 * PX);
  EXPECT_EQ(a->pos[1], 200 * PX);
  frames(1);
  EXPECT_EQ(a->pos[0], 601 * PX);
}

}  // namespace
