// Window allocation and lookups, cursor nodes with their tasks, hit-tests, list
// clamping, state records, the window stack and the gauges of a closing window.
#include "kyr4_1/tactics/wnd.h"

#include <gtest/gtest.h>

#include <cstring>

#include "engine/spc.h"

using namespace kyr::tac;

namespace {

// Gives a test a reset script space and freshly initialised task, window and state tables. List
// records, the window stack and the gauge slots are globals that would carry over from an earlier
// test, so the constructor empties them as well.
struct WndTest : ::testing::Test {
  WndTest() {
    SPCreset();
    ACTsetBuild(ACT_BUILD_KYR);
    ACTinit();
    WNDinit();
    WNDinitStates();
    WNDclearLists(-1, -1);
    wndStackCount = 0;
    for (int n = 0; n < WND_GAUGES; n++) WNDsetGaugeTask(n, nullptr);
  }
  ~WndTest() override { SPCreset(); }
  // An open window of cols x rows cells.
  WndWindow* open(int x, int y, int stepX, int stepY, int cellW, int cellH, int cols, int rows) {
    // The pointer is used at once, so a test must have a free record left. No owner is set here,
    // which means x and y count as screen positions until a test calls WNDsetOwner.
    WndWindow* w = WNDalloc();
    w->x = int16_t(x), w->y = int16_t(y), w->stepX = int16_t(stepX), w->stepY = int16_t(stepY);
    w->cellW = int16_t(cellW), w->cellH = int16_t(cellH), w->cols = int16_t(cols), w->rows = int16_t(rows);
    w->flags = WND_OPEN;
    return w;
  }
  // The index of the record in the table, which is not the window's id: once a record is reused,
  // id 3 can sit in record 1.
  int record(const WndWindow* w) { return int(w - wndWindows); }
};

TEST_F(WndTest, AllocationKeepsTheLargestIdPlusOne) {
  EXPECT_EQ(WNDalloc()->id, 0);
  EXPECT_EQ(WNDalloc()->id, 1);
  EXPECT_EQ(WNDalloc()->id, 2);
  WNDclose(1);
  EXPECT_EQ(WNDfind(1), nullptr);
  WndWindow* w = WNDalloc();
  EXPECT_EQ(record(w), 1);
  // The freed record 1 is reused, but the id is not: ids 0 and 2 are still open, so the new one is
  // 2 + 1 = 3.
  EXPECT_EQ(w->id, 3);
  // Records 0 to 2 are in use here, so starting at 3 fills the table exactly and the next
  // allocation has to fail.
  for (int i = 3; i < WND_WINDOWS; i++) ASSERT_NE(WNDalloc(), nullptr);
  EXPECT_EQ(WNDalloc(), nullptr);
  WNDclose(77);  // no window: nothing
  EXPECT_EQ(WNDfind(3), w);
}

TEST_F(WndTest, ZeroedTablesLinkNothing) {
  // The program's start, before the scripts initialise the tables.
  std::memset(wndWindows, 0, sizeof wndWindows);
  // A zeroed record reads as id 0 and in use, not as free, so allocation fails until something is
  // closed.
  std::memset(wndCursors, 0, sizeof wndCursors);
  EXPECT_EQ(WNDfind(0), &wndWindows[0]);
  EXPECT_EQ(WNDgetCursor(0, 0), nullptr);
  EXPECT_EQ(WNDalloc(), nullptr);
  EXPECT_EQ(WNDaddCursor(0), -1);  // every node is taken
  WNDclose(0);
  WndWindow* w = WNDalloc();
  EXPECT_EQ(w, &wndWindows[0]);
  // Closing id 0 frees one record only. The others still carry id 0, so the largest id is 0 and
  // the new one is 1.
  EXPECT_EQ(w->id, 1);
}

TEST_F(WndTest, PatternsVisitEveryIdInOrder) {
  WndWindow* a = WNDalloc();
  WndWindow* b = WNDalloc();
  WndWindow* c = WNDalloc();
  // The ids run against the record order (b 70, c 80, a 90), so a search that walked the table
  // instead of the ids would give other results below.
  a->id = 90, a->kind = 5, a->sub = 1;
  b->id = 70, b->kind = 5, b->sub = 2;
  c->id = 80, c->kind = -1, c->sub = 1;  // matches any kind
  struct Case {
    int kind, sub;
    WndWindow* found;
  } cases[] = {{5, -1, b}, {5, 1, c}, {7, 1, c}, {-1, -1, b}, {6, 2, nullptr}, {5, 3, nullptr}};
  for (const Case& k : cases) EXPECT_EQ(WNDfindPattern(k.kind, k.sub), k.found) << k.kind << " " << k.sub;
  // Continues strictly above the given id: after 80 the next window with sub 1 is a at 90, and
  // after 90 there is none.
  EXPECT_EQ(WNDfindPatternAfter(-1, 1, 80), a);
  EXPECT_EQ(WNDfindPatternAfter(-1, 1, 90), nullptr);
  EXPECT_EQ(WNDalloc()->id, 91);
}

TEST_F(WndTest, HitTests) {
  WndWindow* low = open(0, 0, 0, 0, 40, 20, 3, 2);      // cells 40 apart: 120 x 40
  WndWindow* high = open(100, 30, 50, 30, 40, 20, 2, 2);  // overlaps low at (100-119, 30-39)
  struct Case {
    int x, y, window;
  } windows[] = {{0, 0, 0}, {119, 39, 1}, {105, 35, 1}, {99, 35, 0}, {120, 10, -1}, {199, 89, 1}, {200, 50, -1}};
  // The second window spans 2 x 50 by 2 x 30 pixels, so 100-199 and 30-89 are inside, including
  // the gaps between its cells. Where the two overlap, as at (105, 35), the second one wins.
  for (const Case& c : windows) EXPECT_EQ(WNDhitWindow(c.x, c.y), c.window) << c.x << "," << c.y;
  struct CellCase {
    int window, x, y, cell;
  } cells[] = {{0, 0, 0, 0}, {0, 39, 19, 0}, {0, 40, 0, 1}, {0, 85, 25, 5}, {0, 120, 0, -1},
               {1, 100, 30, 0}, {1, 145, 30, -1}, {1, 150, 60, 3}, {1, 140, 50, -1}};
  // A cell number is row * columns + column: (85, 25) in the first window is column 2, row 1, so 1
  // * 3 + 2 = 5. In the second window cells are 40 wide but 50 apart, so x 140-149 lies in a gap
  // and gives -1.
  for (const CellCase& c : cells) EXPECT_EQ(WNDhitCell(c.window, c.x, c.y), c.cell) << c.x << "," << c.y;
  // Hidden or closed windows are never hit, and a window without rows has no cell.
  high->flags |= WND_HIDDEN;
  EXPECT_EQ(WNDhitWindow(105, 35), 0);
  EXPECT_EQ(WNDhitCell(1, 100, 30), -1);
  low->flags = 0;
  EXPECT_EQ(WNDhitWindow(5, 5), -1);
  low->flags = WND_OPEN;
  low->rows = 0;
  EXPECT_EQ(WNDhitCell(0, 5, 5), -1);
  // The owner's position moves the window, its 16.16 truncated toward zero.
  low->rows = 2;
  ActTask* owner = ACTcreate(nullptr, 0);
  owner->pos[0] = 200 << 16;
  owner->pos[1] = -(3 << 16) / 2;  // -1.5 counts as -1
  WNDsetOwner(low, owner);
  EXPECT_EQ(WNDhitWindow(200, -1), 0);
  EXPECT_EQ(WNDhitWindow(200, -2), -1);
  // The window's top is now at -1, so row 0 covers y -1 to 18 and y 19 starts row 1, where column
  // 1 is cell 1 * 3 + 1 = 4.
  EXPECT_EQ(WNDhitCell(0, 240, 18), 1);
  EXPECT_EQ(WNDhitCell(0, 240, 19), 4);
  ACTdelete(owner);  // gone: no owner position
  EXPECT_EQ(WNDhitWindow(5, 5), 0);
}

TEST_F(WndTest, CursorNodesAndTheirTasks) {
  WndWindow* w = open(10, 20, 50, 0, 40, 20, 4, 3);
  int id = w->id;
  EXPECT_EQ(WNDaddCursor(id), 0);
  EXPECT_EQ(WNDaddCursor(id), 1);
  EXPECT_EQ(WNDaddCursor(id), 2);
  EXPECT_EQ(WNDaddCursor(99), -1);
  ActTask* tasks[3];
  for (int i = 0; i < 3; i++) {
    tasks[i] = ACTcreate(nullptr, 1);
    WNDsetCursorTask(WNDgetCursor(id, i), tasks[i]);
  }
  EXPECT_EQ(WNDgetCursor(id, 3), nullptr);
  WNDgetCursor(id, 1)->position = 6;  // column 2, row 1
  WndRect r;
  EXPECT_EQ(WNDcursorRect(id, 1, &r), 6);
  EXPECT_EQ(r.left, 10 + 2 * 50);
  EXPECT_EQ(r.top, 20 + 1 * 20);  // step y 0: the cell height
  EXPECT_EQ(r.right, r.left + 40);
  EXPECT_EQ(r.bottom, r.top + 20);
  WNDgetCursor(id, 2)->position = -1;
  // A node whose position is below 0 has no rectangle, and the same -1 is returned for an index
  // that has no node.
  EXPECT_EQ(WNDcursorRect(id, 2, &r), -1);
  EXPECT_EQ(WNDcursorRect(id, 5, &r), -1);
  // Removing the last node deletes its task.
  WNDremoveLastCursor(id);
  EXPECT_FALSE(ACTisLive(tasks[2]));
  EXPECT_EQ(WNDgetCursor(id, 2), nullptr);
  EXPECT_EQ(WNDaddCursor(id), 2);
  // Node 1's task is gone and its record holds another task: closing spares it.
  ACTdelete(tasks[1]);
  ActTask* other = ACTcreate(nullptr, 1);
  // The check below means something only if the new task sits in the very record the node still
  // refers to, so the reuse is asserted first.
  ASSERT_EQ(other, tasks[1]);
  WNDclose(id);
  EXPECT_FALSE(ACTisLive(tasks[0]));
  EXPECT_TRUE(ACTisLive(other));
  for (const WndCursor& c : wndCursors) EXPECT_EQ(c.index, -1);
  EXPECT_EQ(WNDfind(id), nullptr);
}

TEST_F(WndTest, ClosingAWindowEndsItsOwnersGauges) {
  ActTask* owner = ACTcreate(nullptr, 0);
  ActTask* stranger = ACTcreate(nullptr, 0);
  ActTask* gauges[3];
  for (int n = 0; n < 3; n++) {
    gauges[n] = ACTcreate(nullptr, 25);
    // A gauge belongs to a window through its parent address. Only gauge 1 gets another parent, so
    // it alone must survive the close.
    gauges[n]->parent = ACTaddr(n == 1 ? stranger : owner);
    WNDsetGaugeTask(n, gauges[n]);
  }
  WndWindow* w = open(0, 0, 0, 0, 8, 8, 1, 1);
  WNDsetOwner(w, owner);
  WNDclose(w->id);
  EXPECT_FALSE(ACTisLive(gauges[0]));
  EXPECT_TRUE(ACTisLive(gauges[1]));
  EXPECT_FALSE(ACTisLive(gauges[2]));
  EXPECT_EQ(wndGauges[0].task, 0u);
  EXPECT_EQ(WNDgaugeTask(1), gauges[1]);
  EXPECT_TRUE(ACTisLive(owner));
  // A gone owner has no gauges to end.
  WndWindow* v = open(0, 0, 0, 0, 8, 8, 1, 1);
  WNDsetOwner(v, stranger);
  ACTdelete(stranger);
  // The window still refers to the deleted stranger. The gauge now has a live parent, so closing
  // the window must not end it.
  ActTask* reuse = ACTcreate(nullptr, 0);
  gauges[1]->parent = ACTaddr(reuse);
  WNDclose(v->id);
  EXPECT_TRUE(ACTisLive(gauges[1]));
}

TEST_F(WndTest, ClampingLists) {
  struct Case {
    const char* name;
    uint16_t flags;
    int count, page, cursor, scroll, margin, zone, step;
    int wantCursor, wantScroll;
  } cases[] = {
      {"cursor at the end", 0, 10, 4, 9, 0, 0, 0, 0, 9, 6},
      {"cursor before the start wraps", WND_LIST_WRAP_X, 10, 4, -1, 0, 0, 0, 0, 9, 6},
      {"cursor past the end wraps", WND_LIST_WRAP_X, 10, 4, 10, 6, 0, 0, 0, 0, 0},
      {"cursor before the start stops", 0, 10, 4, -3, 5, 0, 0, 0, 0, 0},
      {"margins scroll ahead", WND_LIST_MARGIN_X, 20, 8, 7, 0, 2, 4, 1, 7, 2},
      {"margins scroll back", WND_LIST_MARGIN_X, 20, 8, 5, 5, 2, 4, 2, 5, 3},
      {"margins stop at the end", WND_LIST_MARGIN_X, 20, 8, 19, 0, 2, 4, 5, 19, 12},
      {"a step of 0 scrolls nothing more", WND_LIST_MARGIN_X, 20, 8, 7, 0, 2, 4, 0, 7, 0},
      {"an empty list", WND_LIST_WRAP_X, 0, 8, 3, 2, 0, 0, 0, 0, 0},
      {"a page beyond the count", 0, 3, 8, 2, 1, 0, 0, 0, 2, 0},
  };
  // Without margins the scroll moves just far enough to show the cursor: 9 - 4 + 1 = 6. With
  // margin 2 and page 8, cursor 7 needs scroll 2, reached in steps of 1. Steps of 5 towards cursor
  // 19 end at the last page, 20 - 8 = 12.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Runs the case on x and then on y. The other axis stays all zero, an empty list that must not
    // disturb the result.
    for (int a = 0; a < 2; a++) {
      WndList l{};
      l.flags = uint16_t(c.flags << a);  // the y flags are the x flags shifted by one
      l.pairs[WND_COUNT][a] = int16_t(c.count), l.pairs[WND_PAGE][a] = int16_t(c.page);
      l.pairs[WND_CURSOR][a] = int16_t(c.cursor), l.pairs[WND_SCROLL][a] = int16_t(c.scroll);
      l.pairs[WND_MARGIN][a] = int16_t(c.margin), l.pairs[WND_ZONE][a] = int16_t(c.zone);
      l.pairs[WND_STEP][a] = int16_t(c.step);
      WNDclampList(&l);
      EXPECT_EQ(l.pairs[WND_CURSOR][a], c.wantCursor) << a;
      EXPECT_EQ(l.pairs[WND_SCROLL][a], c.wantScroll) << a;
    }
  }
}

