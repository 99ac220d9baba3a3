/*
 * Answers the Windows version query from a fixed table, choosing the row by the GP25_WINDOWS
 * environment variable, which is read again on each call.
 */
#include "platform/version.h"

#include <cstdlib>
#include <cstring>

#include "platform/debug.h"

namespace plat {

namespace {
struct Known {
  const char* name;
  OsVersionInfo info;
};
// The first row is what an unset, empty or unknown setting gives, so its place matters.
constexpr Known kVersions[] = {
    {"98", {4, 10, 1998, VER_PLATFORM_WIN32_WINDOWS}},
    {"95", {4, 0, 950, VER_PLATFORM_WIN32_WINDOWS}},
    {"nt4", {4, 0, 1381, VER_PLATFORM_WIN32_NT}},
    {"2000", {5, 0, 2195, VER_PLATFORM_WIN32_NT}},
};
}  // namespace

bool getVersionEx(OsVersionInfo& out) {
  out = kVersions[0].info;
  const char* v = std::getenv("GP25_WINDOWS");
  if (!v || !*v) return true;
  for (const Known& k : kVersions)
    if (std::strcmp(v, k.name) == 0) {
      out = k.info;
      return true;
    }
  debugPrintf("getVersionEx : GP25_WINDOWS=%s is none of 95, 98, nt4, 2000\n", v);
  return false;
}

}  // namespace plat
