// The block grid: finding cells, steps through exits, links and markers, the marker
// chains, malformed blocks, reveals, fading and the culling of room meshes.
#include "kyr4_1/tactics/dun.h"

#include <gtest/gtest.h>

#include "engine/kyrdisplay.h"
#include "kyr4_1/display/dgllist.h"
#include "kyr4_1/display/mdldraw.h"
#include "kyr4_1/display/rdrpass.h"
#include "kyr4_1/tactics/duntesting.h"

namespace kyr::dun {
namespace {

TEST_F(GridTest, FindsCellsByHeight) {
  ASSERT_TRUE(place());
  EXPECT_EQ(DUNblockCount(), 3);
  EXPECT_EQ(DUNblock(1)->byte11, 5);
  struct Case {
    int x, y, z, block;
  } cases[] = {{0, 0, 0, 1}, {0, 1, 1, 1}, {0, 1, 0, 0}, {1, 1, 0, 0}, {2, 1, 0, 1},
               {11, 0, 6, 2}, {11, 0, 4, 0}, {20, 0, 0, 3}, {5, 5, 0, 0}};
  for (const Case& c : cases) {
    MapBlock* b = nullptr;
    EXPECT_EQ(DUNfindCell(&b, nullptr, nullptr, c.x, c.y, c.z), c.block) << c.x << "," << c.y << "," << c.z;
    if (c.block) {
      EXPECT_EQ(b, DUNblock(c.block));
    }
  }
  MapLink* link = nullptr;
  EXPECT_EQ(DUNfindCell(nullptr, nullptr, &link, 2, 0, 0), 1);
  ASSERT_TRUE(link);
  EXPECT_EQ(link->targetBlock, 2);
}

TEST_F(GridTest, StepsThroughExitsAndLinks) {
  ASSERT_TRUE(place());
  struct Case {
    int block, x, y, d, ok, x2, y2, z2;
    bool link;
  } cases[] = {
      {1, 0, 0, DIR_E, 1, 1, 0, 0, false}, {1, 2, 0, DIR_E, 0, 2, 0, 0, false},  // last column, no link
      {1, 0, 0, DIR_S, 1, 0, 1, 1, false}, {1, 1, 0, DIR_S, 0, 1, 0, 0, false},  // no exit
      {1, 2, 0, DIR_S, 1, 10, 0, 4, true}, {3, 20, 0, DIR_W, 0, 20, 0, 0, false},  // ignored link
      {1, 0, 1, DIR_N, 1, 0, 0, 0, false}, {1, 0, 0, 3, 0, 0, 0, 0, false},
      {2, 10, 0, DIR_E, 1, 11, 0, 6, false}, {2, 11, 0, DIR_E, 1, 20, 0, 0, true},
  };
  for (const Case& c : cases) {
    int x = c.x, y = c.y, z = -99;
    MapLink* link = nullptr;
    EXPECT_EQ(DUNstep(c.block, &x, &y, &z, c.d, &link), c.ok) << c.block << " " << c.x << " d" << c.d;
    if (!c.ok) continue;
    EXPECT_EQ(x, c.x2);
    EXPECT_EQ(y, c.y2);
    EXPECT_EQ(z, c.z2);
    EXPECT_EQ(link != nullptr, c.link);
  }
}

TEST_F(GridTest, MarkersWinAndChain) {
  ASSERT_TRUE(place());
  // A marker on the linked cell and direction leads elsewhere.
  int m1 = DUNaddMarker(2, 0, 0, DIR_S, 7, 11, 0, 6);
  ASSERT_EQ(m1, 1);
  EXPECT_EQ(dunMarkers[1].use, MARKER_IN_USE);
  EXPECT_EQ(dunMarkers[1].block, 1);
  EXPECT_EQ(dunMarkers[1].targetBlock, 2);
  EXPECT_EQ(dunMarkers[1].targetX, 1);
  int x = 2, y = 0, z = 0;
  MapLink* link = nullptr;
  ASSERT_EQ(DUNstep(1, &x, &y, &z, DIR_S, &link), 1);
  EXPECT_EQ(link, &dunMarkers[1]);
  EXPECT_EQ(x, 11);
  EXPECT_EQ(z, 6);
  // Blocked: the file link is taken again.
  EXPECT_EQ(DUNsetMarkerFlags(2, 0, 0, DIR_S | 0x10, 0), 1);
  x = 2, y = 0;
  ASSERT_EQ(DUNstep(1, &x, &y, &z, DIR_S, &link), 1);
  EXPECT_EQ(x, 10);
  EXPECT_EQ(DUNsetMarkerFlags(2, 0, 0, DIR_S | 0x10, 1), 1);
  EXPECT_EQ(dunMarkers[1].flags, DIR_S);
  EXPECT_EQ(DUNsetMarkerFlags(2, 0, 0, DIR_N | 0x10, 0), 0);  // no shared direction

  // Without a target: only with 0x20, the three values kept as they were passed.
  EXPECT_EQ(DUNaddMarker(0, 0, 0, 0, 3, 50, 60, 70), 0);
  EXPECT_EQ(DUNaddMarker(0, 0, 0, 0x20, 3, 50, 60, 70), 2);
  EXPECT_EQ(dunMarkers[2].use, MARKER_IN_USE | MARKER_NO_TARGET);
  EXPECT_EQ(dunMarkers[2].targetBlock, 50);
  EXPECT_EQ(dunMarkers[2].targetX, 60);
  EXPECT_EQ(dunMarkers[2].targetY, 70);
  EXPECT_EQ(DUNaddMarker(1, 0, 0, 0x20, 4, 0, 0, 0), 3);
  EXPECT_EQ(DUNaddMarker(9, 9, 0, 0x20, 4, 0, 0, 0), 0);  // no block holds the cell
  EXPECT_EQ(dunMarkerCount, 3);
  EXPECT_EQ(DUNblock(1)->firstMarker, 1);
  EXPECT_EQ(dunMarkers[1].next, 2);
  EXPECT_EQ(dunMarkers[3].next, 3);

  // Removing the last leaves its predecessor last; removing the first moves the head.
  EXPECT_EQ(DUNremoveMarker(1, 0, 0), 1);
  EXPECT_EQ(dunMarkers[2].next, 2);
  EXPECT_EQ(dunMarkers[3].next, 0);
  EXPECT_EQ(DUNremoveMarker(2, 0, 0), 1);
  EXPECT_EQ(DUNblock(1)->firstMarker, 2);
  EXPECT_EQ(DUNremoveMarker(2, 0, 0), 0);
  EXPECT_EQ(dunMarkerCount, 1);
  // A freed entry is reused first.
  EXPECT_EQ(DUNaddMarker(1, 0, 0, 0x20, 4, 0, 0, 0), 1);
  EXPECT_EQ(dunMarkers[2].next, 1);
  DUNclearMarkers();
  EXPECT_EQ(DUNblock(1)->firstMarker, 0);
  EXPECT_EQ(dunMarkerCount, 0);
}

TEST_F(GridTest, MarkerOffsetsMustFitAByte) {
  KMapWBlock wide;
  wide.originX = 100, wide.width = 300, wide.depth = 1;
  wide.cells.assign(300, KMapWCell{1, DIR_E | DIR_W, 0});
  file.blocks.push_back(wide);
  ASSERT_TRUE(place());
  EXPECT_EQ(DUNaddMarker(355, 0, 0, 0x20, 1, 0, 0, 0), 1);
  EXPECT_EQ(DUNaddMarker(356, 0, 0, 0x20, 1, 0, 0, 0), 0);
  EXPECT_EQ(DUNaddMarker(0, 0, 0, DIR_E, 1, 356, 0, 0), 0);
  EXPECT_EQ(DUNaddMarker(0, 0, 0, DIR_E, 1, 355, 0, 0), 2);
}

TEST_F(GridTest, MalformedBlocksHaveNoCellsOrLinks) {
  file.blocks[1].linksAt = 0x7FFFFFF0;  // links outside the file
  file.blocks[2].cellsAt = 0x7FFFFFF0;
  KMapWBlock flat;
  flat.width = 0, flat.depth = 4;
  file.blocks.push_back(flat);
  // Links to a block that does not exist and to a cell outside its block.
  file.blocks[0].links.push_back({DIR_E, 2, 0, 9, 0, 0});
  file.blocks[0].links.push_back({DIR_N, 1, 0, 2, 5, 0});
  ASSERT_TRUE(place());
  EXPECT_EQ(DUNcheckBlocks(), 3);
  int n = -1;
  EXPECT_EQ(DUNlinks(DUNblock(2), &n), nullptr);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(DUNcells(DUNblock(3)), nullptr);
  EXPECT_EQ(DUNcells(DUNblock(4)), nullptr);
  EXPECT_EQ(DUNblock(5), nullptr);
  EXPECT_EQ(DUNfindCell(nullptr, nullptr, nullptr, 20, 0, 0), 0);
  int x = 2, y = 0, z;
  EXPECT_EQ(DUNstep(1, &x, &y, &z, DIR_E, nullptr), 0);
  x = 1;
  EXPECT_EQ(DUNstep(1, &x, &y, &z, DIR_N, nullptr), 0);
  // A marker whose target cell lies in a block without cells is refused.
  EXPECT_EQ(DUNaddMarker(0, 0, 0, DIR_N, 1, 20, 0, 0), 0);
}

TEST_F(GridTest, RevealsStopAtSightClosedLinks) {
  ASSERT_TRUE(place());
  DUNrevealRooms(1, 3);
  EXPECT_EQ(dunRoomState[1], 3);
  EXPECT_EQ(dunRoomState[2], 3);
  EXPECT_EQ(dunRoomState[3], 0);
  DUNclearRooms();
  DUNrevealRooms(3, 1);  // the ignored link still carries sight
  EXPECT_EQ(dunRoomState[1], 1);
  EXPECT_EQ(dunRoomState[2], 1);
  EXPECT_EQ(dunRoomState[3], 1);
}

TEST_F(GridTest, FadesFrameByFrame) {
  dunRoomState[1] = 1, dunRoomState[2] = 2, dunRoomState[3] = 3, dunRoomState[4] = 1 | 4;
  mdl::mdlRoomFade[2] = 255, mdl::mdlRoomFade[4] = 77, mdl::mdlRoomFade[5] = 9;
  const int in[] = {36, 68, 100, 132, 164, 196, 228, 255, 255};
  const int out[] = {215, 183, 151, 119, 87, 55, 23, 0, 0};
  for (int f = 0; f < 9; f++) {
    DUNfadeRooms(nullptr);
    EXPECT_EQ(mdl::mdlRoomFade[1], in[f]) << f;
    EXPECT_EQ(mdl::mdlRoomFade[2], out[f]) << f;
    EXPECT_EQ(mdl::mdlRoomFade[3], 255);
    EXPECT_EQ(mdl::mdlRoomFade[4], 77);  // frozen
    EXPECT_EQ(mdl::mdlRoomFade[5], 0);
  }
  EXPECT_EQ(dunRoomState[1], 3);
  EXPECT_EQ(dunRoomState[2], 0);
  EXPECT_EQ(dunRoomState[4], 5);
}

TEST_F(GridTest, CullsByDistanceAndFade) {
  ASSERT_TRUE(place());
  ActTask* t = ACTcreate(&ACTnop, 4);
  ASSERT_TRUE(t);
  rdr::RDRtaskRecord(t)->word52 = 2 | 2 << 16;  // block 2: x 10-11, y 0, base 4
  struct Case {
    int x, y, z, level;
    bool drawn;
  } cases[] = {{3, 0, 0, 255, true},   {2, 0, 0, 255, false}, {18, 7, 0, 255, true},  {19, 0, 0, 255, false},
               {10, 8, 0, 255, false}, {10, -7, 0, 1, true},  {10, 0, 44, 255, true}, {10, 0, 69, 255, false},
               {10, 0, -36, 255, true}, {10, 0, -37, 255, false}, {10, 0, 0, 0, false}};
  for (const Case& c : cases) {
    dunPartyCell[0] = c.x, dunPartyCell[1] = c.y, dunPartyCell[2] = c.z;
    mdl::mdlRoomFade[2] = uint8_t(c.level);
    t->flags ^= dgl::DGL_RENDER_RECORD;  // whatever it was, the callback decides
    DUNcullRoom(t);
    EXPECT_EQ((t->flags & dgl::DGL_RENDER_RECORD) != 0, c.drawn) << c.x << "," << c.y << "," << c.z;
  }
}

}  // namespace
}  // namespace kyr::dun
