/*
 * Builds, describes, queries and shades map layer files from the command line. Each command fills
 * a MapLayer, from text for build and from a layer file for the others, and then writes a file or
 * prints what it finds. The query goes through the game's own lookups, which work on global map
 * state, so it sets that state up for the calls and clears it afterwards.
 */
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fernel2/field/map.h"
#include "tools/disctool/disctool.h"
#include "tools/writers/mapwriter.h"

namespace {

// Needs a non-null err. Either failure leaves a message in it that already names the path, so
// callers pass it on unchanged.
bool readLayer(const std::string& path, MapLayer& layer, std::string* err) {
  std::vector<uint8_t> file;
  if (!dtReadFile(path, file)) {
    *err = "cannot read " + path;
    return false;
  }
  if (!MAPWread(file, layer, err)) {
    *err = path + ": " + *err;
    return false;
  }
  return true;
}

// The outside marker must be tested before the shift, which would turn it into an ordinary number.
// The shift drops the 16 fraction bits and rounds down, so -0.5 gives -1.
std::string pixels(Fixed16 v) { return v == MAP_OUTSIDE ? "outside" : std::to_string(v >> 16); }

}  // namespace

int dtMap(const DtArgs& args) {
  if (dtWantsHelp(args)) {
    std::printf(
        "disctool map build SRC OUT\n"
        "    a map layer file from text: the size \"W H\", then H rows of W hex cells ('#' comments);\n"
        "    a height cell is level + 16 (bits 0-9), attribute << 10, 0x8000 for a wall\n"
        "disctool map info FILE\n"
        "    the header and what the cells hold\n"
        "disctool map query FILE X Y\n"
        "    the file as the height layer: height, wall height and attribute at pixel X, Y\n"
        "disctool map shadow FILE OUT\n"
        "    the shadow layer computed from the file as the height layer, written and printed\n");
    return 0;
  }
  std::string err;
  MapLayer layer;
  if (args.size() == 3 && args[0] == "build") {
    std::vector<uint8_t> src;
    if (!dtReadFile(args[1], src)) return dtFail("cannot read " + args[1]);
    std::string text(src.begin(), src.end());
    if (!MAPWparse(text, layer, &err)) return dtFail(args[1] + ": " + err);
    if (!dtWriteFile(args[2], MAPWbuild(layer))) return dtFail("cannot write " + args[2]);
    return 0;
  }
  if (args.size() == 2 && args[0] == "info") {
    if (!readLayer(args[1], layer, &err)) return dtFail(err);
    size_t walls = 0, marked = 0;
    // Both bounds start at the wrong end of the 10-bit range, so the first cell sets them. A cell
    // of 0811 has 0x11 = 17 in the low bits, level 1 after the 16 is taken off, and attribute 2;
    // the wall bit does not count as an attribute.
    int lo = 0x3FF, hi = 0;
    for (uint16_t c : layer.cells) {
      walls += (c & 0x8000) != 0;
      marked += (c & 0x7C00) != 0;
      lo = std::min(lo, c & 0x3FF);
      hi = std::max(hi, c & 0x3FF);
    }
    std::printf("size %d x %d\nlisting offset %u\nwalls %zu\ncells with an attribute %zu\nlevels %d to %d\n",
                layer.width, layer.height, layer.listing, walls, marked, lo - 16, hi - 16);
    return 0;
  }
  if (args.size() == 4 && args[0] == "query") {
    if (!readLayer(args[1], layer, &err)) return dtFail(err);
    char* end = nullptr;
    long x = std::strtol(args[2].c_str(), &end, 0);
    // The second strtol reuses end, so the result for X has to be kept first.
    bool ok = *end == 0;
    long y = std::strtol(args[3].c_str(), &end, 0);
    // Within these limits the pixel times 65536 still fits a signed 32-bit number: 32767 gives
    // 2147418112.
    if (!ok || *end || x < -32768 || x > 32767 || y < -32768 || y > 32767)
      return dtFail("X and Y are pixels, -32768 to 32767");
    // The lookups read the layer in its file form, so it is built again in memory. The block has
    // to live until the last lookup.
    std::vector<uint8_t> block = MAPWbuild(layer);
    mapLayers[1] = block.data();
    mapWidth = layer.width, mapHeight = layer.height;
    Fixed16 fx = Fixed16(x * 65536), fy = Fixed16(y * 65536);
    int32_t attr = MAPattrAt(fx, fy);
    std::printf("height %s\nwall height %s\nattribute %s\n", pixels(MAPheightAt(fx, fy)).c_str(),
                pixels(MAPwallHeightAt(fx, fy)).c_str(),
                attr == MAP_OUTSIDE ? "outside" : std::to_string(attr).c_str());
    // The global must not keep pointing into the block, which is freed on return.
    mapLayers[1] = nullptr;
    mapWidth = mapHeight = 0;
    return 0;
  }
  if (args.size() == 3 && args[0] == "shadow") {
    if (!readLayer(args[1], layer, &err)) return dtFail(err);
    // The copy brings the size along and gives the shadow its own cells, so the heights stay
    // unchanged while it is computed.
    MapLayer shadow = layer;
    MAPmakeShadow(layer.cells.data(), layer.width, layer.height, shadow.cells.data());
    if (!dtWriteFile(args[2], MAPWbuild(shadow))) return dtFail("cannot write " + args[2]);
    // Size first, then rows of hex cells: the same form that build reads.
    std::printf("%d %d\n", shadow.width, shadow.height);
    for (int32_t r = 0; r < shadow.height; r++)
      for (int32_t c = 0; c < shadow.width; c++)
        std::printf("%04x%c", shadow.cells[size_t(r) * shadow.width + c], c + 1 == shadow.width ? '\n' : ' ');
    return 0;
  }
  return dtFail("usage: disctool map build SRC OUT | info FILE | query FILE X Y | shadow FILE OUT");
}
