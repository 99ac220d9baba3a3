#pragma once
// The version query of the window system: which Windows the programs believe they run
// on. A setting, GP25_WINDOWS: "95", "98" (the default, the disc's own target), "nt4"
// or "2000".
#include <cstdint>

namespace plat {

enum : uint32_t { VER_PLATFORM_WIN32s = 0, VER_PLATFORM_WIN32_WINDOWS = 1, VER_PLATFORM_WIN32_NT = 2 };

struct OsVersionInfo {
  uint32_t majorVersion, minorVersion, buildNumber, platformId;
};
// False (with Windows 98 given) when the setting names no version.
bool getVersionEx(OsVersionInfo& out);

}  // namespace plat
