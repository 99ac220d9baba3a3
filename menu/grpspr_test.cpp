#include "menu/grpspr.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/backend/headless/headless_gdi.h"
#include "platform/drives.h"
#include "platform/files.h"
#include "platform/testing.h"
#include "services/reg.h"

namespace {

const plat::Hwnd kWin = plat::Hwnd(7);

// An 8-bit image of one colour index; entry i of the table is (i, 0, 0).
std::vector<uint8_t> plainGmp(int w, int h, uint8_t index) {
  plat::RgbQuad table[256];
  for (int i = 0; i < 256; i++) table[i] = {0, 0, uint8_t(i), 0};
  int64_t row = GRProwBytes(w, 8);
  std::vector<uint8_t> px(size_t(row) * size_t(h), index);
  return GRPwriteGmp(w, h, 8, table, px.data());
}

class Spr : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::headless::resetGdi();
    GRPinit(kWin, 16);
    TSKconfigure(GRPtaskBuild());
    TSKinit();
  }
  void TearDown() override { GRPterm(); }
  void put(const std::string& name, const std::vector<uint8_t>& bytes) {
    ASSERT_TRUE(plat::writeHostFile(sb.driveC() + "/" + name, std::string(bytes.begin(), bytes.end())));
  }
  static int marked(const GrpTiles& t) {
    int n = 0;
    for (auto& row : t.marks)
      for (uint8_t m : row) n += m;
    return n;
  }
  plat::Sandbox sb;
};

bool same(GrpRect a, GrpRect b) { return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height; }

}  // namespace

TEST_F(Spr, CellRectangles) {
  put("a.gmp", plainGmp(100, 40, 1));
  ASSERT_TRUE(GRPloadGridBank(2, "C:\\a.gmp", {}, 30, 20));
  ASSERT_TRUE(GRPloadGridBank(3, "C:\\a.gmp", {}, 0, 0));
  ASSERT_TRUE(GRPloadGridBank(4, "C:\\a.gmp", {}, 120, 10));  // no whole cell in a row
  static const GrpRect rects[] = {{1, 2, 3, 4}, {5, 6, 7, 8}};
  ASSERT_TRUE(GRPloadRectBank(128, "C:\\a.gmp", {}, rects));
  EXPECT_FALSE(GRPloadGridBank(5, "C:\\a.gmp", {}, -1, 10));
  EXPECT_FALSE(GRPloadGridBank(129, "C:\\a.gmp", {}, 10, 10));
  EXPECT_EQ(GRPbank(5), nullptr);
  EXPECT_EQ(GRPbank(2)->cellsPerRow, 3);
  struct {
    uint32_t cell;
    GrpRect r;
  } cases[] = {
      {2u << 16 | 0, {0, 0, 30, 20}},   {2u << 16 | 4, {30, 20, 30, 20}}, {3u << 16, {0, 0, 100, 40}},
      {4u << 16 | 1, {0, 0, 0, 0}},     {128u << 16 | 1, {5, 6, 7, 8}},   {9u << 16, {0, 0, 0, 0}},
      {129u << 16, {0, 0, 0, 0}},       {1u << 16, {0, 0, 0, 0}},  // the back buffer is a plain surface
  };
  for (auto& c : cases) EXPECT_TRUE(same(GRPgetCellRect(c.cell), c.r)) << std::hex << c.cell;
  GRPsetCellSize(2u << 16, 50, 10);
  EXPECT_TRUE(same(GRPgetCellRect(2u << 16 | 1), {50, 0, 50, 10}));
  GRPfreeBank(2);
  EXPECT_EQ(GRPbank(2), nullptr);
}

