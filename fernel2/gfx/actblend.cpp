/*
 * Draws an actor's cel through a software blend, or tints a screen rectangle. The cel callbacks
 * each pass a blitter wrapper to drawCel, which finds the rectangles, marks the background and
 * takes one of three routes: a plain DGLblt, the blitter straight onto the back buffer, or a round
 * trip through BLT_WORK. The shared switches bltEnabled and bltMapped choose between them.
 * BLT_WORK is scratch: each draw that uses it overwrites what the last one left.
 */
#include "fernel2/gfx/actblend.h"

#include "fernel2/gfx/bg.h"
#include "fernel2/gfx/blt.h"
#include "fernel2/gfx/bltcube.h"
#include "fernel2/gfx/utl.h"

int ACTgetDestRect(const ActRecord* a, DglRect* dst) {
  DglRect r;
  int32_t hot[2];
  if (!DGLgetChrRect(a->chr, nullptr, &r, hot)) return 0;
  // Division drops the fraction toward zero, so -0.5 gives 0, where the shift in ACTdrawDown gives
  // -1.
  int32_t x = a->scrX / 65536, y = a->scrY / 65536;
  int32_t w = r.width, h = r.height;
  if (a->attr & ATTR_SCALED) {
    // Scales are 16.16: 4 rows at 0x8000 become 2. The size product is kept to 32 bits, so it
    // holds only while the scaled size is below 65536; the hotspot can be negative and is scaled
    // as a signed 64-bit value.
    w = int32_t((uint32_t(w) * uint32_t(a->scaleX)) >> 16);
    h = int32_t((uint32_t(h) * uint32_t(a->scaleY)) >> 16);
    hot[0] = int32_t(int64_t(hot[0]) * a->scaleX / 65536);
    hot[1] = int32_t(int64_t(hot[1]) * a->scaleY / 65536);
  }
  const DglSurface* s = DGLsurface(int(a->chr >> 16));
  if ((s && (s->info.kind & DGLINFO_CELS)) || (a->attr & ATTR_HOTSPOT)) {
    // Hotspots come from the cel files: the differences wrap as 32-bit words.
    x = int32_t(uint32_t(x) - uint32_t(hot[0]));
    y = int32_t(uint32_t(y) - uint32_t(hot[1]));
  }
  *dst = {x, y, w, h};
  return 1;
}

int ACTgetBlendRects(const ActRecord* a, DglRect* src, DglRect* dst) {
  if (!ACTgetDestRect(a, dst)) return 0;
  return DGLgetChrRect(a->chr, nullptr, src, nullptr);
}

