// The 3D game's pictures: BMP images (first byte even; bit 1 palettized, bit 2 system
// memory) and sprite-data blocks in script space (first byte odd) loaded into a slot
// and drawn onto the back buffer.
#include <cstring>

#include "engine/spc.h"
#include "fuzz/fuzzenv.h"
#include "kyr4_1/display/dgl.h"
#include "kyr4_1/display/dglload.h"

using namespace kyr::dgl;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool started = [] {
    fuzz::prefix();
    return DGLinit(DGL_FULLSCREEN) && DGLsetScreenMode(640, 480) && DGLcreatePrimary(640, 480);
  }();
  fuzz::prefix();
  if (!started || size < 1 || size > (1u << 24)) return 0;
  uint8_t sel = data[0];
  uint32_t n = uint32_t(size - 1);
  int loaded = 0;
  if (sel & 1) {
    uint32_t block = SPCalloc(n ? n : 1, "fuzz sprite data");
    if (!block) return 0;
    if (n) std::memcpy(SPCptr(block, n), data + 1, n);
    loaded = DGLloadSurface(40, block) && DGLsetRleCells(40, block);
  } else {
    uint32_t flags = (sel & 2 ? DGL_SURF_PALETTIZED : 0u) | (sel & 4 ? DGL_SURF_SYSTEM : 0u);
    loaded = DGLloadBitmap(40, data + 1, n, flags) && DGLsetGridCells(40, 8, 8, 4);
  }
  if (loaded) {
    uint8_t part[72] = {};
    int32_t at = int32_t(sel) * 65536 * 2, out[4];
    part[10] = 40;
    std::memcpy(part + 16, &at, 4);
    std::memcpy(part + 20, &at, 4);
    for (uint16_t cel = 0; cel < 4; cel++) {
      std::memcpy(part + 8, &cel, 2);
      dglSlots[40].draw(part, 1, out);
    }
  }
  DGLreleaseSurface(40);
  return 0;
}
