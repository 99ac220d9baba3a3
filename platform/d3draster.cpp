#include "platform/d3draster.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <array>
#include <memory>
#include <thread>
#include <time.h>
#include <vector>

#include <immintrin.h>

#include "platform/d3d.h"

namespace plat {

namespace {

typedef float v4f __attribute__((vector_size(16)));
typedef int32_t v4i __attribute__((vector_size(16)));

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

Decoded& decodedTexels(const DDSurface& t, const v4f* table) {
  static Decoded cache[4];
  static uint64_t clock = 0;
  std::vector<PaletteEntry> pal;
  if (t.format.palettized && t.palette) pal.assign(t.palette->entries, t.palette->entries + t.palette->count);
  Decoded* slot = &cache[0];
  for (Decoded& d : cache) {
    bool same = d.surface == &t && d.width == t.width && d.height == t.height && d.pitch == t.pitch &&
                d.format.red == t.format.red && d.format.green == t.format.green && d.format.blue == t.format.blue &&
                d.format.alpha == t.format.alpha && d.format.palettized == t.format.palettized;
    if (same && d.bytes == t.pixels && d.palette.size() == pal.size() &&
        std::equal(pal.begin(), pal.end(), d.palette.begin(), [](const PaletteEntry& a, const PaletteEntry& b) {
          return a.red == b.red && a.green == b.green && a.blue == b.blue;
        })) {
      d.used = ++clock;
      return d;
    }
    if (d.used < slot->used) slot = &d;
  }
  slot->surface = &t, slot->format = t.format, slot->width = t.width, slot->height = t.height, slot->pitch = t.pitch;
  slot->bytes = t.pixels, slot->palette = pal, slot->used = ++clock, slot->hasKeyedOut = false;
  size_t stride = size_t(t.width) + 1;
  slot->texels.resize(stride * (size_t(t.height) + 1));
  slot->raw.resize(slot->texels.size());
  for (int y = 0; y <= t.height; y++) {
    const uint8_t* row = t.pixels.data() + size_t(y % t.height) * size_t(t.pitch);
    for (int x = 0; x <= t.width; x++) {
      int sx = x % t.width;
      uint32_t raw = t.format.palettized ? row[sx] : uint32_t(row[2 * sx]) | uint32_t(row[2 * sx + 1]) << 8;
      slot->texels[size_t(y) * stride + size_t(x)] = table[raw];
      slot->raw[size_t(y) * stride + size_t(x)] = uint16_t(raw);
    }
  }
  return *slot;
}

constexpr uint8_t kBayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};

// What the pixel stage reads: a small copy of it on the drawing thread's stack stays
// in registers, where the pixel writes (bytes, which may alias anything) would have
// the compiler read the state again from memory after each one.
struct Hot {
  D3DRasterState st;
  uint8_t* pixels = nullptr;  // the target's
  size_t pitch = 0;
  const float* wide[3] = {};  // the target's channels widened, by value
  int shift[3] = {}, drop[3] = {};  // drop: bits of an 8-bit channel the target does not keep
  uint32_t mask[3] = {};
  uint8_t* zbits = nullptr;
  int zpitch = 0, zbytes = 0, zw = 0, zh = 0;
  uint32_t zmask = 0;
  // The texture.
  const uint8_t* texels = nullptr;
  int tpitch = 0, wmask = 0, hmask = 0;
  float W = 0, H = 0;
  bool palettized = false, texAlpha = false, keyed = false;
  uint32_t key = 0;
  const v4f* table = nullptr;     // by raw texel value
  const v4f* decoded = nullptr;   // or by position: y * stride + x
  const uint16_t* raw = nullptr;  // the decoded texels' raw values
  int stride = 0;
};
// The render state of a draw call with its tables.
struct Prep : Hot {
  Channel out[3];
  std::unique_ptr<v4f[]> palette;
};

void prepare(Prep& p, const D3DRasterState& st) {
  p.st = st;
  const PixelFormat& f = st.target->format;
  p.pixels = st.target->pixels.data(), p.pitch = size_t(st.target->pitch);
  p.out[0] = channelOf(f.red), p.out[1] = channelOf(f.green), p.out[2] = channelOf(f.blue);
  for (int i = 0; i < 3; i++) {
    p.wide[i] = p.out[i].wide, p.shift[i] = p.out[i].shift, p.mask[i] = p.out[i].mask;
    p.drop[i] = 8 - p.out[i].bits;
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
      Decoded& d = decodedTexels(*t, p.table);
      p.decoded = d.texels.data(), p.raw = d.raw.data(), p.stride = t->width + 1;
      // The nearest texel is drawn only when it is not the key: it may as well say so.
      if (p.keyed && !st.linear) p.decoded = keyedOut(d, p.key);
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

// Target layouts with an inner loop of their own; any other packs by its masks.
constexpr int kLayout565 = 1, kLayout555 = 2, kLayoutAny = 0;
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
    // floor of the four at once: truncated, one less where that went up (but not past
    // the value that stands for out of range).
    v4f f = {uw, vh, fu, fv};
    __m128i t = _mm_cvttps_epi32(f);
    __m128i up = _mm_castps_si128(_mm_cmpgt_ps(_mm_cvtepi32_ps(t), f));
    up = _mm_andnot_si128(_mm_cmpeq_epi32(t, _mm_set1_epi32(INT32_MIN)), up);
    alignas(16) int32_t fl[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(fl), _mm_add_epi32(t, up));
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
    uint32_t old = uint32_t(px[0]) | uint32_t(px[1]) << 8;
    float a = c[3] / 255.0f;
    float fs = factor(st.srcBlend, a), fd = factor(st.destBlend, a);
    v4f back = {p.wide[0][(old >> p.shift[0]) & p.mask[0]], p.wide[1][(old >> p.shift[1]) & p.mask[1]],
                p.wide[2][(old >> p.shift[2]) & p.mask[2]], 0};
    c = c * fs + back * fd;
    c = c < top ? c : top;
  }
  // int(v + 0.5f) clamped to 0..255 in each lane: truncated, then saturated to 16 and
  // to 8 bits.
  __m128i q = _mm_cvttps_epi32(c + 0.5f);
  q = _mm_packus_epi16(_mm_packs_epi32(q, q), q);
  uint32_t b = uint32_t(_mm_cvtsi128_si32(q));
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

// A triangle set up for drawing: its vertices wound clockwise, the edge functions at
// the bounding box's top-left pixel and their steps, the depth plane.
struct Setup {
  const D3DScreenVertex* v[3];
  int px0, px1, py0, py1;
  int64_t A[3], B[3], C0[3];
  double rA[3];  // 1 / |A|
  float inv;
  // The depth across the triangle in z-buffer units from the first corner's depth and
  // the other two corners' weights (their edge functions over the area). Corners of
  // one depth give exactly that depth, and along an edge the depth follows its ends.
  double z0, za, zb, ztop;
  // Every edge value of the pixels visited fits a double's integers, so the values can
  // be stepped in doubles and give the same weights and depths.
  bool exact;
  uint32_t zAt(int64_t w1, int64_t w2) const {
    double z = std::clamp(z0 + double(w1) * za + double(w2) * zb, 0.0, ztop) + 0.5;
    // Through a signed integer: z is below 2^32, and that conversion is one instruction.
    return uint32_t(int64_t(z));
  }
};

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

// floor(n / d) for n >= 0, d > 0, or cap + 1 where it is larger: a double estimate
// corrected by exact products (both below 2^62 while cap is the width of a clip),
// several times quicker than an integer division.
inline int64_t floorDiv(int64_t n, int64_t d, double rd, int64_t cap) {
  int64_t q = int64_t(std::min(double(n) * rd, double(cap + 1)));
  while (q > 0 && q * d > n) q--;
  while (q <= cap && (q + 1) * d <= n) q++;
  return q;
}

// The span of row y inside the triangle as offsets from px0, from the row's edge
// values; false when the row is empty.
__attribute__((always_inline)) inline bool span(const Setup& t, const int64_t* e, int& lo, int& hi) {
  int64_t l = 0, h = t.px1 - t.px0;
  for (int i = 0; i < 3; i++) {
    int64_t a = t.A[i];
    if (a == 0) {
      if (e[i] < 0) return false;
    } else if (a > 0) {
      // The first pixel where e + a * l >= 0: ceil(-e / a).
      if (e[i] < 0) l = std::max(l, floorDiv(-e[i] - 1, a, t.rA[i], h) + 1);
    } else {
      if (e[i] < 0) return false;
      h = std::min(h, floorDiv(e[i], -a, t.rA[i], h));
    }
    if (l > h) return false;
  }
  lo = int(l), hi = int(h);
  return true;
}

// An edge function at four pixels in a row, each value rounded to float.
inline v4f lanes4(int64_t e, int64_t step) {
  return _mm_set_ps(float(e + 3 * step), float(e + 2 * step), float(e + step), float(e));
}

// The rows of one triangle from yFrom to yTo, four pixels of a span at a time.
template <bool Tex, bool Linear, bool Flat, int Layout, bool Plain>
uint64_t drawRows(const Prep& prep, const Setup& t, int yFrom, int yTo) {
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
          zq[l] = t.zAt(e[2] + t.A[2] * l, e[0] + t.A[0] * l);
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
        __m128 r = l0 * v0.c[0] + l1 * v1.c[0] + l2 * v2.c[0], g = l0 * v0.c[1] + l1 * v1.c[1] + l2 * v2.c[1];
        __m128 b = l0 * v0.c[2] + l1 * v1.c[2] + l2 * v2.c[2], a = l0 * v0.c[3] + l1 * v1.c[3] + l2 * v2.c[3];
        _MM_TRANSPOSE4_PS(r, g, b, a);
        D[0] = r, D[1] = g, D[2] = b, D[3] = a;
        if (p.st.specular) {
          __m128 sr = l0 * v0.s[0] + l1 * v1.s[0] + l2 * v2.s[0], sg = l0 * v0.s[1] + l1 * v1.s[1] + l2 * v2.s[1];
          __m128 sb = l0 * v0.s[2] + l1 * v1.s[2] + l2 * v2.s[2], sa = _mm_setzero_ps();
          _MM_TRANSPOSE4_PS(sr, sg, sb, sa);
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

// Four pixels of a span side by side: each value of the rules in one lane per pixel,
// the same operations in the same order as fragment(), so the pixels come out the
// same (drawGroups8 below is this loop eight pixels wide, line for line). For the common states (a 5-6-5 or 5-5-5 target, a 16- or 32-bit z-buffer
// covering the clip or none, a small texture modulated or none, blending without
// stipple) and triangles whose edge values fit a double's integers; the rest is drawn
// by drawRows.
constexpr int kTexNone = 0, kTexNearest = 1, kTexLinear = 2;
constexpr int kZNone = 0, kZ16 = 2, kZ32 = 4;

inline v4f lanesOf(__m128d lo, __m128d hi) { return _mm_movelh_ps(_mm_cvtpd_ps(lo), _mm_cvtpd_ps(hi)); }

// The span of row y and the edge values at its first pixel; false when it is empty.
__attribute__((always_inline)) inline bool rowStart(const Setup& t, int y, int& lo, int& hi, double* es) {
  int64_t e[3];
  for (int i = 0; i < 3; i++) e[i] = t.C0[i] + t.B[i] * (y - t.py0);
  if (!span(t, e, lo, hi)) return false;
  for (int i = 0; i < 3; i++) es[i] = double(e[i] + t.A[i] * lo);
  return true;
}

// floor() of four floats, as fragment() works it out.
inline __m128i floor4(__m128 f) {
  __m128i t = _mm_cvttps_epi32(f);
  __m128i up = _mm_castps_si128(_mm_cmpgt_ps(_mm_cvtepi32_ps(t), f));
  up = _mm_andnot_si128(_mm_cmpeq_epi32(t, _mm_set1_epi32(INT32_MIN)), up);
  return _mm_add_epi32(t, up);
}

// y * stride + x of four texels (both below 2^15, the product below 2^16).
inline __m128i texelIndex(__m128i x, __m128i y, __m128i wmask, __m128i hmask, __m128i stride) {
  return _mm_add_epi32(_mm_mullo_epi16(_mm_and_si128(y, hmask), stride), _mm_and_si128(x, wmask));
}

// The four 32-bit lanes' low halves in the low 64 bits.
inline __m128i low16(__m128i v) {
  v = _mm_shufflelo_epi16(v, _MM_SHUFFLE(3, 3, 2, 0));
  v = _mm_shufflehi_epi16(v, _MM_SHUFFLE(3, 3, 2, 0));
  return _mm_shuffle_epi32(v, _MM_SHUFFLE(3, 3, 2, 0));
}

template <int L>
inline v4f filtered(const v4f* at, int stride, __m128 ax, __m128 ay) {
  v4f x = _mm_shuffle_ps(ax, ax, _MM_SHUFFLE(L, L, L, L)), y = _mm_shuffle_ps(ay, ay, _MM_SHUFFLE(L, L, L, L));
  v4f c00 = at[0], c10 = at[1], c01 = at[stride], c11 = at[stride + 1];
  v4f top = c00 + (c10 - c00) * x, bottom = c01 + (c11 - c01) * x;
  return top + (bottom - top) * y;
}

// A channel of 16-bit pixels widened to 8 bits by repeating its top bits, as floats.
inline __m128 widened(__m128i px, int shift, int bits) {
  __m128i v = _mm_and_si128(_mm_srli_epi32(px, shift), _mm_set1_epi32((1 << bits) - 1));
  return _mm_cvtepi32_ps(_mm_or_si128(_mm_slli_epi32(v, 8 - bits), _mm_srli_epi32(v, 2 * bits - 8)));
}

// Four 16- or 32-bit values at p: all at once where the row has room for four (the
// lanes past the span are not used), else those of the span one by one.
template <int Bytes>
inline __m128i load4(const uint8_t* p, bool room, int lanes) {
  if (room) return Bytes == 2 ? _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p))
                              : _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  alignas(16) uint8_t b[16] = {};
  std::memcpy(b, p, size_t(lanes) * Bytes);
  return _mm_load_si128(reinterpret_cast<const __m128i*>(b));
}
// The lanes of v under mask (16-bit lanes for Bytes 2, 32-bit for 4; bits: one a lane)
// written to p. With room for four the others are written back as they were: the row
// belongs to this thread.
template <int Bytes>
inline void store4(uint8_t* p, __m128i v, __m128i mask, int bits, bool room) {
  if (room) {
    if (bits != 0xF) v = _mm_or_si128(_mm_and_si128(mask, v), _mm_andnot_si128(mask, load4<Bytes>(p, true, 4)));
    if (Bytes == 2)
      _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v);
    else
      _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
    return;
  }
  alignas(16) uint8_t b[16];
  _mm_store_si128(reinterpret_cast<__m128i*>(b), v);
  for (int l = 0; l < 4; l++)
    if (bits >> l & 1) std::memcpy(p + l * Bytes, b + l * Bytes, Bytes);
}

constexpr uint8_t kLaneCount[16] = {0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4};

template <int TexMode, int Layout, int ZMode, bool Blend>
uint64_t drawGroups(const Prep& prep, const Setup& t, int yFrom, int yTo) {
  const Hot p = prep;
  const D3DRasterState& st = p.st;
  const float inv = t.inv;
  const bool flat = st.flat, specular = st.specular, zTest = st.zTest, zWrite = st.zWrite;
  const bool keyed = TexMode != kTexNone && p.keyed;
  const bool texAlpha = p.texAlpha, alphaModulated = st.texBlend == D3DTBLEND_MODULATEALPHA;
  const __m128d z0 = _mm_set1_pd(t.z0), za = _mm_set1_pd(t.za), zb = _mm_set1_pd(t.zb);
  const __m128d ztop = _mm_set1_pd(t.ztop), half = _mm_set1_pd(0.5);
  const __m128i wmask = _mm_set1_epi32(p.wmask), hmask = _mm_set1_epi32(p.hmask);
  const __m128i stride = _mm_set1_epi32(p.stride), key = _mm_set1_epi32(int32_t(p.key));
  const __m128i sign = _mm_set1_epi32(INT32_MIN);
  const __m128 top = _mm_set1_ps(255.0f), unit = _mm_set1_ps(1.0f);
  const __m128i firstLanes[5] = {_mm_setzero_si128(), _mm_set_epi32(0, 0, 0, -1), _mm_set_epi32(0, 0, -1, -1),
                                 _mm_set_epi32(0, -1, -1, -1), _mm_set1_epi32(-1)};
  // The vertices' values in every lane, read from memory where they are used: there
  // are more of them than registers.
  struct alignas(16) Corners {
    __m128 c[3][4], s[3][3], rhw[3], u[3], v[3];
    __m128d lo[3], hi[3];  // edge steps to the lanes: 0, A; 2A, 3A
  } vx;
  for (int i = 0; i < 3; i++) {
    const D3DScreenVertex& w = *t.v[i];
    for (int j = 0; j < 4; j++) vx.c[i][j] = _mm_set1_ps(w.c[j]);
    for (int j = 0; j < 3; j++) vx.s[i][j] = _mm_set1_ps(w.s[j]);
    vx.rhw[i] = _mm_set1_ps(w.rhw), vx.u[i] = _mm_set1_ps(w.u), vx.v[i] = _mm_set1_ps(w.v);
    double a = double(t.A[i]);
    vx.lo[i] = _mm_set_pd(a, 0), vx.hi[i] = _mm_set_pd(3 * a, 2 * a);
  }
  // Pixels of a row that four-pixel loads and stores may reach.
  const int rowRoom = ZMode != kZNone ? std::min(st.target->width, p.zw) : st.target->width;
  const double A4[3] = {4 * double(t.A[0]), 4 * double(t.A[1]), 4 * double(t.A[2])};
  uint64_t n = 0;
  for (int y = std::max(t.py0, yFrom), last = std::min(t.py1, yTo); y <= last; y++) {
    int lo, hi;
    double es[3];  // the edge values at the first pixel of the group
    if (!rowStart(t, y, lo, hi, es)) continue;
    uint8_t* prow = p.pixels + size_t(y) * p.pitch;
    uint8_t* zrow = ZMode != kZNone ? p.zbits + size_t(y) * size_t(p.zpitch) : nullptr;
    for (int k = lo; k <= hi; k += 4) {
      const int lanes = std::min(4, hi - k + 1), x = t.px0 + k;
      const bool room = x + 4 <= rowRoom;
      // Edge values of the four pixels, two to a vector.
      __m128d e0l, e0h, e1l, e1h, e2l, e2h;
      {
        __m128d s0 = _mm_set1_pd(es[0]), s1 = _mm_set1_pd(es[1]), s2 = _mm_set1_pd(es[2]);
        e0l = _mm_add_pd(s0, vx.lo[0]), e0h = _mm_add_pd(s0, vx.hi[0]);
        e1l = _mm_add_pd(s1, vx.lo[1]), e1h = _mm_add_pd(s1, vx.hi[1]);
        e2l = _mm_add_pd(s2, vx.lo[2]), e2h = _mm_add_pd(s2, vx.hi[2]);
        for (int i = 0; i < 3; i++) es[i] += A4[i];
      }
      __m128i live = firstLanes[lanes];
      // Depth: z0 + w1 * za + w2 * zb, clamped, plus a half, rounded down.
      __m128i zq = _mm_setzero_si128();  // for a 32-bit buffer, less 2^31
      if constexpr (ZMode != kZNone) {
        __m128d zl = _mm_add_pd(_mm_add_pd(z0, _mm_mul_pd(e2l, za)), _mm_mul_pd(e0l, zb));
        __m128d zh = _mm_add_pd(_mm_add_pd(z0, _mm_mul_pd(e2h, za)), _mm_mul_pd(e0h, zb));
        zl = _mm_add_pd(_mm_min_pd(_mm_max_pd(zl, _mm_setzero_pd()), ztop), half);
        zh = _mm_add_pd(_mm_min_pd(_mm_max_pd(zh, _mm_setzero_pd()), ztop), half);
        if constexpr (ZMode == kZ16) {
          zq = _mm_unpacklo_epi64(_mm_cvttpd_epi32(zl), _mm_cvttpd_epi32(zh));
        } else {
          // Below 2^32: truncated less 2^31, one less where that went up.
          const __m128d big = _mm_set1_pd(2147483648.0);
          zl = _mm_sub_pd(zl, big), zh = _mm_sub_pd(zh, big);
          __m128i tl = _mm_cvttpd_epi32(zl), th = _mm_cvttpd_epi32(zh);
          __m128i ul = _mm_shuffle_epi32(_mm_castpd_si128(_mm_cmpgt_pd(_mm_cvtepi32_pd(tl), zl)), _MM_SHUFFLE(3, 3, 2, 0));
          __m128i uh = _mm_shuffle_epi32(_mm_castpd_si128(_mm_cmpgt_pd(_mm_cvtepi32_pd(th), zh)), _MM_SHUFFLE(3, 3, 2, 0));
          zq = _mm_add_epi32(_mm_unpacklo_epi64(tl, th), _mm_unpacklo_epi64(ul, uh));
        }
        if (zTest) {
          __m128i old;
          if constexpr (ZMode == kZ16) {
            old = _mm_unpacklo_epi16(load4<2>(zrow + 2 * size_t(x), room, lanes), _mm_setzero_si128());
          } else {
            old = _mm_xor_si128(load4<4>(zrow + 4 * size_t(x), room, lanes), sign);
          }
          live = _mm_andnot_si128(_mm_cmpgt_epi32(zq, old), live);
          if (_mm_movemask_ps(_mm_castsi128_ps(live)) == 0) continue;
        }
      }
      // Weight of vertex k is edge (k+1)'s function over the area.
      v4f l0 = lanesOf(e1l, e1h) * inv, l1 = lanesOf(e2l, e2h) * inv, l2 = lanesOf(e0l, e0h) * inv;
      v4f s = l0 + l1 + l2;
      l0 /= s, l1 /= s, l2 /= s;
      __m128 r, g, b, a = vx.c[0][3];
      if (flat) {
        r = vx.c[0][0], g = vx.c[0][1], b = vx.c[0][2];
      } else {
        r = l0 * vx.c[0][0] + l1 * vx.c[1][0] + l2 * vx.c[2][0], g = l0 * vx.c[0][1] + l1 * vx.c[1][1] + l2 * vx.c[2][1];
        b = l0 * vx.c[0][2] + l1 * vx.c[1][2] + l2 * vx.c[2][2];
        if (Blend) a = l0 * vx.c[0][3] + l1 * vx.c[1][3] + l2 * vx.c[2][3];
      }
      if constexpr (TexMode != kTexNone) {
        v4f q = l0 * vx.rhw[0] + l1 * vx.rhw[1] + l2 * vx.rhw[2];
        v4f u = (l0 * vx.u[0] * vx.rhw[0] + l1 * vx.u[1] * vx.rhw[1] + l2 * vx.u[2] * vx.rhw[2]) / q;
        v4f tv = (l0 * vx.v[0] * vx.rhw[0] + l1 * vx.v[1] * vx.rhw[1] + l2 * vx.v[2] * vx.rhw[2]) / q;
        v4f uw = u * p.W, vh = tv * p.H;
        alignas(16) int32_t at[4];
        if (keyed || TexMode == kTexNearest) {
          _mm_store_si128(reinterpret_cast<__m128i*>(at), texelIndex(floor4(uw), floor4(vh), wmask, hmask, stride));
          if (keyed && TexMode == kTexLinear) {
            __m128i raw = _mm_set_epi32(p.raw[at[3]], p.raw[at[2]], p.raw[at[1]], p.raw[at[0]]);
            live = _mm_andnot_si128(_mm_cmpeq_epi32(raw, key), live);
            if (_mm_movemask_ps(_mm_castsi128_ps(live)) == 0) continue;
          }
        }
        __m128 t0, t1, t2, t3;
        if constexpr (TexMode == kTexNearest) {
          t0 = p.decoded[at[0]], t1 = p.decoded[at[1]], t2 = p.decoded[at[2]], t3 = p.decoded[at[3]];
        } else {
          v4f fu = uw - 0.5f, fv = vh - 0.5f;
          __m128i x0 = floor4(fu), y0 = floor4(fv);
          __m128 ax = fu - _mm_cvtepi32_ps(x0), ay = fv - _mm_cvtepi32_ps(y0);
          _mm_store_si128(reinterpret_cast<__m128i*>(at), texelIndex(x0, y0, wmask, hmask, stride));
          const v4f* d = p.decoded;
          t0 = filtered<0>(d + at[0], p.stride, ax, ay), t1 = filtered<1>(d + at[1], p.stride, ax, ay);
          t2 = filtered<2>(d + at[2], p.stride, ax, ay), t3 = filtered<3>(d + at[3], p.stride, ax, ay);
        }
        _MM_TRANSPOSE4_PS(t0, t1, t2, t3);
        if (keyed && TexMode == kTexNearest) {
          live = _mm_andnot_si128(_mm_castps_si128(_mm_cmplt_ps(t3, _mm_setzero_ps())), live);
          if (_mm_movemask_ps(_mm_castsi128_ps(live)) == 0) continue;
        }
        r = t0 * r / 255.0f, g = t1 * g / 255.0f, b = t2 * b / 255.0f;
        if (Blend) a = alphaModulated ? t3 * a / 255.0f : texAlpha ? t3 : a;
      }
      if (specular) {
        __m128 sr = vx.s[0][0], sg = vx.s[0][1], sb = vx.s[0][2];
        if (!flat) {
          sr = l0 * vx.s[0][0] + l1 * vx.s[1][0] + l2 * vx.s[2][0], sg = l0 * vx.s[0][1] + l1 * vx.s[1][1] + l2 * vx.s[2][1];
          sb = l0 * vx.s[0][2] + l1 * vx.s[1][2] + l2 * vx.s[2][2];
        }
        r = _mm_min_ps(r + sr, top), g = _mm_min_ps(g + sg, top), b = _mm_min_ps(b + sb, top);
      }
      uint8_t* px = prow + 2 * size_t(x);
      if constexpr (Blend) {
        __m128 al = a / 255.0f;
        auto factorOf = [&](uint32_t f) -> __m128 {
          switch (f) {
            case D3DBLEND_ZERO: return _mm_setzero_ps();
            case D3DBLEND_SRCALPHA: return al;
            case D3DBLEND_INVSRCALPHA: return unit - al;
            default: return unit;
          }
        };
        __m128 fs = factorOf(st.srcBlend), fd = factorOf(st.destBlend);
        __m128i old = _mm_unpacklo_epi16(load4<2>(px, room, lanes), _mm_setzero_si128());
        constexpr int gbits = Layout == kLayout565 ? 6 : 5, rshift = Layout == kLayout565 ? 11 : 10;
        r = _mm_min_ps(r * fs + widened(old, rshift, 5) * fd, top);
        g = _mm_min_ps(g * fs + widened(old, 5, gbits) * fd, top);
        b = _mm_min_ps(b * fs + widened(old, 0, 5) * fd, top);
      }
      // Each channel + 0.5 truncated and saturated to 0..255, then packed.
      const __m128 h = _mm_set1_ps(0.5f);
      __m128i ri = _mm_cvttps_epi32(r + h), gi = _mm_cvttps_epi32(g + h), bi = _mm_cvttps_epi32(b + h);
      __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(ri, gi), _mm_packs_epi32(bi, bi));
      __m128i rg = _mm_unpacklo_epi8(bytes, _mm_setzero_si128()), b16 = _mm_unpackhi_epi8(bytes, _mm_setzero_si128());
      __m128i g16 = _mm_srli_si128(rg, 8), out;
      if constexpr (Layout == kLayout565) {
        out = _mm_or_si128(_mm_and_si128(_mm_slli_epi16(rg, 8), _mm_set1_epi16(int16_t(0xF800))),
                           _mm_and_si128(_mm_slli_epi16(g16, 3), _mm_set1_epi16(0x07E0)));
      } else {
        out = _mm_or_si128(_mm_and_si128(_mm_slli_epi16(rg, 7), _mm_set1_epi16(0x7C00)),
                           _mm_and_si128(_mm_slli_epi16(g16, 2), _mm_set1_epi16(0x03E0)));
      }
      out = _mm_or_si128(out, _mm_srli_epi16(b16, 3));
      int bits = _mm_movemask_ps(_mm_castsi128_ps(live));
      n += kLaneCount[bits];
      store4<2>(px, out, _mm_packs_epi32(live, live), bits, room);
      if constexpr (ZMode != kZNone) {
        if (zWrite) {
          if constexpr (ZMode == kZ16)
            store4<2>(zrow + 2 * size_t(x), low16(zq), _mm_packs_epi32(live, live), bits, room);
          else
            store4<4>(zrow + 4 * size_t(x), _mm_xor_si128(zq, sign), live, bits, room);
        }
      }
    }
  }
  return n;
}

