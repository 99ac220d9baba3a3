/*
 * Converts a map layer between its binary file, its text form and a MapLayer in memory, and packs
 * single height cells. MAPWparse and MAPWread check the size and cell count before returning true;
 * MAPWbuild writes the cells it is given without comparing their number to width x height. Cells
 * are 16 bits, low byte first, from byte 20 on.
 */
#include "tools/writers/mapwriter.h"

#include <sstream>

#include "platform/lebytes.h"

std::vector<uint8_t> MAPWbuild(const MapLayer& layer) {
  std::vector<uint8_t> b(20 + 2 * layer.cells.size());
  LEput32(b, 8, layer.listing);
  LEput32(b, 12, uint32_t(layer.width));
  LEput32(b, 16, uint32_t(layer.height));
  for (size_t i = 0; i < layer.cells.size(); i++) {
    b[20 + 2 * i] = uint8_t(layer.cells[i]);
    b[21 + 2 * i] = uint8_t(layer.cells[i] >> 8);
  }
  return b;
}

bool MAPWread(const std::vector<uint8_t>& file, MapLayer& layer, std::string* error) {
  if (file.size() < 20) {
    if (error) *error = "shorter than a layer header";
    return false;
  }
  // The layer is filled in as the checks proceed, so after a failure it may hold the new header
  // with the old cells.
  layer.listing = LEget32(file, 8);
  layer.width = int32_t(LEget32(file, 12));
  layer.height = int32_t(LEget32(file, 16));
  // Sizes are read as signed, so huge values turn negative and fail here too. The limit keeps the
  // product below at 4096 * 4096 cells at most.
  if (layer.width < 1 || layer.height < 1 || layer.width > 4096 || layer.height > 4096) {
    if (error) *error = "a size outside 1-4096 cells";
    return false;
  }
  size_t n = size_t(layer.width) * size_t(layer.height);
  if (file.size() < 20 + 2 * n) {
    if (error) *error = "fewer cells than its size";
    return false;
  }
  layer.cells.resize(n);
  for (size_t i = 0; i < n; i++) layer.cells[i] = LEget16(file.data() + 20 + 2 * i);
  return true;
}

bool MAPWparse(const std::string& text, MapLayer& layer, std::string* error) {
  std::istringstream lines(text);
  std::string line, words;
  while (std::getline(lines, line)) words += line.substr(0, line.find('#')) + " ";
  std::istringstream in(words);
  layer = MapLayer();
  if (!(in >> layer.width >> layer.height) || layer.width < 1 || layer.height < 1 || layer.width > 4096 ||
      layer.height > 4096) {
    if (error) *error = "the first line is the size: W H, 1-4096 each";
    return false;
  }
  std::string cell;
  while (in >> cell) {
    size_t used = 0;
    unsigned long v = 0;
    try {
      v = std::stoul(cell, &used, 16);
    } catch (...) {
      // No cell is empty, so 0 never equals its length and the test below reports the word.
      used = 0;
    }
    if (used != cell.size() || v > 0xFFFF) {
      if (error) *error = "'" + cell + "' is not a hex cell";
      return false;
    }
    layer.cells.push_back(uint16_t(v));
  }
  if (layer.cells.size() != size_t(layer.width) * size_t(layer.height)) {
    if (error) *error = "the rows hold " + std::to_string(layer.cells.size()) + " cells, the size " +
                        std::to_string(size_t(layer.width) * size_t(layer.height));
    return false;
  }
  return true;
}

// Level goes into bits 0-9 raised by 16, so levels down to -16 fit; the attribute takes bits 10-14
// and the wall bit 15. Level 2, attribute 3 with a wall is 18 + 0xC00 + 0x8000 = 0x8C12.
uint16_t MAPWcell(int level, int attr, bool wall) {
  return uint16_t(((level + 16) & 0x3FF) | (attr & 31) << 10 | (wall ? 0x8000 : 0));
}
