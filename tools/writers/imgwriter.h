#pragma once
// Writers of the games' image files: BMP (1, 4 or 8 bits with a colour table, 24 bits,
// 16 bits with bit fields; bottom-up, the colour table right after the info header),
// GMP-200 (4 or 8 bits), ".cel" cel tables and the 3D game's sprite-data blocks.
#include <cstdint>
#include <utility>
#include <vector>

#include "engine/cel.h"

// An indexed picture: pixels top row first, one palette index a byte, and its
// colour table as RGB triples (at most 16 colours for 4 bits, 256 for 8).
struct IndexedImage {
  int width = 0, height = 0;
  std::vector<uint8_t> pixels;
  std::vector<uint8_t> paletteRgb;
};

// headerSize: the info header's size (40, or longer as image editors write them);
// colorsUsed: the header's count and the table's entries (0 = all 2^bits).
std::vector<uint8_t> BMPwrite(const IndexedImage& img, int bitsPerPixel, int headerSize = 40, uint32_t colorsUsed = 0);
// RGB triples, top row first.
std::vector<uint8_t> BMPwrite24(int width, int height, const std::vector<uint8_t>& rgb, int headerSize = 40);
// 16-bit pixels, top row first, with their red, green, blue masks (bit fields).
std::vector<uint8_t> BMPwrite16(int width, int height, const std::vector<uint16_t>& pixels, const uint32_t masks[3],
                                int headerSize = 40);

// A sprite-data block: strokes of pixel steps from a start point, a path a list of them.
struct SpriteStroke {
  int16_t x, y;
  std::vector<std::pair<int8_t, int8_t>> steps;
};
using SpritePath = std::vector<SpriteStroke>;
std::vector<uint8_t> SPRwrite(int width, int height, const std::vector<SpritePath>& paths);
// colorsUsed: the header's count (0 = all); the table always has 16 or 256 entries.
std::vector<uint8_t> GMPwrite(const IndexedImage& img, int bitsPerPixel, uint16_t colorsUsed = 0);
// The records, then the all-zero end record.
std::vector<uint8_t> CELwrite(const std::vector<CelRecord>& cels);
