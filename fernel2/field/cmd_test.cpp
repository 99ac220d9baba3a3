// The field commands run from small assembled scripts: the table's sizes and paths,
// map loads, placing the player and steering the camera.
#include "fernel2/field/cmd.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fernel2/field/cmdtesting.h"
#include "fernel2/field/map.h"
#include "fernel2/field/ply.h"
#include "fernel2/field/plycam.h"
#include "fernel2/gfx/bg.h"
#include "fernel2/gfx/dgl.h"
#include "fernel2/gfx/gsqtesting.h"
#include "fernel2/gfx/utl.h"
#include "tools/writers/cnxwriter.h"
#include "tools/writers/imgwriter.h"
#include "tools/writers/mapwriter.h"

namespace {

constexpr Fixed16 PX = 0x10000;

void idle(ActRecord*) {}
uint32_t* words(ActRecord* a) { return reinterpret_cast<uint32_t*>(a); }

struct Cmd : cmdtest::Field {
  Cmd() {
    mapTileset[0] = 0;
    mapGroundMode = 7;
  }
  ActRecord* player() {
    ActRecord* p = ACTcreate(idle, 2);
    p->kind = 0x10100;
    return p;
  }
  void putSheet(const std::string& name) {
    IndexedImage img;
    img.width = img.height = 64;
    img.pixels.assign(64 * 64, 12);
    img.paletteRgb.assign(3 * 16, 0x40);
    std::vector<uint8_t> bmp = BMPwrite(img, 8);
    put("cnx/" + name, CNXencode(bmp.data(), bmp.size()));
  }
  void writeMap() {
    MapLayer l;
    l.width = 30, l.height = 20;
    l.cells.assign(30 * 20, MAPWcell(0));
    put("map/a1.map", MAPWbuild(l));
    for (auto& c : l.cells) c = 1;
    put("map/a0.map", MAPWbuild(l));
    putSheet("high.cnx");
    putSheet("ts.cnx");
    CelRecord cels[2] = {{0, 0, 32, 16, 0, 0}, {}};
    put("dat/ts.cel", sqtest::Bytes(reinterpret_cast<uint8_t*>(cels), reinterpret_cast<uint8_t*>(cels + 2)));
  }
};

const char* kMapTexts =
    "label l0\n.text \"map\\\\a0.map\"\n"
    "label l1\n.text \"map\\\\a1.map\"\n"
    "label none\n.text \"\"\n"
    "label ts\n.text \"ts\"\n";

TEST_F(Cmd, NoOpsAndBadNumbersFault) {
  // The no-op entries skip their word quietly and the script goes on in the same turn.
  run("label 0\nfield 80\nop 0x40 0 1\ncamera 5 0 1 2 3 4\nfield 127\nop 0x40 0 1\nop 0x40 3\n");
  EXPECT_EQ(var(1), 2);
  EXPECT_FALSE(plat::debugLogHas("field command"));

  // Numbers 128-255 are no commands: the bad-word path, one word stepped, the turn over.
  plat::clearDebugLog();
  GSQsetVar(1, 0);
  run("label 0\nfield 200\nop 0x40 0 1\nop 0x40 3\n");
  EXPECT_TRUE(plat::debugLogHas("unknown instruction"));
  EXPECT_EQ(var(1), 0);
  frames(1);
  EXPECT_EQ(var(1), 1);
}

TEST_F(Cmd, PlacingThePlayerByOperandsAndByTheEntryTable) {
  ActRecord* p = player();
  p->vel[0] = p->pushX = 5;
  words(p)[115] = words(p)[133] = words(p)[124] = words(p)[171] = 9;
  p->animCtl = 3;
  run("label 0\nplacePlayer 3 4 2 1\nop 0x40 3\n");
  EXPECT_EQ(p->pos[0], 3 << 21);
  EXPECT_EQ(p->pos[1], 4 << 21);
  EXPECT_EQ(p->pos[2], 2 << 22);
  EXPECT_EQ(words(p)[74], 1u);
  EXPECT_EQ(p->vel[0], 0);
  EXPECT_EQ(p->pushX, 0);
  EXPECT_EQ(words(p)[115], 0u);
  EXPECT_EQ(words(p)[133], 0u);
  EXPECT_EQ(words(p)[124], 9u);  // only the table form clears the animation words
  EXPECT_EQ(p->animCtl, 3);

  GSQsetVar(80, 1);
  run("label 0\nplacePlayerAt table\nop 0x40 0 1\nop 0x40 3\nlabel table\n.w16 1 1 1 0 7 8 0 3\n");
  EXPECT_EQ(p->pos[0], 7 << 21);
  EXPECT_EQ(p->pos[1], 8 << 21);
  EXPECT_EQ(p->pos[2], 0);
  EXPECT_EQ(words(p)[74], 3u);
  EXPECT_EQ(words(p)[124], 0u);
  EXPECT_EQ(words(p)[171], 0u);
  EXPECT_EQ(p->animCtl, 0);
  EXPECT_EQ(var(1), 1);

  // Without a player both only advance.
  ACTdelete(p);
  ASSERT_EQ(PLYfind(), nullptr);
  run("label 0\nplacePlayer 3 4 2 1\nplacePlayerAt table\nop 0x40 0 1\nop 0x40 3\nlabel table\n.w16 1 1 1 0\n");
  EXPECT_EQ(var(1), 2);
}

TEST_F(Cmd, CameraModesAndTheGroundMode) {
  ActRecord* cam = ACTcreate(idle, 1);
  cmdCamera = cam;
  uint32_t* cw = words(cam);
  bgMapScrollX = 0x123456, bgMapScrollY = 0x654321;
  ActRecord* r = run("label 0\ncamera 0 0 -2 3\nsetGroundMode 4\nop 0x40 3\n");
  EXPECT_EQ(cw[166], 0u);
  EXPECT_EQ(int32_t(cw[71]), -64);
  EXPECT_EQ(int32_t(cw[72]), 96);
  EXPECT_EQ(mapGroundMode, 4u);

  run("label 0\ncamera 1 0 100 50\nop 0x40 3\n");
  EXPECT_EQ(cw[166], 1u);
  EXPECT_EQ(cw[71], 100u << 16);
  EXPECT_EQ(cw[72], 50u << 16);

  r = run("label 0\ncamera 2\nop 0x40 3\n");
  EXPECT_EQ(cw[166], 2u);
  EXPECT_EQ(cam->child, ACTaddr(r));

  run("label 0\ncamera 4 30 -256 512\nop 0x40 3\n");
  EXPECT_EQ(cw[166], 4u);
  EXPECT_EQ(cam->vel[0], -65536);
  EXPECT_EQ(cam->vel[1], 131072);
  EXPECT_EQ(cw[71], 0x123456u);
  EXPECT_EQ(cw[72], 0x654321u);
  EXPECT_EQ(cw[73], 30u);

  run("label 0\ncamera 5 0 1 2 3 4\nop 0x40 3\n");
  EXPECT_EQ(cw[31], 1u << 21);
  EXPECT_EQ(cw[34], 4u << 21);

  // Mode 3 waits for the arrival flag, then clears it and goes on.
  cw[131] = 0;
  GSQsetVar(1, 0);
  r = run("label 0\ncamera 3\nop 0x40 0 1\nop 0x40 3\n", 3);
  EXPECT_EQ(var(1), 0);
  cw[131] = 1;
  frames(1);
  EXPECT_EQ(var(1), 1);
  EXPECT_EQ(cw[131], 0u);

  // Modes above 5 take the bad-word path: the word stepped over, the turn ended.
  plat::clearDebugLog();
  GSQsetVar(1, 0);
  run("label 0\ncamera 9\nop 0x40 0 1\nop 0x40 3\n");
  EXPECT_TRUE(plat::debugLogHas("no such camera mode"));
  EXPECT_EQ(var(1), 0);
  frames(1);
  EXPECT_EQ(var(1), 1);
}

TEST_F(Cmd, APanOfTheFieldCameraIsWaitedForUntilItArrives) {
  mapWidth = 40, mapHeight = 30;
  ActRecord* cam = PLYcreateCamera();
  ActRecord* p = player();
  p->pos[0] = 320 * PX, p->pos[1] = 240 * PX;
  bgMapScrollX = bgMapScrollY = 0;
  GSQsetVar(1, 0);
  run("label 0\ncamera 1 0 64 0\ncamera 3\nop 0x40 0 1\nop 0x40 3\n");
  int waited = 1;
  while (var(1) == 0 && waited < 100) frames(1), waited++;
  EXPECT_EQ(var(1), 1);
  EXPECT_GT(waited, 20);  // an eighth of the way a frame
  EXPECT_EQ(bgMapScrollX, 64 * PX);
  EXPECT_EQ(words(cam)[CAM_ARRIVED], 0);  // taken by the waiting command
  // A camera whose lists were cleared is not steered.
  ACTdelete(cam);
  run("label 0\ncamera 0 0 1 1\nop 0x40 0 1\nop 0x40 3\n");
  EXPECT_EQ(var(1), 2);
  EXPECT_FALSE(ACTisLive(cam));
  mapWidth = mapHeight = 0;
}

TEST_F(Cmd, MapLoadsAndAnUnresolvedLabelLeavesTheMap) {
  writeMap();
  // An unknown label: no load, the script goes on past the command.
  run(std::string("label 0\nloadMap l0 l1 none none none 40\nop 0x40 0 1\nop 0x40 3\n") + kMapTexts, 2);
  EXPECT_EQ(mapLayers[0], nullptr);
  EXPECT_TRUE(plat::debugLogHas("map label not found"));
  EXPECT_EQ(var(1), 1);

  run(std::string("label 0\nloadMap l0 l1 none none none ts\nop 0x40 0 1\nop 0x40 3\n") + kMapTexts);
  ASSERT_NE(mapLayers[0], nullptr);
  EXPECT_EQ(mapWidth, 30);
  EXPECT_EQ(mapHeight, 20);
  EXPECT_EQ(mapGroundMode, 0u);
  EXPECT_EQ(var(1), 2);

  mapGroundMode = 3;
  run(std::string("label 0\nredrawAll\nloadMapRedraw l0 l1 none none none ts\nop 0x40 0 1\nop 0x40 3\n") +
      kMapTexts);
  EXPECT_EQ(mapGroundMode, 0u);
  EXPECT_EQ(var(1), 3);
}

}  // namespace
