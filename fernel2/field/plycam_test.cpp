// The camera by mode and the status gauge: its bars, its shown values and the slot
// sprites with their digits.
#include "fernel2/field/plycam.h"

#include <gtest/gtest.h>

#include <set>
#include <tuple>

#include "engine/act.h"
#include "engine/gsq.h"
#include "engine/spc.h"
#include "fernel2/field/cmd.h"
#include "fernel2/field/eff.h"
#include "fernel2/field/itm.h"
#include "fernel2/field/map.h"
#include "fernel2/gfx/bg.h"
#include "fernel2/gfx/dgl.h"
#include "fernel2/gfx/utl.h"
#include "platform/testing.h"

namespace {

constexpr Fixed16 PX = 0x10000;

// Gives the actors placed by the tests an exec that does nothing, so the expected scroll can be
// worked out from the position they were given.
void idle(ActRecord*) {}
int32_t* words(ActRecord* a) { return reinterpret_cast<int32_t*>(a); }

// The map is 40 x 30 tiles of 32 pixels, 1280 x 960, and the view is 608 x 480, so the largest
// scroll is 672, 480 unless a case changes the map or sets a rectangle. The camera is made last,
// once ACTinit has run and the map has a size.
struct Field : ::testing::Test {
  plat::Sandbox sb;
  ActRecord* cam = nullptr;
  Field() {
    SPCreset();
    ACTsetBuild(ACT_BUILD_FERNEL);
    ACTinit();
    GSQclearVars();
    mapWidth = 40, mapHeight = 30;
    bgMapScrollX = bgMapScrollY = 0;
    bgDrawCounter = 0;
    cam = PLYcreateCamera();
  }
  // These globals outlive the fixture, so they are put back for whichever test runs next;
  // cmdCamera must not keep pointing at this test's camera record.
  ~Field() override {
    cmdCamera = nullptr;
    mapWidth = mapHeight = 0;
    ACTsetBuild(ACT_BUILD_KYR);
    SPCreset();
  }
  // Makes the actor that PLYfind must return, since the camera does nothing in any mode without
  // one. A height of 15 lifts its screen line: at y 480 and z 0 the line is 480 - 15 = 465, and z
  // lifts it by a further half of its value.
  ActRecord* player(int32_t x, int32_t y, int32_t z = 0) {
    ActRecord* p = ACTcreate(idle, 2);
    p->kind = 0x10100;
    p->flags = ACT_DRAWN;
    p->chr = 0x200000;
    p->size[0] = p->size[1] = 15;
    p->pos[0] = x, p->pos[1] = y, p->pos[2] = z;
    return p;
  }
  // Runs the camera's exec directly, so no other actor moves between the steps.
  void step(int n = 1) {
    for (int i = 0; i < n; i++) PLYcameraExec(cam);
  }
};

TEST_F(Field, TheCameraMadeBySetUpsIsKeptForTheCommands) {
  EXPECT_EQ(cmdCamera, cam);
  EXPECT_EQ(cam->flags, ACT_RUNPAUSED);
  EXPECT_EQ(cam->kind, 0x0FFFFFFFu);
  EXPECT_EQ(cam->chr, 0x1234567u);
  EXPECT_EQ(ACTlistOf(cam), 0);
}

TEST_F(Field, FollowingThePlayerCentresItAndKeepsTheViewInTheBounds) {
  // Centred: x is 640 - 304 = 336 and y is 465 - 240 = 225. An offset of -64, 32 gives 640 - 240 =
  // 400 and 465 - 272 = 193. The narrow map is 320 pixels wide, so its right clamp is 320 - 608 =
  // -288. In the rectangles a shift by 21 turns tiles into 16.16 pixels: 2 is 64 and 30 is 960,
  // which makes the right limit 960 - 608 = 352.
  struct Case {
    const char* what;
    int32_t mapW, rect[4], offX, offY;
    Fixed16 x, y, z;
    int32_t sx, sy;  // pixels
  } cases[] = {
      {"centred", 40, {}, 0, 0, 640 * PX, 480 * PX, 0, 336, 225},
      {"fraction cleared", 40, {}, 0, 0, 640 * PX + PX / 2, 480 * PX, 0, 336, 225},
      {"height lifts the line", 40, {}, 0, 0, 640 * PX, 480 * PX, 64 * PX, 336, 193},
      {"near the left edge", 40, {}, 0, 0, 100 * PX, 100 * PX, 0, 0, 0},
      {"past the right edge", 40, {}, 0, 0, 1200 * PX, 950 * PX, 0, 672, 480},
      {"offset in pixels", 40, {}, -64, 32, 640 * PX, 480 * PX, 0, 400, 193},
      // Narrower than the view: the left clamp first, the right one last and winning.
      {"narrow map", 10, {}, 0, 0, 300 * PX, 100 * PX, 0, -288, 0},
      {"script rectangle", 40, {2 << 21, 1 << 21, 30 << 21, 20 << 21}, 0, 0, 100 * PX, 100 * PX, 0, 64, 32},
      {"rectangle right edge", 40, {2 << 21, 1 << 21, 30 << 21, 20 << 21}, 0, 0, 1200 * PX, 950 * PX, 0, 352, 160},
      // Only a rectangle with both right and bottom set counts.
      {"half a rectangle", 40, {2 << 21, 1 << 21, 30 << 21, 0}, 0, 0, 100 * PX, 100 * PX, 0, 0, 0},
  };
  // The mode word is left at follow throughout. Each case deletes its player at the end, so the
  // next search finds the new one and the check after the loop finds none.
  for (const Case& c : cases) {
    ActRecord* p = player(c.x, c.y, c.z);
    mapWidth = c.mapW;
    for (int i = 0; i < 4; i++) cam->drawRect[i] = c.rect[i];
    words(cam)[CAM_OFFSET_X] = c.offX, words(cam)[CAM_OFFSET_Y] = c.offY;
    step();
    EXPECT_EQ(bgMapScrollX, c.sx * PX) << c.what;
    EXPECT_EQ(bgMapScrollY, c.sy * PX) << c.what;
    ACTdelete(p);
  }
  // Without a player the camera does nothing.
  bgMapScrollX = 5;
  // The starting scroll of 5 is a bare fraction of a pixel. Following would have cleared it, so
  // its survival shows that the exec returned before touching the scroll.
  step();
  EXPECT_EQ(bgMapScrollX, 5);
}

TEST_F(Field, APanMovesAnEighthOfTheWayAndSnapsWithinAPixel) {
  // A pan does not use the player's position, but the exec returns early if there is no player.
  player(640 * PX, 480 * PX);
  words(cam)[CAM_MODE] = CAM_PAN;
  words(cam)[CAM_OFFSET_X] = 100 * PX;
  words(cam)[CAM_OFFSET_Y] = 0;
  step();
  EXPECT_EQ(bgMapScrollX, 12 * PX + PX / 2);  // 12.5
  step();
  // The distance left is 87.5, and an eighth of that is 10.9375; a pan keeps the fraction that
  // following clears.
  EXPECT_EQ(bgMapScrollX, 23 * PX + PX * 7 / 16);  // + 10.9375
  EXPECT_EQ(words(cam)[CAM_ARRIVED], 0);
  // Far away it moves at most 16 px a frame.
  words(cam)[CAM_OFFSET_X] = 600 * PX;
  step();
  EXPECT_EQ(bgMapScrollX, (39 * PX) + PX * 7 / 16);
  // The snap needs both axes within one pixel, and exactly one pixel still counts: x is PX away
  // and y half of that.
  words(cam)[CAM_OFFSET_X] = bgMapScrollX + PX;
  words(cam)[CAM_OFFSET_Y] = PX / 2;
  step();
  EXPECT_EQ(bgMapScrollX, words(cam)[CAM_OFFSET_X]);
  EXPECT_EQ(bgMapScrollY, PX / 2);
  EXPECT_EQ(words(cam)[CAM_ARRIVED], 1);
  // A point past the map's right edge ends at the edge.
  words(cam)[CAM_OFFSET_X] = 2000 * PX;
  bgMapScrollX = 1999 * PX;
  // The point is one pixel away, so the view snaps to 2000 first and the right clamp then brings
  // it back to 672.
  step();
  EXPECT_EQ(bgMapScrollX, 672 * PX);
}

TEST_F(Field, FollowingAnActorHoldsWhileItIsHiddenGoneOrWithoutAPicture) {
  // The player stands where following it would give a scroll of 0, so neither 7 nor 496 can come
  // from following the wrong actor.
  player(100 * PX, 100 * PX);
  ActRecord* t = ACTcreate(idle, 3);
  t->flags = ACT_DRAWN, t->chr = 0x100000;
  t->pos[0] = 800 * PX, t->pos[1] = 600 * PX;
  words(cam)[CAM_MODE] = CAM_FOLLOW_ACTOR;
  cam->child = ACTaddr(t);
  bgMapScrollX = bgMapScrollY = 7 * PX;
  struct Case {
    uint32_t flags;
    ChrNo chr;
    bool follows;
  } cases[] = {{0, 0x100000, false}, {ACT_DRAWN, 0, false}, {ACT_DRAWN, 0x100000, true}};
  // The last case follows: 800 - 304 = 496 and 600 - 240 = 360, as this actor has no height to
  // lift its line. The scroll is set again for each case so that a held view shows as 7.
  for (const Case& c : cases) {
    t->flags = c.flags, t->chr = c.chr;
    bgMapScrollX = bgMapScrollY = 7 * PX;
    step();
    EXPECT_EQ(bgMapScrollX, c.follows ? 496 * PX : 7 * PX);
    EXPECT_EQ(bgMapScrollY, c.follows ? 360 * PX : 7 * PX);
  }
  // Offsets that would scroll above the map's top-left give its top-left.
  words(cam)[CAM_OFFSET_X] = 600, words(cam)[CAM_OFFSET_Y] = 600;
  step();
  EXPECT_EQ(bgMapScrollX, 0);
  EXPECT_EQ(bgMapScrollY, 0);
  // The camera's child still holds the address of the deleted actor; the live check is what keeps
  // the view at 9.
  ACTdelete(t);
  bgMapScrollX = 9 * PX;
  step();
  EXPECT_EQ(bgMapScrollX, 9 * PX);
}

TEST_F(Field, AVelocityScrollRunsItsFramesThenArrivesAndOtherModesOnlyClampOrWait) {
  player(100 * PX, 100 * PX);
  // In this mode the offset words hold a 16.16 position that the velocity is added to, not a pixel
  // offset from the view centre.
  words(cam)[CAM_MODE] = CAM_SCROLL;
  words(cam)[CAM_OFFSET_X] = 10 * PX, words(cam)[CAM_OFFSET_Y] = PX;
  cam->vel[0] = PX + PX / 2, cam->vel[1] = -PX;
  words(cam)[CAM_FRAMES] = 3;
  step();
  EXPECT_EQ(bgMapScrollX, 11 * PX);  // 11.5 with the fraction cleared
  EXPECT_EQ(bgMapScrollY, 0);
  EXPECT_EQ(words(cam)[CAM_ARRIVED], 0);
  step(2);
  // The position keeps its fraction and goes 11.5, 13, 14.5, while the scroll drops it. Adding the
  // velocity to the cleared scroll would have ended at 13.
  EXPECT_EQ(bgMapScrollX, 14 * PX);
  EXPECT_EQ(bgMapScrollY, 0);  // -2 is above the map: its top
  EXPECT_EQ(words(cam)[CAM_ARRIVED], 1);
  EXPECT_EQ(cam->vel[0], 0);
  EXPECT_EQ(cam->vel[1], 0);
  // Arrival zeroed the velocity, so further steps in the same mode leave the view in place.
  step();
  EXPECT_EQ(bgMapScrollX, 14 * PX);

  // Hold clamps the current scroll to 0 and 672 and leaves values between them alone. Modes 3, 5
  // and 99 have no case in the exec, so even a scroll outside the map stays.
  struct Case {
    uint32_t mode;
    Fixed16 from, to;
  } cases[] = {{CAM_HOLD, -5 * PX, 0}, {CAM_HOLD, 900 * PX, 672 * PX}, {CAM_HOLD, 20 * PX, 20 * PX},
               {3, -5 * PX, -5 * PX},  {5, 900 * PX, 900 * PX},         {99, -5 * PX, -5 * PX}};
  for (const Case& c : cases) {
    words(cam)[CAM_MODE] = int32_t(c.mode);
    bgMapScrollX = c.from;
    step();
    EXPECT_EQ(bgMapScrollX, c.to) << c.mode;
  }
}

struct Gauge : Field {
  Gauge() {
    DGLsetMainWindow(this);
    EXPECT_EQ(DGLinit(0), 1);
    EXPECT_EQ(DGLsetScreenMode(nullptr, 2), 1);
    // Slot value 0 names the first item record, so an empty slot needs a value outside the item
    // area.
    for (int i = 0; i < 4; i++) gsqGame.vars[GV_EQUIP_SLOTS + i] = -1;
  }
  ~Gauge() override { DGLrelease(); }
  // The slot sprites of list 5: (chr, screen x, screen y).
  std::set<std::tuple<ChrNo, int32_t, int32_t>> sprites() {
    std::set<std::tuple<ChrNo, int32_t, int32_t>> out;
    int w = ACTwalkBegin(5);
    // List 5 also holds the gauge actor, which the exec comparison leaves out. The walk must be
    // closed with ACTwalkEnd before returning.
    while (auto* a = static_cast<ActRecord*>(ACTwalkNext(w)))
      if (a->exec == SPCfuncId(EFFexpire)) out.insert({a->chr, a->scrX >> 16, a->scrY >> 16});
    ACTwalkEnd(w);
    return out;
  }
  // Puts an item record in a slot. With flag 8 the durability is shown as a plain count, without
  // it a tenth of the value is shown.
  ItemRecord* equip(int slot, int record, uint16_t dur, uint16_t maxDur, uint8_t flags = 0) {
    gsqGame.vars[GV_EQUIP_SLOTS + slot] = record;
    ItemRecord* r = ITMrecord(record);
    r->icon = 5, r->dur = dur, r->maxDur = maxDur, r->flags = flags;
    return r;
  }
};

TEST_F(Gauge, SlotSpritesShowFrameIconAndTwoDigitsForOneFrame) {
  using S = std::set<std::tuple<ChrNo, int32_t, int32_t>>;
  // A durability of 24 is below 100 / 4 = 25, so the slot warns while bit 8 of the draw counter is
  // clear, and 24 / 10 shows the single digit 2. A count of 7 out of 20 is above its quarter, 5,
  // and shows 7 undivided.
  struct Case {
    const char* what;
    int32_t record;
    uint16_t dur, maxDur;
    uint8_t flags;
    uint32_t drawCounter;
    S want;
  } cases[] = {
      {"durability 999 shows 99", 0, 999, 1000, 0, 0, {{0x320001, 72, 8}, {0x230005, 96, 36}, {0x230089, 96, 60}, {0x230089, 104, 60}}},
      {"a count of 7 has no tens", 0, 7, 20, 8, 8, {{0x320001, 72, 8}, {0x230005, 96, 36}, {0x230087, 104, 60}}},
      {"a count above 99 shows 99", 0, 150, 300, 8, 0, {{0x320001, 72, 8}, {0x230005, 96, 36}, {0x230089, 96, 60}, {0x230089, 104, 60}}},
      {"worn, the warning frame", 0, 24, 100, 0, 0, {{0x320002, 72, 8}, {0x230005, 96, 36}, {0x230082, 104, 60}}},
      {"worn, blinking off", 0, 24, 100, 0, 8, {{0x320001, 72, 8}, {0x230005, 96, 36}, {0x230082, 104, 60}}},
      {"unbreakable", 0, 0xFFFF, 0xFFFF, 0, 0, {{0x320001, 72, 8}, {0x230005, 96, 36}, {0x23008A, 96, 60}, {0x23008A, 104, 60}}},
      {"empty", -1, 0, 0, 0, 0, {{0x320001, 72, 8}, {0x23008A, 96, 60}, {0x23008A, 104, 60}}},
      {"an index past the item area", 80, 0, 0, 0, 0, {{0x320001, 72, 8}, {0x23008A, 96, 60}, {0x23008A, 104, 60}}},
  };
  for (const Case& c : cases) {
    // No list runs between cases, so the sprites of the case before would otherwise still be there
    // and be counted.
    ACTfreeLists(5, 6);
    bgDrawCounter = c.drawCounter;
    if (c.record >= 0 && c.record < ITM_RECORDS) equip(0, c.record, c.dur, c.maxDur, c.flags);
    else gsqGame.vars[GV_EQUIP_SLOTS] = c.record;
    PLYcreateHud();
    S got, others;
    // Slot 0 has its frame at x 72 and its last digit at 104; slot 1 begins at 120, which makes
    // 120 the dividing line.
    for (const auto& s : sprites()) (std::get<1>(s) < 120 ? got : others).insert(s);
    EXPECT_EQ(got, c.want) << c.what;
    // The three other slots are empty: a frame and two dashes each.
    EXPECT_EQ(others.size(), 9u) << c.what;
  }
  // The sprites live for the frame they were made in.
  ACTexecLists(5, 6);
  EXPECT_FALSE(sprites().empty());
  // The first pass took the timer from 1 to 0 and kept the sprites; this one finds 0 and deletes
  // them.
  ACTexecLists(5, 6);
  EXPECT_TRUE(sprites().empty());
}

TEST_F(Gauge, ShownValuesMoveAUnitAFrameAndTheBarsFollowThem) {
  auto& v = gsqGame.vars;
  v[GV_MAX_HP] = 100, v[GV_HP] = 75, v[77] = 50;
  v[GV_MAX_MP] = 40, v[GV_MP] = 50, v[78] = 0;  // MP above its maximum is cut
  // Each frame makes a new gauge whose exec moves the shown values once; on the next frame that
  // gauge finds its timer at 0 and deletes itself. So 25 frames move them 25 units: 50 to 75 and 0
  // to 25.
  for (int f = 0; f < 25; f++) {
    PLYcreateHud();
    ACTexecLists(0, 8);
  }
  EXPECT_EQ(v[77], 75);
  EXPECT_EQ(v[GV_MP], 40);
  EXPECT_EQ(v[78], 25);
  v[GV_MAX_HP] = 60;  // a lowered maximum: HP and the shown HP follow at once
  PLYcreateHud();
  ACTexecLists(0, 8);
  EXPECT_EQ(v[GV_HP], 60);
  EXPECT_EQ(v[77], 60);

  ASSERT_EQ(UTLcreateSurface(PLY_GAUGE_SHEET, 64, 256, 10, 1), 1);
  DGLmapSurface(PLY_GAUGE_SHEET);
  int32_t pitch = 0;
  const uint8_t* px = DGLmappedPixels(PLY_GAUGE_SHEET, &pitch);
  ASSERT_NE(px, nullptr);
  // A bar's top is 251 minus its height. HP 60 of 60 is 148 high, top 103; MP 20 of 40 is 61.5,
  // cut to 61, top 190. MP 1 of 200 rounds down to no height, and a negative value or a maximum of
  // 0 or less draws nothing.
  struct Case {
    int32_t shownHp, maxHp, shownMp, maxMp;
    int32_t hpTop, mpTop;  // first filled row, 251 when no bar
  } cases[] = {{60, 60, 20, 40, 103, 190}, {30, 60, 0, 40, 177, 251}, {10, 0, 10, -5, 251, 251}, {-4, 60, 1, 200, 251, 251}};
  for (const Case& c : cases) {
    // Wipes the sheet, or a taller bar from the case before would be measured instead.
    UTLfill(PLY_GAUGE_SHEET, nullptr, 0);
    v[77] = c.shownHp, v[GV_MAX_HP] = c.maxHp, v[78] = c.shownMp, v[GV_MAX_MP] = c.maxMp;
    ActRecord* g = ACTcreate(PLYgaugeExec, 5);
    g->chr = 0x320000;
    PLYgaugeDraw(g);
    int32_t hp = 251, mp = 251;
    // Row 250 is the lowest a bar fills. Columns 20 and 41 lie inside the HP bar (19 to 30) and
    // the MP bar (40 to 47), and the scan climbs until the colour index changes.
    for (int32_t y = 250; y >= 0 && px[y * pitch + 20] == 211; y--) hp = y;
    for (int32_t y = 250; y >= 0 && px[y * pitch + 41] == 141; y--) mp = y;
    EXPECT_EQ(hp, c.hpTop) << c.shownHp << "/" << c.maxHp;
    EXPECT_EQ(mp, c.mpTop) << c.shownMp << "/" << c.maxMp;
    EXPECT_EQ(g->blend, 128);
    ACTdelete(g);
  }
}

TEST_F(Field, AnExpiringSpriteCountsItsTimerDownThenGoes) {
  for (int32_t timer : {0, 1, 3}) {
    ActRecord* a = ACTcreate(EFFexpire, 5);
    words(a)[EFF_TIMER] = timer;
    // A timer of n survives n passes and goes on the next: 3 reads 2, 1, 0 and is deleted on the
    // fourth, while 0 goes on the first.
    for (int32_t f = 0; f < timer; f++) {
      ACTexecLists(5, 6);
      ASSERT_TRUE(ACTisLive(a)) << timer;
      EXPECT_EQ(words(a)[EFF_TIMER], timer - f - 1);
    }
    ACTexecLists(5, 6);
    EXPECT_FALSE(ACTisLive(a)) << timer;
  }
}

}  // namespace
