/*
 * Gives numbered DGL surfaces an image and a character layout, and answers questions about those
 * characters. A load goes image first, then layout, which is stored with DGLsetSurfaceInfo and,
 * for grids and rectangle lists, expanded by DGLbuildChrTable. The lookups read that stored layout
 * back, and the actor rectangle tests build on them. Cel records loaded from files are only
 * borrowed by their surface and stay owned by a table here, so surfaces using them must go before
 * UTLfreeCels runs. The random generator, clipping, fill, text and debug helpers stand apart from
 * this path.
 */
#include "fernel2/gfx/utl.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/fld.h"
#include "engine/mth.h"
#include "fernel2/gfx/actblend.h"
#include "fernel2/gfx/gm.h"
#include "fernel2/gfx/msq.h"
#include "fernel2/gfx/utltrace.h"
#include "platform/debug.h"
#include "platform/files.h"
#include "platform/font.h"
#include "platform/text.h"

// The whole state of the generator: the same seed and the same calls give the same raw numbers.
uint32_t utlSeed;

namespace {

constexpr int kWorkSurface = 11;
// The one-rectangle layout a cel load starts from.
const int32_t kOneRect[8] = {0, 0, 1, 1, 0, 0, 0, 0};
// The cel files the loaders read, by surface: a surface borrows its table from here.
uint8_t* utlCelFiles[128];

// Both callers' operands fit in 32 bits, so the 64-bit sum is exact and only the final cut to 32
// bits wraps.
uint32_t wrapAdd(int64_t a, int64_t b) { return uint32_t(uint64_t(a + b)); }

int loadImage(int n, const char* name, uint32_t colorKey, bool system) {
  std::string path = std::string("cnx\\") + name;
  uint32_t flags = (system ? DGL_SYSTEM : DGL_EITHER) | DGL_PALETTE;
  if (!DGLloadSurface(n, path.c_str(), flags, int(colorKey), colorKey, n)) return 0;
  if (system) DGLmapSurface(n);
  return 1;
}

// The source list has to be stored before the build, which makes the character table from it.
int setRects(int n, const int32_t* rects) {
  DglSurfaceInfo info{};
  info.kind = DGLINFO_OWNED;
  info.sourceList = rects;
  return DGLsetSurfaceInfo(n, &info) && DGLbuildChrTable(n);
}

int loadSprites(int n, const char* name, uint32_t colorKey, const int32_t* rects, bool system) {
  return loadImage(n, name, colorKey, system) && setRects(n, rects);
}

int loadGrid(int n, const char* name, uint32_t colorKey, int w, int h, bool system) {
  return loadImage(n, name, colorKey, system) && UTLsetGrid(n, w, h);
}

int loadCel(int n, const char* name, uint32_t colorKey, const char* cel, bool system) {
  // Checked before anything loads, because n also indexes utlCelFiles.
  if (n < 0 || n >= 128) {
    plat::debugPrintf("UTLloadCel : no surface %d\n", n);
    return 0;
  }
  // The one-rectangle layout replaces the surface's previous table, so the old cel file is no
  // longer in use when it is freed below.
  if (!loadSprites(n, name, colorKey, kOneRect, system)) return 0;
  std::string path = std::string("dat\\") + cel;
  uint32_t size = 0;
  uint8_t* file = FLDloadFile(path.c_str(), &size);
  if (!file) return 0;
  // Only whole records of the file count, up to the first all-zero rectangle.
  auto* recs = reinterpret_cast<CelRecord*>(file);
  // A trailing partial record is dropped: 44 bytes of 24-byte records give 1.
  size_t whole = size / sizeof(CelRecord);
  int32_t count = 0;
  // The cap matches the 16-bit index half of a ChrNo.
  while (size_t(count) < whole && count < 0xFFFF) {
    const CelRecord& r = recs[count];
    // All four words must be 0. A record such as {8, 0, 8, 0} still counts here, though it would
    // end a table given to UTLsetCelTable.
    if (r.x == 0 && r.y == 0 && r.width == 0 && r.height == 0) break;
    count++;
  }
  DglSurfaceInfo info = DGLsurface(n)->info;
  info.chrTable = recs;
  info.count = count;
  // Tells the surface not to free the records; utlCelFiles owns them.
  info.callerTable = true;
  if (!DGLsetSurfaceInfo(n, &info)) {
    std::free(file);
    return 0;
  }
  // The old file goes only once the surface has accepted the new table. The failure paths above
  // leave this entry as it was.
  std::free(utlCelFiles[n]);
  utlCelFiles[n] = file;
  return 1;
}

// The character's rectangle and hotspot when the surface has it; false otherwise.
bool lookup(ChrNo chr, DglRect* rect, int32_t* hotspot) {
  // The high half of a ChrNo is the surface and the low half the character, so n cannot be
  // negative here.
  int n = int(chr >> 16);
  uint32_t i = chr & 0xFFFF;
  const DglSurface* s = n < 128 ? DGLsurface(n) : nullptr;
  if (!s || int64_t(i) >= int64_t(s->info.count)) return false;
  const DglSurfaceInfo& in = s->info;
  // Grid cells are numbered row by row: with 20 columns of 32x16 cells, index 21 is column 1, row
  // 1, at (32, 16).
  if (in.kind & DGLINFO_GRID) {
    // Guards the division and remainder by the column count.
    if (in.columns < 1) return false;
    *rect = DglRect{int32_t((i % uint32_t(in.columns)) * uint32_t(in.cellWidth)),
                    int32_t((i / uint32_t(in.columns)) * uint32_t(in.cellHeight)), in.cellWidth, in.cellHeight};
    if (hotspot) hotspot[0] = in.hotspotX, hotspot[1] = in.hotspotY;
    return true;
  }
  if (!in.chrTable) return false;
  const CelRecord& c = in.chrTable[i];
  *rect = DglRect{c.x, c.y, c.width, c.height};
  if (hotspot) hotspot[0] = c.hotspotX, hotspot[1] = c.hotspotY;
  return true;
}

void debugPrint(int32_t x, int32_t y, const char* text) {
  if (gmDebugDisplay) plat::debugPrintf("UTLprint : (%d, %d) %s\n", x, y, text);
}

void printHex(int32_t x, int32_t y, uint32_t value, int digits) {
  char buf[16];
  // Keeps the low digits only: 0x12345 with 4 digits prints 2345. Eight digits skip the mask
  // because shifting a 32-bit one by 32 is undefined.
  std::snprintf(buf, sizeof buf, "%0*X", digits, unsigned(digits == 8 ? value : value & ((1u << (4 * digits)) - 1)));
  debugPrint(x, y, buf);
}

}  // namespace

