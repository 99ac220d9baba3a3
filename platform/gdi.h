#pragma once
// GDI as the menu draws with it: device contexts (memory DCs and the DC of a window),
// DIB sections of 8 (with a colour table), 16 (5-5-5), 24 and 32 bits selected into
// memory DCs, BitBlt between DCs, solid pens and brushes with move-to and line-to,
// and logical palettes selected into a DC and realised. A window's DC draws into the
// window's image: 32-bit colours the size of its client area, shown on the real
// backend at the frame boundary and kept headless for tests.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/display.h"
#include "platform/window.h"

namespace plat {

// A window as GDI knows it.
using GdiWindow = Hwnd;

struct RgbQuad {
  uint8_t blue, green, red, reserved;
};
static_assert(sizeof(RgbQuad) == 4);

// COLORREF: red in the low byte, then green, then blue.
constexpr uint32_t rgbColor(uint8_t r, uint8_t g, uint8_t b) {
  return uint32_t(r) | uint32_t(g) << 8 | uint32_t(b) << 16;
}

struct Font;
using GdiFontRef = std::shared_ptr<Font>;
struct GdiBitmap;   // a DIB section
struct GdiPen;
struct GdiBrush;
struct GdiPalette;
struct GdiDc;

// The DC of a window (its client area; created on first use at 640x480) and its
// release. The same window always gives a DC over the same image.
GdiDc* getWindowDc(GdiWindow window);
void releaseWindowDc(GdiDc* dc);
// A memory DC compatible with a DC (or with the screen when null): it holds a 1x1
// placeholder bitmap until a DIB section is selected into it.
GdiDc* createCompatibleDc(GdiDc* dc);
void deleteDc(GdiDc* dc);
// GetDeviceCaps BITSPIXEL: a window DC (and a memory DC made from one or from the
// screen) has the window system's depth: 32 on the real backend, headless what
// setScriptedDepth set (32 by default).
int dcBitsPerPixel(const GdiDc* dc);

// A DIB section of the header's width, height (positive: bottom-up) and depth (8,
// 16, 24 or 32), rows `stride` bytes apart (at least a row's bytes), zeroed; colors
// (may be null) gives the first 2^depth entries of an 8-bit table. *bits gets the
// first byte of the pixel array. Null for other depths or sizes outside 1-8192.
GdiBitmap* createDibSection(const BitmapInfoHeader& header, int stride, const RgbQuad* colors, uint8_t** bits);
void deleteBitmap(GdiBitmap* bitmap);
// Selects a bitmap into a memory DC; returns the one it replaced (null on a window DC).
GdiBitmap* selectBitmap(GdiDc* dc, GdiBitmap* bitmap);
// SetDIBColorTable on the 8-bit DIB section selected into the DC; the entries set.
int setDibColorTable(GdiDc* dc, int start, int count, const RgbQuad* colors);

// BitBlt with SRCCOPY from a memory DC: the rectangle is clipped to both sides;
// depths are converted by colour (an 8-bit target takes the nearest entry of its
// table). False when the source DC holds no DIB section or is a window DC.
bool bitBlt(GdiDc* dst, int x, int y, int width, int height, GdiDc* src, int sx, int sy);

// Raster operations of BitBlt and StretchDIBits: the source copied, ANDed or ORed
// with the destination colour by colour (on an 8-bit target the result takes the
// nearest entry of its table).
enum : uint32_t { SRCCOPY = 0x00CC0020, SRCAND = 0x008800C6, SRCPAINT = 0x00EE0086 };
bool bitBltRop(GdiDc* dst, int x, int y, int width, int height, GdiDc* src, int sx, int sy, uint32_t rop);
// StretchDIBits from a packed 8-bit bottom-up DIB (header, 256 colours, rows of
// (width + 3) & ~3 bytes): the source rectangle's y counted from the bottom row,
// nearest pixel, clipped to the target. Returns the rows drawn (0 for another depth).
int stretchDibits(GdiDc* dst, int dx, int dy, int dw, int dh, int sx, int sy, int sw, int sh,
                  const BitmapInfoHeader& header, const RgbQuad* colors, const uint8_t* bits, uint32_t rop);
// GetPixel: a DC's pixel as 0x00RRGGBB (0 outside it).
uint32_t dcPixel(GdiDc* dc, int x, int y);
// A black fill of a rectangle (clipped).
void fillBlack(GdiDc* dc, int x, int y, int width, int height);
// Text on a DC (platform/font.h): the selected font (returns the one replaced), the
// text colour (COLORREF), text drawn on a transparent background with its cell's
// top-left at (x, y), and how many bytes of a text fit a width.
GdiFontRef selectDcFont(GdiDc* dc, const GdiFontRef& font);
void setDcTextColor(GdiDc* dc, uint32_t colorRef);
bool dcTextOut(GdiDc* dc, int x, int y, const char* text, size_t n);
bool dcTextFit(GdiDc* dc, const char* text, size_t n, int maxWidth, int* fit);

// Solid pens (width 0 or 1 draws one pixel wide) and brushes.
GdiPen* createPen(int width, uint32_t color);
GdiBrush* createSolidBrush(uint32_t color);
void deletePen(GdiPen* pen);
void deleteBrush(GdiBrush* brush);
// Select into a DC; return the object replaced (the DC's stock black pen or white
// brush the first time).
GdiPen* selectPen(GdiDc* dc, GdiPen* pen);
GdiBrush* selectBrush(GdiDc* dc, GdiBrush* brush);
// Current position and lines with the selected pen: from the current position to
// the end point, the end point itself not drawn, which becomes the new position.
void moveTo(GdiDc* dc, int x, int y);
void lineTo(GdiDc* dc, int x, int y);

// Logical palettes of up to 256 entries.
GdiPalette* createPalette(const PaletteEntry* entries, int count);
void deletePalette(GdiPalette* palette);
int setPaletteEntries(GdiPalette* palette, int start, int count, const PaletteEntry* entries);
// Selects a palette into a DC with the force-background flag; returns the one it
// replaced (the DC's default palette the first time).
GdiPalette* selectPalette(GdiDc* dc, GdiPalette* palette, bool forceBackground);
// Realises the DC's palette; the number of entries realised.
int realizePalette(GdiDc* dc);

// The size of a window's image (its client area; 640x480 until set), cleared to black.
void setWindowImageSize(GdiWindow window, int width, int height);
// The pixel of a window's image at (x, y) as 0x00RRGGBB, 0 outside it.
uint32_t windowPixel(GdiWindow window, int x, int y);
// Copies pixels (0x00RRGGBB, rows of width) into a window's image at (x, y), clipped
// to it, as a child window drawing over its owner does.
void putWindowPixels(GdiWindow window, int x, int y, int width, int height, const uint32_t* pixels);
// Shows the window images that changed on the real backend; the display's frame
// boundary (presentIfChanged) calls it. With --frames-out each changed image is also
// written: the main window's as windowNNNNNN.png, another window's as its class name
// and its own count (GPinst000001.png).
void showChangedWindows();

// The depth the device contexts report in a scripted run (32 until set).
void setScriptedDepth(int bitsPerPixel);
struct RealizedPalette {
  std::vector<PaletteEntry> entries;
  bool forceBackground;
};
// Every realisation so far, in order.
const std::vector<RealizedPalette>& palettesRealized();
// Forgets the window images, realisations and the depth (a fresh run).
void clearGdi();

}  // namespace plat
