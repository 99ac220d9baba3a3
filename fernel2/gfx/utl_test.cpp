// Sprite sets, character lookups and the small utilities of the 2D game.
#include "fernel2/gfx/utl.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/act.h"
#include "engine/fld.h"
#include "engine/mth.h"
#include "engine/spc.h"
#include "fernel2/gfx/gm.h"
#include "platform/debug.h"
#include "platform/testing.h"
#include "tools/writers/imgwriter.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct Utl : ::testing::Test {
  plat::Sandbox sb;
  Utl() {
    FLDsetBuild(FLD_BUILD_2D);
    MTHsetBuild(MTH_BUILD_FERNEL);
    DGLsetMainWindow(this);
    EXPECT_EQ(DGLinit(0), 1);
    EXPECT_EQ(DGLsetScreenMode(nullptr, 2), 1);
    gmGaugeType = 0;
    gmDebugDisplay = 0;
    plat::clearDebugLog();
  }
  ~Utl() override {
    DGLrelease();
    UTLfreeCels();
    FLDsetBuild(FLD_BUILD_3D);
    MTHsetBuild(MTH_BUILD_KYR);
  }
  void put(const std::string& name, const Bytes& b) {
    plat::writeHostFile(sb.driveC() + "/" + name, std::string(b.begin(), b.end()));
  }
  void putImage(const std::string& name, int w, int h) {
    IndexedImage img;
    img.width = w;
    img.height = h;
    img.pixels.assign(size_t(w) * h, 1);
    img.paletteRgb.assign(6, 0x40);
    put("cnx/" + name, BMPwrite(img, 8));
  }
};

TEST(UtlPlain, RandomSquareRootAndDirection) {
  UTLsrand(7);
  uint32_t before = utlSeed;
  EXPECT_EQ(UTLrand(0), 0u);
  EXPECT_NE(utlSeed, before);
  before = utlSeed;
  EXPECT_EQ(UTLrand(1), 0u);
  EXPECT_NE(utlSeed, before);
  UTLsrand(1);
  uint32_t x = (1u >> 1) + 1u * 1103515245u + 1;
  EXPECT_EQ(UTLrand(1000), x % 1000);

  const uint32_t roots[][2] = {{0, 0}, {1, 1}, {2, 1}, {15, 3}, {16, 4}, {17, 4}, {1000000, 1000}, {0xFFFFFFFF, 65535}};
  for (const auto& r : roots) EXPECT_EQ(UTLsqrt(r[0]), r[1]) << r[0];

  // Straight ahead (all angles 0): cos 0 = 65536, so cc = 256 and the vector is (65536, 0, 0).
  MTHsetBuild(MTH_BUILD_FERNEL);
  Fixed16 v[3];
  UTLanglesToVector(0, 0, 0, v);
  EXPECT_EQ(v[0], 65536);
  EXPECT_EQ(v[1], 0);
  EXPECT_EQ(v[2], 0);
  // c a quarter turn: sc = 256, cc = 0; a = 0: ca = 256, so y = 65536.
  UTLanglesToVector(0, 0, 0x4000, v);
  EXPECT_EQ(v[1], 65536);
  EXPECT_EQ(v[0], 0);
  MTHsetBuild(MTH_BUILD_KYR);
}

TEST(UtlPlain, ClipRect) {
  DglRect clip{0, 0, 100, 50};
  DglRect src{10, 10, 40, 40}, dst{-10, 30, 40, 40};
  EXPECT_TRUE(UTLclipRect(&src, &dst, &clip));
  EXPECT_EQ(dst.x, 0);
  EXPECT_EQ(dst.width, 30);
  EXPECT_EQ(src.x, 20);
  EXPECT_EQ(src.width, 30);
  EXPECT_EQ(dst.height, 20);  // cut at the bottom edge
  EXPECT_EQ(src.height, 20);
  // Wholly left of the clip: false, the widths left negative.
  DglRect s2{0, 0, 10, 10}, d2{-30, 0, 10, 10};
  EXPECT_FALSE(UTLclipRect(&s2, &d2, &clip));
  EXPECT_EQ(d2.width, -20);
  EXPECT_EQ(s2.width, -20);
}

TEST_F(Utl, GridLookupsAndBadCharacters) {
  ASSERT_EQ(UTLcreateSurface(4, 640, 480, 10, 1), 1);
  ASSERT_EQ(UTLsetGrid(4, 32, 16), 1);
  EXPECT_EQ(DGLsurface(4)->info.columns, 20);
  EXPECT_EQ(DGLsurface(4)->info.count, 600);
  DglRect r;
  UTLgetChrRect(&r, 4u << 16 | 21);
  EXPECT_EQ(r.x, 32);
  EXPECT_EQ(r.y, 16);
  EXPECT_EQ(r.width, 32);
  EXPECT_EQ(UTLgetChrSize(4u << 16 | 599), 32u | 16u << 16);
  EXPECT_EQ(UTLsetHotspot(4, 3, 5), 1);
  EXPECT_EQ(DGLsurface(4)->info.hotspotX, 3);
  // Past the characters, a missing surface, the screen's numbers: zeros.
  for (ChrNo bad : {ChrNo(4u << 16 | 600), ChrNo(9u << 16), ChrNo(128u << 16), ChrNo(0xFFFF0000)}) {
    UTLgetChrRect(&r, bad);
    EXPECT_EQ(r.x | r.y | r.width | r.height, 0) << std::hex << bad;
    EXPECT_EQ(UTLgetChrSize(bad), 0u);
  }
}

