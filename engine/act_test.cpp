/*
 * Exercises the task lists through their public calls, mostly by letting callbacks append one
 * letter each to a shared string and comparing it with the expected running order. The fixture
 * starts each test with a fresh Kyr pool, but the globals trace, victim and spawned outlive a
 * test, so a test that depends on one sets it first. Some tests overwrite link words through
 * script memory to check that the lists recover, and the last one switches to the other record
 * layout.
 */
#include "engine/act.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/debug.h"
#include "platform/testing.h"

namespace {

// The build is chosen before ACTinit because it only takes effect there. The destructor selects
// Kyr again, since one test leaves the other build chosen.
struct ActTest : ::testing::Test {
  plat::Sandbox sb;
  ActTest() {
    SPCreset();
    ACTsetBuild(ACT_BUILD_KYR);
    ACTinit();
  }
  ~ActTest() override {
    ACTsetBuild(ACT_BUILD_KYR);
    SPCreset();
  }
};

std::string trace;
ActTask* victim;  // a second task the running one deletes
ActTask* spawned;

// word16 holds the letter's distance from 'a', so 0 gives 'a' and 25 gives 'z'.
int record(ActTask* t) {
  trace += char('a' + t->word16);
  return 0;
}
// The letter must be recorded before the deletion, which zeroes word16 and would turn it into 'a'.
int deleteSelf(ActTask* t) {
  record(t);
  ACTdelete(t);
  return 0;
}
// With the successor deleted first, t->next already names the task after it when t itself goes,
// and that is where the walk continues.
int deleteSelfAndNext(ActTask* t) {
  record(t);
  ACTdelete(ACTtask(t->next));
  ACTdelete(t);
  return 0;
}
int deleteVictim(ActTask* t) {
  record(t);
  ACTdelete(victim);
  return 0;
}
int spawnAtTail(ActTask* t) {
  record(t);
  // Spawns once only, so the test must set spawned to null beforehand.
  if (!spawned) {
    spawned = ACTcreate(&record, t->list);
    spawned->word16 = 25;  // 'z'
  }
  return 0;
}

// The result is used unchecked: the list must be valid and the pool must have room.
ActTask* make(ActExec f, int list, char name) {
  ActTask* t = ACTcreate(f, list);
  t->word16 = uint32_t(name - 'a');
  return t;
}

TEST_F(ActTest, PoolLimitAndReuse) {
  EXPECT_EQ(ACTcount(), 0);
  ActTask* first = ACTcreate(&record, 0);
  EXPECT_EQ(ACTaddr(first), SPC_TASK_BASE);
  ActTask* t = first;
  for (int i = 1; i < 1000; i++) {
    t = ACTcreate(&record, i % 32);
    ASSERT_NE(t, nullptr);
  }
  // The thousandth task is record 999, in list 999 % 32 = 7. After its deletion it is the head of
  // the free chain, so the next create returns the same record, now in list 3.
  EXPECT_EQ(ACTaddr(t), SPC_TASK_BASE + 999 * 468);
  EXPECT_EQ(ACTcreate(&record, 0), nullptr);
  EXPECT_EQ(ACTcount(), 1000);
  ACTdelete(t);
  EXPECT_EQ(ACTcreate(&record, 3), t);
  EXPECT_EQ(t->list, 3);
}

TEST_F(ActTest, CreateStoresExecListAndLinksOnly) {
  ActTask* a = ACTcreate(nullptr, 5);
  ActTask* b = ACTcreate(&record, 5);
  EXPECT_EQ(SPCfunc<ActExec>(a->exec), &ACTnop);
  EXPECT_EQ(a->prev, ACTheadAddr(5));
  EXPECT_EQ(a->next, ACTaddr(b));
  EXPECT_EQ(b->next, ACTtailAddr(5));
  // The free link of record 0 led to record 1 after ACTinit, so 0 here shows that create cleared
  // it.
  EXPECT_EQ(a->freeLink, 0u);
  ACTexecAll();  // ACTnop runs harmlessly
  EXPECT_EQ(ACTcreate(&record, 32), nullptr);
  EXPECT_EQ(ACTcreate(&record, -1), nullptr);
  EXPECT_EQ(ACTcount(), 2);
}

TEST_F(ActTest, WalkSurvivesDeletionsFromCallbacks) {
  struct Case {
    const char* name;
    ActExec b;  // the exec of the second of four tasks a b c d
    const char* expected;
  };
  for (Case c : {Case{"self", &deleteSelf, "abcd"}, Case{"self and successor", &deleteSelfAndNext, "abd"},
                 Case{"a later task", &deleteVictim, "abd"}}) {
    // Starting over removes the tasks left by the previous case.
    ACTinit();
    trace.clear();
    make(&record, 1, 'a');
    ActTask* b = make(c.b, 1, 'b');
    victim = make(&record, 1, 'c');
    make(&record, 1, 'd');
    ACTexecAll();
    EXPECT_EQ(trace, c.expected) << c.name;
    // Only the first two cases delete b; in the third it stays live, so the condition leaves that
    // case out.
    EXPECT_FALSE(ACTisLive(b) && c.b != &deleteVictim) << c.name;
  }
}

int deleteTwoThenSpawn(ActTask* t) {
  deleteSelfAndNext(t);
  ActTask* n = ACTcreate(&record, 2);  // takes back t's own record, at the tail
  n->word16 = 'n' - 'a';
  return 0;
}

// b deletes c and then itself, so the walk is to go on with d, while the new task n takes b's
// record at the tail. The walk must remember that b was deleted: going by the address alone, it
// would continue from n, reach the tail and miss d.
TEST_F(ActTest, WalkNeverCallsAFreedRecordReusedByTheCallback) {
  trace.clear();
  make(&record, 2, 'a');
  ActTask* b = make(&deleteTwoThenSpawn, 2, 'b');
  make(&record, 2, 'c');
  make(&record, 2, 'd');
  ACTexecAll();
  EXPECT_EQ(trace, "abdn");
  EXPECT_TRUE(ACTisLive(b));  // b's record is the new task now
  EXPECT_EQ(ACTcount(), 3);
}

// The walk reads a's next link after the callback has returned, so it finds the new task instead
// of the tail.
TEST_F(ActTest, TasksAppendedDuringTheWalkRunInTheSameFrame) {
  trace.clear();
  spawned = nullptr;
  make(&spawnAtTail, 4, 'a');
  ACTexecAll();
  EXPECT_EQ(trace, "az");
}

TEST_F(ActTest, DeletingTwiceChangesNothing) {
  ActTask* last = nullptr;
  for (int i = 0; i < 1000; i++) last = ACTcreate(&record, 0);
  ActTask* a = ACTtask(SPC_TASK_BASE + 10 * 468);
  ACTdelete(a);
  ACTdelete(last);  // the free chain: last -> a
  ACTdelete(a);     // a is free but neither head nor linked to nothing
  ACTdelete(a);
  ACTdelete(last);
  // Five delete calls free just two records; the repeats neither lower the count nor put a record
  // on the chain twice, as the three creates below confirm.
  EXPECT_EQ(ACTcount(), 998);
  EXPECT_EQ(ACTcreate(&record, 0), last);
  EXPECT_EQ(ACTcreate(&record, 0), a);
  EXPECT_EQ(ACTcreate(&record, 0), nullptr);
  // Sentinels and foreign memory are not records.
  ACTdelete(ACTrecord(ACTheadAddr(0)));
  int local = 0;
  ACTdelete(&local);
  EXPECT_EQ(ACTcount(), 1000);
}

// Scripts reach every byte of the pool through their extension memory, links included;
// whatever they write there, the list operations stay inside the pool.
TEST_F(ActTest, LinksWrittenByScriptsNeverLeaveThePool) {
  const uint32_t poolEnd = SPC_TASK_BASE + (1000 + 2 * 32) * 468;
  // The last value lies inside the pool, but a link word at byte 400 from it would end 304 bytes
  // past the end, so the offset has to be part of the range check.
  for (uint32_t v : {0xDEADBEECu, 0x0FFFFFF0u, poolEnd - 100}) {
    ACTinit();
    plat::clearDebugLog();
    ActTask* a = make(&record, 6, 'a');
    ActTask* b = make(&record, 6, 'b');
    ActTask* c = make(&record, 6, 'c');
    SPCwrite32(ACTaddr(b) + 400, v);      // b's prev
    SPCwrite32(ACTaddr(c) + 404, v);      // c's next
    SPCwrite32(ACTtailAddr(6) + 400, v);  // the tail sentinel's prev
    ACTexecAll();
    ACTdelete(b);
    ActTask* d = make(&record, 6, 'd');
    ACTmoveAfter(a, c);
    ACTmoveToTail(d);
    ACTdeleteList(6);
    // The broken links may stop ACTdeleteList early, so each task is also deleted by pointer;
    // those already free are ignored and the count must reach 0.
    ACTdelete(c);
    ACTdelete(d);
    ACTdelete(a);
    EXPECT_EQ(ACTcount(), 0) << std::hex << v;
    EXPECT_TRUE(plat::debugLogHas("ACTsystem : link")) << std::hex << v;
  }
}

TEST_F(ActTest, AnOverwrittenFreeListNeverHandsOutALiveTask) {
  ActTask* a = ACTcreate(&record, 0);
  ActTask* b = ACTcreate(&record, 0);
  ACTdelete(b);
  SPCwrite32(ACTaddr(b) + 408, ACTaddr(a));  // b's free link now names a live task
  EXPECT_EQ(ACTcreate(&record, 0), b);
  // The chain head now names the live task a, so create rebuilds the chain from the use marks and
  // takes record 2.
  ActTask* c = ACTcreate(&record, 0);
  EXPECT_NE(c, a);
  EXPECT_TRUE(plat::debugLogHas("ACTcreate : the free list was overwritten"));
  // A free link cut short still leaves every free record to be taken.
  SPCwrite32(ACTaddr(c) + 468 + 408, 0);
  // Three tasks are live. Record 3 is taken next and leaves the chain empty with records still
  // free, which forces another rebuild; 997 creates then fill the pool.
  int n = 3;
  while (ACTcreate(&record, 1)) n++;
  EXPECT_EQ(n, 1000);
  EXPECT_EQ(ACTcount(), 1000);
}

TEST_F(ActTest, PausedListsAndTasksAreSkipped) {
  trace.clear();
  make(&record, 0, 'a');
  ActTask* b = make(&record, 0, 'b');
  make(&record, 1, 'c');
  b->flags = ACT_PAUSE;
  ACTlistControl(1, 1);
  ACTexecAll();
  EXPECT_EQ(trace, "a");
  ACTlistControl(2, 1);
  ACTexecAll();
  // The trace was not cleared, so the second frame adds "ac" to the first "a"; b is still paused
  // by its own flag.
  EXPECT_EQ(trace, "aac");
  ACTlistControl(3, 0);
  EXPECT_EQ(ACTlistFlags(0), 0u);
  ACTlistControl(4, 0);
  ACTlistControl(9, 0);
  EXPECT_EQ(ACTlistFlags(0), ACT_VISIBLE);
  ACTlistControl(0, 0);
  // Emptying list 0 also removes the paused b, leaving only c in list 1.
  EXPECT_EQ(ACTcount(), 1);
  ACTlistControl(1, 40);  // refused
}

TEST_F(ActTest, MovesKeepTheOtherTasksInOrder) {
  trace.clear();
  ActTask* a = make(&record, 3, 'a');
  ActTask* b = make(&record, 3, 'b');
  ActTask* c = make(&record, 3, 'c');
  EXPECT_EQ(ACTmoveToHead(c), 1);
  ACTexecAll();
  EXPECT_EQ(trace, "cab");
  trace.clear();
  // From c a b, this gives a b c, and the next move gives b a c.
  EXPECT_EQ(ACTmoveAfter(c, b), 1);
  EXPECT_EQ(ACTmoveBefore(b, a), 1);
  ACTexecAll();
  EXPECT_EQ(trace, "bac");
  EXPECT_EQ(ACTmoveToTail(b), 1);
  EXPECT_EQ(ACTmoveBefore(b, make(&record, 4, 'x')), 0);  // other list
}

// Raw bytes of exactly the Fernel record size, read by offset in the test.
struct Rec2D {
  uint8_t bytes[724];
};
void noop2d(Rec2D*) {}

TEST_F(ActTest, TheFernelBuildUsesItsOwnLayout) {
  ACTsetBuild(ACT_BUILD_FERNEL);
  ACTinit();
  actPointerTable[3] = 7;
  // The second start must wipe the pointer table entry set just before.
  ACTinit();
  EXPECT_EQ(actPointerTable[3], 0u);
  Rec2D* a = ACTcreate(&noop2d, 7);
  ASSERT_NE(a, nullptr);
  std::memset(a->bytes + 504, 0xAA, 4);
  Rec2D* b = ACTcreate(&noop2d, 7);
  uint32_t w[7];
  std::memcpy(w, a->bytes, sizeof w);
  EXPECT_EQ(w[1], ACTheadAddr(7));  // prev at byte 4
  EXPECT_EQ(w[2], ACTaddr(b));      // next at 8
  EXPECT_EQ(w[4], SPCfuncId(&noop2d));
  EXPECT_EQ(w[6], 7u);              // list at 24
  EXPECT_EQ(ACTaddr(b), SPC_TASK_BASE + 724);
  EXPECT_EQ(ACTcreate(&noop2d, 8), nullptr);
  EXPECT_EQ(ACTcreateId(0, 0) != nullptr, true);  // no default, stored as given
  ACTdelete(a);
  ACTdelete(a);
  // Three tasks were created and one deleted; the second delete of a is ignored.
  EXPECT_EQ(ACTcount(), 2);
  EXPECT_EQ(static_cast<Rec2D*>(ACTcreateId(SPCfuncId(&noop2d), 0)), a);
  uint32_t draw;
  std::memcpy(&draw, a->bytes + 504, 4);
  EXPECT_EQ(draw, 0u);
  int n = 0;
  for (int i = 0; i < 4000; i++) n += ACTcreate(&noop2d, 0) != nullptr;
  // a's record, b and the task with id 0 are live, so 3997 of the 4000 attempts succeed.
  EXPECT_EQ(n, 4000 - 3);
}

}  // namespace
