/*
 * Draws tinted 16-bit pictures and scaled 8-bit glyphs in software, clips rectangles, and saves a
 * surface as a bitmap file. The three blitters work alike: Locked finds and locks both surfaces,
 * span cuts the rectangles to them, and a loop writes the pixels whose source colour is not 0.
 * When Locked goes out of scope it unlocks both and has a drawn texture uploaded again. DGLcapture
 * goes the other way, copying a surface into memory from DGLmakeBitmap16 and writing it out.
 */
#include "kyr4_1/display/dglblt.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/fld.h"
#include "kyr4_1/display/dgl.h"
#include "platform/files.h"
#include "platform/lebytes.h"

namespace kyr::dgl {

// The number in the next capture's file name, kept within 0 to 999.
int dglCaptureCounter;

namespace {
// Both surfaces locked for one software copy, unlocked (and a texture re-uploaded)
// when it ends.
struct Locked {
  // These references keep both surfaces alive until the unlock, even if a slot lets go of one
  // meanwhile.
  plat::DDSurfaceRef src, dst;
  plat::DDLock s{}, d{};
  int texture = -1;
  bool ok = false;
  Locked(int dest, int srcSlot) {
    SurfaceSlot* ss = DGLslot(srcSlot, "DGLblt");
    if (!ss) return;
    src = ss->surface;
    dst = DGLdestSurface(dest, &texture);
    if (!dst) return;
    if (plat::ddLock(*src, &s) != plat::DDResult::Ok) return;
    if (plat::ddLock(*dst, &d) != plat::DDResult::Ok) {
      // The destructor does nothing while ok is false, so the source lock taken just before has to
      // be undone here.
      plat::ddUnlock(*src);
      return;
    }
    ok = true;
  }
  ~Locked() {
    if (!ok) return;
    plat::ddUnlock(*src);
    plat::ddUnlock(*dst);
    // The upload comes after the unlock, when the drawn pixels are complete; for a plain slot
    // texture is -1 and the call does nothing.
    DGLtextureDrawn(texture);
  }
  uint8_t* srcAt(int x, int y) { return s.bits + size_t(y) * s.pitch + size_t(x) * src->bytesPerPixel(); }
  // Assumes two bytes a pixel, so callers check that the destination is 16-bit before they use it.
  uint16_t* dstAt(int x, int y) { return reinterpret_cast<uint16_t*>(d.bits + size_t(y) * d.pitch + size_t(x) * 2); }
};

// The source rectangle and the destination corner, cut to what lies inside both
// surfaces at a scale of sx x sy destination pixels per source pixel; false when
// nothing is left.
struct Span {
  // The start and size are in source pixels, the corner in destination pixels.
  int32_t sx, sy, w, h, dx, dy;
};
// Reads just the left and top of dstRect; the size drawn comes from the source rectangle and the
// scale. The 64-bit values keep extreme coordinates from overflowing.
bool span(const int32_t* dstRect, const int32_t* srcRect, const Locked& l, int scaleX, int scaleY, Span& o) {
  int64_t sl = srcRect[0], st = srcRect[1], sr = srcRect[2], sb = srcRect[3];
  int64_t dl = dstRect[0], dt = dstRect[1];
  // Cutting source columns moves the destination too: a left edge of -2 at scale 3 shifts it 6
  // pixels right, so the remaining picture stays in place.
  if (sl < 0) dl -= sl * scaleX, sl = 0;
  if (st < 0) dt -= st * scaleY, st = 0;
  if (sr > l.src->width) sr = l.src->width;
  if (sb > l.src->height) sb = l.src->height;
  // Whole source pixels whose block starts left of or above the destination are cut.
  if (dl < 0) {
    // Rounds up: with dl = -4 and scale 3, n is 2, so two source pixels are cut and drawing starts
    // at 2.
    int64_t n = (-dl + scaleX - 1) / scaleX;
    sl += n, dl += n * scaleX;
  }
  if (dt < 0) {
    int64_t n = (-dt + scaleY - 1) / scaleY;
    st += n, dt += n * scaleY;
  }
  if (dl >= l.dst->width || dt >= l.dst->height) return false;
  // Rounds up so that a block partly past the right or bottom edge is kept: 5 free pixels at scale
  // 3 allow 2 blocks. DGLbltGlyph then cuts the last one.
  int64_t fitW = (l.dst->width - dl + scaleX - 1) / scaleX, fitH = (l.dst->height - dt + scaleY - 1) / scaleY;
  if (sr - sl > fitW) sr = sl + fitW;
  if (sb - st > fitH) sb = st + fitH;
  if (sr <= sl || sb <= st) return false;
  o = {int32_t(sl), int32_t(st), int32_t(sr - sl), int32_t(sb - st), int32_t(dl), int32_t(dt)};
  return true;
}

// Scales each channel where it stands, by (r + 1) / 256: 255 leaves it unchanged and 0 removes it.
// Masking again after the shift drops bits that slid into a lower channel. The pixel must already
// be in the destination's layout.
uint32_t tint(uint32_t s, const plat::DDLock& d, int r, int g, int b) {
  return ((((s & d.red) * uint32_t(r + 1)) >> 8) & d.red) | ((((s & d.green) * uint32_t(g + 1)) >> 8) & d.green) |
         ((((s & d.blue) * uint32_t(b + 1)) >> 8) & d.blue) | (s & d.alpha);
}

// __builtin_clz is undefined for 0, so a missing channel counts as 0.
int lead(uint32_t m) { return m ? __builtin_clz(m) : 0; }
uint32_t moveChannel(uint32_t s, uint32_t from, uint32_t to) {
  uint32_t v = s & from;
  // Lines up the top bits of the two masks: red from 0x7C00 to 0xF800 moves left by 1. A wider
  // source channel can leave bits below the target mask, so callers mask the result.
  int shift = lead(from) - lead(to);
  return shift > 0 ? v << shift : v >> -shift;
}

bool sixteen(const Locked& l) { return l.src->format.bits == 16 && l.dst->format.bits == 16; }
}  // namespace

// Returns 0 when a surface is missing or cannot be locked, and 1 otherwise, even if the formats do
// not fit or clipping leaves nothing to draw.
int DGLbltTint(int dest, const int32_t* dstRect, int srcSlot, const int32_t* srcRect, int r, int g, int b) {
  Locked l(dest, srcSlot);
  if (!l.ok) return 0;
  Span sp;
  if (!sixteen(l) || !span(dstRect, srcRect, l, 1, 1, sp)) return 1;
  for (int y = 0; y < sp.h; y++) {
    const uint8_t* in = l.srcAt(sp.sx, sp.sy + y);
    uint16_t* out = l.dstAt(sp.dx, sp.dy + y);
    for (int x = 0; x < sp.w; x++) {
      uint32_t s = LEget16(in + x * 2);
      // Colour 0 is transparent: the destination pixel stays as it was.
      if (s) out[x] = uint16_t(tint(s, l.d, r, g, b));
    }
  }
  return 1;
}

int DGLbltTintConvert(int dest, const int32_t* dstRect, int srcSlot, const int32_t* srcRect, int r, int g, int b) {
  Locked l(dest, srcSlot);
  if (!l.ok) return 0;
  Span sp;
  if (!sixteen(l) || !span(dstRect, srcRect, l, 1, 1, sp)) return 1;
  const plat::DDLock &S = l.s, &D = l.d;
  const uint32_t f[3] = {uint32_t(r + 1), uint32_t(g + 1), uint32_t(b + 1)};
  const uint32_t sm[3] = {S.red, S.green, S.blue}, dm[3] = {D.red, D.green, D.blue};
  for (int y = 0; y < sp.h; y++) {
    const uint8_t* in = l.srcAt(sp.sx, sp.sy + y);
    uint16_t* out = l.dstAt(sp.dx, sp.dy + y);
    for (int x = 0; x < sp.w; x++) {
      uint32_t s = LEget16(in + x * 2);
      if (!s) continue;
      uint32_t v = moveChannel(s, S.alpha, D.alpha) & D.alpha;
      // The tint is applied after the channel has moved and before it is cut to the target mask,
      // so low bits of a wider source still count in the product.
      for (int c = 0; c < 3; c++) v |= uint32_t((uint64_t(moveChannel(s, sm[c], dm[c])) * f[c]) >> 8) & dm[c];
      out[x] = uint16_t(v);
    }
  }
  return 1;
}

// Turns each 8-bit source pixel into a colour through ramp, tints it and draws it as a block of
// scaleX by scaleY. The ramp needs an entry for every index the source holds, in the destination's
// layout. The scales are tested before span, which divides by them.
int DGLbltGlyph(int dest, const int32_t* dstRect, int srcSlot, const int32_t* srcRect, int scaleX, int scaleY,
                const uint16_t* ramp, int r, int g, int b) {
  Locked l(dest, srcSlot);
  if (!l.ok) return 0;
  Span sp;
  if (scaleX <= 0 || scaleY <= 0 || !ramp || l.src->format.bits != 8 || l.dst->format.bits != 16 ||
      !span(dstRect, srcRect, l, scaleX, scaleY, sp))
    return 1;
  for (int y = 0; y < sp.h; y++) {
    const uint8_t* in = l.srcAt(sp.sx, sp.sy + y);
    for (int x = 0; x < sp.w; x++) {
      uint32_t c = ramp[in[x]];
      // The test is on the ramp's colour, not the index, so several indices can be transparent.
      if (!c) continue;
      uint16_t v = uint16_t(tint(c, l.d, r, g, b));
      // Each scale block is cut at the destination's edges.
      int32_t bx = sp.dx + x * scaleX, by = sp.dy + y * scaleY;
      for (int j = 0; j < scaleY && by + j < l.dst->height; j++)
        for (int i = 0; i < scaleX && bx + i < l.dst->width; i++) *l.dstAt(bx + i, by + j) = v;
    }
  }
  return 1;
}

namespace {
// One axis of the clipper: lo is 0 (left, right) or 1 (top, bottom).
int clipAxis(int32_t* dest, int32_t* src, const int32_t* bounds, int lo) {
  int hi = lo + 2;
  if (dest[lo] < bounds[lo]) {
    // Entirely before the bounds: the destination edges on this axis collapse to 0 and the caller
    // is told to draw nothing.
    if (dest[hi] <= bounds[lo]) {
      dest[lo] = dest[hi] = 0;
      return 0;
    }
    // Source and destination move by the same amount, so the clipper suits copies at scale 1.
    src[lo] += bounds[lo] - dest[lo];
    dest[lo] = bounds[lo];
  }
  if (dest[hi] >= bounds[hi]) {
    if (dest[lo] >= bounds[hi]) {
      dest[lo] = dest[hi] = 0;
      return 0;
    }
    // The difference is negative or 0: a right edge of 50 against a bound of 40 takes 10 off the
    // source's right edge.
    src[hi] += bounds[hi] - dest[hi];
    dest[hi] = bounds[hi];
  }
  return 1;
}
}  // namespace

// Changes both rectangles in place. If the first axis fails the second is not looked at, so after
// a 0 result the rectangles should not be used.
int DGLclipRect(int32_t* dest, int32_t* src, const int32_t* bounds) {
  return clipAxis(dest, src, bounds, 0) && clipAxis(dest, src, bounds, 1);
}

// Builds the headers of a 16-bit BMP, 14 + 40 bytes and 12 for three channel masks, with zeroed
// pixels behind them at byte 66. The masks stay 0 for the caller to fill in at byte 54. The caller
// frees the memory; null means a bad size or no memory. 640 x 480 takes 614466 bytes.
uint8_t* DGLmakeBitmap16(int width, int height, uint32_t* size) {
  if (width <= 0 || height <= 0) return nullptr;
  uint64_t pixels = uint64_t(width) * uint64_t(height) * 2;
  // The file stores its size in 32 bits, so larger pictures are refused before the sum is
  // narrowed.
  if (pixels + 66 > 0xFFFFFFFFu) return nullptr;
  uint32_t total = uint32_t(pixels + 66);
  auto* img = static_cast<uint8_t*>(std::calloc(1, total));
  if (!img) return nullptr;
  auto put16 = [&](int at, uint16_t v) { std::memcpy(img + at, &v, 2); };
  auto put32 = [&](int at, uint32_t v) { std::memcpy(img + at, &v, 4); };
  img[0] = 'B', img[1] = 'M';
  put32(2, total);
  put32(10, 66);
  put32(14, 40);
  put32(18, uint32_t(width));
  put32(22, uint32_t(height));
  put16(26, 1);
  put16(28, 16);
  // Compression 3 says that channel masks follow the header, which lets one format serve both 555
  // and 565 surfaces.
  put32(30, 3);
  put32(34, uint32_t(pixels));
  put32(38, 3790);
  put32(42, 3780);
  if (size) *size = total;
  return img;
}

void DGLcapture(int slot) {
  SurfaceSlot* s = DGLslot(slot, "DGLcapture");
  if (!s) return;
  plat::DDSurface& surf = *s->surface;
  if (surf.format.bits != 16) return;
  uint32_t size = 0;
  uint8_t* img = DGLmakeBitmap16(surf.width, surf.height, &size);
  if (!img) return;
  const uint32_t masks[3] = {surf.format.red, surf.format.green, surf.format.blue};
  std::memcpy(img + 54, masks, 12);
  // A surface still being drawn is asked again, a bounded number of times.
  plat::DDLock lk;
  plat::DDResult r = plat::DDResult::Busy;
  for (int tries = 0; tries < 1000 && r == plat::DDResult::Busy; tries++) r = plat::ddLock(surf, &lk);
  if (r != plat::DDResult::Ok) {
    std::free(img);
    return;
  }
  size_t row = size_t(surf.width) * 2;
  // A BMP with a positive height stores its bottom row first, so rows are read from the last one
  // up. Only the pixel bytes are taken, not the padding up to the pitch.
  for (int i = 0; i < surf.height; i++)
    std::memcpy(img + 66 + row * i, lk.bits + size_t(surf.height - 1 - i) * lk.pitch, row);
  plat::ddUnlock(surf);
  plat::createFolder("Capture\\");
  char name[32];
  std::snprintf(name, sizeof name, "Capture\\TLVR%03d.BMP", dglCaptureCounter);
  FLDwriteFile(name, img, size);
  // After 999 the number returns to 0, so names keep three digits. It advances without looking at
  // the result of the write.
  dglCaptureCounter = (dglCaptureCounter + 1) % 1000;
  std::free(img);
}

}  // namespace kyr::dgl
