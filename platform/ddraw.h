#pragma once
// The 3D game's display device: surfaces with a pixel format (16-bit with red, green,
// blue and alpha masks, or 8-bit palettized with 16 or 256 palette entries), z-buffers
// attached to a render surface, lock with pitch and masks, blit, colour fill, the
// display modes of the device, exclusive full screen, the primary with an off-screen
// back buffer or a flip chain, and the present of the primary (platform/display.h).
// Surfaces are shared: whoever holds a reference keeps the surface alive, so an
// attached z-buffer outlives the slot that created it.
//
// Nothing is ever written outside a surface: a rectangle that is not wholly inside
// its surface is refused, as surfaces without a clipper refuse it.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/display.h"

namespace plat {

struct PixelFormat {
  int bits;  // 8 (palettized) or 16
  uint32_t red, green, blue, alpha;
  bool palettized;
};
constexpr PixelFormat kRgb565{16, 0xF800, 0x07E0, 0x001F, 0, false};
constexpr PixelFormat kRgb555{16, 0x7C00, 0x03E0, 0x001F, 0, false};
constexpr PixelFormat kBgr555{16, 0x001F, 0x03E0, 0x7C00, 0, false};  // blue in the high bits
constexpr PixelFormat kArgb1555{16, 0x7C00, 0x03E0, 0x001F, 0x8000, false};
constexpr PixelFormat kIndexed8{8, 0, 0, 0, 0, true};

// Surface caps, kept as flags only (placement does not change where pixels live).
constexpr uint32_t SCAPS_BACKBUFFER = 0x4;
constexpr uint32_t SCAPS_COMPLEX = 0x8;
constexpr uint32_t SCAPS_FLIP = 0x10;
constexpr uint32_t SCAPS_OFFSCREEN = 0x40;
constexpr uint32_t SCAPS_PRIMARY = 0x200;
constexpr uint32_t SCAPS_SYSTEMMEMORY = 0x800;
constexpr uint32_t SCAPS_TEXTURE = 0x1000;
constexpr uint32_t SCAPS_3DDEVICE = 0x2000;
constexpr uint32_t SCAPS_VIDEOMEMORY = 0x4000;
constexpr uint32_t SCAPS_ZBUFFER = 0x20000;

constexpr int kDDMaxSide = 4096;

struct DDPalette {
  int count = 256;  // 16 or 256
  PaletteEntry entries[256]{};
};
using DDPaletteRef = std::shared_ptr<DDPalette>;

struct DDSurface;
using DDSurfaceRef = std::shared_ptr<DDSurface>;
struct DDSurface {
  int width = 0, height = 0;
  int pitch = 0;  // bytes from one row to the next
  PixelFormat format{};
  int zBits = 0;       // a z-buffer's depth (8, 16, 24, 32), else 0
  uint32_t zMask = 0;  // its depth mask
  uint32_t caps = 0;
  std::vector<uint8_t> pixels;
  DDPaletteRef palette;
  bool keyed = false;  // source colour key (low = high)
  uint32_t key = 0;
  DDSurfaceRef zbuffer;     // attached z-buffer
  DDSurfaceRef backBuffer;  // the flip chain's back surface (primary only)
  int locks = 0;
  int bytesPerPixel() const { return zBits ? zBits / 8 : format.bits / 8; }
  uint8_t* row(int y) { return pixels.data() + size_t(y) * size_t(pitch); }
};

// The display devices: only the primary display (a secondary 3D board is never there).
struct DDDevice {
  bool primaryDisplay;
  std::string name;
};
std::vector<DDDevice> ddDevices();

// Opens and closes the device on the primary display; false when it cannot be opened.
bool ddOpen();
void ddClose();
bool ddIsOpen();

struct DDMode {
  int width, height, refresh, bits;
};
// The modes the device lists (640x480 and larger at 16 bits, and 32-bit ones).
std::vector<DDMode> ddModes();
// Exclusive full screen (the window fills the screen) or the desktop.
bool ddSetExclusive(bool fullScreen);
// A mode of the list; false for any other.
bool ddSetMode(int width, int height, int bits);

// The primary at the mode's size in the display's format; with flipChain it has one
// back buffer attached (caps SCAPS_BACKBUFFER). Null when the device is not open.
DDSurfaceRef ddCreatePrimary(uint32_t caps, bool flipChain);
DDSurfaceRef ddPrimary();
void ddReleasePrimary();
// An off-screen surface; format null = the display's. Null for sides outside
// 1..4096 or when creation fails.
DDSurfaceRef ddCreateSurface(int width, int height, uint32_t caps, const PixelFormat* format);
// A z-buffer of 8, 16, 24 or 32 bits.
DDSurfaceRef ddCreateZBuffer(int width, int height, int bits, uint32_t caps);
bool ddAttachZBuffer(DDSurface& s, const DDSurfaceRef& z);
bool ddDetachZBuffer(DDSurface& s);

// Palettes of 16 or 256 entries; entries past a 16-entry palette read black.
DDPaletteRef ddCreatePalette(int count);
bool ddSetPaletteEntries(DDPalette& p, int first, int n, const PaletteEntry* entries);
void ddGetPaletteEntries(const DDPalette& p, int first, int n, PaletteEntry* out);

struct DDLock {
  uint8_t* bits;
  int pitch;
  uint32_t red, green, blue, alpha;
};
enum class DDResult { Ok, Busy, Failed };
DDResult ddLock(DDSurface& s, DDLock* out);
void ddUnlock(DDSurface& s);

void ddSetColorKey(DDSurface& s, uint32_t key);
// Unscaled copy of srcRect (null = whole source) to dstRect (null = whole
// destination, same size); keySrc skips source pixels equal to its colour key.
// False when a rectangle leaves its surface, the sizes or depths differ.
bool ddBlt(DDSurface& dst, const Rect* dstRect, DDSurface& src, const Rect* srcRect, bool keySrc);
// Fills a rectangle (null = whole surface) with a raw pixel value.
bool ddFill(DDSurface& dst, const Rect* r, uint32_t value);

// Called with a surface before a lock, a blit or a fill reads or writes its pixels, and
// with null before a flip or a present: the 3D device, which may still hold a scene's
// triangles for a surface, draws them first. Null (the default): none.
using DDPendingDraws = void (*)(const DDSurface* s);
void ddSetPendingDraws(DDPendingDraws f);

// Exchanges the primary with its back buffer and presents.
bool ddFlip();
// Makes the desktop's surface visible (for a box): nothing to do here.
void ddFlipToGDI();
uint32_t ddVideoMemory();
// Shows what the primary holds now (platform/display.h).
void ddPresent();

// Settings for tests (and people): the mode list, the display's pixel format, the
// total video memory, and faults.
enum : uint32_t {
  DDFAULT_NO_DEVICE = 1,   // the device cannot be opened
  DDFAULT_NO_MODES = 2,    // the device lists no mode
  DDFAULT_BACKBUFFER = 4,  // off-screen surfaces of the mode's size cannot be made
  DDFAULT_LOCK = 8,        // every lock fails
  DDFAULT_LOCK_BUSY = 16,  // every lock reports the surface still being drawn
};
void ddSetModes(const std::vector<DDMode>& modes);
void ddSetDisplayFormat(const PixelFormat& format);
void ddSetVideoMemory(uint32_t bytes);
void ddSetFaults(uint32_t faults);
// Back to the defaults, the device closed (a new test).
void ddReset();

// A 16-bit surface's pixels as RGB triples (channels widened), top row first.
std::vector<uint8_t> ddSurfaceRgb(const DDSurface& s);

}  // namespace plat
