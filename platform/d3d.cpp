/*
 * Holds a software 3D device's state and turns draw calls into screen-space triangles and lines
 * for the rasterizer. Each draw checks its input, then gathers the render states, clip rectangle
 * and surfaces into a D3DRasterState. Between d3dBeginScene and d3dEndScene triangles are queued;
 * outside a scene they are drawn at once, and lines go straight to d3dRasterLine. Queued work adds
 * to the device's pixel count later, so ending the scene, reading the count and destroying the
 * device all flush the queue first.
 */
#include "platform/d3d.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/d3dlit.h"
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

// 8 & 7 is 0 but 12 & 11 is 8. Zero would pass the bit test too, hence n > 0.
bool isPow2(int n) { return n > 0 && (n & (n - 1)) == 0; }

using SV = D3DScreenVertex;

}  // namespace

struct D3DDevice {
  D3DDeviceDesc desc;
  DDSurfaceRef target;
  D3DViewport vp{};
  float world[16], view[16], proj[16], wvp[16];
  // Set by each transform change and cleared by the next lit draw, which is the sole user of wvp.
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
// Works in a temporary so that r may also be an operand, as when d3dDrawLit multiplies wvp in
// place.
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
// The viewport cut to the target: x = -10 with width 100 gives 0 to 90. A viewport wholly outside
// gives an empty or inverted range, which callers must expect.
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
  // One filter serves the whole draw; either setting being linear selects it.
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
  // Without indices the vertices are taken in order, so there is nothing to check. Indices are
  // unsigned, which leaves just the upper bound.
  if (!idx) return true;
  for (int i = 0; i < idxCount; i++)
    if (idx[i] >= count) return false;
  return true;
}

// Walks the primitive's vertices (through the indices when given).
template <class Emit, class Line>
void assemble(D3DPrimitive p, int count, const uint16_t* idx, int idxCount, Emit tri, Line ln) {
  // Leftover vertices are dropped: 7 in a triangle list make 2 triangles. A strip shares its
  // vertices, so 4 make 3 lines.
  int n = idx ? idxCount : count;
  auto at = [&](int i) { return idx ? int(idx[i]) : i; };
  if (p == D3DPrimitive::TriangleList)
    for (int i = 0; i + 2 < n; i += 3) tri(at(i), at(i + 1), at(i + 2));
  else if (p == D3DPrimitive::LineList)
    for (int i = 0; i + 1 < n; i += 2) ln(at(i), at(i + 1));
  else
    for (int i = 0; i + 1 < n; i++) ln(at(i), at(i + 1));
}

}  // namespace

const std::vector<D3DDeviceDesc>& d3dDevices() { return gDevices; }
void d3dSetDevices(const std::vector<D3DDeviceDesc>& devices) { gDevices = devices; }
void d3dResetDevices() { gDevices = defaultDevices(); }

