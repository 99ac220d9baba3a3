#pragma once
// The menu's graphics engine, surface layer: a pool of 100 numbered DIB surfaces,
// either DIB sections made at a size and depth (with a memory DC, so GDI draws into
// them) or packed DIBs loaded from BMP, GMP-200 and ".gcs" files (blit sources), the
// readers and writers of those files, and the engine's last-error code.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/gdi.h"

constexpr int kGrpSlots = 100;

enum : int {
  GRPERR_OK = 0,
  GRPERR_FILE = 1,         // missing, unreadable or not an image
  GRPERR_NO_SOURCE = 2,    // source slot empty
  GRPERR_NO_TARGET = 3,    // target slot empty
  GRPERR_DEPTH = 4,        // depth not supported by the operation
  GRPERR_NO_SLOT = 5,      // no free slot (or a slot number outside the pool)
  GRPERR_NOT_STARTED = 7,
  GRPERR_PALETTE_FULL = 8,
};

struct LogPalette {
  uint16_t version;  // 0x300
  uint16_t count;
  plat::PaletteEntry entries[256];
};

struct DibSurface {
  char fileName[260];
  uint8_t* dib;                      // the packed DIB, or the slot's own header
  plat::BitmapInfoHeader header;
  plat::RgbQuad colorTable[256];
  LogPalette logPalette;
  uint8_t* bits;                     // first byte of the pixel array; null: slot free
  int32_t stride;                    // signed row step (negative: bottom-up)
  int32_t colorKey;                  // -1: none
  int32_t spare1, spare2;
  plat::GdiBitmap* dibSection;       // created surfaces only
  plat::GdiDc* memoryDc;
  uint32_t byteSize;                 // counted in the memory total
};

// The colour key, the two spare words and (for created surfaces) the depth.
struct GrpParams {
  int32_t colorKey = -1;
  int32_t spare1 = -1;
  int32_t spare2 = -1;
  int32_t depth = 16;
};

int GRPinitSurfaces(plat::GdiWindow window);
void GRPsetWindow(plat::GdiWindow window);
void GRPtermSurfaces();
bool GRPstarted();
int GRPscreenDepth();

int GRPgetError();
void GRPsetError(int code);
uint32_t GRPmemoryTotal();

// The text after the last dot, or the end of the string.
const char* GRPgetExtension(const char* name);
// Whether the name's extension is ext, in any case of ASCII letters.
bool GRPhasExtension(const char* name, const char* ext);

// The slot's record while it is in use, else null (also for numbers outside 0-99).
DibSurface* GRPsurface(int slot);
// Width and height (positive) of a surface in use.
int GRPwidth(const DibSurface& s);
int GRPheight(const DibSurface& s);

// Row bytes of a depth: rows rounded to an even number of bytes, 0 for a depth the
// engine does not know (4, 8, 16, 24 and 32 it knows).
int64_t GRProwBytes(int64_t width, int depth);
// The same rounded to 4 bytes, as BMP files lay out their rows.
int64_t GRPbmpRowBytes(int64_t width, int depth);

// slot: -1 takes a free slot (created: counting up from 0; loaded: down from 99) and
// receives the number taken.
int GRPcreateSurface(int* slot, int width, int height, const GrpParams& params);
int GRPloadSurface(const char* file, int* slot, const GrpParams& params);
// Loads an image into a DIB section of its own depth (the form every sprite image
// takes), through a temporary loaded slot.
int GRPcopyLoad(const char* file, int* slot, const GrpParams& params);
int GRPfreeSurface(int slot);
int GRPsaveBmp(const char* file, int slot);

// Packed DIBs (std::free them) or null; *bits gets the first pixel byte and *size
// the block's size.
uint8_t* GRPreadBmp(const char* file, uint8_t** bits, uint32_t* size);
uint8_t* GRPreadGmp(const char* file, uint8_t** bits, uint32_t* size);
// The checks of both readers on bytes in memory: a packed DIB or null.
uint8_t* GRPparseBmp(const uint8_t* data, size_t size, uint8_t** bits, uint32_t* blockSize);
uint8_t* GRPparseGmp(const uint8_t* data, size_t size, uint8_t** bits, uint32_t* blockSize);

// A GMP-200 file: height (positive: bottom-up) and width, the depth, below 16 bits
// the 256-entry colour table, and the pixels as they are laid out in the file (|height|
// rows of GRProwBytes each, in DIB order).
std::vector<uint8_t> GRPwriteGmp(int32_t width, int32_t height, int depth, const plat::RgbQuad* colors,
                                 const uint8_t* pixels);
