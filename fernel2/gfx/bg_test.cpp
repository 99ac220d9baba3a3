// The tile-map background: marks, the ring with its scroll and fetch, the tile
// drawing modes, tile objects, animation, parallax and the still-screen copy.
#include "fernel2/gfx/bg.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <set>
#include <utility>
#include <vector>

#include "engine/act.h"
#include "engine/spc.h"
#include "fernel2/gfx/actdraw.h"
#include "fernel2/gfx/scr.h"
#include "fernel2/gfx/utl.h"
#include "fernel2/gfx/gfxtesting.h"
#include "platform/testing.h"

namespace {

using Cells = std::set<std::pair<int, int>>;  // (column, row)
// The palette index runs from 20 to 219, so tile numbers 200 apart share a colour: tiles 0 and 200
// both give 20. A test that tells tiles apart by pixel must keep to tiles that differ modulo 200.
uint8_t tileColour(uint32_t t) { return uint8_t(20 + t % 200); }
// Actors made with this step do nothing when executed, so only the test itself moves them.
void idle(ActRecord*) {}

// The grid, animation table, full mark and counter are globals that outlive a test, so the
// constructor resets them after the screen and view are set up. Tests build on this blank state
// and load a map only when they need one.
struct Background : ::testing::Test {
  plat::Sandbox sb;
  GfxScreen screen;
  std::vector<uint8_t> blocks[BG_LAYERS];
  Background() {
    EXPECT_EQ(SCRinit(4), 1);
    BGinitView();
    std::memset(bgGrid, 0, sizeof bgGrid);
    std::memset(bgTileAnims, 0, sizeof bgTileAnims);
    bgFullMark = 0;
    bgAnimCounter = 0;
    // The tileset: tile t is filled with its own colour.
    EXPECT_EQ(UTLcreateSurface(BG_TILESET, 512, 576, 0, 0), 1);
    // The 512 x 576 sheet holds 16 columns by 18 rows of 32-pixel tiles, 288 in all. Tile 17 is at
    // (32, 32).
    EXPECT_EQ(UTLsetGrid(BG_TILESET, 32, 32), 1);
    for (uint32_t t = 0; t < 16 * 18; t++) {
      DglRect r{int32_t(t % 16) * 32, int32_t(t / 16) * 32, 32, 32};
      DGLfill(BG_TILESET, &r, tileColour(t));
    }
    // A composite pixel that no tile has been drawn to holds the key index.
    UTLfill(SCR_COMPOSITE, nullptr, SCR_KEY_INDEX);
  }
  plat::Surface& surface(int n) { return *DGLsurface(n)->ddSurface; }
  uint8_t back(int x, int y) { return surface(DGL_BACK).row(y)[x]; }
  // A map of w x h cells in every layer, cell(layer, column, row).
  void setMap(int w, int h, const std::function<uint16_t(int, int, int)>& cell, int viewW = 20, int viewH = 15) {
    // Every layer gets a zeroed header and row-major cells. The default view is 20 x 15 tiles,
    // which is 640 x 480 pixels.
    bgMapWidth = w;
    bgMapHeight = h;
    bgViewWidth = viewW;
    bgViewHeight = viewH;
    for (int l = 0; l < BG_LAYERS; l++) {
      blocks[l].assign(BG_BLOCK_HEADER + 2 * size_t(w) * h, 0);
      for (int r = 0; r < h; r++)
        for (int c = 0; c < w; c++) {
          uint16_t v = cell(l, c, r);
          // In a map 20 cells wide, column 2 of row 2 is cell 42, at byte 20 + 84 = 104.
          size_t at = BG_BLOCK_HEADER + 2 * (size_t(r) * w + c);
          // Cells are stored low byte first.
          blocks[l][at] = uint8_t(v);
          blocks[l][at + 1] = uint8_t(v >> 8);
        }
      // The background keeps only a raw pointer. The fixture's vector owns the bytes, so it must
      // not be resized without setting the pointer again.
      bgLayers[l] = blocks[l].data();
      bgLayerBytes[l] = blocks[l].size();
    }
  }
  // The match is exact, so a cell holding the other mark value is not reported. The whole 64 x 48
  // grid is scanned, which also catches a mark outside the 40 x 30 cells in use.
  Cells marked(uint32_t value) {
    Cells out;
    for (int r = 0; r < BG_GRID_ROWS; r++)
      for (int c = 0; c < BG_GRID_COLS; c++)
        if (bgGrid[0][r][c] == value) out.insert({c, r});
    return out;
  }
  void clearGrid() {
    std::memset(bgGrid, 0, sizeof bgGrid);
    bgFullMark = 0;
  }
  // Each walk that is begun is ended again, here and in list().
  int listCount(int list) {
    int n = 0, w = ACTwalkBegin(list);
    while (ACTwalkNext(w)) n++;
    ACTwalkEnd(w);
    return n;
  }
  // Records come back in walk order; the tile object test relies on the base coming before its
  // overlay.
  std::vector<ActRecord*> list(int l) {
    std::vector<ActRecord*> out;
    int w = ACTwalkBegin(l);
    while (auto* a = static_cast<ActRecord*>(ACTwalkNext(w))) out.push_back(a);
    ACTwalkEnd(w);
    return out;
  }
};

// Both ends are included: span(0, 39, 29, 29) is the 40 cells of row 29.
Cells span(int c0, int c1, int r0, int r1) {
  Cells out;
  for (int r = r0; r <= r1; r++)
    for (int c = c0; c <= c1; c++) out.insert({c, r});
  return out;
}

}  // namespace

