// The blend tables: the colour cube's choices, the luminance classes, the mix tables
// and their zero borders, the cache file and the worker that builds a missing one.
#include "fernel2/gfx/bltcube.h"

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "fernel2/gfx/blttesting.h"

namespace {

using Pal = std::vector<plat::PaletteEntry>;
// Red takes the top five of the 15 index bits: cell(8, 8, 8) is 8192 + 256 + 8 = 8456, and
// cell(31, 31, 31) is 32767, the cube's last byte.
int cell(int r5, int g5, int b5) { return r5 * 1024 + g5 * 32 + b5; }

// The game's colours all white but the given ones.
Pal whiteBut(std::initializer_list<std::pair<int, plat::PaletteEntry>> set) {
  Pal p(256, plat::PaletteEntry{0, 0, 0, 0});
  for (int i = BLT_FIRST; i <= BLT_LAST; i++) p[size_t(i)] = {255, 255, 255, 0};
  for (const auto& [i, e] : set) p[size_t(i)] = e;
  return p;
}

// A palette of distinct colours over the game's entries.
Pal ramp(int seed) {
  Pal p(256, plat::PaletteEntry{0, 0, 0, 0});
  for (int i = 0; i < 256; i++) p[size_t(i)] = {uint8_t(i * seed), uint8_t(255 - i), uint8_t(i * 3 + seed), 0};
  return p;
}

void usePalette(const Pal& p) {
  DGLsetPalette(0, 256, p.data());
  bltSetup();
}

std::vector<uint8_t> cubeOf(const Pal& p) {
  std::vector<uint8_t> c(BLT_CUBE_SIZE);
  bltBuildCube(p.data(), c.data());
  return c;
}

std::string cacheFile(const BltScreen& t, const char* name) {
  std::string bytes;
  plat::readHostFile(t.sb.driveC() + "/dat/" + name, bytes);
  return bytes;
}
std::string asString(const uint8_t* p, size_t n) { return std::string(reinterpret_cast<const char*>(p), n); }
// Compared whole, reported by size and first difference only.
::testing::AssertionResult same(const std::string& a, const std::string& b) {
  if (a == b) return ::testing::AssertionSuccess();
  size_t i = 0;
  while (i < a.size() && i < b.size() && a[i] == b[i]) i++;
  return ::testing::AssertionFailure() << "sizes " << a.size() << " and " << b.size() << ", first difference at " << i;
}

// Holds the worker before it builds until the test lets it go.
std::mutex gHoldMutex;
std::condition_variable gHoldCv;
// Both are guarded by gHoldMutex. They outlive a test, so a test that installs holdWorker clears
// them first; a gReleased left true would let the worker run straight through.
bool gHeld, gReleased;
// Runs on the worker as bltCubeWorkerHook: it reports its arrival through gHeld, then sleeps until
// gReleased. The predicate covers a release made before the wait begins as well as a spurious
// wake-up.
void holdWorker() {
  std::unique_lock<std::mutex> lock(gHoldMutex);
  gHeld = true;
  gHoldCv.notify_all();
  gHoldCv.wait(lock, [] { return gReleased; });
}

}  // namespace

