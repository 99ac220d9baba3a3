/*
 * Blends rectangles of 8-bit palette pixels from one surface onto another. Each entry point builds
 * a small rule object and hands it to the unscaled or the stretched loop, which clips or refuses
 * the rectangles, gets the pixels through Access and applies the rule pixel by pixel. Most rules
 * work on the RGB values in bltPalette, cut each channel to 5 bits and turn the result back into
 * an index through bltCube, so the shared tables must be ready before a call. The result is 1 when
 * pixels were processed and 0 when nothing was done. bltDown instead tints a single surface in
 * place.
 */
#include "fernel2/gfx/blt.h"

#include "fernel2/gfx/bltcube.h"
#include "platform/debug.h"

// Palette indices from dark to light, picked by luma; Gray caps the luma at 7 to stay inside the
// eight entries.
const uint8_t bltGrayRamp[8] = {26, 27, 28, 29, 30, 31, 32, 33};

namespace {

using Entry = plat::PaletteEntry;

// Levels index the rows of bltLevel, so anything above 63 is treated as 63.
uint32_t clampLevel(uint32_t level) { return level > 63 ? 63 : level; }
// A channel sum as a cube coordinate: 31 past 255.
uint32_t sat(uint32_t x) { return x > 255 ? 31 : x >> 3; }
// Each coordinate must be 0 to 31. A larger one would run into the next channel, or past the
// table's 32768 entries for red.
uint8_t cube(uint32_t r5, uint32_t g5, uint32_t b5) { return bltCube[r5 * 1024 + g5 * 32 + b5]; }

// Surface numbers can come from scripts, so they are checked before the lookup; callers must
// handle null.
const DglSurface* surfaceOf(int n) { return n >= 0 && n < DGL_SURFACES ? DGLsurface(n) : nullptr; }

// The pixels of one call: the mapped ones, or the surfaces locked for the call and
// unlocked again in reverse order.
class Access {
 public:
  // There is no destructor to unlock, so a caller that got its pixels must call release() before
  // returning. After a failed at() it must not, as nothing is held any more.
  explicit Access(const char* name) : name_(name) {}
  // The first pixel of r and the pitch; null when the surface is unmapped or its lock
  // fails (logged, and the locks taken so far released).
  uint8_t* at(int n, const DglRect& r, int32_t* pitch) {
    // While the surfaces are mapped no lock is taken, count_ stays 0 and release() does nothing.
    if (bltMapped) {
      uint8_t* px = DGLmappedPixels(n, pitch);
      return px ? px + int64_t(r.y) * *pitch + r.x : nullptr;
    }
    const DglSurface* s = surfaceOf(n);
    int p = 0;
    uint8_t* px = s && s->ddSurface ? plat::lockSurface(*s->ddSurface, &p) : nullptr;
    if (!px) {
      plat::debugPrintf("%s : IDirectDrawSurface4_lock failed\n", name_);
      while (count_ > 0) plat::unlockSurface(*held_[--count_]);
      return nullptr;
    }
    // Not owned: the surface must stay alive until release(). There is room for two, the source
    // and the destination.
    held_[count_++] = s->ddSurface.get();
    *pitch = p;
    return px + int64_t(r.y) * p + r.x;
  }
  void release() {
    while (count_ > 0)
      if (!plat::unlockSurface(*held_[--count_])) plat::debugPrintf("%s : IDirectDrawSurface4_unlock failed\n", name_);
  }