// Sprite and world rectangles shift by the ring scroll and wrap round the 40 x 30 cells, while
// screen rectangles are cut at the edges. The far edge x + width counts as touched: a sprite at 0,
// 8 wide, under scroll 40 runs from 40 to 48 and so marks columns 2 and 3.
TEST_F(Background, MarksWrapOrCutIntoTheGrid) {
  ActRecord* marker = ACTcreate(idle, 5);
  // The BGA offsets are in bytes and ACTwordRef takes a word index, hence the division by 4. With
  // scrX at 10 the rectangle spans x 15 to 31, columns 0 and 1; under ring scroll 620 it spans 635
  // to 651, columns 39 and 0.
  ACTwordRef(marker, BGA_X / 4) = 5;
  ACTwordRef(marker, BGA_WIDTH / 4) = 16;
  ACTwordRef(marker, BGA_HEIGHT / 4) = 16;
  marker->scrX = 10 << 16;
  struct Case {
    const char* what;
    int kind;  // 0 sprite, 1 world, 2 screen, 3 actor
    DglRect r;
    int32_t ringX;
    Cells want;
  } cases[] = {
      {"sprite under a fine scroll", 0, {0, 0, 8, 8}, 40, {{2, 0}, {3, 0}}},
      {"sprite left of the ring", 0, {-8, 0, 4, 4}, 0, {{39, 0}}},
      {"sprite across the ring's edge", 0, {600, 0, 80, 1}, 0, {{37, 0}, {38, 0}, {39, 0}, {0, 0}, {1, 0}, {2, 0}}},
      {"sprite wider than the ring", 0, {0, 470, 5000, 5}, 0, span(0, 39, 29, 29)},
      {"sprite far off", 0, {-123456789, -987654321, 8, 8}, 0, span(30, 31, 20, 21)},
      {"world rectangle wrapping", 1, {-16, 0, 16, 1}, 0, {{39, 0}, {0, 0}}},
      {"world rectangle taller than the ring", 1, {0, 0, 1, 100000}, 0, span(0, 0, 0, 29)},
      {"screen rectangle cut at the top left", 2, {-20, -20, 40, 40}, 0, span(0, 1, 0, 1)},
      {"screen rectangle cut at the bottom right", 2, {630, 470, 100, 100}, 0, {{39, 29}}},
      {"screen rectangle all outside", 2, {700, 0, 10, 10}, 0, {}},
      {"actor rectangle", 3, {}, 0, span(0, 1, 0, 1)},
      {"actor rectangle under the ring scroll", 3, {}, 620, {{39, 0}, {0, 0}, {39, 1}, {0, 1}}},
  };
  for (const auto& c : cases) {
    clearGrid();
    bgRingScrollX = c.ringX << 16;
    bgRingScrollY = 0;
    if (c.kind == 0) BGmarkRect(&c.r, 0);
    if (c.kind == 1) BGmarkWorldRect(&c.r);
    if (c.kind == 2) BGmarkDirty(&c.r);
    if (c.kind == 3) {
      EXPECT_EQ(BGmarkActorRect(marker), 1u);
    }
    // Sprite marks leave one value and the other three kinds leave the other, so a mark of the
    // wrong kind shows up as a missing cell.
    EXPECT_EQ(marked(c.kind == 0 ? BG_SPRITE : BG_REDRAW), c.want) << c.what;
    EXPECT_EQ(bgFullMark, 0u) << c.what;
  }
  // A null rectangle marks every cell in use and sets the full-screen mark; a later
  // mark replaces the value.
  clearGrid();
  BGmarkRect(nullptr, 0x7FFFFFFF);
  EXPECT_EQ(marked(BG_SPRITE), span(0, 39, 0, 29));
  EXPECT_EQ(bgFullMark, 1u);
  DglRect one{0, 0, 1, 1};
  BGmarkDirty(&one);
  EXPECT_EQ(bgGrid[0][0][0], BG_REDRAW);
}

