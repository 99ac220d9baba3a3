#include "platform/d3draster.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <map>
#include <array>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <emmintrin.h>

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

// Small textures decoded whole, each texel r, g, b, a in row order: kept while the
// texture's bytes and palette stay the same, so a texture is decoded once per change.
struct Decoded {
  const DDSurface* surface = nullptr;
  PixelFormat format{};
  int width = 0, height = 0, pitch = 0;
  std::vector<uint8_t> bytes;
  std::vector<PaletteEntry> palette;
  std::vector<v4f> texels;
  uint64_t used = 0;
};
constexpr int kDecodedTexels = 128 * 128;

const v4f* decodedTexels(const DDSurface& t, const v4f* table) {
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
      return d.texels.data();
    }
    if (d.used < slot->used) slot = &d;
  }
  slot->surface = &t, slot->format = t.format, slot->width = t.width, slot->height = t.height, slot->pitch = t.pitch;
  slot->bytes = t.pixels, slot->palette = pal, slot->used = ++clock;
  slot->texels.resize(size_t(t.width) * size_t(t.height));
  for (int y = 0; y < t.height; y++) {
    const uint8_t* row = t.pixels.data() + size_t(y) * size_t(t.pitch);
    for (int x = 0; x < t.width; x++) {
      uint32_t raw = t.format.palettized ? row[x] : uint32_t(row[2 * x]) | uint32_t(row[2 * x + 1]) << 8;
      slot->texels[size_t(y) * size_t(t.width) + size_t(x)] = table[raw];
    }
  }
  return slot->texels.data();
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
  const v4f* decoded = nullptr;   // or by position: (y << wbits) + x
  int wbits = 0;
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
      p.decoded = decodedTexels(*t, p.table);
      while ((1 << p.wbits) < t->width) p.wbits++;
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
  if (p.decoded) return p.decoded[(size_t(y & p.hmask) << p.wbits) + size_t(x & p.wmask)];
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
  float inv;
  // The depth across the triangle in z-buffer units from the first corner's depth and
  // the other two corners' weights (their edge functions over the area). Corners of
  // one depth give exactly that depth, and along an edge the depth follows its ends.
  double z0, za, zb, ztop;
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
    t.C0[i] = dx * (int64_t(t.py0) * one - Y[i]) - dy * (int64_t(t.px0) * one - X[i]) - (topLeft ? 0 : 1);
  }
  std::copy(v, v + 3, t.v);
  t.inv = 1.0f / float(area);
  double m = double(p.zmask);
  t.z0 = double(v[0]->z) * m;
  t.za = (double(v[1]->z) * m - t.z0) / double(area), t.zb = (double(v[2]->z) * m - t.z0) / double(area);
  t.ztop = m;
  return true;
}

// The span of row y inside the triangle as offsets from px0, from the row's edge
// values; false when the row is empty.
inline bool span(const Setup& t, const int64_t* e, int& lo, int& hi) {
  int64_t l = 0, h = t.px1 - t.px0;
  for (int i = 0; i < 3; i++) {
    int64_t a = t.A[i];
    if (a == 0) {
      if (e[i] < 0) return false;
    } else if (a > 0) {
      if (e[i] < 0) l = std::max(l, (-e[i] + a - 1) / a);
    } else {
      if (e[i] < 0) return false;
      h = std::min(h, e[i] / -a);
    }
  }
  if (l > h) return false;
  lo = int(l), hi = int(h);
  return true;
}

// An edge function at four pixels in a row, each value rounded to float.
inline v4f lanes4(int64_t e, int64_t step) {
  return _mm_set_ps(float(e + 3 * step), float(e + 2 * step), float(e + step), float(e));
}

