// The disc's numbers, read and written a byte at a time, low byte first.
#include "platform/lebytes.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(LeBytes, EachWidthLowByteFirst) {
  const uint8_t b[] = {0x01, 0x82, 0x03, 0xC4, 0x00, 0x00, 0x80, 0x3F, 0xDB, 0x0F, 0x49, 0xC0};
  EXPECT_EQ(LEget16(b), 0x8201u);
  EXPECT_EQ(LEgetI16(b), int16_t(-0x7DFF));
  EXPECT_EQ(LEget24(b), 0x038201u);
  EXPECT_EQ(LEget32(b), 0xC4038201u);
  EXPECT_EQ(LEgetI32(b), -0x3BFC7DFF);
  EXPECT_EQ(LEgetF32(b + 4), 1.0f);
  EXPECT_EQ(LEgetF32(b + 8), -3.14159274f);
  uint8_t out[4] = {};
  LEput32(out, 0xC4038201u);
  EXPECT_EQ(std::memcmp(out, b, 4), 0);
  LEput16(out, 0x3F80);
  EXPECT_EQ(std::memcmp(out, b + 6, 2), 0);
}