TEST_F(Spr, TileMarksAndTracking) {
  GRPinvalidateRect(620, 470, 100, 100);  // past the right and bottom edges
  EXPECT_EQ(GRPtilesA().marks[14][19], 1);
  EXPECT_EQ(marked(GRPtilesA()), 1);
  GRPinvalidateRect(-40, -40, 41, 41);  // a negative start counts as 0
  EXPECT_EQ(GRPtilesA().marks[0][0], 1);
  EXPECT_EQ(marked(GRPtilesA()), 2);
  GRPnextFrameTiles();
  EXPECT_EQ(marked(GRPtilesB()), 2);
  EXPECT_FALSE(GRPtilesA().any);

  put("s.gmp", plainGmp(32, 32, 1));
  ASSERT_TRUE(GRPloadGridBank(2, "C:\\s.gmp", {}, 0, 0));
  TaskRecord* t = TSKcreateTail(nullptr, 0);
  t->flags = TSK_VISIBLE;
  t->spriteFlags = GRPSPR_TRACKED;
  t->cell = 2u << 16;
  t->x = 64 << 16;
  t->y = 0;
  t->lastX = 640 << 16;
  GRPnextFrameTiles();
  GRPtrackTask(t);  // first frame: a change, nothing old to mark
  EXPECT_EQ(marked(GRPtilesA()), 1);
  EXPECT_FALSE(GRPtilesB().any);
  t->lastFlags = t->flags;
  GRPnextFrameTiles();
  GRPtrackTask(t);  // unchanged: nothing
  EXPECT_FALSE(GRPtilesA().any);
  t->x += 1 << 16;  // one pixel: old tile in B, new ones in A
  GRPtrackTask(t);
  EXPECT_EQ(GRPtilesB().marks[0][2], 1);
  EXPECT_EQ(marked(GRPtilesB()), 1);
  EXPECT_EQ(GRPtilesA().marks[0][2] + GRPtilesA().marks[0][3], 2);
  GRPnextFrameTiles();
  EXPECT_EQ(GRPtilesB().marks[0][3], 1);  // the new tiles once more next frame
  t->spriteFlags = 0;  // untracked: marks every time
  GRPtrackTask(t);
  GRPtrackTask(t);
  EXPECT_EQ(marked(GRPtilesA()), 2);
  // Deleting a visible record marks its place.
  GRPnextFrameTiles();
  GRPnextFrameTiles();
  TSKdelete(t);
  EXPECT_EQ(marked(GRPtilesA()), 2);
}

TEST_F(Spr, TileByTileDrawingAndPresent) {
  put("wall.gmp", plainGmp(640, 480, 10));
  GrpParams keyed;
  keyed.colorKey = 0;
  put("spr.gmp", plainGmp(40, 8, 200));
  ASSERT_TRUE(GRPloadGridBank(2, "C:\\wall.gmp", {}, 0, 0));
  ASSERT_TRUE(GRPloadGridBank(3, "C:\\spr.gmp", keyed, 0, 0));
  GRPsetSpriteMode(GRPMODE_TILES);
  TaskRecord* wall = TSKcreateTail(nullptr, 0);
  TaskRecord* spr = TSKcreateTail(nullptr, 0);
  for (TaskRecord* t : {wall, spr}) {
    t->flags = TSK_VISIBLE;
    t->spriteFlags = GRPSPR_TRACKED;
    t->lastX = 640 << 16;
  }
  wall->cell = 2u << 16;
  spr->cell = 3u << 16;
  spr->x = 100 << 16;
  spr->y = 50 << 16;
  spr->priority = 1;
  TaskRecord* list[] = {wall, spr, nullptr};
  auto frame = [&] {
    GRPnextFrameTiles();
    for (TaskRecord* t : {wall, spr}) {
      GRPtrackTask(t);
      t->lastFlags = t->flags;
    }
    GRPdrawList(list);
  };
  frame();
  EXPECT_EQ(marked(GRPtilesC()), 300);
  GRPpresentTiles();
  EXPECT_FALSE(GRPtilesC().any);
  // 5-5-5 pixels shown as 8-bit channels: 10 -> 8, 200 -> 200.
  EXPECT_EQ(plat::windowPixel(kWin, 0, 0), 8u << 16);
  EXPECT_EQ(plat::windowPixel(kWin, 100, 50), 200u << 16);
  EXPECT_EQ(plat::windowPixel(kWin, 139, 57), 200u << 16);
  EXPECT_EQ(plat::windowPixel(kWin, 140, 57), 8u << 16);

  frame();  // last frame's tiles once more
  frame();  // nothing changed: nothing drawn or presented
  GRPpresentTiles();
  EXPECT_FALSE(GRPtilesC().any);

  spr->x = 200 << 16;  // old place (tiles 3-4 of row 1) and new (6-7)
  frame();
  EXPECT_EQ(marked(GRPtilesC()), 4);
  GRPpresentTiles();
  EXPECT_EQ(plat::windowPixel(kWin, 100, 50), 8u << 16);
  EXPECT_EQ(plat::windowPixel(kWin, 200, 50), 200u << 16);
  // Just hidden: the draw list holds it once more and it is drawn, so it goes only
  // in the frame after (its tiles redrawn from grid B).
  spr->flags = 0;
  frame();
  GRPpresentTiles();
  EXPECT_EQ(plat::windowPixel(kWin, 200, 50), 200u << 16);
  list[1] = nullptr;  // no longer in the draw list
  frame();
  GRPpresentTiles();
  EXPECT_EQ(plat::windowPixel(kWin, 200, 50), 8u << 16);
  list[1] = spr;
  spr->flags = TSK_VISIBLE;
  // Untracked, the whole cell is drawn (clipped on the left).
  spr->spriteFlags = 0;
  spr->x = -10 << 16;
  GRPdrawTask(spr);
  EXPECT_EQ(marked(GRPtilesC()), 1);
  GRPpresentRect(0, 0, 640, 480);
  EXPECT_EQ(plat::windowPixel(kWin, 0, 50), 200u << 16);
}

