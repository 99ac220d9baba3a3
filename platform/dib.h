#pragma once
// The reader of BMP files (a 14-byte file header, then a DIB): it checks the headers,
// the colour table and the rows against the file's bytes once. What a loader takes
// (depths, row order, sides, how many colours its table holds, where its rows start)
// is the loader's own rule, given as a DibRules; a refusal is the loader's to report.
#include <cstddef>
#include <cstdint>

#include "platform/display.h"

namespace plat {

// How many colour entries a file's table holds.
enum class DibTable : uint8_t {
  Clamped,    // at 8 bits or fewer biClrUsed when below what the depth indexes, else all of those
  Strict,     // the same, but a biClrUsed above what the depth indexes is refused
  Used,       // as Strict, and above 8 bits biClrUsed entries (0 when it is 0)
  Important,  // below 16 bits biClrImportant, else (pixel offset - 54) / 4, bounded by the depth
};

// Where the rows start.
enum class DibRows : uint8_t {
  AtOffset,     // at the file header's pixel offset
  AfterTable,   // right after the colour table
};

struct DibRules {
  uint64_t depths;     // bit (1 << bits) for each bit count taken, of 1, 4, 8, 16, 24 and 32
  int minHeader;       // the shortest info header taken (16 or 40 bytes)
  int32_t maxSide;     // the widest and tallest image taken (0: any)
  bool topDown;        // negative heights (rows top first) taken
  bool bitFields;      // BI_BITFIELDS taken at 16 and 32 bits (the masks at +40 of the info header)
  DibTable table;
  DibRows rows;
};

constexpr uint64_t dibDepth(int bits) { return uint64_t(1) << bits; }

struct DibFile {
  bool headerRead = false;  // the info header was in the file (header holds it even when refused after)
  BitmapInfoHeader header{};  // as stored; the fields past a shorter header read 0
  uint32_t pixelOffset = 0;   // the file header's
  const uint8_t* table = nullptr;  // the colour table, after the info header's own size
  uint32_t colors = 0;             // its entries, by the rules' DibTable
  const uint8_t* fields = nullptr;  // BI_BITFIELDS: the three masks' bytes
  uint32_t masks[3] = {};           // and their values (red, green, blue)
  const uint8_t* rows = nullptr;    // the first row stored
  size_t stride = 0;                // bytes a row, padded to four
  int32_t height = 0;               // the rows: |biHeight|
  bool topDown = false;             // the first row stored is the top one
};

// False when the file is no BMP the rules take: no "BM", an info header shorter than
// theirs or past the file, a depth, compression, side or row order they refuse, a
// colour table, masks or rows past the file.
bool dibRead(const uint8_t* data, size_t size, const DibRules& rules, DibFile* out);

}  // namespace plat