// The same eight pixels at a time, for processors with AVX2: the same operations lane
// by lane, so the pixels are those of the four-pixel loop.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2,popcnt"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2,popcnt")
#endif

typedef float v8f __attribute__((vector_size(32)));

inline v8f lanesOf8(__m256d lo, __m256d hi) { return _mm256_set_m128(_mm256_cvtpd_ps(hi), _mm256_cvtpd_ps(lo)); }

// floor() of eight floats as floor4() has it: out of range (or not a number), INT32_MIN.
inline __m256i floor8(__m256 f) { return _mm256_cvttps_epi32(_mm256_floor_ps(f)); }

inline __m256i texelIndex8(__m256i x, __m256i y, __m256i wmask, __m256i hmask, __m256i stride) {
  return _mm256_add_epi32(_mm256_mullo_epi32(_mm256_and_si256(y, hmask), stride), _mm256_and_si256(x, wmask));
}

inline __m256 widened8(__m256i px, int shift, int bits) {
  __m256i v = _mm256_and_si256(_mm256_srli_epi32(px, shift), _mm256_set1_epi32((1 << bits) - 1));
  return _mm256_cvtepi32_ps(_mm256_or_si256(_mm256_slli_epi32(v, 8 - bits), _mm256_srli_epi32(v, 2 * bits - 8)));
}

