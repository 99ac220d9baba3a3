/*
 * This code keeps two independent pieces of state: a drawing session with its pen and brush, and a
 * logical palette. A session runs from GRPbeginDraw through GRPsetPenBrush and GRPframeRect to
 * GRPendDraw, and calls outside it are ignored. The palette is bound to a device context, reset,
 * filled by GRPmergeColors and then handed to GDI by GRPrealizePalette. In both, the GDI objects
 * that were replaced are remembered and selected back before the engine's own are deleted.
 */
#include "menu/grpdraw.h"

#include <cstring>

#include "menu/grp.h"

namespace {

// A non-null pen means that both pen and brush are selected in dc and that oldPen and oldBrush are
// waiting to be restored.
struct DrawState {
  plat::GdiDc* dc = nullptr;
  bool drawing = false;
  plat::GdiPen* pen = nullptr;
  plat::GdiBrush* brush = nullptr;
  plat::GdiPen* oldPen = nullptr;
  plat::GdiBrush* oldBrush = nullptr;
};
DrawState gDraw;

struct PaletteState {
  plat::GdiDc* dc = nullptr;
  bool set = false;
  LogPalette log{0x300, 256, {}};
  plat::GdiPalette* palette = nullptr;
  plat::GdiPalette* replaced = nullptr;
};
PaletteState gPal;

int fail(int code) {
  GRPsetError(code);
  return 0;
}

void dropPenBrush() {
  if (!gDraw.pen) return;
  // GDI objects must not be deleted while selected in a device context, so the old pair goes back
  // first.
  plat::selectPen(gDraw.dc, gDraw.oldPen);
  plat::selectBrush(gDraw.dc, gDraw.oldBrush);
  plat::deletePen(gDraw.pen);
  plat::deleteBrush(gDraw.brush);
  gDraw.pen = nullptr;
  gDraw.brush = nullptr;
}

}  // namespace

void GRPbeginDraw(plat::GdiDc* dc) {
  // This restores into the previous dc, so it has to run before dc is replaced.
  dropPenBrush();
  gDraw.drawing = true;
  gDraw.dc = dc;
}

void GRPsetPenBrush(GrpRgb pen, GrpRgb brush) {
  if (!gDraw.drawing) return;
  // Without this, the old pair saved below would be the engine's previous pen and brush instead of
  // the context's own.
  dropPenBrush();
  gDraw.brush = plat::createSolidBrush(plat::rgbColor(brush.red, brush.green, brush.blue));
  gDraw.pen = plat::createPen(0, plat::rgbColor(pen.red, pen.green, pen.blue));
  gDraw.oldBrush = plat::selectBrush(gDraw.dc, gDraw.brush);
  gDraw.oldPen = plat::selectPen(gDraw.dc, gDraw.pen);
}

void GRPframeRect(int x, int y, int width, int height) {
  if (!gDraw.drawing) return;
  // GDI's lineTo leaves out its end point, but the next side starts there, so the closed path
  // covers all four corners. For (2, 1, 4, 3) they are (2, 1), (2, 3), (5, 3) and (5, 1).
  plat::moveTo(gDraw.dc, x, y);
  plat::lineTo(gDraw.dc, x, y + height - 1);
  plat::lineTo(gDraw.dc, x + width - 1, y + height - 1);
  plat::lineTo(gDraw.dc, x + width - 1, y);
  plat::lineTo(gDraw.dc, x, y);
}

void GRPendDraw() {
  dropPenBrush();
  gDraw.drawing = false;
}

int GRPsetPaletteDc(plat::GdiDc* dc) {
  GRPreleasePalette();
  gPal.dc = dc;
  gPal.set = true;
  GRPsetError(GRPERR_OK);
  return 1;
}

int GRPreleasePalette() {
  if (gPal.palette) {
    plat::selectPalette(gPal.dc, gPal.replaced, false);
    plat::deletePalette(gPal.palette);
    gPal.palette = nullptr;
    gPal.replaced = nullptr;
  }
  // The dc and the composed colours are kept; just the GDI palette is gone.
  gPal.set = false;
  return 1;
}

int GRPresetPalette() {
  if (!gPal.set) return fail(GRPERR_NOT_STARTED);
  // An all-zero entry means free to GRPmergeColors, so clearing empties the palette.
  std::memset(gPal.log.entries, 0, sizeof gPal.log.entries);
  gPal.log.count = 256;
  gPal.log.version = 0x300;
  return 1;
}

int GRPmergeColors(int slot, int first, int count) {
  if (!gPal.set) return fail(GRPERR_NOT_STARTED);
  const DibSurface* s = GRPsurface(slot);
  if (!s) return fail(GRPERR_NO_SOURCE);
  // A range reaching past the table is cut to it.
  if (first < 0) {
    // For example, first -5 with count 7 becomes first 0 with count 2.
    count += first;
    first = 0;
  }
  if (first > 256) first = 256;
  if (count > 256 - first) count = 256 - first;
  for (int i = 0; i < count; i++) {
    const plat::RgbQuad& q = s->colorTable[first + i];
    if (q.red + q.green + q.blue == 0 || (q.red == 255 && q.green == 255 && q.blue == 255)) continue;
    int e = 0;
    // Entries fill from 0 without gaps, so the first black one ends the search: the colour is not
    // present and goes there.
    for (; e < 256; e++) {
      plat::PaletteEntry& p = gPal.log.entries[e];
      if (p.red == q.red && p.green == q.green && p.blue == q.blue) break;
      if (p.red + p.green + p.blue == 0) {
        p = {q.red, q.green, q.blue, 0};
        break;
      }
    }
    if (e == 256) {
      GRPsetError(GRPERR_PALETTE_FULL);
      return 1;
    }
  }
  GRPsetError(GRPERR_OK);
  return 1;
}

int GRPrealizePalette(int forceBackground) {
  // This comes before the set check, so a deep display answers GRPERR_DEPTH even after
  // GRPreleasePalette.
  if (gPal.dc && plat::dcBitsPerPixel(gPal.dc) >= 9) {
    GRPsetError(GRPERR_DEPTH);
    return 1;
  }
  if (!gPal.set) return fail(GRPERR_NOT_STARTED);
  if (gPal.palette) {
    plat::setPaletteEntries(gPal.palette, 0, 256, gPal.log.entries);
    plat::selectPalette(gPal.dc, gPal.palette, forceBackground != 0);
  } else {
    gPal.palette = plat::createPalette(gPal.log.entries, 256);
    // The replaced palette is saved on the first selection alone; a later one would return the
    // engine's own.
    gPal.replaced = plat::selectPalette(gPal.dc, gPal.palette, forceBackground != 0);
  }
  plat::realizePalette(gPal.dc);
  GRPsetError(GRPERR_OK);
  return 1;
}

const LogPalette& GRPpalette() { return gPal.log; }
