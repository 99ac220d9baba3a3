// The display lists: membership and the hidden bit, the Shell sort with its order
// among equal keys, the switch, number mode and tasks drawn as 3D that delete others,
// in the 5-6-5 and 5-5-5 layouts.
#include "kyr4_1/display/dgllist.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <utility>
#include <vector>

#include "engine/act.h"
#include "engine/kyrdisplay.h"
#include "engine/spc.h"
#include "kyr4_1/display/dglload.h"
#include "kyr4_1/display/dgltesting.h"
#include "kyr4_1/display/scn.h"

namespace kyr::dgl {

namespace {
// What the recording slot was asked to draw: cel and x in pixels.
std::vector<std::pair<int, int>> gDrawn;
int record(const uint8_t* part, int dest, int32_t*) {
  uint16_t cel;
  int32_t x;
  std::memcpy(&cel, part + 8, 2);
  std::memcpy(&x, part + 16, 4);
  EXPECT_EQ(dest, 1);
  gDrawn.push_back({cel, x / 65536});
  return 1;
}
std::vector<int> cels() {
  std::vector<int> out;
  for (auto& d : gDrawn) out.push_back(d.first);
  return out;
}

constexpr int kRec = 40;   // slot whose draw callback records
constexpr int kGrid = 41;  // 8 x 8 cels of one colour each: cel n is colour n + 1

class DisplayList : public DglDisplay {
 protected:
  void SetUp() override {
    DglDisplay::SetUp();
    ACTsetBuild(ACT_BUILD_KYR);
    ACTinit();
    gDrawn.clear();
    dglBackListOn = 1;
    ASSERT_EQ(DGLcreateSurface(kRec, 8, 8, DGL_SURF_SYSTEM), 1);
    dglSlots[kRec].draw = record;
    ASSERT_EQ(DGLcreateSurface(kGrid, 32, 8, DGL_SURF_SYSTEM), 1);
    plat::DDSurface& g = *dglSlots[kGrid].surface;
    for (int y = 0; y < 8; y++)
      for (int x = 0; x < 32; x++) setPixel(g, x, y, uint16_t(x / 8 + 1));
    ASSERT_EQ(DGLsetGridCells(kGrid, 8, 8, 4), 1);
    DGLfill(1, nullptr, 0);
  }
  void TearDown() override {
    dglBackListOn = 1;
    DglDisplay::TearDown();
  }
  ActTask* task(int list, uint32_t flags, int slot, uint16_t cel, int x = 0, uint16_t priority = 0) {
    ActTask* t = ACTcreate(nullptr, list);
    t->flags = flags;
    std::memcpy(t->pad6, &priority, 2);
    uint8_t* p = DGLdisplayPart(t);
    uint16_t s = uint16_t(slot);
    std::memcpy(p + 8, &cel, 2);
    std::memcpy(p + 10, &s, 2);
    int32_t fx = x * 65536;
    std::memcpy(p + 16, &fx, 4);
    return t;
  }
  // A number task showing the i32 at a script address.
  ActTask* number(int32_t value, int x, int32_t spacing, uint16_t surface = kRec) {
    uint32_t a = SPCalloc(4, "value");
    SPCwrite32(a, uint32_t(value));
    ActTask* t = task(0, DGL_BACK_LIST, 0, 0, x);
    uint8_t* p = DGLdisplayPart(t);
    p[0] = DGL_NUMBER_MODE;
    uint16_t zero = 100;
    std::memcpy(p + 4, &surface, 2);
    std::memcpy(p + 6, &zero, 2);
    std::memcpy(p + 36, &spacing, 4);
    std::memcpy(p + 40, &a, 4);
    return t;
  }
  plat::DDSurface& back() { return *dglSlots[1].surface; }
};

TEST_P(DisplayList, MembershipAndTheHiddenBit) {
  task(3, DGL_BACK_LIST, kRec, 1);
  task(3, DGL_FRONT_LIST, kRec, 2);
  task(3, DGL_BACK_LIST | DGL_FRONT_LIST, kRec, 3);
  task(3, DGL_BACK_LIST | DGL_HIDDEN, kRec, 4);
  task(3, DGL_FRONT_LIST | DGL_HIDDEN, kRec, 5);
  task(3, DGL_RENDER_RECORD | DGL_SCREEN_SPRITE, kRec, 6);
  DGLdrawBackList();
  EXPECT_EQ(cels(), (std::vector<int>{1, 3}));
  gDrawn.clear();
  DGLdrawFrontList();
  EXPECT_EQ(cels(), (std::vector<int>{2, 3}));
}

TEST_P(DisplayList, LargerPriorityIsDrawnFirstUnderneath) {
  // Both at (0, 0): the priority-2 task, drawn last, shows.
  task(5, DGL_BACK_LIST, kGrid, 1, 0, 2);
  task(5, DGL_BACK_LIST, kGrid, 3, 0, 5);
  DGLdrawBackList();
  EXPECT_EQ(pixel(back(), 3, 3), 2);
  // A higher list number sorts behind within one priority, and priority outweighs it.
  task(9, DGL_FRONT_LIST, kRec, 10, 0, 1);
  task(2, DGL_FRONT_LIST, kRec, 11, 0, 1);
  task(31, DGL_FRONT_LIST, kRec, 12, 0, 0);
  DGLdrawFrontList();
  EXPECT_EQ(cels(), (std::vector<int>{10, 11, 12}));
}

TEST_P(DisplayList, EqualKeysKeepTheShellSortsOrder) {
  // Seven entries: gaps 4 then 1. The gap-4 pass moves the larger key from the fifth
  // place to the front and the first entry to the fifth place, behind its equals.
  for (int i = 0; i < 7; i++) task(0, DGL_BACK_LIST, kRec, uint16_t(i), 0, i == 4 ? 2 : 1);
  DGLdrawBackList();
  EXPECT_EQ(cels(), (std::vector<int>{4, 1, 2, 3, 0, 5, 6}));
  // Gathered by list, head to tail.
  ACTinit();
  gDrawn.clear();
  task(7, DGL_BACK_LIST, kRec, 0);
  task(7, DGL_BACK_LIST, kRec, 1);
  task(7, DGL_BACK_LIST, kRec, 2);
  DGLdrawBackList();
  EXPECT_EQ(cels(), (std::vector<int>{0, 1, 2}));
}

TEST_P(DisplayList, SwitchOffBlacksTheBackListAndKeepsTheFront) {
  plat::DDSurface& b = back();
  for (int y = 0; y < 480; y += 97) setPixel(b, 639, y, 0x1234);
  task(0, DGL_BACK_LIST, kRec, 1);
  task(0, DGL_FRONT_LIST, kRec, 2);
  dglBackListOn = 0;
  DGLdrawBackList();
  for (int y = 0; y < 480; y += 97) EXPECT_EQ(pixel(b, 639, y), 0);
  EXPECT_TRUE(gDrawn.empty());
  DGLdrawFrontList();
  EXPECT_EQ(cels(), (std::vector<int>{2}));
}

TEST_P(DisplayList, SlotZeroAndSlotsWithoutDrawKindDrawNothing) {
  task(0, DGL_BACK_LIST, 0, 1);
  task(0, DGL_BACK_LIST, 200, 1);
  ASSERT_EQ(DGLcreateSurface(50, 8, 8, DGL_SURF_SYSTEM), 1);
  task(0, DGL_BACK_LIST, 50, 1);
  task(0, DGL_BACK_LIST, kGrid, 0, 16);
  DGLdrawBackList();
  EXPECT_EQ(pixel(back(), 17, 1), 1);
  for (int x = 0; x < 16; x++) EXPECT_EQ(pixel(back(), x, 1), 0);
}

TEST_P(DisplayList, NumberModeDrawsSixDigitsOnesFirst) {
  struct Case {
    int32_t value;
    std::vector<std::pair<int, int>> drawn;  // (cel, x)
  };
  // Digit 0 is cel 100, the minus cel 110; spacing 8 from x = 100.
  const Case cases[] = {
      {-42, {{110, 52}, {102, 100}, {104, 92}, {100, 84}, {100, 76}, {100, 68}, {100, 60}}},
      {1234567, {{107, 100}, {106, 92}, {105, 84}, {104, 76}, {103, 68}, {102, 60}}},
      {INT_MIN, {{110, 52}, {108, 100}, {104, 92}, {106, 84}, {103, 76}, {108, 68}, {104, 60}}},
      {0, {{100, 100}, {100, 92}, {100, 84}, {100, 76}, {100, 68}, {100, 60}}},
  };
  for (const Case& c : cases) {
    ACTinit();
    gDrawn.clear();
    number(c.value, 100, 8);
    DGLdrawBackList();
    EXPECT_EQ(gDrawn, c.drawn) << c.value;
  }
}

TEST_P(DisplayList, NumberModeCopiesYAndDrawsRealDigits) {
  // Digits from the grid: cel n has colour n + 1; 1 with spacing 8 at x = 40, y = 2.
  ActTask* t = number(1, 40, 8, kGrid);
  uint8_t* p = DGLdisplayPart(t);
  uint16_t zero = 0;
  std::memcpy(p + 6, &zero, 2);
  int32_t y = 2 * 65536;
  std::memcpy(p + 20, &y, 4);
  DGLdrawBackList();
  EXPECT_EQ(pixel(back(), 41, 3), 2);  // the ones digit 1
  EXPECT_EQ(pixel(back(), 33, 3), 1);  // a leading 0
  EXPECT_EQ(pixel(back(), 41, 1), 0);  // above y
  EXPECT_EQ(pixel(back(), 0, 3), 1);   // the sixth digit at 40 - 5 x 8
}

TEST_P(DisplayList, NumberModeWithoutValueOrWithBadSurfaceDrawsNothing) {
  ActTask* t = number(5, 100, 8);
  uint32_t unmapped = 0x5000;
  std::memcpy(DGLdisplayPart(t) + 40, &unmapped, 4);
  number(5, 100, 8, 128);
  number(5, 100, 8, 0);
  DGLdrawBackList();
  EXPECT_TRUE(gDrawn.empty());
}

namespace {
std::vector<ActTask*> gScene;
ActTask* gVictim;
void sceneDraw(ActTask* t) {
  gScene.push_back(t);
  if (gVictim) {
    ACTdelete(gVictim);
    // The freed record is taken again at once: a new life that was never gathered.
    ActTask* again = ACTcreate(nullptr, 0);
    EXPECT_EQ(again, gVictim);
    again->flags = DGL_BACK_LIST | DGL_AS_3D | DGL_DRAW_HOOK;
    scn::SCNsetDrawFunction(again, sceneDraw);
    gVictim = nullptr;
  }
}
}  // namespace

TEST_P(DisplayList, TasksDrawnAs3DMayDeleteTheNextEntry) {
  const uint32_t as3d = DGL_BACK_LIST | DGL_AS_3D | DGL_DRAW_HOOK;
  ActTask* first = task(0, as3d, kRec, 1, 0, 3);
  ActTask* second = task(0, as3d, kRec, 2, 0, 2);
  ActTask* third = task(0, DGL_BACK_LIST, kRec, 3, 0, 1);
  ActTask* hidden = task(0, as3d | DGL_HIDDEN, kRec, 4, 0, 4);
  for (ActTask* t : {first, second, hidden}) scn::SCNsetDrawFunction(t, sceneDraw);
  // The scene draws them (through their draw functions), not their surface slot.
  gVictim = second;
  DGLdrawBackList();
  EXPECT_EQ(gScene, (std::vector<ActTask*>{first}));
  EXPECT_EQ(cels(), (std::vector<int>{3}));
  (void)third;
  gScene.clear();
}

INSTANTIATE_TEST_SUITE_P(Layouts, DisplayList, testing::Values(plat::kRgb565, plat::kRgb555), layoutName);

}  // namespace
}  // namespace kyr::dgl
