/*
 * Draws in software what the programs ask of device contexts, either into an image kept for each
 * window or into a bitmap selected by the caller. Each drawing call resolves its context with
 * targetOf, works in colours of the form 0x00RRGGBB and converts them to the bitmap's depth when
 * storing. Drawing on a window only marks its image as changed; showChangedWindows later writes
 * the changed images out as PNG files and hands them to the backend. Pens, brushes, palettes and
 * bitmaps are held by bare pointer, so they must outlive their selection.
 */
#include "platform/gdi.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <cstring>
#include <map>
#include <memory>

#include "platform/font.h"
#include "platform/backendops.h"
#include "platform/lebytes.h"
#include "platform/png.h"

namespace plat {

// The defaults describe a single 32-bit pixel, but the bits stay empty until whoever makes the
// bitmap allocates them. Callers hold pointers into the bits, so the vector must not be resized
// afterwards.
struct GdiBitmap {
  int width = 1, height = 1;
  bool bottomUp = true;
  int bitsPerPixel = 32;
  int stride = 4;
  std::vector<uint8_t> bits;
  RgbQuad colors[256] = {};
};

struct GdiPen {
  uint32_t color;
};
struct GdiBrush {
  uint32_t color;
};
struct GdiPalette {
  PaletteEntry entries[256];
  int count;
};

// A window context uses win and leaves bitmap null; a memory context has a bitmap from its
// creation on. The window is kept by its id and looked up at each use, so the context still works
// after clearGdi has dropped the images.
struct GdiDc {
  bool window = false;
  GdiWindow win = Hwnd::None;
  GdiBitmap* bitmap = nullptr;
  // What a memory context holds before a bitmap is selected, so that bitmap is never null there.
  // It is refused as a copy source and lines leave it untouched.
  std::unique_ptr<GdiBitmap> placeholder;
  GdiPen* pen = nullptr;
  GdiBrush* brush = nullptr;
  GdiPalette* palette = nullptr;
  bool forceBackground = false;
  int cx = 0, cy = 0;
  GdiFontRef font;
  uint32_t textColor = 0;
};

namespace {

// Shared by every new context and static, which is why deletePen must pass it over.
GdiPen gStockPen{0};                   // black
GdiBrush gStockBrush{rgbColor(255, 255, 255)};
GdiPalette gDefaultPalette{{}, 20};    // the system's static colours stand in as black

// Pixels are 0x00RRGGBB, top row first. An image has the screen's size until setWindowImageSize
// gives it another.
struct WindowImage {
  int width = kScreenWidth, height = kScreenHeight;
  std::vector<uint32_t> pixels = std::vector<uint32_t>(size_t(kScreenWidth) * kScreenHeight, 0);
  bool changed = false;
};
// A map keeps its elements in place when others are added, so the image pointer in a Target
// survives the first use of another window.
std::map<GdiWindow, WindowImage> gWindows;
int gScriptedDepth = 32;
uint32_t gWindowFrames = 0;
std::map<GdiWindow, uint32_t> gOtherFrames;
std::vector<RealizedPalette> gRealized;

// Turns a row counted from the top into its place in memory: in a bottom-up bitmap 4 rows high,
// row 0 is stored row 3. The caller must have clipped y.
uint8_t* rowOf(GdiBitmap& b, int y) {
  int stored = b.bottomUp ? b.height - 1 - y : y;
  return b.bits.data() + size_t(stored) * size_t(b.stride);
}

// 0x00RRGGBB of a pixel.
uint32_t colorAt(GdiBitmap& b, int x, int y) {
  const uint8_t* p = rowOf(b, y);
  switch (b.bitsPerPixel) {
    case 8: {
      const RgbQuad& q = b.colors[p[x]];
      return uint32_t(q.red) << 16 | uint32_t(q.green) << 8 | q.blue;
    }
    case 16: {
      uint32_t v = LEget16(p + x * 2);
      // Five bits a channel move to the top of each byte and the low three stay 0, so a full 31
      // reads back as 248, not 255.
      return ((v >> 10) & 31) << 19 | ((v >> 5) & 31) << 11 | (v & 31) << 3;
    }
    case 24:
      return LEget24(p + x * 3);
    default:
      return LEget24(p + x * 4);  // blue, green, red; the fourth byte unused
  }
}

// The nearest-colour table of an 8-bit bitmap, in the display's palette form.
Palette tableOf(const GdiBitmap& b) {
  Palette pal{};
  for (int i = 0; i < 256; i++) pal.entries[i] = {b.colors[i].red, b.colors[i].green, b.colors[i].blue, 0};
  return pal;
}

// Only 8-bit bitmaps read the table, and for them it must not be null. Callers build it once per
// operation, since it covers all 256 colours.
void storeColor(GdiBitmap& b, int x, int y, uint32_t rgb, const Palette* table) {
  uint8_t* p = rowOf(b, y);
  uint8_t r = uint8_t(rgb >> 16), g = uint8_t(rgb >> 8), bl = uint8_t(rgb);
  switch (b.bitsPerPixel) {
    case 8:
      p[x] = nearestIndex(*table, r, g, bl);
      break;
    case 16: {
      // Drops the low three bits of each channel: 250 becomes 31, which colorAt returns as 248.
      uint32_t v = uint32_t(r >> 3) << 10 | uint32_t(g >> 3) << 5 | uint32_t(bl >> 3);
      p[x * 2] = uint8_t(v);
      p[x * 2 + 1] = uint8_t(v >> 8);
      break;
    }
    case 24:
      p[x * 3] = bl;
      p[x * 3 + 1] = g;
      p[x * 3 + 2] = r;
      break;
    default:
      p[x * 4] = bl;
      p[x * 4 + 1] = g;
      p[x * 4 + 2] = r;
      p[x * 4 + 3] = 0;
      break;
  }
}

// Makes the image on first use, at the default size. Registering the presenter here means that it
// is in place before any image can change.
WindowImage& imageOf(GdiWindow w) {
  setWindowsPresenter(showChangedWindows);
  return gWindows[w];
}

// What a DC draws on: a window image or its selected bitmap, with its size.
struct Target {
  WindowImage* image = nullptr;
  GdiBitmap* bitmap = nullptr;
  int width = 0, height = 0;
};
Target targetOf(GdiDc* dc) {
  Target t;
  if (dc->window) {
    t.image = &imageOf(dc->win);
    t.width = t.image->width;
    t.height = t.image->height;
  } else {
    t.bitmap = dc->bitmap;
    t.width = t.bitmap->width;
    t.height = t.bitmap->height;
  }
  return t;
}

// Works on colours, never on palette indices. With SRCAND a white source pixel keeps the
// destination and a black one clears it to 0; SRCPAINT can then add a picture in the cleared
// places. Any other code copies the source.
uint32_t combine(uint32_t dst, uint32_t src, uint32_t rop) {
  switch (rop) {
    case SRCAND: return dst & src;
    case SRCPAINT: return dst | src;
    default: return src;
  }
}

// Stores a colour at a pixel of the target (clipped).
void putTarget(Target& t, int x, int y, uint32_t rgb, uint32_t rop, const Palette* table) {
  if (x < 0 || y < 0 || x >= t.width || y >= t.height) return;
  if (t.image) {
    uint32_t& p = t.image->pixels[size_t(y) * t.image->width + x];
    p = combine(p, rgb, rop);
    t.image->changed = true;
    return;
  }
  // The old pixel is read only when the operation needs it.
  storeColor(*t.bitmap, x, y, rop == SRCCOPY ? rgb : combine(colorAt(*t.bitmap, x, y), rgb, rop), table);
}

// Swaps the outer bytes, since a COLORREF keeps red lowest: 0x0000FF becomes 0xFF0000.
uint32_t rgbOfColorref(uint32_t c) { return (c & 0xFF) << 16 | (c & 0xFF00) | ((c >> 16) & 0xFF); }

}  // namespace

GdiDc* getWindowDc(GdiWindow window) {
  auto* dc = new GdiDc;
  dc->window = true;
  dc->win = window;
  dc->pen = &gStockPen;
  dc->brush = &gStockBrush;
  dc->palette = &gDefaultPalette;
  // Creates the window's image at once, even if nothing is drawn.
  imageOf(window);
  return dc;
}

// Frees window contexts only, as deleteDc frees memory contexts only; the wrong call of the two
// does nothing.
void releaseWindowDc(GdiDc* dc) {
  if (dc && dc->window) delete dc;
}

GdiDc* createCompatibleDc(GdiDc*) {
  auto* dc = new GdiDc;
  dc->placeholder = std::make_unique<GdiBitmap>();
  // Four bytes are the one 32-bit pixel that the default size and stride describe.
  dc->placeholder->bits.assign(4, 0);
  dc->bitmap = dc->placeholder.get();
  dc->pen = &gStockPen;
  dc->brush = &gStockBrush;
  dc->palette = &gDefaultPalette;
  return dc;
}

void deleteDc(GdiDc* dc) {
  if (dc && !dc->window) delete dc;
}

int dcBitsPerPixel(const GdiDc* dc) {
  if (!dc) return 0;
  return backendOps().scripted ? gScriptedDepth : 32;
}

// A negative height means that rows are stored from the top down. The pointer given back in bits
// belongs to the bitmap and ends with deleteBitmap.
GdiBitmap* createDibSection(const BitmapInfoHeader& h, int stride, const RgbQuad* colors, uint8_t** bits) {
  int bpp = h.biBitCount;
  int height = h.biHeight < 0 ? -h.biHeight : h.biHeight;
  if (bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) return nullptr;
  if (h.biWidth < 1 || h.biWidth > 8192 || height < 1 || height > 8192) return nullptr;
  // The stride may include padding but must hold a whole row: 10 pixels at 24 bits need at least
  // 30 bytes.
  if (stride < h.biWidth * (bpp / 8)) return nullptr;
  auto* b = new GdiBitmap;
  b->width = h.biWidth;
  b->height = height;
  b->bottomUp = h.biHeight > 0;
  b->bitsPerPixel = bpp;
  b->stride = stride;
  b->bits.assign(size_t(stride) * size_t(height), 0);
  // Copies the whole table, so the caller must supply 256 entries.
  if (colors && bpp == 8) std::memcpy(b->colors, colors, sizeof b->colors);
  if (bits) *bits = b->bits.data();
  return b;
}

// Contexts are not told, so another bitmap has to be selected before a context that holds this one
// draws again.
void deleteBitmap(GdiBitmap* bitmap) { delete bitmap; }

// Returns the bitmap selected before, for putting back later. The first one returned is the
// context's own placeholder, which is freed with the context and must not go to deleteBitmap.
GdiBitmap* selectBitmap(GdiDc* dc, GdiBitmap* bitmap) {
  if (!dc || dc->window || !bitmap) return nullptr;
  GdiBitmap* old = dc->bitmap;
  dc->bitmap = bitmap;
  return old;
}

int setDibColorTable(GdiDc* dc, int start, int count, const RgbQuad* colors) {
  if (!dc || dc->window || dc->bitmap->bitsPerPixel != 8 || start < 0 || start >= 256 || count <= 0) return 0;
  // Entries past the end are cut off: start 250 with count 10 sets 6 and returns 6. Pixels already
  // stored change colour with the table, as they are indices into it.
  if (count > 256 - start) count = 256 - start;
  std::memcpy(dc->bitmap->colors + start, colors, size_t(count) * sizeof(RgbQuad));
  return count;
}

bool bitBlt(GdiDc* dst, int x, int y, int width, int height, GdiDc* src, int sx, int sy) {
  return bitBltRop(dst, x, y, width, height, src, sx, sy, SRCCOPY);
}

// Copies from a memory context only, and needs a bitmap selected there. A rectangle clipped away
// entirely still counts as success.
bool bitBltRop(GdiDc* dst, int x, int y, int width, int height, GdiDc* src, int sx, int sy, uint32_t rop) {
  if (!dst || !src || src->window || src->bitmap == src->placeholder.get()) return false;
  GdiBitmap& s = *src->bitmap;
  Target t = targetOf(dst);
  // Clip to both sides.
  if (sx < 0) { x -= sx; width += sx; sx = 0; }
  if (sy < 0) { y -= sy; height += sy; sy = 0; }
  // Clipping the source can only raise x and clipping the target can only raise sx, so one pass
  // over both is enough. With sx = -3, x = 10 and width 20 the copy becomes sx = 0, x = 13 and
  // width 17.
  if (x < 0) { sx -= x; width += x; x = 0; }
  if (y < 0) { sy -= y; height += y; y = 0; }
  if (width > s.width - sx) width = s.width - sx;
  if (height > s.height - sy) height = s.height - sy;
  if (width > t.width - x) width = t.width - x;
  if (height > t.height - y) height = t.height - y;
  if (width <= 0 || height <= 0) return true;
  if (t.image) {
    for (int j = 0; j < height; j++) {
      uint32_t* out = &t.image->pixels[size_t(y + j) * t.image->width + x];
      for (int i = 0; i < width; i++) out[i] = combine(out[i], colorAt(s, sx + i, sy + j), rop);
    }
    t.image->changed = true;
    return true;
  }
  GdiBitmap& d = *t.bitmap;
  if (rop != SRCCOPY) {
    // Both pixels are combined as colours and the result is matched to the destination's table,
    // even when both sides are 8-bit.
    Palette table = tableOf(d);
    for (int j = 0; j < height; j++)
      for (int i = 0; i < width; i++)
        storeColor(d, x + i, y + j, combine(colorAt(d, x + i, y + j), colorAt(s, sx + i, sy + j), rop), &table);
    return true;
  }
  // Equal depths copy raw bytes. For 8-bit bitmaps these are indices, so the colours hold only if
  // both colour tables agree.
  if (d.bitsPerPixel == s.bitsPerPixel) {
    size_t bytes = size_t(width) * size_t(s.bitsPerPixel / 8);
    // Row by row in the order that leaves an overlapping source intact.
    bool up = &d == &s && y > sy;
    for (int k = 0; k < height; k++) {
      // Moving rows 4 to 6 down by one writes row 7 from 6, then 6 from 5, then 5 from 4; from the
      // top, row 5 would be overwritten before it was read. Overlap within a row is left to
      // memmove.
      int j = up ? height - 1 - k : k;
      std::memmove(rowOf(d, y + j) + size_t(x) * (d.bitsPerPixel / 8),
                   rowOf(s, sy + j) + size_t(sx) * (s.bitsPerPixel / 8), bytes);
    }
    return true;
  }
  Palette table = tableOf(d);
  for (int j = 0; j < height; j++)
    for (int i = 0; i < width; i++) storeColor(d, x + i, y + j, colorAt(s, sx + i, sy + j), &table);
  return true;
}

// Scales by picking the nearest earlier source pixel, without blending, and clips each pixel on
// both sides. Returns the number of target rows that lay inside both the target and the source.
int stretchDibits(GdiDc* dst, int dx, int dy, int dw, int dh, int sx, int sy, int sw, int sh,
                  const BitmapInfoHeader& h, const RgbQuad* colors, const uint8_t* bits, uint32_t rop) {
  if (!dst || !bits || !colors || h.biBitCount != 8 || h.biHeight <= 0 || h.biWidth <= 0) return 0;
  if (dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0) return 0;
  Target t = targetOf(dst);
  Palette table{};
  if (t.bitmap) table = tableOf(*t.bitmap);
  // Source rows are padded to a multiple of 4 bytes: a width of 5 gives 8.
  size_t stride = size_t(h.biWidth + 3) & ~size_t(3);
  int rows = 0;
  for (int j = 0; j < dh; j++) {
    // Rows are stored bottom first, as the source rectangle counts them.
    int64_t row = int64_t(sy) + sh - 1 - int64_t(j) * sh / dh;
    // With sy = 0, sh = 4 and dh = 8, target row 0 reads stored row 3 and target row 7 reads 3 -
    // 28 / 8 = 0, so the picture stands upright.
    if (row < 0 || row >= h.biHeight || dy + j < 0 || dy + j >= t.height) continue;
    const uint8_t* line = bits + size_t(row) * stride;
    for (int i = 0; i < dw; i++) {
      // Stretching 2 columns to 4 reads columns 0, 0, 1, 1. The 64-bit product keeps large sizes
      // from overflowing.
      int64_t col = int64_t(sx) + int64_t(i) * sw / dw;
      if (col < 0 || col >= h.biWidth) continue;
      const RgbQuad& q = colors[line[col]];
      putTarget(t, dx + i, dy + j, uint32_t(q.red) << 16 | uint32_t(q.green) << 8 | q.blue, rop, &table);
    }
    rows++;
  }
  return rows;
}

// Returns 0x00RRGGBB, not a COLORREF. Outside the target it gives 0, which cannot be told from
// black.
uint32_t dcPixel(GdiDc* dc, int x, int y) {
  if (!dc) return 0;
  Target t = targetOf(dc);
  if (x < 0 || y < 0 || x >= t.width || y >= t.height) return 0;
  return t.image ? t.image->pixels[size_t(y) * t.image->width + x] : colorAt(*t.bitmap, x, y);
}

void fillBlack(GdiDc* dc, int x, int y, int width, int height) {
  if (!dc) return;
  Target t = targetOf(dc);
  Palette table{};
  if (t.bitmap) table = tableOf(*t.bitmap);
  // Clipped before the loops, so an oversized rectangle costs no time outside the target.
  int x0 = std::max(x, 0), y0 = std::max(y, 0);
  int x1 = std::min(x + width, t.width), y1 = std::min(y + height, t.height);
  for (int j = y0; j < y1; j++)
    for (int i = x0; i < x1; i++) putTarget(t, i, j, 0, SRCCOPY, &table);
}

// The context shares ownership, so a font stays alive while it is selected.
GdiFontRef selectDcFont(GdiDc* dc, const GdiFontRef& font) {
  if (!dc) return nullptr;
  GdiFontRef old = dc->font;
  dc->font = font;
  return old;
}

void setDcTextColor(GdiDc* dc, uint32_t colorRef) {
  if (dc) dc->textColor = colorRef;
}

bool dcTextOut(GdiDc* dc, int x, int y, const char* text, size_t n) {
  if (!dc || !dc->font || !text) return false;
  struct Pen {
    Target t;
    uint32_t rgb;
    Palette table;
  } pen{targetOf(dc), rgbOfColorref(dc->textColor), {}};
  if (pen.t.bitmap) pen.table = tableOf(*pen.t.bitmap);
  // The callback is a plain function pointer and cannot capture, so the target, colour and table
  // travel through the void pointer. They are worked out once before the first pixel.
  textPixels(*dc->font, x, y, text, n, [](void* p, int px, int py) {
    auto* s = static_cast<Pen*>(p);
    putTarget(s->t, px, py, s->rgb, SRCCOPY, &s->table);
  }, &pen);
  return true;
}

bool dcTextFit(GdiDc* dc, const char* text, size_t n, int maxWidth, int* fit) {
  if (!dc || !dc->font || !text) return false;
  if (fit) *fit = textFitBytes(*dc->font, text, n, maxWidth);
  return true;
}

// Every pen the menu makes is one pixel wide.
GdiPen* createPen(int, uint32_t color) { return new GdiPen{color & 0xFFFFFF}; }
GdiBrush* createSolidBrush(uint32_t color) { return new GdiBrush{color & 0xFFFFFF}; }
void deletePen(GdiPen* pen) {
  if (pen != &gStockPen) delete pen;
}
void deleteBrush(GdiBrush* brush) {
  if (brush != &gStockBrush) delete brush;
}

GdiPen* selectPen(GdiDc* dc, GdiPen* pen) {
  if (!dc || !pen) return nullptr;
  GdiPen* old = dc->pen;
  dc->pen = pen;
  return old;
}

GdiBrush* selectBrush(GdiDc* dc, GdiBrush* brush) {
  if (!dc || !brush) return nullptr;
  GdiBrush* old = dc->brush;
  dc->brush = brush;
  return old;
}

void moveTo(GdiDc* dc, int x, int y) {
  if (!dc) return;
  dc->cx = x;
  dc->cy = y;
}

// Moves the current position to the end point even if nothing is visible, so that the next call
// continues from there. The end point itself is not drawn, and a line of no length draws nothing.
void lineTo(GdiDc* dc, int x1, int y1) {
  if (!dc) return;
  int x0 = dc->cx, y0 = dc->cy;
  dc->cx = x1;
  dc->cy = y1;
  Target t = targetOf(dc);
  uint32_t rgb = rgbOfColorref(dc->pen->color);
  Palette table{};
  if (t.bitmap && t.bitmap->bitsPerPixel == 8) table = tableOf(*t.bitmap);
  // Bresenham from the start, stopping before the end point.
  int dx = x1 > x0 ? x1 - x0 : x0 - x1, dy = y1 > y0 ? y0 - y1 : y1 - y0;
  int stepX = x0 < x1 ? 1 : -1, stepY = y0 < y1 ? 1 : -1;
  // dy is held as zero or negative, so err balances both axes. From (0, 0) to (3, 1) it starts at
  // 3 - 1 = 2 and the pixels drawn are (0, 0), (1, 0) and (2, 1).
  int err = dx + dy;
  while (x0 != x1 || y0 != y1) {
    // Clipped pixel by pixel while the walk goes on, so a line that starts outside enters at the
    // right place.
    if (x0 >= 0 && y0 >= 0 && x0 < t.width && y0 < t.height) {
      if (t.image) {
        t.image->pixels[size_t(y0) * t.image->width + x0] = rgb;
        t.image->changed = true;
      } else if (t.bitmap != dc->placeholder.get()) {
        storeColor(*t.bitmap, x0, y0, rgb, &table);
      }
    }
    int e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x0 += stepX;
    }
    if (e2 <= dx) {
      err += dx;
      y0 += stepY;
    }
  }
}

