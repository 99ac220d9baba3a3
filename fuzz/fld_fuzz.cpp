// FLD archives opened from a drive (with their nested archives), and every member
// read whole, into a new block and into a small buffer, in both games' builds.
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/fld.h"
#include "engine/bld.h"
#include "fuzz/fuzzenv.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string path = fuzz::putFile("pack.fld", data, size);
  BLDselect(BLD_KYR4_1, BLD_FILES);
  FLDreset();
  if (FLDopenArchive(path.c_str(), 0) > 0) {
    for (int slot = 0; slot < FLD_SLOTS; slot++) {
      const FldSlot* s = FLDslot(slot);
      if (!s || !s->directory) continue;
      for (int i = 0; i < s->count; i++) {
        const FldEntry& e = s->directory[i];
        std::string member = std::string(s->prefix) + std::string(e.name, strnlen(e.name, sizeof e.name));
        uint32_t n = 0;
        std::free(FLDloadFile(member.c_str(), &n));
        char small[64];
        FLDreadFile(member.c_str(), small, sizeof small, &n);
      }
    }
  }
  FLDreset();
  return 0;
}