// Eight 16-bit values (in 128 bits) or 32-bit ones (in 256) at p, as load4().
inline __m128i load8x16(const uint8_t* p, bool room, int lanes) {
  if (room) return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  alignas(16) uint8_t b[16] = {};
  std::memcpy(b, p, size_t(lanes) * 2);
  return _mm_load_si128(reinterpret_cast<const __m128i*>(b));
}
inline __m256i load8x32(const uint8_t* p, bool room, int lanes) {
  if (room) return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  alignas(32) uint8_t b[32] = {};
  std::memcpy(b, p, size_t(lanes) * 4);
  return _mm256_load_si256(reinterpret_cast<const __m256i*>(b));
}
// The lanes of v under mask written to p, as store4().
inline void store8x16(uint8_t* p, __m128i v, __m128i mask, int bits, bool room) {
  if (room) {
    if (bits != 0xFF) v = _mm_blendv_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), v, mask);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
    return;
  }
  alignas(16) uint8_t b[16];
  _mm_store_si128(reinterpret_cast<__m128i*>(b), v);
  for (int l = 0; l < 8; l++)
    if (bits >> l & 1) std::memcpy(p + 2 * l, b + 2 * l, 2);
}
inline void store8x32(uint8_t* p, __m256i v, __m256i mask, int bits, bool room) {
  if (room) {
    if (bits != 0xFF) v = _mm256_blendv_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)), v, mask);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v);
    return;
  }
  alignas(32) uint8_t b[32];
  _mm256_store_si256(reinterpret_cast<__m256i*>(b), v);
  for (int l = 0; l < 8; l++)
    if (bits >> l & 1) std::memcpy(p + 4 * l, b + 4 * l, 4);
}
// A blend factor from the source alpha over 255, as factor().
inline v8f blendFactor8(uint32_t f, v8f alpha255) {
  switch (f) {
    case D3DBLEND_ZERO: return _mm256_setzero_ps();
    case D3DBLEND_SRCALPHA: return alpha255;
    case D3DBLEND_INVSRCALPHA: return _mm256_set1_ps(1.0f) - alpha255;
    default: return _mm256_set1_ps(1.0f);
  }
}

