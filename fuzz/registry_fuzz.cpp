// The registry file of the prefix, loaded and walked: every key, every value.
#include <cstdio>
#include <vector>

#include "fuzz/fuzzenv.h"
#include "platform/registry.h"
#include "platform/testing.h"

namespace {
void walk(plat::HKey key, int depth) {
  std::string name;
  uint32_t type = 0;
  std::vector<uint8_t> value;
  for (uint32_t i = 0; plat::regEnumValue(key, i, &name, &type, &value) == plat::REG_OK; i++) {
    uint8_t small[8];
    uint32_t n = sizeof small;
    plat::regQueryValue(key, name, &type, small, &n);
  }
  for (uint32_t i = 0; depth < 8 && plat::regEnumKey(key, i, &name) == plat::REG_OK; i++) {
    plat::HKey sub = 0;
    if (plat::regOpenKey(key, name, &sub) != plat::REG_OK) continue;
    walk(sub, depth + 1);
    plat::regCloseKey(sub);
  }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& prefix = fuzz::prefix();
  plat::writeHostFile(prefix + "/registry.txt", std::string(reinterpret_cast<const char*>(data), size));
  plat::regInit(prefix);
  for (plat::HKey root : {plat::HKEY_CLASSES_ROOT, plat::HKEY_CURRENT_USER, plat::HKEY_LOCAL_MACHINE}) walk(root, 0);
  // A file that cannot be read is kept aside under the first free name: one copy at a
  // time, or the search for a free name grows with every input.
  std::remove((prefix + "/registry.txt.corrupt").c_str());
  return 0;
}