namespace {

constexpr uint32_t kKeyed = 0x4000002;

// A blitter of one family with the actor's parameters, plain or stretched.
using FamilyBlit = int (*)(const ActRecord* a, int src, const DglRect* s, int dst, const DglRect* d, bool stretched);

uint32_t level(const ActRecord* a) { return uint32_t(a->blend) >> 2; }
// Blends 0 to 3 come to level 0. The compare is unsigned, so a negative blend counts as a huge one
// and passes.
bool gated(const ActRecord* a) { return uint32_t(a->blend) < 4; }
void screenSize(int32_t* w, int32_t* h) {
  const DglSurface* back = DGLsurface(DGL_BACK);
  *w = back ? back->width : 0;
  *h = back ? back->height : 0;
}

// What a callback decides before the blend: a plain draw or nothing.
enum class Special { None, PlainKeyed, AlphaPlain };

uint32_t drawCel(ActRecord* a, FamilyBlit blit, Special special, bool dglFill) {
  DglRect src, dst;
  if (!ACTgetBlendRects(a, &src, &dst)) return 1;
  int32_t sw, sh;
  screenSize(&sw, &sh);
  // The scale words alone choose the stretched blitter; without ATTR_SCALED the size still stays
  // the cel's own.
  bool unit = a->scaleX == 0x10000 && a->scaleY == 0x10000;
  if (!unit) {
    DglRect whole{0, 0, sw, sh};
    // Only stretched draws are clipped here, source and destination together. An unscaled dst may
    // still hang off the screen, so the steps below must cope with negative x and y.
    if (!DGLclipRectScaled(&src, &dst, &whole)) return 1;
  }
  if (dst.width <= 0 || dst.height <= 0) return 1;
  BGmarkRect(&dst, a->depth);
  int n = int(a->chr >> 16);
  // Tested before bltEnabled, so Alpha at 256 and above keeps its own blit flags even with effects
  // off.
  if (special == Special::AlphaPlain) return uint32_t(DGLblt(n, &src, DGL_BACK, &dst, unit ? 0x4030002 : 0x4070002));
  if (special == Special::PlainKeyed || !bltEnabled) return uint32_t(DGLblt(n, &src, DGL_BACK, &dst, kKeyed));
  if (!bltMapped) return uint32_t(blit(a, n, &src, DGL_BACK, &dst, !unit));
  // Through the work surface: the background under the sprite, the blend there, and
  // the result copied back. B never reaches past the work surface.
  const DglSurface* work = DGLsurface(BLT_WORK);
  int32_t ww = work ? work->width : 0, wh = work ? work->height : 0;
  DglRect B{0, 0, dst.width < ww ? dst.width : ww, dst.height < wh ? dst.height : wh};
  if (dglFill)
    DGLfill(BLT_WORK, &B, 0);
  else
    UTLfill(BLT_WORK, &B, 0);
  // A is the on-screen part of dst and moved is the same part inside B; they shrink together to
  // keep the copy unscaled. For x -4 and width 8, A becomes x 0, width 4 and moved becomes x 4,
  // width 4.
  DglRect A = dst, moved = B;
  if (A.y < 0) {
    moved.y = -A.y;
    A.height += A.y;
    A.y = 0;
  }
  if (A.x < 0) {
    moved.x = -A.x;
    A.width += A.x;
    A.x = 0;
  }
  moved.width = A.width;
  moved.height = A.height;
  if (A.x + A.width > sw) A.width = moved.width = sw - A.x;
  if (A.y + A.height > sh) A.height = moved.height = sh - A.y;
  // Wholly right of or below the screen: nothing to copy.
  if (A.width <= 0 || A.height <= 0) return 1;
  // A work surface smaller than the sprite cuts the copy again: with ww 256, x -100 and width 400,
  // moved starts at 100 and both widths drop from 300 to 156. A start beyond the edge gives a
  // negative width, which the check before the copy drops.
  if (moved.x + moved.width > ww) A.width = moved.width = ww - moved.x;
  if (moved.y + moved.height > wh) A.height = moved.height = wh - moved.y;
  if (A.width > 0 && A.height > 0) DGLblt(DGL_BACK, &A, BLT_WORK, &moved, 0);
  int r = blit(a, n, &src, BLT_WORK, &B, !unit);
  // Starts at dst's own corner, even off the screen, so that work column 4 of a sprite at x -4
  // lands on screen column 0.
  DglRect back{dst.x, dst.y, B.width, B.height};
  DGLblt(BLT_WORK, &B, DGL_BACK, &back, 0);
  return uint32_t(r);
}

int halfBlit(const ActRecord* a, int s, const DglRect* sr, int d, const DglRect* dr, bool str) {
  return str ? bltHarfStr(s, sr, d, dr, level(a)) : bltHarf(s, sr, d, dr, level(a));
}
int addBlit(const ActRecord* a, int s, const DglRect* sr, int d, const DglRect* dr, bool str) {
  return str ? bltAddStr(s, sr, d, dr, level(a)) : bltAdd(s, sr, d, dr, level(a));
}
int addMixBlit(const ActRecord* a, int s, const DglRect* sr, int d, const DglRect* dr, bool str) {
  uint32_t mode = uint32_t(a->blend);
  return str ? bltAddMixStr(s, sr, d, dr, mode) : bltAddMix(s, sr, d, dr, mode);
}
int subBlit(const ActRecord* a, int s, const DglRect* sr, int d, const DglRect* dr, bool str) {
  return str ? bltSubStr(s, sr, d, dr, level(a)) : bltSub(s, sr, d, dr, level(a));
}
// blendColor holds red, blue, green; the blitter takes red, green, blue.
uint32_t alphaColour(uint32_t c) { return (c & 0xFF) | ((c >> 16) & 0xFF) << 8 | ((c >> 8) & 0xFF) << 16; }
int alphaBlit(const ActRecord* a, int s, const DglRect* sr, int d, const DglRect* dr, bool str) {
  // Blue and green change places: 0xFF80FF becomes 0x80FFFF, which is red 255, green 255, blue
  // 128.
  uint32_t c = alphaColour(a->blendColor);
  return str ? bltAlphaStr(s, sr, d, dr, c, level(a)) : bltAlpha(s, sr, d, dr, c, level(a));
}
int rndBlit(const ActRecord* a, int s, const DglRect* sr, int d, const DglRect* dr, bool str) {
  uint32_t b = uint32_t(a->blend);
  // The top five bits of each channel pick the cube cell: 0x804020 gives 4, 8 and 16, so cell 4 *
  // 1024 + 8 * 32 + 16 = 4368.
  uint32_t index = bltCube[((b >> 3) & 31) * 1024 + ((b >> 11) & 31) * 32 + ((b >> 19) & 31)];
  return str ? bltRndStr(s, sr, d, dr, index) : bltRnd(s, sr, d, dr, index);
}
int darkBlit(const ActRecord* a, int s, const DglRect* sr, int d, const DglRect* dr, bool str) {
  return str ? bltDarkStr(s, sr, d, dr, level(a)) : bltDark(s, sr, d, dr, level(a));
}
int grayBlit(const ActRecord*, int s, const DglRect* sr, int d, const DglRect* dr, bool str) {
  return str ? bltGrayStr(s, sr, d, dr) : bltGray(s, sr, d, dr);
}

}  // namespace

