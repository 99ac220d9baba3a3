// WLKF wave archives read into a bank: whole (0xFF in the first byte) or one entry.
#include "fuzz/fuzzenv.h"
#include "services/wlk.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  std::string path = fuzz::putFile("a.wlk", data + 1, size - 1);
  static WlkBank bank;
  if (plat::File* f = plat::fileOpen(path)) {
    WLKreadBank(f, path.c_str(), bank, data[0] == 0xFF ? -1 : data[0]);
    plat::fileClose(f);
  }
  WLKfreeBank(bank);
  return 0;
}
