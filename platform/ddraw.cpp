/*
 * Emulates a display device in ordinary memory: surfaces are byte vectors, and one shared record
 * holds the open flag, the current mode, the display format, the faults and the primary. ddOpen
 * has to come first, since the create calls return null on a closed device. Locks, blits, fills,
 * flips and presents first run the installed pending-draws hook, so pixels are never touched while
 * a scene for them is still waiting. A flip exchanges the pixel storage of the primary and its
 * back buffer, then hands the primary's 16-bit rows to the display.
 */
#include "platform/ddraw.h"

#include <atomic>
#include <cstring>

#include "platform/backend.h"
#include "platform/backendops.h"
#include "platform/lebytes.h"

namespace plat {

namespace {
// Enough for the 3D game's check of its textures' needs, as a common board of the time.
constexpr uint32_t kDefaultVideoMemory = 8u * 1024 * 1024;

const std::vector<DDMode> kDefaultModes = {
    {640, 480, 60, 16}, {640, 480, 60, 32}, {800, 600, 60, 16}, {1024, 768, 60, 16}, {1024, 768, 60, 32}};

// One record for the whole device, so that ddReset can restore every default by assigning a fresh
// one. The object must stay below kDefaultModes: globals of one file are built in order, and its
// constructor copies that list.
struct DeviceState {
  bool open = false;
  // True only when ddOpen itself opened the display; ddClose then leaves alone a display that was
  // already open.
  bool openedDisplay = false;
  bool exclusive = false;
  DDMode mode{640, 480, 60, 16};
  std::vector<DDMode> modes = kDefaultModes;
  PixelFormat format = kRgb565;
  uint32_t videoMemory = kDefaultVideoMemory;
  uint32_t faults = 0;
  DDSurfaceRef primary;
};
DeviceState gDev;

// Right and bottom are exclusive and an empty rectangle is refused: on an 8x8 surface {0,0,8,8}
// passes, while {4,4,9,6} and {3,3,3,5} do not.
bool inside(const DDSurface& s, const Rect& r) {
  return r.left >= 0 && r.top >= 0 && r.right <= s.width && r.bottom <= s.height && r.left < r.right &&
         r.top < r.bottom;
}

DDSurfaceRef makeSurface(int width, int height, const PixelFormat& format, int zBits, uint32_t caps) {
  if (width < 1 || height < 1 || width > kDDMaxSide || height > kDDMaxSide) return nullptr;
  auto s = std::make_shared<DDSurface>();
  s->width = width;
  s->height = height;
  s->format = format;
  s->zBits = zBits;
  s->caps = caps;
  // Rows are padded to a multiple of 4 bytes: 5 pixels of 16 bits take 10 bytes, and (10 + 3) & ~3
  // gives 12. Code that walks rows must step by pitch, not by width.
  s->pitch = (width * s->bytesPerPixel() + 3) & ~3;
  s->pixels.assign(size_t(s->pitch) * size_t(height), 0);
  return s;
}

// Pixels are little-endian whatever the host: bytes 34 12 read as 0x1234.
uint32_t readPixel(const uint8_t* p, int bytes) {
  uint32_t v = 0;
  for (int i = 0; i < bytes; i++) v |= uint32_t(p[i]) << (8 * i);
  return v;
}
void writePixel(uint8_t* p, int bytes, uint32_t v) {
  for (int i = 0; i < bytes; i++) p[i] = uint8_t(v >> (8 * i));
}

// The release store in ddSetPendingDraws pairs with the acquire load here, so a thread that sees
// the hook also sees what was written before it was installed.
std::atomic<DDPendingDraws> gPending{nullptr};
void drawPending(const DDSurface* s) {
  if (DDPendingDraws f = gPending.load(std::memory_order_acquire)) f(s);
}
}  // namespace

// Reads two bytes a pixel without looking at the format's depth, so the surface must be a 16-bit
// one. The output has no row padding, unlike the source.
std::vector<uint8_t> ddSurfaceRgb(const DDSurface& s) {
  drawPending(&s);
  std::vector<uint8_t> out(size_t(s.width) * size_t(s.height) * 3);
  const PixelFormat& f = s.format;
  for (int y = 0; y < s.height; y++) {
    const uint8_t* row = s.pixels.data() + size_t(y) * size_t(s.pitch);
    for (int x = 0; x < s.width; x++) {
      uint32_t p = LEget16(row + 2 * x);
      uint8_t* o = &out[(size_t(y) * size_t(s.width) + size_t(x)) * 3];
      o[0] = ddChannel8(p, f.red), o[1] = ddChannel8(p, f.green), o[2] = ddChannel8(p, f.blue);
    }
  }
  return out;
}

std::vector<DDDevice> ddDevices() { return {{true, "Primary Display Driver"}}; }

// The fault is tested before the open flag, so it refuses even a device that is already open.
// Otherwise a repeated call changes nothing and returns true.
bool ddOpen() {
  if (gDev.faults & DDFAULT_NO_DEVICE) return false;
  if (gDev.open) return true;
  if (!displayIsOpen()) {
    if (!displayOpen()) return false;
    gDev.openedDisplay = true;
  }
  gDev.open = true;
  return true;
}

// Full screen is left while the device still counts as open, because ddSetExclusive refuses a
// closed one. Surfaces that callers still hold stay alive.
void ddClose() {
  ddReleasePrimary();
  if (gDev.exclusive) ddSetExclusive(false);
  if (gDev.openedDisplay) displayClose();
  gDev.openedDisplay = false;
  gDev.open = false;
}

bool ddIsOpen() { return gDev.open; }

std::vector<DDMode> ddModes() {
  if (!gDev.open || (gDev.faults & DDFAULT_NO_MODES)) return {};
  return gDev.modes;
}

bool ddSetExclusive(bool fullScreen) {
  if (!gDev.open) return false;
  gDev.exclusive = fullScreen;
  backendOps().setFullScreen(fullScreen);
  return true;
}

// Looks through ddModes, so a closed device or DDFAULT_NO_MODES matches nothing. The mode is only
// noted here; an existing primary keeps its size until ddCreatePrimary makes a new one.
bool ddSetMode(int width, int height, int bits) {
  for (const DDMode& m : ddModes())
    if (m.width == width && m.height == height && m.bits == bits) {
      gDev.mode = m;
      return true;
    }
  return false;
}

// The primary is stored last, so a failure on the way leaves the previous one in place. The back
// buffer takes the caller's caps without SCAPS_PRIMARY.
DDSurfaceRef ddCreatePrimary(uint32_t caps, bool flipChain) {
  if (!gDev.open) return nullptr;
  auto p = makeSurface(gDev.mode.width, gDev.mode.height, gDev.format, 0, caps | SCAPS_PRIMARY);
  if (!p) return nullptr;
  if (flipChain) {
    p->backBuffer = makeSurface(p->width, p->height, gDev.format, 0, (caps & ~SCAPS_PRIMARY) | SCAPS_BACKBUFFER);
    if (!p->backBuffer) return nullptr;
  }
  gDev.primary = p;
  return p;
}

DDSurfaceRef ddPrimary() { return gDev.primary; }
void ddReleasePrimary() { gDev.primary.reset(); }

DDSurfaceRef ddCreateSurface(int width, int height, uint32_t caps, const PixelFormat* format) {
  if (!gDev.open) return nullptr;
  if ((gDev.faults & DDFAULT_BACKBUFFER) && width == gDev.mode.width && height == gDev.mode.height) return nullptr;
  auto s = makeSurface(width, height, format ? *format : gDev.format, 0, caps | SCAPS_OFFSCREEN);
  if (s && s->format.palettized) s->format = kIndexed8;
  return s;
}

DDSurfaceRef ddCreateZBuffer(int width, int height, int bits, uint32_t caps) {
  if (!gDev.open || (bits != 8 && bits != 16 && bits != 24 && bits != 32)) return nullptr;
  auto z = makeSurface(width, height, PixelFormat{bits, 0, 0, 0, 0, false}, bits, caps | SCAPS_ZBUFFER);
  // Shifting a 32-bit value by 32 is undefined, so that depth has its own case; 24 bits give
  // 0xFFFFFF.
  if (z) z->zMask = bits == 32 ? 0xFFFFFFFFu : (1u << bits) - 1;
  return z;
}

// Refuses a null or depthless z, a target that is itself a z-buffer, and a target that already has
// one; detach first to exchange it.
bool ddAttachZBuffer(DDSurface& s, const DDSurfaceRef& z) {
  if (!z || !z->zBits || s.zBits || s.zbuffer) return false;
  s.zbuffer = z;
  return true;
}

bool ddDetachZBuffer(DDSurface& s) {
  if (!s.zbuffer) return false;
  s.zbuffer.reset();
  return true;
}

DDPaletteRef ddCreatePalette(int count) {
  if (count != 16 && count != 256) return nullptr;
  auto p = std::make_shared<DDPalette>();
  p->count = count;
  return p;
}

bool ddSetPaletteEntries(DDPalette& p, int first, int n, const PaletteEntry* entries) {
  // Written as a subtraction so that first + n cannot overflow: with 256 entries and n = 16, first
  // may be at most 240.
  if (first < 0 || n < 0 || first > p.count - n) return false;
  std::memcpy(p.entries + first, entries, sizeof(PaletteEntry) * size_t(n));
  return true;
}

// Each index is tested by itself, so a range may start or end outside the palette: with first =
// -1, out[0] is zeroed and out[1] is entry 0.
void ddGetPaletteEntries(const DDPalette& p, int first, int n, PaletteEntry* out) {
  for (int i = 0; i < n; i++) {
    int k = first + i;
    out[i] = k >= 0 && k < p.count ? p.entries[k] : PaletteEntry{};
  }
}

void ddSetPendingDraws(DDPendingDraws f) { gPending.store(f, std::memory_order_release); }

// A fault leaves both the output and the lock count untouched, and Failed wins when both faults
// are set. Waiting draws land before the caller gets the pointer.
DDResult ddLock(DDSurface& s, DDLock* out) {
  if (gDev.faults & DDFAULT_LOCK) return DDResult::Failed;
  if (gDev.faults & DDFAULT_LOCK_BUSY) return DDResult::Busy;
  drawPending(&s);
  s.locks++;
  out->bits = s.pixels.data();
  out->pitch = s.pitch;
  out->red = s.format.red;
  out->green = s.format.green;
  out->blue = s.format.blue;
  out->alpha = s.format.alpha;
  return DDResult::Ok;
}

// An unlock without a lock is ignored, so the count never drops below zero.
void ddUnlock(DDSurface& s) {
  if (s.locks > 0) s.locks--;
}

void ddSetColorKey(DDSurface& s, uint32_t key) {
  s.keyed = true;
  s.key = key;
}

bool ddBlt(DDSurface& dst, const Rect* dstRect, DDSurface& src, const Rect* srcRect, bool keySrc) {
  Rect s = srcRect ? *srcRect : Rect{0, 0, src.width, src.height};
  Rect d = dstRect ? *dstRect : Rect{0, 0, dst.width, dst.height};
  // Only the pixel size has to agree: a 565 pixel copied to a 555 surface keeps its raw bits, with
  // no colour conversion.
  if (!inside(src, s) || !inside(dst, d) || src.bytesPerPixel() != dst.bytesPerPixel()) return false;
  int w = s.right - s.left, h = s.bottom - s.top;
  if (d.right - d.left != w || d.bottom - d.top != h) return false;
  // The source must hold its finished picture before it is read, and draws still waiting for the
  // destination would otherwise land on top of the copy.
  drawPending(&src);
  drawPending(&dst);
  int bpp = dst.bytesPerPixel();
  size_t rowBytes = size_t(w) * bpp;
  // Rows of the source as they were before the copy (the two may be one surface).
  std::vector<uint8_t> copy(rowBytes * size_t(h));
  for (int y = 0; y < h; y++) std::memcpy(&copy[rowBytes * y], src.row(s.top + y) + size_t(s.left) * bpp, rowBytes);
  // The key is compared with the raw pixel, so on an 8-bit surface a key above 0xFF matches
  // nothing and every pixel is copied.
  bool key = keySrc && src.keyed;
  for (int y = 0; y < h; y++) {
    const uint8_t* in = &copy[rowBytes * y];
    uint8_t* out = dst.row(d.top + y) + size_t(d.left) * bpp;
    if (!key) {
      std::memcpy(out, in, rowBytes);
      continue;
    }
    for (int x = 0; x < w; x++)
      if (readPixel(in + x * bpp, bpp) != src.key) std::memcpy(out + x * bpp, in + x * bpp, size_t(bpp));
  }
  return true;
}

bool ddFill(DDSurface& dst, const Rect* r, uint32_t value) {
  Rect a = r ? *r : Rect{0, 0, dst.width, dst.height};
  if (!inside(dst, a)) return false;
  drawPending(&dst);
  int bpp = dst.bytesPerPixel();
  // The first row pixel by pixel, the others copies of it.
  uint8_t* first = dst.row(a.top) + size_t(a.left) * bpp;
  for (int x = a.left; x < a.right; x++) writePixel(first + size_t(x - a.left) * bpp, bpp, value);
  size_t bytes = size_t(a.right - a.left) * size_t(bpp);
  for (int y = a.top + 1; y < a.bottom; y++) std::memcpy(dst.row(y) + size_t(a.left) * bpp, first, bytes);
  return true;
}

// Both surface objects stay where they are and only their storage changes sides, so references
// remain good, but a bits pointer from an earlier lock now belongs to the other surface. Waiting
// draws must run before the swap, or they would reach the wrong pixels.
bool ddFlip() {
  DDSurfaceRef p = gDev.primary;
  if (!p || !p->backBuffer) return false;
  drawPending(nullptr);
  std::swap(p->pixels, p->backBuffer->pixels);
  ddPresent();
  return true;
}

void ddFlipToGDI() {}

uint32_t ddVideoMemory() { return gDev.open ? gDev.videoMemory : 0; }

void ddPresent() {
  DDSurfaceRef p = gDev.primary;
  // Without a primary, or with one that is not 16-bit, nothing is shown; ddFlip has swapped by
  // then and still returns true.
  if (!p || p->format.bits != 16) return;
  drawPending(nullptr);
  const uint32_t masks[4] = {p->format.red, p->format.green, p->format.blue, p->format.alpha};
  presentPixels16(p->pixels.data(), p->width, p->height, p->pitch, masks);
}

void ddSetModes(const std::vector<DDMode>& modes) { gDev.modes = modes; }
// Affects surfaces made from now on; existing ones keep the format they were created with.
void ddSetDisplayFormat(const PixelFormat& format) { gDev.format = format; }
void ddSetVideoMemory(uint32_t bytes) { gDev.videoMemory = bytes; }
void ddSetFaults(uint32_t faults) { gDev.faults = faults; }

// Closing comes first because it needs the old record to know whether to leave full screen and
// close the display. The pending-draws hook is not part of that record and survives.
void ddReset() {
  ddClose();
  gDev = DeviceState{};
}

}  // namespace plat