D3DTextureRef d3dTexture(const DDSurfaceRef& surface) {
  // A surface with z bits is a depth buffer and cannot serve as a texture.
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
  // The pixels are copied as one block, so the pitch has to agree along with size and format.
  if (s.width != src.width || s.height != src.height || s.format.bits != src.format.bits ||
      s.format.palettized != src.format.palettized || s.pitch != src.pitch)
    return false;
  s.pixels = src.pixels;
  if (src.palette) {
    // The palette's contents are copied, not shared, so later changes to the source's palette do
    // not reach this texture. A source without a palette leaves the existing one in place.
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
  // States not set here stay 0 from the array's initializer, that is, off. ZEnable depends on the
  // z-buffer attached at this moment; one attached later needs d3dSetState.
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
  // Written as !(x > 0) so that NaN is refused as well. On refusal the old viewport stays in
  // force.
  if (vp.width <= 0 || vp.height <= 0 || !(vp.clipWidth > 0) || !(vp.clipHeight > 0)) return false;
  d.vp = vp;
  return true;
}
const D3DViewport& d3dViewport(const D3DDevice& d) { return d.vp; }

void d3dSetTransform(D3DDevice& d, D3DTransform which, const float m[16]) {
  float* dst = which == D3DTransform::World ? d.world : which == D3DTransform::View ? d.view : d.proj;
  std::memcpy(dst, m, 16 * sizeof(float));
  // The product is left for the next lit draw, so setting all three matrices costs one
  // recalculation.
  d.wvpStale = true;
}

void d3dSetState(D3DDevice& d, D3DState state, uint32_t value) {
  // Values from Count up are ignored here and read back as 0, which keeps the index inside the
  // array.
  if (state < D3DState::Count) d.state[int(state)] = value;
}
uint32_t d3dGetState(const D3DDevice& d, D3DState state) { return state < D3DState::Count ? d.state[int(state)] : 0; }
void d3dSetTexture(D3DDevice& d, const D3DTextureRef& t) { d.texture = t; }

bool d3dClearZ(D3DDevice& d, const Rect& r) {
  DDSurface* z = d.target->zbuffer.get();
  if (!z) return false;
  Scissor sc = scissor(d);
  // Also limited by the z-buffer's own size, which need not match the target's.
  int x0 = std::max(sc.x0, r.left), x1 = std::min({sc.x1, r.right, z->width});
  int y0 = std::max(sc.y0, r.top), y1 = std::min({sc.y1, r.bottom, z->height});
  // Nothing to clear counts as success; false is kept for a missing z-buffer.
  if (x0 >= x1 || y0 >= y1) return true;
  // One row of far values, copied to each (in order with the queued draws).
  size_t bytes = size_t(z->bytesPerPixel()), n = size_t(x1 - x0) * bytes;
  thread_local std::vector<uint8_t> far;
  far.resize(n);
  // Spreads zMask over each pixel's bytes, lowest first: 0x00FFFFFF at four bytes a pixel gives FF
  // FF FF 00.
  for (size_t i = 0; i < n; i++) far[i] = uint8_t(z->zMask >> (8 * (i % bytes)));
  d3dRasterFillRows(d.target->zbuffer, size_t(x0) * bytes, n, y0, y1, far.data());
  return true;
}

bool d3dBeginScene(D3DDevice& d) {
  // Scenes do not nest: a second begin fails and leaves the open one untouched.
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
    // Checked for all vertices before any drawing, so one bad vertex drops the whole call rather
    // than part of it.
    if (!finite(f, 6) || in.rhw <= 0) return false;
    SV& s = sv[size_t(i)];
    s.x = in.x, s.y = in.y, s.z = std::clamp(in.z, 0.0f, 1.0f), s.rhw = in.rhw;
    d3dCopyAttributes(s, in);
  }
  D3DRasterState rs = rasterState(d);
  // Triangles are collected for a single submission, whereas lines are drawn during the walk. For
  // line primitives tris therefore stays empty.
  assemble(
      p, count, idx, idxCount,
      [&](int a, int b, int c) { tris.insert(tris.end(), {sv[size_t(a)], sv[size_t(b)], sv[size_t(c)]}); },
      [&](int a, int b) { d.pixels += d3dRasterLine(rs, sv[size_t(a)], sv[size_t(b)]); });
  drawTriangles(d, rs, tris);
  return true;
}

bool d3dDrawLit(D3DDevice& d, D3DPrimitive p, const D3DLVertex* v, int count, const uint16_t* idx, int idxCount) {
  if (!v || count <= 0 || !validIndices(count, idx, idxCount) || !d3dLitFinite(v, count)) return false;
  if (d.wvpStale) {
    // World comes first, then view, then projection; the order matters because matrix products do
    // not commute.
    multiply(d.wvp, d.world, d.view);
    multiply(d.wvp, d.wvp, d.proj);
    d.wvpStale = false;
  }
  D3DLitView view;
  std::memcpy(view.wvp, d.wvp, sizeof view.wvp);
  view.vp = d.vp;
  view.flat = st(d, D3DState::Shade) == D3DSHADE_FLAT;
  D3DRasterState rs = rasterState(d);
  // Integer division drops an incomplete last triangle.
  const size_t triangles = size_t(idx ? idxCount : count) / 3;
  if (p == D3DPrimitive::TriangleList) {
    // A scene's triangles are taken to the screen by the threads that draw them.
    if (d.inScene) {
      d3dRasterQueueLit(rs, view, v, count, idx, idxCount, &d.pixels);
      return true;
    }
    // Kept from draw to draw: a frame's draws would otherwise allocate (and fault in)
    // their vertices afresh each time.
    thread_local std::vector<SV> tris;
    tris.clear();
    d3dLitTriangles(view, v, count, idx, 0, triangles, tris);
    drawTriangles(d, rs, tris);
    return true;
  }
  // Triangle lists have returned above, so just lines get here and the triangle callback is empty.
  assemble(
      p, count, idx, idxCount, [](int, int, int) {},
      [&](int a, int b) {
        SV q0, q1;
        // A false result means there is no line to draw, and q0 and q1 are then not used.
        if (d3dLitLine(view, v[a], v[b], q0, q1)) d.pixels += d3dRasterLine(rs, q0, q1);
      });
  return true;
}

uint64_t d3dPixelsDrawn(const D3DDevice& d) {
  d3dRasterFlush();
  return d.pixels;
}

}  // namespace plat
