#include "menu/grpblt.h"

#include <cstring>

#include "menu/grp.h"
#include "platform/lebytes.h"

namespace {

struct BltRequest {
  const uint8_t* src;  // top row of the source image
  int64_t srcStep;     // from one image row to the one below
  const plat::RgbQuad* table;
  int srcW, srcH;
  uint8_t* dst;
  int64_t dstStep;
  int dstW, dstH;
  int sx, sy, w, h, tx, ty;
  int32_t key;
  int srcDepth, dstDepth;
};

int fail(int code) {
  GRPsetError(code);
  return 0;
}

// The top image row and the step down, whichever way the rows are stored.
void rowsOf(const DibSurface& s, uint8_t** top, int64_t* step) {
  *step = s.stride;
  *top = s.stride < 0 ? s.bits - int64_t(GRPheight(s) - 1) * s.stride : s.bits;
}

uint32_t read(const uint8_t* p, int bytes) {
  switch (bytes) {
    case 1: return p[0];
    case 2: return LEget16(p);
    case 3: return LEget24(p);
    default: return LEget32(p);
  }
}

void write(uint8_t* p, int bytes, uint32_t v) {
  for (int i = 0; i < bytes; i++) p[i] = uint8_t(v >> (8 * i));
}

// Cuts the rectangle to what lies on both surfaces; false when nothing is left.
bool clip(BltRequest& r) {
  if (r.tx < 0) {
    r.w += r.tx;
    r.sx -= r.tx;
    r.tx = 0;
  }
  if (r.ty < 0) {
    r.h += r.ty;
    r.sy -= r.ty;
    r.ty = 0;
  }
  if (r.w > r.srcW - r.sx) r.w = r.srcW - r.sx;
  if (r.w > r.dstW - r.tx) r.w = r.dstW - r.tx;
  if (r.h > r.srcH - r.sy) r.h = r.srcH - r.sy;
  if (r.h > r.dstH - r.ty) r.h = r.dstH - r.ty;
  return r.w > 0 && r.h > 0 && r.tx + r.w > 0 && r.ty + r.h > 0 && r.tx < r.dstW && r.ty < r.dstH;
}

// The depths are template arguments, so each loop's pixel reads and writes are
// straight-line code.
template <int Bytes>
void plainLoop(BltRequest r) {
  if (!clip(r)) return;
  // A key of -1 matches no pixel of 8, 16 or 24 bits, and the 32-bit value 0xFFFFFFFF.
  uint32_t key = uint32_t(r.key);
  bool keyed = Bytes == 4 || r.key >= 0;
  for (int j = 0; j < r.h; j++) {
    const uint8_t* in = r.src + (r.sy + j) * r.srcStep + int64_t(r.sx) * Bytes;
    uint8_t* out = r.dst + (r.ty + j) * r.dstStep + int64_t(r.tx) * Bytes;
    if (!keyed) {
      std::memmove(out, in, size_t(r.w) * Bytes);
      continue;
    }
    for (int i = 0; i < r.w; i++, in += Bytes, out += Bytes) {
      uint32_t v = read(in, Bytes);
      if (v != key) write(out, Bytes, v);
    }
  }
}

uint32_t toTarget(uint32_t c, int outBytes) {
  return outBytes == 2 ? (c >> 19 & 0x1F) << 10 | (c >> 11 & 0x1F) << 5 | (c >> 3 & 0x1F) : c;
}

// An 8-bit source: its table in the target's format once per blit, then a lookup a pixel.
template <int OutBytes>
void convertIndexed(const BltRequest& r) {
  uint32_t out[256];
  for (int i = 0; i < 256; i++) {
    const plat::RgbQuad& q = r.table[i];
    out[i] = toTarget(uint32_t(q.blue) | uint32_t(q.green) << 8 | uint32_t(q.red) << 16, OutBytes);
  }
  uint32_t key = uint32_t(r.key);
  for (int j = 0; j < r.h; j++) {
    const uint8_t* in = r.src + (r.sy + j) * r.srcStep + r.sx;
    uint8_t* o = r.dst + (r.ty + j) * r.dstStep + int64_t(r.tx) * OutBytes;
    for (int i = 0; i < r.w; i++, o += OutBytes)
      if (in[i] != key) write(o, OutBytes, out[in[i]]);
  }
}

template <int InBytes, int OutBytes>
void convertLoop(BltRequest r) {
  if (!clip(r)) return;
  if (InBytes == 1) return convertIndexed<OutBytes>(r);
  uint32_t key = uint32_t(r.key);
  for (int j = 0; j < r.h; j++) {
    const uint8_t* in = r.src + (r.sy + j) * r.srcStep + int64_t(r.sx) * InBytes;
    uint8_t* out = r.dst + (r.ty + j) * r.dstStep + int64_t(r.tx) * OutBytes;
    for (int i = 0; i < r.w; i++, in += InBytes, out += OutBytes) {
      uint32_t c;  // blue | green << 8 | red << 16
      if (InBytes == 2) {
        uint32_t v = read(in, 2);
        if (v == key) continue;
        c = (v & 0x1F) << 3 | ((v >> 5) & 0x1F) << 11 | ((v >> 10) & 0x1F) << 19;
        if (c == key) continue;
      } else {
        c = read(in, InBytes) & 0xFFFFFF;
        if (c == key) continue;
      }
      write(out, OutBytes, toTarget(c, OutBytes));
    }
  }
}

using Loop = void (*)(BltRequest);
// By bytes per pixel of the source and of the target (index 0 unused: no loop).
template <int In>
constexpr Loop kConvert[5] = {nullptr, nullptr, convertLoop<In, 2>, convertLoop<In, 3>, convertLoop<In, 4>};
constexpr Loop kPlain[5] = {nullptr, plainLoop<1>, plainLoop<2>, plainLoop<3>, plainLoop<4>};
constexpr const Loop* kConverts[5] = {nullptr, kConvert<1>, kConvert<2>, kConvert<3>, kConvert<4>};

bool trueColour(int depth) { return depth == 16 || depth == 24 || depth == 32; }

}  // namespace

