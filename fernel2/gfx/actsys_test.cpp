// The 2D actors: record layout as scripts see it, the runner, world-to-screen with
// the checker snap, animation tables, rectangle and box tests, character rectangles.
#include "fernel2/gfx/actsys.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/act.h"
#include "engine/spc.h"
#include "fernel2/gfx/actblend.h"
#include "fernel2/gfx/bg.h"
#include "platform/debug.h"
#include "platform/testing.h"

namespace {

// Tests in one binary share these globals, so the constructor sets the scroll, pause and counters
// anew. The build is chosen before ACTinit, and the destructor puts the other build back for tests
// that follow.
struct Actors : ::testing::Test {
  plat::Sandbox sb;
  Actors() {
    SPCreset();
    ACTsetBuild(ACT_BUILD_FERNEL);
    ACTinit();
    actPaused = 0;
    actFreezeMask = 0;
    actFrameCount = 0;
    bgMapScrollX = bgMapScrollY = 0;
    bgDrawCounter = 0;
  }
  ~Actors() override {
    ACTsetBuild(ACT_BUILD_KYR);
    SPCreset();
  }
};

// Collects one letter per callback run, 'a' plus the tag in w5, so the string shows both who ran
// and in which order. It outlives a test and has to be cleared before use.
std::string trace;
void mark(ActRecord* a) { trace += char('a' + a->w5); }
void markAndDelete(ActRecord* a) {
  mark(a);
  ACTdelete(a);
}

ActRecord* make(void (*fn)(ActRecord*), int list, uint32_t tag) {
  ActRecord* a = ACTcreate(fn, list);
  a->w5 = tag;
  return a;
}

}  // namespace

// Writes through one view of the record and reads through another, by field, by word index and by
// script address, to prove they share the same memory. Index 181 is the first past the 724 bytes.
TEST_F(Actors, ScriptsSeeTheWordsAtTheirIndexes) {
  ActRecord* a = make(mark, 2, 0);
  ActRecord* b = make(mark, 2, 1);
  EXPECT_EQ(*ACTword(a, 2), ACTaddr(b));  // next at word 2
  EXPECT_EQ(*ACTword(a, 6), 2u);
  a->linked = ACTaddr(b);
  EXPECT_EQ(SPCread32(ACTaddr(a) + 93 * 4), ACTaddr(b));
  SPCwrite32(ACTaddr(a) + 102 * 4, 0x123456);
  EXPECT_EQ(a->pos[0], 0x123456);
  EXPECT_EQ(ACTword(a, 181), nullptr);
  EXPECT_EQ(a->draw, 0u);
}

TEST_F(Actors, RunnerPauseAndDeletion) {
  trace.clear();
  make(mark, 0, 0);
  // This actor deletes itself in the middle of list 0; the 'c' in the trace shows that the walk
  // still reaches the one behind it.
  make(markAndDelete, 0, 1);
  make(mark, 0, 2);
  ActRecord* pausedRunner = make(mark, 3, 3);
  pausedRunner->flags = ACT_RUNPAUSED;
  ACTexecLists(0, 8);
  EXPECT_EQ(trace, "abcd");
  EXPECT_EQ(actFrameCount, 1u);
  trace.clear();
  actPaused = 1;
  ACTexecLists(0, 8);
  // The two actors left in list 0 lack ACT_RUNPAUSED, so the one in list 3 runs alone.
  EXPECT_EQ(trace, "d");
  actPaused = 0;
  trace.clear();
  ACTexecLists(1, 3);  // lists 1 and 2 only
  EXPECT_EQ(trace, "");
  ACTfreeLists(0, 1);
  // List 0 is emptied and list 3 lies outside the range, which leaves the actor tagged 3.
  EXPECT_EQ(ACTcount(), 1);
}

