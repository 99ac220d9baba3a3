#include "platform/d3d.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/d3draster.h"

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

bool isPow2(int n) { return n > 0 && (n & (n - 1)) == 0; }

using SV = D3DScreenVertex;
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

static_assert(sizeof(SV) == 13 * sizeof(float) && sizeof(CV) == 13 * sizeof(float));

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
  uint64_t pixels = 0;  // queued draws add theirs when drawn
  // Its queued draws write to the target and count to pixels.
  ~D3DDevice() { d3dRasterFlush(); }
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

struct Scissor {
  int x0, y0, x1, y1;  // inclusive-exclusive
};
Scissor scissor(const D3DDevice& d) {
  Scissor r{std::max(0, d.vp.x), std::max(0, d.vp.y), std::min(d.target->width, d.vp.x + d.vp.width),
            std::min(d.target->height, d.vp.y + d.vp.height)};
  return r;
}

// The render states as the rasterizer reads them, once a draw call.
D3DRasterState rasterState(const D3DDevice& d) {
  D3DRasterState r;
  r.target = d.target.get();
  r.zbuffer = d.target->zbuffer.get();
  r.texture = d.texture ? d.texture->surface.get() : nullptr;
  Scissor sc = scissor(d);
  r.clipX0 = sc.x0, r.clipY0 = sc.y0, r.clipX1 = sc.x1, r.clipY1 = sc.y1;
  r.colorKey = st(d, D3DState::ColorKey) != 0;
  r.linear = st(d, D3DState::TextureMag) == D3DFILTER_LINEAR || st(d, D3DState::TextureMin) == D3DFILTER_LINEAR;
  r.specular = st(d, D3DState::Specular) != 0;
  r.flat = st(d, D3DState::Shade) == D3DSHADE_FLAT;
  r.blend = st(d, D3DState::AlphaBlend) != 0;
  r.stipple = st(d, D3DState::StippledAlpha) != 0;
  r.zTest = st(d, D3DState::ZEnable) != 0;
  r.zWrite = st(d, D3DState::ZWrite) != 0;
  r.texBlend = st(d, D3DState::TextureBlend);
  r.srcBlend = st(d, D3DState::SrcBlend), r.destBlend = st(d, D3DState::DestBlend);
  r.cull = st(d, D3DState::Cull);
  return r;
}

bool finite(const float* f, int n) {
  for (int i = 0; i < n; i++)
    if (!std::isfinite(f[i])) return false;
  return true;
}

// A scene's triangles are queued, to be drawn together at its end (or before whatever
// needs them drawn); outside a scene they are drawn at once.
void drawTriangles(D3DDevice& d, const D3DRasterState& rs, std::vector<SV>& tris) {
  if (d.inScene)
    d3dRasterQueue(rs, tris, &d.pixels);
  else
    d.pixels += d3dRasterTriangles(rs, tris.data(), tris.size() / 3);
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
      if ((da[pl] >= 0) != (db[pl] >= 0)) scratch[m++] = d3dLerp(a, b, da[pl] / (da[pl] - db[pl]));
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
  if (x0 >= x1 || y0 >= y1) return true;
  // One row of far values, copied to each (in order with the queued draws).
  size_t bytes = size_t(z->bytesPerPixel()), n = size_t(x1 - x0) * bytes;
  thread_local std::vector<uint8_t> far;
  far.resize(n);
  for (size_t i = 0; i < n; i++) far[i] = uint8_t(z->zMask >> (8 * (i % bytes)));
  d3dRasterFillRows(d.target->zbuffer, size_t(x0) * bytes, n, y0, y1, far.data());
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
  d3dRasterFlush();
  return true;
}

