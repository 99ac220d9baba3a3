// The 3D pass over a room-sized scene on a 640x480 5-6-5 back buffer from the start
// view: a room model of about 4000 textured triangles (a tenth translucent) lit with
// distance fade, 64 billboard quads and 32 screen sprites, in frames and triangles
// per second; on 1, 2, 4 and 8 threads against Mesa's software rasterizer drawing the
// frame's triangles on as many (llvmpipe; softpipe besides, for information), and as the
// program draws it (its worker threads) against one thread and against llvmpipe on
// every processor, in wall-clock time with the whole process's processor time beside it
// against one thread's; and the processor time of a one-thread room while every
// processor draws one, which is what this machine charges for them all busy at once.
#include <benchmark/benchmark.h>

#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "kyr4_1/display/dgl.h"
#include "kyr4_1/display/lgt.h"
#include "kyr4_1/display/mdl.h"
#include "kyr4_1/display/mdldraw.h"
#include "kyr4_1/display/rdr.h"
#include "kyr4_1/display/rdrpass.h"
#include "bench/benchkit.h"
#include "bench/mesascene.h"
#include "kyr4_1/display/tex.h"
#include "platform/d3d.h"
#include "platform/d3draster.h"
#include "platform/testing.h"
#include "tools/writers/cxfwriter.h"
#include "tools/writers/imgwriter.h"