 private:
  const char* name_;
  plat::Surface* held_[2] = {};
  int count_ = 0;
};

// The pixel rules: keyed (source pixels equal to the colour key leave the destination
// alone) and the new index from the source and destination pixels.
struct Harf {
  // Mixes source and destination by level: one bltLevel row weighs the source channel, another the
  // destination. The plain form pairs rows that sum to 63, the stretched form rows that sum to 64:
  // level 20 takes 43 or 44 for the destination. At level 0 the stretched form would need row 64,
  // past the last level, so it takes row 0.
  bool keyed = true;
  const uint8_t *a, *b;
  bool average;
  Harf(uint32_t level, bool stretched) {
    uint32_t l = clampLevel(level);
    average = l == 32;
    a = bltLevel[l];
    // The stretched form weighs the second colour by 64 - L (nothing at L = 0).
    b = bltLevel[stretched ? (l == 0 ? 0 : 64 - l) : 63 - l];
  }
  uint8_t mix(const Entry& s, const Entry& d) const {
    // Level 32 skips the tables for a true average: one shift bit halves the sum and three cut it
    // to 5 bits, so 255 + 255 gives 31.
    if (average) return cube((s.red + d.red) >> 4, (s.green + d.green) >> 4, (s.blue + d.blue) >> 4);
    // Nothing saturates here. The two weighted parts must not sum past 255, or the cube coordinate
    // would exceed 31.
    return cube((a[s.red] + b[d.red]) >> 3, (a[s.green] + b[d.green]) >> 3, (a[s.blue] + b[d.blue]) >> 3);
  }
  uint8_t operator()(uint8_t s, uint8_t d) const { return mix(bltPalette[s], bltPalette[d]); }
};

// Mixes the source with one fixed colour and ignores the destination pixel. The colour holds red
// in its low byte, then green, then blue. The call operator hides Harf's without being virtual, so
// the loops must receive the rule as Alpha itself.
struct Alpha : Harf {
  Entry c;
  Alpha(uint32_t colour, uint32_t level, bool stretched)
      : Harf(level, stretched), c{uint8_t(colour), uint8_t(colour >> 8), uint8_t(colour >> 16), 0} {}
  uint8_t operator()(uint8_t s, uint8_t) const { return mix(bltPalette[s], c); }
};

// Adds the weighted source to the full destination, capping each channel: 200 + 100 gives 31,
// while 100 + 50 gives 150 / 8 = 18.
struct Add {
  bool keyed = true;
  const uint8_t* a;
  explicit Add(uint32_t level) : a(bltLevel[clampLevel(level)]) {}
  uint8_t operator()(uint8_t s, uint8_t d) const {
    const Entry &ps = bltPalette[s], &pd = bltPalette[d];
    return cube(sat(a[ps.red] + pd.red), sat(a[ps.green] + pd.green), sat(a[ps.blue] + pd.blue));
  }
};

// Takes the result from a ready 256 x 256 table, with the source as row and the destination as
// column. Modes other than 0, 3, 4 and 6 use the plain add table. Only modes 0 and 6 honour the
// colour key; in the others a key pixel is blended like the rest.
struct AddMix {
  bool keyed;
  const uint8_t* t;
  explicit AddMix(uint32_t mode) {
    keyed = mode == 0 || mode == 6;
    t = mode == 0 ? bltMixAverage : mode == 3 ? bltMixAddHalf : mode == 4 ? bltMixAddQuarter
        : mode == 6 ? bltMixAverageAdd : bltMixAdd;
  }
  uint8_t operator()(uint8_t s, uint8_t d) const { return t[s * 256 + d]; }
};

// Takes the weighted source away from the destination, stopping at 0: 200 - 50 gives 18, while 40
// - 100 gives 0.
struct Sub {
  bool keyed = true;
  const uint8_t* a;
  explicit Sub(uint32_t level) : a(bltLevel[clampLevel(level)]) {}
  static uint32_t less(int x) { return x < 0 ? 0 : uint32_t(x) >> 3; }
  uint8_t operator()(uint8_t s, uint8_t d) const {
    const Entry &ps = bltPalette[s], &pd = bltPalette[d];
    return cube(less(pd.red - a[ps.red]), less(pd.green - a[ps.green]), less(pd.blue - a[ps.blue]));
  }
};

// Paints every source pixel that is not the key with one index, so the result is a flat
// silhouette. It has no constructor and is filled by braces in field order.
struct Rnd {
  bool keyed = true;
  uint8_t index;
  uint8_t operator()(uint8_t, uint8_t) const { return index; }
};

// Writes the source scaled by the level; the destination shows only through key pixels.
struct Dark {
  bool keyed = true;
  const uint8_t* a;
  explicit Dark(uint32_t level) : a(bltLevel[clampLevel(level)]) {}
  uint8_t operator()(uint8_t s, uint8_t) const {
    const Entry& ps = bltPalette[s];
    return cube(a[ps.red] >> 3, a[ps.green] >> 3, a[ps.blue] >> 3);
  }
};

struct Gray {
  bool keyed = true;
  uint8_t operator()(uint8_t s, uint8_t) const { return bltGrayRamp[bltLuma[s] > 7 ? 7 : bltLuma[s]]; }
};

template <class Rule>
void pixel(const Rule& rule, uint8_t key, const uint8_t* s, uint8_t* d) {
  // The key is compared as an index, so another palette entry of the same colour is still drawn.
  uint8_t v = *s;
  if (!(rule.keyed && v == key)) *d = rule(v, *d);
}

// Draws 1:1, cutting the rectangle to both surfaces. The source is cut first because that can move
// the destination: x = -5, width 20 at destination 100 becomes x = 0, width 15 at 105. The later
// destination cuts only move the source start inward or shorten it, so it stays inside its
// surface.
template <class Rule>
int unscaled(const char* name, int src, const DglRect* srcRect, int dst, const DglRect* dstRect, const Rule& rule) {
  const DglSurface* S = surfaceOf(src);
  const DglSurface* D = surfaceOf(dst);
  if (!S || !D || !srcRect || !dstRect) return 0;
  // Script values may be anything: the arithmetic is done wide.
  int64_t sx = srcRect->x, sy = srcRect->y, w = srcRect->width, h = srcRect->height;
  int64_t dx = dstRect->x, dy = dstRect->y;
  // A cel may lie partly off its sheet: the source is cut to its surface and the
  // destination moves with it.
  if (sx < 0) { dx -= sx; w += sx; sx = 0; }
  if (sy < 0) { dy -= sy; h += sy; sy = 0; }
  // A source that starts past the edge gets a width of 0 or less here and is dropped by the later
  // size test.
  if (w > S->width - sx) w = S->width - sx;
  if (h > S->height - sy) h = S->height - sy;
  // Then to the destination: the blit size is the source's.
  if (dy < 0) { sy -= dy; h += dy; dy = 0; }
  if (dx < 0) { sx -= dx; w += dx; dx = 0; }
  int32_t pitch = 0;
  DGLmappedPixels(dst, &pitch);
  // The right limit is the pitch, not the width. If the pitch is still 0, w ends at 0 or below and
  // the call returns 0.
  if (dx + w >= pitch) w = pitch - dx;
  if (dy + h >= D->height) h = D->height - dy;
  // Empty results leave before any lock is taken.
  if (w <= 0 || h <= 0) return 0;
  DglRect s{int32_t(sx), int32_t(sy), int32_t(w), int32_t(h)}, d{int32_t(dx), int32_t(dy), int32_t(w), int32_t(h)};
  Access access(name);
  int32_t sp = 0, dp = 0;
  uint8_t* sr = access.at(src, s, &sp);
  // The destination is tried only once the source is held. If it fails, at() has already let the
  // source go, so the early return needs no release().
  uint8_t* dr = sr ? access.at(dst, d, &dp) : nullptr;
  if (!dr) return 0;
  uint8_t key = uint8_t(S->colorKey);
  for (int32_t y = 0; y < d.height; y++, sr += sp, dr += dp)
    for (int32_t x = 0; x < d.width; x++) pixel(rule, key, sr + x, dr + x);
  access.release();
  return 1;
}

// Scales by nearest pixel without smoothing. The source is never cut: a rectangle reaching outside
// its surface makes the call return 0, as does a negative destination position.
template <class Rule>
int stretched(const char* name, int src, const DglRect* srcRect, int dst, const DglRect* dstRect, const Rule& rule) {
  const DglSurface* S = surfaceOf(src);
  const DglSurface* D = surfaceOf(dst);
  if (!S || !D || !srcRect || !dstRect) return 0;
  DglRect s = *srcRect;
  int64_t dx = dstRect->x, dy = dstRect->y, dw = dstRect->width, dh = dstRect->height;
  // Callers clip first; what is still outside is refused rather than read or written.
  if (s.x < 0 || s.y < 0 || int64_t(s.x) + s.width > S->width || int64_t(s.y) + s.height > S->height) return 0;
  if (dx < 0 || dy < 0) return 0;
  int32_t pitch = 0;
  DGLmappedPixels(dst, &pitch);
  // The cuts keep the source size, so they change the scale.
  if (dx + dw >= pitch) dw = pitch - dx;
  if (dy + dh >= D->height) dh = D->height - dy;
  int32_t sw = s.width, sh = s.height;
  // Also keeps the divisions by w and h below from dividing by zero.
  if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0) return 0;
  DglRect d{int32_t(dx), int32_t(dy), int32_t(dw), int32_t(dh)};
  Access access(name);
  int32_t sp = 0, dp = 0;
  uint8_t* srow = access.at(src, s, &sp);
  uint8_t* drow = srow ? access.at(dst, d, &dp) : nullptr;
  if (!drow) return 0;
  uint8_t key = uint8_t(S->colorKey);
  int32_t w = d.width, h = d.height;
  // Source columns per destination column in 16.16. For 100 onto 30 it is 218453, about 3.33;
  // rounding down keeps the last column read below sw.
  uint32_t colStep = sw > w ? uint32_t((int64_t(sw) << 16) / w) : 0;
  auto row = [&](const uint8_t* sr, uint8_t* dr) {
    if (sw <= w) {
      // Error counter: column j takes source column floor(j x sw / w).
      int32_t err = 0;
      // For 2 columns onto 5 the source columns are 0, 0, 0, 1, 1. As sw is at most w, one
      // subtraction per step is enough.
      for (int32_t j = 0; j < w; j++) {
        pixel(rule, key, sr, dr + j);
        err += sw;
        if (err >= w) {
          err -= w;
          sr++;
        }
      }
    } else {
      uint32_t acc = 0;
      for (int32_t j = 0; j < w; j++) {
        pixel(rule, key, sr, dr + j);
        // The whole part moves the source pointer and the fraction is carried on. In the 100 onto
        // 30 case column 3 reads source column 9, not 10, because of the rounded step.
        acc += colStep;
        sr += acc >> 16;
        acc &= 0xFFFF;
      }
    }
  };
  // Rows are repeated by the same error counter as columns.
  if (sh <= h) {
    int32_t err = 0;
    for (int32_t i = 0; i < h; i++, drow += dp) {
      row(srow, drow);
      err += sh;
      if (err >= h) {
        err -= h;
        srow += sp;
      }
    }
  } else if (sw <= w) {
    // Each destination row takes the last source row of its group.
    int32_t err = 0;
    // Walks the source rows and emits one whenever the counter passes sh. For 5 rows onto 2 that
    // is rows 2 and 4, and exactly h rows are written.
    for (int32_t r = 0; r < sh; r++, srow += sp) {
      err += h;
      if (err >= sh) {
        err -= sh;
        row(srow, drow);
        drow += dp;
      }
    }
  } else {
    // When both directions shrink, rows are stepped in 16.16 from the top, so 5 rows onto 2 takes
    // rows 0 and 2 rather than 2 and 4.
    uint32_t rowStep = uint32_t((int64_t(sh) << 16) / h), acc = 0;
    for (int32_t i = 0; i < h; i++, drow += dp) {
      row(srow, drow);
      acc += rowStep;
      srow += int64_t(acc >> 16) * sp;
      acc &= 0xFFFF;
    }
  }
  access.release();
  return 1;
}

}  // namespace

