#pragma once
// Builds the 3D game's map block files (a header record with the start cell and the
// block count, 28-byte block records, then each block's cells and links) and its map
// set texts, and the text form disctool kmap build reads.
#include <cstdint>
#include <string>
#include <vector>

struct KMapWCell {
  int16_t piece = 0;
  uint8_t exits = 0;
  int8_t height = 0;
};
struct KMapWLink {
  uint8_t flags = 0;
  uint8_t x = 0, y = 0;  // cell within the block
  uint8_t targetBlock = 0, targetX = 0, targetY = 0;
};
struct KMapWBlock {
  int16_t originX = 0, originY = 0, base = 0;
  int16_t width = 0, depth = 0;
  uint8_t byte11 = 0;
  std::vector<KMapWCell> cells;  // width x depth, row by row
  std::vector<KMapWLink> links;
  // Overrides for malformed files: when set, written instead of the real offsets.
  int64_t cellsAt = -1, linksAt = -1;
};
struct KMapWFile {
  int16_t startX = 0, startY = 0, startZ = 0;
  std::vector<KMapWBlock> blocks;  // block 1 first
};

// Offsets are from the start of the file (the loader makes them addresses).
std::vector<uint8_t> KMAPWbuild(const KMapWFile& file);
// "start X Y Z"; "block OX OY BASE W D [B11]" then D lines of W cells
// "PIECE/EXITS/HEIGHT" (exits from the letters NWSE, "-" none); "link CX CY DIRS
// FLAGS TB TX TY" after its block (DIRS as exits, FLAGS hex). '#' starts a comment.
bool KMAPWparse(const std::string& text, KMapWFile& file, std::string* error);
// Exit letters NWSE to bits and back ("-" for none).
int KMAPWexits(const std::string& letters);
std::string KMAPWletters(int exits);

// Places a built file in the script space as the file group's block-file load does
// (offsets made addresses) and hands it to both map sets; its address, 0 on failure.
uint32_t KMAPWplace(const std::vector<uint8_t>& image);

// Map set text: "M n:path" lines and "T name x y w h" lines.
struct KMapWSet {
  std::vector<std::pair<int, std::string>> pieces;
  struct Rect {
    std::string name;
    int x, y, w, h;
  };
  std::vector<Rect> rects;
};
std::string KMAPWsetText(const KMapWSet& set);
