// The software 3D device on a 640x480 5-6-5 back buffer: a scene of a few thousand
// lit, textured, z-tested triangles, a quarter of them blended, in pixels per second;
// on one thread against Mesa's software rasterizer drawing the same triangles on one
// thread (llvmpipe; softpipe besides, for information), and as the program draws it
// (its worker threads) against a memcpy of the frame; the 3D ones in wall-clock time.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "bench/benchkit.h"
#include "bench/mesascene.h"
#include "platform/d3d.h"
#include "platform/d3draster.h"
#include "platform/testing.h"

namespace {

constexpr size_t kFrameBytes = 640 * 480 * 2;

struct Scene {
  plat::Sandbox sb;
  plat::DDSurfaceRef target, z, texSurface;
  plat::D3DDeviceRef dev;
  std::vector<plat::D3DLVertex> opaque, blended;
  Scene() {
    plat::ddOpen();
    target = plat::ddCreateSurface(640, 480, 0, &plat::kRgb565);
    z = plat::ddCreateZBuffer(640, 480, 16, 0);
    plat::ddAttachZBuffer(*target, z);
    dev = plat::d3dCreateDevice(plat::d3dDevices()[0], target);
    texSurface = plat::ddCreateSurface(64, 64, 0, &plat::kArgb1555);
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
    for (int gy = 0; gy < 30; gy++)
      for (int gx = 0; gx < 40; gx++) {
        float x0 = float(gx) - 20, y0 = float(gy) - 15, zz = 30 + float(gy) * 0.5f;
        auto& out = (gx % 4 == 0) ? blended : opaque;
        uint32_t col = (gx % 4 == 0) ? 0x80FFFFFFu : 0xFFFFFFFFu;
        plat::D3DLVertex q[4] = {{x0, y0 + 1, zz, 0, col, 0, 0, 0}, {x0 + 1, y0 + 1, zz, 0, col, 0, 1, 0},
                                 {x0, y0, zz, 0, col, 0, 0, 1}, {x0 + 1, y0, zz, 0, col, 0, 1, 1}};
        for (int k : {0, 1, 2, 3, 2, 1}) out.push_back(q[k]);
      }
  }
  ~Scene() {
    dev.reset();
    plat::ddClose();
  }
  void frame() {
    plat::d3dClearZ(*dev, {0, 0, 640, 480});
    plat::d3dBeginScene(*dev);
    plat::d3dSetState(*dev, plat::D3DState::AlphaBlend, 0);
    plat::d3dDrawLit(*dev, plat::D3DPrimitive::TriangleList, opaque.data(), int(opaque.size()));
    plat::d3dSetState(*dev, plat::D3DState::AlphaBlend, 1);
    plat::d3dDrawLit(*dev, plat::D3DPrimitive::TriangleList, blended.data(), int(blended.size()));
    plat::d3dEndScene(*dev);
  }
};

// Argument: the threads a draw may use (0: as many as the program takes).
void BM_D3DTexturedScene(benchmark::State& state) {
  Scene scene;
  plat::d3dSetRasterThreads(int(state.range(0)));
  uint64_t before = plat::d3dPixelsDrawn(*scene.dev);
  for (auto _ : state) scene.frame();
  state.counters["pixels/s"] =
      benchmark::Counter(double(plat::d3dPixelsDrawn(*scene.dev) - before), benchmark::Counter::kIsRate);
  plat::d3dSetRasterThreads(0);
}

void BM_MemcpyFrame(benchmark::State& state) {
  std::vector<uint8_t> a(kFrameBytes, 1), b(kFrameBytes);
  for (auto _ : state) {
    std::memcpy(b.data(), a.data(), kFrameBytes);
    benchmark::ClobberMemory();
  }
}

}  // namespace

BENCHMARK(BM_D3DTexturedScene)->ArgName("threads")->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_D3DTexturedScene)->ArgName("threads")->Arg(0)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemcpyFrame);

int main(int argc, char** argv) {
  using benchkit::Want;
  bool mesa;
  {
    Scene scene;
    mesa = benchkit::registerMesaBenchmark("BM_MesaScene", benchkit::recordFrame([&] { scene.frame(); }));
  }
  static const benchkit::Ratio ratios[] = {
      {"BM_D3DTexturedScene/threads:1/real_time", "BM_MesaScene/real_time", Want::AtMostTimes, 1},
      {"BM_D3DTexturedScene/threads:1/real_time", "BM_MesaScene/softpipe", Want::AtMostTimes, 0},
      {"BM_D3DTexturedScene/threads:0/real_time", "BM_MemcpyFrame", Want::AtMostTimes, 130},
  };
  static const benchkit::ChildRun softpipe[] = {
      {"BM_MesaScene/real_time", "GALLIUM_DRIVER=softpipe", "BM_MesaScene/softpipe"}};
  return benchkit::runWithRatios(argc, argv, ratios, std::size(ratios), softpipe, mesa ? std::size(softpipe) : 0);
}