// The false selects the weights that sum to 63; bltHarfStr passes true for those that sum to 64,
// so the two can differ slightly at the same level.
int bltHarf(int src, const DglRect* sr, int dst, const DglRect* dr, uint32_t level) {
  return unscaled("bltHarf", src, sr, dst, dr, Harf(level, false));
}
int bltHarfStr(int src, const DglRect* sr, int dst, const DglRect* dr, uint32_t level) {
  return stretched("bltHarfStr", src, sr, dst, dr, Harf(level, true));
}
int bltAdd(int src, const DglRect* sr, int dst, const DglRect* dr, uint32_t level) {
  return unscaled("bltAdd", src, sr, dst, dr, Add(level));
}
int bltAddStr(int src, const DglRect* sr, int dst, const DglRect* dr, uint32_t level) {
  return stretched("bltAddStr", src, sr, dst, dr, Add(level));
}
// Lock failures are logged under the name bltAdd, the same as for the plain add.
int bltAddMix(int src, const DglRect* sr, int dst, const DglRect* dr, uint32_t mode) {
  return unscaled("bltAdd", src, sr, dst, dr, AddMix(mode));
}
int bltAddMixStr(int src, const DglRect* sr, int dst, const DglRect* dr, uint32_t mode) {
  return stretched("bltAddStr", src, sr, dst, dr, AddMix(mode));
}
int bltSub(int src, const DglRect* sr, int dst, const DglRect* dr, uint32_t level) {
  return unscaled("bltSub", src, sr, dst, dr, Sub(level));
}
int bltSubStr(int src, const DglRect* sr, int dst, const DglRect* dr, uint32_t level) {
  return stretched("bltSubStr", src, sr, dst, dr, Sub(level));
}
int bltAlpha(int src, const DglRect* sr, int dst, const DglRect* dr, uint32_t colour, uint32_t level) {
  return unscaled("bltAlpha", src, sr, dst, dr, Alpha(colour, level, false));
}
int bltAlphaStr(int src, const DglRect* sr, int dst, const DglRect* dr, uint32_t colour, uint32_t level) {
  return stretched("bltAlphaStr", src, sr, dst, dr, Alpha(colour, level, true));
}
// Only the low byte of index is used.
int bltRnd(int src, const DglRect* sr, int dst, const DglRect* dr, uint32_t index) {
  return unscaled("bltRnd", src, sr, dst, dr, Rnd{true, uint8_t(index)});
}
int bltRndStr(int src, const DglRect* sr, int dst, const DglRect* dr, uint32_t index) {
  return stretched("bltRndStr", src, sr, dst, dr, Rnd{true, uint8_t(index)});
}
int bltDark(int src, const DglRect* sr, int dst, const DglRect* dr, uint32_t level) {
  return unscaled("bltDark", src, sr, dst, dr, Dark(level));
}
int bltDarkStr(int src, const DglRect* sr, int dst, const DglRect* dr, uint32_t level) {
  return stretched("bltDarkStr", src, sr, dst, dr, Dark(level));
}
int bltGray(int src, const DglRect* sr, int dst, const DglRect* dr) {
  return unscaled("bltGray", src, sr, dst, dr, Gray{});
}
int bltGrayStr(int src, const DglRect* sr, int dst, const DglRect* dr) {
  return stretched("bltGrayStr", src, sr, dst, dr, Gray{});
}

