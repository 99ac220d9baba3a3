// The drive map of the prefix ("drives.txt"), loaded and used to resolve paths.
#include <cstring>

#include "fuzz/fuzzenv.h"
#include "platform/drives.h"
#include "platform/testing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Loading the map makes the folders of its fixed drives: a host path in it would
  // have the fuzzer make folders anywhere, so only folders inside the prefix are tried.
  if (std::memchr(data, '/', size) || std::memchr(data, '~', size)) return 0;
  const std::string& prefix = fuzz::prefix();
  plat::writeHostFile(prefix + "/drives.txt", std::string(reinterpret_cast<const char*>(data), size));
  std::string error;
  if (plat::drivesInit(prefix, {}, &error)) {
    for (const char* p : {"C:\\WINDOWS\\a.txt", "D:\\x", "Z:\\", "c:a", "E:\\..\\..\\b"}) plat::resolvePath(p);
    uint64_t freeBytes = 0, total = 0;
    for (char c = 'A'; c <= 'Z'; c++) plat::diskSpace(c, freeBytes, total);
  }
  return 0;
}
