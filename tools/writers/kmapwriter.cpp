/*
 * Builds map block files from a description, reads that description from text and puts a built
 * file into script memory. KMAPWparse fills a KMapWFile, KMAPWbuild turns it into bytes whose
 * offsets count from the start of the file, and KMAPWplace copies those bytes to an allocated
 * address and adds that address to each offset. Exit letters and bits are converted by KMAPWexits
 * and KMAPWletters, and KMAPWsetText separately writes the text of a map set.
 */
#include "tools/writers/kmapwriter.h"

#include <cstring>
#include <sstream>

#include "engine/kyrdisplay.h"
#include "engine/spc.h"
#include "platform/lebytes.h"

namespace {

constexpr int kRecord = 28;

// Does not grow the buffer: the bytes must exist already, so callers resize before they store.
void put16(std::vector<uint8_t>& v, size_t at, uint32_t x) {
  v[at] = uint8_t(x), v[at + 1] = uint8_t(x >> 8);
}
void put32(std::vector<uint8_t>& v, size_t at, uint32_t x) {
  put16(v, at, x), put16(v, at + 2, x >> 16);
}

bool fail(std::string* error, int line, const std::string& what) {
  if (error) *error = "line " + std::to_string(line) + ": " + what;
  return false;
}

}  // namespace

std::vector<uint8_t> KMAPWbuild(const KMapWFile& file) {
  size_t n = file.blocks.size();
  std::vector<uint8_t> out((n + 1) * kRecord, 0);
  put16(out, 0, uint16_t(file.startX));
  put16(out, 2, uint16_t(file.startY));
  put16(out, 4, uint16_t(file.startZ));
  put16(out, 6, uint16_t(n));
  for (size_t i = 0; i < n; i++) {
    const KMapWBlock& b = file.blocks[i];
    // Record 0 is the header, so block i has record i + 1. This is kept as an index because the
    // appends below can move the buffer.
    size_t r = (i + 1) * kRecord;
    put16(out, r + 0, uint16_t(b.originX));
    put16(out, r + 2, uint16_t(b.originY));
    put16(out, r + 4, uint16_t(b.base));
    out[r + 11] = b.byte11;
    put16(out, r + 12, uint16_t(b.width));
    put16(out, r + 14, uint16_t(b.depth));
    put16(out, r + 16, uint16_t(b.links.size()));
    // Cells and links are appended block by block, so each offset is simply the size before its
    // first element. A file with a single 2 x 1 block has cells at 56 and links at 56 + 2 * 4 =
    // 64.
    uint32_t cellsAt = uint32_t(out.size());
    for (const KMapWCell& c : b.cells) {
      size_t at = out.size();
      out.resize(at + 4);
      put16(out, at, uint16_t(c.piece));
      out[at + 2] = c.exits, out[at + 3] = uint8_t(c.height);
    }
    uint32_t linksAt = uint32_t(out.size());
    for (const KMapWLink& l : b.links) {
      size_t at = out.size();
      out.resize(at + 12, 0);
      out[at + 1] = l.flags;
      // Links carry the number of their own block, counted from 1.
      out[at + 4] = uint8_t(i + 1);
      out[at + 5] = l.x, out[at + 6] = l.y;
      out[at + 7] = l.targetBlock, out[at + 8] = l.targetX, out[at + 9] = l.targetY;
    }
    // An override changes only the stored offset; the cells or links themselves are still written
    // at their real place.
    put32(out, r + 20, b.cellsAt >= 0 ? uint32_t(b.cellsAt) : cellsAt);
    put32(out, r + 24, b.linksAt >= 0 ? uint32_t(b.linksAt) : linksAt);
  }
  return out;
}

// N is 1, W 2, S 4 and E 8, so "NE" gives 9. '-' adds nothing, an empty string gives 0 and any
// other character gives -1.
int KMAPWexits(const std::string& letters) {
  static const char kLetters[] = "NWSE";
  int bits = 0;
  for (char c : letters) {
    const char* p = std::strchr(kLetters, c);
    // strchr also finds the string's closing zero, so a zero character has to be ruled out
    // separately.
    if (c && p) bits |= 1 << (p - kLetters);
    else if (c != '-') return -1;
  }
  return bits;
}

// Looks at the low four bits only and lists letters in the order NWSE, so KMAPWexits reads the
// result back to the same bits.
std::string KMAPWletters(int exits) {
  std::string s;
  for (int k = 0; k < 4; k++)
    if (exits >> k & 1) s += "NWSE"[k];
  return s.empty() ? "-" : s;
}

