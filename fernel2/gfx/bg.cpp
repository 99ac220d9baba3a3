/*
 * Draws the scrolling tile map through a composite surface used as a ring of 32-pixel tiles, so
 * that scrolling redraws just the tiles that come into view. In a tile frame BGscroll moves the
 * ring and marks the exposed tiles, fetch copies map cells into bgRing and creates tile objects,
 * drawTiles redraws marked tiles, and copyRing brings the ring to the back buffer. The mark grid
 * has 16-pixel cells, two by two per tile: BG_REDRAW asks for a tile to be redrawn, BG_SPRITE
 * tells tile objects that something was drawn over their tile. tileMode fixes the order of these
 * steps.
 */
#include "fernel2/gfx/bg.h"

#include <algorithm>
#include <cstring>

#include "engine/act.h"
#include "engine/spc.h"
#include "fernel2/gfx/actdraw.h"
#include "fernel2/gfx/scr.h"
#include "fernel2/gfx/utl.h"
#include "platform/lebytes.h"

DirtyGrid bgGrid[2];
// Only the low bit is used, to choose which of the two grids cell() reads and writes.
uint32_t bgGridPage;
// Set when the whole grid is marked; BGdrawMode7 then copies the full composite once instead of
// going through the runs.
uint32_t bgFullMark;
int32_t bgViewWidth = 20, bgViewHeight = 16;
int32_t bgMapWidth, bgMapHeight;
int32_t bgMapScrollX, bgMapScrollY;
// The place in the ring that shows the view's top left corner, in 16.16 pixels like the map
// scroll, but kept within the ring's size.
int32_t bgRingScrollX, bgRingScrollY;
int32_t bgPrevMapScrollX, bgPrevMapScrollY;
int32_t bgPrevRingScrollX, bgPrevRingScrollY;
int32_t bgRingWidth = 640, bgRingHeight = 512;
uint16_t bgRing[BG_LAYERS][BG_GRID_ROWS][BG_GRID_COLS];
const uint8_t* bgLayers[BG_LAYERS];
size_t bgLayerBytes[BG_LAYERS];
TileAnim bgTileAnims[BG_TILE_ANIMS];
uint32_t bgAnimCounter;
// Goes up by one per tile frame; its low bit also sets the parity of the checker snap in
// ACTcalcScreenPos.
uint32_t bgDrawCounter;

