#include "engine/cfg.h"

#include <gtest/gtest.h>

#include "platform/registry.h"
#include "platform/testing.h"

using namespace plat;

TEST(GameSettingsKey, ValuesLiveInSubkeysOfTheGameKey) {
  Sandbox sb;
  uint32_t v = 77;
  EXPECT_EQ(CFGgetValue("Config", "BGM", &v), 0);  // the first read creates the empty key
  EXPECT_EQ(v, 77u);
  HKey k;
  EXPECT_EQ(regOpenKey(HKEY_CURRENT_USER, "Software\\Talvero\\Gramport25\\Kyr4_1\\Config", &k), REG_OK);
  regCloseKey(k);
  ASSERT_EQ(CFGsetValue("Config", "BGM", 1), 1);
  ASSERT_EQ(CFGsetValue("GraphicBoardOption", "BoardNo", 2), 1);  // closes "Config", opens the other
  EXPECT_EQ(CFGgetValue("Config", "BGM", &v), 1);
  EXPECT_EQ(v, 1u);
  EXPECT_EQ(CFGgetValue("GraphicBoardOption", "BoardNo", &v), 1);
  EXPECT_EQ(v, 2u);
  uint32_t type, size = 4;
  ASSERT_EQ(regOpenKey(HKEY_CURRENT_USER, "Software\\Talvero\\Gramport25\\Kyr4_1\\GraphicBoardOption", &k), REG_OK);
  EXPECT_EQ(regQueryValue(k, "BoardNo", &type, &v, &size), REG_OK);
  EXPECT_EQ(type, REG_DWORD);
  regCloseKey(k);
  CFGclose(3);
}

TEST(GameSettingsKey, CloseModes) {
  Sandbox sb;
  ASSERT_EQ(CFGsetValue("Config", "SE", 1), 1);
  uint32_t v = 0;
  CFGclose(0);  // leaves the key open: a read after it works on the same key
  EXPECT_EQ(CFGgetValue("Config", "SE", &v), 1);
  CFGclose(1);
  v = 0;
  EXPECT_EQ(CFGgetValue("Config", "SE", &v), 1);  // reopened
  EXPECT_EQ(v, 1u);
  // A failed read forgets the key; the next call opens it again.
  EXPECT_EQ(CFGgetValue("Config", "Missing", &v), 0);
  EXPECT_EQ(CFGgetValue("Config", "SE", &v), 1);
  CFGclose(2);
}