// The composite pattern never goes below 20, so a 0 in the back buffer means the pixel was not
// copied.
TEST_F(Background, StillScreenCopiesRunsOfMarkedCells) {
  plat::Surface& comp = surface(SCR_COMPOSITE);
  for (int y = 0; y < 480; y++)
    for (int x = 0; x < 640; x++) comp.row(y)[x] = uint8_t(20 + (x + y) % 100);
  UTLfill(DGL_BACK, nullptr, 0);
  // The rectangle ends at x = 88, inside column 5, but whole cells are copied: pixel 95 arrives
  // and pixel 96 does not.
  DglRect run{48, 32, 40, 10};  // columns 3-5 of row 2
  BGmarkDirty(&run);
  // A cell with only a sprite mark must be copied and cleared as well.
  bgGrid[0][5][10] = BG_SPRITE;
  BGdrawMode7();
  EXPECT_EQ(back(48, 32), comp.row(32)[48]);
  EXPECT_EQ(back(95, 47), comp.row(47)[95]);
  EXPECT_EQ(back(96, 32), 0);
  EXPECT_EQ(back(47, 32), 0);
  EXPECT_EQ(back(160, 80), comp.row(80)[160]);
  EXPECT_EQ(back(176, 80), 0);
  EXPECT_TRUE(marked(BG_REDRAW).empty());
  EXPECT_TRUE(marked(BG_SPRITE).empty());
  // After a full-screen mark the whole composite comes once and the marks stay.
  BGmarkDirty(nullptr);
  UTLfill(DGL_BACK, nullptr, 0);
  BGdrawMode7();
  EXPECT_EQ(back(639, 479), comp.row(479)[639]);
  EXPECT_EQ(bgFullMark, 0u);
  EXPECT_EQ(marked(BG_REDRAW).size(), 40u * 30u);
  // The second draw goes by the cells left marked and clears them. Mode 7 must not advance the
  // draw counter.
  uint32_t counter = bgDrawCounter;
  BGdrawMode7();
  EXPECT_TRUE(marked(BG_REDRAW).empty());
  EXPECT_EQ(bgDrawCounter, counter);
}

