/*
 * Checks the angle tables, sine and cosine, the two vector angles and the random generator under
 * the builds that make them differ. The build and the seed are globals, so each test picks what it
 * needs and the fixture puts both back afterwards.
 */
#include "engine/mth.h"

#include <gtest/gtest.h>

#include "platform/backend/headless/headless_clock.h"
#include "platform/testing.h"

namespace {

struct MthTest : ::testing::Test {
  // Runs after every test, also a failed one, so the next starts with the 3D build and seed 1.
  ~MthTest() override {
    MTHsetBuild(MTH_BUILD_KYR);
    mthSeed = 1;
  }
};

TEST_F(MthTest, TablesHaveExactEndPoints) {
  EXPECT_EQ(mthSinTable[0], 0);
  EXPECT_EQ(mthSinTable[1023], 65535);
  EXPECT_EQ(mthSinTable[512], 46340);  // 65536 x sin(pi / 4)
  EXPECT_EQ(mthAtanTable[0], 0);
  EXPECT_EQ(mthAtanTable[1024], 8192);
  EXPECT_EQ(mthAtanTable[512], 4836);  // 65536 / 2pi x atan(0.5) = 4836.7
  for (int k = 1; k < 1024; k++) EXPECT_LE(mthSinTable[k - 1], mthSinTable[k]);
}

struct AngleCase {
  MthBuild build;
  uint32_t angle;
  int32_t sin, cos;
};

// At 0x3FF8 the game builds add 8 and reach 0x4000, a full quarter. The menu cuts to position 1023
// instead, giving 65535 and the cosine entry 1, which is 100.
TEST_F(MthTest, SineAndCosinePerBuild) {
  const AngleCase cases[] = {
      {MTH_BUILD_KYR, 0x4000, 65536, 0},        {MTH_BUILD_KYR, 0x3FF8, 65536, 0},
      {MTH_BUILD_KYR, 0xC000, -65536, 0},       {MTH_BUILD_KYR, 0, 0, 65536},
      {MTH_BUILD_KYR, 0x8000, 0, -65536},       {MTH_BUILD_KYR, 0xFFF8, 0, 65536},
      {MTH_BUILD_KYR, 0x12000, 46340, 46340},   {MTH_BUILD_KYR, 0x6000, 46340, -46340},
      {MTH_BUILD_KYR, 0xA000, -46340, -46340},  {MTH_BUILD_KYR, 0xE000, -46340, 46340},
      {MTH_BUILD_FERNEL, 0x3FF8, 65536, 0},     {MTH_BUILD_MENU, 0x3FF8, 65535, 100},
      {MTH_BUILD_MENU, 0xFFF8, -100, 65535},    {MTH_BUILD_MENU, 0x4000, 65536, 0},
  };
  for (const auto& c : cases) {
    MTHsetBuild(c.build);
    EXPECT_EQ(MTHsin(c.angle), c.sin) << c.build << " " << std::hex << c.angle;
    EXPECT_EQ(MTHcos(c.angle), c.cos) << c.build << " " << std::hex << c.angle;
  }
}

// For (3, 1) the 3D build scales to 768 and 256, so the table index is 4 * 256 / 3 = 341. The 2D
// build takes both as 0.
TEST_F(MthTest, Atan2AndBearing) {
  struct Case {
    MthBuild build;
    int32_t x, y, atan2, bearing;
  };
  const Case cases[] = {
      {MTH_BUILD_KYR, 1, 0, 0, 0x4000},         {MTH_BUILD_KYR, 0, 1, 0x4000, 0x8000},
      {MTH_BUILD_KYR, -1, 0, 0x8000, 0xC000},   {MTH_BUILD_KYR, 0, -1, 0xC000, 0},
      {MTH_BUILD_KYR, 0, -5, 0xC000, 0},        {MTH_BUILD_KYR, 5, 0, 0, 0x4000},
      {MTH_BUILD_KYR, 1000, 1000, 0x2000, 0x6000},
      {MTH_BUILD_KYR, -1000, -1000, 0xA000, 0xE000},
      // Small inputs are scaled in the 3D build: (3, 1) is not flattened to an axis.
      {MTH_BUILD_KYR, 3, 1, mthAtanTable[341], 0x4000 + mthAtanTable[341]},
      {MTH_BUILD_FERNEL, 3, 1, 0, 0xC000},
      {MTH_BUILD_FERNEL, -5000, 0, 0x8000, 0},  {MTH_BUILD_FERNEL, 0, -5000, 0xC000, 0x4000},
      {MTH_BUILD_FERNEL, 5000, 0, 0, 0x8000},   {MTH_BUILD_FERNEL, 0, 5000, 0x4000, 0xC000},
      // Without the scaling a small component counts as none.
      {MTH_BUILD_FERNEL, 0, -5, 0x10000, 0x4000},
      {MTH_BUILD_FERNEL, -1000, -1000, 0xA000, 0x2000},
  };
  for (const auto& c : cases) {
    MTHsetBuild(c.build);
    EXPECT_EQ(MTHatan2(c.x, c.y), c.atan2) << c.build << " " << c.x << "," << c.y;
    EXPECT_EQ(MTHbearing(c.x, c.y), c.bearing) << c.build << " " << c.x << "," << c.y;
  }
  // Equal magnitudes just above 256 would index past the table.
  MTHsetBuild(MTH_BUILD_KYR);
  // Here 4 * 300 / (300 >> 8) = 1200, which is clamped to the last entry, 1024.
  EXPECT_EQ(MTHatanRatio(300, 300), 8192);
  // The magnitude 2^31 fits only in 64 bits; the index is 2^32 / 2^23 = 512.
  EXPECT_EQ(MTHatanRatio(INT32_MIN, 1 << 30), 0x4000 - mthAtanTable[512]);
}

TEST_F(MthTest, RandomGenerator) {
  mthSeed = 1;
  // The seed becomes 1103527590, whose upper half is 16838, and 16838 % 100 = 38.
  EXPECT_EQ(MTHrand(100), 38u);
  uint32_t s = mthSeed;
  EXPECT_EQ(MTHrand(0), 0u);
  EXPECT_NE(mthSeed, s);  // still advances
  MTHsetBuild(MTH_BUILD_SAVER);
  mthSeed = 1;
  EXPECT_EQ(MTHrand(0x10064), 38u);  // n taken as 16 bits: 100
  EXPECT_EQ(MTHrand(0x10000), 0u);   // 0: no division
}

TEST_F(MthTest, RandomizeFromTheClock) {
  plat::Sandbox sb;
  plat::headless::setDateTime(2026, 12, 18, 13, 7, 9);  // a Friday
  plat::headless::advanceClock(500);
  MTHrandomize();
  // Friday is day 5, so the sum is 2744.
  EXPECT_EQ(mthSeed, 500u + 2026 + 12 * 18 + 5 * 13 - 7 * 9);
  MTHsetBuild(MTH_BUILD_FERNEL);
  mthSeed = 1;
  MTHrandomize();
  // The 2D build leaves the seed alone.
  EXPECT_EQ(mthSeed, 1u);
}

}  // namespace
