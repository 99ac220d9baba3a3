/*
 * Checks a BMP file's bytes against a loader's rules and fills a DibFile with the header, table,
 * masks and rows found. The checks go from the headers to the table, the masks and then the rows,
 * since each place depends on sizes already accepted. The result's pointers lead into data, so
 * those bytes must outlive it. A refusal leaves in place whatever was filled before it.
 */
#include "platform/dib.h"

#include <cstring>

#include "platform/lebytes.h"

namespace plat {

bool dibRead(const uint8_t* data, size_t size, const DibRules& rules, DibFile* out) {
  DibFile& d = *out;
  d = DibFile{};
  if (!data || size < 14 + size_t(rules.minHeader) || data[0] != 'B' || data[1] != 'M') return false;
  d.pixelOffset = LEget32(data + 10);
  uint32_t headerSize = LEget32(data + 14);
  // A shorter header (16 bytes at the least) has its whole fields only; the rest read 0.
  size_t kept = headerSize < 40 ? headerSize & ~3u : 40;
  if (kept < 16) kept = 16;
  if (kept > size - 14) kept = (size - 14) & ~size_t(3);
  std::memcpy(&d.header, data + 14, kept);
  d.headerRead = true;
  const BitmapInfoHeader& h = d.header;
  if (headerSize < uint32_t(rules.minHeader) || headerSize > size - 14) return false;
  int bits = h.biBitCount;
  if (bits > 32 || !(rules.depths & dibDepth(bits))) return false;
  bool fields = h.biCompression == BI_BITFIELDS && rules.bitFields && (bits == 16 || bits == 32);
  if (h.biCompression != BI_RGB && !fields) return false;
  // Negated in 64 bits: a height of -2^31 becomes 2147483648 rows, which the INT32_MAX bound then
  // refuses.
  int64_t rows = h.biHeight < 0 ? -int64_t(h.biHeight) : int64_t(h.biHeight);
  if (h.biWidth < 1 || rows < 1 || rows > INT32_MAX || (h.biHeight < 0 && !rules.topDown)) return false;
  if (rules.maxSide && (h.biWidth > rules.maxSide || rows > rules.maxSide)) return false;

  uint64_t all = bits <= 8 ? 1u << bits : 0, used = h.biClrUsed, colors = 0;
  switch (rules.table) {
    case DibTable::Clamped:
      colors = used && used < all ? used : all;
      break;
    case DibTable::Strict:
    case DibTable::Used:
      if (bits <= 8 && used > all) return false;
      colors = bits <= 8 ? (used ? used : all) : rules.table == DibTable::Used ? used : 0;
      break;
    case DibTable::Important:
      if (bits < 16) {
        // 54 is the file header plus a 40-byte info header: a pixel offset of 1078 gives (1078 -
        // 54) / 4 = 256 entries.
        colors = h.biClrImportant ? h.biClrImportant : d.pixelOffset >= 54 ? (d.pixelOffset - 54) / 4 : 0;
        if (colors > all) colors = all;
      }
      break;
  }
  uint64_t tableAt = 14 + uint64_t(headerSize);
  if (tableAt + colors * 4 > size) return false;
  d.table = data + tableAt;
  d.colors = uint32_t(colors);
  if (fields) {
    // The masks follow a 40-byte header and are part of a longer one: at +40 either way.
    if (size < 14 + 40 + 12) return false;
    d.fields = data + 14 + 40;
    for (int i = 0; i < 3; i++) d.masks[i] = LEget32(d.fields + 4 * i);
  }

  d.stride = size_t((uint64_t(h.biWidth) * uint64_t(bits) + 31) / 32 * 4);
  uint64_t start = rules.rows == DibRows::AtOffset ? d.pixelOffset : tableAt + colors * 4;
  // Dividing avoids a rows times stride product that could overflow: 7 bytes left at a stride of 4
  // hold 1 row, so 2 are refused.
  if (start > size || (size - start) / d.stride < uint64_t(rows)) return false;
  d.rows = data + start;
  d.height = int32_t(rows);
  d.topDown = h.biHeight < 0;
  return true;
}

}  // namespace plat
