#pragma once
// The golden-image check of the 3D tests: a 16-bit surface against its PNG in
// platform/golden, or written anew with GP25_REMAKE_GOLDEN=1 (scripts/golden.sh).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/ddraw.h"
#include "platform/png.h"

namespace plat {

inline std::string goldenDir() { return std::string(GP25_SOURCE_DIR) + "/platform/golden/"; }

inline void expectGolden(const DDSurface& s, const char* name) {
  std::vector<uint8_t> rgb = ddSurfaceRgb(s);
  std::string path = goldenDir() + name + ".png";
  const char* remake = std::getenv("GP25_REMAKE_GOLDEN");
  if (remake && *remake == '1') {
    ASSERT_TRUE(writePngRgb(path, s.width, s.height, rgb.data())) << path;
    return;
  }
  PngImage png;
  std::string err;
  ASSERT_TRUE(readPng(path, png, &err)) << err;
  ASSERT_EQ(png.width, s.width);
  ASSERT_EQ(png.height, s.height);
  int differ = 0;
  for (size_t i = 0; i < rgb.size(); i++) differ += png.rgb[i] != rgb[i];
  EXPECT_EQ(differ, 0) << name;
}

}  // namespace plat
