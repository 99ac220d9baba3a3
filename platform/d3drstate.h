#pragma once
// What one draw call of the 3D device hands the rasterizer (platform/d3draster.h) and
// its span loop (platform/d3dspan.h): the vertices on the screen and the render
// states read once, with the values those states hold.
#include <cstdint>

#include "platform/ddraw.h"

namespace plat {

// The render-state values a draw's state holds.
constexpr uint32_t D3DTBLEND_MODULATE = 2, D3DTBLEND_DECALALPHA = 3, D3DTBLEND_MODULATEALPHA = 4;
constexpr uint32_t D3DBLEND_ZERO = 1, D3DBLEND_ONE = 2, D3DBLEND_SRCALPHA = 5, D3DBLEND_INVSRCALPHA = 6;
constexpr uint32_t D3DCULL_NONE = 1, D3DCULL_CW = 2, D3DCULL_CCW = 3;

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

}  // namespace plat
