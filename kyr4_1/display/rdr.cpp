/*
 * Brings up the 3D device in a fixed order: list the devices and choose one, set the screen mode,
 * make the back buffer, attach a z-buffer, create the device, then set its viewport and
 * projection. RDRinitDisplay runs the whole path; RDRcreateDevice repeats it from the back buffer
 * on. They share rdrState, rdrDevices and the display layer's slots, where 1 is the back buffer
 * and 2 the z-buffer. rdrState.ready drops to 0 at the start and returns to 1 only once the
 * device, its viewport and the textures are done.
 */
#include "kyr4_1/display/rdr.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "kyr4_1/display/dgl.h"
#include "kyr4_1/display/rdrpass.h"
#include "kyr4_1/display/tex.h"
#include "platform/debug.h"

namespace kyr::rdr {

namespace {
// The descriptions behind the entries, for creating the device.
plat::D3DDeviceDesc gDescs[kMaxDevices + 1];

// fov holds the tangent of half the view angle: 0.5 gives about 53 degrees. Without a device the
// matrix is only stored; RDRsetViewport calls this again once there is one.
void renewProjection() {
  mtx::MTXperspective(&rdrState.projection, 1.0f, rdrState.farZ, 2 * std::atan(rdrState.fov / 1.0f));
  if (rdrState.device) plat::d3dSetTransform(*rdrState.device, plat::D3DTransform::Projection, rdrState.projection.m);
}
}  // namespace

void RDRreset() {
  RDRresetState();
  for (auto& d : gDescs) d = plat::D3DDeviceDesc{};
  dgl::dglLayer.hardwareDevice = false;
  RDRresetPass();
}

const plat::D3DDeviceDesc* RDRdeviceDesc() {
  // current counts from 1, so -1 and 0 both mean that no device is chosen.
  if (rdrState.current < 1 || rdrState.current > rdrState.count) return nullptr;
  return &gDescs[rdrState.current];
}

bool RDRenumDevice(const plat::D3DDeviceDesc& desc, int32_t* chosen) {
  // Entries 1..4 only: a fifth device ends the list without an entry.
  if (rdrState.count >= kMaxDevices) return false;
  int n = ++rdrState.count;
  RenderDevice& e = rdrDevices[n];
  std::snprintf(e.name, sizeof e.name, "%s", desc.name.c_str());
  e.guid = desc.guid;
  e.zDepths = desc.zDepths;
  e.hardware = desc.hardware ? 1 : 0;
  gDescs[n] = desc;
  // The first device is taken as it comes. After that hardware beats software, colour beats mono
  // unless it would give up hardware, and the MMX device beats other software. Ramp, RGB, MMX and
  // HAL in turn move the choice through 1, 2, 3 and 4.
  bool take = *chosen == -1 || (desc.hardware && !rdrState.chosenHardware) ||
              (!desc.mono && rdrState.chosenMono && (desc.hardware || !rdrState.chosenHardware)) ||
              (!rdrState.chosenHardware && !desc.hardware && desc.guid == plat::kD3DMmxDevice);
  if (take) {
    *chosen = n;
    rdrState.chosenHardware = desc.hardware;
    rdrState.chosenMono = desc.mono;
  }
  return rdrState.count < kMaxDevices;
}

int RDRenumDevices() {
  if (rdrState.listed) return rdrState.count ? 1 : 0;
  int32_t chosen = -1;
  for (const plat::D3DDeviceDesc& d : plat::d3dDevices())
    if (!RDRenumDevice(d, &chosen)) break;
  // Set for an empty list too, so later calls answer 0 without asking for the devices again.
  rdrState.listed = true;
  if (rdrState.current == -1 || rdrState.current >= rdrState.count) rdrState.current = chosen;
  dgl::dglLayer.hardwareDevice = rdrState.current > 0 && rdrDevices[rdrState.current].hardware;
  return rdrState.count ? 1 : 0;
}

int RDRcreateZBuffer(int width, int height) {
  using namespace dgl;
  plat::DDSurfaceRef back = dglSlots[1].surface;
  // The old z-buffer comes off the back buffer before its slot is cleared; if detaching fails, the
  // slot keeps it.
  if (dglSlots[2].surface) {
    if (back && back->zbuffer == dglSlots[2].surface && !plat::ddDetachZBuffer(*back)) return 0;
    dglSlots[2].surface.reset();
  }
  const RenderDevice* dev = rdrState.current > 0 ? &rdrDevices[rdrState.current] : nullptr;
  uint32_t z = dev ? dev->zDepths : 0;
  // The deepest depth wins: 16 and 24 together give 24. Having no device leaves z at 0 and returns
  // below, so dev is not null after that.
  int bits = (z & plat::D3DZ_32) ? 32 : (z & plat::D3DZ_24) ? 24 : (z & plat::D3DZ_16) ? 16 : (z & plat::D3DZ_8) ? 8 : 0;
  if (!bits) {
    plat::debugPrintf("RDRcreateZBuffer : the 3D device offers no z-buffer depth (32, 24, 16 or 8 bits)\n");
    return 0;
  }
  uint32_t caps = plat::SCAPS_ZBUFFER | (dev->hardware ? plat::SCAPS_VIDEOMEMORY : plat::SCAPS_SYSTEMMEMORY);
  plat::DDSurfaceRef zb = plat::ddCreateZBuffer(width, height, bits, caps);
  if (!zb || !back) return 0;
  dglSlots[2].surface = zb;
  dglSlots[2].width = int16_t(width), dglSlots[2].height = int16_t(height);
  return plat::ddAttachZBuffer(*back, zb) ? 1 : 0;
}

int RDRsetViewport(float l, float t, float r, float b, float farZ) {
  if (!rdrState.device) return 0;
  int W = rdrState.renderWidth, H = rdrState.renderHeight;
  int left = int(float(W) * l), top = int(float(H) * t), right = int(float(W) * r), bottom = int(float(H) * b);
  rdrState.farZ = farZ;
  if (right <= left || bottom <= top) {
    plat::debugPrintf("RDRsetViewport : empty viewport %d,%d-%d,%d\n", left, top, right, bottom);
    return 0;
  }
  // Height over width, 0.75 for 640 by 480. The clip box is 2 wide and 1.5 high, which keeps x and
  // y at the same pixel scale.
  float a = float(bottom - top) / float(right - left);
  plat::D3DViewport vp{0, 0, right - left, bottom - top, -1.0f, a, 2.0f, 2 * a, 0, 1};
  if (!plat::d3dSetViewport(*rdrState.device, vp)) return 0;
  rdrState.viewport = true;
  rdrState.vpLeft = left, rdrState.vpTop = top, rdrState.vpRight = right, rdrState.vpBottom = bottom;
  renewProjection();
  return 1;
}

void RDRsetFov(float value) {
  rdrState.fov = value;
  renewProjection();
}

void RDRsetBackColor(int red, int green, int blue) {
  rdrState.backColor[0] = red, rdrState.backColor[1] = green, rdrState.backColor[2] = blue;
}

// width and height are passed on as the right and bottom edges: 0.25, 0.25, 0.75, 0.75 on 640 by
// 480 gives 320 by 240 pixels at 160,120.
int RDRinitViewport(float left, float top, float width, float height, float farZ) {
  if (!RDRsetViewport(left, top, width, height, farZ)) return 0;
  dgl::DGLclearScreen();
  rdrState.originX = float(rdrState.vpLeft), rdrState.originY = float(rdrState.vpTop);
  rdrState.scaleX = float(rdrState.vpRight - rdrState.vpLeft) / 640.0f;
  rdrState.scaleY = float(rdrState.vpBottom - rdrState.vpTop) / 480.0f;
  return 1;
}

int RDRcreateDevice(int width, int height) {
  if (!dgl::dglLayer.open) return 0;
  rdrState.ready = 0;
  // Textures go before the device, and the device before its back buffer is made anew.
  tex::TEXreleaseAll();
  rdrState.viewport = false;
  rdrState.device.reset();
  if (!dgl::DGLcreateBackBuffer(width, height)) return 0;
  if (!RDRcreateZBuffer(width, height)) return 0;
  // RDRsetViewport multiplies its fractions by this size, so it must be set before
  // RDRinitViewport.
  rdrState.renderWidth = width, rdrState.renderHeight = height;
  const plat::D3DDeviceDesc* desc = RDRdeviceDesc();
  if (!desc) return 0;
  rdrState.device = plat::d3dCreateDevice(*desc, dgl::dglSlots[1].surface);
  if (!rdrState.device) return 0;
  if (!RDRinitViewport(rdrSettings.viewLeft, rdrSettings.viewTop, rdrSettings.viewWidth, rdrSettings.viewHeight, 5000.0f))
    return 0;
  tex::TEXreloadAll();
  rdrState.ready = 1;
  return 1;
}

int RDRinitDisplay(plat::Hwnd, int width, int height, uint32_t displayFlags) {
  using namespace dgl;
  rdrState.ready = 0;
  // Set before RDRcreateDevice, whose viewport call builds the projection from it.
  rdrState.fov = 0.5f;
  tex::TEXclearAll();
  if (!DGLinit(displayFlags) || !RDRenumDevices() || !DGLsetScreenMode(width, height) ||
      !DGLcreatePrimary(width, height))
    return 0;
  rdrState.d3dOpen = true;
  if (!RDRcreateDevice(width, height)) return 0;
  const plat::D3DDeviceDesc& caps = *RDRdeviceDesc();
  RenderSettings& s = rdrSettings;
  // With board 0 the modes follow the device's caps. Otherwise the stored alphaMode stands and
  // only picks the blend; 0 leaves textureBlend as it was.
  if (s.boardNo == 0) {
    if (!(caps.textureCaps & plat::D3DPTEXTURECAPS_ALPHA))
      s.alphaMode = 0, s.textureBlend = plat::D3DTBLEND_DECALALPHA;
    else if (caps.blendCaps & plat::D3DPTBLENDCAPS_MODULATEALPHA)
      s.alphaMode = 2, s.textureBlend = plat::D3DTBLEND_MODULATEALPHA;
    else
      s.alphaMode = 1, s.textureBlend = plat::D3DTBLEND_DECALALPHA;
    s.transparencyMode = (caps.textureCaps & plat::D3DPTEXTURECAPS_TRANSPARENCY) ? 0 : 1;
  } else if (s.alphaMode == 2) {
    s.textureBlend = plat::D3DTBLEND_MODULATEALPHA;
  } else if (s.alphaMode == 1) {
    s.textureBlend = plat::D3DTBLEND_DECALALPHA;
  }
  tex::TEXchooseFormats(rdrState.device.get(), 0, 1, 1);
  rdrState.ready = 1;
  return 1;
}

int RDRreleaseDevice() {
  rdrState.viewport = false;
  // The device goes first, while the display layer it draws through is still open.
  rdrState.device.reset();
  rdrState.d3dOpen = false;
  rdrState.ready = 0;
  dgl::DGLrelease();
  return 1;
}

}  // namespace kyr::rdr
