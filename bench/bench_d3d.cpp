// The software 3D device on a 640x480 5-6-5 back buffer: a scene of a few thousand
// lit, textured, z-tested triangles, a quarter of them blended, in pixels per second;
// also cut finer (each quad into 2x2, 4x4, 8x8: the same pixels in 4 to 64 times the
// triangles) and on 1, 2, 4 and 8 threads and as the program draws it (as many as it
// takes); against Mesa's software rasterizer drawing the same triangles on one thread
// and on every processor (llvmpipe; softpipe besides, for information), and against a
// memcpy of the frame. The 3D ones in wall-clock time, with the whole process's
// processor time beside it; and the processor time of a one-thread frame while every
// processor draws one, which is what this machine charges for them all busy at once.
// Also how soon the threads of a shared draw are at work after it hands them its job.
#include <benchmark/benchmark.h>

#include <time.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bench/benchkit.h"
#include "bench/mesascene.h"
#include "platform/d3d.h"
#include "platform/d3draster.h"
#include "platform/d3dworkers.h"
#include "platform/testing.h"

namespace {

constexpr size_t kFrameBytes = 640 * 480 * 2;

struct Scene {
  plat::Sandbox sb;
  plat::DDSurfaceRef target, z, texSurface;
  plat::D3DDeviceRef dev;
  std::vector<plat::D3DLVertex> opaque, blended;
  explicit Scene(int cut = 1) {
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
    // A grid of 40 x 30 quads (2400 triangles) on a slanted floor, and 600 more blended,
    // each quad cut into cut x cut smaller ones across the same square.
    const float f = 1.0f / float(cut);
    for (int gy = 0; gy < 30; gy++)
      for (int gx = 0; gx < 40; gx++) {
        auto& out = (gx % 4 == 0) ? blended : opaque;
        uint32_t col = (gx % 4 == 0) ? 0x80FFFFFFu : 0xFFFFFFFFu;
        for (int sy = 0; sy < cut; sy++)
          for (int sx = 0; sx < cut; sx++) {
            float x0 = float(gx) - 20 + float(sx) * f, y0 = float(gy) - 15 + float(sy) * f;
            float zz = 30 + float(gy) * 0.5f;
            float u0 = float(sx) * f, u1 = u0 + f, v1 = 1 - float(sy) * f, v0 = v1 - f;
            plat::D3DLVertex q[4] = {{x0, y0 + f, zz, 0, col, 0, u0, v0}, {x0 + f, y0 + f, zz, 0, col, 0, u1, v0},
                                     {x0, y0, zz, 0, col, 0, u0, v1}, {x0 + f, y0, zz, 0, col, 0, u1, v1}};
            for (int k : {0, 1, 2, 3, 2, 1}) out.push_back(q[k]);
          }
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

// Arguments: the cut, and the threads a draw may use (0: as many as the program takes).
void BM_D3DTexturedScene(benchmark::State& state) {
  Scene scene(int(state.range(0)));
  plat::d3dSetRasterThreads(int(state.range(1)));
  uint64_t before = plat::d3dPixelsDrawn(*scene.dev);
  for (auto _ : state) scene.frame();
  state.counters["pixels/s"] =
      benchmark::Counter(double(plat::d3dPixelsDrawn(*scene.dev) - before), benchmark::Counter::kIsRate);
  plat::d3dSetRasterThreads(0);
}

// One thread's frame while every other processor draws it too, each in a process of its
// own: the machine's own price for a frame's work spread over all its processors.
void BM_D3DCrowdedScene(benchmark::State& state) {
  Scene scene(int(state.range(0)));
  benchkit::runCrowded(state, [&] { scene.frame(); });
}

void BM_MemcpyFrame(benchmark::State& state) {
  std::vector<uint8_t> a(kFrameBytes, 1), b(kFrameBytes);
  for (auto _ : state) {
    std::memcpy(b.data(), a.data(), kFrameBytes);
    benchmark::ClobberMemory();
  }
}

// The hand-off of a job to the threads of a shared draw after a frame's pause, as a
// game's frames come: the time from the call until the last of them is at work, while
// the caller does a part of its own meanwhile (the others' parts are only to say they
// came).
void BM_WorkersHandOff(benchmark::State& state) {
  const int n = int(state.range(0));
  auto now = [] {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
  };
  constexpr int64_t kOwnPart = 500000;  // ns
  for (auto _ : state) {
    const timespec pause = {0, 2000000};  // the workers asleep again
    nanosleep(&pause, nullptr);
    std::atomic<int64_t> last{0};
    const int64_t start = now();
    plat::d3dWorkersRun(n, [&](int self) {
      const int64_t at = now() - start;
      if (self) {
        for (int64_t seen = last.load(); at > seen && !last.compare_exchange_weak(seen, at);) {
        }
        return;
      }
      while (now() - start < kOwnPart) {
      }
    });
    state.SetIterationTime(double(last.load()) * 1e-9);
  }
}

}  // namespace

// A set number of hand-offs: each waits out its pause besides the time it counts.
BENCHMARK(BM_WorkersHandOff)
    ->ArgName("threads")
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->Arg(15)
    ->Iterations(400)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_D3DTexturedScene)
    ->ArgNames({"cut", "threads"})
    ->ArgsProduct({{1, 2, 4, 8}, {1, 2, 4, 8, 0}})
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_D3DCrowdedScene)->ArgName("cut")->Arg(1)->Arg(2)->Arg(4)->Arg(8)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemcpyFrame);