// Each case reads one cell, whose colour is the 5-bit values times 8: (20, 8, 12) stands for (160,
// 64, 96). The weight cases put entry 20 short by 8 in one component and entry 21 over by 12 in
// another, so the winner shows whether the first component is weighted there.
TEST(BltCube, NearestColourChoices) {
  struct Case {
    const char* what;
    int r5, g5, b5;
    Pal palette;
    int winner;
  } cases[] = {
      {"a component below costs twice", 8, 8, 8,
       whiteBut({{20, {56, 64, 64, 0}}, {21, {72, 64, 64, 0}}}), 21},
      {"ties go to the lower index", 8, 8, 8, whiteBut({{30, {72, 64, 64, 0}}, {31, {72, 64, 64, 0}}}), 30},
      {"red weighted three times at (160, 64, 96)", 20, 8, 12,
       whiteBut({{20, {152, 64, 96, 0}}, {21, {160, 64, 108, 0}}}), 21},
      {"not at (160, 96, 96)", 20, 12, 12, whiteBut({{20, {152, 96, 96, 0}}, {21, {160, 96, 108, 0}}}), 20},
      {"green weighted at (64, 160, 96)", 8, 20, 12,
       whiteBut({{20, {64, 152, 96, 0}}, {21, {64, 160, 108, 0}}}), 21},
      {"blue weighted at (64, 64, 160)", 8, 8, 20,
       whiteBut({{20, {64, 64, 152, 0}}, {21, {76, 64, 160, 0}}}), 21},
      {"exact colours outside 10-245 are never chosen", 8, 8, 8,
       whiteBut({{5, {64, 64, 64, 0}}, {250, {64, 64, 64, 0}}, {100, {80, 64, 64, 0}}}), 100},
      {"all equal: entry 10", 0, 0, 0, whiteBut({}), 10},
  };
  for (const Case& k : cases) {
    std::vector<uint8_t> c = cubeOf(k.palette);
    EXPECT_EQ(c[size_t(cell(k.r5, k.g5, k.b5))], k.winner) << k.what;
  }
  std::vector<uint8_t> c = cubeOf(ramp(7));
  for (uint8_t v : c) ASSERT_TRUE(v >= BLT_FIRST && v <= BLT_LAST) << int(v);
}

TEST(BltCube, MixTablesAndLuma) {
  Pal pal(256, plat::PaletteEntry{9, 9, 9, 0});
  pal[20] = {1, 255, 100, 0};
  pal[21] = {0, 255, 100, 0};
  std::vector<uint8_t> cube(BLT_CUBE_SIZE);
  // An invented cube, not the palette's own: 10 + i % 236 runs through 10-245, so neighbouring
  // cells differ and no cell holds 0. A table value thus tells which cell was looked up.
  for (int i = 0; i < BLT_CUBE_SIZE; i++) cube[size_t(i)] = uint8_t(10 + i % 236);
  Pal cur(256, plat::PaletteEntry{0, 0, 0, 0});
  cur[1] = {255, 255, 255, 0};
  cur[2] = {255, 255, 254, 0};
  cur[3] = {128, 128, 128, 0};
  cur[4] = {255, 0, 0, 0};
  static BltMixTables t;
  bltBuildMixTables(pal.data(), cube.data(), cur.data(), &t);
  const uint32_t luma[][2] = {{1, 8}, {2, 7}, {3, 4}, {4, 2}, {0, 0}};
  for (const auto& l : luma) EXPECT_EQ(t.luma[l[0]], l[1]) << l[0];
  // (1, 255, 100) over (0, 255, 100), channel by channel.
  const int i = 20 * 256 + 21;
  // Blue 100 over 100 tells the mixes apart: 200, 150, 125, 100 and 150 for the five tables, which
  // divided by 8 give 25, 18, 15, 12 and 18. Green stays at 255, cell 31, and red falls into cell
  // 0.
  EXPECT_EQ(t.add[i], cube[size_t(cell(0, 31, 25))]);
  EXPECT_EQ(t.addHalf[i], cube[size_t(cell(0, 31, 18))]);
  EXPECT_EQ(t.addQuarter[i], cube[size_t(cell(0, 31, 15))]);
  EXPECT_EQ(t.average[i], cube[size_t(cell(0, 31, 12))]);
  EXPECT_EQ(t.averageAdd[i], cube[size_t(cell(0, 31, 18))]);  // (1, 0) gives 0
  for (const uint8_t* m : {t.add, t.addHalf, t.addQuarter, t.average, t.averageAdd})
    for (int a = 0; a < 256; a++)
      for (int b = 0; b < 256; b++) {
        // A pair with either pixel outside 10-245 has to stay 0. As the invented cube holds no 0,
        // a nonzero value marks exactly the pairs that were filled.
        bool inside = a >= BLT_FIRST && a <= BLT_LAST && b >= BLT_FIRST && b <= BLT_LAST;
        ASSERT_EQ(m[a * 256 + b] != 0, inside) << a << "," << b;
      }
}