namespace {
constexpr int kBase = 0, kOverlay = 2, kOverlayHeight = 3, kShadow = 4;
constexpr uint32_t kTileObjectAttr = 0x4210002;

// v brought into [0, m); v itself when there is no ring.
int64_t wrap(int64_t v, int64_t m) {
  if (m <= 0) return v;
  v %= m;
  return v < 0 ? v + m : v;
}
// Rounds down for negative values too, where plain division would round toward zero: -1 and -16
// give -1, -17 gives -2.
int64_t floorDiv16(int64_t v) { return v >= 0 ? v / 16 : -((-v + 15) / 16); }

uint32_t& cell(int col, int row) { return bgGrid[bgGridPage & 1][row][col]; }

void markAll(uint32_t value) {
  for (int r = 0; r < BGgridRows(); r++)
    for (int c = 0; c < BGgridColumns(); c++) cell(c, r) = value;
  bgFullMark = 1;
}

// Cells first .. last of a span, wrapped into the grid's n; a span wider than the
// grid marks each cell once.
template <class F>
void eachWrapped(int64_t first, int64_t last, int n, F fn) {
  if (n <= 0 || last < first) return;
  // In a grid of 40, the span 38 to 41 visits 38, 39, 0 and 1.
  int64_t count = std::min<int64_t>(last - first + 1, n);
  for (int64_t k = 0; k < count; k++) fn(int(wrap(first + k, n)));
}

void markWrapped(int64_t c0, int64_t c1, int64_t r0, int64_t r1, uint32_t value) {
  eachWrapped(r0, r1, BGgridRows(), [&](int r) { eachWrapped(c0, c1, BGgridColumns(), [&](int c) { cell(c, r) = value; }); });
}

// The four grid cells of a ring tile (none outside the grid).
template <class F>
void eachTileCell(int64_t ringCol, int64_t ringRow, F fn) {
  // Tile (3, 2) covers columns 6 and 7 of rows 4 and 5.
  for (int64_t r = ringRow * 2; r < ringRow * 2 + 2; r++)
    for (int64_t c = ringCol * 2; c < ringCol * 2 + 2; c++)
      if (c >= 0 && r >= 0 && c < BG_GRID_COLS && r < BG_GRID_ROWS) fn(cell(int(c), int(r)));
}

// A map cell; one outside its block reads as an empty flat cell.
uint16_t mapCell(int layer, int64_t col, int64_t row) {
  const uint8_t* b = bgLayers[layer];
  if (!b || col < 0 || row < 0 || col >= bgMapWidth || row >= bgMapHeight) return BG_EMPTY_CELL;
  // Cells are 16-bit, row by row behind the header: on a map 100 wide, column 3 of row 2 lies 406
  // bytes past it. The 64-bit arithmetic keeps large map sizes from wrapping before the length
  // check.
  uint64_t at = BG_BLOCK_HEADER + 2 * (uint64_t(row) * uint64_t(bgMapWidth) + uint64_t(col));
  if (at + 2 > bgLayerBytes[layer]) return BG_EMPTY_CELL;
  return LEget16(b + at);
}

// One step is 64 pixels and 16 is ground level, so 17 gives 64 and 15 gives -64. The shift is done
// unsigned because the difference can be negative.
Fixed16 heightOf(uint16_t c) { return Fixed16(uint32_t(int32_t(c) - 16) << 22); }

// Shifting by 21 drops the 16 fraction bits and the 5 bits within a tile. With 20 columns and the
// ring at tile 18, view column 3 is ring column 1.
int32_t ringCol(int i) { return int32_t(wrap((bgRingScrollX >> 21) + i, BGviewColumns())); }
int32_t ringRow(int j) { return int32_t(wrap((bgRingScrollY >> 21) + j, BGviewRows())); }

// The first animation entry for the cell pair applies to the cells that match it.
void animate(int rc, int rr) {
  uint16_t& l0 = bgRing[kBase][rr][rc];
  uint16_t& l2 = bgRing[kOverlay][rr][rc];
  for (const TileAnim& e : bgTileAnims) {
    if (e.count == 0) continue;
    bool m0 = (l0 & 0x3FF) == e.tile, m2 = (l2 & 0x3FF) == e.tile;
    if (!m0 && !m2) continue;
    // At counter 25 with period 10 and 4 frames this is frame 2. A period of 0 counts as 1.
    uint32_t step = bgAnimCounter / std::max<uint32_t>(e.period, 1) % e.count;
    // The list is the script's: an entry whose list is not there is passed over.
    const uint8_t* p = SPCpeek(e.frameList + 2 * step, 2);
    if (!p) continue;
    uint16_t v = LEget16(p);
    if (m0) l0 = v;
    if (m2) l2 = v;
    // A rectangle of one pixel is enough, as drawTiles redraws the whole tile when any of its four
    // cells is marked.
    DglRect r{rc * 32, rr * 32, 1, 1};
    BGmarkDirty(&r);
    return;
  }
}

// Copies the view's cells into the ring and spawns the tile objects, as mode 0 or as
// modes 1-4 do.
void fetch(bool objectsOfMode0) {
  // The first pass fills the ring and runs the animations, the second spawns objects from the
  // finished cells. The objects thus carry the animated tile.
  int cols = BGviewColumns(), rows = BGviewRows();
  for (int j = 0; j < rows; j++) {
    for (int i = 0; i < cols; i++) {
      int rc = ringCol(i), rr = ringRow(j);
      int64_t mc = (bgMapScrollX >> 21) + i;
      int64_t mr = (bgMapScrollY >> 21) + j;
      // Rows wrap once past the bottom of the map; columns do not, and read as empty beyond its
      // right edge.
      if (mr >= bgMapHeight) mr -= bgMapHeight;
      for (int l = 0; l < BG_LAYERS; l++) bgRing[l][rr][rc] = mapCell(l, mc, mr);
      if (!objectsOfMode0) {
        for (int l : {kBase, kOverlay})
          if (bgRing[l][rr][rc] & 0x7E00) bgRing[l][rr][rc] = BG_EMPTY_CELL;
      }
      animate(rc, rr);
    }
  }
  for (int j = 0; j < rows; j++) {
    for (int i = 0; i < cols; i++) {
      int rc = ringCol(i), rr = ringRow(j);
      uint16_t l0 = bgRing[kBase][rr][rc], l2 = bgRing[kOverlay][rr][rc];
      // World position of the tile's corner: the scroll cut down to a whole tile, plus the view
      // column. At scroll 70.5, column 1 lies at 96, and taking off the whole 70 pixels puts it at
      // 26 on screen.
      uint32_t wx = uint32_t(bgMapScrollX & ~0x1FFFFF) + (uint32_t(i) << 21);
      uint32_t wy = uint32_t(bgMapScrollY & ~0x1FFFFF) + (uint32_t(j) << 21);
      auto place = [&](ActRecord* a, Fixed16 z, int layer, uint32_t extra) {
        a->pos[0] = Fixed16(wx);
        a->pos[1] = Fixed16(wy);
        a->pos[2] = z;
        if (objectsOfMode0) {
          a->scrX = Fixed16(wx + uint32_t(bgRingScrollX & 0xFFFF) - uint32_t(bgMapScrollX));
          a->scrY = Fixed16(wy + uint32_t(bgRingScrollY & 0xFFFF) - uint32_t(bgMapScrollY));
        } else {
          a->scrX = Fixed16(wx - uint32_t(bgMapScrollX & ~0xFFFF));
          a->scrY = Fixed16(wy - uint32_t(bgMapScrollY & ~0xFFFF));
        }
        // extra is in 1/65536 of a pixel: 2 sets an overlay apart from a base of the same height
        // without moving it among other actors a pixel away.
        a->depth = Fixed16(uint32_t(z) + extra + uint32_t(a->scrY));
        a->flags = ACT_DRAWN | ACT_RUNPAUSED;
        ACTwordRef(a, BGT_RING_COL / 4) = rc;
        ACTwordRef(a, BGT_RING_ROW / 4) = rr;
        ACTwordRef(a, BGT_VIEW_COL / 4) = i;
        ACTwordRef(a, BGT_VIEW_ROW / 4) = j;
        ACTwordRef(a, BGT_LAYER / 4) = layer;
      };
      ActRecord* base = nullptr;
      if (!(l0 & 0x8000)) {
        // In mode 0 the base layer's bit 15 decides whether there is an object, but the tile it
        // shows comes from the overlay layer.
        uint32_t tile = (objectsOfMode0 ? l2 : l0) & 0x3FF;
        if ((base = BGspawnTileObject(i * 32, j * 32, tile))) place(base, heightOf(bgRing[kShadow][rr][rc]), 0, 0);
      }
      if (objectsOfMode0 || l2 == 0 || (l2 & 0x8000)) continue;
      if (ActRecord* over = BGspawnTileObject(i * 32, j * 32, l2 & 0x3FF)) {
        place(over, heightOf(bgRing[kOverlayHeight][rr][rc]), 1, 2);
        // The base object remembers its overlay so that BGtileObjectDraw can leave the marks for
        // it.
        if (base) ACTwordRef(base, BGT_OVERLAY / 4) = int32_t(ACTaddr(over));
      }
    }
  }
}

void drawTiles(bool overlay) {
  int cols = BGviewColumns(), rows = BGviewRows();
  for (int rr = 0; rr < rows; rr++) {
    for (int rc = 0; rc < cols; rc++) {
      bool dirty = false;
      eachTileCell(rc, rr, [&](uint32_t& v) { dirty |= (v & BG_REDRAW) != 0; });
      if (!dirty) continue;
      // The marks go for all four cells together, or the tile would be redrawn again in the next
      // frame.
      eachTileCell(rc, rr, [](uint32_t& v) { v &= ~BG_REDRAW; });
      BGdrawTile(rc * 32, rr * 32, bgRing[kBase][rr][rc]);
      uint16_t l2 = bgRing[kOverlay][rr][rc];
      if (overlay && (l2 & 0x7FFF)) BGdrawOverlayTile(rc * 32, rr * 32, l2);
    }
  }
}

void copyRing(uint32_t flags) {
  int32_t px = bgRingScrollX >> 16, py = bgRingScrollY >> 16;
  // The view is one tile smaller than the ring each way, leaving room for the partly visible
  // column and row. With width 640 and px 100, 540 pixels come from the right part and 68 from the
  // left, 608 in all; up to px 32 one piece is enough.
  int32_t w = bgRingWidth - 32, h = bgRingHeight - 32;
  int32_t w1 = std::min(bgRingWidth - px, w), h1 = std::min(bgRingHeight - py, h);
  int32_t w2 = std::max(px - 32, 0), h2 = std::max(py - 32, 0);
  struct Piece {
    DglRect src;
    int32_t x, y;
  } pieces[4] = {{{px, py, w1, h1}, 0, 0}, {{0, py, w2, h1}, w1, 0}, {{px, 0, w1, h2}, 0, h1}, {{0, 0, w2, h2}, w1, h1}};
  for (const Piece& p : pieces)
    if (p.src.width >= 1 && p.src.height >= 1) DGLbltFast(SCR_COMPOSITE, &p.src, DGL_BACK, p.x, p.y, flags);
}

void clearSpriteMarks() {
  int rows = std::min(2 * BGviewRows(), BG_GRID_ROWS), cols = std::min(2 * BGviewColumns(), BG_GRID_COLS);
  for (int r = 0; r < rows; r++)
    for (int c = 0; c < cols; c++) cell(c, r) &= ~BG_SPRITE;
}

// The scroll comes first since it marks the exposed tiles, and fetch must fill their cells before
// they are drawn. A parallax is painted before the ring, whose keyed copy then lets it show
// through.
void tileMode(bool mode0, void (*parallax)()) {
  BGscroll();
  if (mode0) {
    BGfetchCellsObj();
    BGdrawTilesBase();
  } else {
    BGfetchCells();
    BGdrawTiles();
  }
  if (parallax) {
    parallax();
    BGcopyRingKeyed();
  } else {
    BGcopyRing();
  }
  clearSpriteMarks();
  bgDrawCounter++;
}

// A strip of the tileset repeated across the back buffer from -(o mod m).
void strip(const DglRect& src, int32_t y, int64_t o, int64_t m) {
  if (src.width < 1) return;
  // With o 700, m 512 and a strip 512 wide, copies start at -188 and 324 and cover a 640-pixel
  // screen. The width check above also matters for the loop, which would not advance on a width of
  // 0.
  for (int64_t x = -(o % m); x < DGLscreenWidth(); x += src.width) DGLbltFast(BG_TILESET, &src, DGL_BACK, int32_t(x), y, 0);
}
int32_t scrollPixels(int32_t v) { return v / 65536; }
}  // namespace

