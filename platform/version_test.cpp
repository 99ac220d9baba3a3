/*
 * Runs the version query with GP25_WINDOWS unset, set to known names and set to an unknown one,
 * which must fail and still give the default version.
 */
#include "platform/version.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/testing.h"

TEST(Version, TheSettingNamesTheWindowsOfTheQuery) {
  plat::Sandbox sb;
  struct Case {
    const char* setting;
    uint32_t major, minor, platform;
    bool known;
  } cases[] = {{nullptr, 4, 10, plat::VER_PLATFORM_WIN32_WINDOWS, true},
               {"95", 4, 0, plat::VER_PLATFORM_WIN32_WINDOWS, true},
               {"nt4", 4, 0, plat::VER_PLATFORM_WIN32_NT, true},
               {"2000", 5, 0, plat::VER_PLATFORM_WIN32_NT, true},
               {"me", 4, 10, plat::VER_PLATFORM_WIN32_WINDOWS, false}};
  for (const Case& c : cases) {
    if (c.setting)
      setenv("GP25_WINDOWS", c.setting, 1);
    else
      unsetenv("GP25_WINDOWS");
    // Zeroed for each case, so numbers from the case before cannot satisfy the checks.
    plat::OsVersionInfo v{};
    EXPECT_EQ(plat::getVersionEx(v), c.known);
    EXPECT_EQ(v.majorVersion, c.major);
    EXPECT_EQ(v.minorVersion, c.minor);
    EXPECT_EQ(v.platformId, c.platform);
  }
  // The environment belongs to the whole process and would carry over into later tests.
  unsetenv("GP25_WINDOWS");
}
