#pragma once
// The 3D device the 3D game draws with: a software rasterizer on a 16-bit render
// surface (platform/ddraw.h) and its attached z-buffer. It does what the game asks of
// a Direct3D 6 device and no more: a list of devices with their caps, a viewport with
// its clip volume, world/view/projection transforms, pre-transformed and lit vertices
// (lit ones clipped against the near and far planes and a guard band), triangles with
// the top-left fill rule, Gouraud or flat shading, perspective-correct texturing with
// point or linear filtering, colour keys, the texture blends, specular, source/dest
// blending and stippled alpha, z test and write, line strips and indexed lists.
//
// Everything is computed in float (depth in double) without fast-math, fused
// multiply-adds or dithering, so a scene draws the same pixels on every machine and
// with any number of the rasterizer's threads (platform/d3draster.h); the golden-image
// tests rely on it.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/d3drstate.h"
#include "platform/ddraw.h"

namespace plat {

// z-buffer depths a device supports.
constexpr uint32_t D3DZ_32 = 0x100, D3DZ_24 = 0x200, D3DZ_16 = 0x400, D3DZ_8 = 0x800;
// Texture caps of the triangle caps.
constexpr uint32_t D3DPTEXTURECAPS_ALPHA = 0x4;
constexpr uint32_t D3DPTEXTURECAPS_TRANSPARENCY = 0x8;
// Texture-blend caps.
constexpr uint32_t D3DPTBLENDCAPS_DECALALPHA = 0x4;
constexpr uint32_t D3DPTBLENDCAPS_MODULATE = 0x2;
constexpr uint32_t D3DPTBLENDCAPS_MODULATEALPHA = 0x8;

struct D3DGuid {
  uint8_t bytes[16];
  bool operator==(const D3DGuid&) const = default;
};
// The emulation device that uses the processor's MMX unit.
extern const D3DGuid kD3DMmxDevice;

struct D3DDeviceDesc {
  std::string name;
  D3DGuid guid{};
  bool hardware = true;
  bool mono = false;  // a ramp (mono) colour model
  uint32_t zDepths = D3DZ_16 | D3DZ_24 | D3DZ_32;
  uint32_t textureCaps = D3DPTEXTURECAPS_ALPHA | D3DPTEXTURECAPS_TRANSPARENCY;
  uint32_t blendCaps = D3DPTBLENDCAPS_MODULATE | D3DPTBLENDCAPS_DECALALPHA | D3DPTBLENDCAPS_MODULATEALPHA;
  // Texture formats in the order the device lists them.
  std::vector<PixelFormat> textureFormats{kRgb555, kBgr555, kArgb1555, kIndexed8};
};

// The devices in enumeration order. Default: one hardware colour device with 16-, 24-
// and 32-bit z, every cap and every format. Tests set another list.
const std::vector<D3DDeviceDesc>& d3dDevices();
void d3dSetDevices(const std::vector<D3DDeviceDesc>& devices);
void d3dResetDevices();

// Render states (values as the game passes them).
enum class D3DState {
  ColorKey,        // 0/1: texels equal to the texture's colour key draw nothing
  Shade,           // D3DSHADE_*
  Perspective,     // kept; texture coordinates are always perspective-correct
  Dither,          // kept; nothing is dithered
  Specular,        // 0/1
  AlphaBlend,      // 0/1
  StippledAlpha,   // 0/1: with blending on, alpha decides by a 4x4 pattern instead
  ZWrite,          // 0/1
  ZEnable,         // 0/1: the z test
  TextureMag,      // D3DFILTER_*
  TextureMin,      // D3DFILTER_*
  TextureBlend,    // D3DTBLEND_*
  SrcBlend,        // D3DBLEND_*
  DestBlend,       // D3DBLEND_*
  Cull,            // D3DCULL_*
  Ambient,         // 0xAARRGGBB, kept (lighting is never asked for)
  Count
};
constexpr uint32_t D3DSHADE_FLAT = 1, D3DSHADE_GOURAUD = 2;
constexpr uint32_t D3DFILTER_NEAREST = 1, D3DFILTER_LINEAR = 2;
// The texture blend, blend and cull values are the rasterizer's (platform/d3drstate.h).

enum class D3DTransform { World, View, Projection };
enum class D3DPrimitive { LineList, LineStrip, TriangleList };

// Pre-transformed (screen) vertex, 32 bytes like the lit one (platform/d3drstate.h).
struct D3DTLVertex {
  float x, y, z, rhw;
  uint32_t diffuse, specular;  // 0xAARRGGBB
  float u, v;
};
static_assert(sizeof(D3DTLVertex) == 32 && sizeof(D3DLVertex) == 32);

// A texture: the device's view of a texture surface. Load copies a source surface
// of the same size and format (and its palette and colour key) into it.
struct D3DTexture {
  DDSurfaceRef surface;
};
using D3DTextureRef = std::shared_ptr<D3DTexture>;
// Null unless the surface has power-of-two sides and one of the four texture formats.
D3DTextureRef d3dTexture(const DDSurfaceRef& surface);
bool d3dTextureLoad(D3DTexture& dst, const DDSurface& src);

struct D3DDevice;
using D3DDeviceRef = std::shared_ptr<D3DDevice>;
// A device of the list on a 16-bit render surface; it draws z through the surface's
// attached z-buffer (none: no z test or write). Null for a surface that is not 16-bit.
D3DDeviceRef d3dCreateDevice(const D3DDeviceDesc& desc, const DDSurfaceRef& target);
const D3DDeviceDesc& d3dDesc(const D3DDevice& d);

bool d3dSetViewport(D3DDevice& d, const D3DViewport& vp);
const D3DViewport& d3dViewport(const D3DDevice& d);
void d3dSetTransform(D3DDevice& d, D3DTransform which, const float m[16]);
void d3dSetState(D3DDevice& d, D3DState state, uint32_t value);
uint32_t d3dGetState(const D3DDevice& d, D3DState state);
// The texture of stage 0; null draws untextured.
void d3dSetTexture(D3DDevice& d, const D3DTextureRef& t);
// Sets the z-buffer to its far value over the rectangle (clipped to the viewport).
bool d3dClearZ(D3DDevice& d, const Rect& r);
// In a scene the triangles drawn are queued and drawn together (by the rasterizer's
// threads, when there are several) at its end, or before a line, the device's end,
// d3dPixelsDrawn, or a lock, blit, fill, flip or present that touches the target or
// the z-buffer: those show them from then on. A z clear is queued with them, in order.
bool d3dBeginScene(D3DDevice& d);
bool d3dEndScene(D3DDevice& d);

// Draws vertices (indices null: in order). A primitive with a non-finite value, a
// pre-transformed rhw of 0 or less, or an index past its vertices draws nothing and
// returns false.
bool d3dDrawTL(D3DDevice& d, D3DPrimitive p, const D3DTLVertex* v, int count, const uint16_t* idx = nullptr,
               int idxCount = 0);
bool d3dDrawLit(D3DDevice& d, D3DPrimitive p, const D3DLVertex* v, int count, const uint16_t* idx = nullptr,
                int idxCount = 0);

// Pixels written since the device was made (for the benchmark's rate).
uint64_t d3dPixelsDrawn(const D3DDevice& d);

}  // namespace plat