// Clears the file, then works line by line. After a block line, rowsLeft makes the next non-empty
// lines cell rows, whatever their first word, until the block's depth is used up.
bool KMAPWparse(const std::string& text, KMapWFile& file, std::string* error) {
  file = KMapWFile{};
  std::istringstream in(text);
  std::string line;
  int no = 0, rowsLeft = 0;
  while (std::getline(in, line)) {
    no++;
    if (size_t hash = line.find('#'); hash != std::string::npos) line.resize(hash);
    std::istringstream words(line);
    std::string word;
    if (!(words >> word)) continue;
    if (rowsLeft) {
      KMapWBlock& b = file.blocks.back();
      // The first word has already been read to test for an empty line, but in a row it is a cell,
      // so reading restarts at the beginning of the line.
      words.clear(), words.seekg(0);
      for (int k = 0; k < b.width; k++) {
        std::string cell;
        int piece = 0, height = 0;
        char ex[8] = "";
        // "12/NE/-3" gives piece 12, exits 9 and height -3. The pattern admits only letters that
        // KMAPWexits knows, so its -1 cannot occur here.
        if (!(words >> cell) || std::sscanf(cell.c_str(), "%d/%7[NWSE-]/%d", &piece, ex, &height) != 3)
          return fail(error, no, "a row needs " + std::to_string(b.width) + " cells PIECE/EXITS/HEIGHT");
        b.cells.push_back({int16_t(piece), uint8_t(KMAPWexits(ex)), int8_t(height)});
      }
      rowsLeft--;
      continue;
    }
    if (word == "start") {
      int x, y, z;
      if (!(words >> x >> y >> z)) return fail(error, no, "start X Y Z");
      file.startX = int16_t(x), file.startY = int16_t(y), file.startZ = int16_t(z);
    } else if (word == "block") {
      int v[6] = {0, 0, 0, 0, 0, 0};
      for (int k = 0; k < 5; k++)
        if (!(words >> v[k])) return fail(error, no, "block OX OY BASE W D [B11]");
      // The sixth number is optional; its absence is not an error and leaves 0.
      words >> v[5];
      if (v[3] < 1 || v[4] < 1 || v[3] > 255 || v[4] > 255) return fail(error, no, "width and depth 1-255");
      KMapWBlock b;
      b.originX = int16_t(v[0]), b.originY = int16_t(v[1]), b.base = int16_t(v[2]);
      b.width = int16_t(v[3]), b.depth = int16_t(v[4]), b.byte11 = uint8_t(v[5]);
      file.blocks.push_back(b);
      rowsLeft = v[4];
    } else if (word == "link") {
      int cx, cy, tb, tx, ty;
      std::string dirs, flags;
      if (file.blocks.empty()) return fail(error, no, "link before any block");
      if (!(words >> cx >> cy >> dirs >> flags >> tb >> tx >> ty) || KMAPWexits(dirs) < 0)
        return fail(error, no, "link CX CY DIRS FLAGS TB TX TY");
      // The low four bits of the flags come from DIRS and the high four from FLAGS, so "NE 40"
      // gives 0x49 and the low hex digit of FLAGS is ignored.
      int f = int(std::strtol(flags.c_str(), nullptr, 16));
      file.blocks.back().links.push_back({uint8_t(KMAPWexits(dirs) | (f & 0xF0)), uint8_t(cx), uint8_t(cy),
                                          uint8_t(tb), uint8_t(tx), uint8_t(ty)});
    } else {
      return fail(error, no, "unknown line '" + word + "'");
    }
  }
  if (rowsLeft) return fail(error, no, "the last block lacks rows");
  return true;
}

// Returns 0 for an image shorter than one record or when no memory is had; the item tables are
// then left unchanged.
uint32_t KMAPWplace(const std::vector<uint8_t>& image) {
  if (image.size() < kRecord) return 0;
  uint32_t addr = SPCalloc(uint32_t(image.size()), "block file");
  uint8_t* mem = addr ? SPCptr(addr, uint32_t(image.size())) : nullptr;
  if (!mem) return 0;
  std::memcpy(mem, image.data(), image.size());
  uint32_t count = uint32_t(LEget16(mem + 6)) + 1;
  // Starts at the header record, whose two offset fields are moved as well, and stops at the last
  // whole record inside the image even if the stored count is larger.
  for (uint32_t i = 0; i < count && (i + 1) * kRecord <= image.size(); i++)
    for (int k = 20; k <= 24; k += 4) {
      uint32_t v;
      std::memcpy(&v, mem + i * kRecord + k, 4);
      v += addr;
      std::memcpy(mem + i * kRecord + k, &v, 4);
    }
  kyr::dunItemTable[0] = kyr::dunItemTable[1] = addr;
  return addr;
}

// All piece lines come before the rectangle lines, and each line ends in CR LF.
std::string KMAPWsetText(const KMapWSet& set) {
  std::string s;
  for (const auto& [n, path] : set.pieces) s += "M" + std::to_string(n) + ":" + path + "\r\n";
  for (const KMapWSet::Rect& r : set.rects)
    s += "T " + r.name + " " + std::to_string(r.x) + " " + std::to_string(r.y) + " " + std::to_string(r.w) + " " +
         std::to_string(r.h) + "\r\n";
  return s;
}
