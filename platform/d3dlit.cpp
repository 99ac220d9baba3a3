#include "platform/d3dlit.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace plat {

namespace {

using SV = D3DScreenVertex;
// A vertex in clip space.
struct CV {
  float x, y, z, w;
  float c[4];
  float s[3];
  float u, v;
};
static_assert(sizeof(SV) == 13 * sizeof(float) && sizeof(CV) == 13 * sizeof(float));

// How far beyond the clip volume a lit vertex may lie before it is clipped, in
// clip-volume sizes on each side: large enough that almost nothing is cut, small
// enough that screen coordinates stay far inside the rasterizer's fixed-point range.
constexpr float kGuard = 4.0f;

CV toClip(const float* m, const D3DLVertex& in) {
  CV c;
  c.x = in.x * m[0] + in.y * m[4] + in.z * m[8] + m[12];
  c.y = in.x * m[1] + in.y * m[5] + in.z * m[9] + m[13];
  c.z = in.x * m[2] + in.y * m[6] + in.z * m[10] + m[14];
  c.w = in.x * m[3] + in.y * m[7] + in.z * m[11] + m[15];
  d3dCopyAttributes(c, in);
  return c;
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

bool inside(const D3DViewport& vp, const CV& c) {
  float dist[kPlanes];
  planeDistances(vp, c, dist);
  for (float x : dist)
    if (x < 0) return false;
  return c.w > 0;
}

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

// Flat shading takes the first vertex's colours.
template <class V>
void flatten(V* v, int n) {
  for (int i = 1; i < n; i++) {
    std::memcpy(v[i].c, v[0].c, sizeof v[0].c);
    std::memcpy(v[i].s, v[0].s, sizeof v[0].s);
  }
}

}  // namespace

bool d3dLitFinite(const D3DLVertex* v, int count) {
  for (int i = 0; i < count; i++) {
    const D3DLVertex& in = v[i];
    for (float f : {in.x, in.y, in.z, in.u, in.v})
      if (!std::isfinite(f)) return false;
  }
  return true;
}

void d3dLitTriangles(const D3DLitView& view, const D3DLVertex* v, int count, const uint16_t* idx, size_t from,
                     size_t to, std::vector<SV>& out) {
  // Each indexed vertex's clip-space and (inside the clip volume) screen values, worked
  // out when a triangle first needs them: made[i] is this call's mark once they are.
  // Kept from call to call (a frame's calls would otherwise allocate them afresh).
  // Vertices in order belong to one triangle each and are worked out where they are.
  struct Vertices {
    std::vector<CV> cv;
    std::vector<SV> sv;
    std::vector<uint32_t> made;
    std::vector<uint8_t> in;
    uint32_t mark = 0;
  };
  thread_local Vertices vs;
  const D3DViewport& vp = view.vp;
  if (idx) {
    if (vs.made.size() < size_t(count)) {
      vs.cv.resize(size_t(count)), vs.sv.resize(size_t(count));
      vs.made.resize(size_t(count), 0), vs.in.resize(size_t(count));
    }
    if (++vs.mark == 0) std::fill(vs.made.begin(), vs.made.end(), 0), vs.mark = 1;
  }
  out.reserve(out.size() + 3 * (to - from));
  CV ownCv[3];
  SV ownSv[3];
  for (size_t t = from; t < to; t++) {
    const CV* cv[3];
    const SV* sv[3];
    bool in[3];
    for (size_t j = 0; j < 3; j++) {
      if (!idx) {
        ownCv[j] = toClip(view.wvp, v[3 * t + j]);
        if ((in[j] = inside(vp, ownCv[j]))) ownSv[j] = project(vp, ownCv[j]);
        cv[j] = &ownCv[j], sv[j] = &ownSv[j];
        continue;
      }
      const size_t i = idx[3 * t + j];
      if (vs.made[i] != vs.mark) {
        vs.made[i] = vs.mark;
        vs.cv[i] = toClip(view.wvp, v[i]);
        if ((vs.in[i] = inside(vp, vs.cv[i]))) vs.sv[i] = project(vp, vs.cv[i]);
      }
      cv[j] = &vs.cv[i], sv[j] = &vs.sv[i], in[j] = vs.in[i];
    }
    if (in[0] && in[1] && in[2]) {
      size_t at = out.size();
      out.insert(out.end(), {*sv[0], *sv[1], *sv[2]});
      if (view.flat) flatten(&out[at], 3);
      continue;
    }
    CV poly[12], scratch[12];
    poly[0] = *cv[0], poly[1] = *cv[1], poly[2] = *cv[2];
    // Also the pieces clipping leaves take the first vertex's colours.
    if (view.flat) flatten(poly, 3);
    int n = clipPolygon(vp, poly, 3, scratch);
    bool ahead = true;
    for (int i = 0; i < n; i++) ahead = ahead && poly[i].w > 0;
    if (!ahead) continue;
    for (int i = 1; i + 1 < n; i++) out.insert(out.end(), {project(vp, poly[0]), project(vp, poly[i]), project(vp, poly[i + 1])});
  }
}

bool d3dLitLine(const D3DLitView& view, const D3DLVertex& a, const D3DLVertex& b, SV& outA, SV& outB) {
  CV p0 = toClip(view.wvp, a), p1 = toClip(view.wvp, b);
  float t0 = 0, t1 = 1;
  float d0[kPlanes], d1[kPlanes];
  planeDistances(view.vp, p0, d0), planeDistances(view.vp, p1, d1);
  for (int pl = 0; pl < kPlanes; pl++) {
    if (d0[pl] < 0 && d1[pl] < 0) return false;
    if (d0[pl] < 0) t0 = std::max(t0, d0[pl] / (d0[pl] - d1[pl]));
    if (d1[pl] < 0) t1 = std::min(t1, d0[pl] / (d0[pl] - d1[pl]));
  }
  if (t0 >= t1) return false;
  CV q0 = d3dLerp(p0, p1, t0), q1 = d3dLerp(p0, p1, t1);
  if (!(q0.w > 0) || !(q1.w > 0)) return false;
  outA = project(view.vp, q0), outB = project(view.vp, q1);
  return true;
}

}  // namespace plat
