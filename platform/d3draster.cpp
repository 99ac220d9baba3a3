#include "platform/d3draster.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <array>
#include <memory>
#include <thread>
#include <vector>

#include <time.h>

#include "platform/d3dlit.h"
#include "platform/d3dpace.h"
#include "platform/d3dspan.h"
#include "platform/d3dworkers.h"
#include "platform/lebytes.h"

namespace plat {

namespace {

using namespace d3dspan;

// Where a channel lives under its mask.
struct Channel {
  int shift = 0, bits = 0;
  uint32_t mask = 0;  // the channel's value mask after the shift
  float wide[256]{};  // each value widened to 8 bits by repeating its top bits
};
Channel channelOf(uint32_t mask) {
  Channel c;
  if (!mask) return c;
  while (!((mask >> c.shift) & 1)) c.shift++;
  while (c.bits < 8 && c.shift + c.bits < 32 && ((mask >> (c.shift + c.bits)) & 1)) c.bits++;
  c.mask = (1u << c.bits) - 1;
  for (uint32_t v = 0; v <= c.mask; v++) {
    uint32_t w = v << (8 - c.bits);
    for (int have = c.bits; have < 8; have += c.bits) w |= v << (8 - c.bits) >> have;
    c.wide[v] = float(w & 0xFF);
  }
  return c;
}
inline float widen(uint32_t pixel, const Channel& c) { return c.wide[(pixel >> c.shift) & c.mask]; }
// The channel of a target's mask, made once: a draw reads it where it was made.
const Channel& channelFor(uint32_t mask) {
  static std::map<uint32_t, std::unique_ptr<Channel>> kept;
  std::unique_ptr<Channel>& c = kept[mask];
  if (!c) c = std::make_unique<Channel>(channelOf(mask));
  return *c;
}

// Every texel value of a 16-bit texture format, decoded once: r, g, b, a.
const v4f* texelTable(const PixelFormat& f) {
  static std::map<std::array<uint32_t, 4>, std::unique_ptr<v4f[]>> tables;
  auto& t = tables[{f.red, f.green, f.blue, f.alpha}];
  if (!t) {
    Channel ch[4] = {channelOf(f.red), channelOf(f.green), channelOf(f.blue), channelOf(f.alpha)};
    t.reset(new v4f[65536]);
    for (uint32_t raw = 0; raw < 65536; raw++)
      t[raw] = v4f{widen(raw, ch[0]), widen(raw, ch[1]), widen(raw, ch[2]), f.alpha ? widen(raw, ch[3]) : 255.0f};
  }
  return t.get();
}

// Small textures decoded whole, each texel r, g, b, a, with a copy of the first column
// after the last and of the first row after the last, so the four texels of the linear
// filter are at i, i + 1, i + stride and i + stride + 1 (stride: the width plus one);
// with them each texel's raw value for the colour key, and for the nearest texel a copy
// whose texels of the key have alpha -1 (never drawn, so their colour is not needed).
// Kept while the texture's bytes and palette stay the same, so a texture is decoded
// once per change.
struct Decoded {
  const DDSurface* surface = nullptr;
  PixelFormat format{};
  int width = 0, height = 0, pitch = 0;
  std::vector<uint8_t> bytes;
  std::vector<PaletteEntry> palette;
  std::vector<v4f> texels;
  std::vector<uint16_t> raw;
  std::vector<v4f> keyedOut;
  uint32_t keyedOutKey = 0;
  bool hasKeyedOut = false;
  uint64_t used = 0;
};

const v4f* keyedOut(Decoded& d, uint32_t key) {
  if (!d.hasKeyedOut || d.keyedOutKey != key) {
    d.keyedOut = d.texels;
    for (size_t i = 0; i < d.keyedOut.size(); i++)
      if (d.raw[i] == key) d.keyedOut[i][3] = -1.0f;
    d.keyedOutKey = key, d.hasKeyedOut = true;
  }
  return d.keyedOut.data();
}
constexpr int kDecodedTexels = 128 * 128;

// The cache's slot for t, decoded. A slot that a queued draw still reads (platform/
// d3draster.h, d3dRasterQueue) is never decoded over: another takes its place.
std::shared_ptr<Decoded>& decodedTexels(const DDSurface& t, const v4f* table) {
  static std::shared_ptr<Decoded> cache[4] = {std::make_shared<Decoded>(), std::make_shared<Decoded>(),
                                              std::make_shared<Decoded>(), std::make_shared<Decoded>()};
  static uint64_t clock = 0;
  std::vector<PaletteEntry> pal;
  if (t.format.palettized && t.palette) pal.assign(t.palette->entries, t.palette->entries + t.palette->count);
  std::shared_ptr<Decoded>* at = &cache[0];
  for (std::shared_ptr<Decoded>& slot : cache) {
    Decoded& d = *slot;
    bool same = d.surface == &t && d.width == t.width && d.height == t.height && d.pitch == t.pitch &&
                d.format.red == t.format.red && d.format.green == t.format.green && d.format.blue == t.format.blue &&
                d.format.alpha == t.format.alpha && d.format.palettized == t.format.palettized;
    if (same && d.bytes == t.pixels && d.palette.size() == pal.size() &&
        std::equal(pal.begin(), pal.end(), d.palette.begin(), [](const PaletteEntry& a, const PaletteEntry& b) {
          return a.red == b.red && a.green == b.green && a.blue == b.blue;
        })) {
      d.used = ++clock;
      return slot;
    }
    if (d.used < (*at)->used) at = &slot;
  }
  if (at->use_count() > 1) *at = std::make_shared<Decoded>();
  Decoded* slot = at->get();
  slot->surface = &t, slot->format = t.format, slot->width = t.width, slot->height = t.height, slot->pitch = t.pitch;
  slot->bytes = t.pixels, slot->palette = pal, slot->used = ++clock, slot->hasKeyedOut = false;
  size_t stride = size_t(t.width) + 1;
  slot->texels.resize(stride * (size_t(t.height) + 1));
  slot->raw.resize(slot->texels.size());
  for (int y = 0; y <= t.height; y++) {
    const uint8_t* row = t.pixels.data() + size_t(y % t.height) * size_t(t.pitch);
    for (int x = 0; x <= t.width; x++) {
      int sx = x % t.width;
      uint32_t raw = t.format.palettized ? row[sx] : LEget16(row + 2 * sx);
      slot->texels[size_t(y) * stride + size_t(x)] = table[raw];
      slot->raw[size_t(y) * stride + size_t(x)] = uint16_t(raw);
    }
  }
  return *at;
}

constexpr uint8_t kBayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};

// The render state of a draw call with its tables.
struct Prep : Hot {
  std::unique_ptr<v4f[]> palette;
  // A queued draw's own texture: the decoded one it reads, or a copy of a large one's
  // bytes, so that the texture may change or go before the draw is drawn.
  std::shared_ptr<Decoded> decodedRef;
  std::vector<uint8_t> texCopy;
};

// queued: the draw is drawn later (d3dRasterQueue), and keeps what it reads of the texture.
void prepare(Prep& p, const D3DRasterState& st, bool queued = false) {
  p.st = st;
  const PixelFormat& f = st.target->format;
  p.pixels = st.target->pixels.data(), p.pitch = size_t(st.target->pitch);
  const Channel* out[3] = {&channelFor(f.red), &channelFor(f.green), &channelFor(f.blue)};
  for (int i = 0; i < 3; i++) {
    p.wide[i] = out[i]->wide, p.shift[i] = out[i]->shift, p.mask[i] = out[i]->mask;
    p.drop[i] = 8 - out[i]->bits;
  }
  if (DDSurface* z = st.zbuffer) {
    p.zbits = z->pixels.data(), p.zpitch = z->pitch, p.zbytes = z->bytesPerPixel();
    p.zw = z->width, p.zh = z->height, p.zmask = z->zMask;
  }
  if (const DDSurface* t = st.texture) {
    p.texels = t->pixels.data(), p.tpitch = t->pitch;
    p.wmask = t->width - 1, p.hmask = t->height - 1;
    p.W = float(t->width), p.H = float(t->height);
    p.palettized = t->format.palettized, p.texAlpha = t->format.alpha != 0;
    p.keyed = st.colorKey && t->keyed, p.key = t->key;
    if (p.palettized) {
      p.palette.reset(new v4f[256]);
      for (int i = 0; i < 256; i++) {
        PaletteEntry e = t->palette && i < t->palette->count ? t->palette->entries[i] : PaletteEntry{};
        p.palette[i] = v4f{float(e.red), float(e.green), float(e.blue), 255.0f};
      }
      p.table = p.palette.get();
    } else {
      p.table = texelTable(t->format);
    }
    if (t->width * t->height <= kDecodedTexels) {
      std::shared_ptr<Decoded>& slot = decodedTexels(*t, p.table);
      // The nearest texel is drawn only when it is not the key: it may as well say so
      // (in a copy of its own where a queued draw reads another key's).
      bool keyOut = p.keyed && !st.linear;
      if (keyOut && slot.use_count() > 1 && !(slot->hasKeyedOut && slot->keyedOutKey == p.key))
        slot = std::make_shared<Decoded>(*slot);
      Decoded& d = *slot;
      p.decoded = d.texels.data(), p.raw = d.raw.data(), p.stride = t->width + 1;
      if (keyOut) p.decoded = keyedOut(d, p.key);
      if (queued) p.decodedRef = slot, p.texels = d.bytes.data();
    } else if (queued) {
      p.texCopy = t->pixels;
      p.texels = p.texCopy.data();
    }
  }
}

inline uint32_t rawTexel(const Hot& p, int x, int y) {
  x &= p.wmask, y &= p.hmask;
  if (p.palettized) return p.texels[size_t(y) * size_t(p.tpitch) + size_t(x)];
  uint16_t v;
  std::memcpy(&v, p.texels + size_t(y) * size_t(p.tpitch) + 2 * size_t(x), 2);
  return v;
}

// The r, g, b of c with the alpha of a.
inline v4f withAlpha(v4f c, v4f a) {
  const v4i lane3 = {0, 0, 0, -1};
  return v4f((v4i(c) & ~lane3) | (v4i(a) & lane3));
}

inline v4f texel(const Hot& p, int x, int y) {
  if (p.decoded) return p.decoded[size_t(y & p.hmask) * size_t(p.stride) + size_t(x & p.wmask)];
  return p.table[rawTexel(p, x, y)];
}

// A blend factor from the source alpha over 255.
float factor(uint32_t f, float alpha255) {
  switch (f) {
    case D3DBLEND_ZERO: return 0;
    case D3DBLEND_SRCALPHA: return alpha255;
    case D3DBLEND_INVSRCALPHA: return 1.0f - alpha255;
    default: return 1;
  }
}

// Everything after the interpolation for one pixel: z test, texture and its blend,
// specular, stipple or blend, writes. True when the pixel was written. The colour is
// r, g, b, a in one vector: each lane computes what the rules say for its channel.
// Whether the z test turns a pixel of depth zq away (the z-buffer is there, covers
// the pixel and the test is on).
inline bool hidden(const Hot& p, int x, int y, uint32_t zq) {
  if (x >= p.zw || y >= p.zh) return false;
  const uint8_t* zp = p.zbits + size_t(y) * size_t(p.zpitch) + size_t(x) * size_t(p.zbytes);
  uint32_t old;
  if (p.zbytes == 2) {
    uint16_t o;
    std::memcpy(&o, zp, 2);
    old = o;
  } else if (p.zbytes == 4) {
    std::memcpy(&old, zp, 4);
  } else {
    old = 0;
    for (int i = 0; i < p.zbytes; i++) old |= uint32_t(zp[i]) << (8 * i);
  }
  return zq > old;
}

// The layout of a target with a loop of its own, else kLayoutAny.
int layoutOf(const PixelFormat& f) {
  if (f.red == 0xF800 && f.green == 0x07E0 && f.blue == 0x001F) return kLayout565;
  if (f.red == 0x7C00 && f.green == 0x03E0 && f.blue == 0x001F) return kLayout555;
  return kLayoutAny;
}

// Plain: no blending, stipple or specular, and the texture (if any) modulated.
// ZTested: the caller has already turned away the pixel if the z test hides it.
template <bool Tex, bool Linear, int Layout = kLayoutAny, bool Plain = false, bool ZTested = false>
__attribute__((always_inline)) inline bool fragment(const Hot& p, int x, int y, uint32_t zq, float u, float v,
                                                    v4f dif, v4f spec) {
  const D3DRasterState& st = p.st;
  uint8_t* zp = nullptr;
  if (p.zbits && x < p.zw && y < p.zh) {
    if (!ZTested && st.zTest && hidden(p, x, y, zq)) return false;
    zp = p.zbits + size_t(y) * size_t(p.zpitch) + size_t(x) * size_t(p.zbytes);
  }
  v4f c;
  if constexpr (!Tex) {
    c = dif;
  } else {
    float uw = u * p.W, vh = v * p.H;
    float fu = uw - 0.5f, fv = vh - 0.5f;
    // floor of the four at once.
    const v4i fl = floored(v4f{uw, vh, fu, fv});
    int nx = fl[0], ny = fl[1];
    if (p.keyed && rawTexel(p, nx, ny) == p.key) return false;
    v4f tx;
    if constexpr (!Linear) {
      tx = texel(p, nx, ny);
    } else {
      int x0 = fl[2], y0 = fl[3];
      float ax = fu - float(x0), ay = fv - float(y0);
      v4f c00 = texel(p, x0, y0), c10 = texel(p, x0 + 1, y0);
      v4f c01 = texel(p, x0, y0 + 1), c11 = texel(p, x0 + 1, y0 + 1);
      v4f top = c00 + (c10 - c00) * ax, bottom = c01 + (c11 - c01) * ax;
      tx = top + (bottom - top) * ay;
    }
    if (!Plain && st.texBlend == D3DTBLEND_DECALALPHA) {
      float a = tx[3] / 255.0f;
      c = withAlpha(dif * (1.0f - a) + tx * a, dif);
    } else {
      c = tx * dif / 255.0f;
      if (Plain || st.texBlend != D3DTBLEND_MODULATEALPHA) c = withAlpha(c, p.texAlpha ? tx : dif);
    }
  }
  const v4f top = {255.0f, 255.0f, 255.0f, 255.0f};
  if (!Plain && st.specular) {
    v4f sum = c + spec;
    c = withAlpha(sum < top ? sum : top, c);
  }
  uint8_t* px = p.pixels + size_t(y) * p.pitch + 2 * size_t(x);
  bool blend = !Plain && st.blend;
  if (blend && st.stipple) {
    int a = std::clamp(int(c[3] + 0.5f), 0, 255);
    if (a < 16 * kBayer[y & 3][x & 3] + 8) return false;
    blend = false;
  }
  if (blend) {
    uint32_t old = LEget16(px);
    float a = c[3] / 255.0f;
    float fs = factor(st.srcBlend, a), fd = factor(st.destBlend, a);
    v4f back = {p.wide[0][(old >> p.shift[0]) & p.mask[0]], p.wide[1][(old >> p.shift[1]) & p.mask[1]],
                p.wide[2][(old >> p.shift[2]) & p.mask[2]], 0};
    c = c * fs + back * fd;
    c = c < top ? c : top;
  }
  // int(v + 0.5f) clamped to 0..255 in each lane, r, g, b, a a byte each.
  const uint32_t b = bytesOf(c + 0.5f);
  uint32_t out;
  if constexpr (Layout == kLayout565)
    out = (b & 0xF8) << 8 | (b >> 8 & 0xFC) << 3 | (b >> 19 & 0x1F);
  else if constexpr (Layout == kLayout555)
    out = (b & 0xF8) << 7 | (b >> 8 & 0xF8) << 2 | (b >> 19 & 0x1F);
  else
    out = (b & 0xFF) >> p.drop[0] << p.shift[0] | (b >> 8 & 0xFF) >> p.drop[1] << p.shift[1] |
          (b >> 16 & 0xFF) >> p.drop[2] << p.shift[2];
  px[0] = uint8_t(out), px[1] = uint8_t(out >> 8);
  if (zp && st.zWrite) {
    if (p.zbytes == 2) {
      uint16_t o = uint16_t(zq);
      std::memcpy(zp, &o, 2);
    } else if (p.zbytes == 4) {
      std::memcpy(zp, &zq, 4);
    } else {
      for (int i = 0; i < p.zbytes; i++) zp[i] = uint8_t(zq >> (8 * i));
    }
  }
  return true;
}

template <bool Tex, bool Linear>
bool fragmentCall(const Hot& p, int x, int y, uint32_t zq, float u, float v, v4f dif, v4f spec) {
  return fragment<Tex, Linear>(p, x, y, zq, u, v, dif, spec);
}
using FragmentFn = bool (*)(const Hot&, int, int, uint32_t, float, float, v4f, v4f);
FragmentFn fragmentFor(const Prep& p) {
  if (!p.texels) return fragmentCall<false, false>;
  return p.st.linear ? fragmentCall<true, true> : fragmentCall<true, false>;
}

uint32_t zUnits(const Prep& p, float z) {
  double q = double(std::clamp(z, 0.0f, 1.0f)) * double(p.zmask) + 0.5;
  return uint32_t(uint64_t(q));
}

// Screen coordinates beyond this are not drawn (only pre-transformed vertices get there).
constexpr float kMaxCoord = 1.0e6f;

// Vertices snap to 1/65536 pixel, fine enough that an edge a thousandth of a pixel past
// a pixel centre still covers it; a triangle reaching farther out than 8192 pixels
// snaps coarser so that its edge functions keep inside 64 bits (below 2^30 units).
int subpixelBits(const D3DScreenVertex* const* v) {
  float m = 0;
  for (int i = 0; i < 3; i++) m = std::max({m, std::fabs(v[i]->x), std::fabs(v[i]->y)});
  int bits = 16;
  while (bits > 4 && double(m) * double(int64_t(1) << bits) >= double(1 << 29)) bits--;
  return bits;
}
inline int64_t toFixed(float f, int bits) { return int64_t(std::lrint(double(f) * double(int64_t(1) << bits))); }

// The depth at a pixel of weights w1, w2 (edge values), in z-buffer units.
uint32_t zAt(const Setup& t, int64_t w1, int64_t w2) {
  double z = std::clamp(t.z0 + double(w1) * t.za + double(w2) * t.zb, 0.0, t.ztop) + 0.5;
  // Through a signed integer: z is below 2^32, and that conversion is one instruction.
  return uint32_t(int64_t(z));
}

bool setUp(const Prep& p, const D3DScreenVertex* a, const D3DScreenVertex* b, const D3DScreenVertex* c, Setup& t) {
  const D3DScreenVertex* v[3] = {a, b, c};
  for (const D3DScreenVertex* x : v)
    if (!(std::fabs(x->x) < kMaxCoord && std::fabs(x->y) < kMaxCoord)) return false;
  int bits = subpixelBits(v);
  const int64_t one = int64_t(1) << bits;
  int64_t X[3], Y[3];
  for (int i = 0; i < 3; i++) X[i] = toFixed(v[i]->x, bits), Y[i] = toFixed(v[i]->y, bits);
  int64_t area = (X[1] - X[0]) * (Y[2] - Y[0]) - (X[2] - X[0]) * (Y[1] - Y[0]);
  if (area == 0) return false;
  uint32_t cull = p.st.cull;
  // On the screen (y down) a positive area winds clockwise.
  if ((cull == D3DCULL_CCW && area < 0) || (cull == D3DCULL_CW && area > 0)) return false;
  if (area < 0) {
    std::swap(v[1], v[2]), std::swap(X[1], X[2]), std::swap(Y[1], Y[2]);
    area = -area;
  }
  int64_t minX = std::min({X[0], X[1], X[2]}), maxX = std::max({X[0], X[1], X[2]});
  int64_t minY = std::min({Y[0], Y[1], Y[2]}), maxY = std::max({Y[0], Y[1], Y[2]});
  t.px0 = int(std::max<int64_t>(p.st.clipX0, (minX + one - 1) >> bits));
  t.px1 = int(std::min<int64_t>(p.st.clipX1 - 1, maxX >> bits));
  t.py0 = int(std::max<int64_t>(p.st.clipY0, (minY + one - 1) >> bits));
  t.py1 = int(std::min<int64_t>(p.st.clipY1 - 1, maxY >> bits));
  if (t.px0 > t.px1 || t.py0 > t.py1) return false;
  // Edge i runs from vertex i to i+1; its function is positive inside. Top and left
  // edges own the pixels on them, the others do not.
  for (int i = 0; i < 3; i++) {
    int j = (i + 1) % 3;
    int64_t dx = X[j] - X[i], dy = Y[j] - Y[i];
    t.A[i] = -dy * one, t.B[i] = dx * one;
    bool topLeft = (dy == 0 && dx > 0) || dy < 0;
    t.rA[i] = dy ? 1.0 / double(std::abs(t.A[i])) : 0;
    t.C0[i] = dx * (int64_t(t.py0) * one - Y[i]) - dy * (int64_t(t.px0) * one - X[i]) - (topLeft ? 0 : 1);
  }
  std::copy(v, v + 3, t.v);
  t.inv = 1.0f / float(area);
  double m = double(p.zmask);
  t.z0 = double(v[0]->z) * m;
  t.za = (double(v[1]->z) * m - t.z0) / double(area), t.zb = (double(v[2]->z) * m - t.z0) / double(area);
  t.ztop = m;
  int64_t steps = std::max({std::abs(t.A[0]), std::abs(t.A[1]), std::abs(t.A[2])});
  t.exact = area < (int64_t(1) << 51) && steps < (int64_t(1) << 48);
  return true;
}

// An edge function at four pixels in a row, each value rounded to float.
inline v4f lanes4(int64_t e, int64_t step) {
  return v4f{float(e), float(e + step), float(e + 2 * step), float(e + 3 * step)};
}

// The rows of one triangle from yFrom to yTo, four pixels of a span at a time.
template <bool Tex, bool Linear, bool Flat, int Layout, bool Plain>
uint64_t drawRows(const Hot& prep, const Setup& t, int yFrom, int yTo) {
  const Hot p = prep;
  const D3DScreenVertex& v0 = *t.v[0];
  const D3DScreenVertex& v1 = *t.v[1];
  const D3DScreenVertex& v2 = *t.v[2];
  const float inv = t.inv;
  uint64_t n = 0;
  alignas(16) float U[4], V[4];
  v4f D[4], S[4] = {};
  v4f dif = {v0.c[0], v0.c[1], v0.c[2], v0.c[3]}, spec = {v0.s[0], v0.s[1], v0.s[2], 0};
  for (int y = std::max(t.py0, yFrom), last = std::min(t.py1, yTo); y <= last; y++) {
    int64_t e[3];
    for (int i = 0; i < 3; i++) e[i] = t.C0[i] + t.B[i] * (y - t.py0);
    int lo, hi;
    if (!span(t, e, lo, hi)) continue;
    for (int i = 0; i < 3; i++) e[i] += t.A[i] * lo;
    for (int k = lo; k <= hi; k += 4) {
      int lanes = std::min(4, hi - k + 1);
      // Depths first: four pixels hidden behind the z-buffer need nothing else.
      uint32_t zq[4] = {};
      bool shown[4] = {true, true, true, true};
      if (p.zbits) {
        bool any = false;
        for (int l = 0; l < lanes; l++) {
          zq[l] = zAt(t, e[2] + t.A[2] * l, e[0] + t.A[0] * l);
          if (p.st.zTest) shown[l] = !hidden(p, t.px0 + k + l, y, zq[l]);
          any = any || shown[l];
        }
        if (!any) {
          for (int i = 0; i < 3; i++) e[i] += t.A[i] * lanes;
          continue;
        }
      }
      // Weight of vertex k is edge (k+1)'s function over the area.
      v4f w0 = lanes4(e[1], t.A[1]), w1 = lanes4(e[2], t.A[2]), w2 = lanes4(e[0], t.A[0]);
      v4f l0 = w0 * inv, l1 = w1 * inv, l2 = w2 * inv;
      v4f s = l0 + l1 + l2;
      l0 /= s, l1 /= s, l2 /= s;
      if constexpr (Tex) {
        v4f q = l0 * v0.rhw + l1 * v1.rhw + l2 * v2.rhw;
        v4f u = (l0 * v0.u * v0.rhw + l1 * v1.u * v1.rhw + l2 * v2.u * v2.rhw) / q;
        v4f tv = (l0 * v0.v * v0.rhw + l1 * v1.v * v1.rhw + l2 * v2.v * v2.rhw) / q;
        std::memcpy(U, &u, sizeof U), std::memcpy(V, &tv, sizeof V);
      }
      if constexpr (!Flat) {
        // Channels of four pixels, turned into the four pixels' colours.
        v4f r = l0 * v0.c[0] + l1 * v1.c[0] + l2 * v2.c[0], g = l0 * v0.c[1] + l1 * v1.c[1] + l2 * v2.c[1];
        v4f b = l0 * v0.c[2] + l1 * v1.c[2] + l2 * v2.c[2], a = l0 * v0.c[3] + l1 * v1.c[3] + l2 * v2.c[3];
        transpose(r, g, b, a);
        D[0] = r, D[1] = g, D[2] = b, D[3] = a;
        if (p.st.specular) {
          v4f sr = l0 * v0.s[0] + l1 * v1.s[0] + l2 * v2.s[0], sg = l0 * v0.s[1] + l1 * v1.s[1] + l2 * v2.s[1];
          v4f sb = l0 * v0.s[2] + l1 * v1.s[2] + l2 * v2.s[2], sa = {};
          transpose(sr, sg, sb, sa);
          S[0] = sr, S[1] = sg, S[2] = sb, S[3] = sa;
        }
      }
      for (int l = 0; l < lanes; l++) {
        if constexpr (!Flat) dif = D[l], spec = S[l];
        if (shown[l])
          n += fragment<Tex, Linear, Layout, Plain, true>(p, t.px0 + k + l, y, zq[l], Tex ? U[l] : 0, Tex ? V[l] : 0,
                                                           dif, spec);
        for (int i = 0; i < 3; i++) e[i] += t.A[i];
      }
    }
  }
  return n;
}

template <int Layout, bool Plain>
RowsFn rowsIn(const Prep& p) {
  bool flat = p.st.flat;
  if (!p.texels)
    return flat ? drawRows<false, false, true, Layout, Plain> : drawRows<false, false, false, Layout, Plain>;
  if (p.st.linear) return flat ? drawRows<true, true, true, Layout, Plain> : drawRows<true, true, false, Layout, Plain>;
  return flat ? drawRows<true, false, true, Layout, Plain> : drawRows<true, false, false, Layout, Plain>;
}
template <bool Plain>
RowsFn rowsPlain(const Prep& p) {
  switch (layoutOf(p.st.target->format)) {
    case kLayout565: return rowsIn<kLayout565, Plain>(p);
    case kLayout555: return rowsIn<kLayout555, Plain>(p);
    default: return rowsIn<kLayoutAny, Plain>(p);
  }
}
// Draws without blending, specular or another texture blend than modulation (most of
// them) have an inner loop without those tests.
RowsFn rowsFor(const Prep& p) {
  const D3DRasterState& st = p.st;
  bool modulated = !p.texels || (st.texBlend != D3DTBLEND_DECALALPHA && st.texBlend != D3DTBLEND_MODULATEALPHA);
  return !st.blend && !st.specular && modulated ? rowsPlain<true>(p) : rowsPlain<false>(p);
}

int gLanes = 0;
#ifndef GP25_PLAIN_LANES
bool eightLanes() {
  static const bool has = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt");
  return has && gLanes != 4;
}
#endif
// The span loop where the state allows it, else null.
RowsFn groupsFor(const Prep& p) {
  const D3DRasterState& st = p.st;
  if (st.blend && st.stipple) return nullptr;
  if (p.texels && (!p.decoded || st.texBlend == D3DTBLEND_DECALALPHA)) return nullptr;
  if (p.zbits) {
    bool sized = (p.zbytes == 2 && p.zmask == 0xFFFFu) || (p.zbytes == 4 && p.zmask == 0xFFFFFFFFu);
    if (!sized || p.zw < st.clipX1 || p.zh < st.clipY1) return nullptr;
  }
  int layout = layoutOf(st.target->format);
  if (layout == kLayoutAny) return nullptr;
  int texMode = !p.texels ? kTexNone : st.linear ? kTexLinear : kTexNearest;
  int zMode = !p.zbits ? kZNone : p.zbytes == 2 ? kZ16 : kZ32;
#ifdef GP25_PLAIN_LANES
  return spanRows4(texMode, layout, zMode, st.blend);
#else
  return (eightLanes() ? spanRows8 : spanRows4)(texMode, layout, zMode, st.blend);
#endif
}

int gThreads = 0;
// The work of a draw in pixels of one thread's time: its triangles' clipped bounding
// boxes, half of which they cover, and the set-up of each, worth about this many.
constexpr double kSetupPixels = 24;
// A worker for each this much work: waking one, and warming its caches with the
// texture and the rows it draws, costs a few per cent of it.
constexpr double kWorkPerThread = 32000;
// Triangles set up and binned to chunks at a time, by whichever thread takes them.
constexpr size_t kBlockLeast = 64, kBlockMost = 1024;
// A sample of one in sixteen triangles estimates a draw of more than this many; about
// this many of a lit draw's, which this thread takes to the screen for it, estimate it
// (taking them all there would be the work the threads are to share).
constexpr size_t kSampled = 4096, kLitSamples = 16;

// Each drawing thread's own choice of how many threads its draws take.
thread_local D3DPace tPace;

// A shared scene cuts the surface into chunks of kChunkRows rows counted from its top
// row, and its chunks into n bands, the t-th thread t's: the same rows of the target
// and the z-buffer fall to the same thread scene after scene, and stay in its caches;
// and a triangle that crosses from one chunk into the next is mostly drawn by one
// thread, which alone then reads its set-up and its vertices from whichever thread made
// them (interleaved chunks cost the room's frame 5-8% more processor time on two
// threads). The scene's clearing of the z-buffer is queued with its draws, so each
// thread clears its rows just before it draws them. Each thread does its own chunks
// first, then what is left of the others' from their last (where their owners come
// last), so one slow to come holds up no one. Chunks of 16 rows, also for many
// threads: with fewer rows a frame's triangles cross more chunks, and each is walked
// again in each.
constexpr int kChunkRows = 16;
struct Chunks {
  int count = 0;  // the scene's chunks, from its top row
  std::unique_ptr<std::atomic<bool>[]> claimed;
  int room = 0;
  void reset(int n) {
    count = n;
    if (count > room) claimed.reset(new std::atomic<bool>[size_t(count)]), room = count;
    for (int c = 0; c < count; c++) claimed[c].store(false, std::memory_order_relaxed);
  }
  // Calls f(c) for chunks 0 .. count - 1, those of thread self of n first.
  template <class F>
  void share(int self, int n, F&& f) {
    for (int k = 0; k < n; k++) {
      const int owner = (self + k) % n, lo = owner * count / n, hi = (owner + 1) * count / n;
      if (k == 0) {
        for (int c = lo; c < hi; c++)
          if (!claimed[c].exchange(true, std::memory_order_relaxed)) f(c);
      } else {
        for (int c = hi - 1; c >= lo; c--)
          if (!claimed[c].exchange(true, std::memory_order_relaxed)) f(c);
      }
    }
  }
};
// Of d3dSetRasterThreads(): a change starts each thread's schedule afresh.
uint32_t gPaceEpoch = 0;

int64_t nowNs(clockid_t clock) {
  timespec t;
  clock_gettime(clock, &t);
  return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// Set by d3dSetRasterThreads(), else by GP25_RASTER_THREADS (0 or 1: one thread),
// else as many as the processor has.
int threadsAllowed() {
  static const int fromEnv = [] {
    const char* env = std::getenv("GP25_RASTER_THREADS");
    if (!env || !*env) return int(std::thread::hardware_concurrency());
    return std::atoi(env);
  }();
  int n = gThreads > 0 ? gThreads : fromEnv;
  return std::clamp(n, 1, kD3DMaxWorkers);
}

}  // namespace

void d3dSetRasterThreads(int n) {
  d3dRasterFlush();
  gThreads = std::max(0, n);
  gPaceEpoch++;
}
void d3dSetRasterLanes(int n) { gLanes = n; }

namespace {
D3DRasterObserver gObserver = nullptr;
}
void d3dSetRasterObserver(D3DRasterObserver f) { gObserver = f; }

namespace {

// Copies row (bytes long) to byte from of rows y0 .. y1 - 1 of s.
void fillRows(DDSurface& s, size_t from, const uint8_t* row, size_t bytes, int y0, int y1) {
  for (int y = y0; y < y1; y++) std::memcpy(s.row(y) + from, row, bytes);
}

// Rows y0 .. y1 - 1 of a surface, from byte from on, each set to row.
struct Fill {
  DDSurfaceRef s;  // kept while the fill is queued
  size_t from = 0;
  std::vector<uint8_t> row;
  int y0 = 0, y1 = 0;
  // Its rows from yFrom to yTo.
  void rows(int yFrom, int yTo) const {
    fillRows(*s, from, row.data(), row.size(), std::max(y0, yFrom), std::min(y1 - 1, yTo) + 1);
  }
};

// A queued lit triangle list: copies of its vertices, its indices and its view.
struct LitDraw {
  D3DLitView view{};
  std::vector<D3DLVertex> v;
  std::vector<uint16_t> idx;  // empty: in order
  size_t triangles = 0;
  // Its triangles from .. to - 1 on the screen, appended to out.
  void onScreen(size_t from, size_t to, std::vector<D3DScreenVertex>& out) const {
    d3dLitTriangles(view, v.data(), int(v.size()), idx.empty() ? nullptr : idx.data(), from, to, out);
  }
};

// A draw handed to the threads: its prepared state and loops, its triangles (on the
// screen, or lit ones to be taken there), and the pixels it wrote; or a fill (fill set,
// no triangles) in its place among the draws.
struct Work {
  const Prep* p;
  RowsFn slow, fast;
  const D3DScreenVertex* v;  // null for lit ones
  size_t triangles;
  uint64_t drawn;
  const Fill* fill = nullptr;
  const LitDraw* lit = nullptr;
};

// The work of a triangle on the screen in pixels of one thread's time: its clipped
// bounding box, half of which it covers, and its set-up.
double triangleWork(const D3DRasterState& st, const D3DScreenVertex* c) {
  float x0 = std::max(float(st.clipX0), std::min({c[0].x, c[1].x, c[2].x}));
  float x1 = std::min(float(st.clipX1), std::max({c[0].x, c[1].x, c[2].x}));
  float y0 = std::max(float(st.clipY0), std::min({c[0].y, c[1].y, c[2].y}));
  float y1 = std::min(float(st.clipY1), std::max({c[0].y, c[1].y, c[2].y}));
  double work = kSetupPixels;
  if (x1 > x0 && y1 > y0) work += 0.5 * double(x1 - x0 + 1) * double(y1 - y0 + 1);
  return work;
}
inline uint64_t drawRowsOf(const Work& w, const Setup& t, int yFrom, int yTo) {
  return (w.fast && t.exact ? w.fast : w.slow)(*w.p, t, yFrom, yTo);
}

// A triangle set up for a shared scene: the draw it belongs to and the chunks of rows
// it reaches.
struct Binned : Setup {
  uint32_t draw;
  int c0, c1;
};
// A block of a shared scene's triangles, set up: first[c] .. first[c + 1] index the
// entries of order that are chunk c's, each the place of a triangle in set. Its
// triangles are runs of its draws', those of lit draws taken to the screen into lit.
struct Bin {
  struct Run {
    size_t draw;
    const D3DScreenVertex* v;  // null: lit's from vertex at on
    size_t at, triangles;
  };
  std::vector<Run> runs;
  std::vector<D3DScreenVertex> lit;
  std::vector<Binned> set;
  std::vector<uint32_t> first, order, at;
};

// Draws the draws in their order, shared by as many threads (of allowed) as their
// work is worth: one hand-off for all of them, their triangles binned together, so a
// scene of many small draws wakes the workers once.
void drawShared(Work* w, size_t draws, int allowed) {
  D3DPace& pace = tPace;
  thread_local uint32_t epoch = 0;
  if (epoch != gPaceEpoch) d3dPaceRestart(pace), epoch = gPaceEpoch;
  const int64_t start = nowNs(CLOCK_MONOTONIC);
  const double between = pace.lastEnd ? double(start - pace.lastEnd) : 0;
  struct Ended {
    int64_t& at;
    ~Ended() { at = nowNs(CLOCK_MONOTONIC); }
  } ended{pace.lastEnd};
  // Each triangle drawn as soon as it is set up, while its vertices are at hand.
  auto alone = [&] {
    for (size_t d = 0; d < draws; d++) {
      if (w[d].fill) {
        w[d].fill->rows(INT_MIN, INT_MAX);
        continue;
      }
      const D3DScreenVertex* v = w[d].v;
      size_t triangles = w[d].triangles;
      if (const LitDraw* lit = w[d].lit) {
        thread_local std::vector<D3DScreenVertex> screen;
        screen.clear();
        lit->onScreen(0, triangles, screen);
        v = screen.data(), triangles = screen.size() / 3;
      }
      uint64_t n = 0;
      for (size_t i = 0; i < triangles; i++) {
        const D3DScreenVertex* c = &v[3 * i];
        Setup t;
        if (setUp(*w[d].p, c, c + 1, c + 2, t)) n += drawRowsOf(w[d], t, t.py0, t.py1);
      }
      w[d].drawn += n;
    }
  };
  size_t triangles = 0;
  for (size_t d = 0; d < draws; d++) triangles += w[d].triangles;
  if (allowed == 1 || triangles < 2) return alone();
  // The work from the vertices alone, of every triangle or of a sample of a large or a
  // lit draw (the estimate is made on this thread before any worker is woken).
  double work = 0;
  int clipY0 = INT_MAX, clipY1 = INT_MIN;
  for (size_t d = 0; d < draws; d++) {
    if (const Fill* f = w[d].fill) {
      // A row of pixels filled is about as much work as a pixel drawn.
      clipY0 = std::min(clipY0, f->y0), clipY1 = std::max(clipY1, f->y1);
      work += double(f->y1 - f->y0);
      continue;
    }
    const D3DRasterState& st = w[d].p->st;
    clipY0 = std::min(clipY0, st.clipY0), clipY1 = std::max(clipY1, st.clipY1);
    const LitDraw* lit = w[d].lit;
    const size_t sample = lit ? std::max<size_t>(1, w[d].triangles / kLitSamples) : w[d].triangles > kSampled ? 16 : 1;
    double part = 0;
    for (size_t i = 0; i < w[d].triangles; i += sample) {
      if (!lit) {
        part += triangleWork(st, &w[d].v[3 * i]);
        continue;
      }
      // A lit triangle's taking to the screen is about another set-up's work.
      thread_local std::vector<D3DScreenVertex> pieces;
      pieces.clear();
      lit->onScreen(i, i + 1, pieces);
      part += kSetupPixels;
      for (size_t k = 0; k < pieces.size(); k += 3) part += triangleWork(st, &pieces[k]);
    }
    work += part * double(sample);
  }
  // Each thread takes a few chunks of rows, so that one slow to come or slowed by
  // the machine leaves little for the others to wait for.
  const int clipRows = clipY1 - clipY0;
  int n = int(std::min(work / kWorkPerThread, double(std::min(allowed, clipRows / 4))));
  if (n <= 1) return alone();
  n = d3dPaceThreads(pace, n, work, between);
  // The draw's cost is the whole process's processor time meanwhile: besides the
  // threads' parts it holds the waking of the workers, which a virtual machine charges
  // dearly.
  const int64_t spent = nowNs(CLOCK_PROCESS_CPUTIME_ID);
  auto paced = [&](double together) {
    d3dPaceDrawn(pace, double(nowNs(CLOCK_PROCESS_CPUTIME_ID) - spent), between + double(nowNs(CLOCK_MONOTONIC) - start), work, together);
  };
  if (n <= 1) {
    alone();
    return paced(1);
  }
  const int chunkRows = kChunkRows, top = clipY0 / chunkRows * chunkRows;
  const int chunks = (clipY1 - 1) / chunkRows - top / chunkRows + 1;
  // Blocks small enough that every thread sets up a few of them, large enough that a
  // chunk's walk over their bins stays short.
  const size_t block = std::clamp<size_t>(triangles / (4 * size_t(n)), kBlockLeast, kBlockMost);
  const size_t blocks = (triangles + block - 1) / block;
  // Kept from hand-off to hand-off (a frame's would allocate them afresh); named
  // through references, as the workers must see this thread's copies. Triangles are
  // counted through all the draws, draw d's from starts[d]. Block b's set-up
  // triangles are bins[b].set, those for chunk c in their order
  // bins[b].order[bins[b].first[c] .. bins[b].first[c + 1]).
  struct Scratch {
    std::vector<size_t> starts;
    std::vector<Bin> bins;
    Chunks chunks;
    std::vector<std::atomic<uint32_t>> ready;  // of each block: binned
  };
  thread_local Scratch scratch;
  std::vector<size_t>& starts = scratch.starts;
  std::vector<Bin>& bins = scratch.bins;
  starts.assign(draws + 1, 0);
  for (size_t d = 0; d < draws; d++) starts[d + 1] = starts[d] + w[d].triangles;
  if (bins.size() < blocks) bins.resize(blocks);
  // The draw of the triangles from i on: past the draws before it (and the empty ones).
  auto drawAt = [&](size_t i) { return size_t(std::upper_bound(starts.begin(), starts.end(), i) - starts.begin()) - 1; };
  // Each triangle of a block set up once, for every chunk of rows it reaches; those
  // the set-up turns away (off the clip, turned away, flat) are left out.
  auto bin = [&](size_t b) {
    const size_t from = b * block, to = std::min(triangles, from + block);
    Bin& out = bins[b];
    // The block's lit triangles first taken to the screen, in their order (the set-ups
    // point into lit, which grows meanwhile).
    out.runs.clear(), out.lit.clear();
    size_t most = 0;
    for (size_t i = from, d = drawAt(from); i < to; d++) {
      const size_t end = std::min(to, starts[d + 1]);
      if (end <= i) continue;
      Bin::Run r{d, w[d].v ? w[d].v + 3 * (i - starts[d]) : nullptr, out.lit.size(), end - i};
      if (const LitDraw* lit = w[d].lit) {
        lit->onScreen(i - starts[d], end - starts[d], out.lit);
        r.triangles = (out.lit.size() - r.at) / 3;
      }
      out.runs.push_back(r);
      most += r.triangles;
      i = end;
    }
    out.set.resize(most);
    out.first.assign(size_t(chunks) + 1, 0);
    uint32_t kept = 0;
    for (const Bin::Run& r : out.runs) {
      const D3DScreenVertex* v = r.v ? r.v : out.lit.data() + r.at;
      for (size_t i = 0; i < r.triangles; i++) {
        const D3DScreenVertex* c = &v[3 * i];
        Binned& t = out.set[kept];
        if (!setUp(*w[r.draw].p, c, c + 1, c + 2, t)) continue;
        t.draw = uint32_t(r.draw);
        t.c0 = (t.py0 - top) / chunkRows, t.c1 = (t.py1 - top) / chunkRows;
        for (int k = t.c0; k <= t.c1; k++) out.first[size_t(k) + 1]++;
        kept++;
      }
    }
    for (int k = 0; k < chunks; k++) out.first[size_t(k) + 1] += out.first[size_t(k)];
    out.order.resize(out.first[size_t(chunks)]);
    out.at.assign(out.first.begin(), out.first.end() - 1);
    for (uint32_t j = 0; j < kept; j++)
      for (int k = out.set[j].c0; k <= out.set[j].c1; k++) out.order[out.at[size_t(k)]++] = j;
  };
  // Every thread sets up and bins blocks while there are some, then draws chunks: each
  // chunk whole by one thread, its triangles in their order, from the set-ups of
  // whichever thread made them. A chunk waits at each block only until that block is
  // binned, so the threads done with setting up draw while the last blocks are set up,
  // and none waits for the slowest thread's wake to pass a barrier.
  std::atomic<size_t> nextBlock{0};
  if (scratch.ready.size() < blocks) scratch.ready = std::vector<std::atomic<uint32_t>>(blocks);
  std::atomic<uint32_t>* ready = scratch.ready.data();
  for (size_t b = 0; b < blocks; b++) ready[b].store(0, std::memory_order_relaxed);
  std::atomic<int64_t> busy{0};  // the threads' processor time, ns
  Chunks& shares = scratch.chunks;
  shares.reset(chunks);
  std::function<void(int)> job = [&](int self) {
    const int64_t began = nowNs(CLOCK_THREAD_CPUTIME_ID);
    for (size_t b; (b = nextBlock.fetch_add(1)) < blocks;) {
      bin(b);
      ready[b].store(1, std::memory_order_release);
      ready[b].notify_all();
    }
    thread_local std::vector<uint64_t> count;
    count.assign(draws, 0);
    shares.share(self, n, [&](int c) {
      const int y0 = top + c * chunkRows, y1 = y0 + chunkRows - 1;
      // The loops clip the rows to the chunk's and the draw's own. The fills before a
      // triangle's draw (those from passed on) are made before it, the rest at the end.
      size_t passed = 0;
      auto fillUpTo = [&](size_t d) {
        for (; passed < d; passed++)
          if (w[passed].fill) w[passed].fill->rows(y0, y1);
      };
      for (size_t b = 0; b < blocks; b++) {
        while (!ready[b].load(std::memory_order_acquire)) ready[b].wait(0, std::memory_order_acquire);
        const Bin& in = bins[b];
        for (uint32_t j = in.first[size_t(c)]; j < in.first[size_t(c) + 1]; j++) {
          const Binned& t = in.set[in.order[j]];
          fillUpTo(t.draw);
          count[t.draw] += drawRowsOf(w[t.draw], t, y0, y1);
        }
      }
      fillUpTo(draws);
    });
    for (size_t d = 0; d < draws; d++)
      if (count[d]) std::atomic_ref<uint64_t>(w[d].drawn).fetch_add(count[d], std::memory_order_relaxed);
    busy.fetch_add(nowNs(CLOCK_THREAD_CPUTIME_ID) - began, std::memory_order_relaxed);
  };
  // With how many times one thread's speed the threads drew together.
  const int64_t began = nowNs(CLOCK_MONOTONIC);
  d3dWorkersRun(n, job);
  paced(double(busy.load()) / double(std::max<int64_t>(1, nowNs(CLOCK_MONOTONIC) - began)));
}

// The draws and fills queued on this thread, kept with their triangles' buffers from
// scene to scene.
struct Queued {
  std::unique_ptr<Prep> prep;  // null for a fill
  RowsFn slow = nullptr, fast = nullptr;
  std::vector<D3DScreenVertex> v;
  bool isLit = false;  // its triangles those of lit, not v
  LitDraw lit;
  uint64_t* drawn = nullptr;
  Fill fill;
};
struct Queue {
  std::vector<Queued> draws;
  size_t used = 0;
  std::vector<Work> work;
};
thread_local Queue tQueue;

// The queue's next entry (its buffers kept from an earlier scene).
Queued& nextQueued() {
  Queue& q = tQueue;
  if (q.used == q.draws.size()) q.draws.emplace_back();
  return q.draws[q.used++];
}

void hookPendingDraws();
// The queue's next entry for a draw in state st, prepared, keeping what it reads of the
// texture, to add its pixels to *drawn.
Queued& queueDraw(const D3DRasterState& st, uint64_t* drawn) {
  hookPendingDraws();
  Queued& e = nextQueued();
  e.prep = std::make_unique<Prep>();
  prepare(*e.prep, st, true);
  e.slow = rowsFor(*e.prep), e.fast = groupsFor(*e.prep);
  e.drawn = drawn;
  e.isLit = false;
  return e;
}

}  // namespace

uint64_t d3dRasterTriangles(const D3DRasterState& st, const D3DScreenVertex* v, size_t triangles) {
  d3dRasterFlush();  // after what was queued before it (a z-buffer cleared before a scene)
  if (gObserver && triangles) gObserver(st, v, triangles);
  Prep p;
  prepare(p, st);
  Work w{&p, rowsFor(p), groupsFor(p), v, triangles, 0};
  drawShared(&w, 1, threadsAllowed());
  return w.drawn;
}

namespace {
// The target or the z-buffer of a queued draw about to be read or written outside the
// device (any surface when s is null): what is queued is drawn first.
void drawQueuedFor(const DDSurface* s) {
  Queue& q = tQueue;
  for (size_t d = 0; d < q.used; d++) {
    const Queued& e = q.draws[d];
    if (!s || (e.prep ? e.prep->st.target == s || e.prep->st.zbuffer == s : e.fill.s.get() == s))
      return d3dRasterFlush();
  }
}

void hookPendingDraws() {
  static const bool hooked = (ddSetPendingDraws(drawQueuedFor), true);
  (void)hooked;
}
}  // namespace

void d3dRasterQueue(const D3DRasterState& st, std::vector<D3DScreenVertex>& tris, uint64_t* drawn) {
  const size_t triangles = tris.size() / 3;
  if (!triangles) return;
  hookPendingDraws();
  if (threadsAllowed() == 1) {
    *drawn += d3dRasterTriangles(st, tris.data(), triangles);
    tris.clear();
    return;
  }
  if (gObserver) gObserver(st, tris.data(), triangles);
  Queued& e = queueDraw(st, drawn);
  e.v.swap(tris);
  tris.clear();
}

void d3dRasterQueueLit(const D3DRasterState& st, const D3DLitView& view, const D3DLVertex* v, int count,
                       const uint16_t* idx, int idxCount, uint64_t* drawn) {
  const size_t triangles = size_t(idx ? idxCount : count) / 3;
  if (!triangles) return;
  if (threadsAllowed() == 1 || gObserver) {
    thread_local std::vector<D3DScreenVertex> tris;
    tris.clear();
    d3dLitTriangles(view, v, count, idx, 0, triangles, tris);
    return d3dRasterQueue(st, tris, drawn);
  }
  Queued& e = queueDraw(st, drawn);
  e.isLit = true;
  e.lit.view = view, e.lit.triangles = triangles;
  e.lit.v.assign(v, v + count);
  if (idx)
    e.lit.idx.assign(idx, idx + 3 * triangles);
  else
    e.lit.idx.clear();
}

void d3dRasterFlush() {
  Queue& q = tQueue;
  if (!q.used) return;
  q.work.clear();
  for (size_t d = 0; d < q.used; d++) {
    Queued& e = q.draws[d];
    if (e.isLit)
      q.work.push_back({e.prep.get(), e.slow, e.fast, nullptr, e.lit.triangles, 0, nullptr, &e.lit});
    else
      q.work.push_back({e.prep.get(), e.slow, e.fast, e.v.data(), e.v.size() / 3, 0, e.prep ? nullptr : &e.fill});
  }
  drawShared(q.work.data(), q.used, threadsAllowed());
  for (size_t d = 0; d < q.used; d++) {
    Queued& e = q.draws[d];
    if (e.drawn) *e.drawn += q.work[d].drawn;
    e.prep.reset();  // and with it the texture it kept
    e.v.clear();
    e.fill.s.reset();
  }
  q.used = 0;
}

void d3dRasterFillRows(const DDSurfaceRef& s, size_t from, size_t bytes, int y0, int y1, const uint8_t* row) {
  if (!s) return;
  // Within the surface's rows: a row's fill never reaches the next (another thread's).
  y0 = std::max(y0, 0), y1 = std::min(y1, s->height);
  if (from >= size_t(s->pitch)) return;
  bytes = std::min(bytes, size_t(s->pitch) - from);
  if (y0 >= y1 || !bytes) return;
  if (threadsAllowed() == 1) return fillRows(*s, from, row, bytes, y0, y1);
  hookPendingDraws();
  Queued& e = nextQueued();
  e.prep.reset(), e.v.clear(), e.drawn = nullptr, e.isLit = false;
  e.fill.s = s, e.fill.from = from, e.fill.y0 = y0, e.fill.y1 = y1;
  e.fill.row.assign(row, row + bytes);
}

uint64_t d3dRasterLine(const D3DRasterState& st, const D3DScreenVertex& a, const D3DScreenVertex& b) {
  d3dRasterFlush();  // after what was queued before it
  for (const D3DScreenVertex* v : {&a, &b})
    if (!(std::fabs(v->x) < kMaxCoord && std::fabs(v->y) < kMaxCoord)) return 0;
  Prep p;
  prepare(p, st);
  FragmentFn frag = fragmentFor(p);
  float dx = b.x - a.x, dy = b.y - a.y;
  bool xMajor = std::fabs(dx) >= std::fabs(dy);
  float from = xMajor ? a.x : a.y, span = xMajor ? dx : dy;
  int i0 = int(std::floor(from + 0.5f)), i1 = int(std::floor(from + span + 0.5f));
  if (i0 == i1) return 0;
  int step = i1 > i0 ? 1 : -1;
  uint64_t n = 0;
  for (int i = i0; i != i1; i += step) {
    float t = std::clamp((float(i) - from) / span, 0.0f, 1.0f);
    D3DScreenVertex q = d3dLerp(a, b, t);
    int x = xMajor ? i : int(std::floor(q.x + 0.5f));
    int y = xMajor ? int(std::floor(q.y + 0.5f)) : i;
    if (x < st.clipX0 || y < st.clipY0 || x >= st.clipX1 || y >= st.clipY1) continue;
    // Texture coordinates perspective-correct along the line.
    float w = a.rhw + (b.rhw - a.rhw) * t;
    float u = (a.u * a.rhw + (b.u * b.rhw - a.u * a.rhw) * t) / w;
    float tv = (a.v * a.rhw + (b.v * b.rhw - a.v * a.rhw) * t) / w;
    const float* c = st.flat ? a.c : q.c;
    const float* sp = st.flat ? a.s : q.s;
    n += frag(p, x, y, p.zbits ? zUnits(p, q.z) : 0, u, tv, v4f{c[0], c[1], c[2], c[3]}, v4f{sp[0], sp[1], sp[2], 0});
  }
  return n;
}

}  // namespace plat