GdiPalette* createPalette(const PaletteEntry* entries, int count) {
  if (count < 1 || count > 256) return nullptr;
  // Zeroed first, so without entries the palette is all black.
  auto* p = new GdiPalette{};
  p->count = count;
  if (entries) std::memcpy(p->entries, entries, size_t(count) * sizeof(PaletteEntry));
  return p;
}

void deletePalette(GdiPalette* palette) {
  if (palette != &gDefaultPalette) delete palette;
}

int setPaletteEntries(GdiPalette* p, int start, int count, const PaletteEntry* entries) {
  if (!p || start < 0 || start >= p->count || count <= 0) return 0;
  // Cut off at the palette's own count, not at 256.
  if (count > p->count - start) count = p->count - start;
  std::memcpy(p->entries + start, entries, size_t(count) * sizeof(PaletteEntry));
  return count;
}

GdiPalette* selectPalette(GdiDc* dc, GdiPalette* palette, bool forceBackground) {
  if (!dc || !palette) return nullptr;
  GdiPalette* old = dc->palette;
  dc->palette = palette;
  dc->forceBackground = forceBackground;
  return old;
}

int realizePalette(GdiDc* dc) {
  if (!dc) return 0;
  const GdiPalette& p = *dc->palette;
  // Copies the entries, so changing or deleting the palette later leaves the record as it was.
  gRealized.push_back({std::vector<PaletteEntry>(p.entries, p.entries + p.count), dc->forceBackground});
  return p.count;
}