// Held to half the grid's columns, as a tile takes two cells.
int32_t BGviewColumns() { return std::clamp(bgViewWidth, 0, BG_GRID_COLS / 2); }
int32_t BGviewRows() { return std::clamp(bgViewHeight, 0, BG_GRID_ROWS / 2); }

int BGgridColumns() {
  // The grid follows the composite surface, or the screen while that surface does not exist.
  const DglSurface* s = DGLsurface(SCR_COMPOSITE);
  return std::clamp((s ? s->width : DGLscreenWidth()) / 16, 0, BG_GRID_COLS);
}
int BGgridRows() {
  const DglSurface* s = DGLsurface(SCR_COMPOSITE);
  return std::clamp((s ? s->height : DGLscreenHeight()) / 16, 0, BG_GRID_ROWS);
}

void BGinitView() {
  bgViewWidth = 20;
  bgViewHeight = 16;
  // Current and previous scroll start out equal, so the first BGscroll sees no movement and marks
  // nothing. The first picture needs marks made elsewhere, such as BGmarkDirty(nullptr).
  bgMapScrollX = bgMapScrollY = bgRingScrollX = bgRingScrollY = 0;
  bgPrevMapScrollX = bgPrevMapScrollY = bgPrevRingScrollX = bgPrevRingScrollY = 0;
  // The marks wrap at the ring: it has its size before the first tile frame.
  bgRingWidth = BGviewColumns() * 32;
  bgRingHeight = BGviewRows() * 32;
  scrShakeX = scrShakeY = 0;
  for (int l = 0; l < BG_LAYERS; l++) {
    // The layer data is forgotten, not freed; until new pointers are set mapCell returns empty
    // cells.
    bgLayers[l] = nullptr;
    bgLayerBytes[l] = 0;
  }
}