TEST_F(Background, RingCopyShowsTheRingFromItsScroll) {
  plat::Surface& comp = surface(SCR_COMPOSITE);
  // Rows 470 and 0 get their own offsets, so a vertical wrap that lands on the wrong row changes
  // the colour.
  for (int y = 0; y < 480; y++)
    for (int x = 0; x < 640; x++) comp.row(y)[x] = uint8_t(x % 200 + 20 + (y == 470) + 2 * (y == 0));
  UTLfill(DGL_BACK, nullptr, 0);
  bgRingWidth = 640;
  bgRingHeight = 480;
  bgRingScrollX = 100 << 16;
  bgRingScrollY = 40 << 16;
  BGcopyRing();
  // With the scroll at (100, 40) the ring's right edge falls at back x 540 and its bottom edge at
  // y 440. Pixel (607, 447) therefore reads ring (707 - 640, 487 - 480) = (67, 7).
  struct Case {
    int x, y, ringX, ringY;
  } cases[] = {{0, 0, 100, 40}, {539, 0, 639, 40}, {540, 0, 0, 40}, {0, 430, 100, 470}, {0, 440, 100, 0}, {607, 447, 67, 7}};
  for (const auto& c : cases) EXPECT_EQ(back(c.x, c.y), comp.row(c.ringY)[c.ringX]) << c.x << "," << c.y;
  EXPECT_EQ(back(608, 0), 0);  // one tile less than the ring
  EXPECT_EQ(back(0, 448), 0);
}

// The test never sets the previous scroll values, so each step depends on BGscroll having stored
// those of the step before. One 32-pixel tile column is two grid columns.
TEST_F(Background, ScrollingMarksTheExposedColumnAndRowStrips) {
  bgViewWidth = 20;
  bgViewHeight = 15;
  // The ring is as wide as the view, so the column leaving on the left gives its place, grid
  // columns 0 and 1, to the one entering on the right.
  bgMapScrollX = 32 << 16;
  BGscroll();
  EXPECT_EQ(marked(BG_REDRAW), span(0, 1, 0, 29));  // at the previous ring x
  EXPECT_EQ(bgRingScrollX, 32 << 16);
  clearGrid();
  bgMapScrollX = 20 << 16;  // back across the column line: at the new ring x
  BGscroll();
  EXPECT_EQ(marked(BG_REDRAW), span(0, 1, 0, 29));
  clearGrid();
  // Going from x 20 to 0 stays within one tile column, so only rows are exposed: 70 / 32 gives two
  // tile rows, grid rows 0 to 3.
  bgMapScrollX = 0;
  bgMapScrollY = 70 << 16;  // two rows down
  BGscroll();
  EXPECT_EQ(marked(BG_REDRAW), span(0, 39, 0, 3));
  EXPECT_EQ(bgRingScrollX, 0);
  EXPECT_EQ(bgRingScrollY, 70 << 16);
  clearGrid();
  // Ring x 628 lies in tile column 19, which is grid columns 38 and 39.
  bgMapScrollX = -12 << 16;  // wraps into the ring
  BGscroll();
  EXPECT_EQ(bgRingScrollX, (640 - 12) << 16);
  EXPECT_EQ(marked(BG_REDRAW), span(38, 39, 0, 29));
}

// The full mark is made once, before the first frame. Every later frame is right only if the
// exposed strips alone were drawn in the right ring places.
TEST_F(Background, FieldModeShowsTheMapAcrossColumnAndRowCrossingsBothWays) {
  // The pattern uses 200 tiles, exactly as many as there are colours, so no two of them look
  // alike.
  auto tileAt = [](int c, int r) { return uint16_t(c % 20 + 20 * (r % 10)); };
  setMap(60, 40, [&](int l, int c, int r) { return uint16_t(l == 0 ? 0x8000 | tileAt(c, r) : 0); });
  scrBackMode = 1;
  BGmarkDirty(nullptr);
  auto check = [&](int step) {
    uint32_t counter = bgDrawCounter;
    SCRdrawBack();
    EXPECT_EQ(bgDrawCounter, counter + 1);
    int32_t mx = bgMapScrollX >> 16, my = bgMapScrollY >> 16;
    int bad = 0;
    // The sampled area is the 608 x 448 pixels that the ring copy fills. Steps of 5 and 3 fall on
    // changing offsets within the 32-pixel tiles.
    for (int y = 0; y < 448; y += 5)
      for (int x = 0; x < 608; x += 3) bad += back(x, y) != tileColour(tileAt((x + mx) / 32, (y + my) / 32));
    EXPECT_EQ(bad, 0) << "step " << step << " at " << mx << "," << my;
  };
  check(0);
  // The moves cover one and several crossings, both axes at once and both directions; {7, 5}
  // crosses nothing, going from (72, 32) to (79, 37). The scroll never becomes negative, so the
  // shifts and divisions in check round down as intended.
  struct Step {
    int dx, dy;
  } steps[] = {{32, 0}, {40, 32}, {7, 5}, {100, 70}, {-50, -33}, {-33, 64}, {-64, -1}, {1, -100}};
  for (int i = 0; i < 8; i++) {
    bgMapScrollX += steps[i].dx << 16;
    bgMapScrollY += steps[i].dy << 16;
    check(i + 1);
  }
}

