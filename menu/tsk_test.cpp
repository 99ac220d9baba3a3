/*
 * Tests the task lists with callbacks that append one letter each to a shared log, so that the
 * order of calls can be compared as a string. Redraw requests are collected as rectangles in the
 * same way. The fixture sets up a full-size pool with all three features and empties both logs
 * before each test, and several callbacks delete or create records while TSKexec is walking.
 */
#include "menu/tsk.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string gLog;
std::vector<std::vector<int>> gMarks;

void mark(int x, int y, int w, int h) { gMarks.push_back({x, y, w, h}); }
// The low byte is the width and the next one the height, so 0x1080C measures 12 by 8.
void size(uint32_t cell, int* w, int* h) {
  *w = int(cell & 0xFF);
  *h = int(cell >> 8 & 0xFF);
}

class Tsk : public ::testing::Test {
 protected:
  void SetUp() override {
    TSKconfigure({1000, 20, TSKF_LIST_FLAGS | TSKF_RECORD_BITS | TSKF_MARK_DIRTY, mark, size});
    TSKinit();
    // TSKinit leaves the clock alone, so it is set back here.
    TSKsetClock(0);
    gLog.clear();
    gMarks.clear();
  }
};

// Each record logs its index (its name); some act on others through `hint`.
void logIt(TaskRecord* r) { gLog += char('a' + r->index); }
void deleteSelf(TaskRecord* r) {
  logIt(r);
  TSKdelete(r);
}
void deleteSelfAndNext(TaskRecord* r) {
  logIt(r);
  // Read before the deletion, which zeroes hint with the rest of the record.
  TaskRecord* n = r->hint;
  TSKdelete(r);
  TSKdelete(n);
}
// The free list hands back the record freed last, so `again` is r itself, now before the tail. The
// walk goes on from its new next, the tail sentinel, and c and d wait for the next tick.
void deleteSelfRecreate(TaskRecord* r) {
  logIt(r);
  uint32_t list = r->list;
  TSKdelete(r);
  TaskRecord* again = TSKcreateTail(logIt, list);
  again->index = 25;  // 'z'
}
// Deleting c already joins b to d, so the walk reaches d although c now lives in list 5, which
// runs later in the same tick. On the second tick the hint still points at that record: it is
// deleted from list 5 and made anew there, and the log is the same again.
void deleteNextMakeOther(TaskRecord* r) {
  logIt(r);
  TSKdelete(r->hint);
  // Takes the record just freed into another list.
  TaskRecord* o = TSKcreateTail(logIt, 5);
  o->index = 24;  // 'y'
}

std::vector<TaskRecord*> make(int n, uint32_t list, TaskFunc f = logIt) {
  std::vector<TaskRecord*> v;
  for (int i = 0; i < n; i++) {
    TaskRecord* r = TSKcreateTail(f, list);
    r->index = i;
    v.push_back(r);
  }
  return v;
}

}  // namespace

TEST_F(Tsk, CreateOrderAndPoolExhaustion) {
  TaskRecord* a = TSKcreateTail(logIt, 0);
  TaskRecord* b = TSKcreate(logIt, 0x103);  // the low byte names the list
  TaskRecord* c = TSKcreate(logIt, 0);
  a->index = 0, b->index = 1, c->index = 2;
  EXPECT_EQ(b->list, 3u);
  TSKexec();
  // In list 0 c was put at the head, before a; b follows because list 3 runs later.
  EXPECT_EQ(gLog, "cab");
  EXPECT_EQ(TSKcreate(logIt, 20), nullptr);
  EXPECT_EQ(TSKcreateTail(logIt, 0x114), nullptr);
  // Three records are in use, so 997 more empty the pool.
  for (int i = 3; i < 1000; i++) ASSERT_NE(TSKcreateTail(logIt, 1), nullptr);
  EXPECT_EQ(TSKcreateTail(logIt, 1), nullptr);
  TSKdelete(b);
  EXPECT_EQ(TSKcreate(logIt, 1), b);
}