TEST_F(Utl, CelTablesCountAndStayBorrowed) {
  ASSERT_EQ(UTLcreateSurface(5, 64, 64, 10, 1), 1);
  // Record 5 has y 0 and height 0 but a width: the table ends there.
  std::vector<CelRecord> table(8, CelRecord{1, 2, 3, 4, 0, 0});
  table[5] = CelRecord{1, 0, 9, 0, 0, 0};
  ASSERT_EQ(UTLsetCelTable(5, table.data(), table.size()), 1);
  EXPECT_EQ(DGLsurface(5)->info.count, 5);
  EXPECT_EQ(DGLsurface(5)->info.kind, 10u);
  // A table without its end counts only within its capacity.
  std::vector<CelRecord> full(3, CelRecord{1, 2, 3, 4, 0, 0});
  ASSERT_EQ(UTLsetCelTable(5, full.data(), full.size()), 1);
  EXPECT_EQ(DGLsurface(5)->info.count, 3);
  // Releasing and reloading the surface leaves the caller's table alone (the sanitizer
  // would report a free of it).
  EXPECT_EQ(DGLreleaseSurface(5), 1);
  ASSERT_EQ(UTLcreateSurface(5, 64, 64, 10, 1), 1);
  ASSERT_EQ(UTLsetCelTable(5, table.data(), table.size()), 1);
  ASSERT_EQ(UTLsetGrid(5, 8, 8), 1);
  EXPECT_EQ(table[0].x, 1);
  // A table the library built is freed when a borrowed one replaces it.
  const int32_t rects[] = {0, 0, 4, 4, 0, 0, 0, 0};
  DglSurfaceInfo info{};
  info.kind = DGLINFO_OWNED;
  info.sourceList = rects;
  ASSERT_EQ(DGLsetSurfaceInfo(5, &info), 1);
  ASSERT_EQ(DGLbuildChrTable(5), 1);
  ASSERT_EQ(UTLsetCelTable(5, full.data(), full.size()), 1);
  EXPECT_EQ(DGLsurface(5)->info.chrTable, full.data());
  // A mode switch keeps the borrowed table as it is.
  ASSERT_EQ(DGLstoreSurface(), 1);
  ASSERT_EQ(DGLrestoreSurface(), 1);
  EXPECT_EQ(DGLsurface(5)->info.chrTable, full.data());
}

TEST_F(Utl, LoadersGiveLayouts) {
  putImage("sheet.bmp", 64, 32);
  ASSERT_EQ(UTLloadGrid(20, "sheet.bmp", 10, 16, 16), 1);
  EXPECT_EQ(DGLsurface(20)->info.count, 8);
  EXPECT_EQ(DGLsurface(20)->colorKey, 10u);
  ASSERT_EQ(UTLloadGridSys(21, "sheet.bmp", 10, 32, 32), 1);
  int32_t pitch = 0;
  EXPECT_NE(DGLmappedPixels(21, &pitch), nullptr);
  // The image's colours start at the colour key in the library palette.
  EXPECT_EQ(DGLsurface(20)->ddSurface->row(0)[0], 11);
  const int32_t rects[] = {0, 0, 10, 12, 10, 0, 5, 5, 0, 0, 0, 0};
  ASSERT_EQ(UTLloadSprites(22, "sheet.bmp", 10, rects), 1);
  EXPECT_EQ(UTLgetChrSize(22u << 16 | 1), 5u | 5u << 16);

  // A cel file: counted up to the all-zero rectangle (a record with y and height 0
  // but a width does not end it), and never past the whole records of the file.
  std::vector<CelRecord> cels = {{0, 0, 8, 8, 1, 1}, {8, 0, 8, 0, 0, 0}, {0, 8, 8, 8, 2, 2}, {0, 0, 0, 0, 0, 0},
                                 {1, 1, 1, 1, 0, 0}};
  put("dat/a.cel", CELwrite(cels));
  ASSERT_EQ(UTLloadCel(23, "sheet.bmp", 10, "a.cel"), 1);
  EXPECT_EQ(DGLsurface(23)->info.count, 3);
  Bytes cut = CELwrite({{0, 0, 8, 8, 1, 1}, {8, 0, 8, 8, 0, 0}});
  cut.resize(24 + 20);  // the second record is cut short
  put("dat/b.cel", cut);
  ASSERT_EQ(UTLloadCelSys(23, "sheet.bmp", 10, "b.cel"), 1);
  EXPECT_EQ(DGLsurface(23)->info.count, 1);
  DglRect r;
  int32_t hot[2];
  ASSERT_EQ(DGLgetChrRect(23u << 16, nullptr, &r, hot), 1);
  EXPECT_EQ(hot[0], 1);
  // Released and reloaded, the surface never frees the loader's records.
  EXPECT_EQ(DGLreleaseSurface(23), 1);
  ASSERT_EQ(UTLloadCel(23, "sheet.bmp", 10, "a.cel"), 1);
  EXPECT_EQ(UTLgetChrSize(23u << 16 | 2), 8u | 8u << 16);
}