TEST_F(Background, MapSmallerThanTheViewReadsEmptyCells) {
  // Ten columns end at x = 319. Five rows end at y = 159, repeat up to 319 and then read as empty,
  // which shows tile 0.
  setMap(10, 5, [](int l, int, int) { return uint16_t(l == 0 ? 0x8003 : 0); });
  scrBackMode = 1;
  BGmarkDirty(nullptr);
  SCRdrawBack();
  EXPECT_EQ(back(0, 0), tileColour(3));
  EXPECT_EQ(back(319, 0), tileColour(3));
  EXPECT_EQ(back(320, 0), tileColour(0));  // past the map's width
  EXPECT_EQ(back(0, 160), tileColour(3));  // rows wrap once
  EXPECT_EQ(back(0, 320), tileColour(0));  // and no further
  // A block shorter than its sizes say is not read past its end.
  bgLayerBytes[0] = BG_BLOCK_HEADER + 2 * 12;
  BGmarkDirty(nullptr);
  SCRdrawBack();
  EXPECT_EQ(back(32, 32), tileColour(3));
  EXPECT_EQ(back(64, 32), tileColour(0));
}

TEST_F(Background, TileObjectsRedrawStandingTilesOverSprites) {
  // A standing base tile 5 at cell (2, 2) with an overlay tile 6; elsewhere flat.
  setMap(20, 15, [](int l, int c, int r) -> uint16_t {
    bool here = c == 2 && r == 2;
    if (l == 0) return here ? 5 : 0x8001;
    if (l == 2) return here ? 6 : 0;
    if (l == 4 || l == 3) return 16;  // ground height 0
    return 0;
  });
  // A cell without the 0x8000 bit is standing, so only cell (2, 2) yields objects: one for the
  // base and one for the overlay linked to it.
  scrBackMode = 1;
  BGmarkDirty(nullptr);
  SCRdrawBack();
  std::vector<ActRecord*> objs = list(6);
  ASSERT_EQ(objs.size(), 2u);
  ActRecord* base = objs[0];
  ActRecord* over = objs[1];
  EXPECT_EQ(base->chr, uint32_t(BG_TILESET) << 16 | 5);
  EXPECT_EQ(over->chr, uint32_t(BG_TILESET) << 16 | 6);
  // Row 2 begins at pixel 64 and the ground height is 0, giving depth 64. The overlay lies a tiny
  // fraction deeper so that it sorts after its base.
  EXPECT_EQ(base->depth, 64 << 16);
  EXPECT_EQ(over->depth, (64 << 16) + 2);
  EXPECT_EQ(uint32_t(ACTwordRef(base, BGT_OVERLAY / 4)), ACTaddr(over));
  EXPECT_EQ(ACTwordRef(over, BGT_LAYER / 4), 1);
  // No sprite over it: the ring copy already shows it, nothing is drawn.
  EXPECT_EQ(BGtileObjectDraw(base), 0u);
  // A sprite in front of the ground, behind the tile, covers the cell.
  EXPECT_EQ(UTLcreateSurface(20, 64, 64, 0, 0), 1);
  UTLsetGrid(20, 64, 64);
  UTLfill(20, nullptr, 7);
  // The sprite covers pixels 40 to 103 at depth 10, so it is drawn before the tile at 64 to 95.
  // Pixel (41, 41) is outside the tile and keeps the sprite's colour.
  ActRecord* s = ACTcreate(idle, 1);
  s->flags = ACT_DRAWN;
  s->chr = 20u << 16;
  s->scrX = 40 << 16;
  s->scrY = 40 << 16;
  s->depth = 10 << 16;
  // The list has to be built, then sorted by depth, then drawn; the tile objects must come after
  // the sprite to find its marks.
  ACTbuildDrawList();
  ACTsortDrawList();
  ACTdrawList(actDrawList);
  EXPECT_EQ(back(41, 41), 7);
  EXPECT_EQ(back(70, 70), tileColour(6));  // the overlay over the base, over the sprite
  EXPECT_EQ(bgGrid[0][4][4], 0u);          // the overlay cleared the marks
  // The base object alone leaves the marks for its overlay.
  BGmarkRect(nullptr, 0);
  BGtileObjectDraw(base);
  EXPECT_EQ(bgGrid[0][4][4], BG_SPRITE);
  BGtileObjectDraw(over);
  EXPECT_EQ(bgGrid[0][4][4], 0u);
  // The tile covers grid cells 4 and 5 both ways, and the far corner is cleared too.
  EXPECT_EQ(bgGrid[0][5][5], 0u);
  // They live until the next logic frame.
  ACTexecLists(0, 8);
  EXPECT_EQ(listCount(6), 0);
}

