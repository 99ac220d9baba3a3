// Routes over the block grid: flow fields, costs through links, equal routes and slack,
// the unexplored-room modes and goal kinds, the exclusion of the way back, the node
// limit, and the steps of a chosen route to its goal.
#include "kyr4_1/tactics/dunpath.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <set>

#include "engine/kyrtactics.h"
#include "engine/spc.h"
#include "kyr4_1/tactics/duntesting.h"

namespace kyr::dun {
namespace {

// Block 1 a corridor with links west to block 2 and east to block 3; block 2 leads to
// block 4 at its west end, block 3 to block 5 and block 5 to block 4's east end, where
// a link back to block 1 stands.
const char kRoutes[] =
    "block 0 0 0 3 1\n"
    "1/WE/0 1/WE/0 1/WE/0\n"
    "link 0 0 W 00 2 0 0\n"
    "link 2 0 E 00 3 0 0\n"
    "block 10 0 0 2 1\n"
    "1/E/0 1/WE/0\n"
    "link 1 0 E 00 4 0 0\n"
    "block 20 0 0 2 1\n"
    "1/E/0 1/WE/0\n"
    "link 1 0 E 00 5 0 0\n"
    "block 30 0 0 3 1\n"
    "1/E/0 1/WE/0 1/WE/0\n"
    "link 2 0 E 00 1 0 0\n"
    "block 40 0 0 1 1\n"
    "1/E/0\n"
    "link 0 0 E 00 4 2 0\n";

struct Routes : GridTest {
  uint8_t* automap = nullptr;
  void SetUp() override {
    std::string err;
    ASSERT_TRUE(KMAPWparse(kRoutes, file, &err)) << err;
    DUNresetRoutes();
    tacSaveBlocks.automap = SPCalloc(TAC_AUTOMAP_SIZE, "automap");
    automap = SPCptr(tacSaveBlocks.automap, TAC_AUTOMAP_SIZE);
    dunCurrentMap = 3;
  }
  void TearDown() override {
    DUNresetRoutes();
    tacSaveBlocks = TacSaveBlocks{};
  }
  void explore(std::set<int> rooms) {
    std::memset(automap, 0, TAC_AUTOMAP_SIZE);
    for (int r : rooms) automap[3 * 16 + (r >> 3)] |= uint8_t(1 << (r & 7));
  }
};

TEST_F(Routes, FlowFieldListsMarkersThenLinks) {
  ASSERT_TRUE(place());
  ASSERT_TRUE(DUNaddMarker(0, 0, 0, DIR_N | 0x20, 9, 1, 2, 3));
  ASSERT_TRUE(DUNaddMarker(1, 0, 0, DIR_S | 0x10, 9, 11, 0, 0));  // ignored: never an exit
  MapLink entry{};
  entry.targetBlock = 1, entry.targetX = 2;
  FlowExit exits[8];
  ASSERT_EQ(DUNflowBlock(1, &entry, exits, 8, false), 3);
  EXPECT_EQ(exits[0].link, &dunMarkers[1]);
  EXPECT_EQ(exits[0].distance, 2u);
  EXPECT_EQ(exits[1].link->flags, DIR_W);
  EXPECT_EQ(exits[1].distance, 2u);
  EXPECT_EQ(exits[2].link->flags, DIR_E);
  EXPECT_EQ(exits[2].distance, 0u);
  // The way back is left out with the exclude flag.
  dunWalkLastBlock = 2, dunWalkPrevCell[0] = 10, dunWalkPrevCell[1] = 0;
  ASSERT_EQ(DUNflowBlock(1, &entry, exits, 8, true), 2);
  EXPECT_EQ(exits[1].link->flags, DIR_E);
  // So is a file link on the cell that the avoided link leads to (block 4's leads to 0,0).
  dunWalkLastBlock = 0;
  int n = 0;
  dunAvoidLink = DUNlinks(DUNblock(4), &n);
  ASSERT_EQ(DUNflowBlock(1, &entry, exits, 8, true), 2);
  EXPECT_EQ(exits[1].link->flags, DIR_E);
  EXPECT_EQ(DUNflowBlock(1, &entry, exits, 8, false), 3);
}

TEST_F(Routes, CostsModesAndGoalKinds) {
  ASSERT_TRUE(place());
  // A goal marker (kind 1) on block 4's middle cell, its second value 5.
  ASSERT_TRUE(DUNaddMarker(31, 0, 0, DIR_N | 0x20, 1, 0, 5, 0));
  struct Case {
    int mode, gx, gy, gz;
    uint32_t limit, slack;
    std::set<int> explored;
    int routes;
    uint32_t cost;
  } cases[] = {
      {0, 2, 0, 0, 0xFFFF, 1, {}, 1, 2},            // the goal link in the start block
      {0, 32, 0, 0, 0xFFFF, 1, {}, 1, 6},           // through blocks 3 and 5
      {0, 32, 0, 0, 5, 1, {}, 0, 0},                // beyond the limit
      {0x80, 32, 0, 0, 0xFFFF, 1, {1, 2, 4}, 1, 7},  // block 3 unexplored: through block 2
      {0x80, 32, 0, 0, 0xFFFF, 1, {1, 4}, 0, 0},
      {0, 31, 0, 0, 0xFFFF, 1, {}, 0, 0},           // a cell without a link is no goal
      {1, 5, 5, 0, 0xFFFF, 1, {}, 1, 6},            // the marker, through block 2
      {1, 6, 9, 0, 0xFFFF, 1, {}, 0, 0},
      {2, 0, 0, 0, 0xFFFF, 1, {1, 2, 3}, 2, 4},     // rooms 4 and 5 at equal cost
      {2, 0, 0, 0, 0xFFFF, 1, {1, 3}, 1, 2},        // room 2 is next door
      {0x42, 0, 0, 0, 0xFFFF, 1, {1, 3}, 1, 4},     // the way back to room 2 excluded: room 5
  };
  for (const Case& c : cases) {
    explore(c.explored);
    dunWalkLastBlock = 2, dunWalkPrevCell[0] = 10, dunWalkPrevCell[1] = 0;
    int n = DUNsearchRoute(c.mode, c.gx, c.gy, c.gz, 1, 0, 0, c.limit, c.slack);
    EXPECT_EQ(n, c.routes) << "mode " << c.mode << " goal " << c.gx;
    for (int r = 0; r < n; r++) EXPECT_EQ(dunNodes[dunResults[r]].cost, c.cost) << "mode " << c.mode;
  }
}

TEST_F(Routes, BlockedFileLinksAreNoWayOut) {
  // A corridor of five cells: a link north from its second cell to block 2, one east
  // from its last to block 3. Only an open north link makes room 2 the nearest.
  struct Case {
    int flags, exits;
    uint32_t cost;
    int to;
  } cases[] = {{0x00, 2, 2, 2}, {0x10, 1, 5, 3}, {0x20, 1, 5, 3}, {0x30, 1, 5, 3}};
  for (const Case& c : cases) {
    char text[256];
    std::snprintf(text, sizeof text,
                  "block 0 0 0 5 1\n1/E/0 1/NWE/0 1/WE/0 1/WE/0 1/WE/0\n"
                  "link 1 0 N %02X 2 0 0\nlink 4 0 E 08 3 0 0\n"
                  "block 1 -5 0 1 1\n1/-/0\nblock 10 0 0 1 1\n1/-/0\n",
                  c.flags | DIR_N);
    file = KMapWFile{};
    std::string err;
    ASSERT_TRUE(KMAPWparse(text, file, &err)) << err;
    ASSERT_TRUE(place());
    explore({1});
    MapLink entry{};
    entry.targetBlock = 1;
    FlowExit exits[4];
    EXPECT_EQ(DUNflowBlock(1, &entry, exits, 4, false), c.exits) << std::hex << c.flags;
    ASSERT_EQ(DUNsearchRoute(2, 0, 0, 0, 0, 0, 0, 0xFFFF, 1), 1) << std::hex << c.flags;
    EXPECT_EQ(dunNodes[dunResults[0]].cost, c.cost) << std::hex << c.flags;
    EXPECT_EQ(dunNodes[dunResults[0]].link->targetBlock, c.to) << std::hex << c.flags;
  }
}

TEST_F(Routes, SlackKeepsLongerRoutes) {
  // Block 3 one cell longer: room 5 costs one more than room 4.
  file.blocks[2].width = 3;
  file.blocks[2].cells.insert(file.blocks[2].cells.begin() + 1, KMapWCell{1, DIR_W | DIR_E, 0});
  file.blocks[2].links[0].x = 2;
  ASSERT_TRUE(place());
  explore({1, 2, 3});
  EXPECT_EQ(DUNsearchRoute(2, 0, 0, 0, 1, 0, 0, 0xFFFF, 1), 1);
  EXPECT_EQ(dunNodes[dunResults[0]].link->targetBlock, 4);
  EXPECT_EQ(DUNsearchRoute(2, 0, 0, 0, 1, 0, 0, 0xFFFF, 2), 2);
}

TEST_F(Routes, StepsToTheGoal) {
  ASSERT_TRUE(place());
  explore({1, 2, 4});
  ASSERT_EQ(DUNsearchRoute(0x80, 32, 0, 0, 1, 0, 0, 0xFFFF, 1), 1);
  DUNstartRoute(dunResults[0]);
  const int want[] = {DIR_W, DIR_W, DIR_E, DIR_E, DIR_E, DIR_E, DIR_E | 0x80, 0};
  for (int w : want) EXPECT_EQ(DUNnextStep(), w);
  // DUNsearchFrom to the cell of node 2's link (block 1's east link).
  ASSERT_EQ(dunNodes[2].link->flags, DIR_E);
  ASSERT_EQ(DUNsearchFrom(2, dunNodes[2].link, 1, 0, 0), 1);
  EXPECT_EQ(dunNodes[dunResults[0]].cost, 2u);
}

TEST_F(Routes, MoreNodesThanTheTableFail) {
  for (int links : {4000, 4200}) {
    file.blocks[0].links.assign(size_t(links), KMapWLink{DIR_E, 2, 0, 3, 0, 0});
    ASSERT_TRUE(place());
    EXPECT_EQ(DUNsearchRoute(2, 0, 0, 0, 1, 0, 0, 0xFFFF, 1) > 0, links == 4000) << links;
  }
}

}  // namespace
}  // namespace kyr::dun
