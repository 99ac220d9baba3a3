#pragma once
// Writers of the 2D game's image files: BMP (4 or 8 bits, bottom-up, the colour
// table right after the header), GMP-200 (4 or 8 bits) and ".cel" cel tables.
#include <cstdint>
#include <vector>

#include "fernel2/gfx/dgl.h"

// An indexed picture: pixels top row first, one palette index a byte, and its
// colour table as RGB triples (at most 16 colours for 4 bits, 256 for 8).
struct IndexedImage {
  int width = 0, height = 0;
  std::vector<uint8_t> pixels;
  std::vector<uint8_t> paletteRgb;
};

std::vector<uint8_t> BMPwrite(const IndexedImage& img, int bitsPerPixel);
// colorsUsed: the header's count (0 = all); the table always has 16 or 256 entries.
std::vector<uint8_t> GMPwrite(const IndexedImage& img, int bitsPerPixel, uint16_t colorsUsed = 0);
// The records, then the all-zero end record.
std::vector<uint8_t> CELwrite(const std::vector<CelRecord>& cels);
