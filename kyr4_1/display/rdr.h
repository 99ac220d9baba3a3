#pragma once
// The 3D game's Direct3D device: the display start-up that opens the display layer,
// lists the 3D devices (platform/d3d.h) and chooses one, makes the back buffer, the
// z-buffer at the deepest depth the device has, the device and its viewport, takes
// the alpha and transparency modes from the launcher or the device's caps and chooses
// the texture formats; the viewport and the projection of the field of view.
#include <cstdint>

#include "kyr4_1/display/mtx.h"
#include "platform/d3d.h"
#include "platform/window.h"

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

// window: the game's main window (the device draws into the back buffer, not into it).
int RDRinitDisplay(plat::Hwnd window, int width, int height, uint32_t displayFlags);
int RDRreleaseDevice();
int RDRcreateDevice(int width, int height);
int RDRinitViewport(float left, float top, float width, float height, float farZ);
int RDRcreateZBuffer(int width, int height);
int RDRenumDevices();
// The enumeration callback: false stops the enumeration.
bool RDRenumDevice(const plat::D3DDeviceDesc& desc, int32_t* chosen);
int RDRsetViewport(float left, float top, float right, float bottom, float farZ);
void RDRsetFov(float value);
void RDRsetBackColor(int red, int green, int blue);

// The chosen device's description, null before the list is made.
const plat::D3DDeviceDesc* RDRdeviceDesc();
// Everything back to the state of a new process (tests).
void RDRreset();

}  // namespace kyr::rdr