void BGmarkRect(const DglRect* rect, int32_t /*depth*/) {
  if (!rect) return markAll(BG_SPRITE);
  int64_t rx = bgRingScrollX >> 16, ry = bgRingScrollY >> 16;
  // The ring offset is added in whole tiles here, and its remainder goes to the far edge alone,
  // which can only widen the marked area on the near side. With offset 100, x 10 and width 20, the
  // marks run from cell 6 (106) to cell 8 (130).
  int64_t left = wrap(int64_t(rect->x) + (rx & ~31), bgRingWidth);
  int64_t top = wrap(int64_t(rect->y) + (ry & ~31), bgRingHeight);
  int64_t c0 = floorDiv16(left), r0 = floorDiv16(top);
  if (c0 < 0 || r0 < 0 || c0 >= BGgridColumns() || r0 >= BGgridRows()) return;
  markWrapped(c0, floorDiv16(left + (rx & 31) + rect->width), r0, floorDiv16(top + (ry & 31) + rect->height), BG_SPRITE);
}

// Takes pixels that wrap around the ring, unlike BGmarkDirty, which cuts the rectangle off at the
// grid's edges. The cell holding x + width is marked as well, so a width of 16 from 0 marks cells
// 0 and 1.
void BGmarkWorldRect(const DglRect* rect) {
  if (!rect) return markAll(BG_REDRAW);
  int64_t x = wrap(rect->x, bgRingWidth), y = wrap(rect->y, bgRingHeight);
  markWrapped(floorDiv16(x), floorDiv16(x + rect->width), floorDiv16(y), floorDiv16(y + rect->height), BG_REDRAW);
}

