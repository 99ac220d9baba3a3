// The menu's images (BMP, GMP-200, .gcs) copy-loaded into a DIB section and drawn
// keyed into a 16-bit surface. The first byte picks the file's extension.
#include "fuzz/fuzzenv.h"
#include "menu/grp.h"
#include "menu/grpblt.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool started = [] {
    fuzz::prefix();
    return GRPinitSurfaces(plat::Hwnd(1)) == 1;
  }();
  if (!started || size < 1) return 0;
  static const char* const names[] = {"a.bmp", "a.gmp", "a.gcs"};
  std::string path = fuzz::putFile(names[data[0] % 3], data + 1, size - 1);
  fuzz::run([&] {
    GrpParams p;
    p.colorKey = data[0] >> 4;
    int slot = -1, back = -1;
    p.depth = 16;
    GRPcreateSurface(&back, 64, 48, p);
    if (GRPcopyLoad(path.c_str(), &slot, p)) GRPblt(back, -3, -5, slot, 0, 0, 40, 30, GRPBLT_KEY);
    GRPfreeSurface(-1);
  });
  return 0;
}