// Clears the image to black even when the size stays the same, and does not mark it as changed: it
// is shown after the next drawing.
void setWindowImageSize(GdiWindow window, int width, int height) {
  if (width <= 0 || height <= 0 || width > 8192 || height > 8192) return;
  WindowImage& img = imageOf(window);
  img.width = width;
  img.height = height;
  img.pixels.assign(size_t(width) * size_t(height), 0);
}

uint32_t windowPixel(GdiWindow window, int x, int y) {
  // Looks the window up without imageOf, so that asking for a pixel does not create an image.
  auto it = gWindows.find(window);
  if (it == gWindows.end() || x < 0 || y < 0 || x >= it->second.width || y >= it->second.height) return 0;
  return it->second.pixels[size_t(y) * it->second.width + x];
}

// The source rows are packed without padding, width pixels apart. Parts outside the image are
// skipped.
void putWindowPixels(GdiWindow window, int x, int y, int width, int height, const uint32_t* pixels) {
  WindowImage& img = imageOf(window);
  for (int row = 0; row < height; row++) {
    int ty = y + row;
    if (ty < 0 || ty >= img.height) continue;
    for (int col = 0; col < width; col++) {
      int tx = x + col;
      if (tx >= 0 && tx < img.width) img.pixels[size_t(ty) * img.width + tx] = pixels[size_t(row) * width + col];
    }
  }
  img.changed = true;
}