TEST(BltCube, CacheWrittenOnceThenRead) {
  BltScreen t;
  std::filesystem::create_directories(t.sb.driveC() + "/dat");
  Pal p = ramp(5);
  usePalette(p);
  scrCurPal[kWhite] = {255, 255, 255, 0};
  bltLoadCube(3);
  EXPECT_EQ(bltCubeBusy, 4u);
  EXPECT_EQ(bltPollCube(1), 1);
  EXPECT_EQ(bltCubeBusy, 0u);
  std::vector<uint8_t> built = cubeOf(p);
  EXPECT_TRUE(same(cacheFile(t, "alpha03.dat"), asString(built.data(), built.size())));
  EXPECT_TRUE(same(asString(bltCube, BLT_CUBE_SIZE), asString(built.data(), built.size())));
  EXPECT_EQ(bltLuma[kWhite], 8u);
  EXPECT_NE(bltMixAdd[20 * 256 + 30], 0);
  EXPECT_EQ(bltPollCube(1), 0);

  // The next run reads the file as it stands (longer files give their first 32768
  // bytes), builds nothing and writes nothing.
  std::string stored(BLT_CUBE_SIZE + 10, char(77));
  ASSERT_TRUE(plat::writeHostFile(t.sb.driveC() + "/dat/alpha03.dat", stored));
  BltScreen::clearTables();
  bltLoadCube(3);
  EXPECT_EQ(bltCubeBusy, 0u);
  EXPECT_EQ(bltPollCube(1), 0);
  EXPECT_EQ(bltCube[0], 77);
  EXPECT_EQ(bltCube[BLT_CUBE_SIZE - 1], 77);
  EXPECT_EQ(bltMixAverage[20 * 256 + 30], 77);
  EXPECT_TRUE(same(cacheFile(t, "alpha03.dat"), stored));
}

TEST(BltCube, ShortCacheIsRebuilt) {
  BltScreen t;
  std::filesystem::create_directories(t.sb.driveC() + "/dat");
  Pal p = ramp(3);
  usePalette(p);
  // With 100 bytes instead of 32768 the file cannot serve as a cube, so the request goes to the
  // worker and taking the build replaces the file. Palette 15 is 0f in the name and 16 in
  // bltCubeBusy.
  ASSERT_TRUE(plat::writeHostFile(t.sb.driveC() + "/dat/alpha0f.dat", std::string(100, char(77))));
  bltLoadCube(15);
  EXPECT_EQ(bltCubeBusy, 16u);
  EXPECT_EQ(bltPollCube(1), 1);
  std::vector<uint8_t> built = cubeOf(p);
  EXPECT_TRUE(same(cacheFile(t, "alpha0f.dat"), asString(built.data(), built.size())));
  EXPECT_TRUE(same(asString(bltCube, BLT_CUBE_SIZE), asString(built.data(), built.size())));
}

