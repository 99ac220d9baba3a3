// The 3D game's maps: a map set text (first byte even) parsed as the game parses it, or
// a block file (first byte odd) placed as the file group places it, then walked: every
// cell's steps, a marker on the start cell, a reveal with fading, and route searches
// from the start cell.
#include <vector>

#include "fuzz/fuzzenv.h"
#include "engine/kyrdisplay.h"
#include "engine/kyrtactics.h"
#include "engine/spc.h"
#include "kyr4_1/tactics/dun.h"
#include "kyr4_1/tactics/dunpath.h"
#include "kyr4_1/tactics/dunset.h"
#include "tools/writers/kmapwriter.h"

using namespace kyr::dun;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::prefix();
  if (size < 1 || size > (1u << 16)) return 0;
  if (!(data[0] & 1)) {
    DUNresetSets();
    DUNparseMapSetText(dunRoomSet, reinterpret_cast<const char*>(data + 1), size - 1, "mdl\\");
    return 0;
  }
  SPCreset();
  DUNresetGrid();
  DUNresetRoutes();
  if (!KMAPWplace(std::vector<uint8_t>(data + 1, data + size))) return 0;
  kyr::tacSaveBlocks.automap = SPCalloc(kyr::TAC_AUTOMAP_SIZE, "automap");
  DUNcheckBlocks();
  int n = DUNblockCount();
  for (int b = 1; b <= n && b <= 64; b++) {
    MapBlock* blk = DUNblock(b);
    if (!DUNcells(blk)) continue;
    for (int y = 0; y < blk->depth && y < 16; y++)
      for (int x = 0; x < blk->width && x < 16; x++)
        for (int d : {DIR_N, DIR_W, DIR_S, DIR_E}) {
          int cx = blk->originX + x, cy = blk->originY + y, cz = 0;
          DUNstep(b, &cx, &cy, &cz, d, nullptr);
        }
  }
  MapBlock* h = DUNheader();
  int sx = h->originX, sy = h->originY, sz = h->base;
  DUNaddMarker(sx, sy, sz, data[0] & 0xF0, 1, sx, sy, sz);
  DUNrevealRooms(1, 1);
  for (int f = 0; f < 9; f++) DUNfadeRooms(nullptr);
  for (int mode : {0, 1, 2, 0x80, 0x42}) {
    if (DUNsearchRoute(mode, sx + 1, sy, sz, sx, sy, sz, 0xFFFF, 2) > 0) {
      DUNstartRoute(dunResults[0]);
      for (int i = 0; i < 4096 && DUNnextStep(); i++) continue;
    }
  }
  DUNclearMarkers();
  kyr::dunItemTable[0] = kyr::dunItemTable[1] = 0;
  kyr::tacSaveBlocks = kyr::TacSaveBlocks{};
  return 0;
}
