#pragma once
// DGL, the 2D game's graphics library over the display: numbered 8-bit surfaces with
// their character tables, the screen modes, image loading (BMP, GMP-200, CNX-packed
// GMP-200), keeping surfaces across a mode switch, screen capture, and the drawing
// half: fills, clipped and scaled blits, copies to the screen, the library palette,
// alpha slots, surface mapping for the software blitters and the 16 draw areas.
//
// Every operation returns 1 on success and 0 on failure (unless said), writes its
// failures to the debug log as one line beginning with its name, and leaves a
// last-error code (DGLgetLastError).
#include <cstddef>
#include <cstdint>

#include "engine/cel.h"
#include "platform/display.h"

// Last-error codes.
constexpr uint32_t DGLERR_NOT_ALLOWED = 0x8000000;
constexpr uint32_t DGLERR_UNCREATED = 0x8000001;
constexpr uint32_t DGLERR_PARAM = 0x8000002;
constexpr uint32_t DGLERR_UNINITIALIZED = 0x8000003;
constexpr uint32_t DGLERR_NOT_LOADED = 0x8000004;
constexpr uint32_t DGLERR_STARTUP = 0x8000007;
constexpr uint32_t DGLERR_CALL = 0x8000008;

constexpr int DGL_SURFACES = 130;
constexpr int DGL_PRIMARY = 128;
constexpr int DGL_BACK = 129;

// Creation flags; each carries the marker bit 0x2000000.
constexpr uint32_t DGL_MARKER = 0x2000000;
constexpr uint32_t DGL_VIDEO = 0x2000001;
constexpr uint32_t DGL_SYSTEM = 0x2000002;
constexpr uint32_t DGL_EITHER = 0x2000004;
constexpr uint32_t DGL_PALETTE = 0x2000020;
constexpr uint32_t DGL_8BIT = 0x2000040;
constexpr uint32_t DGL_BADFLAGS = 0x7D000000;

// Blit flags (the marker 0x4000000 is dropped before the test).
constexpr uint32_t DGLBLT_MARKER = 0x4000000;
constexpr uint32_t DGLBLT_KEYSRC = 0x2;
constexpr uint32_t DGLBLT_MIRROR_LR = 0x100;
constexpr uint32_t DGLBLT_MIRROR_UD = 0x200;
constexpr uint32_t DGLBLT_BADFLAGS = 0x7B000000;

// A character of a surface: surface << 16 | index.
using ChrNo = uint32_t;

// One character: its rectangle and hotspot, a CelRecord (engine/cel.h).

// Layout of a surface's characters. kind: bit 0 grid, bit 1 a table was built and
// belongs to the record, bit 3 sourceList holds CelRecords rather than rectangles.
struct DglSurfaceInfo {
  uint32_t kind;
  int32_t count;
  int32_t cellWidth, cellHeight, columns;
  int32_t hotspotX, hotspotY;  // the grid's common hotspot
  const int32_t* sourceList;   // the caller's rectangles or CelRecords
  CelRecord* chrTable;         // the built table (count + 1 entries)
  // chrTable is the caller's and stays valid while the surface uses it (a sprite
  // set's cel buffer, the map's tile table): kept as given, never freed here.
  bool callerTable;
};
constexpr uint32_t DGLINFO_GRID = 1;
constexpr uint32_t DGLINFO_OWNED = 2;
constexpr uint32_t DGLINFO_CELS = 8;

struct DglSurface {
  plat::SurfaceRef ddSurface;
  plat::PaletteRef palette;
  int32_t width, height;
  int32_t bitsPerPixel;  // 8 with DGL_8BIT (and for the screen's two), else 0
  uint32_t colorKey;
  uint32_t flags;
  uint8_t* keptDib;   // the packed DIB kept while stored (heap block), else null
  uint8_t* keptBits;  // its first pixel byte
  DglSurfaceInfo info;
};

// Rectangles given to and by the library: x, y, width, height.
struct DglRect {
  int32_t x, y, width, height;
};

// ---- start-up, modes, surfaces -----------------------------------------------------
// The game's main window, which the screen modes need (set by the application frame).
void DGLsetMainWindow(const void* window);
int DGLinit(uint32_t flags);
void DGLrelease();
int DGLsetScreenMode(const void* window, int mode);
int DGLcreateSurface(int n, int width, int height, uint32_t flags, uint32_t colorKey);
int DGLduplicateSurface(int a, int b);
int DGLreleaseSurface(int n);
int DGLsetColorKey(int n, uint32_t key);
int DGLstoreSurface();
int DGLrestoreSurface();
int DGLsetSurfaceInfo(int n, const DglSurfaceInfo* info);
int DGLbuildChrTable(int n);
// The records before the end record of a ".cel" file read whole (size bytes), or -1
// when no end record lies within the file: its table would be read past its end.
int DGLcelCount(const uint8_t* file, size_t size);
// override: null or (x offset, y offset, width, height); hotspotOut: null or 2 words.
int DGLgetChrRect(ChrNo chr, const DglRect* override, DglRect* rectOut, int32_t* hotspotOut);
// The shared lookup behind DGLgetChrRect and the draw path's GPgetChrRect: the
// surface checks under DGLgetChrRect's name, the index check under `name`.
int DGLlookupChr(ChrNo chr, const DglRect* override, DglRect* rectOut, int32_t* hotspotOut, const char* name);