TEST_F(Actors, FreezeGroups) {
  ActRecord* a = make(mark, 0, 0);
  // Mask 2 is the second group bit. Flags 0x30000 hold groups 1 and 2, and the one in common is
  // enough to freeze.
  actFreezeMask = 0x2;
  struct Case { uint32_t flags; int shift; bool frozen; } cases[] = {
      {0x00000, 16, true},  {0x10000, 16, false}, {0x20000, 16, true},
      {0x30000, 16, true},  {0x200000, 20, true}, {0x100000, 20, false}};
  for (const auto& c : cases) {
    a->flags = c.flags;
    EXPECT_EQ(ACTisFrozen(a, c.shift), c.frozen) << std::hex << c.flags;
  }
}

TEST_F(Actors, WorldToScreenAndCheckerSnap) {
  ActRecord* a = make(mark, 4, 0);
  a->attr = ATTR_WORLD;
  a->pos[0] = 100 << 16;
  a->pos[1] = 50 << 16;
  a->pos[2] = 0x30000;  // 3.0: h = 1.5
  bgMapScrollX = 10 << 16;
  bgMapScrollY = 20 << 16;
  ACTcalcScreenPos();
  EXPECT_EQ(a->scrX, 90 << 16);
  // y is 50 - 20 = 30, less half of the height 3, so 28.5 on screen and 31.5 in depth.
  EXPECT_EQ(a->scrY, (30 << 16) - 0x18000);
  EXPECT_EQ(a->depth, (30 << 16) + 0x18000);
  a->pos[2] = -3;  // h rounds toward zero: -1
  ACTcalcScreenPos();
  EXPECT_EQ(a->scrY, (30 << 16) + 1);
  // Checker: integer parts sum to the opposite parity of the draw counter's bit 0.
  a->attr = ATTR_CHECKER;
  struct Case { int x, y; uint32_t counter; int wantX, wantY; } cases[] = {
      {4, 6, 1, 4, 6}, {4, 7, 1, 5, 7}, {4, 6, 0, 4, 7}, {4, 7, 0, 5, 8}};
  for (const auto& c : cases) {
    a->scrX = c.x << 16;
    a->scrY = c.y << 16;
    bgDrawCounter = c.counter;
    ACTcalcScreenPos();
    EXPECT_EQ(a->scrX >> 16, c.wantX) << c.x << "," << c.y << " f" << c.counter;
    EXPECT_EQ(a->scrY >> 16, c.wantY) << c.x << "," << c.y << " f" << c.counter;
    // Holds for all four cases: (4, 7) with counter 0 ends at (5, 8), whose sum 13 is odd against
    // the even counter.
    EXPECT_NE(((a->scrX >> 16) + (a->scrY >> 16)) & 1, int(c.counter & 1));
  }
  // A broken link ends its list with the message.
  ActRecord* b = make(mark, 4, 1);
  b->attr = ATTR_WORLD;
  a->next = 0x12345678;
  plat::clearDebugLog();
  ACTcalcScreenPos();
  EXPECT_TRUE(plat::debugLogHas("ACTsystem exec Error."));
  // b stands behind a in list 4, so its untouched scrX shows that the pass stopped at the broken
  // link.
  EXPECT_EQ(b->scrX, 0);
  // Mends the link so that the list is whole again before the fixture is torn down.
  a->next = ACTaddr(b);
}

