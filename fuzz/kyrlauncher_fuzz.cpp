// The 3D game's launcher picture ("grp\start.cnx" unpacked): a BMP made into the
// dialog's bitmap.
#include "fuzz/fuzzenv.h"
#include "kyr4_1/tactics/app.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 24)) return 0;
  plat::DlgBitmap b;
  int w = 0, h = 0;
  kyr::tac::APPloadBitmap(data, uint32_t(size), &b, &w, &h);
  return 0;
}
