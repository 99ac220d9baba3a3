#pragma once
// What one draw call of the 3D device hands the rasterizer (platform/d3draster.h) and
// its span loop (platform/d3dspan.h): the vertices on the screen and the render
// states read once, with the values those states hold; and the lit vertices and the
// viewport that platform/d3dlit.h takes to the screen for both the device and the
// rasterizer's threads.
#include <cstddef>
#include <cstdint>

#include "platform/ddraw.h"

namespace plat {

// The render-state values a draw's state holds.
constexpr uint32_t D3DTBLEND_MODULATE = 2, D3DTBLEND_DECALALPHA = 3, D3DTBLEND_MODULATEALPHA = 4;
constexpr uint32_t D3DBLEND_ZERO = 1, D3DBLEND_ONE = 2, D3DBLEND_SRCALPHA = 5, D3DBLEND_INVSRCALPHA = 6;
constexpr uint32_t D3DCULL_NONE = 1, D3DCULL_CW = 2, D3DCULL_CCW = 3;

// The device's viewport (platform/d3d.h) and its lit (untransformed, unlit) vertex.
struct D3DViewport {
  int x, y, width, height;              // pixels on the render surface
  float clipX, clipY, clipWidth, clipHeight;  // the clip volume's x and y (y upward)
  float minZ, maxZ;
};
struct D3DLVertex {
  float x, y, z;
  uint32_t reserved;
  uint32_t diffuse, specular;  // 0xAARRGGBB
  float u, v;
};

// A vertex on the screen, colours 0..255.
struct D3DScreenVertex {
  float x, y, z, rhw;
  float c[4];  // r, g, b, a
  float s[3];
  float u, v;
};

// What a draw call reads of the device's render states.
struct D3DRasterState {
  DDSurface* target = nullptr;         // 16-bit
  DDSurface* zbuffer = nullptr;        // null: no depth
  const DDSurface* texture = nullptr;  // null: untextured
  int clipX0 = 0, clipY0 = 0, clipX1 = 0, clipY1 = 0;  // inclusive-exclusive
  bool colorKey = false, linear = false, specular = false, flat = false;
  bool blend = false, stipple = false, zTest = false, zWrite = false;
  uint32_t texBlend = 0, srcBlend = 0, destBlend = 0, cull = 0;  // D3DTBLEND_*, D3DBLEND_*, D3DCULL_*
};

// The value of each member of a struct of floats, from a to b.
template <class V>
V d3dLerp(const V& a, const V& b, float t) {
  V r;
  const float* pa = &a.x;
  const float* pb = &b.x;
  float* pr = &r.x;
  for (size_t i = 0; i < sizeof(V) / sizeof(float); i++) pr[i] = pa[i] + (pb[i] - pa[i]) * t;
  return r;
}

}  // namespace plat
