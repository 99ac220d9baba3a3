/*
 * Dirties one spawn slot, one sprite-set code and the tileset name, then expects the reset to
 * leave every entry cleared, not only those.
 */
#include "fernel2/field/utlmap.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "fernel2/field/cmd.h"
#include "fernel2/field/map.h"

TEST(UtlPlain, ResetMapSlots) {
  mapSpawnSlots[3] = 0x1230;
  mapSpriteSets[5].code = 7;
  std::snprintf(mapTileset, sizeof mapTileset, "town");
  EXPECT_EQ(UTLresetMapSlots(), -1);
  for (uint32_t s : mapSpawnSlots) EXPECT_EQ(s, 0xFFFFFFFFu);
  for (const auto& s : mapSpriteSets) EXPECT_EQ(s.code, 0xFFFFFFFFu);
  EXPECT_STREQ(mapTileset, "");
}
