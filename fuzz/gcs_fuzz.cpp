// The menu's ".gcs" images, read as the menu reads them.
#include <cstdlib>

#include "fuzz/fuzzenv.h"
#include "services/sysfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string path = fuzz::putFile("a.gcs", data, size);
  fuzz::run([&] { std::free(SYSreadGcs(path.c_str())); });
  return 0;
}
