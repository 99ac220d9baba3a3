/*
 * Sprites are drawn from numbered banks into a back buffer and copied to the window, by changed
 * tiles where possible. In a frame, GRPtrackTask marks new places in gA and old ones in gB,
 * GRPdrawTask redraws what those tiles show and marks gC, and GRPpresentTiles copies the gC tiles
 * and clears them. GRPnextFrameTiles then turns gA into gB, so it belongs after the drawing and
 * before the next tracking. GRPinit must come first, as it creates the back buffer and obtains the
 * window's DC.
 */
#include "menu/grpspr.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "menu/grpblt.h"
#include "menu/grpdraw.h"
#include "platform/debug.h"
#include "platform/files.h"
#include "services/reg.h"

namespace {

SpriteBank* gBanks[kGrpBanks];
GrpTiles gA, gB, gC;
uint32_t gMode = 0;
plat::GdiWindow gWindow = plat::Hwnd::None;
plat::GdiDc* gDc = nullptr;
uint8_t gCapture = 0;
// drawTiles passes drawCell a part of a cell through this pair; the rectangle counts only while
// gUseClip is true.
GrpRect gClipSource{};
bool gUseClip = false;

constexpr int kTile = 32;

SpriteBank* bankOf(int bank) { return bank >= 0 && bank < kGrpBanks ? gBanks[bank] : nullptr; }

// Marks the tiles from the rectangle's first pixel to its last, inclusive: x 30 with width 4
// covers pixels 30 to 33 and so columns 0 and 1. Clamping keeps the indices inside the 20 by 15
// grid.
void mark(GrpTiles& t, int x, int y, int width, int height) {
  if (width <= 0 || height <= 0) return;
  auto clampTo = [](int v, int hi) { return v < 0 ? 0 : v > hi ? hi : v; };
  int c0 = clampTo(x / kTile, kGrpTileCols - 1), c1 = clampTo((x + width - 1) / kTile, kGrpTileCols - 1);
  int r0 = clampTo(y / kTile, kGrpTileRows - 1), r1 = clampTo((y + height - 1) / kTile, kGrpTileRows - 1);
  // Clamping alone would turn such a rectangle into column or row 0 and mark tiles it does not
  // touch.
  if (x + width - 1 < 0 || y + height - 1 < 0) return;  // wholly left of or above the screen
  for (int r = r0; r <= r1; r++)
    for (int c = c0; c <= c1; c++) t.marks[r][c] = 1;
  t.any = true;
}

// The record's cell placed at its integer position.
GrpRect placed(uint32_t cell, int32_t x, int32_t y) {
  // Positions are fixed point with 65536 to the pixel: 98304 gives 1. Division rounds toward zero,
  // so -32768 gives 0, not -1.
  GrpRect r = GRPgetCellRect(cell);
  return {x / 65536, y / 65536, r.width, r.height};
}

void drawCell(uint32_t cell, int x, int y) {
  // The high 16 bits of a cell number select the bank, the low 16 the cell within it.
  const SpriteBank* b = bankOf(int(cell >> 16));
  if (!b) return;
  GrpRect src = gUseClip ? gClipSource : GRPgetCellRect(cell);
  if (src.width <= 0 || src.height <= 0) return;
  GRPblt(gBanks[kGrpBackBuffer] ? gBanks[kGrpBackBuffer]->slot : -1, x, y, b->slot, src.x, src.y, src.width,
         src.height, GRPBLT_KEY);
}

// Redraws just the parts of a sprite that lie on marked tiles. A sprite at x 20, 40 wide, is cut
// at the tile edge 32: 12 pixels from its cell's left edge go to x 20, then 28 pixels from source
// offset 12 go to x 32. Each part is drawn only if its tile is marked.
void drawTiles(const TaskRecord* t, const GrpRect& r) {
  if (!gA.any && !gB.any) return;
  if (r.width <= 0 || r.height <= 0) return;
  GrpRect src = GRPgetCellRect(t->cell);
  for (int row = 0; row < kGrpTileRows; row++) {
    int ty = row * kTile;
    // The bounds are half-open: a sprite ending exactly at a tile's edge does not touch that tile.
    if (ty + kTile <= r.y || ty >= r.y + r.height) continue;
    for (int col = 0; col < kGrpTileCols; col++) {
      int tx = col * kTile;
      if (tx + kTile <= r.x || tx >= r.x + r.width) continue;
      // gB counts as well, so that what lies under a sprite's old place is drawn again after it
      // moves.
      if (!gA.marks[row][col] && !gB.marks[row][col]) continue;
      int x0 = tx > r.x ? tx : r.x, y0 = ty > r.y ? ty : r.y;
      int x1 = tx + kTile < r.x + r.width ? tx + kTile : r.x + r.width;
      int y1 = ty + kTile < r.y + r.height ? ty + kTile : r.y + r.height;
      gClipSource = {src.x + (x0 - r.x), src.y + (y0 - r.y), x1 - x0, y1 - y0};
      mark(gC, x0, y0, x1 - x0, y1 - y0);
      gUseClip = true;
      drawCell(t->cell, x0, y0);
      // Left set, the flag would make the next whole-cell draw use this part's rectangle.
      gUseClip = false;
    }
  }
}

int newBank(int bank, uint8_t kind) {
  if (bank < 0 || bank >= kGrpBanks) return 0;
  // The number's former bank goes first, so a load that fails afterwards leaves the number empty
  // rather than restoring the old image.
  GRPfreeBank(bank);
  auto* b = new (std::nothrow) SpriteBank{};
  if (!b) return 0;
  b->bank = int16_t(bank);
  b->kind = kind;
  // The other fields start at zero, but 0 could be a real slot; -1 keeps GRPfreeBank from freeing
  // a surface this bank never had.
  b->slot = -1;
  gBanks[bank] = b;
  return 1;
}

int loadBank(int bank, uint8_t kind, const char* file, const GrpParams& params) {
  if (!newBank(bank, kind)) return 0;
  SpriteBank* b = gBanks[bank];
  int slot = -1;
  if (!GRPcopyLoad(file, &slot, params)) {
    GRPfreeBank(bank);
    return 0;
  }
  b->slot = slot;
  const DibSurface* s = GRPsurface(slot);
  b->width = int16_t(GRPwidth(*s));
  b->height = int16_t(GRPheight(*s));
  return 1;
}

}  // namespace

