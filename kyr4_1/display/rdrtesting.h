#pragma once
// What the 3D pass's tests share: the display started as the game starts it (manual
// board so that the alpha and transparency modes stay as set), records made in code,
// textures with cel tables in the script space, and the draw calls of a frame.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/spc.h"
#include "kyr4_1/display/dgl.h"
#include "kyr4_1/display/rdr.h"
#include "kyr4_1/display/rdrpass.h"
#include "kyr4_1/display/rdrprim.h"
#include "kyr4_1/display/rdrqueue.h"
#include "kyr4_1/display/tex.h"
#include "platform/files.h"
#include "platform/testing.h"
#include "tools/writers/imgwriter.h"

struct LoggedDraw {
  std::string sweep;
  uint32_t fvf;
  int slot;
  uint32_t flags;
  int verts, indices;
  float depth;
  uint32_t srcBlend, destBlend, zEnable, textureBlend;
};
inline std::vector<LoggedDraw>& loggedDraws() {
  static std::vector<LoggedDraw> calls;
  return calls;
}
inline void logDraw(const kyr::rdr::DrawCall& c) {
  using plat::D3DState;
  const plat::D3DDevice& d = *c.device;
  loggedDraws().push_back({c.sweep, c.fvf, c.slot, c.flags, c.verts, c.indices, c.depth,
                           plat::d3dGetState(d, D3DState::SrcBlend), plat::d3dGetState(d, D3DState::DestBlend),
                           plat::d3dGetState(d, D3DState::ZEnable), plat::d3dGetState(d, D3DState::TextureBlend)});
}

class RdrPass : public testing::Test {
 protected:
  plat::Sandbox box;
  void SetUp() override {
    SPCreset();
    kyr::rdr::RDRreset();
    kyr::rdr::RDRresetPass();
    plat::d3dResetDevices();
    loggedDraws().clear();
  }
  void TearDown() override {
    kyr::rdr::RDRreleaseDevice();
    kyr::rdr::RDRresetPass();
    kyr::rdr::RDRreset();
    SPCreset();
  }
  // alpha 0 stipple, 1 low, 2 high; transparency 0 colour key, 1 alpha key.
  void start(int alpha = 2, int transparency = 0, const plat::PixelFormat& layout = plat::kRgb565) {
    using namespace kyr::rdr;
    plat::ddSetDisplayFormat(layout);
    rdrSettings.boardNo = 1, rdrSettings.alphaMode = alpha, rdrSettings.transparencyMode = transparency;
    rdrSettings.systemTexture = 0;
    ASSERT_EQ(RDRinitDisplay(plat::Hwnd::None, 640, 480, kyr::dgl::DGL_FULLSCREEN | kyr::dgl::DGL_3DDEVICE), 1);
    RDRsetDrawLog(logDraw);
    plat::ddFill(*back(), nullptr, 0);
  }
  plat::DDSurfaceRef back() const { return kyr::dgl::dglSlots[1].surface; }
  plat::D3DDevice& dev() const { return *kyr::rdr::rdrState.device; }
  // The back buffer's pixel as 0xRRGGBB.
  uint32_t rgb(int x, int y) const {
    plat::DDSurface& s = *back();
    uint32_t p = uint32_t(s.row(y)[2 * x]) | uint32_t(s.row(y)[2 * x + 1]) << 8;
    return uint32_t(plat::ddChannel8(p, s.format.red)) << 16 | uint32_t(plat::ddChannel8(p, s.format.green)) << 8 |
           plat::ddChannel8(p, s.format.blue);
  }
  // A 24-bit texture of w x h in slot; the pixel colour is rgb(x, y).
  void texture(int slot, int w, int h, uint32_t (*colour)(int x, int y)) {
    std::vector<uint8_t> px(size_t(w * h * 3));
    for (int y = 0; y < h; y++)
      for (int x = 0; x < w; x++) {
        uint32_t c = colour(x, y);
        uint8_t* p = &px[size_t((y * w + x) * 3)];
        p[0] = uint8_t(c >> 16), p[1] = uint8_t(c >> 8), p[2] = uint8_t(c);
      }
    std::vector<uint8_t> bmp = BMPwrite24(w, h, px);
    std::string name = "t" + std::to_string(slot) + ".bmp";
    plat::writeHostFile(box.driveC() + "/" + name, std::string(bmp.begin(), bmp.end()));
    ASSERT_EQ(kyr::tex::TEXloadPath(slot, ("C:\\" + name).c_str(), 0), 1);
  }
  // A cel table in the script space for slot: the entries' bytes as given.
  uint32_t cels(int slot, const std::vector<uint8_t>& bytes) {
    uint32_t a = SPCalloc(uint32_t(bytes.size() + 16), "cels");
    std::memcpy(SPCptr(a, uint32_t(bytes.size())), bytes.data(), bytes.size());
    kyr::tex::texSlots[slot].view.celTable = a;
    return a;
  }
  static void put16(std::vector<uint8_t>& b, std::initializer_list<int> v) {
    for (int x : v) b.push_back(uint8_t(x)), b.push_back(uint8_t(x >> 8));
  }
  static void putF(std::vector<uint8_t>& b, std::initializer_list<float> v) {
    for (float f : v) {
      b.resize(b.size() + 4);
      std::memcpy(&b[b.size() - 4], &f, 4);
    }
  }
  // A pool record, listed.
  kyr::rdr::RenderRecord* record(uint32_t flags, std::initializer_list<float> pos = {0, 0, 0},
                                 std::initializer_list<float> size = {1, 1, 1}) {
    kyr::rdr::RenderRecord* r = kyr::rdr::RDRnewRecord();
    r->flags = flags;
    std::copy(pos.begin(), pos.end(), r->pos);
    std::copy(size.begin(), size.end(), r->size);
    for (uint32_t& c : r->color) c = 0xFFFFFFFF;
    EXPECT_EQ(kyr::rdr::RDRaddRecord(r), 1);
    return r;
  }
  std::vector<std::string> sweeps() const {
    std::vector<std::string> s;
    for (const LoggedDraw& d : loggedDraws()) s.push_back(d.sweep);
    return s;
  }
};
