#include "fernel2/gfx/bltcube.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <system_error>
#include <thread>

#include "engine/fld.h"
#include "fernel2/gfx/dgl.h"
#include "fernel2/gfx/scr.h"
#include "platform/debug.h"

plat::PaletteEntry bltPalette[256];
uint8_t bltCube[BLT_CUBE_SIZE];
uint8_t bltLevel[64][256];
uint8_t bltMixAdd[BLT_MIX_SIZE];
uint8_t bltMixAddHalf[BLT_MIX_SIZE];
uint8_t bltMixAddQuarter[BLT_MIX_SIZE];
uint8_t bltMixAverage[BLT_MIX_SIZE];
uint8_t bltMixAverageAdd[BLT_MIX_SIZE];
uint32_t bltLuma[256];
uint32_t bltEnabled = 1;
uint32_t bltMapped = 1;
uint32_t bltCubeBusy;
void (*bltCubeWorkerHook)();
bool bltCubeNoThread;

// One build: the palettes it was asked with and the tables it makes, all its own, so
// the worker never touches what the main thread reads.
struct BltCubeJob {
  char path[24];
  plat::PaletteEntry palette[256], current[256];
  uint8_t cube[BLT_CUBE_SIZE];
  BltMixTables mix;
  std::atomic<bool> done{false};
};

namespace {

std::unique_ptr<BltCubeJob> gJob;
// A program that ends without the shutdown poll still waits for its worker (its
// build is then dropped) rather than being ended by a running thread's destructor.
struct Worker {
  std::thread thread;
  ~Worker() {
    if (thread.joinable()) thread.join();
  }
} gWorker;
// The work surface's one character: the whole surface, then the end record.
int32_t gWorkRects[8];

uint32_t sat(uint32_t x) { return x > 255 ? 31 : x >> 3; }

void applyMix(const BltMixTables& t) {
  std::memcpy(bltMixAdd, t.add, BLT_MIX_SIZE);
  std::memcpy(bltMixAddHalf, t.addHalf, BLT_MIX_SIZE);
  std::memcpy(bltMixAddQuarter, t.addQuarter, BLT_MIX_SIZE);
  std::memcpy(bltMixAverage, t.average, BLT_MIX_SIZE);
  std::memcpy(bltMixAverageAdd, t.averageAdd, BLT_MIX_SIZE);
  std::memcpy(bltLuma, t.luma, sizeof bltLuma);
}

// A finished build, on the main thread: its cache file, then its tables.
void finish() {
  BltCubeJob& job = *gJob;
  // A failed write is only logged (by the writer): the cube is built again next run.
  FLDwriteFile(job.path, job.cube, BLT_CUBE_SIZE);
  std::memcpy(bltCube, job.cube, BLT_CUBE_SIZE);
  applyMix(job.mix);
  gJob.reset();
  bltCubeBusy = 0;
}

}  // namespace

void bltCubeThread(BltCubeJob* job) {
  if (bltCubeWorkerHook) bltCubeWorkerHook();
  bltBuildCube(job->palette, job->cube);
  bltBuildMixTables(job->palette, job->cube, job->current, &job->mix);
  job->done.store(true, std::memory_order_release);
}

void bltBuildCube(const plat::PaletteEntry* pal, uint8_t* cube) {
  for (int32_t r5 = 0; r5 < 32; r5++)
    for (int32_t g5 = 0; g5 < 32; g5++)
      for (int32_t b5 = 0; b5 < 32; b5++) {
        int32_t R = 8 * r5, G = 8 * g5, B = 8 * b5;
        int32_t wR = R > 2 * G && R > B ? 3 : 1;
        int32_t wG = G > 2 * R && G > B ? 3 : 1;
        int32_t wB = B > 2 * G && B > R ? 3 : 1;
        uint32_t best = 0xFFFFFFFF;
        int winner = BLT_FIRST;
        for (int e = BLT_FIRST; e <= BLT_LAST; e++) {
          // A component below the target costs twice one above it.
          auto term = [](int32_t d) { return uint32_t(d * d) * (d < 0 ? 2u : 1u); };
          uint32_t dist = term((pal[e].red - R) * wR) + term((pal[e].green - G) * wG) + term((pal[e].blue - B) * wB);
          if (dist < best) {
            best = dist;
            winner = e;
          }
        }
        cube[r5 * 1024 + g5 * 32 + b5] = uint8_t(winner);
      }
}