TEST_F(Actors, AnimationTables) {
  ActRecord* a = make(mark, 0, 0);
  const uint32_t A = 0x50001, B = 0x50002, C = 0x60003;
  // A for two calls, B for one, then the restart code. The fourth call takes the restart and shows
  // A at once, returning the code in place of an index.
  const uint32_t table[] = {A, 2, B, 1, 0xFFFF, 0};
  std::vector<uint32_t> chr, codes;
  for (int i = 0; i < 5; i++) {
    codes.push_back(ACTanimateChr(a, table, 6));
    chr.push_back(a->chr);
  }
  EXPECT_EQ(chr, (std::vector<uint32_t>{A, A, B, A, A}));
  EXPECT_EQ(codes, (std::vector<uint32_t>{0, 0, 2, 0xFFFF0000, 0}));
  // A jump to word 2; only the cel index changes with ACTanimate.
  const uint32_t jump[] = {7, 1, 8, 1, 0xFFFE, 2};
  a->chr = C;
  a->animCtl = 1;
  std::vector<uint32_t> seen;
  for (int i = 0; i < 4; i++) {
    codes.push_back(ACTanimate(a, jump, 6));
    seen.push_back(a->chr);
  }
  // The upper half 6 of C survives, since ACTanimate replaces the low 16 bits alone.
  EXPECT_EQ(seen, (std::vector<uint32_t>{0x60007, 0x60008, 0x60008, 0x60008}));
  EXPECT_EQ(codes.back(), 0xFFFE0002u);
  // A pattern below 256 is no character: the old one stays.
  const uint32_t low[] = {5, 3};
  a->chr = C;
  a->animCtl = 1;
  ACTanimateChr(a, low, 2);
  EXPECT_EQ(a->chr, C);
  EXPECT_EQ(a->animLeft, 0);
  // Reads past the table give nothing.
  a->animNext = 50;
  a->animLeft = 0;
  ACTanimateChr(a, low, 2);
  EXPECT_EQ(a->chr, C);
  // A script may leave any index in the word: stepping past it wraps.
  a->animNext = 0x7FFFFFFF;
  a->animLeft = 0;
  // The return value is the index before the step; adding 2 to 0x7FFFFFFF then wraps to
  // 0x80000001, a negative index that reads as 0.
  EXPECT_EQ(ACTanimateChr(a, low, 2), 0x7FFFFFFFu);
  EXPECT_EQ(a->chr, C);
  EXPECT_EQ(a->animNext, int32_t(0x80000001u));
}

TEST_F(Actors, RectangleAndBoxTests) {
  const int32_t r1[4] = {0, 0, 10, 10}, r2[4] = {10, 10, 20, 20}, r3[4] = {11, 0, 20, 5};
  EXPECT_TRUE(ACTrectOverlap(r1, r2));  // a shared corner
  EXPECT_FALSE(ACTrectOverlap(r1, r3));
  // w2 starts at x 10, exactly where w1 ends, and still overlaps; w3 starts one unit further and
  // does not.
  const int32_t w1[4] = {0, 0, 10, 10}, w2[4] = {10, 0, 5, 5}, w3[4] = {11, 0, 5, 5};
  EXPECT_TRUE(ACTrectOverlapWH(w1, w2));
  EXPECT_FALSE(ACTrectOverlapWH(w1, w3));
  const int32_t size[3] = {4, 3, 10};
  struct Case { Fixed16 b[3]; bool overlap; } cases[] = {
      {{8 << 16, 0, 0}, true},            // x touches: |dx| <= hw sum
      {{(8 << 16) + 1, 0, 0}, false},
      {{0, 6 << 16, 0}, true},            // y: centres 6 apart, half depths 3 + 3
      {{0, (6 << 16) + 1, 0}, false},
      {{0, 0, 10 << 16}, false},          // touching in z only
      {{0, 0, (10 << 16) - 1}, true},
      {{0, 0, -(10 << 16)}, false},
  };
  const Fixed16 a[3] = {0, 0, 0};
  for (const auto& c : cases) EXPECT_EQ(ACTboxOverlap(a, size, c.b, size), c.overlap) << c.b[0] << " " << c.b[1] << " " << c.b[2];
  // With no height a box does not overlap even itself, yet it does overlap a box of height 10
  // standing at the same z.
  const int32_t flat[3] = {4, 3, 0};
  EXPECT_FALSE(ACTboxOverlap(a, flat, a, flat));
  EXPECT_TRUE(ACTboxOverlap(a, flat, a, size));
  Fixed16 out[3];
  const Fixed16 b[3] = {4 << 16, 2 << 16, 5 << 16};
  ACTboxCentre(a, size, b, size, out);
  EXPECT_EQ(out[0], 2 << 16);                       // (max(-4, 0) + min(4, 8)) / 2
  EXPECT_EQ(out[1], ((-4 << 16) + 0) / 2);          // (max(-6, -4) + min(0, 2)) / 2
  EXPECT_EQ(out[2], ((5 << 16) + (10 << 16)) / 2);  // (max(0, 5) + min(10, 15)) / 2
}

