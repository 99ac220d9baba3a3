// The field's map: loading and refusing layer files, height queries, shadows, the
// moves, push-out, solid objects, platforms and the hit scan.
#include "fernel2/field/map.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/act.h"
#include "engine/fld.h"
#include "fernel2/field/fieldtesting.h"
#include "fernel2/field/ply.h"
#include "fernel2/gfx/bg.h"
#include "fernel2/gfx/gfxtesting.h"
#include "fernel2/gfx/utl.h"
#include "platform/debug.h"
#include "platform/testing.h"
#include "tools/writers/mapwriter.h"

namespace {

using Bytes = std::vector<uint8_t>;
constexpr Fixed16 PX = 0x10000;

void idle(ActRecord*) {}

struct Map : ::testing::Test {
  plat::Sandbox sb;
  GfxScreen screen;
  Map() {
    FLDsetBuild(FLD_BUILD_2D);
    mapTileset[0] = 0;
  }
  ~Map() override {
    MAPfree();
    BGinitView();
    UTLfreeCels();
    FLDsetBuild(FLD_BUILD_3D);
  }
  void put(const std::string& name, const Bytes& b) { fieldtest::put(sb, name, b); }
  MapLayer flat(int w, int h) { return fieldtest::flat(w, h); }
  void writeDisc(const MapLayer& height, uint16_t listed = 0) { fieldtest::writeMapDisc(sb, height, listed); }
  void load(const MapLayer& height, uint16_t listed = 0) { fieldtest::loadMap(sb, height, listed); }
  ActRecord* solid(int list, int x, int y, int z, int hw, int hd, int h, uint32_t kind = 0x10000000) {
    ActRecord* o = ACTcreate(idle, list);
    o->pos[0] = x * PX, o->pos[1] = y * PX, o->pos[2] = z * PX;
    o->size[0] = hw, o->size[1] = hd, o->size[2] = h;
    o->kind = kind;
    return o;
  }
};

TEST_F(Map, LoadGivesTheBackgroundItsBlocksAndQueriesReadTheHeightLayer) {
  MapLayer h = flat(8, 6);
  h.cells[0] = 16;                         // level 0
  h.cells[1] = 17;                         // 64 px
  h.cells[2] = 15;                         // -64 px
  h.cells[3] = uint16_t(0x8000 | 3 << 10 | 18);  // a wall of 128 px, attribute 3
  load(h, 0x9210);  // the base's last cell has bits 9-14 set: listed
  EXPECT_EQ(mapWidth, 8);
  EXPECT_EQ(mapHeight, 6);
  EXPECT_TRUE(plat::debugLogHas("Map Load: map\\a0.map  : x:008,006"));
  EXPECT_TRUE(plat::debugLogHas("x:  7,y:  5,1210  ::"));
  EXPECT_EQ(std::string(mapTileset), "ts");
  EXPECT_EQ(bgMapWidth, 8);
  EXPECT_EQ(bgViewWidth, 20);
  EXPECT_EQ(bgViewHeight, 15);
  EXPECT_EQ(bgLayers[2], bgLayers[0]);
  EXPECT_EQ(bgLayers[3], bgLayers[1]);
  EXPECT_EQ(bgLayers[4], mapShadow);
  EXPECT_EQ(bgLayerBytes[4], 20u + 2 * 8 * 6);
  EXPECT_EQ(mapTileCels[17].x, 32);
  EXPECT_EQ(mapTileCels[17].y, 32);
  EXPECT_EQ(mapTileCels[512].height, 16);
  EXPECT_EQ(mapTileCels[513].height, 0);

  struct Q {
    int x, y;
    Fixed16 height, wall;
    int32_t attr;
  } qs[] = {{5, 5, 0, 0, 0},
            {32, 0, 64 * PX, 64 * PX, 0},
            {95, 31, -64 * PX, -64 * PX, 0},
            {96, 0, 128 * PX, MAP_OUTSIDE, 3},
            {-1, 0, MAP_OUTSIDE, MAP_OUTSIDE, MAP_OUTSIDE},
            {256, 0, MAP_OUTSIDE, MAP_OUTSIDE, MAP_OUTSIDE},
            {0, 192, MAP_OUTSIDE, MAP_OUTSIDE, MAP_OUTSIDE}};
  for (const Q& q : qs) {
    EXPECT_EQ(MAPheightAt(q.x * PX, q.y * PX), q.height) << q.x << "," << q.y;
    EXPECT_EQ(MAPwallHeightAt(q.x * PX, q.y * PX), q.wall) << q.x << "," << q.y;
    EXPECT_EQ(MAPattrAt(q.x * PX, q.y * PX), q.attr) << q.x << "," << q.y;
  }
}

TEST_F(Map, RefusedLayersEndTheProgram) {
  MapLayer ok = flat(4, 4);
  writeDisc(ok);
  MapLayer wide = ok;
  wide.width = 4097;
  MapLayer none = ok;
  none.width = 0;
  Bytes shortLayer = MAPWbuild(ok);
  shortLayer.pop_back();
  put("map/wide.map", MAPWbuild(wide));
  put("map/none.map", MAPWbuild(none));
  put("map/short.map", shortLayer);
  put("map/tiny.map", Bytes(12, 0));
  const MapRecord bad[] = {
      {"map\\wide.map", "map\\a1.map", nullptr, nullptr, nullptr, "ts"},
      {"map\\none.map", "map\\a1.map", nullptr, nullptr, nullptr, "ts"},
      {"map\\tiny.map", "map\\a1.map", nullptr, nullptr, nullptr, "ts"},
      {"map\\a0.map", "map\\short.map", nullptr, nullptr, nullptr, "ts"},
      {"map\\a0.map", "map\\a1.map", "map\\short.map", nullptr, nullptr, "ts"},
      {"map\\a0.map", "map\\a1.map", nullptr, "map\\short.map", nullptr, "ts"},
      {"map\\a0.map", "map\\a1.map", nullptr, nullptr, nullptr, "absent"},
  };
  for (const MapRecord& r : bad) EXPECT_THROW(MAPload(&r, 0), plat::ExitCalled) << r.layer0 << r.layer1;
}

TEST(MapShadow, EachCellShadesTheRowsAboveByItsHeight) {
  // One column of 20 rows: a cell of value 2 at row 18 shades rows 34-16 .. : R = r + 16 - k.
  const int w = 2, h = 20;
  std::vector<uint16_t> cells(w * h, 0), out(w * h, 0xFFFF);
  cells[18 * w + 1] = 0x8000 | 3;  // the wall bit is not height
  cells[0] = 17;                   // R = 16 - k for k = 0..17: rows 16 .. 0 get k = 0..16
  MAPmakeShadow(cells.data(), w, h, out.data());
  for (int r = 0; r < h; r++) EXPECT_EQ(out[r * w], r <= 16 ? 16 - r : 0) << r;
  // Row 18's value 3 reaches rows 18+16-k for k = 0..3: rows 34..31, all below the map.
  for (int r = 0; r < h; r++) EXPECT_EQ(out[r * w + 1], 0) << r;
}

TEST_F(Map, MovesStepInWholePixelsAndSnapToTheGround) {
  MapLayer h = flat(8, 8);
  for (int r = 0; r < 8; r++) h.cells[r * 8 + 3] = MAPWcell(1);  // a step up at x 96-127
  load(h);
  const int32_t size[3] = {4, 4, 16};
  // Free: straight to the target; zero velocity only reports.
  Fixed16 pos[3] = {40 * PX, 100 * PX, 0};
  Fixed16 v0[3] = {0, 0, 0};
  EXPECT_EQ(MAPmove(pos, v0, size, nullptr), 0);
  Fixed16 v1[3] = {10 * PX, 0, PX / 2};
  EXPECT_EQ(MAPmove(pos, v1, size, nullptr), 1);
  EXPECT_EQ(pos[0], 50 * PX);
  EXPECT_EQ(pos[2], PX / 2);
  // Blocked by the step: 3.5 px from x 89 (edge at 93) into the wall at 96 takes 4 steps
  // of whole pixels, reaching x 91 (edge 95); the 0.5 px above ground is snapped.
  Fixed16 p2[3] = {89 * PX, 100 * PX, PX / 2};
  Fixed16 v2[3] = {3 * PX + PX / 2, 0, 0};
  EXPECT_EQ(MAPmove(p2, v2, size, nullptr), 0);
  EXPECT_EQ(p2[0], 91 * PX);
  EXPECT_EQ(p2[2], 0);
  // A quarter pixel into the wall: whole-pixel probes make no x progress; the loose
  // move's first step is its start.
  Fixed16 p3[3] = {91 * PX + 3 * PX / 4, 100 * PX, 0};
  Fixed16 v3[3] = {PX / 4, 0, 0};
  Fixed16 p4[3] = {p3[0], p3[1], 0};
  MAPmove(p3, v3, size, nullptr);
  EXPECT_EQ(p3[0], 91 * PX);
  MAPmoveLoose(p4, v3, size, nullptr);
  EXPECT_EQ(p4[0], 91 * PX + 3 * PX / 4);
  // At the map's edge the corner probes read a wall.
  Fixed16 p5[3] = {4 * PX, 100 * PX, 0};
  Fixed16 v5[3] = {-2 * PX, 0, 0};
  MAPmove(p5, v5, size, nullptr);
  EXPECT_EQ(p5[0], 4 * PX);
  EXPECT_EQ(MAPwallUnder(p5, size, nullptr), 0);
  p5[0] = 3 * PX;
  EXPECT_EQ(MAPwallUnder(p5, size, nullptr), MAP_OUTSIDE);
}

TEST_F(Map, PushOutTakesTheNearestFreeSideFirstInOrder) {
  MapLayer h = flat(8, 8);
  load(h);
  // Box x 96-104, y 92-100 inside an object that leaves it free 3 px up (-y) and 3 px
  // right (+x): the first direction holds, moved by one pixel more.
  ActRecord* a = solid(2, 100, 100, 0, 4, 4, 16, 0);
  solid(3, 92, 106, 0, 6, 4, 32);
  MAPpushOut(a->pos, a->size, a);
  EXPECT_EQ(a->pos[0], 100 * PX);
  EXPECT_EQ(a->pos[1], 96 * PX);
  // Free already: nothing.
  MAPpushOut(a->pos, a->size, a);
  EXPECT_EQ(a->pos[1], 96 * PX);
}

TEST_F(Map, SolidTopsPlatformsAndResolution) {
  load(flat(8, 8));
  ActRecord* a = solid(2, 100, 100, 40, 4, 4, 16, 0);
  ActRecord* o = solid(3, 100, 104, 0, 10, 6, 36);
  // The top at 36 px under the box 40 px up.
  EXPECT_EQ(MAPobjectTopAt(100 * PX, 100 * PX, 40 * PX, 0, nullptr, nullptr), 36 * PX);
  EXPECT_EQ(MAPobjectTopAt(100 * PX, 100 * PX, 10 * PX, 0, nullptr, nullptr), 36 * PX);
  EXPECT_EQ(MAPobjectTopAt(100 * PX, 100 * PX, -10 * PX, 0, nullptr, nullptr), MAP_NONE);
  EXPECT_EQ(MAPobjectTopAt(100 * PX, 100 * PX, -10 * PX, 30, nullptr, nullptr), 36 * PX);
  EXPECT_EQ(MAPobjectTopAt(110 * PX, 104 * PX, 40 * PX, 0, nullptr, nullptr), 36 * PX);
  EXPECT_EQ(MAPobjectTopAtStrict(110 * PX, 104 * PX, 40 * PX, 0, nullptr, nullptr), MAP_NONE);
  EXPECT_EQ(MAPgroundUnder(a->pos, a->size, a), 36 * PX);
  // 4 px above the top: no platform; 3 px: the object; a stale link is cleared.
  uint32_t link = 0x12345678;
  EXPECT_EQ(MAPfindPlatform(a->pos, a->size, a, &link), nullptr);
  a->pos[2] = 39 * PX;
  EXPECT_EQ(MAPfindPlatform(a->pos, a->size, a, &link), o);
  EXPECT_EQ(link, 0u);
  // Standing within range of the top puts the box on it.
  a->pos[2] = 30 * PX;
  EXPECT_EQ(MAPresolveObject(a, o), 0);
  EXPECT_EQ(a->pos[2], 36 * PX);
  EXPECT_EQ(MAPstandOnObjects(a), MAP_NONE);  // resting on the top: no overlap in z
  a->pos[2] = 30 * PX;
  EXPECT_EQ(MAPstandOnObjects(a), 0);
  // Below the base: how far its top is above the base, plus one pixel.
  a->pos[2] = -10 * PX;
  EXPECT_EQ(MAPresolveObject(a, o), 7 * PX);
  // Beside it, deep in z: pushed out sideways along x.
  a->pos[2] = 0, a->pos[0] = 112 * PX;
  a->pushX = 0;
  EXPECT_EQ(MAPresolveObject(a, o), -1);
  EXPECT_EQ(a->pushX, 2 * PX);
}

TEST_F(Map, PassengersRideAndDeadOnesAreForgotten) {
  load(flat(8, 8));
  ActRecord* plat = solid(3, 100, 100, 0, 20, 20, 16);
  ActRecord* p = solid(2, 100, 100, 16, 4, 4, 16, 0x10100);
  ActRecord* q = solid(2, 104, 100, 16, 4, 4, 16, 0);
  MAPaddPassenger(p, plat);
  MAPaddPassenger(p, plat);
  MAPaddPassenger(q, plat);
  EXPECT_EQ(plat->kindWords[0], ACTaddr(p));
  EXPECT_EQ(plat->kindWords[1], ACTaddr(q));
  EXPECT_EQ(plat->kindWords[2], 0u);
  EXPECT_EQ(MAPplatformOf(p), plat);
  plat->pos[2] = 8 * PX;
  ACTdelete(q);
  MAPmovePassengers(plat);
  EXPECT_EQ(p->pos[2], 24 * PX);
  EXPECT_EQ(plat->kindWords[1], 0u);
  // The player is carried by the object's displacement words.
  EXPECT_EQ(PLYfind(), p);
  plat->w108[3] = 3 * PX;
  MAPcarryPlayer(plat);  // standing on the top is not inside the box
  EXPECT_EQ(p->pos[0], 100 * PX);
  p->pos[2] = 20 * PX;
  MAPcarryPlayer(plat);
  EXPECT_EQ(p->pos[0], 103 * PX);
  MAPremovePassenger(p, plat);
  EXPECT_EQ(plat->kindWords[0], 0u);
  EXPECT_EQ(p->platform, 0u);
  p->platform = 0x7777;
  EXPECT_EQ(MAPplatformOf(p), nullptr);
  EXPECT_EQ(p->platform, 0u);
}

TEST_F(Map, HitScanRecordsEightTargetsAndMarksEveryOne) {
  load(flat(8, 8));
  ActRecord* attacker = solid(2, 100, 100, 0, 4, 4, 16, 0);
  std::vector<ActRecord*> ts;
  for (int i = 0; i < 9; i++) {
    ActRecord* t = solid(2 + i % 3, 100 + i, 100, 0, 4, 4, 16, 0);
    t->vulnMask = 0x300;
    ts.push_back(t);
  }
  ActRecord* immune = solid(4, 100, 100, 0, 4, 4, 16, 0);
  ActRecord* away = solid(4, 120, 100, 0, 4, 4, 16, 0);
  away->vulnMask = 0x300;
  const int32_t box[3] = {8, 8, 16};
  MAPhitScan(attacker->pos, box, attacker, 0x30000100);
  for (ActRecord* t : ts) EXPECT_EQ(t->contact, 0x100u);
  EXPECT_EQ(immune->contact, 0u);
  EXPECT_EQ(away->contact, 0u);
  for (int i = 0; i < 8; i++) EXPECT_EQ(attacker->hitBits[i], 0x100u);
  // Lists in order 2, 3, 4.
  EXPECT_EQ(attacker->hitTargets[0], ACTaddr(ts[0]));
  EXPECT_EQ(attacker->hitTargets[1], ACTaddr(ts[3]));
  EXPECT_EQ(attacker->hitTargets[3], ACTaddr(ts[1]));
  // -1: every overlapping actor, no contact bits.
  ActRecord* other = solid(2, 200, 200, 0, 4, 4, 16, 0);
  MAPhitScan(attacker->pos, box, other, -1);
  EXPECT_EQ(immune->contact, 0u);
  EXPECT_EQ(other->hitBits[0], 0x0FFFFFFFu);
  // Touching boxes do not overlap.
  const Fixed16 a[3] = {0, 0, 0}, b[3] = {8 * PX, 0, 0};
  const int32_t s[3] = {4, 4, 4};
  EXPECT_FALSE(MAPboxOverlap(a, s, b, s));
}

}  // namespace
