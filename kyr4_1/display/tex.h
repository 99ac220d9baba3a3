#pragma once
// The 3D game's 128 texture slots: BMP images (8-bit palettized or 24-bit, plain or
// CNX-packed) loaded as textures in a format the device offers, with a system-memory
// copy that software blits draw into and re-upload, the slot's file name for sharing,
// and freeing, releasing and reloading around a device change. Slot 0 is the system
// texture, 96-127 belong to models and map sets, the others to the scripts.
#include <cstdint>

#include "engine/kyrdisplay.h"
#include "platform/d3d.h"

namespace kyr::tex {

constexpr int kSlots = 128;
constexpr const char* kSystemTexture = "grp\\system.cnx";

// Format classes.
enum : int { TEX_555 = 1, TEX_555_BGR = 2, TEX_1555 = 5, TEX_PAL8 = 7 };

struct TextureObject {
  plat::DDSurfaceRef source;   // what the image is written into
  plat::DDSurfaceRef texture;  // what the device draws from (the source on a software device)
  plat::DDPaletteRef palette;
  plat::D3DTextureRef d3d;
  // The description the texture surface is made from: its size in texels.
  int32_t width, height;
  plat::PixelFormat format;
  uint32_t caps;
  int32_t cls;                       // the format class
  int32_t imageWidth, imageHeight;   // the image in its top-left corner
};

struct TextureSlot {
  // What the engine's file instructions see: the bare file name (for sharing), the
  // reference count, the cel table and the texture's size (0 while empty).
  KyrTexSlot view;
  char path[260];  // the full path, for reloading
  TextureObject object;
  plat::D3DTextureRef current;  // null: the slot holds no texture
  uint32_t coordTable;
};
extern TextureSlot texSlots[kSlots];

struct FormatState {
  bool offered[8];
  plat::PixelFormat formats[8];
  int class8, classTrue;
  int colorKey, alphaKey, noAlphaKey;
};
extern FormatState texFormats;

void TEXclearAll();
void TEXchooseFormats(plat::D3DDevice* device, int forcedClass, int colorKey, int alphaKey);
int TEXclassifyFormat(const plat::PixelFormat& f);
int TEXload(TextureObject* obj, plat::D3DDevice* device, const char* path);
// The same from a file image in memory (what TEXload does after reading the file);
// *refused (may be null) tells whether a failure was the image's (not a BMP it takes).
int TEXloadImage(TextureObject* obj, plat::D3DDevice* device, const uint8_t* file, uint32_t size,
                 bool* refused = nullptr);
int TEXloadPath(int slot, const char* path, uint32_t celTable);
int TEXloadPathEx(int slot, const char* path, uint32_t celTable, uint32_t coordTable);
// The system texture into slot 0 (what the first texture load does while the
// system-texture switch is on).
int TEXloadSystem(const char* path);
int TEXsetName(int slot, const char* path);
int TEXfree(int slot);
int TEXfreeAll();
int TEXupload(TextureObject* obj);
void TEXrelease(TextureObject* obj);
void TEXreleaseDevice(TextureObject* obj);
int TEXreleaseAll();
int TEXreloadAll();
bool TEXgetDirectDraw(plat::D3DDevice* device);
// The texel layout of a class for the three 8-bit channels (alpha not included).
uint16_t TEXcombine(int cls, uint8_t r, uint8_t g, uint8_t b);
// The slot, or null (with a diagnostic naming caller) outside 0..127.
TextureSlot* TEXslot(int slot, const char* caller);

// Hands the texture functions to the engine's file instructions and the texture
// surfaces to the display layer's software blitters.
void TEXregister();

}  // namespace kyr::tex