// 32-bit lanes of values below 2^16 as eight 16-bit ones.
inline __m128i narrow16(__m256i v) { return _mm_packus_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1)); }
inline __m128i mask16(__m256i m) { return _mm_packs_epi32(_mm256_castsi256_si128(m), _mm256_extracti128_si256(m, 1)); }

template <int TexMode, int Layout, int ZMode, bool Blend>
uint64_t drawGroups8(const Prep& prep, const Setup& t, int yFrom, int yTo) {
  const Hot p = prep;
  const D3DRasterState& st = p.st;
  const float inv = t.inv;
  const bool flat = st.flat, specular = st.specular, zTest = st.zTest, zWrite = st.zWrite;
  const bool keyed = TexMode != kTexNone && p.keyed;
  const bool texAlpha = p.texAlpha, alphaModulated = st.texBlend == D3DTBLEND_MODULATEALPHA;
  const __m256d z0 = _mm256_set1_pd(t.z0), za = _mm256_set1_pd(t.za), zb = _mm256_set1_pd(t.zb);
  const __m256d ztop = _mm256_set1_pd(t.ztop), half = _mm256_set1_pd(0.5);
  const __m256i wmask = _mm256_set1_epi32(p.wmask), hmask = _mm256_set1_epi32(p.hmask);
  const __m256i stride = _mm256_set1_epi32(p.stride), key = _mm256_set1_epi32(int32_t(p.key));
  const __m256i sign = _mm256_set1_epi32(INT32_MIN), laneNo = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  const __m256 top = _mm256_set1_ps(255.0f);
  struct alignas(32) Corners {
    __m256 c[3][4], s[3][3], rhw[3], u[3], v[3];
    __m256d lo[3], hi[3];  // edge steps to the lanes: 0, A, 2A, 3A; 4A .. 7A
  } vx;
  for (int i = 0; i < 3; i++) {
    const D3DScreenVertex& w = *t.v[i];
    for (int j = 0; j < 4; j++) vx.c[i][j] = _mm256_set1_ps(w.c[j]);
    for (int j = 0; j < 3; j++) vx.s[i][j] = _mm256_set1_ps(w.s[j]);
    vx.rhw[i] = _mm256_set1_ps(w.rhw), vx.u[i] = _mm256_set1_ps(w.u), vx.v[i] = _mm256_set1_ps(w.v);
    double a = double(t.A[i]);
    vx.lo[i] = _mm256_setr_pd(0, a, 2 * a, 3 * a), vx.hi[i] = _mm256_setr_pd(4 * a, 5 * a, 6 * a, 7 * a);
  }
  const int rowRoom = ZMode != kZNone ? std::min(st.target->width, p.zw) : st.target->width;
  const double A8[3] = {8 * double(t.A[0]), 8 * double(t.A[1]), 8 * double(t.A[2])};
  uint64_t n = 0;
  for (int y = std::max(t.py0, yFrom), last = std::min(t.py1, yTo); y <= last; y++) {
    int lo, hi;
    double es[3];  // the edge values at the first pixel of the group
    if (!rowStart(t, y, lo, hi, es)) continue;
    uint8_t* prow = p.pixels + size_t(y) * p.pitch;
    uint8_t* zrow = ZMode != kZNone ? p.zbits + size_t(y) * size_t(p.zpitch) : nullptr;
    for (int k = lo; k <= hi; k += 8) {
      const int lanes = std::min(8, hi - k + 1), x = t.px0 + k;
      const bool room = x + 8 <= rowRoom;
      __m256d e0l, e0h, e1l, e1h, e2l, e2h;
      {
        __m256d s0 = _mm256_set1_pd(es[0]), s1 = _mm256_set1_pd(es[1]), s2 = _mm256_set1_pd(es[2]);
        e0l = _mm256_add_pd(s0, vx.lo[0]), e0h = _mm256_add_pd(s0, vx.hi[0]);
        e1l = _mm256_add_pd(s1, vx.lo[1]), e1h = _mm256_add_pd(s1, vx.hi[1]);
        e2l = _mm256_add_pd(s2, vx.lo[2]), e2h = _mm256_add_pd(s2, vx.hi[2]);
        for (int i = 0; i < 3; i++) es[i] += A8[i];
      }
      __m256i live = _mm256_cmpgt_epi32(_mm256_set1_epi32(lanes), laneNo);
      __m256i zq = _mm256_setzero_si256();  // for a 32-bit buffer, less 2^31
      if constexpr (ZMode != kZNone) {
        __m256d zl = _mm256_add_pd(_mm256_add_pd(z0, _mm256_mul_pd(e2l, za)), _mm256_mul_pd(e0l, zb));
        __m256d zh = _mm256_add_pd(_mm256_add_pd(z0, _mm256_mul_pd(e2h, za)), _mm256_mul_pd(e0h, zb));
        zl = _mm256_add_pd(_mm256_min_pd(_mm256_max_pd(zl, _mm256_setzero_pd()), ztop), half);
        zh = _mm256_add_pd(_mm256_min_pd(_mm256_max_pd(zh, _mm256_setzero_pd()), ztop), half);
        if constexpr (ZMode == kZ16) {
          zq = _mm256_set_m128i(_mm256_cvttpd_epi32(zh), _mm256_cvttpd_epi32(zl));
        } else {
          const __m256d big = _mm256_set1_pd(2147483648.0);
          zq = _mm256_set_m128i(_mm256_cvttpd_epi32(_mm256_floor_pd(_mm256_sub_pd(zh, big))),
                                _mm256_cvttpd_epi32(_mm256_floor_pd(_mm256_sub_pd(zl, big))));
        }
        if (zTest) {
          __m256i old;
          if constexpr (ZMode == kZ16)
            old = _mm256_cvtepu16_epi32(load8x16(zrow + 2 * size_t(x), room, lanes));
          else
            old = _mm256_xor_si256(load8x32(zrow + 4 * size_t(x), room, lanes), sign);
          live = _mm256_andnot_si256(_mm256_cmpgt_epi32(zq, old), live);
          if (_mm256_movemask_ps(_mm256_castsi256_ps(live)) == 0) continue;
        }
      }
      v8f l0 = lanesOf8(e1l, e1h) * inv, l1 = lanesOf8(e2l, e2h) * inv, l2 = lanesOf8(e0l, e0h) * inv;
      v8f s = l0 + l1 + l2;
      l0 /= s, l1 /= s, l2 /= s;
      v8f r, g, b, a = vx.c[0][3];
      if (flat) {
        r = vx.c[0][0], g = vx.c[0][1], b = vx.c[0][2];
      } else {
        r = l0 * vx.c[0][0] + l1 * vx.c[1][0] + l2 * vx.c[2][0], g = l0 * vx.c[0][1] + l1 * vx.c[1][1] + l2 * vx.c[2][1];
        b = l0 * vx.c[0][2] + l1 * vx.c[1][2] + l2 * vx.c[2][2];
        if (Blend) a = l0 * vx.c[0][3] + l1 * vx.c[1][3] + l2 * vx.c[2][3];
      }
      if constexpr (TexMode != kTexNone) {
        v8f q = l0 * vx.rhw[0] + l1 * vx.rhw[1] + l2 * vx.rhw[2];
        v8f u = (l0 * vx.u[0] * vx.rhw[0] + l1 * vx.u[1] * vx.rhw[1] + l2 * vx.u[2] * vx.rhw[2]) / q;
        v8f tv = (l0 * vx.v[0] * vx.rhw[0] + l1 * vx.v[1] * vx.rhw[1] + l2 * vx.v[2] * vx.rhw[2]) / q;
        v8f uw = u * p.W, vh = tv * p.H;
        alignas(32) int32_t at[8];
        if (keyed || TexMode == kTexNearest) {
          _mm256_store_si256(reinterpret_cast<__m256i*>(at), texelIndex8(floor8(uw), floor8(vh), wmask, hmask, stride));
          if (keyed && TexMode == kTexLinear) {
            __m256i raw = _mm256_setr_epi32(p.raw[at[0]], p.raw[at[1]], p.raw[at[2]], p.raw[at[3]], p.raw[at[4]],
                                            p.raw[at[5]], p.raw[at[6]], p.raw[at[7]]);
            live = _mm256_andnot_si256(_mm256_cmpeq_epi32(raw, key), live);
            if (_mm256_movemask_ps(_mm256_castsi256_ps(live)) == 0) continue;
          }
        }
        __m128 t[8];
        if constexpr (TexMode == kTexNearest) {
          const v4f* d = p.decoded;
          t[0] = d[at[0]], t[1] = d[at[1]], t[2] = d[at[2]], t[3] = d[at[3]];
          t[4] = d[at[4]], t[5] = d[at[5]], t[6] = d[at[6]], t[7] = d[at[7]];
        } else {
          v8f fu = uw - 0.5f, fv = vh - 0.5f;
          __m256i x0 = floor8(fu), y0 = floor8(fv);
          __m256 ax = fu - _mm256_cvtepi32_ps(x0), ay = fv - _mm256_cvtepi32_ps(y0);
          _mm256_store_si256(reinterpret_cast<__m256i*>(at), texelIndex8(x0, y0, wmask, hmask, stride));
          const v4f* d = p.decoded;
          __m128 axl = _mm256_castps256_ps128(ax), ayl = _mm256_castps256_ps128(ay);
          __m128 axh = _mm256_extractf128_ps(ax, 1), ayh = _mm256_extractf128_ps(ay, 1);
          t[0] = filtered<0>(d + at[0], p.stride, axl, ayl), t[1] = filtered<1>(d + at[1], p.stride, axl, ayl);
          t[2] = filtered<2>(d + at[2], p.stride, axl, ayl), t[3] = filtered<3>(d + at[3], p.stride, axl, ayl);
          t[4] = filtered<0>(d + at[4], p.stride, axh, ayh), t[5] = filtered<1>(d + at[5], p.stride, axh, ayh);
          t[6] = filtered<2>(d + at[6], p.stride, axh, ayh), t[7] = filtered<3>(d + at[7], p.stride, axh, ayh);
        }
        _MM_TRANSPOSE4_PS(t[0], t[1], t[2], t[3]);
        _MM_TRANSPOSE4_PS(t[4], t[5], t[6], t[7]);
        v8f tr = _mm256_set_m128(t[4], t[0]), tg = _mm256_set_m128(t[5], t[1]), tb = _mm256_set_m128(t[6], t[2]);
        v8f ta = _mm256_set_m128(t[7], t[3]);
        if (keyed && TexMode == kTexNearest) {
          live = _mm256_andnot_si256(_mm256_castps_si256(_mm256_cmp_ps(ta, _mm256_setzero_ps(), _CMP_LT_OQ)), live);
          if (_mm256_movemask_ps(_mm256_castsi256_ps(live)) == 0) continue;
        }
        r = tr * r / 255.0f, g = tg * g / 255.0f, b = tb * b / 255.0f;
        if (Blend) a = alphaModulated ? ta * a / 255.0f : texAlpha ? ta : a;
      }
      if (specular) {
        v8f sr = vx.s[0][0], sg = vx.s[0][1], sb = vx.s[0][2];
        if (!flat) {
          sr = l0 * vx.s[0][0] + l1 * vx.s[1][0] + l2 * vx.s[2][0], sg = l0 * vx.s[0][1] + l1 * vx.s[1][1] + l2 * vx.s[2][1];
          sb = l0 * vx.s[0][2] + l1 * vx.s[1][2] + l2 * vx.s[2][2];
        }
        r = _mm256_min_ps(r + sr, top), g = _mm256_min_ps(g + sg, top), b = _mm256_min_ps(b + sb, top);
      }
      uint8_t* px = prow + 2 * size_t(x);
      if constexpr (Blend) {
        v8f al = a / 255.0f;
        v8f fs = blendFactor8(st.srcBlend, al), fd = blendFactor8(st.destBlend, al);
        __m256i old = _mm256_cvtepu16_epi32(load8x16(px, room, lanes));
        constexpr int gbits = Layout == kLayout565 ? 6 : 5, rshift = Layout == kLayout565 ? 11 : 10;
        r = _mm256_min_ps(r * fs + widened8(old, rshift, 5) * fd, top);
        g = _mm256_min_ps(g * fs + widened8(old, 5, gbits) * fd, top);
        b = _mm256_min_ps(b * fs + widened8(old, 0, 5) * fd, top);
      }
      // Each channel + 0.5 truncated and held to 0..255, then packed.
      const __m256i zero = _mm256_setzero_si256(), most = _mm256_set1_epi32(255);
      const v8f h = _mm256_set1_ps(0.5f);
      __m256i ri = _mm256_min_epi32(_mm256_max_epi32(_mm256_cvttps_epi32(r + h), zero), most);
      __m256i gi = _mm256_min_epi32(_mm256_max_epi32(_mm256_cvttps_epi32(g + h), zero), most);
      __m256i bi = _mm256_min_epi32(_mm256_max_epi32(_mm256_cvttps_epi32(b + h), zero), most);
      __m256i out;
      if constexpr (Layout == kLayout565) {
        out = _mm256_or_si256(_mm256_and_si256(_mm256_slli_epi32(ri, 8), _mm256_set1_epi32(0xF800)),
                              _mm256_and_si256(_mm256_slli_epi32(gi, 3), _mm256_set1_epi32(0x07E0)));
      } else {
        out = _mm256_or_si256(_mm256_and_si256(_mm256_slli_epi32(ri, 7), _mm256_set1_epi32(0x7C00)),
                              _mm256_and_si256(_mm256_slli_epi32(gi, 2), _mm256_set1_epi32(0x03E0)));
      }
      out = _mm256_or_si256(out, _mm256_srli_epi32(bi, 3));
      int bits = _mm256_movemask_ps(_mm256_castsi256_ps(live));
      n += uint64_t(__builtin_popcount(unsigned(bits)));
      store8x16(px, narrow16(out), mask16(live), bits, room);
      if constexpr (ZMode != kZNone) {
        if (zWrite) {
          if constexpr (ZMode == kZ16)
            store8x16(zrow + 2 * size_t(x), narrow16(zq), mask16(live), bits, room);
          else
            store8x32(zrow + 4 * size_t(x), _mm256_xor_si256(zq, sign), live, bits, room);
        }
      }
    }
  }
  return n;
}

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