// Multiplies every pixel in the rectangle by a colour, in place and without a key test. A
// rectangle starting left of or above the surface is refused, while one reaching past the right or
// bottom edge is cut.
int bltDown(int n, uint32_t colour, const DglRect* rect) {
  const DglSurface* S = surfaceOf(n);
  if (!S || !rect || rect->x < 0 || rect->y < 0) return 0;
  DglRect r = *rect;
  if (int64_t(r.x) + r.width > S->width) r.width = S->width - r.x;
  if (int64_t(r.y) + r.height > S->height) r.height = S->height - r.y;
  if (r.width <= 0 || r.height <= 0) return 0;
  Access access("bltDown");
  int32_t pitch = 0;
  uint8_t* row = access.at(n, r, &pitch);
  if (!row) return 0;
  uint32_t mr = colour & 0xFF, mg = (colour >> 8) & 0xFF, mb = (colour >> 16) & 0xFF;
  for (int32_t y = 0; y < r.height; y++, row += pitch)
    for (int32_t x = 0; x < r.width; x++) {
      const Entry& e = bltPalette[row[x]];
      // The shift by 11 is 8 bits for the product and 3 for the cube: 255 x 255 gives 31, and 200
      // x 128 gives 12.
      row[x] = cube((e.red * mr) >> 11, (e.green * mg) >> 11, (e.blue * mb) >> 11);
    }
  access.release();
  return 1;
}
