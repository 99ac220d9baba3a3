// The draw list: gathering, keys, the Shell sort's gaps and order, and the two
// standard draw functions.
#include "fernel2/gfx/actdraw.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/act.h"
#include "engine/spc.h"
#include "fernel2/gfx/bg.h"
#include "fernel2/gfx/scr.h"
#include "fernel2/gfx/gfxtesting.h"
#include "platform/testing.h"

namespace {

void idle(ActRecord*) {}
std::string order;
uint32_t record(ActRecord* a) {
  order += char('a' + a->w5);
  return 1;
}

struct DrawList : ::testing::Test {
  plat::Sandbox sb;
  GfxScreen screen;
  DglRect areas[16];
  DrawList() {
    for (auto& a : areas) a = {0, 0, 640, 480};
    areas[3] = {96, 128, 480, 320};
    DGLinitDrawArea(areas);
    BGinitView();
    std::memset(bgGrid, 0, sizeof bgGrid);
    scrFlags = 0;
    order.clear();
  }
  ~DrawList() override {
    DGLinitDrawArea(nullptr);
  }
  ActRecord* actor(int list, uint32_t tag, Fixed16 depth, uint32_t flags = ACT_DRAWN) {
    ActRecord* a = ACTcreate(idle, list);
    a->w5 = tag;
    a->depth = depth;
    a->flags = flags;
    a->draw = SPCfuncId(&record);
    return a;
  }
  std::string drawnOrder() {
    order.clear();
    ACTbuildDrawList();
    ACTsortDrawList();
    ACTdrawList(actDrawList);
    return order;
  }
};

}  // namespace

TEST_F(DrawList, GapsOfTheShellSort) {
  struct Case { int n, gap; } cases[] = {{0, 1}, {2, 1}, {5, 1}, {6, 4}, {9, 4}, {39, 13}, {40, 13}, {41, 13},
                                         {42, 40}, {364, 121}, {366, 364}, {4000, 3280}};
  for (const auto& c : cases) EXPECT_EQ(ACTfirstGap(c.n), c.gap) << c.n;
}

TEST_F(DrawList, GatheredFromVisibleListsAndSortedByKey) {
  EXPECT_EQ(drawnOrder(), "");
  EXPECT_EQ(actDrawList[0], nullptr);
  actor(5, 0, 30 << 16);
  actor(1, 1, 10 << 16);
  actor(1, 2, 30 << 16);  // equal keys keep their gathering order
  actor(2, 3, 20 << 16, 0);  // not drawn
  actor(6, 4, 5 << 16);
  ACTsetListFlags(6, 0);  // list 6 hidden
  EXPECT_EQ(drawnOrder(), "bca");
  EXPECT_EQ(actDrawCount, 3);
  // Negated keys: 7.0 before 5.0; bit 22 orders by depth - scrY.
  ACTinit();
  actor(0, 0, 5 << 16, ACT_DRAWN | ACT_DEPTHNEG);
  actor(0, 1, 7 << 16, ACT_DRAWN | ACT_DEPTHNEG);
  ActRecord* c = actor(0, 2, 100 << 16, ACT_DRAWN | ACT_DEPTHSCR);
  c->scrY = 103 << 16;  // key -3.0
  EXPECT_EQ(drawnOrder(), "bac");
}

TEST_F(DrawList, ManyActorsSortLikeAStableOrderOfKeys) {
  // 42 actors: first gap 40, then 13, 4, 1.
  std::vector<int32_t> keys;
  for (int i = 0; i < 42; i++) keys.push_back(int32_t((i * 37) % 11) - 5);
  for (int i = 0; i < 42; i++) actor(i % 8, uint32_t(i), keys[size_t(i)]);
  ACTbuildDrawList();
  ACTsortDrawList();
  for (int i = 1; i < actDrawCount; i++) EXPECT_LE(actDrawKeys[i - 1], actDrawKeys[i]) << i;
  for (int i = 0; i < actDrawCount; i++) EXPECT_EQ(actDrawKeys[i], ACTdrawKey(actDrawList[i]));
  EXPECT_EQ(actDrawList[42], nullptr);
}

