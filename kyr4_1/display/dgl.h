#pragma once
// The 3D game's display layer: the device and its 16-bit modes, the primary and the
// back buffer Direct3D draws into, 128 numbered surface slots for everything else,
// the present with scroll, wrap, edge clearing and a per-line wave, and the one error
// shown after shutdown. Loading pictures into slots is dglload.h, the software
// blitters and capture dglblt.h.
//
// The 2D game has a DGL library of the same names (fernel2/gfx); this one lives in
// namespace kyr::dgl. DGLregister (dglload.h) hands the surface functions to the
// engine's file instructions (engine/kyrdisplay.h).
#include <cstdint>
#include <vector>

#include "platform/ddraw.h"

namespace kyr::dgl {

// Display flags.
constexpr uint32_t DGL_FULLSCREEN = 0x4;
constexpr uint32_t DGL_FLIPCHAIN = 0x8;
constexpr uint32_t DGL_3DDEVICE = 0x20;
constexpr uint32_t DGL_SECONDARY = 0x200;

// DGLcreateSurface flags.
constexpr uint32_t DGL_SURF_PALETTIZED = 0x100;
constexpr uint32_t DGL_SURF_SYSTEM = 0x800;
constexpr uint32_t DGL_SURF_VIDEO = 0x4000;

constexpr int kSlots = 128;
constexpr int kWaveLines = 480;
constexpr int kMaxModes = 40;
constexpr uint32_t kTextureDest = 0x8000;  // destination 0x8000 + n: texture slot n

struct DisplayMode {
  int32_t width, height, refresh, bits;
};

// Draw callback of a slot: (display part, destination number, out rectangle) -> 1.
using DrawCell = int (*)(const uint8_t* part, int dest, int32_t* outRect);

struct SurfaceSlot {
  int32_t number;
  int16_t width, height;
  plat::DDSurfaceRef surface;
  uint16_t drawKind;
  uint8_t kindData[16];
  DrawCell draw;
  // A sprite-data block the slot loaded: its script address (owned, freed once with
  // the slot) and the offsets of its paths inside it.
  uint32_t block;
  uint32_t blockSize;
  std::vector<uint32_t> paths;
};

struct DisplayLayer {
  uint32_t flags;
  bool noSecondDisplay;  // the launcher's "Secondary" setting
  bool open;
  DisplayMode modes[kMaxModes];
  int32_t modeCount;  // -1 when the device lists none
  int32_t modeIndex;  // -1 not set, -2 not found
  int32_t waveOffset[kWaveLines], waveRate[kWaveLines], waveAccum[kWaveLines];
  bool deferred;
  char deferredText[256];
  bool hardwareDevice;  // the chosen Direct3D device is a hardware one
};
extern DisplayLayer dglLayer;
extern SurfaceSlot dglSlots[kSlots];

int DGLinit(uint32_t flags);
int DGLsetScreenMode(int width, int height);
int DGLfindMode(int width, int height, int bits);
int DGLcreatePrimary(int width, int height);
int DGLcreateBackBuffer(int width, int height);
int DGLrelease();
uint32_t DGLgetSurfaceCaps(const plat::DDSurface* surface);
uint32_t DGLgetVideoMemory();
uint32_t DGLcheckVideoMemory(uint32_t required, const char* text);
void DGLlineWave(int operation, int32_t a, int32_t b);
int DGLbltPrimary(int32_t x, int32_t y, uint32_t flags);
int DGLclearScreen();
int DGLcreateSurface(int slot, int width, int height, uint32_t flags);
int DGLreleaseSurface(int slot);

// The deferred error's text, or null when none was recorded.
const char* DGLdeferredError();

// The present's scroll and flags as the options block holds them (+32, +36, +40);
// until the application hands its reader in, the block's starting values 0, 0, 1.
using PresentOptions = void (*)(int32_t* x, int32_t* y, uint32_t* flags);
void DGLsetPresentOptions(PresentOptions reader);

// Texture slot n's source surface for destinations 0x8000 + n, and its re-upload
// after a software draw; without them (no texture slots yet) such draws do nothing.
struct TextureSurfaces {
  plat::DDSurfaceRef (*source)(int n);
  void (*upload)(int n);
};
void DGLsetTextureSurfaces(const TextureSurfaces& t);
// The surface a destination number names, null when none; *texture the texture slot
// or -1.
plat::DDSurfaceRef DGLdestSurface(int dest, int* texture);
void DGLtextureDrawn(int texture);

// The surface of a slot number from a script, null (with a diagnostic naming caller)
// when it is outside the table or empty.
SurfaceSlot* DGLslot(int slot, const char* caller);

}  // namespace kyr::dgl