void UTLsrand(uint32_t seed) { utlSeed = seed; }

uint32_t UTLrand(uint32_t n) {
  // Steps on every call, even for n 0 or 1, so adding or removing a call shifts all later results.
  // From seed 1 the state becomes 1103515246, and n = 1000 gives 246.
  utlSeed = (utlSeed >> 1) + utlSeed * 1103515245u + 1;
  uint32_t r = utlSeed % (n ? n : 1);
  // A hook receives n as passed, 0 included, and its return value replaces the result.
  return utlRandHook ? utlRandHook(n, r) : r;
}

// Newton's method rounding down. The doubling loop finds a power of two not below the integer
// root, and the steps then fall until they stop shrinking. For 15 the guess is 4, then 3, and the
// next would be 4, so 3 is returned.
uint32_t UTLsqrt(uint32_t v) {
  if (v == 0) return 0;
  uint64_t g = 1, t = v;
  if (v > 1)
    while (g < t) g *= 2, t /= 2;
  uint64_t p;
  do {
    p = g;
    g = (v / p + p) / 2;
  } while (g < p);
  return uint32_t(p);
}

int32_t UTLfileSize(const char* path) {
  std::vector<plat::FindData> found;
  if (!plat::findFiles(path, found) || found.empty()) return -1;
  return int32_t(uint32_t(found[0].size));
}

int UTLcreateSurface(int n, int width, int height, uint32_t colorKey, int system) {
  return DGLcreateSurface(n, width, height, DGL_8BIT | (system ? DGL_SYSTEM : DGL_EITHER), colorKey);
}

