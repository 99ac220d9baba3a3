/*
 * Fills surface slots from BMP images or from blocks of colour strokes, and draws single cels out
 * of them. A load comes first and creates the slot's surface; a cel setter then stores the layout
 * bytes in kindData and the matching draw callback. When drawn, the callback gets a display part,
 * celOf decodes it into slot, cel, flags and pixel position, and the cut kinds end in drawRect,
 * while strokes rework the destination's own pixels. Cel tables stay in script memory and are
 * looked up through SPCptr at each draw. DGLregister hands the entry points to the engine through
 * KyrDisplay.
 */
#include "kyr4_1/display/dglload.h"

#include <cstring>

#include "engine/kyrdisplay.h"
#include "engine/spc.h"
#include "kyr4_1/display/dgl.h"
#include "kyr4_1/display/dglblt.h"
#include "platform/debug.h"
#include "platform/dib.h"
#include "platform/lebytes.h"

namespace kyr::dgl {

namespace {

// What the loader needs of a BMP, checked against its bytes.
struct Bmp {
  int32_t width, height;
  int bits;
  uint32_t colors;        // entries of the colour table (at 8 bits or fewer)
  const uint8_t* table;   // the colour table, after the info header's own size
  uint32_t masks[3];      // red, green, blue of 16- and 32-bit images
  // The bottom row of the picture is stored first, so surface row y is stored row height - 1 - y.
  const uint8_t* pixels;  // at the file header's pixel offset
  // Bytes from one stored row to the next, padding included: BMP rows are padded to 4 bytes, so an
  // 8-bit row of 5 pixels takes 8.
  size_t stride;
};

// Bottom-up images of every depth (only 8 bits for a palettized surface), a colour
// count the depth can index, bit fields at 16 and 32 bits.
const plat::DibRules kBmpRules = {plat::dibDepth(1) | plat::dibDepth(4) | plat::dibDepth(8) | plat::dibDepth(16) |
                                      plat::dibDepth(24) | plat::dibDepth(32),
                                  40, 0, false, true, plat::DibTable::Strict, plat::DibRows::AtOffset};
// A palettized surface gets its rows by a plain byte copy in DGLloadBitmap, which works only with
// one byte per pixel.
const plat::DibRules kIndexedRules = {plat::dibDepth(8), 40, 0, false, true, plat::DibTable::Strict,
                                      plat::DibRows::AtOffset};

// On failure b is left unset. On success its table and pixels point into img, so the image must
// outlive b.
bool parseBmp(const uint8_t* img, uint32_t size, bool indexedOnly, Bmp& b) {
  plat::DibFile d;
  if (!plat::dibRead(img, size, indexedOnly ? kIndexedRules : kBmpRules, &d)) return false;
  b.width = d.header.biWidth;
  b.height = d.height;
  b.bits = d.header.biBitCount;
  b.table = d.table;
  b.colors = b.bits <= 8 ? d.colors : 0;
  if (d.fields) {
    for (int i = 0; i < 3; i++) b.masks[i] = d.masks[i];
  } else if (b.bits == 16) {
    // A 16-bit image without bit fields is 5-5-5 by the BMP format.
    b.masks[0] = 0x7C00, b.masks[1] = 0x03E0, b.masks[2] = 0x001F;
  } else {
    // Meant for 32 bits; it is also set at 24 bits and below, where convertInto does not read the
    // masks.
    b.masks[0] = 0xFF0000, b.masks[1] = 0xFF00, b.masks[2] = 0xFF;
  }
  b.stride = d.stride;
  b.pixels = d.rows;
  return true;
}

// An 8-bit channel into a mask, keeping its top bits.
uint32_t intoMask(uint8_t c, uint32_t mask) {
  // A layout may lack the channel, and __builtin_clz is undefined for 0.
  if (!mask) return 0;
  int lead = __builtin_clz(mask);
  // Shifts the channel's top bit onto the mask's top bit, then cuts off the rest. With mask 0x07E0
  // there are 21 leading zeros, so 0x84 becomes 0x84000000 >> 21 = 0x420.
  return ((uint32_t(c) << 24) >> lead) & mask;
}

// What the GDI conversion did: each pixel's colour into the surface's format.
void convertInto(const Bmp& b, plat::DDLock& lk, int width, int height) {
  // Covers only the area common to image and surface; pixels beyond the image keep what they had.
  for (int y = 0; y < height && y < b.height; y++) {
    const uint8_t* row = b.pixels + b.stride * size_t(b.height - 1 - y);
    uint8_t* out = lk.bits + size_t(y) * lk.pitch;
    for (int x = 0; x < width && x < b.width; x++) {
      uint8_t r, g, bl;
      if (b.bits <= 8) {
        // The leftmost pixel sits in the highest bits. At 4 bits the byte 0xA3 gives index 10,
        // then 3; at 1 bit 0xA0 gives 1, 0, 1 and then zeros.
        uint32_t idx = b.bits == 8 ? row[x]
                       : b.bits == 4 ? (row[x / 2] >> (x % 2 ? 0 : 4)) & 15
                                     : (row[x / 8] >> (7 - x % 8)) & 1;
        // An index past the table reads black.
        const uint8_t* e = idx < b.colors ? b.table + idx * 4 : nullptr;
        bl = e ? e[0] : 0, g = e ? e[1] : 0, r = e ? e[2] : 0;
      } else if (b.bits == 24) {
        bl = row[x * 3], g = row[x * 3 + 1], r = row[x * 3 + 2];
      } else {
        uint32_t v = b.bits == 16 ? LEget16(row + x * 2) : LEget32(row + x * 4);
        r = plat::ddChannel8(v, b.masks[0]), g = plat::ddChannel8(v, b.masks[1]), bl = plat::ddChannel8(v, b.masks[2]);
      }
      // Bits outside the three masks stay 0, alpha included. A very dark colour can become 0,
      // which is the transparent key: (3, 3, 3) does so in 5-6-5.
      uint32_t px = intoMask(r, lk.red) | intoMask(g, lk.green) | intoMask(bl, lk.blue);
      out[x * 2] = uint8_t(px);
      out[x * 2 + 1] = uint8_t(px >> 8);
    }
  }
}

// Walks path n's strokes inside the block: stroke(x, y) at each start, step(dx, dy)
// per step; false when a stroke leaves the block.
template <class Start, class Step>
bool walkPath(const uint8_t* blk, uint32_t size, uint32_t off, Start start, Step step) {
  // Bytes 0A 00 05 00 | 01 00 | 00 80 | 00 80 give start(10, 5) and step(1, 0); the first 00 80
  // ends the stroke, the second ends the path.
  uint32_t p = off;
  for (;;) {
    // The bound is subtracted from size, which must be at least 4 or it would wrap; DGLloadSurface
    // refuses blocks under 12 bytes.
    if (p > size - 2) return false;
    // The end mark stands where a start's x would be, so x = -32768 cannot begin a stroke.
    if (LEget16(blk + p) == 0x8000) return true;
    if (p > size - 4) return false;
    start(LEgetI16(blk + p), LEgetI16(blk + p + 2));
    p += 4;
    for (;;) {
      if (p > size - 2) return false;
      int8_t dx = int8_t(blk[p]), dy = int8_t(blk[p + 1]);
      p += 2;
      // Only the exact pair ends the stroke: (1, -128) is still a step.
      if (dx == 0 && dy == -128) break;
      step(dx, dy);
    }
  }
}

// The display part's source slot, cel and position in pixels.
struct Cel {
  SurfaceSlot* src;
  uint16_t cel;
  int32_t x, y;
  uint32_t flags;
};
bool celOf(const uint8_t* part, Cel& c) {
  c.flags = LEget32(part + 4);
  c.cel = LEget16(part + 8);
  int slot = LEget16(part + 10);
  // Positions are 16.16, and the division truncates toward zero: -98304 (-1.5) gives -1, where a
  // shift would give -2.
  c.x = int32_t(LEget32(part + 16)) / 65536;
  c.y = int32_t(LEget32(part + 20)) / 65536;
  // Slot 0 means no source. The draw callbacks answer 1 when celOf fails, so a part without a
  // source counts as drawn.
  c.src = slot ? DGLslot(slot, "DGLdrawCell") : nullptr;
  return c.src != nullptr;
}

// Reports the whole cel as left, top, right, bottom before clipping, so it may reach past the
// destination.
void setOut(int32_t* out, int32_t x, int32_t y, int32_t w, int32_t h) {
  if (!out) return;
  out[0] = x, out[1] = y, out[2] = x + w, out[3] = y + h;
}

// The common rule of the cut kinds: clip, then a keyed blit, a copy into a texture,
// or a silhouette.
int drawRect(const Cel& c, int dest, int32_t x, int32_t y, int32_t sx, int32_t sy, int32_t w, int32_t h) {
  // Returns 0 only when the destination is missing. A cel clipped away entirely returns 1, and the
  // blitters' own results are not passed on.
  int texture;
  plat::DDSurfaceRef dst = DGLdestSurface(dest, &texture);
  if (!dst) return 0;
  int32_t d[4] = {x, y, x + w, y + h}, s[4] = {sx, sy, sx + w, sy + h};
  const int32_t bounds[4] = {0, 0, dst->width, dst->height};
  // Clipping moves both rectangles together: a cel 30 wide at x = -10 ends up with d[0] = 0 and
  // s[0] = sx + 10.
  if (!DGLclipRect(d, s, bounds)) return 1;
  int srcSlot = c.src->number;
  // A tint of 0 blackens the pixels, while source pixels of 0 are still skipped, so the shape
  // remains. This is tested first and so applies to textures too.
  if (c.flags & kSilhouette) {
    DGLbltTint(dest, d, srcSlot, s, 0, 0, 0);
  } else if (texture >= 0) {
    // A texture may have another pixel layout than the source, so channels are moved between
    // masks; 255 leaves the colours undimmed.
    DGLbltTintConvert(dest, d, srcSlot, s, 255, 255, 255);
  } else {
    // The source may be smaller than its table says: only what lies inside is copied.
    const int32_t srcBounds[4] = {0, 0, c.src->surface->width, c.src->surface->height};
    // The roles are swapped here: the source rectangle is clipped and the destination follows. A
    // 16-wide cel at column 24 of a 32-wide surface keeps 8 columns.
    if (!DGLclipRect(s, d, srcBounds)) return 1;
    plat::Rect dr{d[0], d[1], d[0] + (s[2] - s[0]), d[1] + (s[3] - s[1])}, sr{s[0], s[1], s[2], s[3]};
    plat::ddBlt(*dst, &dr, *c.src->surface, &sr, true);
  }
  return 1;
}

int drawGridAt(const Cel& c, int dest, uint32_t cel, int32_t x, int32_t y) {
  const uint8_t* k = c.src->kindData;
  int16_t cw = LEgetI16(k), ch = LEgetI16(k + 2), cols = LEgetI16(k + 4);
  // The values come from whoever set up the slot; a column count of 0 would divide by zero below.
  if (cw <= 0 || ch <= 0 || cols <= 0) return 1;
  // Cels count along rows: with 4 columns, cel 5 is column 1, row 1, which for 8 x 8 cels starts
  // at source (8, 8).
  int32_t col = int32_t(cel % uint32_t(cols)), row = int32_t(cel / uint32_t(cols));
  return drawRect(c, dest, x, y, col * cw, row * ch, cw, ch);
}

SurfaceSlot* slotWithSurface(int slot) { return DGLslot(slot, "DGLsetSurfaceInfo"); }

// Common end of the cel setters. n must not exceed kindData; the longest record used here is 12
// bytes. Clearing first keeps bytes of an earlier, longer kind from remaining behind a shorter
// one.
int setKind(int slot, uint16_t kind, const void* data, size_t n, DrawCell draw) {
  SurfaceSlot* s = slotWithSurface(slot);
  if (!s) return 0;
  s->drawKind = kind;
  std::memset(s->kindData, 0, sizeof s->kindData);
  std::memcpy(s->kindData, data, n);
  s->draw = draw;
  return 1;
}
}  // namespace

int DGLloadBitmap(int slot, const uint8_t* image, uint32_t size, uint32_t flags) {
  Bmp b;
  // The image is checked before the slot is touched, so a refused file leaves the slot as it was.
  if (!parseBmp(image, size, (flags & DGL_SURF_PALETTIZED) != 0, b)) {
    plat::debugPrintf("DGLloadBitmap : not a BMP image this loader takes (slot %d)\n", slot);
    return 0;
  }
  if (!DGLcreateSurface(slot, b.width, b.height, flags)) return 0;
  plat::DDSurface& surf = *dglSlots[slot].surface;
  plat::DDLock lk;
  if (plat::ddLock(surf, &lk) != plat::DDResult::Ok) return 0;
  if (surf.format.palettized) {
    // The colour-table entries go into the palette as they are (blue, green, red, 0):
    // the fonts' text colours are read from there.
    plat::PaletteEntry entries[256];
    std::memcpy(entries, b.table, size_t(b.colors) * 4);
    // Only the entries the file supplies are set; the rest of the local array is uninitialised and
    // must not be passed on.
    plat::ddSetPaletteEntries(*surf.palette, 0, int(b.colors), entries);
    for (int y = 0; y < b.height; y++)
      std::memcpy(lk.bits + size_t(y) * lk.pitch, b.pixels + b.stride * size_t(b.height - 1 - y), size_t(b.width));
  } else {
    convertInto(b, lk, surf.width, surf.height);
  }
  plat::ddUnlock(surf);
  DGLsetDefaultColorKey(slot);
  return 1;
}

// The block holds a width at +4, a height at +6 and, from +8, 32-bit path offsets from the block's
// start, ended by a 0. Offsets 20, 30, 0 make cel 0 the path at byte 20 and cel 1 the one at byte
// 30.
int DGLloadSurface(int slot, uint32_t block) {
  uint32_t base = 0, size = 0;
  const uint8_t* blk = nullptr;
  // The address must be the start of its region, since offsets and size both count from there.
  if (SPCregion(block, &base, &size) && base == block) blk = SPCptr(block, size);
  std::vector<uint32_t> paths;
  // With at least 12 bytes the header and one table entry fit, and the subtractions from size
  // below cannot wrap.
  bool ok = blk && size >= 12 && slot >= 0 && slot < kSlots;
  for (uint32_t p = 8; ok; p += 4) {
    if (p > size - 4) {
      ok = false;
      break;
    }
    uint32_t off = LEget32(blk + p);
    if (off == 0) break;
    auto none = [](int, int) {};
    // A dry run with empty callbacks: it only proves that the path reaches its end mark inside the
    // block.
    if (off >= size || !walkPath(blk, size, off, none, none)) ok = false;
    paths.push_back(off);
  }
  if (!ok) {
    plat::debugPrintf("DGLloadSurface : sprite data does not fit its block (slot %d)\n", slot);
    // A refused block is unmapped here, so the caller must not use it afterwards. An address that
    // does not start a region is left alone.
    if (block && base == block) SPCunmap(block);
    return 0;
  }
  // The strokes recolour the destination, so DGLdrawPathCell never reads this surface's pixels;
  // the small one just occupies the slot.
  if (!DGLcreateSurface(slot, 8, 8, DGL_SURF_SYSTEM)) {
    plat::debugPrintf("DGLloadSurface : Can't create surface\n");
    SPCunmap(block);
    return 0;
  }
  SurfaceSlot& s = dglSlots[slot];
  // Set after the creation, so the slot reports the picture's size from the block and not 8 x 8.
  s.width = int16_t(LEget16(blk + 4));
  s.height = int16_t(LEget16(blk + 6));
  // From here the slot refers to the block, which must stay mapped for the paths to be drawn.
  s.block = block;
  s.blockSize = size;
  s.paths = std::move(paths);
  return 1;
}

// The key is the raw pixel value 0, which on a palettized surface means index 0, whatever its
// colour.
void DGLsetDefaultColorKey(int slot) {
  if (SurfaceSlot* s = DGLslot(slot, "DGLsetDefaultColorKey")) plat::ddSetColorKey(*s->surface, 0);
}
// The requested value is ignored: the key remains 0.
void DGLsetColorKey(int slot, uint32_t) { DGLsetDefaultColorKey(slot); }

int DGLsetGridCells(int slot, int16_t celWidth, int16_t celHeight, int16_t columns) {
  int16_t d[3] = {celWidth, celHeight, columns};
  return setKind(slot, DGL_DRAW_GRID, d, sizeof d, DGLdrawGridCell);
}

// Record of 12 bytes: four 16-bit values, then the script address of the picture table at +8,
// where DGLdrawTiledCell reads it.
int DGLsetTiledCells(int slot, int16_t celWidth, int16_t celHeight, int16_t columns, int16_t skip, uint32_t table) {
  uint8_t d[12];
  int16_t v[4] = {celWidth, celHeight, columns, skip};
  std::memcpy(d, v, 8);
  std::memcpy(d + 8, &table, 4);
  return setKind(slot, DGL_DRAW_TILED, d, sizeof d, DGLdrawTiledCell);
}

int DGLsetRectCells(int slot, uint32_t table) { return setKind(slot, DGL_DRAW_RECT, &table, 4, DGLdrawRectCell); }
int DGLsetHotspotCells(int slot, uint32_t table) {
  return setKind(slot, DGL_DRAW_HOTSPOT, &table, 4, DGLdrawHotspotCell);
}
// DGLdrawPathCell does not read this address back; it works from the block and paths that
// DGLloadSurface put in the slot.
int DGLsetRleCells(int slot, uint32_t block) { return setKind(slot, DGL_DRAW_PATHS, &block, 4, DGLdrawPathCell); }

int DGLsetSurfaceInfo(int slot, int kind, const uint32_t* args, int count) {
  SurfaceSlot* s = slotWithSurface(slot);
  if (!s) return 0;
  uint32_t a[5] = {};
  // Arguments not given read as 0, so a grid without a column count is accepted but draws nothing.
  for (int i = 0; i < count && i < 5; i++) a[i] = args[i];
  switch (kind) {
    case DGL_DRAW_NONE: s->drawKind = DGL_DRAW_NONE; return 1;
    case DGL_DRAW_GRID: return DGLsetGridCells(slot, int16_t(a[0]), int16_t(a[1]), int16_t(a[2]));
    case DGL_DRAW_TILED:
      return DGLsetTiledCells(slot, int16_t(a[0]), int16_t(a[1]), int16_t(a[2]), int16_t(a[3]), a[4]);
    case DGL_DRAW_RECT: return DGLsetRectCells(slot, a[0]);
    case DGL_DRAW_HOTSPOT: return DGLsetHotspotCells(slot, a[0]);
    case DGL_DRAW_PATHS: return DGLsetRleCells(slot, a[0]);
    // An unknown kind changes nothing and still reports success.
    default: return 1;
  }
}

int DGLfill(int slot, const int32_t* rect, uint32_t value) {
  SurfaceSlot* s = DGLslot(slot, "DGLfill");
  if (!s) return 0;
  if (!rect) return plat::ddFill(*s->surface, nullptr, value) ? 1 : 0;
  // Here rect is x, y, width, height, unlike the edge rectangles used for blits. The value is a
  // raw pixel in the surface's layout.
  plat::Rect r{rect[0], rect[1], rect[0] + rect[2], rect[1] + rect[3]};
  return plat::ddFill(*s->surface, &r, value) ? 1 : 0;
}

int DGLdrawGridCell(const uint8_t* part, int dest, int32_t* outRect) {
  Cel c;
  if (!celOf(part, c)) return 1;
  setOut(outRect, c.x, c.y, LEgetI16(c.src->kindData), LEgetI16(c.src->kindData + 2));
  return drawGridAt(c, dest, c.cel, c.x, c.y);
}

int DGLdrawTiledCell(const uint8_t* part, int dest, int32_t* outRect) {
  Cel c;
  if (!celOf(part, c)) return 1;
  const uint8_t* k = c.src->kindData;
  int16_t cw = LEgetI16(k), ch = LEgetI16(k + 2), skip = LEgetI16(k + 6);
  // The picture table is script memory: an entry outside it draws nothing.
  const uint8_t* pic = SPCptr(LEget32(k + 8) + uint32_t(c.cel) * 8, 8);
  if (!pic) return 1;
  int16_t cols = LEgetI16(pic), rows = LEgetI16(pic + 2);
  // Checked before the casts below, where a negative count would turn into a huge size. Two
  // positive 16-bit counts times 2 still fit 32 bits.
  if (cols <= 0 || rows <= 0) return 1;
  const uint8_t* cells = SPCptr(LEget32(pic + 4), uint32_t(cols) * uint32_t(rows) * 2);
  if (!cells) return 1;
  setOut(outRect, c.x, c.y, int32_t(cols) * cw, int32_t(rows) * ch);
  int r = 1;
  for (int j = 0; j < rows; j++)
    for (int i = 0; i < cols; i++) {
      uint16_t n = LEget16(cells + (size_t(j) * cols + i) * 2);
      // Compared as unsigned 16-bit, so a skip value of -1 matches cell 0xFFFF.
      if (n == uint16_t(skip)) continue;
      // Cell numbers run row by row. With 16 x 16 cels, cell i = 2, j = 1 lands 32 right of and 16
      // below the part's position.
      r = drawGridAt(c, dest, n, c.x + i * cw, c.y + j * ch);
      // A 0 means the destination is missing, so the remaining cells could not be drawn either.
      if (!r) return 0;
    }
  return 1;
}

int DGLdrawRectCell(const uint8_t* part, int dest, int32_t* outRect) {
  Cel c;
  if (!celOf(part, c)) return 1;
  const uint8_t* e = SPCptr(LEget32(c.src->kindData) + uint32_t(c.cel) * 8, 8);
  if (!e) return 1;
  setOut(outRect, c.x, c.y, LEgetI16(e + 4), LEgetI16(e + 6));
  // A table entry is source x, y, width and height, 16 bits each.
  return drawRect(c, dest, c.x, c.y, LEgetI16(e), LEgetI16(e + 2), LEgetI16(e + 4), LEgetI16(e + 6));
}

int DGLdrawHotspotCell(const uint8_t* part, int dest, int32_t* outRect) {
  Cel c;
  if (!celOf(part, c)) return 1;
  const uint8_t* e = SPCptr(LEget32(c.src->kindData) + uint32_t(c.cel) * 12, 12);
  if (!e) return 1;
  // The entry's last two values are the point of the cel that lies on the task's position: at x =
  // 100 with 12 there, the left edge is 88.
  int32_t x = c.x - LEgetI16(e + 8), y = c.y - LEgetI16(e + 10);
  setOut(outRect, x, y, LEgetI16(e + 4), LEgetI16(e + 6));
  return drawRect(c, dest, x, y, LEgetI16(e), LEgetI16(e + 2), LEgetI16(e + 4), LEgetI16(e + 6));
}

int DGLdrawPathCell(const uint8_t* part, int dest, int32_t* outRect) {
  Cel c;
  if (!celOf(part, c)) return 1;
  SurfaceSlot& s = *c.src;
  setOut(outRect, c.x, c.y, s.width, s.height);
  // Without a block of the slot's own, or past its paths, nothing is drawn.
  const uint8_t* blk = s.block ? SPCptr(s.block, s.blockSize) : nullptr;
  if (!blk || c.cel >= s.paths.size()) return 1;
  int texture;
  plat::DDSurfaceRef dst = DGLdestSurface(dest, &texture);
  if (!dst) return 0;
  plat::DDLock lk;
  if (plat::ddLock(*dst, &lk) != plat::DDResult::Ok) return 1;
  int bpp = dst->bytesPerPixel();
  // A stroke may run off the surface: points outside read as colour 0 and are not written, but the
  // walk goes on.
  auto in = [&](int32_t x, int32_t y) { return x >= 0 && y >= 0 && x < dst->width && y < dst->height; };
  auto at = [&](int32_t x, int32_t y) { return lk.bits + size_t(y) * lk.pitch + size_t(x) * bpp; };
  auto get = [&](int32_t x, int32_t y) {
    uint32_t v = 0;
    if (in(x, y)) std::memcpy(&v, at(x, y), size_t(bpp));
    return v;
  };
  int32_t sx = 0, sy = 0, cx = 0, cy = 0;
  uint32_t first = 0;
  auto start = [&](int x, int y) {
    sx = cx = c.x + x;
    sy = cy = c.y + y;
    // Kept because the first step overwrites this point before a closed stroke comes back to it.
    first = get(cx, cy);
  };
  // Each point takes the next one's colour; the stroke's first colour goes to the
  // point before a return to the start, so a closed stroke rotates.
  auto step = [&](int dx, int dy) {
    int32_t nx = cx + dx, ny = cy + dy;
    if (in(cx, cy)) {
      // For points A, B, C coloured a, b, c and a step back to A, the result is b, c, a. Without
      // the saved colour C would get b, already written to A. In an open stroke the last point
      // keeps its colour.
      uint32_t v = (nx == sx && ny == sy) ? first : get(nx, ny);
      std::memcpy(at(cx, cy), &v, size_t(bpp));
    }
    cx = nx, cy = ny;
  };
  // The result is not needed: a walk cut short simply stops, and the unlock below must happen
  // either way.
  walkPath(blk, s.blockSize, s.paths[c.cel], start, step);
  plat::ddUnlock(*dst);
  DGLtextureDrawn(texture);
  return 1;
}

void DGLcelFunction(int slot, const uint8_t* part, uint16_t cel) {
  SurfaceSlot* s = DGLslot(slot, "DGLcelFunction");
  if (!s || !s->draw) return;
  uint8_t scratch[72];
  // Works on a copy of all 72 bytes, so the caller's part keeps its cel. The callback comes from
  // slot, but the source it draws from is the one named at +10 of the part.
  std::memcpy(scratch, part, sizeof scratch);
  std::memcpy(scratch + 8, &cel, 2);
  int32_t rect[4];
  s->draw(scratch, 1, rect);
}

void DGLregister() {
  // Starts from the current table and replaces only the entries below, so those set by others
  // survive.
  KyrDisplay d = KYRgetDisplay();
  d.dglLoadBitmap = [](int slot, const uint8_t* block, uint32_t size, uint32_t flags) {
    return DGLloadBitmap(slot, block, size, flags);
  };
  d.dglLoadSurface = [](int slot, uint32_t block) { return DGLloadSurface(slot, block); };
  d.dglSetSurfaceInfo = [](int slot, int kind, const uint32_t* args, int count) {
    return DGLsetSurfaceInfo(slot, kind, args, count);
  };
  d.dglSetColorKey = [](int slot) { DGLsetColorKey(slot, 0); };
  d.dglReleaseSurface = [](int slot) { DGLreleaseSurface(slot); };
  d.dglSurfaceWidth = [](int slot) {
    SurfaceSlot* s = DGLslot(slot, "DGLsurfaceWidth");
    // For a stroke slot this is the width from its block, and 0 stands for a slot that DGLslot
    // refuses.
    return s ? int(s->width) : 0;
  };
  d.dglCelFunction = [](int slot, uint8_t* part, uint16_t cel) { DGLcelFunction(slot, part, cel); };
  KYRsetDisplay(d);
}

}  // namespace kyr::dgl
