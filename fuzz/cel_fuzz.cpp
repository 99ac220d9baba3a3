// ".cel" tables read whole as the 2D game reads them, checked for their end record,
// installed as a surface's character table and looked up.
#include <cstdlib>

#include "engine/fld.h"
#include "engine/bld.h"
#include "fernel2/gfx/dgl.h"
#include "fuzz/fuzzenv.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool started = [] {
    fuzz::prefix();
    DGLsetMainWindow(&started);
    return DGLinit(0) && DGLsetScreenMode(nullptr, 2) && DGLcreateSurface(1, 64, 64, DGL_SYSTEM | DGL_8BIT, 0);
  }();
  if (!started) return 0;
  std::string path = fuzz::putFile("a.cel", data, size);
  BLDselect(BLD_FERNEL2, BLD_FILES);
  fuzz::run([&] {
    uint32_t n = 0;
    uint8_t* file = FLDloadFile(path.c_str(), &n);
    if (file && DGLcelCount(file, n) >= 0) {
      DglSurfaceInfo info{DGLINFO_CELS, 0, 0, 0, 0, 0, 0, reinterpret_cast<const int32_t*>(file), nullptr, false};
      DGLsetSurfaceInfo(1, &info);
      DGLbuildChrTable(1);
      // Every character and the first one past the table.
      for (uint32_t i = 0; i <= uint32_t(DGLsurface(1)->info.count); i++) {
        DglRect r;
        int32_t hot[2];
        DGLgetChrRect(1u << 16 | i, nullptr, &r, hot);
      }
      DglSurfaceInfo none{DGLINFO_GRID, 0, 8, 8, 0, 0, 0, nullptr, nullptr, false};
      DGLsetSurfaceInfo(1, &none);
    }
    std::free(file);
  });
  return 0;
}