namespace {

using namespace kyr;

// A floor of 32 x 32 quads and four walls of 32 x 8 (4096 triangles) in a room 6 units
// wide; every tenth face translucent.
CxfWSpec room() {
  CxfWSpec s;
  s.names = {"room.bmp"};
  CxfWNode n;
  n.materials = {{230, 220, 200, 255, 0}, {200, 220, 255, 128, 0}};
  n.normals = {0, 1, 0, 0, 0, -1, 0, 0, 1, 1, 0, 0, -1, 0, 0};
  n.coords = {0, 0, 1, 0, 1, 1, 0, 1};
  const float step = 6.0f / 32;
  auto quad = [&](float x, float y, float z, float dx[3], float dy[3], int normal) {
    int base = int(n.vertices.size() / 3);
    for (int k = 0; k < 4; k++) {
      float a = k == 1 || k == 2 ? 1.0f : 0.0f, b = k >= 2 ? 1.0f : 0.0f;
      n.vertices.insert(n.vertices.end(), {x + a * dx[0] + b * dy[0], y + a * dx[1] + b * dy[1], z + a * dx[2] + b * dy[2]});
    }
    CxfWFace f;
    f.corners = 4;
    for (int k = 0; k < 4; k++) f.vertex[k] = base + k, f.normal[k] = normal;
    f.material = n.faces.size() % 10 == 9 ? 1 : 0;
    f.texture = 0, f.coordBlock = 0;
    n.faces.push_back(f);
  };
  float right[3] = {step, 0, 0}, back[3] = {0, 0, -step}, up[3] = {0, step, 0}, fwd[3] = {0, 0, step};
  for (int i = 0; i < 32; i++)
    for (int j = 0; j < 32; j++) quad(-3 + step * float(i), 0, 3 - step * float(j), right, back, 0);
  for (int i = 0; i < 32; i++)
    for (int j = 0; j < 8; j++) {
      float a = -3 + step * float(i), h = step * float(j);
      quad(a, h + step, 3, right, up, 1);  // the far walls and the near ones
      quad(a, h + step, -3, right, up, 2);
      quad(3, h + step, a, fwd, up, 3);
      quad(-3, h + step, a, fwd, up, 4);
    }
  s.roots = {n};
  return s;
}

uint64_t gTriangles;
void countDraw(const rdr::DrawCall& c) { gTriangles += uint64_t(c.indices / 3); }

// The room, its billboards and sprites, lit, from the start view.
struct Room {
  plat::Sandbox sb;
  bool ok = false;
  Room() {
    std::vector<uint8_t> px(64 * 64 * 3);
    for (size_t i = 0; i < px.size(); i++) px[i] = uint8_t(i * 7 + (i >> 6));
    std::vector<uint8_t> bmp = BMPwrite24(64, 64, px), model = CXFWbuild(room());
    plat::writeHostFile(sb.driveC() + "/room.bmp", std::string(bmp.begin(), bmp.end()));
    plat::writeHostFile(sb.driveC() + "/room.cxf", std::string(model.begin(), model.end()));
    plat::ddSetDisplayFormat(plat::kRgb565);
    plat::d3dResetDevices();
    rdr::rdrSettings.boardNo = 1, rdr::rdrSettings.alphaMode = 2;
    // The room brings no system texture for untextured draws, and none is looked for.
    rdr::rdrSettings.systemTexture = 0;
    if (!rdr::RDRinitDisplay(plat::Hwnd::None, 640, 480, dgl::DGL_FULLSCREEN | dgl::DGL_3DDEVICE) ||
        !mdl::MDLload(1, "C:\\room.cxf") || !tex::TEXloadPath(1, "C:\\room.bmp", 0))
      return;
    rdr::RDRsetFov(0.25f);
    lgt::LGTsetDefault();
    const mtx::Vec3 dir = {0.3f, -0.5f, 0.3f}, point = {0, 1, 0}, angles = {0.5235988f, 0.7853982f, 0};
    lgt::LGTset(nullptr, &dir, &point, nullptr);
    mtx::Matrix4 turn;
    mtx::MTXrotateXYZ(&turn, angles);
    mtx::Vec3 eye;
    mtx::MTXtransformPoint(&eye, {0, 0, -20}, turn);
    rdr::RDRsetView(eye, angles);
    ok = true;
  }
  ~Room() {
    mdl::MDLfree(-1);
    rdr::RDRreleaseDevice();
  }
  void frame() {
    rdr::RDRclearList();
    rdr::RenderRecord* r = rdr::RDRnewRecord();
    r->flags = 10 | mdl::MF_DISTANCE_FADE | mdl::MF_BLEND, r->cel = 1, r->word52 = 1 | 1 << 16;
    r->size[0] = r->size[1] = r->size[2] = 1;
    mdl::mdlRoomFade[1] = 255;
    rdr::RDRaddRecord(r);
    for (int i = 0; i < 96; i++) {
      r = rdr::RDRnewRecord();
      bool billboard = i < 64;
      r->flags = (billboard ? 5 : 2) | rdr::RF_TEXTURED | rdr::RF_COORDS | (i % 3 == 0 ? rdr::RF_BLEND : 0);
      r->texture = 1;
      if (billboard) {
        float x = float(i % 8) * 0.7f - 2.5f, z = float(i / 8) * 0.7f - 2.5f;
        r->pos[0] = x, r->pos[1] = 0.5f, r->pos[2] = z, r->size[0] = r->size[1] = 0.4f;
      } else {
        r->pos[0] = float(i - 64) * 19 + 10, r->pos[1] = 440, r->pos[2] = 0.5f, r->size[0] = r->size[1] = 16;
      }
      for (uint32_t& c : r->color) c = 0xC0FFFFFF;
      rdr::RDRaddRecord(r);
    }
    rdr::RDRdrawFrame();
  }
};

// Argument: the threads a draw may use (0: as many as the program takes).
void BM_ModelScene(benchmark::State& state) {
  Room scene;
  if (!scene.ok) {
    state.SkipWithError("no 3D device or model");
    return;
  }
  plat::d3dSetRasterThreads(int(state.range(0)));
  rdr::RDRsetDrawLog(countDraw);
  uint64_t frames = 0;
  gTriangles = 0;
  for (auto _ : state) {
    scene.frame();
    frames++;
  }
  state.counters["frames/s"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
  state.counters["triangles/s"] = benchmark::Counter(double(gTriangles), benchmark::Counter::kIsRate);
  rdr::RDRsetDrawLog(nullptr);
  plat::d3dSetRasterThreads(0);
}

// One thread's room while every other processor draws it too, each in a process of its
// own: the machine's own price for a frame's work spread over all its processors.
void BM_ModelCrowded(benchmark::State& state) {
  Room scene;
  if (!scene.ok) {
    state.SkipWithError("no 3D device or model");
    return;
  }
  benchkit::runCrowded(state, [&] { scene.frame(); });
}

}  // namespace

BENCHMARK(BM_ModelCrowded)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ModelScene)
    ->ArgName("threads")
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->Arg(0)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  using benchkit::Want;
  bool withMesa = false;
  {
    Room scene;
    if (scene.ok) withMesa = benchkit::registerMesaBenchmark("BM_MesaScene", benchkit::recordFrame([&] { scene.frame(); }));
  }
  // Names outlive the ratios that point at them, and stay where they are as more come.
  static std::deque<std::string> names;
  auto keep = [](std::string s) {
    names.push_back(std::move(s));
    return names.back().c_str();
  };
  auto name = [&](int threads, bool cpu = false) {
    return keep("BM_ModelScene/threads:" + std::to_string(threads) + "/process_time/real_time" + (cpu ? "#cpu" : ""));
  };
  auto mesa = [&](int threads, bool cpu = false) {
    return keep(threads == 1 ? std::string("BM_MesaScene/process_time/real_time") + (cpu ? "#cpu" : "")
                             : "BM_MesaScene/threads:" + std::to_string(threads) + (cpu ? "#cpu" : ""));
  };
  std::vector<benchkit::Ratio> ratios = {
      {name(1), mesa(1), Want::AtMostTimes, 1},
      {name(1), "BM_MesaScene/softpipe", Want::AtMostTimes, 0},
  };
  // The room on 2, 4 and 8 threads and as drawn (as many as it takes, up to every
  // processor) against llvmpipe on as many (every processor for as drawn), each with its
  // processor time against one thread's beside it; llvmpipe's own processor time
  // against its one thread's.
  for (int threads : {2, 4, 8, 0}) {
    const char* anchor = threads ? mesa(threads) : "BM_MesaScene/all_threads";
    ratios.push_back({name(threads), anchor, Want::AtMostTimes, threads ? 0.0 : 1.0});
    ratios.push_back({name(threads, true), name(1, true), Want::AtMostTimes, threads ? 0.0 : 1.3});
    ratios.push_back({threads ? mesa(threads, true) : "BM_MesaScene/all_threads#cpu", mesa(1, true), Want::AtMostTimes, 0});
  }
  ratios.push_back({name(0), name(1), Want::AtMostTimes, 1});
  // What the machine charges a one-thread room with every processor busy, and as drawn's
  // processor time against that.
  ratios.push_back({"BM_ModelCrowded/real_time#cpu", name(1, true), Want::AtMostTimes, 0});
  ratios.push_back({name(0, true), "BM_ModelCrowded/real_time#cpu", Want::AtMostTimes, 1.3});
  static const benchkit::ChildRun children[] = {
      {"BM_MesaScene/process_time/real_time", "GALLIUM_DRIVER=softpipe", "BM_MesaScene/softpipe"},
      {"BM_MesaScene/process_time/real_time", "LP_NUM_THREADS=2", "BM_MesaScene/threads:2"},
      {"BM_MesaScene/process_time/real_time", "LP_NUM_THREADS=4", "BM_MesaScene/threads:4"},
      {"BM_MesaScene/process_time/real_time", "LP_NUM_THREADS=8", "BM_MesaScene/threads:8"},
      {"BM_MesaScene/process_time/real_time", benchkit::mesaAllThreads(), "BM_MesaScene/all_threads"}};
  return benchkit::runWithRatios(argc, argv, ratios.data(), ratios.size(), children, withMesa ? std::size(children) : 0);
}
