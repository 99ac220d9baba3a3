// The 2D game's images (BMP, GMP-200, CNX-packed GMP-200) loaded into a surface.
// The first byte picks the file's extension.
#include "fernel2/gfx/dgl.h"
#include "fuzz/fuzzenv.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool started = [] {
    fuzz::prefix();
    DGLsetMainWindow(&started);
    return DGLinit(0) && DGLsetScreenMode(nullptr, 2);
  }();
  if (!started || size < 1) return 0;
  static const char* const names[] = {"a.bmp", "a.gmp", "a.cnx"};
  std::string path = fuzz::putFile(names[data[0] % 3], data + 1, size - 1);
  fuzz::run([&] {
    if (DGLloadSurface(1, path.c_str(), DGL_SYSTEM, data[0] >> 4, 0, data[0] & 8 ? DGL_PRIMARY : -1))
      DGLreleaseSurface(1);
  });
  return 0;
}
