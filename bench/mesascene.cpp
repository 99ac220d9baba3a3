/*
 * Records the triangles the 3D device rasterizes in one frame and replays them through OSMesa as a
 * benchmark. recordFrame installs an observer that copies each draw's state, vertices and decoded
 * textures into a RecordedFrame. registerMesaBenchmark then hands that frame to a benchmark that
 * uploads the textures once and draws the whole list per iteration. Recording goes through two
 * file-wide variables, so only one can run at a time. Without GP25_HAVE_OSMESA recording still
 * works, but registration only prints a notice and returns false.
 */
#include "bench/mesascene.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "platform/d3d.h"
#include "platform/d3draster.h"
#include "platform/lebytes.h"

#ifdef GP25_HAVE_OSMESA
#include <GL/gl.h>
#include <GL/osmesa.h>
#endif

namespace benchkit {

namespace {

// One texture as 8-bit RGBA, its colour-keyed texels clear.
struct Texture {
  int w = 0, h = 0;
  std::vector<uint8_t> rgba;
};
Texture decodeTexture(const plat::DDSurface& s) {
  Texture t;
  t.w = s.width, t.h = s.height;
  for (int y = 0; y < s.height; y++)
    for (int x = 0; x < s.width; x++) {
      const uint8_t* row = s.pixels.data() + size_t(y) * size_t(s.pitch);
      uint32_t raw = s.format.palettized ? row[x] : LEget16(row + 2 * x);
      uint8_t r, g, b, a = 255;
      if (s.format.palettized) {
        plat::PaletteEntry e = s.palette ? s.palette->entries[raw] : plat::PaletteEntry{};
        r = e.red, g = e.green, b = e.blue;
      } else {
        r = plat::ddChannel8(raw, s.format.red), g = plat::ddChannel8(raw, s.format.green);
        b = plat::ddChannel8(raw, s.format.blue);
        if (s.format.alpha) a = plat::ddChannel8(raw, s.format.alpha);
      }
      // The key is compared with the raw texel, before conversion, so another palette index of the
      // same colour stays opaque.
      if (s.keyed && raw == s.key) a = 0;
      t.rgba.insert(t.rgba.end(), {r, g, b, a});
    }
  return t;
}

}  // namespace

// A draw call: its state and its vertices ready for vertex arrays.
struct RecordedDraw {
  // Replay never follows the texture pointer in this copy; it uses the index below.
  plat::D3DRasterState st;
  int texture = -1;  // index into the frame's textures
  std::vector<float> pos, uv;  // x*w, y*w, z*w, w; u, v
  std::vector<uint8_t> color;  // r, g, b, a
};
struct RecordedFrame {
  std::vector<Texture> textures;
  std::vector<RecordedDraw> draws;
};

namespace {
// Set only while recordFrame runs; observe relies on it being non-null.
RecordedFrame* gRecording = nullptr;
// Each surface is decoded once, at its first draw in the recording. The indices belong to one
// frame's textures, hence the clearing before each recording.
std::map<const plat::DDSurface*, int> gTextureIndex;

void observe(const plat::D3DRasterState& st, const plat::D3DScreenVertex* v, size_t triangles) {
  RecordedDraw d;
  d.st = st;
  if (st.texture) {
    auto it = gTextureIndex.find(st.texture);
    if (it == gTextureIndex.end()) {
      it = gTextureIndex.emplace(st.texture, int(gRecording->textures.size())).first;
      gRecording->textures.push_back(decodeTexture(*st.texture));
    }
    d.texture = it->second;
  }
  for (size_t i = 0; i < triangles; i++) {
    const plat::D3DScreenVertex* t = v + 3 * i;
    // Culled as the device culls them (clockwise on the screen is a positive area).
    double area = double(t[1].x - t[0].x) * double(t[2].y - t[0].y) - double(t[2].x - t[0].x) * double(t[1].y - t[0].y);
    // With y down, (0,0), (10,0), (0,10) gives 10*10 - 0*0 = 100, clockwise, and is dropped under
    // D3DCULL_CW. Zero-area triangles are kept. Culling here means replay needs no OpenGL culling.
    if ((st.cull == plat::D3DCULL_CCW && area < 0) || (st.cull == plat::D3DCULL_CW && area > 0)) continue;
    for (int k = 0; k < 3; k++) {
      const plat::D3DScreenVertex& p = t[k];
      // Positions are multiplied by w so that OpenGL's division restores the screen position while
      // w still drives perspective-correct interpolation: x 99.5 with rhw 0.25 gives w 4 and
      // stores 400, which divides back to 100.
      float w = 1.0f / p.rhw;
      // The device samples pixels at their corners, OpenGL at their centres.
      d.pos.insert(d.pos.end(), {(p.x + 0.5f) * w, (p.y + 0.5f) * w, p.z * w, w});
      d.uv.insert(d.uv.end(), {p.u, p.v});
      d.color.insert(d.color.end(), {uint8_t(p.c[0]), uint8_t(p.c[1]), uint8_t(p.c[2]), uint8_t(p.c[3])});
    }
  }
  gRecording->draws.push_back(std::move(d));
}

}  // namespace

std::shared_ptr<RecordedFrame> recordFrame(const std::function<void()>& frame) {
  auto f = std::make_shared<RecordedFrame>();
  gRecording = f.get();
  gTextureIndex.clear();
  plat::d3dSetRasterObserver(observe);
  frame();
  plat::d3dSetRasterObserver(nullptr);
  gRecording = nullptr;
  return f;
}

#ifdef GP25_HAVE_OSMESA

namespace {

GLenum blendFactor(uint32_t f) {
  switch (f) {
    case plat::D3DBLEND_ZERO: return GL_ZERO;
    case plat::D3DBLEND_SRCALPHA: return GL_SRC_ALPHA;
    case plat::D3DBLEND_INVSRCALPHA: return GL_ONE_MINUS_SRC_ALPHA;
    default: return GL_ONE;
  }
}

void drawFrame(const RecordedFrame& f, const std::vector<GLuint>& names) {
  glClear(GL_DEPTH_BUFFER_BIT);
  // OpenGL state outlasts a draw, so each setting is made in both directions, or a draw would
  // inherit the previous one's.
  for (const RecordedDraw& d : f.draws) {
    const plat::D3DRasterState& st = d.st;
    if (d.texture >= 0) {
      glEnable(GL_TEXTURE_2D);
      glBindTexture(GL_TEXTURE_2D, names[size_t(d.texture)]);
      GLint filter = st.linear ? GL_LINEAR : GL_NEAREST;
      // The filter belongs to the texture object, and draws sharing a texture may differ in it.
      // The minifying filter must not be a mipmapped one, as only level 0 is uploaded.
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    } else {
      glDisable(GL_TEXTURE_2D);
    }
    if (d.texture >= 0 && st.colorKey) {
      glEnable(GL_ALPHA_TEST);
      glAlphaFunc(GL_GREATER, 0);
    } else {
      glDisable(GL_ALPHA_TEST);
    }
    if (st.blend) {
      glEnable(GL_BLEND);
      glBlendFunc(blendFactor(st.srcBlend), blendFactor(st.destBlend));
    } else {
      glDisable(GL_BLEND);
    }
    // OpenGL writes depth only while the depth test is enabled, so a draw that writes without
    // testing keeps it on with GL_ALWAYS.
    if (st.zbuffer && (st.zTest || st.zWrite)) {
      glEnable(GL_DEPTH_TEST);
      glDepthFunc(st.zTest ? GL_LEQUAL : GL_ALWAYS);
      glDepthMask(st.zWrite ? GL_TRUE : GL_FALSE);
    } else {
      glDisable(GL_DEPTH_TEST);
    }
    glShadeModel(st.flat ? GL_FLAT : GL_SMOOTH);
    glVertexPointer(4, GL_FLOAT, 0, d.pos.data());
    glTexCoordPointer(2, GL_FLOAT, 0, d.uv.data());
    glColorPointer(4, GL_UNSIGNED_BYTE, 0, d.color.data());
    // Four floats make a vertex: two triangles hold 24 floats, so the count is 6.
    glDrawArrays(GL_TRIANGLES, 0, GLsizei(d.pos.size() / 4));
  }
  // Waits until the drawing is done, so that an iteration's time includes it.
  glFinish();
}

void BM_Mesa(benchmark::State& state, std::shared_ptr<RecordedFrame> f) {
  setenv("LP_NUM_THREADS", "1", 0);  // unless a child run was given another count
  std::vector<uint16_t> buffer(640 * 480);
  // 16 bits of depth, no stencil or accumulation buffer. Mesa draws straight into buffer, which
  // must outlive the context.
  OSMesaContext ctx = OSMesaCreateContextExt(OSMESA_RGB_565, 16, 0, 0, nullptr);
  if (!ctx || !OSMesaMakeCurrent(ctx, buffer.data(), GL_UNSIGNED_SHORT_5_6_5, 640, 480)) {
    state.SkipWithError("no OSMesa context");
    return;
  }
  glViewport(0, 0, 640, 480);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  // Screen pixels, y down; depth 0..1 as the device's.
  glOrtho(0, 640, 480, 0, 0, -1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  glEnableClientState(GL_COLOR_ARRAY);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  glClearDepth(1.0);
  std::vector<GLuint> names(f->textures.size());
  if (!names.empty()) glGenTextures(GLsizei(names.size()), names.data());
  for (size_t i = 0; i < names.size(); i++) {
    glBindTexture(GL_TEXTURE_2D, names[i]);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    const Texture& t = f->textures[i];
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, t.w, t.h, 0, GL_RGBA, GL_UNSIGNED_BYTE, t.rgba.data());
  }
  // One untimed frame first, so that work done only on first use stays out of the measurement.
  drawFrame(*f, names);
  for (auto _ : state) drawFrame(*f, names);
  if (!names.empty()) glDeleteTextures(GLsizei(names.size()), names.data());
  OSMesaDestroyContext(ctx);
}

}  // namespace

// Call before the benchmarks are run. The registered benchmark holds the shared pointer, keeping
// the recording alive until then. Real time puts /real_time at the end of the reported name, which
// the recorder looks for and ratios must spell out.
bool registerMesaBenchmark(const char* name, const std::shared_ptr<RecordedFrame>& frame) {
  // Wall-clock time: Mesa rasterizes on threads of its own (their processor time is
  // the whole process's).
  benchmark::RegisterBenchmark(name, BM_Mesa, frame)->MeasureProcessCPUTime()->UseRealTime()->Unit(benchmark::kMillisecond);
  return true;
}

#else

// With no benchmark registered, runWithRatios finds no time under this name and skips the ratios
// that use it.
bool registerMesaBenchmark(const char* name, const std::shared_ptr<RecordedFrame>&) {
  std::printf("%s: built without OSMesa (libosmesa6-dev), no Mesa anchor\n", name);
  return false;
}

#endif

// The string is static so the returned pointer stays valid, as ChildRun keeps only pointers. Eight
// processors give LP_NUM_THREADS=8; an unknown count, reported as 0, becomes 1.
const char* mesaAllThreads() {
  static const std::string env = "LP_NUM_THREADS=" + std::to_string(std::max(1u, std::thread::hardware_concurrency()));
  return env.c_str();
}

}  // namespace benchkit
