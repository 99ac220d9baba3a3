#pragma once
// PNG files of frames and images (libpng).
#include <cstdint>
#include <string>
#include <vector>

namespace plat {

// Writes width x height RGB pixels (3 bytes each, top row first).
bool writePngRgb(const std::string& path, int width, int height, const uint8_t* rgb);
// Writes width x height RGBA pixels (4 bytes each, top row first).
bool writePngRgba(const std::string& path, int width, int height, const uint8_t* rgba);
// Writes palette indexes with a colour table of `colors` RGB triples (1-256).
bool writePngIndexed(const std::string& path, int width, int height, const uint8_t* indexes,
                     const uint8_t* paletteRgb, int colors);

struct PngImage {
  int width = 0, height = 0;
  bool indexed = false;          // a palette image: indexes and palette are set
  std::vector<uint8_t> indexes;  // width x height
  std::vector<uint8_t> palette;  // RGB triples
  std::vector<uint8_t> rgb;      // width x height x 3, always set (alpha dropped)
};
// Reads any PNG; false with a message in *error when it is not one.
bool readPng(const std::string& path, PngImage& out, std::string* error);

}  // namespace plat