using RowsFn = uint64_t (*)(const Prep&, const Setup&, int, int);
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

template <int Layout, int ZMode, bool Blend>
RowsFn groupsIn(const Prep& p, bool wide) {
  if (wide) {
    if (!p.texels) return drawGroups8<kTexNone, Layout, ZMode, Blend>;
    return p.st.linear ? drawGroups8<kTexLinear, Layout, ZMode, Blend> : drawGroups8<kTexNearest, Layout, ZMode, Blend>;
  }
  if (!p.texels) return drawGroups<kTexNone, Layout, ZMode, Blend>;
  return p.st.linear ? drawGroups<kTexLinear, Layout, ZMode, Blend> : drawGroups<kTexNearest, Layout, ZMode, Blend>;
}
template <int Layout>
RowsFn groupsZ(const Prep& p, bool wide) {
  bool blend = p.st.blend;
  switch (p.zbits ? p.zbytes : 0) {
    case 0: return blend ? groupsIn<Layout, kZNone, true>(p, wide) : groupsIn<Layout, kZNone, false>(p, wide);
    case 2: return blend ? groupsIn<Layout, kZ16, true>(p, wide) : groupsIn<Layout, kZ16, false>(p, wide);
    default: return blend ? groupsIn<Layout, kZ32, true>(p, wide) : groupsIn<Layout, kZ32, false>(p, wide);
  }
}
int gLanes = 0;
bool eightLanes() {
  static const bool has = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt");
  return has && gLanes != 4;
}
// The four-pixel loop where the state allows it, else null.
RowsFn groupsFor(const Prep& p) {
  const D3DRasterState& st = p.st;
  if (st.blend && st.stipple) return nullptr;
  if (p.texels && (!p.decoded || st.texBlend == D3DTBLEND_DECALALPHA)) return nullptr;
  if (p.zbits) {
    bool sized = (p.zbytes == 2 && p.zmask == 0xFFFFu) || (p.zbytes == 4 && p.zmask == 0xFFFFFFFFu);
    if (!sized || p.zw < st.clipX1 || p.zh < st.clipY1) return nullptr;
  }
  switch (layoutOf(st.target->format)) {
    case kLayout565: return groupsZ<kLayout565>(p, eightLanes());
    case kLayout555: return groupsZ<kLayout555>(p, eightLanes());
    default: return nullptr;
  }
}