int GRPinit(plat::GdiWindow window, int depth) {
  GRPinitSurfaces(window);
  if (gDc) plat::releaseWindowDc(gDc);
  gWindow = window;
  gDc = plat::getWindowDc(window);
  GRPsetPaletteDc(gDc);
  for (SpriteBank*& b : gBanks) b = nullptr;
  gA = gB = gC = GrpTiles{};
  gMode = 0;
  GrpParams p;
  p.depth = depth;
  // 640 by 480 is exactly 20 by 15 tiles of 32 pixels, so the tile grid and the back buffer must
  // change together.
  GRPcreateBank(kGrpBackBuffer, GRPBANK_PLAIN, 640, 480, p);
  gCapture = 0;
  REGgetCapture(&gCapture);
  return 0;
}

void GRPterm() {
  // Banks go while the surface layer still runs, since each hands its slot back to it, and the
  // palette is released while the window's DC is still held.
  for (int i = 0; i < kGrpBanks; i++) GRPfreeBank(i);
  GRPreleasePalette();
  GRPtermSurfaces();
  if (gDc) plat::releaseWindowDc(gDc);
  gDc = nullptr;
  gWindow = plat::Hwnd::None;
}

plat::GdiDc* GRPwindowDc() { return gDc; }

void GRPsetEngineWindow(plat::GdiWindow window) {
  if (gDc) plat::releaseWindowDc(gDc);
  gWindow = window;
  gDc = plat::getWindowDc(window);
  // The composed colours survive, but the GDI palette is deleted, so the palette has to be
  // realised again for the new window.
  GRPsetPaletteDc(gDc);
  GRPsetWindow(window);
}