TEST_F(Utl, FillGoesThroughTheWorkSurfaceForTheGauge) {
  ASSERT_EQ(UTLcreateSurface(30, 32, 32, 10, 0), 1);  // counts as video
  ASSERT_EQ(UTLcreateSurface(11, 640, 480, 10, 1), 1);
  DglRect r{2, 2, 4, 4};
  gmGaugeType = 1;
  ASSERT_EQ(UTLfill(30, &r, 77), 1);
  EXPECT_EQ(DGLsurface(11)->ddSurface->row(3)[3], 77);
  EXPECT_EQ(DGLsurface(30)->ddSurface->row(3)[3], 77);
  gmGaugeType = 0;
  ASSERT_EQ(UTLfill(30, nullptr, 5), 1);
  EXPECT_EQ(DGLsurface(30)->ddSurface->row(31)[31], 5);
  EXPECT_EQ(DGLsurface(11)->ddSurface->row(3)[3], 77);  // not used
}

TEST_F(Utl, ActorRectanglesAndTests) {
  SPCreset();
  ACTsetBuild(ACT_BUILD_FERNEL);
  ACTinit();
  ASSERT_EQ(UTLcreateSurface(6, 64, 64, 10, 1), 1);
  ASSERT_EQ(UTLsetGrid(6, 16, 16), 1);
  ASSERT_EQ(UTLsetHotspot(6, 4, 4), 1);
  auto* a = ACTcreate<ActRecord>([](ActRecord*) {}, 0);
  auto* b = ACTcreate<ActRecord>([](ActRecord*) {}, 0);
  a->attr = ATTR_RECTREL | ATTR_HOTSPOT;
  a->chr = 6u << 16;
  a->scrX = 100 << 16;
  a->scrY = -(50 << 16) - 1;  // rounded toward zero: -50
  a->drawRect[0] = 2, a->drawRect[1] = 3, a->drawRect[2] = 10, a->drawRect[3] = 20;
  DglRect r;
  UTLactorRect(a, &r);
  EXPECT_EQ(r.x, 100 + 2 - 4);
  EXPECT_EQ(r.y, -50 + 3 - 4);
  EXPECT_EQ(r.width, 10);
  b->attr = ATTR_RECTABS;
  b->drawRect[0] = 100, b->drawRect[1] = -40, b->drawRect[2] = 6, b->drawRect[3] = 6;
  UTLactorRect(b, &r);
  EXPECT_EQ(r.x, 100);
  EXPECT_TRUE(UTLpointInActor(b, 105, -35));
  EXPECT_FALSE(UTLpointInActor(b, 106, -35));
  EXPECT_TRUE(UTLactorsOverlap(a, b));
  b->drawRect[0] = 130;
  EXPECT_FALSE(UTLactorsOverlap(a, b));
  b->drawRect[2] = b->drawRect[3] = 0;
  EXPECT_FALSE(UTLpointInActor(b, 130, -40));
  // Neither mark: the drawing destination of the character.
  a->attr = 0;
  a->scrX = 20 << 16, a->scrY = 30 << 16;
  UTLactorRect(a, &r);
  EXPECT_EQ(r.x, 20);
  EXPECT_EQ(r.width, 16);
  ACTsetBuild(ACT_BUILD_KYR);
  SPCreset();
}

TEST_F(Utl, DebugPrintsStayDark) {
  UTLprint(0, 0, "hello");
  UTLprintHex8(0, 0, 0x1234);
  EXPECT_FALSE(plat::debugLogHas("UTLprint"));
  gmDebugDisplay = 1;
  UTLprintHex4(1, 2, 0x12345);
  EXPECT_TRUE(plat::debugLogHas("(1, 2) 2345"));
}

TEST_F(Utl, FileSize) {
  put("dat/x.bin", Bytes(123, 1));
  EXPECT_EQ(UTLfileSize("dat\\x.bin"), 123);
  EXPECT_EQ(UTLfileSize("dat\\none.bin"), -1);
}

}  // namespace