// Threads a draw may use at most.
constexpr int kMaxThreads = 16;

// The workers of large draws: started when first needed, each waiting for the next
// job; only as many join a job as it wants. A worker that has finished a job
// watches for the next one for a while before it sleeps, as a frame's large draws
// follow each other closely and waking a sleeping thread costs about a tenth of
// such a draw; the sleeping ones are woken all at once. A job is shared out by the
// job itself (the workers take its pieces from a counter), so no one waits for a
// worker that is slow to come: the caller waits only for those that joined in.
class Workers {
 public:
  ~Workers() {
    stop_.store(true);
    generation_.fetch_add(1);
    generation_.notify_all();
    for (auto& t : threads_) t.join();
  }
  // Runs job() on this thread and on up to n - 1 workers; returns when each that
  // began it has finished.
  void run(int n, const std::function<void()>& job) {
    while (int(threads_.size()) < n - 1) {
      int k = int(threads_.size());
      threads_.emplace_back([this, k] { loop(k); });
    }
    wanted_.store(n - 1);
    job_.store(&job);
    generation_.fetch_add(1);
    if (sleeping_.load() > 0) generation_.notify_all();
    job();
    job_.store(nullptr);  // a worker coming from now on has nothing to join
    for (int in; (in = inside_.load()) != 0;) inside_.wait(in);
  }