TEST(BltCube, RequestDuringAHeldBuildIsDropped) {
  BltScreen t;
  std::filesystem::create_directories(t.sb.driveC() + "/dat");
  gHeld = gReleased = false;
  bltCubeWorkerHook = holdWorker;
  Pal p9 = ramp(9), p7 = ramp(7);
  usePalette(p9);
  scrCurPal[kGray] = {128, 128, 128, 0};
  bltLoadCube(9);
  {
    std::unique_lock<std::mutex> lock(gHoldMutex);
    // Once the worker has reported in, it is known to be held before its build, so the palette
    // change below surely comes after the request and before the building.
    gHoldCv.wait(lock, [] { return gHeld; });
  }
  EXPECT_EQ(bltCubeBusy, 10u);
  // The palette changes while palette 9 is built: the request for 7 is dropped and
  // the old tables stay in use until the frame takes the build.
  usePalette(p7);
  scrCurPal[kGray] = {0, 0, 0, 0};
  bltLoadCube(7);
  EXPECT_EQ(bltCubeBusy, 10u);
  // Polled without waiting: bltPollCube(1) would join a worker that this same thread releases
  // further down, and neither would go on.
  EXPECT_EQ(bltPollCube(), 0);
  EXPECT_EQ(bltCube[100], 0);
  {
    std::lock_guard<std::mutex> lock(gHoldMutex);
    // Set under the mutex so that the worker cannot test gReleased, miss the change and then sleep
    // through the notification.
    gReleased = true;
  }
  gHoldCv.notify_all();
  EXPECT_EQ(bltPollCube(1), 1);
  EXPECT_EQ(bltCubeBusy, 0u);
  // The file holds the cube of its own palette; the tables in use are that build's.
  std::vector<uint8_t> cube9 = cubeOf(p9);
  EXPECT_TRUE(same(cacheFile(t, "alpha09.dat"), asString(cube9.data(), cube9.size())));
  EXPECT_EQ(cacheFile(t, "alpha07.dat"), "");
  EXPECT_TRUE(same(asString(bltCube, BLT_CUBE_SIZE), asString(cube9.data(), cube9.size())));
  static BltMixTables want;
  // The expected tables use the palettes as they stood at the request: gray was 128 then, class 4,
  // though the live palette has it at 0 by now.
  Pal cur9(256, plat::PaletteEntry{0, 0, 0, 0});
  cur9[kGray] = {128, 128, 128, 0};
  bltBuildMixTables(p9.data(), cube9.data(), cur9.data(), &want);
  EXPECT_TRUE(same(asString(bltMixAddHalf, BLT_MIX_SIZE), asString(want.addHalf, BLT_MIX_SIZE)));
  EXPECT_EQ(bltLuma[kGray], 4u);
}

TEST(BltCube, WithoutAWorkerTheBuildIsMadeHere) {
  BltScreen t;
  std::filesystem::create_directories(t.sb.driveC() + "/dat");
  bltCubeNoThread = true;
  Pal p = ramp(11);
  usePalette(p);
  bltLoadCube(0xAB);
  // Already 0, since the build, its file and the swap were done inside bltLoadCube; the poll at
  // the end finds nothing to take.
  EXPECT_EQ(bltCubeBusy, 0u);
  std::vector<uint8_t> built = cubeOf(p);
  EXPECT_TRUE(same(cacheFile(t, "alphaab.dat"), asString(built.data(), built.size())));
  EXPECT_TRUE(same(asString(bltCube, BLT_CUBE_SIZE), asString(built.data(), built.size())));
  EXPECT_TRUE(plat::debugLogHas("bltLoadCube : no worker thread"));
  EXPECT_EQ(bltPollCube(1), 0);
}

TEST(BltCube, SetupMakesTheWorkSurfaceAndMapsSystemSurfaces) {
  BltScreen t;
  const DglSurface* w = DGLsurface(BLT_WORK);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->width, 640);
  EXPECT_EQ(w->height, 480);
  EXPECT_EQ(w->flags & 0xFF, BLT_WORK_FLAGS & 0xFF);
  DglRect r;
  ASSERT_EQ(DGLgetChrRect(uint32_t(BLT_WORK) << 16, nullptr, &r, nullptr), 1);
  EXPECT_EQ(r.width, 640);
  EXPECT_EQ(r.height, 480);
  int32_t pitch = 0;
  EXPECT_NE(DGLmappedPixels(BLT_WORK, &pitch), nullptr);
  ASSERT_EQ(DGLcreateSurface(5, 8, 8, DGL_SYSTEM | DGL_8BIT, 0), 1);
  // A new surface starts unmapped, because DGLcreateSurface makes no mapping; the next bltSetup
  // supplies it.
  EXPECT_EQ(DGLmappedPixels(5, &pitch), nullptr);
  bltSetup();
  EXPECT_NE(DGLmappedPixels(5, &pitch), nullptr);
  EXPECT_EQ(bltPalette[kOrange].red, 200);
}