void BGmarkDirty(const DglRect* rect) {
  if (!rect) return markAll(BG_REDRAW);
  int64_t c0 = std::max<int64_t>(floorDiv16(rect->x), 0);
  int64_t c1 = std::min<int64_t>(floorDiv16(int64_t(rect->x) + rect->width), BGgridColumns() - 1);
  int64_t r0 = std::max<int64_t>(floorDiv16(rect->y), 0);
  int64_t r1 = std::min<int64_t>(floorDiv16(int64_t(rect->y) + rect->height), BGgridRows() - 1);
  for (int64_t r = r0; r <= r1; r++)
    for (int64_t c = c0; c <= c1; c++) cell(int(c), int(r)) = BG_REDRAW;
}

uint32_t BGmarkActorRect(ActRecord* a) {
  // The actor's rectangle is relative to its screen position; adding the ring scroll gives the
  // place in the composite. The sum is made in 64 bits before the shift so that it cannot
  // overflow.
  int64_t x = int64_t(ACTwordRef(a, BGA_X / 4)) + ((int64_t(a->scrX) + bgRingScrollX) >> 16);
  int64_t y = int64_t(ACTwordRef(a, BGA_Y / 4)) + ((int64_t(a->scrY) + bgRingScrollY) >> 16);
  DglRect r{int32_t(wrap(x, bgRingWidth)), int32_t(wrap(y, bgRingHeight)), ACTwordRef(a, BGA_WIDTH / 4),
            ACTwordRef(a, BGA_HEIGHT / 4)};
  BGmarkWorldRect(&r);
  return 1;
}