// Starts from a cleared info, so the hotspot returns to (0, 0); call UTLsetHotspot after this. The
// library derives columns and count: 640x480 in 32x16 cells gives 20 and 600.
int UTLsetGrid(int n, int cellWidth, int cellHeight) {
  DglSurfaceInfo info{};
  info.kind = DGLINFO_GRID;
  info.cellWidth = cellWidth;
  info.cellHeight = cellHeight;
  return DGLsetSurfaceInfo(n, &info) && DGLbuildChrTable(n);
}

int UTLsetCelTable(int n, CelRecord* table, size_t capacity) {
  if (!table) return 0;
  int32_t count = 0;
  while (size_t(count) < capacity && count < 0xFFFF && !(table[count].y == 0 && table[count].height == 0)) count++;
  DglSurfaceInfo info{};
  info.kind = DGLINFO_OWNED | DGLINFO_CELS;
  info.count = count;
  info.chrTable = table;
  info.callerTable = true;
  return DGLsetSurfaceInfo(n, &info);
}

int UTLsetHotspot(int n, int32_t x, int32_t y) {
  const DglSurface* s = n >= 0 && n < 128 ? DGLsurface(n) : nullptr;
  // Only a plain grid has one hotspot for all its cells; cel records carry their own.
  if (!s || s->info.kind != DGLINFO_GRID) return 0;
  DglSurfaceInfo info = s->info;
  info.hotspotX = x;
  info.hotspotY = y;
  return DGLsetSurfaceInfo(n, &info);
}

int UTLloadSprites(int n, const char* name, uint32_t key, const int32_t* rects) {
  return loadSprites(n, name, key, rects, false);
}
int UTLloadSpritesSys(int n, const char* name, uint32_t key, const int32_t* rects) {
  return loadSprites(n, name, key, rects, true);
}
int UTLloadGrid(int n, const char* name, uint32_t key, int w, int h) { return loadGrid(n, name, key, w, h, false); }
int UTLloadGridSys(int n, const char* name, uint32_t key, int w, int h) { return loadGrid(n, name, key, w, h, true); }
int UTLloadCel(int n, const char* name, uint32_t key, const char* cel) { return loadCel(n, name, key, cel, false); }
int UTLloadCelSys(int n, const char* name, uint32_t key, const char* cel) { return loadCel(n, name, key, cel, true); }

void UTLfreeCels() {
  // Entries are cleared as they are freed, so a second call or a later cel load does not free them
  // again.
  for (auto& f : utlCelFiles) {
    std::free(f);
    f = nullptr;
  }
}

uint32_t UTLgetChrSize(ChrNo chr) {
  DglRect r;
  if (!lookup(chr, &r, nullptr)) return 0;
  return (uint32_t(r.width) & 0xFFFF) | uint32_t(r.height) << 16;
}

void UTLgetChrRect(DglRect* out, ChrNo chr) {
  if (!lookup(chr, out, nullptr)) *out = DglRect{0, 0, 0, 0};
}

// Source and destination shrink by the same amounts, so the copy is taken as unscaled. With clip
// (0, 0, 100, 50), dst (-10, 30, 40, 40) and src (10, 10, 40, 40) become (0, 30, 30, 20) and (20,
// 10, 30, 20). Both are changed even when the result is false.
bool UTLclipRect(DglRect* src, DglRect* dst, const DglRect* clip) {
  // Values may come from scripts: differences and sums wrap as 32-bit words.
  auto sub = [](int32_t a, int32_t b) { return int32_t(uint32_t(a) - uint32_t(b)); };
  auto add = [](int32_t a, int32_t b) { return int32_t(uint32_t(a) + uint32_t(b)); };
  if (dst->x < clip->x) {
    int32_t d = sub(clip->x, dst->x);
    dst->x = add(dst->x, d), src->x = add(src->x, d);
    dst->width = sub(dst->width, d), src->width = sub(src->width, d);
  }
  if (dst->y < clip->y) {
    int32_t d = sub(clip->y, dst->y);
    dst->y = add(dst->y, d), src->y = add(src->y, d);
    dst->height = sub(dst->height, d), src->height = sub(src->height, d);
  }
  if (dst->width < 1 || dst->height < 1) return false;
  // The far edges are compared in 64 bits, so a large position plus size cannot wrap and pass as
  // inside.
  int64_t over = int64_t(dst->x) + dst->width - (int64_t(clip->x) + clip->width);
  if (over > 0) {
    dst->width = sub(dst->width, int32_t(over)), src->width = sub(src->width, int32_t(over));
  }
  over = int64_t(dst->y) + dst->height - (int64_t(clip->y) + clip->height);
  if (over > 0) {
    dst->height = sub(dst->height, int32_t(over)), src->height = sub(src->height, int32_t(over));
  }
  return dst->width >= 1 && dst->height >= 1;
}