uint32_t ACTdrawHalf(ActRecord* a) {
  if (gated(a)) return 1;
  return drawCel(a, halfBlit, a->blend == 256 ? Special::PlainKeyed : Special::None, false);
}
uint32_t ACTdrawAdd(ActRecord* a) { return gated(a) ? 1 : drawCel(a, addBlit, Special::None, false); }
uint32_t ACTdrawAddMix(ActRecord* a) { return drawCel(a, addMixBlit, Special::None, false); }
uint32_t ACTdrawSub(ActRecord* a) { return gated(a) ? 1 : drawCel(a, subBlit, Special::None, false); }
uint32_t ACTdrawAlpha(ActRecord* a) {
  // Low blends are not gated, because here they paint the colour at its strongest. The unsigned
  // compare sends negative blends to the plain draw too.
  return drawCel(a, alphaBlit, uint32_t(a->blend) >= 256 ? Special::AlphaPlain : Special::None, false);
}
// The blend is a colour here, so 0 is black and must still draw.
uint32_t ACTdrawRnd(ActRecord* a) { return drawCel(a, rndBlit, Special::None, true); }
uint32_t ACTdrawDark(ActRecord* a) { return gated(a) ? 1 : drawCel(a, darkBlit, Special::None, false); }
uint32_t ACTdrawGray(ActRecord* a) { return drawCel(a, grayBlit, Special::None, false); }

uint32_t ACTdrawDown(ActRecord* a) {
  int32_t sw, sh;
  screenSize(&sw, &sh);
  DglRect R{int32_t(uint32_t(a->drawRect[0]) + uint32_t(a->scrX >> 16)),
            int32_t(uint32_t(a->drawRect[1]) + uint32_t(a->scrY >> 16)), a->drawRect[2], a->drawRect[3]};
  if (R.y < 0) {
    R.height += R.y;
    R.y = 0;
  }
  if (R.x < 0) {
    R.width += R.x;
    R.x = 0;
  }
  // Summed in 64 bits so that a huge drawRect size cannot overflow and slip past the test.
  if (int64_t(R.y) + R.height > sh) R.height = sh - R.y;
  if (int64_t(R.x) + R.width > sw) R.width = sw - R.x;
  if (R.width <= 0 || R.height <= 0) return 1;
  BGmarkRect(&R, a->depth);
  uint32_t c = alphaColour(a->blendColor);
  uint32_t red = c & 0xFF, green = (c >> 8) & 0xFF, blue = (c >> 16) & 0xFF;
  if (!bltEnabled) return uint32_t(UTLfill(DGL_BACK, &R, bltCube[(red >> 3) * 1024 + (green >> 3) * 32 + (blue >> 3)]));
  DglRect W{0, 0, R.width, R.height};
  // bltDown changes one surface in place, so the screen part goes to the work surface and back
  // whatever bltMapped says.
  DGLblt(DGL_BACK, &R, BLT_WORK, &W, 0);
  int r = bltDown(BLT_WORK, c, &W);
  DGLblt(BLT_WORK, &W, DGL_BACK, &R, 0);
  return uint32_t(r);
}