plat::GdiWindow GRPengineWindow() { return gWindow; }

// A grid bank made here has cellsPerRow 0, so GRPgetCellRect returns an empty rectangle for its
// cells.
int GRPcreateBank(int bank, int kind, int width, int height, const GrpParams& params) {
  if (!newBank(bank, uint8_t(kind))) return 0;
  SpriteBank* b = gBanks[bank];
  b->width = int16_t(width);
  b->height = int16_t(height);
  int slot = -1;
  if (!GRPcreateSurface(&slot, width, height, params)) {
    GRPfreeBank(bank);
    return 0;
  }
  b->slot = slot;
  return 1;
}

int GRPloadGridBank(int bank, const char* file, const GrpParams& params, int cellWidth, int cellHeight) {
  if (cellWidth < 0 || cellHeight < 0) {
    plat::debugOut("GRPloadGridBank : negative cell size");
    return 0;
  }
  if (!loadBank(bank, GRPBANK_GRID, file, params)) return 0;
  SpriteBank* b = gBanks[bank];
  // A cell size of 0 means the image's full width or height. The division below drops a partial
  // column: 100 pixels with 32-pixel cells give 3 per row.
  b->cellWidth = int16_t(cellWidth ? cellWidth : b->width);
  b->cellHeight = int16_t(cellHeight ? cellHeight : b->height);
  b->cellsPerRow = int16_t(b->width / b->cellWidth);
  return 1;
}

int GRPloadRectBank(int bank, const char* file, const GrpParams& params, const GrpRect* rects) {
  if (!loadBank(bank, GRPBANK_RECTS, file, params)) return 0;
  // The array is not copied, so it must live as long as the bank.
  gBanks[bank]->rects = rects;
  return 1;
}

void GRPfreeBank(int bank) {
  SpriteBank* b = bankOf(bank);
  if (!b) return;
  if (b->slot >= 0) GRPfreeSurface(b->slot);
  delete b;
  gBanks[bank] = nullptr;
}

const SpriteBank* GRPbank(int bank) { return bankOf(bank); }

GrpRect GRPgetCellRect(uint32_t cell) {
  const SpriteBank* b = bankOf(int(cell >> 16));
  uint32_t index = cell & 0xFFFF;
  if (!b) return {};
  // Grid cells are numbered along the rows: with 3 per row and 32 by 32 cells, index 7 is column 1
  // of row 2, at (32, 64). The row is not checked against the image height, but GRPblt draws
  // nothing for a source rectangle that does not fit.
  if (b->kind == GRPBANK_GRID) {
    if (b->cellsPerRow <= 0) return {};
    return {int32_t(index % uint32_t(b->cellsPerRow)) * b->cellWidth,
            int32_t(index / uint32_t(b->cellsPerRow)) * b->cellHeight, b->cellWidth, b->cellHeight};
  }
  // The number of rectangles is not known here, so the index has to stay within the caller's
  // array.
  if (b->kind == GRPBANK_RECTS && b->rects) return b->rects[index];
  return {};
}

void GRPsetCellSize(uint32_t cell, int width, int height) {
  SpriteBank* b = bankOf(int(cell >> 16));
  if (!b || b->kind != GRPBANK_GRID) return;
  // cellsPerRow keeps its value from loading, so indices still wrap into rows as before.
  b->cellWidth = int16_t(width);
  b->cellHeight = int16_t(height);
}

void GRPsetSpriteMode(uint32_t mode) { gMode = mode; }

void GRPtrackTask(TaskRecord* t) {
  GrpRect r = placed(t->cell, t->x, t->y);
  // An untracked record marks its place on each call, changed or not.
  if (!(t->spriteFlags & GRPSPR_TRACKED)) {
    mark(gA, r.x, r.y, r.width, r.height);
    return;
  }
  if (t->x == t->lastX && t->y == t->lastY && t->priority == t->lastPriority && t->cell == t->lastCell &&
      t->flags == t->lastFlags)
    return;
  // A lastCell of 0 means there is no earlier place to redraw.
  if (t->lastCell != 0) {
    GrpRect old = placed(t->lastCell, t->lastX, t->lastY);
    mark(gB, old.x, old.y, old.width, old.height);
  }
  mark(gA, r.x, r.y, r.width, r.height);
  t->lastX = t->x;
  t->lastY = t->y;
  t->lastPriority = t->priority;
  t->lastCell = t->cell;
}

