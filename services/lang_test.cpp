/*
 * Checks the language table at its gaps and edges, and the masking of the user's language id.
 */
#include "services/lang.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/locale.h"
#include "platform/testing.h"

TEST(Language, CodesOfTheTable) {
  struct Case {
    uint32_t id;
    const char* code;
  } cases[] = {{17, "JP"}, {9, "EN"}, {18, "KR"}, {23, "DM"}, {0, "DM"}, {54, "AF"},
               {56, "FE"}, {63, "DM"}, {64, "DM"}, {1000, "DM"}};
  for (const auto& c : cases) {
    // The filler shows whether the NUL is copied as well.
    char out[4] = "zzz";
    SYSgetLanguageCode(out, c.id);
    EXPECT_STREQ(out, c.code) << c.id;
  }
}

TEST(Language, PrimaryIdOfTheUser) {
  plat::Sandbox sb;
  // 0x0411 & 0x3FF = 0x11 = 17; the upper bits hold the sublanguage.
  plat::setUserDefaultLangId(0x0411);
  EXPECT_EQ(SYSgetLanguage(), 17u);
  plat::setUserDefaultLangId(0x0809);  // English (United Kingdom)
  EXPECT_EQ(SYSgetLanguage(), 9u);
}