 private:
  static double nowUs() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) * 1e6 + double(t.tv_nsec) / 1e3;
  }
  // How long a worker watches for the next job before it sleeps.
  static constexpr double kWatchUs = 2000;
  // The atomics are all sequentially consistent: a worker says it is inside (or
  // asleep) before it looks for the job (or the generation), and the caller sets
  // them before it counts those inside (or asleep), so one of the two sees the other.
  void loop(int self) {
    uint32_t seen = 0;
    for (;;) {
      uint32_t now = generation_.load();
      if (now == seen) {
        double until = nowUs() + kWatchUs;
        for (int spin = 1; (now = generation_.load()) == seen; spin++) {
          _mm_pause();
          if (spin % 64 == 0 && nowUs() > until) break;
        }
      }
      if (now == seen) {
        sleeping_.fetch_add(1);
        generation_.wait(seen);
        sleeping_.fetch_sub(1);
        continue;
      }
      seen = now;
      if (stop_.load()) return;
      inside_.fetch_add(1);
      const std::function<void()>* job = job_.load();
      if (job && self < wanted_.load()) (*job)();  // else a job that is over, or wants fewer
      if (inside_.fetch_sub(1) == 1) inside_.notify_one();
    }
  }
  std::vector<std::thread> threads_;
  std::atomic<uint32_t> generation_{0};
  std::atomic<const std::function<void()>*> job_{nullptr};
  std::atomic<int> wanted_{0}, inside_{0}, sleeping_{0};
  std::atomic<bool> stop_{false};
};

