#pragma once
// The 3D device's state: the devices listed, the launcher's graphics settings and what
// the start-up made of them, which the device code (rdr.h) keeps and the 3D pass and
// the textures read.
#include <cstdint>

#include "kyr4_1/display/mtx.h"
#include "platform/d3d.h"

namespace kyr::rdr {

constexpr int kMaxDevices = 4;

struct RenderDevice {
  char name[52];
  plat::D3DGuid guid;
  uint32_t zDepths;  // plat::D3DZ_*
  uint32_t hardware;
};

// What the launcher hands over before the display starts (its graphics settings),
// and what the start-up makes of them; read by the 3D pass and the textures.
struct RenderSettings {
  int32_t boardNo;           // 0 automatic, 1 manual
  int32_t alphaMode;         // 0 stipple, 1 alpha low, 2 alpha high
  int32_t transparencyMode;  // 0 colour key, 1 alpha key
  int32_t textureBlend;      // plat::D3DTBLEND_DECALALPHA or _MODULATEALPHA
  int32_t linearFilter;
  int32_t systemTexture;     // untextured primitives draw the system texture
  float viewLeft, viewTop, viewWidth, viewHeight;  // fractions of the render size
};
extern RenderSettings rdrSettings;

struct DeviceState {
  int32_t count;
  int32_t current;  // 1..count, -1 until the first enumeration
  bool listed;      // the list is made once per process
  bool chosenHardware, chosenMono;  // during enumeration
  bool d3dOpen;
  plat::D3DDeviceRef device;
  bool viewport;
  int32_t ready;
  int32_t renderWidth, renderHeight;
  float farZ;
  int32_t vpLeft, vpTop, vpRight, vpBottom;
  float originX, originY, scaleX, scaleY;  // the viewport's origin and its size / (640, 480)
  float fov;
  mtx::Matrix4 projection;
  int32_t backColor[3];
};
extern DeviceState rdrState;
extern RenderDevice rdrDevices[kMaxDevices + 1];  // numbers 1..4; 0 unused

// The settings, the state and the device list as a new process has them.
void RDRresetState();

}  // namespace kyr::rdr
