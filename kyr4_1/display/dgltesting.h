#pragma once
// What the display tests share: a started display layer in one 16-bit layout, and
// pixel access.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/spc.h"
#include "kyr4_1/display/dgl.h"
#include "platform/ddraw.h"
#include "platform/testing.h"

inline uint16_t pixel(plat::DDSurface& s, int x, int y) {
  uint16_t v;
  std::memcpy(&v, s.row(y) + x * 2, 2);
  return v;
}
inline void setPixel(plat::DDSurface& s, int x, int y, uint16_t v) { std::memcpy(s.row(y) + x * 2, &v, 2); }

// The display started as the game starts it, in the parameter's pixel layout.
class DglDisplay : public testing::TestWithParam<plat::PixelFormat> {
 protected:
  void SetUp() override {
    SPCreset();
    plat::ddSetDisplayFormat(GetParam());
    ASSERT_EQ(kyr::dgl::DGLinit(kyr::dgl::DGL_FULLSCREEN | kyr::dgl::DGL_3DDEVICE), 1);
    ASSERT_EQ(kyr::dgl::DGLsetScreenMode(640, 480), 1);
    ASSERT_EQ(kyr::dgl::DGLcreatePrimary(640, 480), 1);
  }
  void TearDown() override {
    kyr::dgl::DGLrelease();
    SPCreset();
  }
  plat::Sandbox box_;
};

inline std::string layoutName(const testing::TestParamInfo<plat::PixelFormat>& i) {
  const plat::PixelFormat& f = i.param;
  return f.alpha ? "Argb1555" : f.green == 0x07E0 ? "Rgb565" : f.red == 0x7C00 ? "Rgb555" : "Bgr555";
}