bool d3dDrawTL(D3DDevice& d, D3DPrimitive p, const D3DTLVertex* v, int count, const uint16_t* idx, int idxCount) {
  if (!v || count <= 0 || !validIndices(count, idx, idxCount)) return false;
  // Buffers kept from draw to draw: a frame's draws would otherwise allocate (and
  // fault in) their vertices afresh each time.
  thread_local std::vector<SV> sv, tris;
  sv.resize(size_t(count));
  tris.clear();
  for (int i = 0; i < count; i++) {
    const D3DTLVertex& in = v[i];
    float f[6] = {in.x, in.y, in.z, in.rhw, in.u, in.v};
    if (!finite(f, 6) || in.rhw <= 0) return false;
    SV& s = sv[size_t(i)];
    s.x = in.x, s.y = in.y, s.z = std::clamp(in.z, 0.0f, 1.0f), s.rhw = in.rhw;
    copyAttributes(s, in);
  }
  D3DRasterState rs = rasterState(d);
  assemble(
      p, count, idx, idxCount,
      [&](int a, int b, int c) { tris.insert(tris.end(), {sv[size_t(a)], sv[size_t(b)], sv[size_t(c)]}); },
      [&](int a, int b) { d.pixels += d3dRasterLine(rs, sv[size_t(a)], sv[size_t(b)]); });
  drawTriangles(d, rs, tris);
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
  // Buffers kept from draw to draw: a frame's draws would otherwise allocate (and
  // fault in) their vertices afresh each time.
  thread_local std::vector<CV> cv;
  thread_local std::vector<SV> tris, sv;
  thread_local std::vector<uint8_t> inClip;
  cv.resize(size_t(count)), sv.resize(size_t(count)), inClip.resize(size_t(count));
  tris.clear();
  tris.reserve(size_t(count));
  auto inside = [&](const CV& c) {
    float dist[kPlanes];
    planeDistances(d.vp, c, dist);
    for (float x : dist)
      if (x < 0) return false;
    return c.w > 0;
  };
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
  // Each vertex inside the clip volume projected once, for all the triangles it is in.
  for (size_t i = 0; i < size_t(count); i++)
    if ((inClip[i] = inside(cv[i]))) sv[i] = project(d.vp, cv[i]);
  D3DRasterState rs = rasterState(d);
  bool flat = st(d, D3DState::Shade) == D3DSHADE_FLAT;
  auto tri = [&](int a, int b, int c) {
    if (inClip[size_t(a)] && inClip[size_t(b)] && inClip[size_t(c)]) {
      size_t at = tris.size();
      tris.push_back(sv[size_t(a)]), tris.push_back(sv[size_t(b)]), tris.push_back(sv[size_t(c)]);
      // Flat shading takes the first vertex's colours.
      if (flat)
        for (size_t k = at + 1; k < at + 3; k++) {
          std::memcpy(tris[k].c, tris[at].c, sizeof tris[at].c);
          std::memcpy(tris[k].s, tris[at].s, sizeof tris[at].s);
        }
      return;
    }
    CV poly[12], scratch[12];
    poly[0] = cv[size_t(a)], poly[1] = cv[size_t(b)], poly[2] = cv[size_t(c)];
    // Flat shading takes the first vertex's colours, also for the pieces clipping leaves.
    if (flat)
      for (int i = 1; i < 3; i++) {
        std::memcpy(poly[i].c, poly[0].c, sizeof poly[0].c);
        std::memcpy(poly[i].s, poly[0].s, sizeof poly[0].s);
      }
    int n = clipPolygon(d.vp, poly, 3, scratch);
    for (int i = 0; i < n; i++)
      if (!(poly[i].w > 0)) return;
    for (int i = 1; i + 1 < n; i++)
      tris.insert(tris.end(), {project(d.vp, poly[0]), project(d.vp, poly[i]), project(d.vp, poly[i + 1])});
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
    CV q0 = d3dLerp(p0, p1, t0), q1 = d3dLerp(p0, p1, t1);
    if (!(q0.w > 0) || !(q1.w > 0)) return;
    d.pixels += d3dRasterLine(rs, project(d.vp, q0), project(d.vp, q1));
  };
  assemble(p, count, idx, idxCount, tri, ln);
  drawTriangles(d, rs, tris);
  return true;
}

uint64_t d3dPixelsDrawn(const D3DDevice& d) {
  d3dRasterFlush();
  return d.pixels;
}

}  // namespace plat