TEST_F(DrawList, DrawingLeavesPositionsAsTheyWere) {
  ActRecord* a = actor(0, 0, 9 << 16, ACT_DRAWN | ACT_DEPTHNEG | ACT_DEPTHSCR);
  a->attr = ATTR_SHAKE;
  a->scrX = 3 << 16;
  a->scrY = 4 << 16;
  a->shake[0] = 1 << 16;
  a->shake[1] = 2 << 16;
  a->shake[2] = 3 << 16;
  static Fixed16 seen[3];
  a->draw = SPCfuncId(+[](ActRecord* r) -> uint32_t {
    seen[0] = r->scrX;
    seen[1] = r->scrY;
    seen[2] = r->depth;
    return 1;
  });
  EXPECT_EQ(ACTdrawKey(a), -(9 << 16) - (4 << 16) + (3 << 16));
  ACTbuildDrawList();
  EXPECT_EQ(a->depth, 9 << 16);  // the key is kept beside the list
  ACTsortDrawList();
  EXPECT_EQ(ACTdrawList(actDrawList), 1);
  EXPECT_EQ(seen[0], 4 << 16);  // drawn with the shake
  EXPECT_EQ(seen[1], 6 << 16);
  EXPECT_EQ(seen[2], 12 << 16);
  EXPECT_EQ(a->scrX, 3 << 16);
  EXPECT_EQ(a->scrY, 4 << 16);
  EXPECT_EQ(a->depth, 9 << 16);
}

TEST_F(DrawList, DefaultDrawAreasMarksAndScale) {
  ASSERT_EQ(DGLcreateSurface(20, 32, 32, DGL_SYSTEM | DGL_8BIT, 10), 1);
  DGLfill(20, nullptr, 7);
  DglRect hole{0, 0, 4, 4};
  DGLfill(20, &hole, 10);
  DglSurfaceInfo grid{DGLINFO_GRID, 0, 16, 16, 0, 0, 0, nullptr, nullptr, false};
  DGLsetSurfaceInfo(20, &grid);
  DGLbuildChrTable(20);
  ActRecord* a = actor(0, 0, 0);
  a->draw = 0;
  a->chr = 20u << 16 | 3;  // cell (16, 16)
  a->attr = ATTR_KEY | 0x4000000;
  a->scrX = 100 << 16;
  a->scrY = 200 << 16;
  EXPECT_EQ(ACTdraw(a), 1u);
  plat::Surface& back = *DGLsurface(DGL_BACK)->ddSurface;
  EXPECT_EQ(back.row(200)[100], 7);
  EXPECT_EQ(back.row(215)[115], 7);
  EXPECT_EQ(back.row(216)[100], 0);
  // Its cells (columns 6-7, rows 12-13) are marked as drawn over.
  EXPECT_EQ(bgGrid[0][12][6], BG_SPRITE);
  EXPECT_EQ(bgGrid[0][13][7], BG_SPRITE);
  EXPECT_EQ(bgGrid[0][14][6], 0u);
  // Outside its draw area (3: x 96-575, y 128-447): not drawn, nothing marked.
  a->attr |= 0x3000;
  a->scrY = 100 << 16;
  EXPECT_EQ(ACTdraw(a), 0u);
  EXPECT_EQ(back.row(100)[100], 0);
  EXPECT_EQ(bgGrid[0][6][6], 0u);
  // No marks with ATTR_NODIRTY or the screen layer's flag.
  a->attr = ATTR_KEY | ATTR_NODIRTY;
  a->scrY = 300 << 16;
  EXPECT_EQ(ACTdraw(a), 1u);
  scrFlags = SCR_NODIRTY;
  a->attr = ATTR_KEY;
  EXPECT_EQ(ACTdraw(a), 1u);
  EXPECT_EQ(bgGrid[0][18][6], 0u);
  scrFlags = 0;
  // Scaled twice: 32x32, clipped at the left edge.
  a->chr = 20u << 16;
  a->attr = ATTR_SCALED;
  a->scaleX = a->scaleY = 0x20000;
  a->scrX = -8 << 16;
  a->scrY = 0;
  DGLfill(DGL_BACK, nullptr, 0);
  EXPECT_EQ(ACTdraw(a), 1u);
  EXPECT_EQ(back.row(0)[0], 7);  // source columns 0-3 (index 10) were cut away
  EXPECT_EQ(back.row(31)[23], 7);
  EXPECT_EQ(back.row(32)[0], 0);
  // The fast draw: unscaled, no draw area.
  a->draw = SPCfuncId(&ACTdrawFast);
  a->attr = 0x3000 | ATTR_KEY;
  a->chr = 20u << 16 | 3;
  a->scrX = 10 << 16;
  a->scrY = 10 << 16;
  ACTbuildDrawList();
  EXPECT_EQ(ACTdrawList(actDrawList), 1);
  EXPECT_EQ(back.row(10)[10], 7);
  a->chr = 20u << 16 | 9;  // no such character: nothing drawn
  EXPECT_EQ(ACTdrawFast(a), 0u);
}
