// disctool blend: the 2D game's colour-cube cache ("dat\alpha%02x.dat") of a palette
// image, built as the game builds it when the cache is missing.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fernel2/gfx/bltcube.h"
#include "fernel2/gfx/dgl.h"
#include "tools/disctool/disctool.h"

namespace {

const char kUsage[] = "usage: disctool blend cube IMAGE OUT.dat [--base B]";

// Accepts a whole decimal number that can index a 256-entry palette. On failure *out is left
// alone.
bool parseBase(const std::string& s, int* out) {
  char* end = nullptr;
  long v = std::strtol(s.c_str(), &end, 10);
  if (s.empty() || *end || v < 0 || v > 255) return false;
  *out = int(v);
  return true;
}

int cube(const DtArgs& args) {
  if (args.size() < 3) return dtFail(kUsage);
  int base = 10;
  for (size_t i = 3; i < args.size(); i++) {
    if (args[i] == "--base" && i + 1 < args.size()) {
      // The index has already moved when the message is built, so args[i] there is the refused
      // value, not "--base".
      if (!parseBase(args[++i], &base)) return dtFail("--base takes 0-255, not " + args[i]);
    } else {
      return dtFail("unknown argument " + args[i]);
    }
  }
  DtImage img;
  std::string why;
  if (!dtDecodeImage(args[1], img, why)) return dtFail(why);
  int bits = img.h.biBitCount;
  // The game takes the colour table of 4- and 8-bit images only.
  if (bits != 4 && bits != 8)
    return dtFail(args[1] + " has no colour table the game loads (" + std::to_string(bits) + " bits a pixel)");
  // Starting from the default palette keeps its colours in every entry the image does not cover.
  plat::PaletteEntry pal[256];
  std::memcpy(pal, DGLdefaultPalette(), sizeof pal);
  int colors = img.colors;
  // Keeps the copy inside the 256 entries: a 256-colour image at base 100 gives only its first 156
  // colours, for entries 100 to 255.
  if (base + colors > 256) colors = 256 - base;
  // In a packed DIB the colour table follows the 40-byte header directly.
  const uint8_t* table = img.dib.get() + 40;
  // DIB colours are stored blue, green, red and a spare byte, so red comes from offset 2 and blue
  // from offset 0.
  for (int i = 0; i < colors; i++) pal[base + i] = {table[i * 4 + 2], table[i * 4 + 1], table[i * 4], 0};
  std::vector<uint8_t> out(BLT_CUBE_SIZE);
  // The cube has one palette index for each 5-bit colour, 32 * 32 * 32 = 32768 bytes, with red as
  // the highest part: pure red is byte 31 * 1024.
  bltBuildCube(pal, out.data());
  if (!dtWriteFile(args[2], out)) return dtFail("cannot write " + args[2]);
  // The range printed is the clipped one: three colours at base 10 show as entries 10-12.
  std::printf("%s: the colour cube of entries %d-%d from %s\n", args[2].c_str(), base, base + colors - 1,
              args[1].c_str());
  return 0;
}

}  // namespace

int dtBlend(const DtArgs& args) {
  if (dtWantsHelp(args)) {
    std::printf(
        "disctool blend cube IMAGE OUT.dat [--base B]\n"
        "  places the colour table of IMAGE (BMP, GMP-200, CNX-packed, .gcs; 4 or 8 bits) into\n"
        "  the default palette from entry B on (default 10, as the game loads \"defpal%%02x.cnx\"),\n"
        "  builds the colour cube of that palette (the nearest of entries 10-245 for every\n"
        "  5-bit colour) and writes its 32768 bytes, the game's \"dat\\alpha%%02x.dat\".\n");
    return 0;
  }
  if (!args.empty() && args[0] == "cube") return cube(args);
  return dtFail(kUsage);
}