TEST_F(Actors, CharacterAndScreenRectangles) {
  DGLsetMainWindow(this);
  ASSERT_EQ(DGLinit(0), 1);
  ASSERT_EQ(DGLsetScreenMode(nullptr, 2), 1);
  plat::clearDebugLog();
  DglRect r;
  // Surface 128 is out of range, whereas surface 3 is a valid number that has not been created
  // yet; each has its own message.
  EXPECT_FALSE(GPgetChrRect(128u << 16, nullptr, &r, nullptr));
  EXPECT_TRUE(plat::debugLogHas("DGLgetChrRect : Surface no overflow"));
  EXPECT_FALSE(GPgetChrRect(3u << 16, nullptr, &r, nullptr));
  EXPECT_TRUE(plat::debugLogHas("DGLgetChrRect : Surface uncreated"));
  ASSERT_EQ(DGLcreateSurface(3, 64, 64, DGL_SYSTEM | DGL_8BIT, 10), 1);
  // Six words a cel: source x, y, width, height, then the hotspot. Cel 0 is 16 by 16 with hotspot
  // (4, 12), cel 1 is 8 by 8 at (16, 0) with hotspot (1, 1). The all-zero third record is no
  // character, as the lookup of index 2 shows.
  std::vector<int32_t> cels = {0, 0, 16, 16, 4, 12, 16, 0, 8, 8, 1, 1, 0, 0, 0, 0, 0, 0};
  DglSurfaceInfo info{DGLINFO_OWNED | DGLINFO_CELS, 0, 0, 0, 0, 0, 0, cels.data(), nullptr, false};
  DGLsetSurfaceInfo(3, &info);
  DGLbuildChrTable(3);
  EXPECT_FALSE(GPgetChrRect(3u << 16 | 2, nullptr, &r, nullptr));
  EXPECT_TRUE(plat::debugLogHas("GPgetChrRect : Character No overflow.(00030002)"));
  // The override's x is added to the cel's, 16 + 100 = 116. Its width 0 keeps the cel's 8, while
  // its height 3 replaces the cel's.
  DglRect ov{100, 0, 0, 3};
  int32_t hot[2];
  ASSERT_TRUE(GPgetChrRect(3u << 16 | 1, &ov, &r, hot));
  EXPECT_EQ(r.x, 116);
  EXPECT_EQ(r.width, 8);
  EXPECT_EQ(r.height, 3);
  EXPECT_EQ(hot[0], 1);
  ActRecord* a = make(mark, 0, 0);
  a->chr = 3u << 16;
  // Just under 51, which truncates to 50. Truncation goes toward zero on both sides, so the
  // negative y below becomes -5 and not -6.
  a->scrX = (50 << 16) + 0xFFFF;
  a->scrY = -((5 << 16) + 1);  // -5.00002 truncates to -5
  ASSERT_EQ(ACTgetScreenRect(a, &r), 1);
  EXPECT_EQ(r.x, 50 - 4);  // cel records: hotspot subtracted
  EXPECT_EQ(r.y, -5 - 12);
  EXPECT_EQ(r.width, 16);
  // A cel file's hotspot far out of range wraps instead of overflowing.
  cels[4] = INT32_MIN;
  DglSurfaceInfo far{DGLINFO_OWNED | DGLINFO_CELS, 0, 0, 0, 0, 0, 0, cels.data(), nullptr, false};
  DGLsetSurfaceInfo(3, &far);
  // The changed hotspot is put in force by setting the info and building the table again.
  DGLbuildChrTable(3);
  ASSERT_EQ(ACTgetScreenRect(a, &r), 1);
  EXPECT_EQ(r.x, int32_t(50u - 0x80000000u));
  ASSERT_EQ(ACTgetDestRect(a, &r), 1);
  EXPECT_EQ(r.x, int32_t(50u - 0x80000000u));
  DGLrelease();
}