TEST_F(Spr, CaptureMakesTheFolderButNoFileOfTheBackBuffer) {
  GRPcapture(1);  // the setting is off
  EXPECT_EQ(plat::fileAttributes("C:\\Capture"), plat::INVALID_FILE_ATTRIBUTES);
  REGsetSysByte("Capture", 1);
  GRPterm();
  GRPinit(kWin, 16);
  GRPcapture(5);  // no such bank
  EXPECT_EQ(plat::fileAttributes("C:\\Capture"), plat::INVALID_FILE_ATTRIBUTES);
  ASSERT_TRUE(plat::setCurrentDir("C:\\"));
  GRPcapture(1);
  EXPECT_EQ(plat::fileAttributes("C:\\Capture"), plat::FILE_ATTRIBUTE_DIRECTORY);
  std::vector<plat::FindData> files;
  ASSERT_TRUE(plat::findFiles("C:\\Capture\\*.*", files));
  EXPECT_TRUE(files.empty());
  EXPECT_EQ(GRPgetError(), GRPERR_DEPTH);
  // An 8-bit bank is written, under the first free number.
  GrpParams p;
  p.depth = 8;
  ASSERT_TRUE(GRPcreateBank(9, GRPBANK_PLAIN, 8, 8, p));
  ASSERT_TRUE(plat::writeHostFile(sb.driveC() + "/Capture/TLVR00000.BMP", "x"));
  GRPcapture(9);
  EXPECT_NE(plat::fileAttributes("C:\\Capture\\TLVR00001.BMP"), plat::INVALID_FILE_ATTRIBUTES);
}

TEST(SprDisc, NoCaptureFolderOnTheDisc) {
  plat::Sandbox first;
  std::string disc = first.scratch() + "/disc";
  ASSERT_TRUE(plat::writeHostFile(disc + "/gpmenu/x", "x"));
  plat::Sandbox sb({disc});
  REGsetSysByte("Capture", 1);
  GRPinit(kWin, 16);
  ASSERT_TRUE(plat::setCurrentDir("D:\\gpmenu"));
  GRPcapture(1);
  EXPECT_EQ(plat::fileAttributes("D:\\gpmenu\\Capture"), plat::INVALID_FILE_ATTRIBUTES);
  GRPterm();
}