void bltBuildMixTables(const plat::PaletteEntry* pal, const uint8_t* cube, const plat::PaletteEntry* cur,
                       BltMixTables* out) {
  for (int i = 0; i < 256; i++)
    out->luma[i] = ((77u * cur[i].red + 151u * cur[i].green + 28u * cur[i].blue) / 255u) / 32u;
  std::memset(out->add, 0, sizeof out->add);
  std::memset(out->addHalf, 0, sizeof out->addHalf);
  std::memset(out->addQuarter, 0, sizeof out->addQuarter);
  std::memset(out->average, 0, sizeof out->average);
  std::memset(out->averageAdd, 0, sizeof out->averageAdd);
  auto at = [cube](uint32_t r5, uint32_t g5, uint32_t b5) { return cube[r5 * 1024 + g5 * 32 + b5]; };
  for (int a = BLT_FIRST; a <= BLT_LAST; a++)
    for (int b = BLT_FIRST; b <= BLT_LAST; b++) {
      const plat::PaletteEntry &A = pal[a], &B = pal[b];
      int i = a * 256 + b;
      out->add[i] = at(sat(B.red + A.red), sat(B.green + A.green), sat(B.blue + A.blue));
      out->addHalf[i] = at(sat(B.red + (A.red >> 1)), sat(B.green + (A.green >> 1)), sat(B.blue + (A.blue >> 1)));
      out->addQuarter[i] = at(sat(B.red + (A.red >> 2)), sat(B.green + (A.green >> 2)), sat(B.blue + (A.blue >> 2)));
      out->average[i] = at((A.red + B.red) >> 4, (A.green + B.green) >> 4, (A.blue + B.blue) >> 4);
      auto avgAdd = [](uint32_t x, uint32_t y) { return sat((x + y) * 50 / 100 + (x >> 1)); };
      out->averageAdd[i] = at(avgAdd(A.red, B.red), avgAdd(A.green, B.green), avgAdd(A.blue, B.blue));
    }
}

void bltMakeCube() { bltBuildCube(bltPalette, bltCube); }

void bltMakeMixTables() {
  static BltMixTables built;
  bltBuildMixTables(bltPalette, bltCube, scrCurPal, &built);
  applyMix(built);
}

void bltSetup() {
  DGLgetPalette(0, 256, bltPalette);
  int32_t w = DGLscreenWidth(), h = DGLscreenHeight();
  if (DGLcreateSurface(BLT_WORK, w, h, BLT_WORK_FLAGS, 0)) {
    int32_t rects[8] = {0, 0, w, h, 0, 0, 0, 0};
    std::memcpy(gWorkRects, rects, sizeof rects);
    DglSurfaceInfo info{};
    info.kind = DGLINFO_OWNED;
    info.sourceList = gWorkRects;
    if (DGLsetSurfaceInfo(BLT_WORK, &info)) DGLbuildChrTable(BLT_WORK);
  }
  for (int n = 0; n < 128; n++) {
    const DglSurface* s = DGLsurface(n);
    if (s && (s->flags & DGL_SYSTEM)) DGLmapSurface(n);
  }
  for (int c = 0; c < 256; c++) {
    uint32_t sum = 0;
    for (int l = 0; l < 64; l++, sum += 4u * uint32_t(c)) bltLevel[l][c] = uint8_t((sum >> 8) & 0xFE);
  }
}

void bltLoadCube(uint32_t n) {
  // A build is running: this request is dropped and that build's tables follow.
  if (bltCubeBusy) return;
  n &= 0xFF;
  char path[24];
  std::snprintf(path, sizeof path, "dat\\alpha%02x.dat", unsigned(n));
  if (FLDfileExists(path)) {
    uint32_t size = 0;
    uint8_t* block = FLDloadFile(path, &size);
    bool whole = block && size >= uint32_t(BLT_CUBE_SIZE);
    if (whole) std::memcpy(bltCube, block, BLT_CUBE_SIZE);
    std::free(block);
    if (whole) {
      bltMakeMixTables();
      return;
    }
    // A short file counts as missing: a cube half of another palette is no use.
  }
  gJob = std::make_unique<BltCubeJob>();
  std::memcpy(gJob->path, path, sizeof path);
  std::memcpy(gJob->palette, bltPalette, sizeof bltPalette);
  std::memcpy(gJob->current, scrCurPal, sizeof gJob->current);
  bltCubeBusy = n + 1;
  if (!bltCubeNoThread) {
    try {
      gWorker.thread = std::thread(bltCubeThread, gJob.get());
      return;
    } catch (const std::system_error&) {
    }
  }
  plat::debugPrintf("bltLoadCube : no worker thread, building the cube here\n");
  bltCubeThread(gJob.get());
  finish();
}

int bltPollCube(int wait) {
  if (!gJob || (!wait && !gJob->done.load(std::memory_order_acquire))) return 0;
  if (gWorker.thread.joinable()) gWorker.thread.join();
  finish();
  return 1;
}
