/*
 * Reads and writes DWORD settings in the registry through a single cached key. Both calls get the
 * key from keyFor, which closes the cached one when another subkey is asked for and opens the new
 * one; a failed read or write drops the cache, so the next call opens the key afresh.
 */
#include "engine/cfg.h"

#include <cstdio>
#include <cstring>
#include <string>

using namespace plat;

namespace {
HKey cfgKey = 0;
std::string cfgKeyName;

void forget() {
  if (cfgKey) regCloseKey(cfgKey);
  cfgKey = 0;
  cfgKeyName.clear();
}

HKey keyFor(const char* subkey) {
  std::string name = subkey ? subkey : "";
  if (cfgKey && cfgKeyName != name) forget();
  if (!cfgKey) cfgKey = CFGopenKey(subkey);
  return cfgKey;
}
}  // namespace

HKey CFGopenKey(const char* subkey) {
  char path[260];
  std::snprintf(path, sizeof path, "Software\\%s\\%s\\%s", "Talvero", "Gramport25", "Kyr4_1");
  if (subkey) {
    char withSub[260];
    // snprintf returns the length it needed, so 260 or more means a cut path: that is refused, and
    // the strcpy below fits.
    if (std::snprintf(withSub, sizeof withSub, "%s\\%s", path, subkey) >= int(sizeof withSub)) return 0;
    std::strcpy(path, withSub);
  }
  cfgKeyName = subkey ? subkey : "";
  HKey k = 0;
  if (regOpenKey(HKEY_CURRENT_USER, path, &k) == REG_OK) return k;
  if (regCreateKey(HKEY_CURRENT_USER, path, &k, nullptr) == REG_OK) return k;
  return 0;
}

int CFGsetValue(const char* subkey, const char* name, uint32_t value) {
  HKey k = keyFor(subkey);
  if (!k || regSetValue(k, name, REG_DWORD, &value, 4) != REG_OK) {
    forget();
    return 0;
  }
  return 1;
}

int CFGgetValue(const char* subkey, const char* name, uint32_t* out) {
  HKey k = keyFor(subkey);
  uint32_t v = 0, size = 4;
  if (!k || regQueryValue(k, name, nullptr, &v, &size) != REG_OK) {
    forget();
    return 0;
  }
  std::memcpy(out, &v, size);
  return 1;
}

void CFGclose(int mode) {
  if ((mode & 3) && cfgKey) forget();
}
