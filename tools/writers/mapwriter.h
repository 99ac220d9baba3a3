#pragma once
// Builds and reads the field's map layer files: a 20-byte header (two unused words,
// the debug listing's offset, width and height in cells) and width x height u16 cells
// row by row, and the text form disctool map builds them from.
#include <cstdint>
#include <string>
#include <vector>

struct MapLayer {
  int32_t width = 0, height = 0;
  uint32_t listing = 40;  // the debug listing reads from byte (listing / 4) x 2: the cells
  std::vector<uint16_t> cells;
};

std::vector<uint8_t> MAPWbuild(const MapLayer& layer);
// false with a message when the header or the cells do not fit the file.
bool MAPWread(const std::vector<uint8_t>& file, MapLayer& layer, std::string* error);
// The text form: "W H", then H rows of W hex cells; '#' starts a comment.
bool MAPWparse(const std::string& text, MapLayer& layer, std::string* error);
// A height-layer cell: level (0 is height 0), attribute 0-31, wall.
uint16_t MAPWcell(int level, int attr = 0, bool wall = false);
