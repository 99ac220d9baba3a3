#pragma once
// The display the games draw on: one 640x480 screen of 8-bit palette indexes (the
// primary, optionally with a back buffer it flips with), off-screen surfaces of 8 or
// 16 bits with a pitch, lock, colour key, fill and blits with stretching and mirrors,
// palette objects, and device contexts that draw DIB pixels onto a surface. What the
// primary shows is presented once a program frame: writes only mark it changed, and
// the frame boundary (a sleep, a flip, a message box, the message queue's waits and
// peeks) presents it to the SDL window, keeps it where frames are asked for (tests,
// --frames-out), and writes it as a PNG file when --frames-out names a folder.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace plat {

constexpr int kScreenWidth = 640;
constexpr int kScreenHeight = 480;

struct PaletteEntry {
  uint8_t red, green, blue, flags;
};

struct Palette {
  PaletteEntry entries[256];
};
using PaletteRef = std::shared_ptr<Palette>;

// Rectangles as left, top, right, bottom (right and bottom exclusive).
struct Rect {
  int32_t left, top, right, bottom;
};

enum class Memory { Video, System };

struct PixelBuffer {
  std::vector<uint8_t> bytes;
};

struct Surface {
  int width = 0;
  int height = 0;
  int bitsPerPixel = 8;  // 8 (palette indexes) or 16 (5-6-5)
  int pitch = 0;         // bytes from one row to the next
  Memory memory = Memory::System;
  bool primary = false;
  bool hasColorKey = false;
  uint32_t colorKey = 0;
  PaletteRef palette;                   // attached palette object, or none
  std::shared_ptr<PixelBuffer> pixels;  // shared by duplicated surfaces
  std::shared_ptr<Surface> backBuffer;  // the flip chain's back surface (primary only)
  int locks = 0;
  uint8_t* row(int y) { return pixels->bytes.data() + size_t(y) * size_t(pitch); }
};
using SurfaceRef = std::shared_ptr<Surface>;

// The BITMAPINFOHEADER of a packed DIB (40 bytes, little-endian on disk and in memory).
struct BitmapInfoHeader {
  uint32_t biSize;
  int32_t biWidth;
  int32_t biHeight;
  uint16_t biPlanes;
  uint16_t biBitCount;
  uint32_t biCompression;
  uint32_t biSizeImage;
  int32_t biXPelsPerMeter;
  int32_t biYPelsPerMeter;
  uint32_t biClrUsed;
  uint32_t biClrImportant;
};
static_assert(sizeof(BitmapInfoHeader) == 40);
constexpr uint32_t BI_RGB = 0;
constexpr uint32_t BI_BITFIELDS = 3;

// Starts and ends the display ("DirectDrawCreate"): false when the real backend has
// no window system to show it on.
bool displayOpen();
void displayClose();
bool displayIsOpen();

// The full-screen modes the display can enter (width, height at 8 bits) and the
// desktop's bits per pixel.
struct DisplayMode {
  int width, height;
};
std::vector<DisplayMode> displayModes();
int desktopBitsPerPixel();
// Full screen at a mode of the list (anything else is refused) and back to the
// desktop (a window).
bool setDisplayMode(int width, int height, int bitsPerPixel);
void restoreDisplayMode();
bool displayFullScreen();

// The primary surface: the screen itself, 640x480 at 8 bits. With a flip chain it
// has a back buffer of the same size that flip() exchanges with it.
SurfaceRef createPrimary(bool flipChain);
void releasePrimary();
SurfaceRef primarySurface();
bool flip();

// An off-screen surface; bitsPerPixel 8 or 16. Null for sizes below 1 or above
// 8192, or other depths.
SurfaceRef createSurface(int width, int height, int bitsPerPixel, Memory memory);
// A second surface over the same pixels (a duplicate): shares them, not the key.
SurfaceRef duplicateSurface(const SurfaceRef& s);
PaletteRef createPalette(const PaletteEntry* entries256);

// Lock: the first pixel and the pitch; null when the lock fails (only when a test
// asked for it, failNextLock). Unlock: false when it fails (failNextUnlock).
uint8_t* lockSurface(Surface& s, int* pitch);
bool unlockSurface(Surface& s);

// Fills a rectangle (null = whole surface) with a pixel value; false when it
// leaves the surface.
bool fillRect(Surface& dst, const Rect* r, uint32_t value);