// ---- images -------------------------------------------------------------------------
// A packed DIB (BITMAPINFOHEADER, colour table, pixels) in one std::malloc block that
// the caller frees with std::free; *bitsOut points at its pixels. Null when the file
// cannot be read or its contents do not fit the format.
uint8_t* DGLreadImage(const char* path, uint8_t** bitsOut);
uint8_t* DGLreadBMP(const char* path, uint8_t** bitsOut);
uint8_t* DGLreadGMP(const char* path, uint8_t** bitsOut);
// The same from bytes in memory (a BMP file; an unpacked GMP-200 file).
uint8_t* DGLparseBMP(const uint8_t* data, size_t size, uint8_t** bitsOut);
uint8_t* DGLparseGMP(const uint8_t* data, size_t size, uint8_t** bitsOut);
// Size of a packed DIB's colour table in bytes (what follows its header).
size_t DGLdibColorBytes(const plat::BitmapInfoHeader& h);
int DGLloadSurface(int n, const char* path, uint32_t flags, int base, uint32_t colorKey, int paletteSurface);
int DGLbltForDIB(const uint8_t* dib, const uint8_t* bits, int n, int base, int paletteSurface);
uint8_t* DGLblttoDIB(int n, uint8_t** bitsOut);
uint8_t* DGLblttoBMP(int n, uint32_t* sizeOut);
void DGLcapture(int n);
int DGLgetDC(int n, plat::DeviceContext** dcOut);
int DGLreleaseDC(int n, plat::DeviceContext* dc);

// ---- drawing ------------------------------------------------------------------------
int DGLfill(int n, const DglRect* rect, uint32_t index);
int DGLblt(int src, const DglRect* srcRect, int dst, const DglRect* dstRect, uint32_t flags);
int DGLclipRect(DglRect* src, DglRect* dst, const DglRect* clip);
int DGLclipRectScaled(DglRect* src, DglRect* dst, const DglRect* clip);
int DGLbltFast(int src, const DglRect* srcRect, int dst, int x, int y, uint32_t flags);
int DGLbltPrimary();
int DGLbltPrimaryEx(const int32_t* srcPoint, const DglRect* dstRect);
int DGLbltPrimaryFrom(int n, const int32_t* srcPoint, const DglRect* dstRect);

// ---- palette ------------------------------------------------------------------------
int DGLsetPalette(int start, int count, const plat::PaletteEntry* entries);
int DGLgetPalette(int start, int count, plat::PaletteEntry* out);
int DGLattachedPalette(int n);

// ---- alpha slots --------------------------------------------------------------------
constexpr int DGL_ALPHA_SLOTS = 16;
constexpr size_t DGL_ALPHA_SIZE = 65540;
// Alpha palette entries: red, green, blue and a mark byte (bit 0 may be a result,
// bit 1 the row is blended, bit 2 the row passes the column through).
struct DglAlphaEntry {
  uint8_t red, green, blue, mark;
};
void DGLsetAlphaPalette(const DglAlphaEntry* entries);
int DGLcreateAlpha(int slot, int percent);
int DGLsetAlpha(int slot, int percent);
int DGLfreeAlpha(int slot);
int DGLsaveAlpha(int slot, const char* path);
int DGLloadAlpha(int slot, const char* path);
// The slot's block (a u32 of 100 - percent, then the 256x256 table), null when free.
const uint8_t* DGLalphaSlot(int slot);

// ---- mapping and draw areas ---------------------------------------------------------
void DGLmapSurface(int n);
// The mapped pixels and pitch of a surface for the software blitters (null, 0 when
// not mapped).
uint8_t* DGLmappedPixels(int n, int32_t* pitchOut);
void DGLinitDrawArea(DglRect* table16);
void DGLsetDrawArea(int n, const DglRect* area);
void DGLsetAllDrawArea(const DglRect* areas16);
void DGLgetDrawArea(DglRect* out, int n);

// ---- state ---------------------------------------------------------------------------
uint32_t DGLgetLastError();
const DglSurface* DGLsurface(int n);
// Whether the surface counts as a video surface (its flags have bit 0 or the marker
// bit), as the mapping for the software blitters reads them; false when it is missing.
bool DGLcountsAsVideo(int n);
int DGLscreenMode();
int DGLscreenWidth();
int DGLscreenHeight();
const plat::PaletteEntry* DGLlibraryPalette();
// The built-in default palette (256 entries, flags 0).
const plat::PaletteEntry* DGLdefaultPalette();
// The capture counter starts again at 0 (a new program run; for tests).
void DGLresetCaptureCounter();
