// CNX images unpacked by the games' file functions: into a new block of the size the
// header claims, and into a caller's buffer.
#include <cstdlib>
#include <vector>

#include "engine/fld.h"
#include "engine/bld.h"
#include "fuzz/fuzzenv.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string path = fuzz::putFile("a.cnx", data, size);
  BLDselect(BLD_KYR4_1, BLD_FILES);
  uint32_t n = 0;
  std::free(FLDloadPacked(path.c_str(), &n));
  std::vector<uint8_t> buffer(4096);
  FLDreadPacked(path.c_str(), buffer.data(), buffer.size(), &n);
  return 0;
}
