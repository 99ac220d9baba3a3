#pragma once
// The golden-image check of the 3D tests and the dialogs' controls: a 16-bit surface or
// a 24-bit picture against its PNG in platform/golden, or written anew with
// GP25_REMAKE_GOLDEN=1 (scripts/golden.sh).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/ddraw.h"
#include "platform/png.h"

namespace plat {

inline std::string goldenDir() { return std::string(GP25_SOURCE_DIR) + "/platform/golden/"; }

// A picture of 24-bit pixels (top row first) against platform/golden/NAME.png.
inline void expectGolden(const std::vector<uint8_t>& rgb, int width, int height, const char* name) {
  std::string path = goldenDir() + name + ".png";
  const char* remake = std::getenv("GP25_REMAKE_GOLDEN");
  if (remake && *remake == '1') {
    ASSERT_TRUE(writePngRgb(path, width, height, rgb.data())) << path;
    return;
  }
  PngImage png;
  std::string err;
  ASSERT_TRUE(readPng(path, png, &err)) << err;
  ASSERT_EQ(png.width, width);
  ASSERT_EQ(png.height, height);
  int differ = 0;
  for (size_t i = 0; i < rgb.size(); i++) differ += png.rgb[i] != rgb[i];
  EXPECT_EQ(differ, 0) << name;
}

inline void expectGolden(const DDSurface& s, const char* name) { expectGolden(ddSurfaceRgb(s), s.width, s.height, name); }

}  // namespace plat
