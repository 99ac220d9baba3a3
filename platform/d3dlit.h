#pragma once
// Lit vertices (platform/d3drstate.h) taken to the screen: transformed to clip space, clipped
// against the near and far planes and a guard band around the clip volume, projected
// through the viewport. The device draws a lit primitive through these steps at once,
// and the rasterizer's threads take a queued scene's lit triangles through the same
// ones (platform/d3draster.h, d3dRasterQueueLit), so both give the same pixels.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/d3drstate.h"

namespace plat {

// What a lit draw is seen through.
struct D3DLitView {
  float wvp[16];  // world * view * projection, row vectors
  D3DViewport vp;
  bool flat;  // flat shading: a triangle takes its first vertex's colours
};

// False when a vertex holds a non-finite position or texture coordinate.
bool d3dLitFinite(const D3DLVertex* v, int count);

// Triangles from .. to - 1 of a triangle list of count vertices (through idx when not
// null, which must hold valid indices), on the screen in their order, appended to out:
// each whole when inside the clip volume and its guard band, else the fan of what
// clipping leaves of it. A vertex is worked out once for all the triangles it is in.
void d3dLitTriangles(const D3DLitView& view, const D3DLVertex* v, int count, const uint16_t* idx, size_t from,
                     size_t to, std::vector<D3DScreenVertex>& out);

// The line from a to b clipped and on the screen; false when nothing of it is left.
bool d3dLitLine(const D3DLitView& view, const D3DLVertex& a, const D3DLVertex& b, D3DScreenVertex& outA,
                D3DScreenVertex& outB);

// Vertex attributes as the rasterizer takes them: diffuse with alpha, specular without
// (0..255), and the texture coordinates.
template <class Out, class In>
void d3dCopyAttributes(Out& o, const In& in) {
  auto unpack = [](uint32_t argb, float* out4) {
    out4[0] = float((argb >> 16) & 0xFF), out4[1] = float((argb >> 8) & 0xFF), out4[2] = float(argb & 0xFF);
    out4[3] = float(argb >> 24);
  };
  unpack(in.diffuse, o.c);
  float spec[4];
  unpack(in.specular, spec);
  for (int i = 0; i < 3; i++) o.s[i] = spec[i];
  o.u = in.u, o.v = in.v;
}

}  // namespace plat
