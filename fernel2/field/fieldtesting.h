#pragma once
// For the folder's tests: a small map written onto drive C: (base layer, height layer,
// the two sheets and the tileset's cel file) and loaded.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/act.h"
#include "engine/spc.h"
#include "fernel2/field/map.h"
#include "fernel2/gfx/dgl.h"
#include "platform/testing.h"
#include "tools/writers/cnxwriter.h"
#include "tools/writers/imgwriter.h"
#include "tools/writers/mapwriter.h"

namespace fieldtest {

using Bytes = std::vector<uint8_t>;

// The actors of a list running exec, in list order.
inline std::vector<ActRecord*> actors(int list, ActExecFn exec) {
  std::vector<ActRecord*> out;
  int w = ACTwalkBegin(list);
  while (auto* a = static_cast<ActRecord*>(ACTwalkNext(w)))
    if (a->exec == SPCfuncId(exec)) out.push_back(a);
  ACTwalkEnd(w);
  return out;
}

inline void put(const plat::Sandbox& sb, const std::string& name, const Bytes& b) {
  plat::writeHostFile(sb.driveC() + "/" + name, std::string(b.begin(), b.end()));
}

inline void putSheet(const plat::Sandbox& sb, const std::string& name, int w, int h) {
  IndexedImage img;
  img.width = w;
  img.height = h;
  img.pixels.assign(size_t(w) * h, 12);
  img.paletteRgb.assign(3 * 16, 0x40);
  Bytes gmp = GMPwrite(img, 8);
  put(sb, "cnx/" + name, CNXencode(gmp.data(), gmp.size()));
}

// A w x h height layer of level 0 everywhere.
inline MapLayer flat(int w, int h) {
  MapLayer l;
  l.width = w, l.height = h;
  l.cells.assign(size_t(w) * h, MAPWcell(0));
  return l;
}

// "map\a0.map" (tile 1 everywhere, the last cell `listed` when given), "map\a1.map"
// (the height layer), "high.cnx" and the tileset "ts".
inline void writeMapDisc(const plat::Sandbox& sb, const MapLayer& height, uint16_t listed = 0) {
  MapLayer base = height;
  for (auto& c : base.cells) c = 1;
  base.cells.back() = listed ? listed : 1;
  put(sb, "map/a0.map", MAPWbuild(base));
  put(sb, "map/a1.map", MAPWbuild(height));
  putSheet(sb, "high.cnx", 64, 64);
  putSheet(sb, "ts.cnx", 64, 64);
  CelRecord cels[2] = {{0, 0, 32, 16, 0, 0}, {}};
  put(sb, "dat/ts.cel", Bytes(reinterpret_cast<uint8_t*>(cels), reinterpret_cast<uint8_t*>(cels + 2)));
}

inline void loadMap(const plat::Sandbox& sb, const MapLayer& height, uint16_t listed = 0) {
  writeMapDisc(sb, height, listed);
  MapRecord r{"map\\a0.map", "map\\a1.map", nullptr, nullptr, nullptr, "ts"};
  MAPload(&r, 0);
}

}  // namespace fieldtest
