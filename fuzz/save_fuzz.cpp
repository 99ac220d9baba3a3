// Slot files read back into the save image and taken apart word by word, as both
// games restore them. The first byte picks the build and the slot.
#include <cstring>

#include "engine/svd.h"
#include "fuzz/fuzzenv.h"
#include "platform/testing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  fuzz::prefix();
  static uint32_t flags[64];
  static int32_t vars[4096];
  static char folder[260] = "C:\\SAVE";
  SvdBuildKind kind = data[0] & 0x80 ? SVD_BUILD_2D : SVD_BUILD_3D;
  int slot = data[0] & 3;
  SVDinit(kind, SvdStores{flags, kind == SVD_BUILD_3D ? 256u : 2048u, vars, kind == SVD_BUILD_3D ? 256u : 4096u, folder});
  std::string file = SVDslotPath(slot);
  plat::writeHostFile(fuzz::prefix() + "/drive_c/SAVE/" + file.substr(file.rfind('\\') + 1),
                      std::string(reinterpret_cast<const char*>(data + 1), size - 1));
  if (SVDread(slot)) {
    uint8_t block[512];
    SVDgetFlags(0, 255);
    SVDgetVars(0, 255);
    SVDgetBytes(block, sizeof block);
    SVDgetVars(0, 15);
    for (int f = 0; f < 6; f++) SVDgetStamp(f);
  }
  return 0;
}