TEST_F(Tsk, DeletionsInCallbacks) {
  struct Case {
    const char* name;
    TaskFunc second;  // the callback of record b of a b c d
    const char* first, *then;
  } cases[] = {
      {"self", deleteSelf, "abcd", "acd"},
      {"self and next", deleteSelfAndNext, "abd", "ad"},
      {"self, then again at the tail: the rest misses a tick", deleteSelfRecreate, "ab", "acdz"},
      {"next, reused in another list", deleteNextMakeOther, "abdy", "abdy"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case needs a fresh pool and log, since the one before leaves its records linked.
    SetUp();
    std::vector<TaskRecord*> r = make(4, 2);
    r[1]->callback = c.second;
    r[1]->hint = r[2];
    TSKexec();
    EXPECT_EQ(gLog, c.first);
    gLog.clear();
    // b of the second case is gone; stop it acting again.
    TSKexec();
    EXPECT_EQ(gLog, c.then);
  }
}

TEST_F(Tsk, FreedRecordsAreNeverCalledOrDeletedTwice) {
  std::vector<TaskRecord*> r = make(2, 0);
  TSKdelete(r[0]);
  EXPECT_FALSE(TSKisLive(r[0]));
  TSKdelete(r[0]);  // nothing happens
  // The freed record still points at its old neighbours, so this would catch a second unlinking
  // that disturbed them.
  EXPECT_EQ(r[1]->prev, TSKhead(0));
  r[1]->callback = nullptr;  // skipped
  TSKexec();
  EXPECT_EQ(gLog, "");
}

TEST_F(Tsk, PausedAndDelayedRecordsAcrossTheWrap) {
  std::vector<TaskRecord*> r = make(3, 1);
  r[0]->flags = TSK_PAUSED;
  r[1]->flags = TSK_DELAYED;
  r[1]->startTime = 0x00000010;  // after the wrap
  r[2]->flags = TSK_DELAYED;
  r[2]->startTime = 0xFFFFFFF0;  // past
  TSKsetClock(0xFFFFFFF8);
  TSKexec();
  EXPECT_EQ(gLog, "c");
  EXPECT_EQ(r[2]->flags, 0u);
  TSKsetClock(0x0000000F);
  // One millisecond short of b's start; at 0x10 itself the difference is 0, which counts as
  // reached.
  TSKexec();
  EXPECT_EQ(gLog, "cc");
  TSKsetClock(0x00000010);
  TSKexec();
  EXPECT_EQ(gLog, "ccbc");
  r[0]->flags = 0;
  TSKexec();
  EXPECT_EQ(gLog, "ccbcabc");
}

TEST_F(Tsk, CountDowns) {
  TaskRecord* r = TSKcreateTail(nullptr, 0);
  TSKsetFuncTimer(r, nullptr, 0x10002);  // 16 bits kept
  EXPECT_EQ(r->countdown, 2u);
  TSKcountDown(r, logIt);
  EXPECT_EQ(r->callback, nullptr);
  TSKcountDown(r, logIt);
  EXPECT_EQ(r->callback, logIt);
  TSKsetFunc(r, nullptr);
  TSKcountDown(r, deleteSelf);  // already 0: at once
  EXPECT_EQ(r->callback, deleteSelf);
  EXPECT_EQ(r->countdown, 0u);
}

TEST_F(Tsk, ListControlAndItsDirtyMarks) {
  make(3, 4);
  make(1, 5);
  TSKcontrol(TSKC_PAUSE, 4);
  TSKexec();
  // Only the single record of list 5 ran; after the resume list 4 adds "abc" before list 5 adds
  // its "a".
  EXPECT_EQ(gLog, "a");
  TSKcontrol(TSKC_RESUME, 4);
  TSKexec();
  EXPECT_EQ(gLog, "aabca");
  TSKcontrol(TSKC_HIDE, 4);
  EXPECT_EQ(TSKlistFlags(4), 0u);
  TSKcontrol(TSKC_SHOW, 4);
  EXPECT_EQ(TSKlistFlags(4), TSKL_VISIBLE);
  // Hiding and showing each redraw the whole screen; pausing and resuming redraw nothing.
  EXPECT_EQ(gMarks, (std::vector<std::vector<int>>{{0, 0, 640, 480}, {0, 0, 640, 480}}));
  gMarks.clear();
  TSKcontrol(TSKC_PAUSE, 20);  // no such list
  TSKcontrol(9, 4);            // no such operation
  EXPECT_EQ(TSKlistFlags(4), TSKL_VISIBLE);
  TSKcontrol(TSKC_DELETE, 6);  // empty
  TSKcontrol(TSKC_DELETE, 4);
  EXPECT_EQ(TSKhead(4)->next, TSKtail(4));
  EXPECT_TRUE(gMarks.empty());  // none of them was visible
  TaskRecord* v = TSKcreateTail(logIt, 4);
  v->flags = TSK_VISIBLE;
  v->x = -3 * 65536 - 1;  // the integer part by signed division
  v->y = 20 << 16;
  v->cell = 0x10000 | 8 << 8 | 12;
  TSKdelete(v);
  EXPECT_EQ(gMarks, (std::vector<std::vector<int>>{{-3, 20, 12, 8}}));
}