int UTLfill(int n, const DglRect* rect, uint32_t index) {
  const DglSurface* s = n >= 0 && n < DGL_SURFACES ? DGLsurface(n) : nullptr;
  DglRect whole{0, 0, s ? s->width : 0, s ? s->height : 0};
  const DglRect* r = rect ? rect : &whole;
  bool screen = n == DGL_PRIMARY || n == DGL_BACK;
  // With gauge type 1 and a work surface present, screen and video targets are filled there first
  // and then copied. This overwrites the same rectangle of the work surface.
  if (DGLsurface(kWorkSurface) && gmGaugeType == 1 && (screen || DGLcountsAsVideo(n))) {
    if (!DGLfill(kWorkSurface, r, index)) return 0;
    if (n == DGL_PRIMARY) {
      int32_t at[2] = {r->x, r->y};
      return DGLbltPrimaryFrom(kWorkSurface, at, r);
    }
    return DGLblt(kWorkSurface, r, n, r, 0);
  }
  return DGLfill(n, r, index);
}

bool UTLdrawTextRun(int surface, int32_t x, int32_t y, int font, uint32_t color, const char* text, size_t n,
                    int32_t* xOut) {
  // Set early so that a failure leaves the caller with the starting x.
  if (xOut) *xOut = x;
  plat::DeviceContext* dc = nullptr;
  if (!DGLgetDC(surface, &dc)) return false;
  plat::FontRef f = MSQfont(font);
  if (!f) {
    plat::debugPrintf("UTLdrawText : no font in slot %d\n", font);
    DGLreleaseDC(surface, dc);
    return false;
  }
  plat::FontRef old = plat::dcFont(*dc);
  plat::dcSelectFont(*dc, f);
  plat::dcSetTextColor(*dc, color);
  for (size_t i = 0; i < n;) {
    // A lead byte takes its trail along only if that lies within n; otherwise it is drawn as a
    // single byte.
    size_t len = plat::isLeadByte(static_cast<unsigned char>(text[i])) && i + 1 < n ? 2 : 1;
    int w = 0;
    plat::textOut(*dc, x, y, text + i, len);
    plat::textExtent(*dc, text + i, len, &w, nullptr);
    x = int32_t(uint32_t(x) + uint32_t(w));
    i += len;
  }
  if (xOut) *xOut = x;
  // The caller's font is put back before the context is released.
  plat::dcSelectFont(*dc, old);
  return DGLreleaseDC(surface, dc) == 1;
}

size_t UTLtextBytes(const char* text) {
  // A lead byte whose trail would be the terminating zero ends the text.
  size_t len = 0;
  while (text[len]) {
    // Stepping over the trail byte keeps it from being tested as a lead byte itself.
    if (plat::isLeadByte(static_cast<unsigned char>(text[len]))) {
      if (!text[len + 1]) break;
      len++;
    }
    len++;
  }
  return len;
}

bool UTLdrawText(int n, int32_t x, int32_t y, int font, uint32_t color, const char* text) {
  return text && UTLdrawTextRun(n, x, y, font, color, text, UTLtextBytes(text), nullptr);
}

