/*
 * Packs pictures and stroke lists held in memory into the byte layouts of several file formats.
 * Most writers work out the full size first, take a zero-filled buffer and store values by offset,
 * so padding and header fields they don't set stay zero. The BMP writers share bmpHeaders, and
 * putBody writes the colour table and rows for both BMPwrite and GMPwrite. Picture rows arrive top
 * first and are stored bottom first. SPRwrite instead appends as it goes, because its paths differ
 * in length. Pixel arrays must hold width x height pixels.
 */
#include "tools/writers/imgwriter.h"

#include <cstring>

namespace {
void put32(std::vector<uint8_t>& v, size_t at, uint32_t x) {
  for (int i = 0; i < 4; i++) v[at + i] = uint8_t(x >> (8 * i));
}
void put16(std::vector<uint8_t>& v, size_t at, uint16_t x) {
  v[at] = uint8_t(x);
  v[at + 1] = uint8_t(x >> 8);
}
// Rounds a row up to whole bytes, then to a multiple of 4: 10 pixels of 1 bit need 2 bytes and
// take 4; 3 pixels of 24 bits need 9 and take 12.
size_t rowBytes(int width, int bits) {
  size_t r = (size_t(width) * size_t(bits) + 7) / 8;
  return (r + 3) & ~size_t(3);
}
// Colour table (blue, green, red, 0) of n entries, then the rows bottom-up.
void putBody(std::vector<uint8_t>& v, size_t tableAt, size_t pixelsAt, const IndexedImage& img, int bits, size_t n) {
  // A palette with fewer than n whole triples leaves the remaining entries zero; triples past n
  // are ignored.
  for (size_t i = 0; i < n && i * 3 + 2 < img.paletteRgb.size(); i++) {
    v[tableAt + i * 4] = img.paletteRgb[i * 3 + 2];
    v[tableAt + i * 4 + 1] = img.paletteRgb[i * 3 + 1];
    v[tableAt + i * 4 + 2] = img.paletteRgb[i * 3];
  }
  size_t row = rowBytes(img.width, bits);
  for (int y = 0; y < img.height; y++) {
    uint8_t* out = &v[pixelsAt + row * size_t(img.height - 1 - y)];
    const uint8_t* in = &img.pixels[size_t(y) * size_t(img.width)];
    // Packed pixels fill a byte from its high bits down: at 4 bits, indices 10 and 3 give 0xA3.
    // They are ORed in, so the row must be zero beforehand.
    for (int x = 0; x < img.width; x++) {
      if (bits == 8)
        out[x] = in[x];
      else if (bits == 4)
        out[x / 2] |= uint8_t((in[x] & 15) << (x % 2 ? 0 : 4));
      else
        out[x / 8] |= uint8_t((in[x] & 1) << (7 - x % 8));
    }
  }
}

// The file and info headers of a BMP whose pixels start at off.
std::vector<uint8_t> bmpHeaders(int width, int height, int bits, int headerSize, size_t off, size_t pixels) {
  std::vector<uint8_t> v(off + pixels, 0);
  v[0] = 'B';
  v[1] = 'M';
  put32(v, 2, uint32_t(v.size()));
  put32(v, 10, uint32_t(off));
  put32(v, 14, uint32_t(headerSize));
  put32(v, 18, uint32_t(width));
  put32(v, 22, uint32_t(height));
  put16(v, 26, 1);
  put16(v, 28, uint16_t(bits));
  put32(v, 34, uint32_t(pixels));
  return v;
}
}  // namespace

std::vector<uint8_t> BMPwrite(const IndexedImage& img, int bits, int headerSize, uint32_t colorsUsed) {
  size_t entries = colorsUsed ? colorsUsed : size_t(1) << bits;
  size_t pixels = rowBytes(img.width, bits) * size_t(img.height);
  // With 4 bits, a 40-byte header and colorsUsed 0 there are 16 entries, so pixels start at 14 +
  // 40 + 64 = 118.
  size_t off = 14 + size_t(headerSize) + entries * 4;
  std::vector<uint8_t> v = bmpHeaders(img.width, img.height, bits, headerSize, off, pixels);
  put32(v, 46, colorsUsed);
  putBody(v, 14 + size_t(headerSize), off, img, bits, entries);
  return v;
}