void GRPdrawTask(const TaskRecord* t) {
  GrpRect r = placed(t->cell, t->x, t->y);
  // Both the mode and the record's own flag are needed; otherwise the whole cell is drawn and
  // marked for presenting.
  if ((gMode & GRPMODE_TILES) && (t->spriteFlags & GRPSPR_TRACKED)) {
    drawTiles(t, r);
    return;
  }
  mark(gC, r.x, r.y, r.width, r.height);
  drawCell(t->cell, r.x, r.y);
}

// Every record of the list, a just-hidden one too: it goes in the next frame, when
// its tiles come round again from the previous frame's marks.
void GRPdrawList(TaskRecord* const* list) {
  // The list ends with a null pointer, and later records are drawn over earlier ones.
  for (; *list; list++) GRPdrawTask(*list);
}

void GRPnextFrameTiles() {
  // This overwrites the old places marked in gB, so they must have been drawn by now.
  gB = gA;
  gA = GrpTiles{};
}

// Marks in gA make tracked sprites redraw there; marks in gC, as below, merely have the back
// buffer copied to the window.
void GRPinvalidateRect(int x, int y, int width, int height) { mark(gA, x, y, width, height); }
void GRPmarkPresent(int x, int y, int width, int height) { mark(gC, x, y, width, height); }

void GRPpresentTiles() {
  if (!gC.any) return;
  const SpriteBank* back = bankOf(kGrpBackBuffer);
  for (int row = 0; row < kGrpTileRows; row++)
    for (int col = 0; col < kGrpTileCols; col++)
      if (gC.marks[row][col] && back && gDc)
        GRPbltToDc(gDc, col * kTile, row * kTile, back->slot, col * kTile, row * kTile, kTile, kTile);
  gC = GrpTiles{};
}

void GRPpresentRect(int x, int y, int width, int height) {
  const SpriteBank* back = bankOf(kGrpBackBuffer);
  if (back && gDc) GRPbltToDc(gDc, x, y, back->slot, x, y, width, height);
}

void GRPcapture(int bank) {
  const SpriteBank* b = bankOf(bank);
  if (!gCapture || !b) return;
  plat::createFolder("Capture\\");
  char name[32];
  // Takes the lowest number not yet in use, so existing captures are not overwritten; with all
  // numbers taken, nothing is saved.
  for (int n = 0; n <= 99999; n++) {
    std::snprintf(name, sizeof name, "Capture\\TLVR%05d.BMP", n);
    if (plat::fileAttributes(name) != plat::INVALID_FILE_ATTRIBUTES) continue;
    GRPsaveBmp(name, b->slot);
    return;
  }
}

int GRPrealizeForced() { return GRPrealizePalette(1); }

int GRPmergeBankColors(int bank, int first, int count) {
  const SpriteBank* b = bankOf(bank);
  // A missing bank gives 0 without setting an error code here.
  return b ? GRPmergeColors(b->slot, first, count) : 0;
}

TskBuild GRPtaskBuild() {
  // The task lists call back with an area to redraw, which lands in gA, and ask for a cell's size,
  // which is 0 by 0 when its bank does not exist.
  return {kTskMaxPool, kTskMaxLists, TSKF_LIST_FLAGS | TSKF_RECORD_BITS | TSKF_MARK_DIRTY, GRPinvalidateRect,
          [](uint32_t cell, int* w, int* h) {
            GrpRect r = GRPgetCellRect(cell);
            *w = r.width;
            *h = r.height;
          }};
}

const GrpTiles& GRPtilesA() { return gA; }
const GrpTiles& GRPtilesB() { return gB; }
const GrpTiles& GRPtilesC() { return gC; }