void BGdrawMode0() { tileMode(true, nullptr); }
void BGdrawMode1() { tileMode(false, nullptr); }
void BGdrawMode2() { tileMode(false, BGparallax2); }
// Modes 3 and 4 differ only in their parallax.
void BGdrawMode3() { tileMode(false, scrBackMode == 4 ? BGparallax4 : BGparallax3); }

void BGdrawMode7() {
  if (bgFullMark) {
    bgFullMark = 0;
    DGLbltFast(SCR_COMPOSITE, nullptr, DGL_BACK, 0, 0, 0);
    return;
  }
  int rows = std::min(DGLscreenHeight() / 16, BG_GRID_ROWS), cols = std::min(DGLscreenWidth() / 16, BG_GRID_COLS);
  for (int r = 0; r < rows; r++) {
    for (int c = 0; c < cols;) {
      if (!cell(c, r)) {
        c++;
        continue;
      }
      int start = c;
      while (c < cols && cell(c, r)) cell(c++, r) = 0;
      DglRect src{start * 16, r * 16, (c - start) * 16, 16};
      DGLbltFast(SCR_COMPOSITE, &src, DGL_BACK, src.x, src.y, 0);
    }
  }
}

void BGscroll() {
  int64_t dx = int64_t(bgMapScrollX) - bgPrevMapScrollX, dy = int64_t(bgMapScrollY) - bgPrevMapScrollY;
  bgRingWidth = BGviewColumns() * 32;
  bgRingHeight = BGviewRows() * 32;
  // The old ring position is kept before the move because a scroll to the right starts its marking
  // there.
  bgPrevRingScrollX = bgRingScrollX;
  bgPrevRingScrollY = bgRingScrollY;
  bgRingScrollX = int32_t(wrap(bgRingScrollX + dx, int64_t(bgRingWidth) << 16));
  bgRingScrollY = int32_t(wrap(bgRingScrollY + dy, int64_t(bgRingHeight) << 16));
  // A jump further than the ring marks each of its columns (rows) once.
  int64_t cols = std::min<int64_t>(std::abs((bgMapScrollX >> 21) - int64_t(bgPrevMapScrollX >> 21)), BGviewColumns());
  // Moving right, the tiles that left the view on the left are used again on the right: from 0 to
  // 40 pixels, ring column 0 is marked and takes map column 20. Moving left, the exposed tiles
  // start at the new position.
  int64_t x = ((dx >= 1 ? bgPrevRingScrollX : bgRingScrollX) >> 16) & ~31;
  for (int64_t k = 0; k < cols; k++, x += 32) {
    // A width of 30 stays within the tile, since BGmarkDirty includes the cell of the far edge: 64
    // + 30 ends in cell 5, while 64 + 32 would also mark the next tile.
    DglRect r{int32_t(wrap(x, bgRingWidth)), 0, 30, bgRingHeight};
    BGmarkDirty(&r);
  }
  int64_t rows = std::min<int64_t>(std::abs((bgMapScrollY >> 21) - int64_t(bgPrevMapScrollY >> 21)), BGviewRows());
  int64_t y = ((dy >= 1 ? bgPrevRingScrollY : bgRingScrollY) >> 16) & ~31;
  for (int64_t k = 0; k < rows; k++, y += 32) {
    DglRect r{0, int32_t(wrap(y, bgRingHeight)), bgRingWidth, 30};
    BGmarkDirty(&r);
  }
  // Updated last, as the differences and column counts above need the old values.
  bgPrevMapScrollX = bgMapScrollX;
  bgPrevMapScrollY = bgMapScrollY;
}

void BGfetchCellsObj() { fetch(true); }
void BGfetchCells() { fetch(false); }
void BGdrawTilesBase() { drawTiles(false); }
void BGdrawTiles() { drawTiles(true); }

void BGdrawTile(int32_t x, int32_t y, uint32_t cell) {
  // Bit 15 is no part of the tile number. The tileset has 16 tiles a row, so tile 35 is copied
  // from (96, 64).
  uint32_t t = cell & 0x7FFF;
  DglRect src{int32_t(t % 16) * 32, int32_t(t / 16) * 32, 32, 32};
  DGLbltFast(BG_TILESET, &src, SCR_COMPOSITE, x, y, 0);
}

