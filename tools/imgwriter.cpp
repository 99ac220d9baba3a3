/*
 * Lays out indexed pictures as BMP or GMP-200 bytes and cel tables as raw records. Both picture
 * writers size a zeroed buffer, set header fields at fixed offsets and leave the colour table and
 * rows to putBody. Fields they don't set stay zero.
 */
#include "tools/imgwriter.h"

#include <cstring>

namespace {
void put32(std::vector<uint8_t>& v, size_t at, uint32_t x) {
  for (int i = 0; i < 4; i++) v[at + i] = uint8_t(x >> (8 * i));
}
void put16(std::vector<uint8_t>& v, size_t at, uint16_t x) {
  v[at] = uint8_t(x);
  v[at + 1] = uint8_t(x >> 8);
}
size_t rowBytes(int width, int bits) {
  // Rows are padded to 4 bytes: 5 pixels at 4 bits need 3 bytes and take 4.
  size_t r = bits == 4 ? (size_t(width) + 1) / 2 : size_t(width);
  return (r + 3) & ~size_t(3);
}
// Colour table (blue, green, red, 0) of n entries, then the rows bottom-up.
void putBody(std::vector<uint8_t>& v, size_t tableAt, size_t pixelsAt, const IndexedImage& img, int bits) {
  size_t n = bits == 4 ? 16 : 256;
  // Stops at the last whole triple or the table's end; a short palette leaves the remaining
  // entries black.
  for (size_t i = 0; i < n && i * 3 + 2 < img.paletteRgb.size(); i++) {
    v[tableAt + i * 4] = img.paletteRgb[i * 3 + 2];
    v[tableAt + i * 4 + 1] = img.paletteRgb[i * 3 + 1];
    v[tableAt + i * 4 + 2] = img.paletteRgb[i * 3];
  }
  size_t row = rowBytes(img.width, bits);
  for (int y = 0; y < img.height; y++) {
    // The top row lands last in the file. img.pixels must hold width * height bytes, as nothing
    // here checks it.
    uint8_t* out = &v[pixelsAt + row * size_t(img.height - 1 - y)];
    const uint8_t* in = &img.pixels[size_t(y) * size_t(img.width)];
    for (int x = 0; x < img.width; x++) {
      // At 4 bits the even pixel takes the high half. The halves are merged with |=, which relies
      // on the buffer starting as zeros.
      if (bits == 8) out[x] = in[x];
      else out[x / 2] |= uint8_t((in[x] & 15) << (x % 2 ? 0 : 4));
    }
  }
}
}  // namespace

std::vector<uint8_t> BMPwrite(const IndexedImage& img, int bits) {
  size_t table = bits == 4 ? 64 : 1024;
  size_t pixels = rowBytes(img.width, bits) * size_t(img.height);
  size_t off = 14 + 40 + table;
  std::vector<uint8_t> v(off + pixels, 0);
  v[0] = 'B';
  v[1] = 'M';
  put32(v, 2, uint32_t(v.size()));
  put32(v, 10, uint32_t(off));
  put32(v, 14, 40);
  put32(v, 18, uint32_t(img.width));
  // A positive height marks the rows as bottom-up, matching putBody.
  put32(v, 22, uint32_t(img.height));
  put16(v, 26, 1);
  put16(v, 28, uint16_t(bits));
  put32(v, 34, uint32_t(pixels));
  putBody(v, 54, off, img, bits);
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
  putBody(v, 32, 32 + table, img, bits);
  return v;
}

std::vector<uint8_t> CELwrite(const std::vector<CelRecord>& cels) {
  // The extra record stays zero as the end mark, so an empty list still yields one record.
  std::vector<uint8_t> v((cels.size() + 1) * sizeof(CelRecord), 0);
  if (!cels.empty()) std::memcpy(v.data(), cels.data(), cels.size() * sizeof(CelRecord));
  return v;
}