int gThreads = 0;
// Below this many pixels of bounding boxes a draw stays on one thread.
constexpr int64_t kThreadedPixels = 16384;
// Rows of the clip a worker takes at a time.
constexpr int kChunkRows = 16;
// Triangles set up at a time before the workers draw them.
constexpr size_t kBatch = 4096;

int threadsAllowed() {
  return std::min(kMaxThreads, gThreads > 0 ? gThreads : std::max(1, int(std::thread::hardware_concurrency())));
}

}  // namespace

void d3dSetRasterThreads(int n) { gThreads = std::max(0, n); }
void d3dSetRasterLanes(int n) { gLanes = n; }

namespace {
D3DRasterObserver gObserver = nullptr;
}
void d3dSetRasterObserver(D3DRasterObserver f) { gObserver = f; }

uint64_t d3dRasterTriangles(const D3DRasterState& st, const D3DScreenVertex* v, size_t triangles) {
  if (gObserver && triangles) gObserver(st, v, triangles);
  Prep p;
  prepare(p, st);
  RowsFn slow = rowsFor(p), fast = groupsFor(p);
  auto rows = [slow, fast](const Prep& p, const Setup& t, int yFrom, int yTo) {
    return (fast && t.exact ? fast : slow)(p, t, yFrom, yTo);
  };
  // Each triangle drawn as soon as it is set up, while its vertices are at hand.
  auto oneByOne = [&](size_t from, size_t to) {
    uint64_t n = 0;
    for (size_t i = from; i < to; i++) {
      Setup t;
      if (setUp(p, &v[3 * i], &v[3 * i + 1], &v[3 * i + 2], t)) n += rows(p, t, t.py0, t.py1);
    }
    return n;
  };
  int allowed = threadsAllowed();
  if (allowed == 1) return oneByOne(0, triangles);
  // Kept from draw to draw (a frame's large draws would allocate them afresh); named
  // through references, as the workers must see this thread's copies.
  struct Scratch {
    std::vector<int> reach;               // each triangle's first and last chunk
    std::vector<int> first, order, at;    // each chunk's triangles: order[first[c] .. first[c + 1])
  };
  thread_local Scratch scratch;
  std::vector<int>&reach = scratch.reach, &first = scratch.first, &order = scratch.order, &at = scratch.at;
  const int top = st.clipY0, chunks = (st.clipY1 - st.clipY0 + kChunkRows - 1) / kChunkRows;
  uint64_t pixels = 0;
  static Workers workers;
  for (size_t from = 0; from < triangles; from += kBatch) {
    size_t to = std::min(triangles, from + kBatch);
    // From the vertices alone: the rows each triangle may reach, a row beyond its
    // corners on either side (the set-up, made by whoever draws it, gives the exact
    // ones), and a worker for each kThreadedPixels of the clipped bounding boxes:
    // waking more costs more than they would draw.
    reach.assign(2 * (to - from), -1);
    double area = 0;
    for (size_t i = from; i < to; i++) {
      const D3DScreenVertex* c = &v[3 * i];
      bool onScreen = true;
      for (int k = 0; k < 3; k++)
        onScreen = onScreen && std::fabs(c[k].x) < kMaxCoord && std::fabs(c[k].y) < kMaxCoord;
      if (!onScreen) continue;  // the set-up refuses it
      float x0 = std::max(float(st.clipX0), std::min({c[0].x, c[1].x, c[2].x}));
      float x1 = std::min(float(st.clipX1), std::max({c[0].x, c[1].x, c[2].x}));
      float y0 = std::max(float(st.clipY0), std::min({c[0].y, c[1].y, c[2].y}));
      float y1 = std::min(float(st.clipY1), std::max({c[0].y, c[1].y, c[2].y}));
      if (x1 + 1 < x0 || y1 + 1 < y0) continue;
      if (x1 > x0 && y1 > y0) area += double(x1 - x0 + 1) * double(y1 - y0 + 1);
      int r0 = std::max(0, int(std::floor(y0)) - 1 - top), r1 = std::min(chunks * kChunkRows - 1, int(std::floor(y1)) + 1 - top);
      if (r0 > r1) continue;
      reach[2 * (i - from)] = r0 / kChunkRows, reach[2 * (i - from) + 1] = r1 / kChunkRows;
    }
    int n = int(std::clamp(area / double(kThreadedPixels), 1.0, double(allowed)));
    if (n == 1) {
      pixels += oneByOne(from, to);
      continue;
    }
    // The clip's rows in chunks, each drawn whole by one thread, its triangles in
    // their order; the triangles listed by chunk.
    first.assign(size_t(chunks) + 1, 0);
    for (size_t i = 0; i < to - from; i++)
      if (reach[2 * i] >= 0)
        for (int c = reach[2 * i]; c <= reach[2 * i + 1]; c++) first[size_t(c) + 1]++;
    for (int c = 0; c < chunks; c++) first[size_t(c) + 1] += first[size_t(c)];
    order.resize(size_t(first[size_t(chunks)]));
    at.assign(first.begin(), first.end() - 1);
    for (size_t i = 0; i < to - from; i++)
      if (reach[2 * i] >= 0)
        for (int c = reach[2 * i]; c <= reach[2 * i + 1]; c++) order[size_t(at[size_t(c)]++)] = int(from + i);
    std::atomic<int> next{0};
    std::atomic<uint64_t> drawn{0};
    std::function<void()> job = [&] {
      uint64_t count = 0;
      for (int c; (c = next.fetch_add(1, std::memory_order_relaxed)) < chunks;) {
        int y0 = top + c * kChunkRows, y1 = y0 + kChunkRows - 1;
        // A triangle reaching several chunks is set up in each: the set-up is a
        // fraction of drawing even one of them, and so no thread waits for it.
        for (int j = first[size_t(c)]; j < first[size_t(c) + 1]; j++) {
          size_t i = size_t(order[size_t(j)]);
          Setup t;
          if (setUp(p, &v[3 * i], &v[3 * i + 1], &v[3 * i + 2], t)) count += rows(p, t, y0, y1);
        }
      }
      drawn.fetch_add(count, std::memory_order_relaxed);
    };
    workers.run(n, job);
    pixels += drawn.load();
  }
  return pixels;
}

uint64_t d3dRasterLine(const D3DRasterState& st, const D3DScreenVertex& a, const D3DScreenVertex& b) {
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