int GRPblt(int target, int x, int y, int source, int sx, int sy, int width, int height, int options) {
  if (!GRPstarted()) return fail(GRPERR_NOT_STARTED);
  const DibSurface* s = GRPsurface(source);
  if (!s) return fail(GRPERR_NO_SOURCE);
  const DibSurface* d = GRPsurface(target);
  if (!d) return fail(GRPERR_NO_TARGET);
  BltRequest r{};
  r.srcW = GRPwidth(*s);
  r.srcH = GRPheight(*s);
  r.dstW = GRPwidth(*d);
  r.dstH = GRPheight(*d);
  // A rectangle that does not fit as a whole is skipped, with success.
  if (sx < 0 || sy < 0 || width <= 0 || height <= 0 || int64_t(sx) + width > r.srcW ||
      int64_t(sy) + height > r.srcH || int64_t(x) + width > r.dstW || int64_t(y) + height > r.dstH)
    return 1;
  r.srcDepth = s->header.biBitCount;
  r.dstDepth = d->header.biBitCount;
  bool plain = r.srcDepth == r.dstDepth && (r.srcDepth == 8 || trueColour(r.srcDepth));
  bool convert = (r.srcDepth == 8 || trueColour(r.srcDepth)) && trueColour(r.dstDepth);
  if (!plain && !convert) return fail(GRPERR_DEPTH);
  uint8_t* top;
  rowsOf(*s, &top, &r.srcStep);
  r.src = top;
  rowsOf(*d, &r.dst, &r.dstStep);
  r.table = s->colorTable;
  r.sx = sx;
  r.sy = sy;
  r.w = width;
  r.h = height;
  r.tx = x;
  r.ty = y;
  r.key = (options & GRPBLT_KEY) ? s->colorKey : -1;
  int in = r.srcDepth / 8, out = r.dstDepth / 8;
  (plain ? kPlain[in] : kConverts[in][out])(r);
  GRPsetError(GRPERR_OK);
  return 1;
}

int GRPbltToDc(plat::GdiDc* dc, int x, int y, int source, int sx, int sy, int width, int height) {
  if (!GRPstarted()) return fail(GRPERR_NOT_STARTED);
  const DibSurface* s = GRPsurface(source);
  if (!s) return fail(GRPERR_NO_SOURCE);
  return plat::bitBlt(dc, x, y, width, height, s->memoryDc, sx, sy) ? 1 : 0;
}