TEST_F(Background, ModeZeroSpawnsBaseObjectsOnly) {
  setMap(20, 15, [](int l, int c, int r) -> uint16_t {
    if (l == 0) return c == 1 && r == 0 ? 9 : 0x8000;
    if (l == 2) return 11;
    if (l == 4) return 17;  // one level up
    return 0;
  });
  // The ring scroll carries half a pixel, which the object's scrX must keep: 32.5 rather than 32.
  // The previous value is set to match, so the ring itself has not moved.
  bgRingScrollX = 0x8000;
  bgPrevRingScrollX = 0x8000;
  scrBackMode = 0;
  SCRdrawBack();
  std::vector<ActRecord*> objs = list(6);
  ASSERT_EQ(objs.size(), 1u);
  EXPECT_EQ(objs[0]->chr & 0xFFFF, 11u);  // mode 0 takes the overlay layer's tile
  // Height cell 17 is one above the ground value 16 and gives 64 pixels. The tile is in row 0, so
  // its depth comes from the height alone.
  EXPECT_EQ(objs[0]->pos[2], 64 << 16);
  EXPECT_EQ(objs[0]->scrX, (32 << 16) + 0x8000);
  EXPECT_EQ(objs[0]->depth, (64 << 16));
}

// Every cell here is standing and would ask for an object. With no record free the frame must
// still draw the tiles through the ring.
TEST_F(Background, TileObjectsStopWhenThePoolIsFull) {
  setMap(20, 15, [](int l, int, int) { return uint16_t(l == 0 ? 4 : 0); });
  int made = 0;
  while (ACTcreate(idle, 0)) made++;
  scrBackMode = 1;
  BGmarkDirty(nullptr);
  SCRdrawBack();
  EXPECT_EQ(listCount(6), 0);
  EXPECT_EQ(back(0, 0), tileColour(4));
  // Guards against passing without the pool having been filled at all.
  EXPECT_GT(made, 0);
}

