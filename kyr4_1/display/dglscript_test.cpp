// The file instructions of the interpreter reach the real display once it registers:
// scripts load a sprite-data file and a BMP into slots, and a release-all frees the
// script-space copy of the sprite data.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "engine/gsq.h"
#include "engine/gsqfile.h"
#include "engine/kyrdisplay.h"
#include "engine/ovl.h"
#include "kyr4_1/display/dglload.h"
#include "kyr4_1/display/dgltesting.h"
#include "kyr4_1/display/rdr.h"
#include "kyr4_1/display/tex.h"
#include "tools/writers/gsqasm.h"
#include "tools/writers/imgwriter.h"

namespace kyr::dgl {

namespace {
void tYield(ActTask* t) { t->ip += 4, gsqYield = 1; }
const GsqHandler kYield[] = {tYield};

struct DglScript : ::testing::Test {
  plat::Sandbox sb;
  ActTask* t = nullptr;
  DglScript() {
    SPCreset();
    ACTsetBuild(ACT_BUILD_KYR);
    ACTinit();
    OVLinit(ovlBankTable);
    GSQinstallEngineGroups();
    GSQsetGroup(0x11, kYield, 1);
    GSQclearVars();
    t = ACTcreate(&GSQrun, 0);
  }
  ~DglScript() override {
    DGLrelease();
    KYRsetDisplay({});
    GSQfreeBanks();
    GSQclearGroup(0x11);
    SPCreset();
  }
  // Runs one turn of code placed in bank 1.
  void run(const std::function<void(GsqAsm&)>& code) {
    GsqAsm a;
    a.entry("s").label("s");
    code(a);
    a.op(0x11, 0);
    uint32_t base = ovlBankTable[1].committed;
    std::vector<uint8_t> img = a.image(GsqAsm::FSQ, 0x10, base);
    std::memcpy(SPCptr(base, uint32_t(img.size())), img.data(), img.size());
    t->ip = base + a.offsetOf("s");
    GSQrun(t);
  }
  void file(const std::string& name, const std::vector<uint8_t>& data) {
    plat::writeHostFile(sb.driveC() + "/" + name, std::string(data.begin(), data.end()));
  }
};
}  // namespace

TEST_F(DglScript, FileInstructionsLoadAndReleaseThroughTheDisplay) {
  ASSERT_EQ(DGLinit(DGL_FULLSCREEN), 1);
  ASSERT_EQ(DGLsetScreenMode(640, 480), 1);
  ASSERT_EQ(DGLcreatePrimary(640, 480), 1);
  DGLregister();
  file("spr.dat", SPRwrite(16, 8, {{{0, 0, {{1, 0}}}}}));
  IndexedImage img;
  img.width = 40, img.height = 8;
  img.pixels.assign(320, 1);
  img.paletteRgb = {0, 0, 0, 255, 255, 255};
  file("pic.bmp", BMPwrite(img, 8));
  run([](GsqAsm& a) {
    a.op(0x17, 16, 0x10, 16).word(70 | 4 << 16).addr("spr");
    a.op(0x17, 16, 0x10, 17).word(71 | 2 << 16).addr("bmp").word(8 | 4 << 16);
    a.op(0x11, 0);
    a.label("spr").text("C:\\spr.dat");
    a.label("bmp").text("C:\\pic.bmp");
  });
  uint32_t block = dglSlots[70].block;
  ASSERT_NE(block, 0u);
  EXPECT_EQ(dglSlots[70].drawKind, DGL_DRAW_PATHS);
  EXPECT_EQ(dglSlots[70].width, 16);
  ASSERT_TRUE(dglSlots[71].surface);
  EXPECT_EQ(dglSlots[71].drawKind, DGL_DRAW_GRID);
  EXPECT_EQ(dglSlots[71].kindData[4], 5);  // 40 / 8 columns
  EXPECT_TRUE(dglSlots[71].surface->caps & plat::SCAPS_SYSTEMMEMORY);
  EXPECT_TRUE(dglSlots[71].surface->keyed);
  // Release-all (slot 0 plus a result of -1) frees the script-space copy once.
  t->result = -1;
  run([](GsqAsm& a) { a.op(0x17, 20, 2, 31).word(0); });
  EXPECT_FALSE(dglSlots[70].surface);
  EXPECT_FALSE(dglSlots[71].surface);
  EXPECT_EQ(SPCpeek(block, 1), nullptr);
  EXPECT_TRUE(dglSlots[1].surface);
}

// Texture loads through the real slots: the cel rectangles become coordinates over
// the power-of-two size, and a load that fails leaves them as they were.
TEST_F(DglScript, TextureLoadsTurnCelsIntoCoordinates) {
  rdr::RDRreset();
  ASSERT_EQ(rdr::RDRinitDisplay(plat::Hwnd::None, 640, 480, DGL_FULLSCREEN | DGL_3DDEVICE), 1);
  tex::TEXregister();
  IndexedImage img;
  img.width = 100, img.height = 60;
  img.pixels.assign(6000, 1);
  img.paletteRgb = {0, 0, 0, 255, 255, 255};
  file("stone.bmp", BMPwrite(img, 8));
  uint32_t cels = SPCalloc(32, "cels");
  float r[8] = {15, 31, 66, 130, 15, 31, 66, 130};
  std::memcpy(SPCptr(cels, 32), r, 32);
  run([&](GsqAsm& a) {
    a.op(0x17, 16, 0x10, 2).word(12 | 1 << 16).addr("n").word(cels);
    a.op(0x17, 16, 0x10, 2).word(13 | 1 << 16).addr("m").word(cels + 16);
    a.label("n").text("stone.bmp");
    a.label("m").text("missing.bmp");
  });
  EXPECT_STREQ(tex::texSlots[12].view.name, "stone.bmp");
  std::memcpy(r, SPCptr(cels, 32), 32);
  EXPECT_FLOAT_EQ(r[0], 16.0f / 128);
  EXPECT_FLOAT_EQ(r[1], 32.0f / 64);
  EXPECT_FLOAT_EQ(r[2], 64.0f / 128);
  EXPECT_FLOAT_EQ(r[3], 128.0f / 64);
  EXPECT_FALSE(tex::texSlots[13].current);
  EXPECT_EQ(r[4], 15.0f);  // the empty slot's size is 0: nothing divided
  kyr::KYRsetDisplay({});
  DGLsetTextureSurfaces({});
  rdr::RDRreleaseDevice();
  rdr::RDRreset();
}

}  // namespace kyr::dgl
