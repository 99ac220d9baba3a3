#include "kyr4_1/tactics/dunauto.h"

#include <cstring>

#include "kyr4_1/display/dgllist.h"
#include "kyr4_1/display/mdl.h"
#include "kyr4_1/display/rdrpass.h"
#include "kyr4_1/tactics/dunwalktesting.h"
#include "platform/backend/headless/headless_boxes.h"

namespace kyr::dun {
namespace {

constexpr int kSlot = 700;

struct AutomapTest : WalkTest {
  uint32_t pieces = 0, markers = 0;
  AutomapTest() {
    plat::headless::clearShownBoxes();
    pieces = SPCalloc(512, "piece icons");
    markers = SPCalloc(256, "marker icons");
    for (int p = 0; p < 128; p++) setPiece(p, p == 3 ? 0x8000 : p % 4, 0);  // piece 3 has no square
    setMarkerIcon(1, 8, AMI_EDGE);
    setMarkerIcon(2, 5, AMI_TURNS);
    setMarkerIcon(3, 9, AMI_NEIGHBOURS);
    setMarkerIcon(4, 10, AMI_EDGE | AMI_EDGE_SHORT);
  }
  void setPiece(int p, uint16_t block, uint16_t flags) {
    SPCwrite16(pieces + 4 * uint32_t(p), block);
    SPCwrite16(pieces + 4 * uint32_t(p) + 2, flags);
  }
  void setMarkerIcon(int i, uint16_t block, uint16_t flags) {
    SPCwrite16(markers + 4 * uint32_t(i), block);
    SPCwrite16(markers + 4 * uint32_t(i) + 2, flags);
  }
  // Icons, the model in slot 700, a window of 20 cells about the party.
  void build() {
    run("op 0x1B 11 7\n.w32 " + std::to_string(pieces) + "\n.w32 " + std::to_string(markers) +
        "\nop 0x1B 11 6\n.w32 700\nop 0x1B 11 32\n.w16 -20 20 -20 20 -20 20\n");
  }
  static mdl::CxfNode* root() { return mdl::mdlSlots[kSlot].root; }
  static int material(int square) { return root()->faces[square].material; }
  static int squareAt(int marker, int x, int y) {
    for (int i = 0; i < dunAutomap.squareCount; i++) {
      const AutomapSquare& q = dunAutomap.squares[i];
      if (q.marker == marker && q.x == x && q.y == y) return i;
    }
    return -1;
  }
  static mtx::Vec3 corner(int square) { return root()->vertices[root()->faces[square].vertex[0]]; }
  static void update(int n = 1) {
    for (int k = 0; k < n; k++) DUNfadeAutomap(kSlot);
  }
};

TEST_F(AutomapTest, ExploredRoomsFadeInOverEightUpdates) {
  ASSERT_TRUE(party(0, 0, 0));
  build();
  ASSERT_TRUE(root());
  // Blocks 1-4: cells with a piece whose icon has a square (the no-floor, the model-less
  // and piece 3's cells have none).
  EXPECT_EQ(dunAutomap.squareCount, 7);
  int own = squareAt(-1, 2, 0), far = squareAt(-1, 4, 0);
  ASSERT_GE(own, 0);
  ASSERT_GE(far, 0);
  EXPECT_EQ(corner(own).x, 32);
  EXPECT_EQ(corner(own).y, 0);
  EXPECT_EQ(root()->faces[own].texture, kAutomapTexture);
  EXPECT_EQ(root()->faces[own].coordBlock, 1);  // piece 1's icon
  EXPECT_EQ(root()->materials[8].alpha, 192);
  EXPECT_TRUE(root()->materials[0].hide);
  EXPECT_EQ(dunAutomap.update, 1);  // the window asked for stepped fades
  for (int k = 1; k <= 8; k++) {
    update();
    EXPECT_EQ(material(own), k);
    EXPECT_EQ(material(far), 0);  // not explored
  }
  EXPECT_EQ(dunAutomap.update, 1);
  update();
  EXPECT_EQ(dunAutomap.update, 0);  // nothing changed
  // Out of the window the squares fade out again.
  run("op 0x1B 11 32\n.w16 0 0 0 0 0 0\n");
  update(3);
  EXPECT_EQ(material(own), 5);
  EXPECT_EQ(material(squareAt(-1, 0, 0)), 8);
  // With the update flag at -1 every wanted square is shown at once.
  run("op 0x1B 11 32\n.w16 -20 20 -20 20 -20 20\nop 0x1B 11 8 0xFF\nop 0x1B 11 9\n");
  EXPECT_EQ(material(own), 8);
}

TEST_F(AutomapTest, MarkersEdgesTurnsAndRebuilds) {
  ASSERT_TRUE(party(0, 0, 0));
  build();
  // A door marker on (2,0) facing east with the edge icon: half a cell east.
  run("op 0x1B 11 3 8\n.b8 0x40 0 1 0\n.w16 2 0 0 0\n");
  int door = squareAt(0, 2, 0);
  ASSERT_GE(door, 0);
  EXPECT_EQ(corner(door).x, 40);
  EXPECT_EQ(root()->faces[door].coordBlock, 8);
  EXPECT_EQ(dunAutomap.markers[0].flags, 0xC0);
  EXPECT_EQ(dunAutomap.update, -1);
  // The same flags and icon again: no rebuild (the square keeps its material).
  root()->faces[door].material = 5;
  run("op 0x1B 11 3 8\n.b8 0x40 0 1 0\n.w16 2 0 0 0\n");
  EXPECT_EQ(material(door), 5);
  // The shown bit alone does not rebuild either; another icon does.
  run("op 0x1B 11 3 8\n.b8 0x80 0 0 0\n.w16 2 0 0 0\n");
  EXPECT_EQ(material(door), 5);
  run("op 0x1B 11 3 8\n.b8 0x40 0 4 0\n.w16 2 0 0 0\n");
  EXPECT_EQ(material(door), 0);
  EXPECT_NEAR(corner(door).x, 32 + 0.46f * 16, 1e-4);
  // Turning icons: the next block for north, or south without west.
  struct Case {
    int direction, block;
  } cases[] = {{DIR_N, 6}, {DIR_S, 6}, {DIR_S | DIR_W, 5}, {DIR_E, 5}};
  int k = 0;
  for (const Case& c : cases) {
    k++;
    run("op 0x1B 11 3 " + std::to_string(c.direction) + "\n.b8 0x40 0 2 0\n.w16 " + std::to_string(20 + k) +
        " 0 0 0\n");
    int q = squareAt(k, 20 + k, 0);
    ASSERT_GE(q, 0);
    EXPECT_EQ(root()->faces[q].coordBlock, c.block) << c.direction;
  }
  // Removal, of the given cell and of the current trigger's cells.
  run("op 0x1B 11 5\n.w16 21 0 0 0\n");
  EXPECT_EQ(squareAt(1, 21, 0), -1);
  EXPECT_EQ(dunAutomap.markers[1].flags, 0);
  dunCurrentTrigger = [](int32_t a[3], int32_t b[3], int32_t* index) {
    a[0] = 1, a[1] = 0, a[2] = 0, b[0] = 1, b[1] = 1, b[2] = 0, *index = 0;
    return 1;
  };
  run("op 0x1B 11 2\n.b8 0x40 0 1 0\n");
  EXPECT_EQ(dunAutomap.markers[1].direction, DIR_S);  // from A to B
  EXPECT_EQ(dunAutomap.markers[1].b[1], 1);
  run("op 0x1B 11 4\n");
  EXPECT_EQ(dunAutomap.markers[1].flags, 0);
  run("op 0x1B 11 1\n");
  EXPECT_EQ(dunAutomap.markers[0].flags, 0);
}

TEST_F(AutomapTest, MarkerSquaresNeedTheShownBitAndShowTheirNeighbours) {
  ASSERT_TRUE(party(0, 0, 0));
  build();
  run("op 0x1B 11 3 8\n.b8 0x80 0 3 0\n.w16 2 0 0 0\n");  // not shown
  int m = squareAt(0, 2, 0), beside = squareAt(-1, 4, 0), door = squareAt(-1, 3, 0);
  ASSERT_GE(m, 0);
  update(8);
  EXPECT_EQ(material(m), 0);
  run("op 0x1B 11 3 8\n.b8 0x40 0 3 0\n.w16 2 0 0 0\n");
  m = squareAt(0, 2, 0);
  update(8);
  EXPECT_EQ(material(m), 8);
  ASSERT_GE(door, 0);
  EXPECT_EQ(material(door), 8);  // the cell east of it, though not explored
  EXPECT_EQ(material(beside), 0);
}

TEST_F(AutomapTest, OverflowBoxAndIconLimits) {
  ASSERT_TRUE(party(0, 0, 0));
  build();
  for (int i = 0; i < kAutoMarkers; i++) {
    AutomapMarker& m = dunAutomap.markers[i];
    m = AutomapMarker{0, 0x80, 0, {100 + i, 0, 0}, {100 + i, 0, 0}};
  }
  ActTask* t = run("op 0x1B 11 3 8\n.b8 0x40 0 1 0\n.w16 2 0 0 0\nop 0x11 0 7\n");
  ASSERT_EQ(plat::headless::shownBoxes().size(), 1u);
  const plat::ShownBox& b = plat::headless::shownBoxes().back();
  EXPECT_EQ(b.caption, "Error");
  EXPECT_EQ(b.text, "自動マップマーカオーバーフロー");
  EXPECT_EQ(b.style, plat::MB_OK | plat::MB_ICONHAND);
  EXPECT_EQ(walkMarks.back(), 7);  // the instruction was stepped over
  EXPECT_EQ(dunAutomap.markers[0].a[0], 100);
  // A marker already in the table is still set.
  run("op 0x1B 11 3 8\n.b8 0x40 0 1 0\n.w16 100 0 0 0\n");
  EXPECT_EQ(plat::headless::shownBoxes().size(), 1u);
  EXPECT_EQ(dunAutomap.markers[0].icon, 1);
  (void)t;
  // Icons past the tables give no square.
  run("op 0x1B 11 1\nop 0x1B 11 3 8\n.b8 0x40 0 64 0\n.w16 2 0 0 0\n");
  EXPECT_EQ(squareAt(0, 2, 0), -1);
  EXPECT_EQ(dunAutomap.squareCount, 7);
}

TEST_F(AutomapTest, IconTablesAreCopiedOnlyWhenWhollyInTheScriptSpace) {
  build();
  const AutomapIcon piece1 = dunAutomap.pieceIcons[1], marker2 = dunAutomap.markerIcons[2];
  // A 256-byte block cannot hold the 512 bytes of the piece icons, only the marker
  // icons; address 0 lies in no region.
  uint32_t small = SPCalloc(256, "short table"), big = SPCalloc(512, "other piece icons");
  for (uint32_t k = 0; k < 256; k++) SPCwrite8(small + k, 0x33);
  for (uint32_t k = 0; k < 512; k++) SPCwrite8(big + k, 0x44);
  auto firstByte = [](const AutomapIcon& icon) { return reinterpret_cast<const uint8_t*>(&icon)[0]; };
  struct Case {
    uint32_t pieces, markers;
    int piece, marker;  // the first byte of piece icon 1 and marker icon 2 after it
  } cases[] = {{small, small, firstByte(piece1), 0x33},
               {0, 0, firstByte(piece1), firstByte(marker2)},
               {big, small + 4, 0x44, firstByte(marker2)}};
  for (const Case& c : cases) {
    dunAutomap.pieceIcons[1] = piece1, dunAutomap.markerIcons[2] = marker2;
    run("op 0x1B 11 7\n.w32 " + std::to_string(c.pieces) + "\n.w32 " + std::to_string(c.markers) + "\n");
    EXPECT_EQ(firstByte(dunAutomap.pieceIcons[1]), c.piece) << c.pieces;
    EXPECT_EQ(firstByte(dunAutomap.markerIcons[2]), c.marker) << c.markers;
    EXPECT_EQ(dunAutomap.update, -1);
  }
}

TEST_F(AutomapTest, MapRecordsAndExploredBitsAcrossASave) {
  run("op 0x1B 11 0\n.w32 63\n");
  EXPECT_EQ(dunCurrentMap, 63);
  DUNsetExplored(9);
  EXPECT_EQ(SPCread8(tacSaveBlocks.automap + 1008 + 1), 0x02);
  run("op 0x1B 11 0\n.w32 64\n");  // past the block: nothing changes
  EXPECT_EQ(dunCurrentMap, 63);
  run("op 0x1B 11 0\n.w32 2\n");
  EXPECT_FALSE(DUNroomExplored(9));  // maps are independent
  ASSERT_TRUE(party(0, 0, 0));
  DUNrequestStep(DIR_S);
  for (int k = 0; k < 9; k++) frame();
  DUNrequestStep(DIR_S);
  for (int k = 0; k < 9; k++) frame();
  ASSERT_EQ(DUNcurrentWalker()->room, 4);
  EXPECT_TRUE(DUNroomExplored(4));
  std::strcpy(appSaveFolder, "C:\\save");
  ActTask* t = run("op16 0x17 34 3\n");
  EXPECT_EQ(t->result, 1);
  std::memset(SPCptr(tacSaveBlocks.automap, TAC_AUTOMAP_SIZE), 0, TAC_AUTOMAP_SIZE);
  EXPECT_FALSE(DUNroomExplored(4));
  t = run("op16 0x17 35 3\n");
  EXPECT_EQ(t->result, 1);
  EXPECT_TRUE(DUNroomExplored(4));
  EXPECT_TRUE(DUNroomExplored(1));
  dunCurrentMap = 63;
  EXPECT_TRUE(DUNroomExplored(9));
  appSaveFolder[0] = 0;
}

TEST_F(AutomapTest, WindowsPresetsAndTheBounds) {
  ASSERT_TRUE(party(4, 0, 3));
  run("op 0x1B 11 33 5\n.w16 -1 2 -3 4 -5 6\nop 0x1B 11 34 0x45\n");
  EXPECT_EQ(dunAutomap.window[3], 4);
  EXPECT_EQ(dunAutomap.preset, 5);
  EXPECT_EQ(dunAutomap.update, 1);
  run("op 0x1B 11 32\n.w16 0 0 0 0 0 0\nop 0x1B 11 34 0x80\n");
  EXPECT_EQ(dunAutomap.window[5], 6);
  // Op 11: the party's cell, the map's bounds and the display value, as 32-bit words.
  ActTask* t = run("op 0x1B 11 10\n.w32 77\nop 0x1B 11 11 68\n.b8 72 76 80 84\n.b8 88 92 96 100\n.b8 104 0 0 0\n");
  const int32_t want[10] = {4, 0, 3, 0, 0, 0, 10, 3, 3, 77};
  for (int k = 0; k < 10; k++) EXPECT_EQ(int32_t(SPCread32(ACTaddr(t) + 68 + 4 * uint32_t(k))), want[k]) << k;
}

TEST_F(AutomapTest, CentreTaskAndThePartyMarker) {
  ASSERT_TRUE(party(2, 0, 0));
  run("op 0x1B 11 32\n.w16 -1 1 -1 1 -1 1\n");
  // The centre at the task's words 68, 72, 76: the model moves so that it is at 0,0.
  ActTask* t = task(
      "entry main\nlabel main\nop 0x1B 11 16\n.f32 1\n.f32 2\n.b8 68 72 76 0\nop 0x11 1\n"
      "label party\nop 0x1B 11 17\n.f32 0\n.f32 0\nop 0x11 1\n");
  SPCwrite32(ACTaddr(t) + 68, 5);
  rdr::RenderRecord& r = *rdr::RDRtaskRecord(t);
  r.size[0] = r.size[1] = 0.5f;
  GSQrun(t);
  int32_t c[3];
  DUNautomapCentre(c);
  EXPECT_EQ(c[0], 5);
  EXPECT_NEAR(r.pos[0], 1 - 88 * 0.5f, 1e-4);
  EXPECT_NEAR(r.pos[1], 2 + 8 * 0.5f, 1e-4);
  // Op 17: the party 3 cells west of the centre, outside the window: hidden.
  t->ip = at("party");
  GSQrun(t);
  EXPECT_NEAR(r.pos[0], ((2 - 5) * 16 - 8) * 0.5f, 1e-4);
  EXPECT_NEAR(r.pos[1], -8 * 0.5f, 1e-4);
  EXPECT_TRUE(t->flags & dgl::DGL_HIDDEN);
  SPCwrite32(ACTaddr(t) + 68, 3);
  t->ip = at("party");
  GSQrun(t);
  EXPECT_FALSE(t->flags & dgl::DGL_HIDDEN);
  // A centre task that ended: back to the party's cell.
  ACTdelete(t);
  DUNautomapCentre(c);
  EXPECT_EQ(c[0], 2);
}

TEST_F(AutomapTest, UndefinedOperationsTakeTheBadWordPath) {
  for (int op : {12, 18, 35, 200}) {
    walkMarks.clear();
    ActTask* t = run("op 0x1B 11 " + std::to_string(op) + "\nop 0x11 0 9\n");
    EXPECT_TRUE(walkMarks.empty()) << op;
    EXPECT_EQ(t->ip, SPCread32(base + 16) + 4) << op;
  }
}

}  // namespace
}  // namespace kyr::dun