enum : uint32_t {
  BLIT_KEYSRC = 1,         // skip source pixels equal to the source's colour key
  BLIT_MIRROR_LR = 2,      // mirror left-right
  BLIT_MIRROR_UD = 4,      // mirror up-down
};
// Copies srcRect (null = whole source) to dstRect (null = whole destination),
// stretched by nearest pixel: destination column j takes source column
// floor(j * source width / destination width), rows alike. False when a rectangle
// leaves its surface, is empty, or the depths differ.
bool blit(Surface& dst, const Rect* dstRect, Surface& src, const Rect* srcRect, uint32_t flags);
// Unscaled copy of srcRect to (x, y); the colour key is the only flag it takes.
bool blitFast(Surface& dst, int x, int y, Surface& src, const Rect* srcRect, uint32_t flags);

// A device context over a surface, for text (platform/font.h) and DIB pixels.
struct Font;
struct DeviceContext {
  SurfaceRef surface;
  std::shared_ptr<Font> font;  // selected font, or none
  uint32_t textColor = 0;      // COLORREF
};
DeviceContext* getDC(const SurfaceRef& s);
void releaseDC(DeviceContext* dc);
// The palette a device context maps colours through: the surface's own, else the
// primary's, else the display's default (all black).
const Palette& dcPalette(const DeviceContext& dc);
// Nearest palette entry to a colour: smallest squared distance, first in index order.
uint8_t nearestIndex(const Palette& pal, uint8_t r, uint8_t g, uint8_t b);
// StretchDIBits with SRCCOPY: the DIB's (sx, sy, sw, sh) (DIB coordinates, top-left
// origin) onto (dx, dy, dw, dh), nearest pixel. 8-bit and 4-bit DIBs take their colour
// table, 16-bit are 5-5-5 (or bit fields), 24 and 32 BGR; on an 8-bit surface every
// colour becomes the nearest palette index. colors: the colour table or the three
// bit-field masks, right after the header in a packed DIB. Returns the rows drawn.
int stretchDIBits(DeviceContext& dc, int dx, int dy, int dw, int dh, int sx, int sy, int sw, int sh,
                  const BitmapInfoHeader& header, const uint8_t* colors, const uint8_t* bits);

// The folder each presented frame is written to as a PNG (--frames-out; empty: none),
// set at the platform's start.
void setFramesFolder(const std::string& dir);
const std::string& framesFolder();
// What else shows at the frame boundary: GDI's window images (platform/gdi.h), set by
// GDI once it has one, shown before the primary.
void setWindowsPresenter(void (*present)());

// The frame boundary: presents the primary when its pixels or its palette changed
// since the last present, else does nothing. Sleeps, flips and message boxes call it,
// and so do the message queue's waits and peeks; only the thread that opened the
// display presents.
void presentIfChanged();
// Presents what the primary holds now, changed or not (a capture, a test): through
// its palette onto the window, and written to the --frames-out folder. It is kept as
// the last frame where frames are asked for: without a window to show it (headless),
// with --frames-out, or after keepFrames.
void presentPrimary();
// The same for a 16-bit primary of the 3D game's display (platform/ddraw.h): pixels
// rows apart by pitch, masks red, green, blue and alpha; the frame keeps both.
void presentPixels16(const uint8_t* pixels, int width, int height, int pitch, const uint32_t masks[4]);

// A channel of a pixel under its mask, widened to 8 bits by repeating its top bits
// (how presentPixels16 and the 3D game's display read 16-bit pixels).
uint8_t ddChannel8(uint32_t pixel, uint32_t mask);

// The 32-bit colours (0xAARRGGBB, alpha 255) the present shows a palette's entries as.
void paletteTable(const Palette& pal, uint32_t table[256]);
// A surface's pixels as the present shows them: 32-bit colours at outPitch bytes a
// row, 8-bit pixels through table (from paletteTable), 16-bit ones by their format.
void convertToArgb(const Surface& s, const uint32_t table[256], uint32_t* out, int outPitch);

// The last frame kept (see presentPrimary), and how many were presented. Asking
// presents nothing: a test that looks at what the program drew since its last frame
// boundary makes one first (presentIfChanged).
struct Frame {
  int width = 0, height = 0;
  std::vector<uint8_t> pixels;  // palette indexes (8-bit) or empty
  std::vector<uint8_t> rgb;     // width x height x 3
  std::vector<uint16_t> pixels16;  // a 16-bit primary's pixels, else empty
  uint32_t masks[4] = {};          // and its red, green, blue, alpha masks
  Palette palette{};
};
const Frame& lastFrame();
uint32_t framesPresented();
// Keeps the frames a window shows as well (a test of the real backend reads them back).
void keepFrames(bool on);

// Starts the count and forgets the last frame (a fresh run); no lock failure is
// pending and the display opens.
void clearDisplay();
// Makes one later lock (or unlock) of any surface fail: the one after `skip` more
// that succeed (the software blitters' failure paths).
void failNextLock(int skip);
void failNextUnlock(int skip);
// A display that cannot be opened (a machine without one), until cleared.
void setDisplayRefused(bool fails);

}  // namespace plat
