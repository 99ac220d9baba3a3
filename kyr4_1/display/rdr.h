#pragma once
// The 3D game's Direct3D device: the display start-up that opens the display layer,
// lists the 3D devices (platform/d3d.h) and chooses one, makes the back buffer, the
// z-buffer at the deepest depth the device has, the device and its viewport, takes
// the alpha and transparency modes from the launcher or the device's caps and chooses
// the texture formats; the viewport and the projection of the field of view.
#include <cstdint>

#include "kyr4_1/display/mtx.h"
#include "kyr4_1/display/rdrstate.h"
#include "platform/d3d.h"
#include "platform/window.h"

namespace kyr::rdr {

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