void BGdrawOverlayTile(int32_t x, int32_t y, uint32_t cell) {
  uint32_t t = cell & 0x7FFF;
  DglRect src{int32_t(t % 16) * 32, int32_t(t / 16) * 32, 32, 32};
  // The key lets the base tile show through, so BGdrawTile has to come first.
  DGLbltFast(BG_TILESET, &src, SCR_COMPOSITE, x, y, DGLBLT_KEYSRC);
}

ActRecord* BGspawnTileObject(int32_t x, int32_t y, uint32_t tile) {
  ActRecord* a = ACTcreate(BGtileObjectExec, 6);
  if (!a) return nullptr;
  // The objects must run during a pause as well: tile frames keep making new ones, and their exec
  // function is what removes the old.
  a->flags = ACT_DRAWN | ACT_RUNPAUSED;
  a->chr = uint32_t(BG_TILESET) << 16 | (tile & 0xFFFF);
  a->attr = kTileObjectAttr;
  a->scaleX = a->scaleY = 0x10000;
  a->draw = SPCfuncId(&BGtileObjectDraw);
  ACTwordRef(a, BGT_VIEW_COL / 4) = x / 32;
  ACTwordRef(a, BGT_VIEW_ROW / 4) = y / 32;
  ACTwordRef(a, BGT_TIMER / 4) = 1;
  return a;
}

// An object lives until the next run of list 6; fetch makes a new set for every tile frame.
void BGtileObjectExec(ActRecord* a) { ACTdelete(a); }

uint32_t BGtileObjectDraw(ActRecord* a) {
  int64_t rc = ACTwordRef(a, BGT_RING_COL / 4), rr = ACTwordRef(a, BGT_RING_ROW / 4);
  bool covered = false;
  eachTileCell(rc, rr, [&](uint32_t& v) { covered |= (v & BG_SPRITE) != 0; });
  // The tile is already on the back buffer with the ring, so it is drawn again only where a sprite
  // mark touches it.
  if (!covered) return 0;
  // A base object with an overlay leaves the marks to its overlay, drawn after it.
  if (!(ACTwordRef(a, BGT_LAYER / 4) == 0 && ACTwordRef(a, BGT_OVERLAY / 4) != 0))
    eachTileCell(rc, rr, [](uint32_t& v) { v &= ~BG_SPRITE; });
  return ACTdrawFast(a);
}

void BGcopyRing() { copyRing(0); }
void BGcopyRingKeyed() { copyRing(DGLBLT_KEYSRC); }

void BGparallax2() {
  int32_t mx = scrollPixels(bgMapScrollX), my = scrollPixels(bgMapScrollY);
  UTLfill(DGL_BACK, nullptr, 150);
  // Once my / 8 reaches 192 the strip has left the top of the screen. It moves at a quarter of the
  // map's speed sideways and an eighth downward.
  if (my / 8 < 192) strip({0, 96, 512, 192}, -(my / 8), (mx / 4) % 640, 512);
  if (my / 4 < 384) strip({0, 288, 512, 192}, 256 - my / 8 + my / 4, mx / 2, 1024);
}

void BGparallax3() {
  int32_t d = scrollPixels(bgMapScrollY) / 4;
  // Three times the scroll can exceed 32 bits, hence the 64-bit product.
  int64_t o = int64_t(3) * bgMapScrollX / 4 / 65536 + 352;
  if (d < 272) strip({0, 304, 512, 272}, -d, o, 512);
  // The fill begins where the strip ends and reaches down to 480 whatever d is, as 272 - d and d +
  // 208 add up to that.
  SCRfillClipped(DGL_BACK, {0, 272 - d, 640, d + 208}, 196);
}

void BGparallax4() {
  // This backdrop ignores the vertical scroll: the strip covers 96 to 480 and the fill takes the
  // 96 rows above it.
  strip({0, 160, 512, 384}, 96, scrollPixels(bgMapScrollX) / 4, 512);
  SCRfillClipped(DGL_BACK, {0, 0, 640, 96}, 134);
}