TEST_F(WndTest, ListRecordsKeepTheirOwnRecord) {
  WndList* b = WNDgetList(1, 1);
  WndList* a = WNDgetList(2, 5);
  ASSERT_EQ(b, &wndLists[0]);
  ASSERT_EQ(a, &wndLists[1]);
  a->pairs[WND_CURSOR][1] = 7;
  // A lo of -1 matches any lo, so this finds the record of (2, 5).
  EXPECT_EQ(WNDgetList(2, -1), a);
  WNDclearLists(1, -1);  // frees record 0, ahead of a's
  // The lookup must search the whole table for a match before it claims a free record, or it would
  // return the empty record 0 here.
  EXPECT_EQ(WNDgetList(2, 5), a);
  EXPECT_EQ(a->pairs[WND_CURSOR][1], 7);
  WndList* c = WNDgetList(3, 3);
  EXPECT_EQ(c, &wndLists[0]);
  EXPECT_EQ(c->hi, 3);
  WNDclearLists(-1, -1);
  // Distinct hi ids claim a record each until the table is full. After that an unknown id gets
  // null.
  for (int i = 0; i < WND_LISTS; i++) WNDgetList(10 + i, 0);
  EXPECT_EQ(WNDgetList(99, 0), nullptr);
}

TEST_F(WndTest, StateValues) {
  EXPECT_EQ(WNDgetStateValue(12, 3), 0);  // claims a free record
  EXPECT_EQ(wndStates[0].id, 12);
  WNDsetStateValue(12, 3, -5);
  WNDsetStateValue(40, 23, 9);
  EXPECT_EQ(WNDgetStateValue(12, 3), -5);
  EXPECT_EQ(WNDgetState(40), &wndStates[1]);
  EXPECT_EQ(WNDgetStateValue(40, 24), 0);  // no such value
  WNDsetStateValue(-1, 0, 4);               // every record
  EXPECT_EQ(WNDgetStateValue(40, 0), 4);
  // WNDgetState claims a record for an unknown id, so the loop condition itself fills the table
  // and ends when nothing is free.
  for (int id = 100; WNDgetState(id); id++) WNDsetStateValue(id, 3, 1);
  EXPECT_EQ(WNDgetState(500), nullptr);
  // No record of the id and none free: 0, not record 0's value.
  EXPECT_EQ(WNDgetStateValue(500, 3), 0);
  WNDsetStateValue(500, 3, 8);
  // The write for id 500 was dropped, and record 0 keeps the value set for id 12.
  EXPECT_EQ(wndStates[0].v[3], -5);
}

TEST_F(WndTest, TheWindowStack) {
  EXPECT_EQ(WNDpopWindow(), -1);
  // The count is unsigned, so a pop from the empty stack must leave it at 0 and not wrap around.
  EXPECT_EQ(wndStackCount, 0u);
  for (int i = 0; i < WND_STACK; i++) ASSERT_EQ(WNDpushWindow(i), 1);
  EXPECT_EQ(WNDpushWindow(99), 0);
  EXPECT_EQ(wndStackCount, 64u);
  // Depth counts from the top: 0 is the window pushed last, and a depth equal to the count names
  // nothing.
  EXPECT_EQ(WNDstackAt(0), 63);
  EXPECT_EQ(WNDstackAt(63), 0);
  EXPECT_EQ(WNDstackAt(64), -1);
  EXPECT_EQ(WNDpopWindow(), 63);
  EXPECT_EQ(wndStackCount, 63u);
}

}  // namespace