std::vector<uint8_t> BMPwrite24(int width, int height, const std::vector<uint8_t>& rgb, int headerSize) {
  size_t row = rowBytes(width, 24);
  size_t off = 14 + size_t(headerSize);
  std::vector<uint8_t> v = bmpHeaders(width, height, 24, headerSize, off, row * size_t(height));
  for (int y = 0; y < height; y++)
    for (int x = 0; x < width; x++)
      for (int c = 0; c < 3; c++)
        v[off + row * size_t(height - 1 - y) + size_t(x) * 3 + size_t(c)] = rgb[(size_t(y) * width + x) * 3 + 2 - c];
  return v;
}

std::vector<uint8_t> BMPwrite16(int width, int height, const std::vector<uint16_t>& pixels, const uint32_t masks[3],
                                int headerSize) {
  size_t row = rowBytes(width, 16);
  // The masks follow a 40-byte header; a longer header holds them at the same place.
  size_t off = 14 + size_t(headerSize) + (headerSize == 40 ? 12 : 0);
  std::vector<uint8_t> v = bmpHeaders(width, height, 16, headerSize, off, row * size_t(height));
  // Compression 3 means bit fields; bmpHeaders leaves this field 0, which means plain pixels.
  put32(v, 30, 3);
  for (int i = 0; i < 3; i++) put32(v, 54 + 4 * size_t(i), masks[i]);
  for (int y = 0; y < height; y++)
    for (int x = 0; x < width; x++)
      put16(v, off + row * size_t(height - 1 - y) + size_t(x) * 2, pixels[size_t(y) * width + x]);
  return v;
}

std::vector<uint8_t> SPRwrite(int width, int height, const std::vector<SpritePath>& paths) {
  // There is one slot more than there are paths, so the offset list ends in a zero. With two paths
  // the first stroke starts at 8 + 3 * 4 = 20.
  std::vector<uint8_t> v(8 + (paths.size() + 1) * 4, 0);
  put16(v, 4, uint16_t(width));
  put16(v, 6, uint16_t(height));
  auto add16 = [&](uint16_t x) { v.push_back(uint8_t(x)), v.push_back(uint8_t(x >> 8)); };
  for (size_t i = 0; i < paths.size(); i++) {
    // The current size is where this path begins, so it must be taken before any stroke is
    // appended.
    put32(v, 8 + 4 * i, uint32_t(v.size()));
    for (const SpriteStroke& s : paths[i]) {
      add16(uint16_t(s.x));
      add16(uint16_t(s.y));
      for (auto [dx, dy] : s.steps) v.push_back(uint8_t(dx)), v.push_back(uint8_t(dy));
      // The step 0, -128 closes a stroke, and 0x8000 where the next stroke's x would stand closes
      // the path, so neither can be used as ordinary data.
      v.push_back(0), v.push_back(0x80);
    }
    add16(0x8000);
  }
  return v;
}

std::vector<uint8_t> GMPwrite(const IndexedImage& img, int bits, uint16_t colorsUsed) {
  size_t table = bits == 4 ? 64 : 1024;
  size_t pixels = rowBytes(img.width, bits) * size_t(img.height);
  std::vector<uint8_t> v(32 + table + pixels, 0);
  std::memcpy(v.data(), "GMP-200", 8);
  put32(v, 8, uint32_t(img.height));
  put32(v, 12, uint32_t(img.width));
  put32(v, 20, 32);
  put32(v, 24, uint32_t(32 + table));
  put16(v, 28, colorsUsed);
  put16(v, 30, uint16_t(bits));
  // The entry count must match the table size chosen above: 16 * 4 = 64 or 256 * 4 = 1024.
  putBody(v, 32, 32 + table, img, bits, bits == 4 ? 16 : 256);
  return v;
}

std::vector<uint8_t> CELwrite(const std::vector<CelRecord>& cels) {
  // The extra record is never written to and stays zero as the end mark, so an empty list still
  // gives one record.
  std::vector<uint8_t> v((cels.size() + 1) * sizeof(CelRecord), 0);
  if (!cels.empty()) std::memcpy(v.data(), cels.data(), cels.size() * sizeof(CelRecord));
  return v;
}