void showChangedWindows() {
  for (auto& [w, img] : gWindows) {
    if (!img.changed) continue;
    // Cleared before the output, so a window whose frame cannot begin is not tried again until
    // something draws on it.
    img.changed = false;
    // Each frame that copied into a window's image, as a PNG.
    const std::string& dir = framesFolder();
    if (!dir.empty() && isWindow(w)) {
      std::vector<uint8_t> rgb(size_t(img.width) * img.height * 3);
      for (size_t i = 0; i < img.pixels.size(); i++) {
        rgb[i * 3] = uint8_t(img.pixels[i] >> 16);
        rgb[i * 3 + 1] = uint8_t(img.pixels[i] >> 8);
        rgb[i * 3 + 2] = uint8_t(img.pixels[i]);
      }
      char name[96];
      // The main window and each other window count their own frames from 1. The class name is cut
      // to 60 characters so that the name fits the buffer.
      if (w == mainWindow()) std::snprintf(name, sizeof name, "/window%06u.png", ++gWindowFrames);
      else std::snprintf(name, sizeof name, "/%.60s%06u.png", windowClassName(w).c_str(), ++gOtherFrames[w]);
      std::error_code ec;
      std::filesystem::create_directories(dir, ec);
      writePngRgb(dir + name, img.width, img.height, rgb.data());
    }
    int pitch = 0;
    uint32_t* out = backendOps().videoOpen() ? backendOps().beginFrame(uint32_t(w), img.width, img.height, &pitch) : nullptr;
    if (!out) continue;
    for (int y = 0; y < img.height; y++) {
      // The pitch is in bytes and may exceed the width, so rows are stepped through a byte
      // pointer.
      auto* row = reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(out) + size_t(y) * size_t(pitch));
      // Sets the top byte, which the images leave at 0, to make the pixel opaque.
      for (int x = 0; x < img.width; x++) row[x] = 0xFF000000u | img.pixels[size_t(y) * img.width + x];
    }
    backendOps().endFrame(uint32_t(w));
  }
}

void setScriptedDepth(int bitsPerPixel) { gScriptedDepth = bitsPerPixel; }
const std::vector<RealizedPalette>& palettesRealized() { return gRealized; }
// Returns the shared state to its start. Contexts, bitmaps and other objects belong to their
// callers and are not freed here.
void clearGdi() {
  gWindows.clear();
  gWindowFrames = 0;
  gOtherFrames.clear();
  gRealized.clear();
  gScriptedDepth = 32;
}

}  // namespace plat