void UTLactorRect(const ActRecord* a, DglRect* out) {
  // The relative mark wins if both are set. Division drops the 16.16 fraction toward zero, so -50
  // and a bit gives -50, where a shift would give -51.
  if (a->attr & ATTR_RECTREL) {
    *out = DglRect{int32_t(wrapAdd(a->drawRect[0], a->scrX / 65536)), int32_t(wrapAdd(a->drawRect[1], a->scrY / 65536)),
                   a->drawRect[2], a->drawRect[3]};
    int n = int(a->chr >> 16);
    const DglSurface* s = n < 128 ? DGLsurface(n) : nullptr;
    DglRect r;
    int32_t hot[2];
    if (s && s->info.kind == DGLINFO_CELS && lookup(a->chr, &r, hot)) {
      out->x = int32_t(wrapAdd(out->x, -int64_t(hot[0])));
      out->y = int32_t(wrapAdd(out->y, -int64_t(hot[1])));
    }
    // Separate from the cel case above: the surface's own hotspot is subtracted on request of the
    // attribute.
    if (s && (a->attr & ATTR_HOTSPOT)) {
      out->x = int32_t(wrapAdd(out->x, -int64_t(s->info.hotspotX)));
      out->y = int32_t(wrapAdd(out->y, -int64_t(s->info.hotspotY)));
    }
    return;
  }
  if (a->attr & ATTR_RECTABS) {
    *out = DglRect{a->drawRect[0], a->drawRect[1], a->drawRect[2], a->drawRect[3]};
    return;
  }
  if (!ACTgetDestRect(a, out)) *out = DglRect{0, 0, 0, 0};
}

bool UTLpointInActor(const ActRecord* a, int32_t x, int32_t y) {
  DglRect r;
  UTLactorRect(a, &r);
  if (r.width == 0 && r.height == 0) return false;
  // Right and bottom edges are outside: x 100 with width 6 holds 105 but not 106.
  return x >= r.x && int64_t(x) < int64_t(r.x) + r.width && y >= r.y && int64_t(y) < int64_t(r.y) + r.height;
}

bool UTLactorsOverlap(const ActRecord* a, const ActRecord* b) {
  DglRect ra, rb;
  UTLactorRect(a, &ra);
  UTLactorRect(b, &rb);
  if ((ra.width == 0 && ra.height == 0) || (rb.width == 0 && rb.height == 0)) return false;
  // Compares the distance of the centres with the sum of the half sizes. Widths 10 and 6 overlap
  // while the centres are less than 8 apart; exactly 8 is only touching.
  int64_t dx = (int64_t(ra.x) + (ra.width >> 1)) - (int64_t(rb.x) + (rb.width >> 1));
  int64_t dy = (int64_t(ra.y) + (ra.height >> 1)) - (int64_t(rb.y) + (rb.height >> 1));
  if (dx < 0) dx = -dx;
  if (dy < 0) dy = -dy;
  return dx < (int64_t(ra.width) >> 1) + (int64_t(rb.width) >> 1) &&
         dy < (int64_t(ra.height) >> 1) + (int64_t(rb.height) >> 1);
}

void UTLanglesToVector(uint32_t a, uint32_t b, uint32_t c, Fixed16* out) {
  // Sines and cosines have 65536 as 1. Those of c are cut to 256 as 1, and the products are scaled
  // back to 16.16 at the end. The order of the divisions decides the low bits, so regrouping them
  // changes results.
  int64_t cc = MTHcos(c) / 256, sc = MTHsin(c) / 256;
  int64_t ca = MTHcos(a) * sc / 65536, sa = MTHsin(a) * sc / 65536;
  int64_t cb = MTHcos(b), sb = MTHsin(b);
  out[0] = int32_t(cb * cc / 256 + sb * sa / 256);
  out[1] = int32_t(ca * 256);
  out[2] = int32_t(cb * sa / 256 - sb * cc / 256);
}

void UTLprintHex8(int32_t x, int32_t y, uint32_t v) { printHex(x, y, v, 8); }
void UTLprintHex4(int32_t x, int32_t y, uint32_t v) { printHex(x, y, v, 4); }
void UTLprintHex2(int32_t x, int32_t y, uint32_t v) { printHex(x, y, v, 2); }
void UTLprint(int32_t x, int32_t y, const char* text) { debugPrint(x, y, text); }