// The frame is (counter / period) modulo count: counter 45 with period 8 gives 5, then 1, so tile
// 21. Period 0 acts as 1, so counter 2 shows frame 2.
TEST_F(Background, AnimationShowsItsFramesByPeriod) {
  setMap(20, 15, [](int l, int, int) { return uint16_t(l == 0 ? 0x8007 : 0); });
  uint32_t list = SPCalloc(8, "frames");
  for (uint32_t i = 0; i < 4; i++) SPCwrite16(list + 2 * i, uint16_t(0x8000 | (20 + i)));
  // An entry whose list is not there is passed over for the next one.
  bgTileAnims[0] = TileAnim{0x5FFF0000, 7, 4, 8, 0};
  bgTileAnims[1] = TileAnim{list, 7, 4, 8, 0};
  struct Case {
    uint16_t period;
    uint32_t counter, want;
  } cases[] = {{8, 0, 20}, {8, 7, 20}, {8, 8, 21}, {8, 31, 23}, {8, 32, 20}, {8, 45, 21}, {0, 2, 22}, {1, 5, 21}};
  for (const auto& c : cases) {
    clearGrid();
    bgTileAnims[1].period = c.period;
    bgAnimCounter = c.counter;
    BGfetchCells();
    EXPECT_EQ(bgRing[0][3][4], 0x8000 | c.want) << c.period << " " << c.counter;
    // Ring column 4, row 3 begins at grid column 8, row 6. Just that first cell of the tile's four
    // is marked; column 9 stays clear.
    EXPECT_EQ(bgGrid[0][6][8], BG_REDRAW);
    EXPECT_EQ(bgGrid[0][6][9], 0u);
  }
  // With the entry unused, the next fetch must bring back the map's own cell.
  bgTileAnims[1].count = 0;
  BGfetchCells();
  EXPECT_EQ(bgRing[0][3][4], 0x8007);
}

TEST_F(Background, ParallaxStripsWithTheirOffsets) {
  // Back-buffer pixel to tileset pixel (tile colours tell them apart).
  auto from = [&](int sx, int sy) { return tileColour(uint32_t(sx / 32 + 16 * (sy / 32))); };
  // The upper strip moves at a quarter of the map scroll, 2600 / 4 = 650, and the lower at half,
  // 1300. Source column 511 is reached at x = 501, and x = 502 starts again at 0.
  bgMapScrollX = 2600 << 16;
  bgMapScrollY = 0;
  BGparallax2();
  EXPECT_EQ(back(0, 0), from(10, 96));  // (650 mod 640) mod 512 = 10
  EXPECT_EQ(back(501, 191), from(511, 287));
  EXPECT_EQ(back(502, 0), from(0, 96));
  EXPECT_EQ(back(0, 200), 150);
  EXPECT_EQ(back(0, 256), from(276, 288));  // 1300 mod 1024
  EXPECT_EQ(back(0, 460), 150);
  // Source rows start at 304 + 400 / 4 = 404. The sheet ends at 576, so 172 rows are drawn and the
  // fill colour follows.
  bgMapScrollX = 1000 << 16;
  bgMapScrollY = 400 << 16;
  BGparallax3();
  EXPECT_EQ(back(0, 0), from(78, 404));  // (750 + 352) mod 512, from d = 100
  EXPECT_EQ(back(0, 171), from(78, 575));
  EXPECT_EQ(back(0, 172), 196);
  EXPECT_EQ(back(639, 479), 196);
  // A quarter of 100 is 25. The strip starts at y = 96 from source row 160, with plain fill above
  // it.
  bgMapScrollX = 100 << 16;
  BGparallax4();
  EXPECT_EQ(back(0, 95), 134);
  EXPECT_EQ(back(0, 96), from(25, 160));
  EXPECT_EQ(back(639, 479), from((639 + 25) % 512, 160 + 383));
  // Modes 3 and 4 share one function and paint their own parallax under the ring.
  bgMapScrollX = bgPrevMapScrollX = 0;
  bgMapScrollY = bgPrevMapScrollY = 0;
  for (uint32_t mode : {3u, 4u, 2u}) {
    scrBackMode = mode;
    UTLfill(DGL_BACK, nullptr, 0);
    SCRdrawBack();
    uint8_t want = mode == 4 ? 134 : mode == 3 ? from(352, 304) : from(0, 96);
    EXPECT_EQ(back(0, 0), want) << mode;
  }
}
