// The software 3D device on a 640x480 5-6-5 back buffer: a scene of a few thousand
// lit, textured, z-tested triangles, a quarter of them blended, in pixels per second.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "platform/d3d.h"
#include "platform/testing.h"

namespace {

void BM_D3DTexturedScene(benchmark::State& state) {
  plat::Sandbox sb;
  plat::ddOpen();
  auto target = plat::ddCreateSurface(640, 480, 0, &plat::kRgb565);
  auto z = plat::ddCreateZBuffer(640, 480, 16, 0);
  plat::ddAttachZBuffer(*target, z);
  auto dev = plat::d3dCreateDevice(plat::d3dDevices()[0], target);
  auto texSurface = plat::ddCreateSurface(64, 64, 0, &plat::kArgb1555);
  for (size_t i = 0; i < texSurface->pixels.size(); i++) texSurface->pixels[i] = uint8_t(i * 13 + (i >> 7));
  texSurface->keyed = true;
  auto tex = plat::d3dTexture(texSurface);
  float proj[16] = {};
  float c = std::cos(0.4636476f), s = std::sin(0.4636476f);  // the game's field of view 0.5
  proj[0] = proj[5] = c, proj[10] = s / (1 - 1 / 5000.0f), proj[11] = s, proj[14] = -proj[10];
  plat::d3dSetTransform(*dev, plat::D3DTransform::Projection, proj);
  plat::d3dSetViewport(*dev, {0, 0, 640, 480, -1, 0.75f, 2, 1.5f, 0, 1});
  plat::d3dSetTexture(*dev, tex);
  plat::d3dSetState(*dev, plat::D3DState::ColorKey, 1);
  plat::d3dSetState(*dev, plat::D3DState::TextureMag, plat::D3DFILTER_LINEAR);
  plat::d3dSetState(*dev, plat::D3DState::SrcBlend, plat::D3DBLEND_SRCALPHA);
  plat::d3dSetState(*dev, plat::D3DState::DestBlend, plat::D3DBLEND_INVSRCALPHA);
  // A grid of 40 x 30 quads (2400 triangles) on a slanted floor, and 600 more blended.
  std::vector<plat::D3DLVertex> opaque, blended;
  for (int gy = 0; gy < 30; gy++)
    for (int gx = 0; gx < 40; gx++) {
      float x0 = float(gx) - 20, y0 = float(gy) - 15, zz = 30 + float(gy) * 0.5f;
      auto& out = (gx % 4 == 0) ? blended : opaque;
      uint32_t col = (gx % 4 == 0) ? 0x80FFFFFFu : 0xFFFFFFFFu;
      plat::D3DLVertex q[4] = {{x0, y0 + 1, zz, 0, col, 0, 0, 0}, {x0 + 1, y0 + 1, zz, 0, col, 0, 1, 0},
                               {x0, y0, zz, 0, col, 0, 0, 1}, {x0 + 1, y0, zz, 0, col, 0, 1, 1}};
      for (int k : {0, 1, 2, 3, 2, 1}) out.push_back(q[k]);
    }
  uint64_t before = plat::d3dPixelsDrawn(*dev);
  for (auto _ : state) {
    plat::d3dClearZ(*dev, {0, 0, 640, 480});
    plat::d3dBeginScene(*dev);
    plat::d3dSetState(*dev, plat::D3DState::AlphaBlend, 0);
    plat::d3dDrawLit(*dev, plat::D3DPrimitive::TriangleList, opaque.data(), int(opaque.size()));
    plat::d3dSetState(*dev, plat::D3DState::AlphaBlend, 1);
    plat::d3dDrawLit(*dev, plat::D3DPrimitive::TriangleList, blended.data(), int(blended.size()));
    plat::d3dEndScene(*dev);
  }
  state.counters["pixels/s"] =
      benchmark::Counter(double(plat::d3dPixelsDrawn(*dev) - before), benchmark::Counter::kIsRate);
  plat::ddClose();
}

}  // namespace

BENCHMARK(BM_D3DTexturedScene)->Unit(benchmark::kMillisecond);
