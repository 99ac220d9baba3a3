#pragma once
// The menu's software blitters: rectangles copied between its DIB surfaces by its own
// pixel loops (colour-keyed sprites from 8-bit images into the 16-bit back buffer
// without GDI), and the GDI copy of a surface to a window.
#include "platform/gdi.h"

enum : int {
  GRPBLT_KEY = 1,  // skip source pixels equal to the source's colour key
};

// Copies (sx, sy, width, height) of the source slot to (x, y) of the target slot.
// 1 (also when the rectangle does not fit and nothing is drawn), or 0 with the
// engine's error: 7 not started, 2 no source, 3 no target, 4 a depth pair without a loop.
int GRPblt(int target, int x, int y, int source, int sx, int sy, int width, int height, int options);
// BitBlt from the slot's memory DC; the GDI result, or 0 with error 7 or 2.
int GRPbltToDc(plat::GdiDc* dc, int x, int y, int source, int sx, int sy, int width, int height);
