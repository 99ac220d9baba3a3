#pragma once
// Pictures in the surface slots: BMP images and sprite-data blocks loaded into a slot,
// the colour key, rectangle fills, and the draw kinds that say how a slot's cels are
// cut out and which callback the display lists call to draw one of them.
#include <cstdint>

namespace kyr::dgl {

enum : uint16_t {
  DGL_DRAW_NONE = 0,
  DGL_DRAW_GRID = 1,
  DGL_DRAW_TILED = 2,
  DGL_DRAW_RECT = 3,
  DGL_DRAW_HOTSPOT = 4,
  DGL_DRAW_PATHS = 6,
};

// Render flag of a display part: draw the cel as a black silhouette.
constexpr uint32_t kSilhouette = 0x10000;

// A BMP file image of size bytes into a slot; flags as DGLcreateSurface's (0x100
// keeps an 8-bit image's indexes and colour table). 0 before creating anything for an
// image that is not a BMP this loader takes, or that does not fit its bytes.
int DGLloadBitmap(int slot, const uint8_t* image, uint32_t size, uint32_t flags);
// A sprite-data block in script space: the slot keeps it (and frees it once, when
// released or reloaded); a block whose table, offsets or strokes leave it is freed
// and refused.
int DGLloadSurface(int slot, uint32_t block);
void DGLsetDefaultColorKey(int slot);
void DGLsetColorKey(int slot, uint32_t key);  // the key is black whatever is passed
int DGLsetSurfaceInfo(int slot, int kind, const uint32_t* args, int count);
int DGLsetGridCells(int slot, int16_t celWidth, int16_t celHeight, int16_t columns);
int DGLsetTiledCells(int slot, int16_t celWidth, int16_t celHeight, int16_t columns, int16_t skip, uint32_t table);
int DGLsetRectCells(int slot, uint32_t table);
int DGLsetHotspotCells(int slot, uint32_t table);
int DGLsetRleCells(int slot, uint32_t block);
// Fills {x, y, w, h} (null: the whole surface) with a raw pixel value.
int DGLfill(int slot, const int32_t* rect, uint32_t value);

// Draw callbacks: (display part, destination number, out rectangle) -> 1, or 0 when
// the destination does not exist.
int DGLdrawGridCell(const uint8_t* part, int dest, int32_t* outRect);
int DGLdrawTiledCell(const uint8_t* part, int dest, int32_t* outRect);
int DGLdrawRectCell(const uint8_t* part, int dest, int32_t* outRect);
int DGLdrawHotspotCell(const uint8_t* part, int dest, int32_t* outRect);
int DGLdrawPathCell(const uint8_t* part, int dest, int32_t* outRect);

// Draws cel of a slot onto the back buffer with a display part (instruction 0x17/33).
void DGLcelFunction(int slot, const uint8_t* part, uint16_t cel);

// Registers the surface functions with the engine's file instructions.
void DGLregister();

}  // namespace kyr::dgl