int main(int argc, char** argv) {
  using benchkit::Want;
  bool mesa;
  {
    Scene scene;
    mesa = benchkit::registerMesaBenchmark("BM_MesaScene", benchkit::recordFrame([&] { scene.frame(); }));
  }
  // Names outlive the ratios that point at them, and stay where they are as more come.
  static std::deque<std::string> names;
  auto keep = [](std::string s) {
    names.push_back(std::move(s));
    return names.back().c_str();
  };
  auto name = [&](int cut, int threads, bool cpu = false) {
    return keep("BM_D3DTexturedScene/cut:" + std::to_string(cut) + "/threads:" + std::to_string(threads) +
                "/process_time/real_time" + (cpu ? "#cpu" : ""));
  };
  std::vector<benchkit::Ratio> ratios = {
      {name(1, 1), "BM_MesaScene/process_time/real_time", Want::AtMostTimes, 1},
      {name(1, 1), "BM_MesaScene/softpipe", Want::AtMostTimes, 0},
      {name(1, 0), "BM_MesaScene/all_threads", Want::AtMostTimes, 1},
      // llvmpipe's own processor time on every processor against one.
      {"BM_MesaScene/all_threads#cpu", "BM_MesaScene/process_time/real_time#cpu", Want::AtMostTimes, 0},
      {name(1, 0), "BM_MemcpyFrame", Want::AtMostTimes, 130},
  };
  auto crowded = [&](int cut) { return keep("BM_D3DCrowdedScene/cut:" + std::to_string(cut) + "/real_time#cpu"); };
  // Each count of threads against one thread, in the same cut, with its processor time
  // against one thread's beside it: as drawn never slower, nor more than 1.3 times its
  // processor time; eight threads three times as fast.
  // Beside them what the machine itself charges a one-thread frame with every
  // processor busy, and as drawn's processor time against that.
  for (int cut : {1, 2, 4, 8}) {
    for (int threads : {2, 4, 8}) {
      ratios.push_back({name(cut, threads), name(cut, 1), Want::AtLeastSpeed, cut == 1 && threads == 8 ? 3.0 : 0});
      ratios.push_back({name(cut, threads, true), name(cut, 1, true), Want::AtMostTimes, 0});
    }
    ratios.push_back({name(cut, 0), name(cut, 1), Want::AtMostTimes, 1});
    ratios.push_back({name(cut, 0, true), name(cut, 1, true), Want::AtMostTimes, 1.3});
    ratios.push_back({crowded(cut), name(cut, 1, true), Want::AtMostTimes, 0});
    ratios.push_back({name(cut, 0, true), crowded(cut), Want::AtMostTimes, 1.3});
  }
  // The last of 3, 7 and 14 workers at work against a single one: of 3 at most four
  // times as late.
  for (int threads : {4, 8, 15})
    ratios.push_back({keep("BM_WorkersHandOff/threads:" + std::to_string(threads) + "/iterations:400/manual_time"),
                      "BM_WorkersHandOff/threads:2/iterations:400/manual_time", Want::AtMostTimes, threads == 4 ? 4.0 : 0});
  static const benchkit::ChildRun children[] = {
      {"BM_MesaScene/process_time/real_time", "GALLIUM_DRIVER=softpipe", "BM_MesaScene/softpipe"},
      {"BM_MesaScene/process_time/real_time", benchkit::mesaAllThreads(), "BM_MesaScene/all_threads"}};
  return benchkit::runWithRatios(argc, argv, ratios.data(), ratios.size(), children, mesa ? std::size(children) : 0);
}
