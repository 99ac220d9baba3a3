/*
 * Opens the display, sets a 16-bit mode, creates the primary and back buffer, and puts finished
 * frames on the screen. The functions share dglLayer for state and dglSlots for surfaces, where
 * slot 0 is the primary and slot 1 the back buffer. DGLinit resets both tables, so it comes first;
 * DGLsetScreenMode searches the mode list it builds, DGLcreatePrimary then fills slots 0 and 1,
 * and DGLbltPrimary needs both. DGLlineWave prepares byte offsets that DGLbltPrimary applies when
 * asked. DGLrelease empties the slots before it closes the device.
 */
#include "kyr4_1/display/dgl.h"

#include <cstdio>
#include <cstring>

#include "engine/kyrdisplay.h"
#include "engine/mth.h"
#include "engine/spc.h"
#include "platform/debug.h"
#include "platform/msgbox.h"

namespace kyr::dgl {

DisplayLayer dglLayer;
SurfaceSlot dglSlots[kSlots];

namespace {
PresentOptions gPresentOptions;
TextureSurfaces gTextures;

void startingOptions(int32_t* x, int32_t* y, uint32_t* flags) {
  *x = 0;
  *y = 0;
  *flags = 1;
}

// Keeps one text: a later call overwrites the earlier one, and snprintf cuts a long text to the
// 256-byte buffer with its terminator.
void setDeferred(const char* text) {
  dglLayer.deferred = true;
  std::snprintf(dglLayer.deferredText, sizeof dglLayer.deferredText, "%s", text);
}

// Empties a slot, keeping only its number; the sprite-data block it loaded goes with it.
void clearSlot(SurfaceSlot& s) {
  // The block goes first, because the reset below wipes the address needed to free it.
  if (s.block) SPCunmap(s.block);
  int32_t number = s.number;
  s = SurfaceSlot{};
  s.number = number;
}

// A count of -1 means the device listed nothing, while 0 means it listed modes but none of 16 bits
// or less. Searches loop up to the count, so both find no mode.
void enumModes() {
  dglLayer.modeCount = 0;
  std::vector<plat::DDMode> modes = plat::ddModes();
  if (modes.empty()) {
    dglLayer.modeCount = -1;
    return;
  }
  for (const plat::DDMode& m : modes) {
    // Deeper modes are skipped without using an entry, and modes beyond the 40th that fits are
    // dropped.
    if (m.bits > 16 || dglLayer.modeCount >= kMaxModes) continue;
    dglLayer.modes[dglLayer.modeCount++] = {m.width, m.height, m.refresh, m.bits};
  }
}

plat::DDSurface* primary() { return dglSlots[0].surface.get(); }
plat::DDSurface* back() { return dglSlots[1].surface.get(); }
// Read from the flags at each call, since DGLcreatePrimary switches the bit when one arrangement
// fails.
bool flipChain() { return (dglLayer.flags & DGL_FLIPCHAIN) != 0; }
uint32_t caps3D() { return (dglLayer.flags & DGL_3DDEVICE) ? plat::SCAPS_3DDEVICE : 0u; }

// One copy of a back-buffer rectangle onto the primary, or a fill with colour 0.
void copyRect(int32_t sx, int32_t sy, int32_t dx, int32_t dy, int32_t w, int32_t h) {
  // A displacement of a full width or height leaves a main copy of size 0, which ends here without
  // a blit.
  if (w <= 0 || h <= 0) return;
  plat::Rect s{sx, sy, sx + w, sy + h}, d{dx, dy, dx + w, dy + h};
  plat::ddBlt(*primary(), &d, *back(), &s, false);
}
void clearRect(int32_t dx, int32_t dy, int32_t w, int32_t h) {
  if (w <= 0 || h <= 0) return;
  plat::Rect d{dx, dy, dx + w, dy + h};
  plat::ddFill(*primary(), &d, 0);
}

// Moves every line of the back buffer within itself by its wave offset in bytes.
bool shiftLines(bool clearEdge) {
  // Works on the back buffer's own memory, so the shifted lines stay shifted there after the
  // present. Offsets count bytes; a 16-bit pixel takes two. Returns false, with nothing moved,
  // when the lock fails.
  plat::DDLock lk;
  if (plat::ddLock(*back(), &lk) != plat::DDResult::Ok) return false;
  int lines = back()->height < kWaveLines ? back()->height : kWaveLines;
  for (int y = 0; y < lines; y++) {
    int32_t d = dglLayer.waveOffset[y];
    // Limiting the offset to one pitch keeps the byte counts below from going negative; at the
    // limit nothing is moved and the whole line counts as uncovered.
    if (d > lk.pitch) d = lk.pitch;
    if (d < -lk.pitch) d = -lk.pitch;
    if (d == 0) continue;
    uint8_t* line = lk.bits + size_t(y) * lk.pitch;
    if (d > 0) {
      // Source and target overlap within the line, which memmove allows and memcpy does not.
      std::memmove(line + d, line, size_t(lk.pitch - d));
      if (clearEdge) std::memset(line, 0, size_t(d));
    } else {
      // With d = -4 and a pitch of 1280, 1276 bytes move from byte 4 to byte 0, and bytes 1276 to
      // 1279 are the uncovered edge.
      std::memmove(line, line - d, size_t(lk.pitch + d));
      if (clearEdge) std::memset(line + lk.pitch + d, 0, size_t(-d));
    }
  }
  plat::ddUnlock(*back());
  return true;
}

// The % operator keeps the sign of v, so a negative remainder is lifted into 0 to n - 1: -5 with n
// = 640 gives 635. n must not be 0.
int32_t wrap(int32_t v, int32_t n) {
  int32_t r = v % n;
  return r < 0 ? r + n : r;
}
int32_t clampTo(int32_t v, int32_t n) { return v < -n ? -n : v > n ? n : v; }
}  // namespace

const char* DGLdeferredError() { return dglLayer.deferred ? dglLayer.deferredText : nullptr; }

void DGLsetPresentOptions(PresentOptions reader) { gPresentOptions = reader; }
void DGLsetTextureSurfaces(const TextureSurfaces& t) { gTextures = t; }

// Destination numbers share one range: 0 to 127 are slots, 0x8000 and up are textures, so 0x8005
// sets *texture to 5. Numbers between the two ranges, and negative ones, give null with *texture
// at -1.
plat::DDSurfaceRef DGLdestSurface(int dest, int* texture) {
  *texture = -1;
  if (dest >= int(kTextureDest)) {
    *texture = dest - int(kTextureDest);
    return gTextures.source ? gTextures.source(*texture) : nullptr;
  }
  if (dest < 0 || dest >= kSlots) return nullptr;
  return dglSlots[dest].surface;
}

// Accepts the -1 that DGLdestSurface reports for a plain slot, so a blitter can call it without
// checking what it drew to.
void DGLtextureDrawn(int texture) {
  if (texture >= 0 && gTextures.upload) gTextures.upload(texture);
}

SurfaceSlot* DGLslot(int slot, const char* caller) {
  if (slot < 0 || slot >= kSlots) {
    plat::debugPrintf("%s : surface slot %d out of range\n", caller, slot);
    return nullptr;
  }
  if (!dglSlots[slot].surface) return nullptr;
  return &dglSlots[slot];
}

int DGLinit(uint32_t flags) {
  // These two settings are saved across the reset of the layer; everything else in it, an earlier
  // deferred text included, starts again from zero.
  bool noSecond = dglLayer.noSecondDisplay;
  bool hardware = dglLayer.hardwareDevice;
  dglLayer = DisplayLayer{};
  dglLayer.noSecondDisplay = noSecond;
  dglLayer.hardwareDevice = hardware;
  dglBackListOn = 0;
  dglLayer.flags = flags;
  dglLayer.modeIndex = -1;
  for (int i = 0; i < kSlots; i++) {
    dglSlots[i] = SurfaceSlot{};
    dglSlots[i].number = i;
  }
  // With DGL_3DDEVICE and DGL_SECONDARY (and the launcher allowing it) a secondary 3D
  // board would be looked for, skipping the primary display; the device list holds
  // the primary display alone, so the device is always opened on it.
  if (!plat::ddOpen()) {
    setDeferred("Direct Drawを使用できませんでした。");
    return 0;
  }
  dglLayer.open = true;
  enumModes();
  return 1;
}

// Returns the index in the filtered list, or -2. A mode count of -1 skips the loop and gives -2 as
// well.
int DGLfindMode(int width, int height, int bits) {
  for (int i = 0; i < dglLayer.modeCount; i++)
    if (dglLayer.modes[i].width == width && dglLayer.modes[i].height == height && dglLayer.modes[i].bits == bits)
      return i;
  return -2;
}

// The mode must be in the list before the device is asked for it. A missing mode leaves a deferred
// text; a refusal of exclusive access or of the mode switch returns 0 without one.
int DGLsetScreenMode(int width, int height) {
  dglLayer.modeIndex = DGLfindMode(width, height, 16);
  if (dglLayer.modeIndex == -2) {
    char text[256];
    std::snprintf(text, sizeof text, "%dx%dx16 %s", width, height, "画面モードを使用できません。");
    setDeferred(text);
    return 0;
  }
  if (!plat::ddSetExclusive(true)) return 0;
  return plat::ddSetMode(width, height, 16) ? 1 : 0;
}

// Tries the arrangement the flag asks for, then the other. With DGL_FLIPCHAIN clear, a failed
// primary or off-screen back buffer sets the flag and the second pass tries a flip chain; if that
// fails too, the flag is cleared again and 0 is returned. On success the flag tells DGLbltPrimary
// which way to present.
int DGLcreatePrimary(int width, int height) {
  for (int attempt = 0; attempt < 2; attempt++) {
    if (!flipChain()) {
      plat::DDSurfaceRef p = plat::ddCreatePrimary(caps3D(), false);
      if (p) {
        dglSlots[0].surface = p;
        dglSlots[0].width = int16_t(width);
        dglSlots[0].height = int16_t(height);
        if (DGLcreateBackBuffer(width, height)) return 1;
        // The plain primary is given up before the second pass asks for one that can flip.
        plat::ddReleasePrimary();
        dglSlots[0].surface.reset();
      }
      dglLayer.flags |= DGL_FLIPCHAIN;
    } else {
      plat::DDSurfaceRef p = plat::ddCreatePrimary(caps3D() | plat::SCAPS_FLIP | plat::SCAPS_COMPLEX, true);
      if (p) {
        dglSlots[0].surface = p;
        dglSlots[1].surface = p->backBuffer;
        for (int i = 0; i < 2; i++) {
          dglSlots[i].width = int16_t(width);
          dglSlots[i].height = int16_t(height);
        }
        return 1;
      }
      dglLayer.flags &= ~DGL_FLIPCHAIN;
    }
  }
  return 0;
}

int DGLcreateBackBuffer(int width, int height) {
  // A flip chain's back buffer belongs to the primary.
  if ((dglLayer.flags & DGL_FULLSCREEN) && flipChain()) return back() ? 1 : 0;
  // The old buffer is dropped before the new one is created, so a failure leaves slot 1 empty and
  // DGLbltPrimary then returns 0.
  dglSlots[1].surface.reset();
  uint32_t caps = (dglLayer.hardwareDevice ? plat::SCAPS_VIDEOMEMORY : plat::SCAPS_SYSTEMMEMORY) | caps3D();
  plat::DDSurfaceRef b = plat::ddCreateSurface(width, height, caps, nullptr);
  if (!b) return 0;
  dglSlots[1].surface = b;
  dglSlots[1].width = int16_t(width);
  dglSlots[1].height = int16_t(height);
  return 1;
}

int DGLrelease() {
  // Every slot lets go of its surface; a flip chain's back buffer goes with the primary.
  for (int i = 0; i < kSlots; i++) clearSlot(dglSlots[i]);
  plat::ddReleasePrimary();
  if (dglLayer.open) plat::ddClose();
  dglLayer.open = false;
  return 1;
}

uint32_t DGLgetSurfaceCaps(const plat::DDSurface* surface) { return surface ? surface->caps : 0; }

uint32_t DGLgetVideoMemory() { return dglLayer.open ? plat::ddVideoMemory() : 0; }

// Returns the total whether or not the text was shown; the caller decides if it can go on. Before
// DGLinit has opened the device the total is 0.
uint32_t DGLcheckVideoMemory(uint32_t required, const char* text) {
  uint32_t total = DGLgetVideoMemory();
  if (total < required) {
    // Brings the surface GDI draws on to the front, so that the message box can be seen over a
    // flipped full-screen display.
    plat::ddFlipToGDI();
    plat::messageBox("Kyrmarch4First", text, plat::MB_OK);
  }
  return total;
}

int DGLcreateSurface(int slot, int width, int height, uint32_t flags) {
  if (slot < 0 || slot >= kSlots) {
    plat::debugPrintf("DGLcreateSurface : surface slot %d out of range\n", slot);
    return 0;
  }
  SurfaceSlot& s = dglSlots[slot];
  // The slot is emptied before the creation, so a failed call leaves it without its previous
  // surface.
  clearSlot(s);
  // Video memory wins when both memory flags are set; with neither, the caps name no memory kind.
  uint32_t caps = (flags & DGL_SURF_VIDEO)    ? plat::SCAPS_VIDEOMEMORY
                  : (flags & DGL_SURF_SYSTEM) ? plat::SCAPS_SYSTEMMEMORY
                                              : 0u;
  bool indexed = (flags & DGL_SURF_PALETTIZED) != 0;
  plat::DDSurfaceRef surf = plat::ddCreateSurface(width, height, caps, indexed ? &plat::kIndexed8 : nullptr);
  if (!surf) return 0;
  if (indexed) surf->palette = plat::ddCreatePalette(256);
  s.surface = surf;
  s.width = int16_t(width);
  s.height = int16_t(height);
  return 1;
}

int DGLreleaseSurface(int slot) {
  if (slot >= kSlots) {
    plat::debugPrintf("DGLreleaseSurface : surface slot %d out of range\n", slot);
    return 0;
  }
  // A number from 0 up frees that one slot, slots 0 and 1 included; a negative number frees the
  // range from 2 and spares the primary and back buffer.
  if (slot >= 0) {
    if (dglSlots[slot].surface || dglSlots[slot].block) clearSlot(dglSlots[slot]);
    return 1;
  }
  // Every slot from 2 up, the z-buffer's too: what holds it besides (the back buffer
  // it is attached to) keeps it.
  for (int i = 2; i < kSlots; i++)
    if (dglSlots[i].surface || dglSlots[i].block) clearSlot(dglSlots[i]);
  return 1;
}

void DGLlineWave(int operation, int32_t a, int32_t b) {
  // Script values: the arithmetic wraps at 32 bits as the original's did.
  switch (operation) {
    // Clears the offsets alone: rates and accumulators stay, so a later operation 17 continues
    // from where the wave stood.
    case 0:
      std::memset(dglLayer.waveOffset, 0, sizeof dglLayer.waveOffset);
      break;
    case 16:
      for (int i = 0; i < kWaveLines; i++) {
        // Rates are 16.16 fixed point, in pixels per step: a = 1 with b = 0 gives 65536, one
        // pixel. The random part, drawn anew for each line, makes the lines move differently.
        uint32_t r = uint32_t(a) * 256u + MTHrand(uint32_t(b) * 256u);
        dglLayer.waveRate[i] = int32_t(r * 256u);
        dglLayer.waveAccum[i] = 0;
      }
      break;
    case 17:
      for (int i = 0; i < kWaveLines; i++) {
        dglLayer.waveAccum[i] = int32_t(uint32_t(dglLayer.waveAccum[i]) + uint32_t(dglLayer.waveRate[i]) * uint32_t(a));
        // The division drops the fraction, toward zero, and the factor 2 turns pixels into bytes.
        // An accumulator of 98304, one and a half pixels, gives offset 2, so an offset never
        // splits a 16-bit pixel.
        dglLayer.waveOffset[i] = dglLayer.waveAccum[i] / 65536 * 2;
      }
      break;
    default:
      break;
  }
}

// Flag 1 clears uncovered edges, 2 wraps x, 4 wraps y and 0x80 applies the line wave. The back
// buffer is copied in up to four pieces: the main part, a vertical strip, a horizontal strip and
// the corner.
int DGLbltPrimary(int32_t x, int32_t y, uint32_t flags) {
  if (!primary() || !back()) return 0;
  // Flipping swaps whole surfaces, so offsets, flags and the wave have no effect here.
  if ((dglLayer.flags & DGL_FULLSCREEN) && flipChain()) {
    plat::ddFlip();
    return 1;
  }
  int32_t w = back()->width, h = back()->height;
  if (flags & 0x80) shiftLines(flags & 1);
  bool wrapX = flags & 2, wrapY = flags & 4;
  // After this x lies in 0 to w - 1, which is why the wrapping copies further down treat positive
  // displacements alone.
  if (wrapX) x = wrap(x, w);
  if (wrapY) y = wrap(y, h);
  x = clampTo(x, w);
  y = clampTo(y, h);
  int32_t px = x > 0 ? x : 0, py = y > 0 ? y : 0;  // where the main copy lands
  int32_t sx = x < 0 ? -x : 0, sy = y < 0 ? -y : 0;
  // For w = 640, x = 3 copies 637 columns to column 3; x = -5 copies 635 columns starting at
  // source column 5.
  int32_t cw = w - px - sx, ch = h - py - sy;
  copyRect(sx, sy, px, py, cw, ch);
  if (flags & 7) {
    bool clear = flags & 1;
    int32_t ax = x < 0 ? -x : x, ay = y < 0 ? -y : y;
    // The strips the displaced copy leaves uncovered: at the left or top for a
    // positive offset, at the right or bottom for a negative one.
    int32_t stripX = x > 0 ? 0 : w - ax, stripY = y > 0 ? 0 : h - ay;
    if (x != 0) {
      if (wrapX)
        copyRect(w - x, sy, 0, py, x, ch);
      else if (clear)
        clearRect(stripX, py, ax, ch);
    }
    if (y != 0) {
      if (wrapY)
        copyRect(sx, h - y, px, 0, cw, y);
      else if (clear)
        clearRect(px, stripY, cw, ay);
    }
    // Neither strip covers the corner. It wraps when both axes do; with one axis wrapping there is
    // no source for it, so flag 1 clears it and otherwise the primary keeps its old pixels.
    if (x != 0 && y != 0) {
      if (wrapX && wrapY)
        copyRect(w - x, h - y, 0, 0, x, y);
      else if (clear)
        clearRect(stripX, stripY, ax, ay);
    }
  }
  plat::ddPresent();
  return 1;
}

int DGLclearScreen() {
  if (!back()) return 1;
  plat::ddFill(*back(), nullptr, 0x0010);
  int32_t x, y;
  uint32_t flags;
  (gPresentOptions ? gPresentOptions : startingOptions)(&x, &y, &flags);
  DGLbltPrimary(x, y, flags);
  // The back buffer is filled again because the present may have shifted its lines or swapped it
  // with the primary.
  plat::ddFill(*back(), nullptr, 0x0010);
  return 1;
}

}  // namespace kyr::dgl
