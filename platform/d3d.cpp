#include "platform/d3d.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace plat {

const D3DGuid kD3DMmxDevice{{0x81, 0x1c, 0x0b, 0x88, 0x46, 0x8c, 0xd0, 0x11, 0x9a, 0x6f, 0x00, 0xa0, 0xc9, 0x05, 0x5a, 0x11}};

namespace {

std::vector<D3DDeviceDesc> defaultDevices() {
  D3DDeviceDesc d;
  d.name = "Direct3D HAL";
  d.guid.bytes[0] = 1;
  return {d};
}
std::vector<D3DDeviceDesc> gDevices = defaultDevices();

// Where a channel lives under its mask.
struct Channel {
  int shift = 0, bits = 0;
  uint32_t mask = 0;    // the channel's value mask after the shift
  float wide[256]{};    // each value widened to 8 bits by repeating its top bits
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
inline uint32_t pack(float v, const Channel& c) {
  int i = int(v + 0.5f);
  i = std::clamp(i, 0, 255);
  return uint32_t(i >> (8 - c.bits)) << c.shift;
}

bool isPow2(int n) { return n > 0 && (n & (n - 1)) == 0; }

// A vertex on the screen, colours 0..255.
struct SV {
  float x, y, z, rhw;
  float c[4];  // r, g, b, a
  float s[3];
  float u, v;
};
// A vertex in clip space.
struct CV {
  float x, y, z, w;
  float c[4];
  float s[3];
  float u, v;
};

void unpackColor(uint32_t argb, float* out4) {
  out4[0] = float((argb >> 16) & 0xFF), out4[1] = float((argb >> 8) & 0xFF), out4[2] = float(argb & 0xFF);
  out4[3] = float(argb >> 24);
}
// Diffuse with alpha, specular without, and the texture coordinates.
template <class Out, class In>
void copyAttributes(Out& o, const In& in) {
  unpackColor(in.diffuse, o.c);
  float spec[4];
  unpackColor(in.specular, spec);
  std::memcpy(o.s, spec, sizeof o.s);
  o.u = in.u, o.v = in.v;
}

template <class V>
V lerp(const V& a, const V& b, float t) {
  V r;
  const float* pa = &a.x;
  const float* pb = &b.x;
  float* pr = &r.x;
  for (size_t i = 0; i < sizeof(V) / sizeof(float); i++) pr[i] = pa[i] + (pb[i] - pa[i]) * t;
  return r;
}
static_assert(sizeof(SV) == 13 * sizeof(float) && sizeof(CV) == 13 * sizeof(float));

constexpr uint8_t kBayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
// How far beyond the clip volume a lit vertex may lie before it is clipped, in
// clip-volume sizes on each side: large enough that almost nothing is cut, small
// enough that screen coordinates stay far inside the rasterizer's fixed-point range.
constexpr float kGuard = 4.0f;

}  // namespace

struct D3DDevice {
  D3DDeviceDesc desc;
  DDSurfaceRef target;
  D3DViewport vp{};
  float world[16], view[16], proj[16], wvp[16];
  bool wvpStale = true;
  uint32_t state[int(D3DState::Count)]{};
  D3DTextureRef texture;
  bool inScene = false;
  uint64_t pixels = 0;
  Channel out[3];
  // Per-draw texture access.
  struct Tex {
    const DDSurface* s = nullptr;
    Channel ch[4];
    bool alpha = false, palettized = false;
    int wmask = 0, hmask = 0;
    float pal[256][3];
  } tex;
};

namespace {

void identity(float* m) {
  std::memset(m, 0, 16 * sizeof(float));
  m[0] = m[5] = m[10] = m[15] = 1;
}
void multiply(float* r, const float* a, const float* b) {
  float t[16];
  for (int i = 0; i < 4; i++)
    for (int j = 0; j < 4; j++)
      t[4 * i + j] = a[4 * i] * b[j] + a[4 * i + 1] * b[4 + j] + a[4 * i + 2] * b[8 + j] + a[4 * i + 3] * b[12 + j];
  std::memcpy(r, t, sizeof t);
}

uint32_t st(const D3DDevice& d, D3DState s) { return d.state[int(s)]; }

void prepareTexture(D3DDevice& d) {
  auto& t = d.tex;
  t.s = d.texture ? d.texture->surface.get() : nullptr;
  if (!t.s) return;
  t.palettized = t.s->format.palettized;
  t.ch[0] = channelOf(t.s->format.red), t.ch[1] = channelOf(t.s->format.green);
  t.ch[2] = channelOf(t.s->format.blue), t.ch[3] = channelOf(t.s->format.alpha);
  t.alpha = t.s->format.alpha != 0;
  t.wmask = t.s->width - 1, t.hmask = t.s->height - 1;
  if (t.palettized) {
    for (int i = 0; i < 256; i++) {
      PaletteEntry e = t.s->palette && i < t.s->palette->count ? t.s->palette->entries[i] : PaletteEntry{};
      t.pal[i][0] = e.red, t.pal[i][1] = e.green, t.pal[i][2] = e.blue;
    }
  }
}

inline uint32_t rawTexel(const D3DDevice::Tex& t, int x, int y) {
  x &= t.wmask, y &= t.hmask;
  const uint8_t* row = t.s->pixels.data() + size_t(y) * size_t(t.s->pitch);
  if (t.palettized) return row[x];
  return uint32_t(row[2 * x]) | uint32_t(row[2 * x + 1]) << 8;
}
inline void decode(const D3DDevice::Tex& t, uint32_t raw, float* out) {
  if (t.palettized) {
    out[0] = t.pal[raw][0], out[1] = t.pal[raw][1], out[2] = t.pal[raw][2], out[3] = 255;
    return;
  }
  out[0] = widen(raw, t.ch[0]), out[1] = widen(raw, t.ch[1]), out[2] = widen(raw, t.ch[2]);
  out[3] = t.alpha ? widen(raw, t.ch[3]) : 255;
}

// Colour of one pixel; false when the colour key discards it.
bool shade(const D3DDevice& d, float u, float v, const float* dif, const float* spec, float* out) {
  const auto& t = d.tex;
  if (!t.s) {
    std::memcpy(out, dif, 4 * sizeof(float));
  } else {
    float W = float(t.s->width), H = float(t.s->height);
    int nx = int(std::floor(u * W)), ny = int(std::floor(v * H));
    uint32_t nearest = rawTexel(t, nx, ny);
    if (st(d, D3DState::ColorKey) && t.s->keyed && nearest == t.s->key) return false;
    float tx[4];
    bool linear = st(d, D3DState::TextureMag) == D3DFILTER_LINEAR || st(d, D3DState::TextureMin) == D3DFILTER_LINEAR;
    if (!linear) {
      decode(t, nearest, tx);
    } else {
      float fu = u * W - 0.5f, fv = v * H - 0.5f;
      int x0 = int(std::floor(fu)), y0 = int(std::floor(fv));
      float ax = fu - float(x0), ay = fv - float(y0);
      float c00[4], c10[4], c01[4], c11[4];
      decode(t, rawTexel(t, x0, y0), c00), decode(t, rawTexel(t, x0 + 1, y0), c10);
      decode(t, rawTexel(t, x0, y0 + 1), c01), decode(t, rawTexel(t, x0 + 1, y0 + 1), c11);
      for (int i = 0; i < 4; i++) {
        float top = c00[i] + (c10[i] - c00[i]) * ax, bottom = c01[i] + (c11[i] - c01[i]) * ax;
        tx[i] = top + (bottom - top) * ay;
      }
    }
    switch (st(d, D3DState::TextureBlend)) {
      case D3DTBLEND_DECALALPHA: {
        float a = tx[3] / 255.0f;
        for (int i = 0; i < 3; i++) out[i] = dif[i] * (1.0f - a) + tx[i] * a;
        out[3] = dif[3];
        break;
      }
      case D3DTBLEND_MODULATEALPHA:
        for (int i = 0; i < 4; i++) out[i] = tx[i] * dif[i] / 255.0f;
        break;
      default:  // MODULATE
        for (int i = 0; i < 3; i++) out[i] = tx[i] * dif[i] / 255.0f;
        out[3] = t.alpha ? tx[3] : dif[3];
        break;
    }
  }
  if (st(d, D3DState::Specular))
    for (int i = 0; i < 3; i++) out[i] = std::min(255.0f, out[i] + spec[i]);
  return true;
}

float factor(uint32_t f, float a) {
  switch (f) {
    case D3DBLEND_ZERO: return 0;
    case D3DBLEND_SRCALPHA: return a / 255.0f;
    case D3DBLEND_INVSRCALPHA: return 1.0f - a / 255.0f;
    default: return 1;
  }
}

// Everything after the colour: z test, stipple or blend, writes.
// zq: the depth in z-buffer units.
void pixel(D3DDevice& d, int x, int y, uint32_t zq, float u, float v, const float* dif, const float* spec) {
  DDSurface& s = *d.target;
  DDSurface* zb = s.zbuffer.get();
  uint8_t* zp = nullptr;
  int zbytes = 0;
  if (zb && x < zb->width && y < zb->height) {
    zbytes = zb->bytesPerPixel();
    zp = zb->row(y) + size_t(x) * size_t(zbytes);
    if (st(d, D3DState::ZEnable)) {
      uint32_t old = 0;
      for (int i = 0; i < zbytes; i++) old |= uint32_t(zp[i]) << (8 * i);
      if (zq > old) return;
    }
  }
  float c[4];
  if (!shade(d, u, v, dif, spec, c)) return;
  uint8_t* p = s.row(y) + 2 * size_t(x);
  bool blend = st(d, D3DState::AlphaBlend);
  if (blend && st(d, D3DState::StippledAlpha)) {
    int a = std::clamp(int(c[3] + 0.5f), 0, 255);
    if (a < 16 * kBayer[y & 3][x & 3] + 8) return;
    blend = false;
  }
  if (blend) {
    uint32_t old = uint32_t(p[0]) | uint32_t(p[1]) << 8;
    float fs = factor(st(d, D3DState::SrcBlend), c[3]), fd = factor(st(d, D3DState::DestBlend), c[3]);
    for (int i = 0; i < 3; i++) c[i] = std::min(255.0f, c[i] * fs + widen(old, d.out[i]) * fd);
  }
  uint32_t px = pack(c[0], d.out[0]) | pack(c[1], d.out[1]) | pack(c[2], d.out[2]);
  p[0] = uint8_t(px), p[1] = uint8_t(px >> 8);
  if (zp && st(d, D3DState::ZWrite))
    for (int i = 0; i < zbytes; i++) zp[i] = uint8_t(zq >> (8 * i));
  d.pixels++;
}

struct Scissor {
  int x0, y0, x1, y1;  // inclusive-exclusive
};
Scissor scissor(const D3DDevice& d) {
  Scissor r{std::max(0, d.vp.x), std::max(0, d.vp.y), std::min(d.target->width, d.vp.x + d.vp.width),
            std::min(d.target->height, d.vp.y + d.vp.height)};
  return r;
}

// Screen coordinates beyond this are not drawn (only pre-transformed vertices get there).
constexpr float kMaxCoord = 1.0e6f;

// Vertices snap to 1/65536 pixel, fine enough that an edge a thousandth of a pixel past
// a pixel centre still covers it; a triangle reaching farther out than 8192 pixels
// snaps coarser so that its edge functions keep inside 64 bits (below 2^30 units).
int subpixelBits(const SV* const* v) {
  float m = 0;
  for (int i = 0; i < 3; i++) m = std::max({m, std::fabs(v[i]->x), std::fabs(v[i]->y)});
  int bits = 16;
  while (bits > 4 && double(m) * double(int64_t(1) << bits) >= double(1 << 29)) bits--;
  return bits;
}
inline int64_t toFixed(float f, int bits) { return int64_t(std::lrint(double(f) * double(int64_t(1) << bits))); }

uint32_t zMaskOf(const D3DDevice& d) { return d.target->zbuffer ? d.target->zbuffer->zMask : 0; }
uint32_t zUnits(const D3DDevice& d, float z) {
  return uint32_t(std::floor(double(std::clamp(z, 0.0f, 1.0f)) * double(zMaskOf(d)) + 0.5));
}

// The depth across a triangle in z-buffer units, from the corner's depth and the other
// two corners' weights (their edge functions over the area). Corners of one depth give
// exactly that depth, and along an edge the depth follows its two ends.
struct ZPlane {
  double z0, a, b, top;
  uint32_t at(int64_t w1, int64_t w2) const {
    return uint32_t(std::floor(std::clamp(z0 + double(w1) * a + double(w2) * b, 0.0, top) + 0.5));
  }
};
ZPlane zPlane(const D3DDevice& d, const SV* const* v, int64_t area) {
  double m = double(zMaskOf(d)), z0 = double(v[0]->z) * m;
  return {z0, (double(v[1]->z) * m - z0) / double(area), (double(v[2]->z) * m - z0) / double(area), m};
}

void triangle(D3DDevice& d, const SV& a0, const SV& b0, const SV& c0) {
  for (const SV* v : {&a0, &b0, &c0})
    if (!(std::fabs(v->x) < kMaxCoord && std::fabs(v->y) < kMaxCoord)) return;
  const SV* v[3] = {&a0, &b0, &c0};
  int bits = subpixelBits(v);
  const int64_t one = int64_t(1) << bits;
  int64_t X[3], Y[3];
  for (int i = 0; i < 3; i++) X[i] = toFixed(v[i]->x, bits), Y[i] = toFixed(v[i]->y, bits);
  int64_t area = (X[1] - X[0]) * (Y[2] - Y[0]) - (X[2] - X[0]) * (Y[1] - Y[0]);
  if (area == 0) return;
  uint32_t cull = st(d, D3DState::Cull);
  // On the screen (y down) a positive area winds clockwise.
  if ((cull == D3DCULL_CCW && area < 0) || (cull == D3DCULL_CW && area > 0)) return;
  if (area < 0) {
    std::swap(v[1], v[2]), std::swap(X[1], X[2]), std::swap(Y[1], Y[2]);
    area = -area;
  }
  Scissor sc = scissor(d);
  int64_t minX = std::min({X[0], X[1], X[2]}), maxX = std::max({X[0], X[1], X[2]});
  int64_t minY = std::min({Y[0], Y[1], Y[2]}), maxY = std::max({Y[0], Y[1], Y[2]});
  int px0 = int(std::max<int64_t>(sc.x0, (minX + one - 1) >> bits)), px1 = int(std::min<int64_t>(sc.x1 - 1, maxX >> bits));
  int py0 = int(std::max<int64_t>(sc.y0, (minY + one - 1) >> bits)), py1 = int(std::min<int64_t>(sc.y1 - 1, maxY >> bits));
  if (px0 > px1 || py0 > py1) return;
  // Edge i runs from vertex i to i+1; its function is positive inside. Top and left
  // edges own the pixels on them, the others do not.
  int64_t A[3], B[3], C0[3];
  for (int i = 0; i < 3; i++) {
    int j = (i + 1) % 3;
    int64_t dx = X[j] - X[i], dy = Y[j] - Y[i];
    A[i] = -dy * one, B[i] = dx * one;
    bool topLeft = (dy == 0 && dx > 0) || dy < 0;
    C0[i] = dx * (int64_t(py0) * one - Y[i]) - dy * (int64_t(px0) * one - X[i]) - (topLeft ? 0 : 1);
  }
  bool flat = st(d, D3DState::Shade) == D3DSHADE_FLAT;
  const SV& first = a0;
  float inv = 1.0f / float(area);
  ZPlane zp = zPlane(d, v, area);
  // Weight of vertex k is edge (k+1)'s function over the area.
  for (int y = py0; y <= py1; y++) {
    int64_t e[3];
    for (int i = 0; i < 3; i++) e[i] = C0[i] + B[i] * (y - py0);
    for (int x = px0; x <= px1; x++, e[0] += A[0], e[1] += A[1], e[2] += A[2]) {
      if (e[0] < 0 || e[1] < 0 || e[2] < 0) continue;
      // The fill-rule bias of one unit is far below the weights' precision.
      float w0 = float(e[1]), w1 = float(e[2]), w2 = float(e[0]);
      float l0 = w0 * inv, l1 = w1 * inv, l2 = w2 * inv;
      float s = l0 + l1 + l2;
      l0 /= s, l1 /= s, l2 /= s;
      float q = l0 * v[0]->rhw + l1 * v[1]->rhw + l2 * v[2]->rhw;
      float u = (l0 * v[0]->u * v[0]->rhw + l1 * v[1]->u * v[1]->rhw + l2 * v[2]->u * v[2]->rhw) / q;
      float tv = (l0 * v[0]->v * v[0]->rhw + l1 * v[1]->v * v[1]->rhw + l2 * v[2]->v * v[2]->rhw) / q;
      float dif[4], spec[3];
      if (flat) {
        std::memcpy(dif, first.c, sizeof dif), std::memcpy(spec, first.s, sizeof spec);
      } else {
        for (int i = 0; i < 4; i++) dif[i] = l0 * v[0]->c[i] + l1 * v[1]->c[i] + l2 * v[2]->c[i];
        for (int i = 0; i < 3; i++) spec[i] = l0 * v[0]->s[i] + l1 * v[1]->s[i] + l2 * v[2]->s[i];
      }
      pixel(d, x, y, zp.at(e[2], e[0]), u, tv, dif, spec);
    }
  }
}

// One pixel wide, the last pixel left for the next line of a strip.
void line(D3DDevice& d, const SV& a, const SV& b) {
  for (const SV* v : {&a, &b})
    if (!(std::fabs(v->x) < kMaxCoord && std::fabs(v->y) < kMaxCoord)) return;
  float dx = b.x - a.x, dy = b.y - a.y;
  bool xMajor = std::fabs(dx) >= std::fabs(dy);
  float from = xMajor ? a.x : a.y, span = xMajor ? dx : dy;
  int i0 = int(std::floor(from + 0.5f)), i1 = int(std::floor(from + span + 0.5f));
  if (i0 == i1) return;
  int step = i1 > i0 ? 1 : -1;
  Scissor sc = scissor(d);
  bool flat = st(d, D3DState::Shade) == D3DSHADE_FLAT;
  for (int i = i0; i != i1; i += step) {
    float t = std::clamp((float(i) - from) / span, 0.0f, 1.0f);
    SV p = lerp(a, b, t);
    int x = xMajor ? i : int(std::floor(p.x + 0.5f));
    int y = xMajor ? int(std::floor(p.y + 0.5f)) : i;
    if (x < sc.x0 || y < sc.y0 || x >= sc.x1 || y >= sc.y1) continue;
    // Texture coordinates perspective-correct along the line.
    float q = a.rhw + (b.rhw - a.rhw) * t;
    float u = (a.u * a.rhw + (b.u * b.rhw - a.u * a.rhw) * t) / q;
    float v = (a.v * a.rhw + (b.v * b.rhw - a.v * a.rhw) * t) / q;
    pixel(d, x, y, zUnits(d, p.z), u, v, flat ? a.c : p.c, flat ? a.s : p.s);
  }
}

bool finite(const float* f, int n) {
  for (int i = 0; i < n; i++)
    if (!std::isfinite(f[i])) return false;
  return true;
}

bool validIndices(int count, const uint16_t* idx, int idxCount) {
  if (!idx) return true;
  for (int i = 0; i < idxCount; i++)
    if (idx[i] >= count) return false;
  return true;
}

// Walks the primitive's vertices (through the indices when given).
template <class Emit, class Line>
void assemble(D3DPrimitive p, int count, const uint16_t* idx, int idxCount, Emit tri, Line ln) {
  int n = idx ? idxCount : count;
  auto at = [&](int i) { return idx ? int(idx[i]) : i; };
  if (p == D3DPrimitive::TriangleList)
    for (int i = 0; i + 2 < n; i += 3) tri(at(i), at(i + 1), at(i + 2));
  else if (p == D3DPrimitive::LineList)
    for (int i = 0; i + 1 < n; i += 2) ln(at(i), at(i + 1));
  else
    for (int i = 0; i + 1 < n; i++) ln(at(i), at(i + 1));
}

// Distances to the clip planes (inside when not negative): near, far and the guard band.
void planeDistances(const D3DViewport& vp, const CV& v, float* out) {
  float gx0 = vp.clipX - kGuard * vp.clipWidth, gx1 = vp.clipX + (1 + kGuard) * vp.clipWidth;
  float gy1 = vp.clipY + kGuard * vp.clipHeight, gy0 = vp.clipY - (1 + kGuard) * vp.clipHeight;
  out[0] = v.z;
  out[1] = v.w - v.z;
  out[2] = v.x - gx0 * v.w;
  out[3] = gx1 * v.w - v.x;
  out[4] = v.y - gy0 * v.w;
  out[5] = gy1 * v.w - v.y;
}
constexpr int kPlanes = 6;

SV project(const D3DViewport& vp, const CV& c) {
  SV s;
  float iw = 1.0f / c.w;
  s.x = float(vp.x) + (c.x * iw - vp.clipX) * float(vp.width) / vp.clipWidth;
  s.y = float(vp.y) + (vp.clipY - c.y * iw) * float(vp.height) / vp.clipHeight;
  s.z = vp.minZ + c.z * iw * (vp.maxZ - vp.minZ);
  s.rhw = iw;
  std::memcpy(s.c, c.c, sizeof s.c), std::memcpy(s.s, c.s, sizeof s.s);
  s.u = c.u, s.v = c.v;
  return s;
}

// Sutherland-Hodgman in clip space; n vertices in poly, the result back in poly.
int clipPolygon(const D3DViewport& vp, CV* poly, int n, CV* scratch) {
  for (int pl = 0; pl < kPlanes && n > 0; pl++) {
    int m = 0;
    for (int i = 0; i < n; i++) {
      const CV& a = poly[i];
      const CV& b = poly[(i + 1) % n];
      float da[kPlanes], db[kPlanes];
      planeDistances(vp, a, da), planeDistances(vp, b, db);
      if (da[pl] >= 0) scratch[m++] = a;
      if ((da[pl] >= 0) != (db[pl] >= 0)) scratch[m++] = lerp(a, b, da[pl] / (da[pl] - db[pl]));
    }
    std::memcpy(poly, scratch, sizeof(CV) * size_t(m));
    n = m;
  }
  return n;
}

}  // namespace

const std::vector<D3DDeviceDesc>& d3dDevices() { return gDevices; }
void d3dSetDevices(const std::vector<D3DDeviceDesc>& devices) { gDevices = devices; }
void d3dResetDevices() { gDevices = defaultDevices(); }

D3DTextureRef d3dTexture(const DDSurfaceRef& surface) {
  if (!surface || !isPow2(surface->width) || !isPow2(surface->height) || surface->zBits) return nullptr;
  const PixelFormat& f = surface->format;
  bool known = f.palettized ? f.bits == 8 : f.bits == 16;
  if (!known) return nullptr;
  auto t = std::make_shared<D3DTexture>();
  t->surface = surface;
  return t;
}

bool d3dTextureLoad(D3DTexture& dst, const DDSurface& src) {
  DDSurface& s = *dst.surface;
  if (&s == &src) return true;
  if (s.width != src.width || s.height != src.height || s.format.bits != src.format.bits ||
      s.format.palettized != src.format.palettized || s.pitch != src.pitch)
    return false;
  s.pixels = src.pixels;
  if (src.palette) {
    if (!s.palette) s.palette = std::make_shared<DDPalette>();
    *s.palette = *src.palette;
  }
  s.keyed = src.keyed, s.key = src.key;
  return true;
}

D3DDeviceRef d3dCreateDevice(const D3DDeviceDesc& desc, const DDSurfaceRef& target) {
  if (!target || target->format.bits != 16 || target->format.palettized) return nullptr;
  auto d = std::make_shared<D3DDevice>();
  d->desc = desc;
  d->target = target;
  d->vp = {0, 0, target->width, target->height, -1, 1, 2, 2, 0, 1};
  identity(d->world), identity(d->view), identity(d->proj), identity(d->wvp);
  auto set = [&](D3DState s, uint32_t v) { d->state[int(s)] = v; };
  set(D3DState::Shade, D3DSHADE_GOURAUD);
  set(D3DState::Perspective, 1);
  set(D3DState::ZWrite, 1);
  set(D3DState::ZEnable, target->zbuffer ? 1 : 0);
  set(D3DState::TextureMag, D3DFILTER_NEAREST);
  set(D3DState::TextureMin, D3DFILTER_NEAREST);
  set(D3DState::TextureBlend, D3DTBLEND_MODULATE);
  set(D3DState::SrcBlend, D3DBLEND_ONE);
  set(D3DState::DestBlend, D3DBLEND_ZERO);
  set(D3DState::Cull, D3DCULL_CCW);
  d->out[0] = channelOf(target->format.red), d->out[1] = channelOf(target->format.green);
  d->out[2] = channelOf(target->format.blue);
  return d;
}

const D3DDeviceDesc& d3dDesc(const D3DDevice& d) { return d.desc; }

bool d3dSetViewport(D3DDevice& d, const D3DViewport& vp) {
  if (vp.width <= 0 || vp.height <= 0 || !(vp.clipWidth > 0) || !(vp.clipHeight > 0)) return false;
  d.vp = vp;
  return true;
}
const D3DViewport& d3dViewport(const D3DDevice& d) { return d.vp; }

void d3dSetTransform(D3DDevice& d, D3DTransform which, const float m[16]) {
  float* dst = which == D3DTransform::World ? d.world : which == D3DTransform::View ? d.view : d.proj;
  std::memcpy(dst, m, 16 * sizeof(float));
  d.wvpStale = true;
}

void d3dSetState(D3DDevice& d, D3DState state, uint32_t value) {
  if (state < D3DState::Count) d.state[int(state)] = value;
}
uint32_t d3dGetState(const D3DDevice& d, D3DState state) { return state < D3DState::Count ? d.state[int(state)] : 0; }
void d3dSetTexture(D3DDevice& d, const D3DTextureRef& t) { d.texture = t; }

bool d3dClearZ(D3DDevice& d, const Rect& r) {
  DDSurface* z = d.target->zbuffer.get();
  if (!z) return false;
  Scissor sc = scissor(d);
  int x0 = std::max(sc.x0, r.left), x1 = std::min({sc.x1, r.right, z->width});
  int y0 = std::max(sc.y0, r.top), y1 = std::min({sc.y1, r.bottom, z->height});
  int bytes = z->bytesPerPixel();
  for (int y = y0; y < y1; y++)
    for (int x = x0; x < x1; x++)
      for (int i = 0; i < bytes; i++) z->row(y)[size_t(x) * size_t(bytes) + size_t(i)] = uint8_t(z->zMask >> (8 * i));
  return true;
}

bool d3dBeginScene(D3DDevice& d) {
  if (d.inScene) return false;
  d.inScene = true;
  return true;
}
bool d3dEndScene(D3DDevice& d) {
  if (!d.inScene) return false;
  d.inScene = false;
  return true;
}

bool d3dDrawTL(D3DDevice& d, D3DPrimitive p, const D3DTLVertex* v, int count, const uint16_t* idx, int idxCount) {
  if (!v || count <= 0 || !validIndices(count, idx, idxCount)) return false;
  std::vector<SV> sv(static_cast<size_t>(count));
  for (int i = 0; i < count; i++) {
    const D3DTLVertex& in = v[i];
    float f[6] = {in.x, in.y, in.z, in.rhw, in.u, in.v};
    if (!finite(f, 6) || in.rhw <= 0) return false;
    SV& s = sv[size_t(i)];
    s.x = in.x, s.y = in.y, s.z = std::clamp(in.z, 0.0f, 1.0f), s.rhw = in.rhw;
    copyAttributes(s, in);
  }
  prepareTexture(d);
  assemble(
      p, count, idx, idxCount, [&](int a, int b, int c) { triangle(d, sv[size_t(a)], sv[size_t(b)], sv[size_t(c)]); },
      [&](int a, int b) { line(d, sv[size_t(a)], sv[size_t(b)]); });
  return true;
}

bool d3dDrawLit(D3DDevice& d, D3DPrimitive p, const D3DLVertex* v, int count, const uint16_t* idx, int idxCount) {
  if (!v || count <= 0 || !validIndices(count, idx, idxCount)) return false;
  if (d.wvpStale) {
    multiply(d.wvp, d.world, d.view);
    multiply(d.wvp, d.wvp, d.proj);
    d.wvpStale = false;
  }
  const float* m = d.wvp;
  std::vector<CV> cv(static_cast<size_t>(count));
  for (int i = 0; i < count; i++) {
    const D3DLVertex& in = v[i];
    float f[5] = {in.x, in.y, in.z, in.u, in.v};
    if (!finite(f, 5)) return false;
    CV& c = cv[size_t(i)];
    c.x = in.x * m[0] + in.y * m[4] + in.z * m[8] + m[12];
    c.y = in.x * m[1] + in.y * m[5] + in.z * m[9] + m[13];
    c.z = in.x * m[2] + in.y * m[6] + in.z * m[10] + m[14];
    c.w = in.x * m[3] + in.y * m[7] + in.z * m[11] + m[15];
    copyAttributes(c, in);
  }
  prepareTexture(d);
  auto inside = [&](const CV& c) {
    float dist[kPlanes];
    planeDistances(d.vp, c, dist);
    for (float x : dist)
      if (x < 0) return false;
    return c.w > 0;
  };
  auto tri = [&](int a, int b, int c) {
    CV poly[12], scratch[12];
    poly[0] = cv[size_t(a)], poly[1] = cv[size_t(b)], poly[2] = cv[size_t(c)];
    // Flat shading takes the first vertex's colours, also for the pieces clipping leaves.
    if (st(d, D3DState::Shade) == D3DSHADE_FLAT)
      for (int i = 1; i < 3; i++) {
        std::memcpy(poly[i].c, poly[0].c, sizeof poly[0].c);
        std::memcpy(poly[i].s, poly[0].s, sizeof poly[0].s);
      }
    int n = 3;
    if (!inside(poly[0]) || !inside(poly[1]) || !inside(poly[2])) n = clipPolygon(d.vp, poly, 3, scratch);
    for (int i = 0; i < n; i++)
      if (!(poly[i].w > 0)) return;
    for (int i = 1; i + 1 < n; i++) triangle(d, project(d.vp, poly[0]), project(d.vp, poly[i]), project(d.vp, poly[i + 1]));
  };
  auto ln = [&](int a, int b) {
    CV p0 = cv[size_t(a)], p1 = cv[size_t(b)];
    float t0 = 0, t1 = 1;
    float d0[kPlanes], d1[kPlanes];
    planeDistances(d.vp, p0, d0), planeDistances(d.vp, p1, d1);
    for (int pl = 0; pl < kPlanes; pl++) {
      if (d0[pl] < 0 && d1[pl] < 0) return;
      if (d0[pl] < 0) t0 = std::max(t0, d0[pl] / (d0[pl] - d1[pl]));
      if (d1[pl] < 0) t1 = std::min(t1, d0[pl] / (d0[pl] - d1[pl]));
    }
    if (t0 >= t1) return;
    CV q0 = lerp(p0, p1, t0), q1 = lerp(p0, p1, t1);
    if (!(q0.w > 0) || !(q1.w > 0)) return;
    line(d, project(d.vp, q0), project(d.vp, q1));
  };
  assemble(p, count, idx, idxCount, tri, ln);
  return true;
}

uint64_t d3dPixelsDrawn(const D3DDevice& d) { return d.pixels; }

}  // namespace plat