// The rows of one triangle that belong to a worker (bands of 8 rows, worker k of n
// owning every n-th band), four pixels of a span at a time.
template <bool Tex, bool Linear, bool Flat, int Layout, bool Plain>
uint64_t drawRows(const Prep& prep, const Setup& t, int worker, int workers) {
  const Hot p = prep;
  const D3DScreenVertex& v0 = *t.v[0];
  const D3DScreenVertex& v1 = *t.v[1];
  const D3DScreenVertex& v2 = *t.v[2];
  const float inv = t.inv;
  uint64_t n = 0;
  alignas(16) float U[4], V[4];
  v4f D[4], S[4] = {};
  v4f dif = {v0.c[0], v0.c[1], v0.c[2], v0.c[3]}, spec = {v0.s[0], v0.s[1], v0.s[2], 0};
  for (int y = t.py0; y <= t.py1; y++) {
    if (workers > 1 && (y >> 3) % workers != worker) {
      // On to the first row of this worker's next band.
      int band = y >> 3, ahead = (worker - band % workers + workers) % workers;
      y = ((band + ahead) << 3) - 1;
      continue;
    }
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

// The workers of large draws: started when first needed, each waiting for the next
// job; the caller's thread is worker 0.
class Workers {
 public:
  ~Workers() {
    {
      std::lock_guard<std::mutex> lock(m_);
      stop_ = true;
    }
    wake_.notify_all();
    for (auto& t : threads_) t.join();
  }
  // Runs job(k) for k = 0..n-1, k = 0 on this thread; returns when all are done.
  void run(int n, const std::function<void(int)>& job) {
    while (int(threads_.size()) < n - 1) {
      int k = int(threads_.size()) + 1;
      threads_.emplace_back([this, k] { loop(k); });
    }
    {
      std::lock_guard<std::mutex> lock(m_);
      job_ = &job, active_ = n, pending_ = n - 1, generation_++;
    }
    wake_.notify_all();
    job(0);
    std::unique_lock<std::mutex> lock(m_);
    done_.wait(lock, [&] { return pending_ == 0; });
    job_ = nullptr;
  }

 private:
  void loop(int k) {
    uint64_t seen = 0;
    for (;;) {
      const std::function<void(int)>* job;
      {
        std::unique_lock<std::mutex> lock(m_);
        wake_.wait(lock, [&] { return stop_ || (generation_ != seen && k < active_); });
        if (stop_) return;
        seen = generation_;
        job = job_;
      }
      (*job)(k);
      std::lock_guard<std::mutex> lock(m_);
      if (--pending_ == 0) done_.notify_one();
    }
  }
  std::mutex m_;
  std::condition_variable wake_, done_;
  std::vector<std::thread> threads_;
  const std::function<void(int)>* job_ = nullptr;
  int active_ = 0, pending_ = 0;
  uint64_t generation_ = 0;
  bool stop_ = false;
};

int gThreads = 0;
// Below this many pixels of bounding boxes a draw stays on one thread.
constexpr int64_t kThreadedPixels = 16384;
// Triangles set up at a time before the workers draw them.
constexpr size_t kBatch = 4096;

int threadsAllowed() {
  return gThreads > 0 ? gThreads : std::clamp(int(std::thread::hardware_concurrency()), 1, 16);
}

}  // namespace

void d3dSetRasterThreads(int n) { gThreads = std::max(0, n); }

namespace {
D3DRasterObserver gObserver = nullptr;
}
void d3dSetRasterObserver(D3DRasterObserver f) { gObserver = f; }

uint64_t d3dRasterTriangles(const D3DRasterState& st, const D3DScreenVertex* v, size_t triangles) {
  if (gObserver && triangles) gObserver(st, v, triangles);
  Prep p;
  prepare(p, st);
  RowsFn rows = rowsFor(p);
  int allowed = threadsAllowed();
  if (allowed == 1) {
    // Each triangle drawn as soon as it is set up, while its vertices are at hand.
    uint64_t pixels = 0;
    for (size_t i = 0; i < triangles; i++) {
      Setup t;
      if (setUp(p, &v[3 * i], &v[3 * i + 1], &v[3 * i + 2], t)) pixels += rows(p, t, 0, 1);
    }
    return pixels;
  }
  std::vector<Setup> setups;
  setups.reserve(std::min(triangles, kBatch));
  uint64_t pixels = 0;
  static Workers workers;
  for (size_t first = 0; first < triangles; first += kBatch) {
    setups.clear();
    int64_t area = 0;
    for (size_t i = first; i < std::min(triangles, first + kBatch); i++) {
      Setup t;
      if (!setUp(p, &v[3 * i], &v[3 * i + 1], &v[3 * i + 2], t)) continue;
      setups.push_back(t);
      area += int64_t(t.px1 - t.px0 + 1) * int64_t(t.py1 - t.py0 + 1);
    }
    int n = area < kThreadedPixels ? 1 : allowed;
    if (n == 1) {
      for (const Setup& t : setups) pixels += rows(p, t, 0, 1);
      continue;
    }
    std::vector<uint64_t> counts(size_t(n), 0);
    std::function<void(int)> job = [&](int k) {
      uint64_t c = 0;
      for (const Setup& t : setups) c += rows(p, t, k, n);
      counts[size_t(k)] = c;
    };
    workers.run(n, job);
    for (uint64_t c : counts) pixels += c;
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
