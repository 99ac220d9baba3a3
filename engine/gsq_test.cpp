/*
 * Assembles small scripts in memory, copies them into overlay bank 1 and runs them through the
 * task lists. The handlers of group 0x11 make progress visible through flags, the counter runs and
 * the task's ip. ACTexecAll stands for the main scripts of one frame and GSQrunEvents for its
 * event pass. The fixture must commit the banks before a script is placed, because the image is
 * built for the bank's address.
 */
#include "engine/gsq.h"

#include <gtest/gtest.h>

#include <cstring>

#include "engine/ovl.h"
#include "platform/debug.h"
#include "platform/testing.h"
#include "tools/writers/gsqasm.h"

namespace {

// A few instructions of the test's own in group 0x11 (no engine group lives there).
enum { T_YIELD, T_SETFLAG, T_END, T_WAIT, T_STAY, T_SELF, T_CALL, T_COUNT, T_REPLACE };
// ip moves before the turn ends; otherwise the next frame would yield at the same word again.
void tYield(ActTask* t) { t->ip += 4, gsqYield = 1; }
void tSetFlag(ActTask* t) {
  // The flag number is the 16-bit operand in bytes 2 and 3 of the word.
  GSQsetFlag(SPCread16(t->ip + 2), 1);
  t->ip += 4;
}
// Leaves ip alone, as the record is given up here; GSQrun notices by the changed serial.
void tEnd(ActTask* t) {
  ACTdelete(t);
  gsqYield = 1;
}
// Holds ip in place while it waits. With operand 3 the first frame stores 3, the next two leave 2
// and 1, and the fourth reaches 0 and goes on to the next word in the same turn.
void tWait(ActTask* t) {
  if (t->wait)
    t->wait--;
  else
    t->wait = SPCread16(t->ip + 2);
  if (t->wait)
    gsqYield = 1;
  else
    t->ip += 4;
}
// Neither moves nor yields, so GSQrun gives up on it at its fourth run.
void tStay(ActTask*) {}
void tSelf(ActTask* t) { t->ip = SPCread32(t->ip + 4); }
void tCall(ActTask* t) {
  uint32_t to = SPCread32(t->ip + 4);
  // ip has to pass the call before GSQcall saves it, or the restored ip would repeat the call.
  t->ip += 8;
  GSQcall(t, to);
}
int runs;
void tCount(ActTask* t) {
  runs++;
  t->ip += 4;
}
// Ends the task and starts another at the address that follows; the new task takes the
// ended one's record (as when a nested run ends a task and another spawns one).
void tReplace(ActTask* t) {
  // Read before the delete, because the new task takes over the record that holds ip.
  uint32_t to = SPCread32(t->ip + 4);
  ACTdelete(t);
  ActTask* n = ACTcreate(&GSQrun, 0);
  n->ip = to;
  gsqYield = 1;
}
// The position is the sub-op, so the order must follow the T_ enum, and the count given to
// GSQsetGroup must grow with it.
const GsqHandler kTest[] = {tYield, tSetFlag, tEnd, tWait, tStay, tSelf, tCall, tCount, tReplace};

struct GsqTest : ::testing::Test {
  plat::Sandbox sb;
  GsqTest() {
    SPCreset();
    ACTsetBuild(ACT_BUILD_KYR);
    ACTinit();
    OVLinit(ovlBankTable);
    GSQinstallEngineGroups();
    GSQsetGroup(0x11, kTest, 9);
    GSQclearVars();
    runs = 0;
  }
  // Groups, build and banks are global, so they are put back for the next test.
  ~GsqTest() override {
    GSQfreeBanks();
    GSQclearGroup(0x11);
    GSQsetBuild(GSQ_BUILD_KYR);
    SPCreset();
  }
  // Puts the image into bank 1 as it stands ("FSQ" at the bank's address).
  uint32_t place(const GsqAsm& a, const std::string& label) {
    // Addresses in the image are resolved for the bank's own address, so a plain copy is ready to
    // run without the loader.
    std::vector<uint8_t> img = a.image(GsqAsm::FSQ, 0x10, ovlBankTable[1].committed);
    std::memcpy(SPCptr(ovlBankTable[1].committed, uint32_t(img.size())), img.data(), img.size());
    return ovlBankTable[1].committed + a.offsetOf(label);
  }
  ActTask* task(uint32_t ip) {
    ActTask* t = ACTcreate(&GSQrun, 0);
    t->ip = ip;
    return t;
  }
};

TEST_F(GsqTest, YieldsAdvanceOneInstructionPerFrame) {
  GsqAsm a;
  // Frame 1 stops at the first yield, frame 2 sets flag 1 and frame 3 sets flag 2 and ends the
  // task.
  a.label("s").op(0x11, T_YIELD).op16(0x11, T_SETFLAG, 1).op(0x11, T_YIELD).op16(0x11, T_SETFLAG, 2).op(0x11, T_END);
  ActTask* t = task(place(a, "s"));
  ACTexecAll();
  EXPECT_EQ(t->ip, ovlBankTable[1].committed + a.offsetOf("s") + 4);
  EXPECT_FALSE(GSQtestFlag(1));
  ACTexecAll();
  EXPECT_TRUE(GSQtestFlag(1));
  EXPECT_FALSE(GSQtestFlag(2));
  ACTexecAll();
  EXPECT_TRUE(GSQtestFlag(2));
  EXPECT_EQ(ACTcount(), 0);
}

TEST_F(GsqTest, BadWordsAreSteppedOverAndEndTheTurn) {
  struct Case {
    const char* name;
    uint32_t word;
  };
  const Case cases[] = {
      {"group without handler", 0x00000013},  {"group 0x20", 0x00000020},
      {"empty slot of 0x17", 0x00000017},     {"sub-op past the table", 0x00000519},
      {"past the test table", 0x00006411},    {"debug-break range", 0x00005A10},
      {"unmoved handler", 0x00000000 | 0x11 | T_STAY << 8},
  };
  for (const Case& c : cases) {
    ACTinit();
    GSQclearVars();
    plat::clearDebugLog();
    GsqAsm a;
    // The group is the low byte of the word: 0x00006411 is group 0x11 with sub-op 0x64, 100, past
    // the nine test handlers. Flag 7 must stay clear in the first frame, as the fault ends the
    // turn in front of it.
    a.label("s").word(c.word).op16(0x11, T_SETFLAG, 7).op(0x11, T_YIELD);
    ActTask* t = task(place(a, "s"));
    ACTexecAll();
    EXPECT_EQ(t->ip, ovlBankTable[1].committed + a.offsetOf("s") + 4) << c.name;
    EXPECT_FALSE(GSQtestFlag(7)) << c.name;
    EXPECT_TRUE(plat::debugLogHas("GSQrun : ")) << c.name;
    ACTexecAll();
    EXPECT_TRUE(GSQtestFlag(7)) << c.name;
  }
}

TEST_F(GsqTest, LoopsThatNeverYieldEndTheTurn) {
  GsqAsm a;
  a.label("self").op(0x11, T_SELF).addr("self");
  // The ring alternates between two addresses, so the check for an unmoved ip does not catch it;
  // only the budget of 1 << 20 instructions does, half of them counts.
  a.label("ring").op(0x11, T_COUNT).op(0x11, T_SELF).addr("ring");
  ActTask* t1 = task(place(a, "self"));
  ActTask* t2 = task(place(a, "ring"));
  ACTexecAll();
  EXPECT_EQ(t1->ip, ovlBankTable[1].committed + a.offsetOf("self") + 4);
  EXPECT_GT(runs, 1000);
  EXPECT_TRUE(plat::debugLogHas("GSQrun : turn ended after"));
  (void)t2;
}

// A turn's budget counts the instructions of the runs nested in it too: a loop that
// keeps calling a routine that never yields would otherwise take budget times budget.
TEST_F(GsqTest, NestedRunsShareTheTurnsBudget) {
  GsqAsm a;
  a.label("main").op(0x11, T_CALL).addr("ring").op(0x11, T_SELF).addr("main");
  a.label("ring").op(0x11, T_COUNT).op(0x11, T_SELF).addr("ring");
  task(place(a, "main"));
  ACTexecAll();
  EXPECT_GT(runs, 1000);
  // The nested run uses up the shared budget. GSQcall clears its yield, but the caller's next step
  // is already over the limit and ends the turn as well.
  EXPECT_LE(runs, 1 << 20);
  EXPECT_TRUE(plat::debugLogHas("GSQrun : turn ended after"));
  // The next frame has a budget of its own.
  runs = 0;
  ACTexecAll();
  EXPECT_GT(runs, 1000);
}

TEST_F(GsqTest, ACountedLoopOfAnEmptyBodyRunsOut) {
  GsqAsm a;
  // The loop jumps to itself, so ip stands still while loopCount falls; that change keeps GSQrun
  // from treating it as stuck.
  a.label("loop").op16(0x10, 22, 10).addr("loop").op16(0x11, T_SETFLAG, 4).op(0x11, T_YIELD);
  ActTask* t = task(place(a, "loop"));
  ACTexecAll();
  EXPECT_TRUE(GSQtestFlag(4));
  // The loop takes 8 bytes, the flag word and the yield 4 each.
  EXPECT_EQ(t->ip, ovlBankTable[1].committed + a.offsetOf("loop") + 16);
  EXPECT_FALSE(plat::debugLogHas("GSQrun : "));
}

TEST_F(GsqTest, ScriptOutsideTheSpaceDoesNotRun) {
  ActTask* t = task(0x12345678);
  ACTexecAll();
  // There is no word to step over, so ip stays, unlike after a bad word.
  EXPECT_EQ(t->ip, 0x12345678u);
  EXPECT_TRUE(plat::debugLogHas("GSQrun : no script at 12345678"));
}

TEST_F(GsqTest, CallRunsUntilItsFirstYieldAndKeepsTheCaller) {
  GsqAsm a;
  a.label("main").op(0x11, T_YIELD);
  a.label("sub").op16(0x11, T_SETFLAG, 5).op(0x11, T_YIELD).op16(0x11, T_SETFLAG, 6);
  ActTask* t = task(place(a, "main"));
  uint32_t ip = t->ip;
  // A yield left over from before must not stop the call: GSQrun clears it on entry and GSQcall on
  // return.
  gsqYield = 7;
  EXPECT_NE(GSQcall(t, ovlBankTable[1].committed + a.offsetOf("sub")), 0);
  EXPECT_TRUE(GSQtestFlag(5));
  EXPECT_FALSE(GSQtestFlag(6));
  EXPECT_EQ(t->ip, ip);
  EXPECT_EQ(gsqYield, 0u);
}

TEST_F(GsqTest, ATaskThatTookAnEndedTasksRecordKeepsItsOwnScript) {
  GsqAsm a;
  a.label("main").op(0x11, T_YIELD);
  a.label("replace").op(0x11, T_REPLACE).addr("new");
  a.label("new").op(0x11, T_YIELD);
  uint32_t fresh = place(a, "new");
  ActTask* t = task(place(a, "main"));
  // Restoring the saved ip without comparing serials would send the new task to "main".
  GSQcall(t, place(a, "replace"));
  ASSERT_TRUE(ACTisLive(t));  // the record holds the new task
  EXPECT_EQ(t->ip, fresh);

  ActTask* e = task(place(a, "main"));
  e->eventIp = place(a, "replace");
  e->flags |= ACT_EVENT;
  GSQrunEvents();
  ASSERT_TRUE(ACTisLive(e));
  EXPECT_EQ(e->ip, fresh);
  // Swapping the event fields back would have left the new task's ip here.
  EXPECT_EQ(e->eventIp, 0u);
}

TEST_F(GsqTest, CallsNestOnlySoDeep) {
  GsqAsm a;
  a.label("rec").op(0x11, T_COUNT).op(0x11, T_CALL).addr("rec").op(0x11, T_YIELD);
  ActTask* t = task(place(a, "rec"));
  ACTexecAll();
  // The run started by the task list counts once and the 16 nested calls once each, 17 in all; the
  // next call is refused.
  EXPECT_EQ(runs, GSQ_MAX_NESTING + 1);
  EXPECT_TRUE(plat::debugLogHas("GSQcall : calls nested too deeply"));
  EXPECT_TRUE(ACTisLive(t));
}

TEST_F(GsqTest, EventScriptsKeepTheirOwnCounters) {
  GsqAsm a;
  a.label("main").op16(0x11, T_WAIT, 10).op(0x11, T_YIELD);
  a.label("event").op16(0x11, T_WAIT, 3).op16(0x11, T_SETFLAG, 9).op(0x11, T_YIELD);
  ActTask* t = task(place(a, "main"));
  t->eventIp = ovlBankTable[1].committed + a.offsetOf("event");
  t->flags |= ACT_EVENT;
  uint32_t mainIp = t->ip;
  for (int frame = 1; frame <= 3; frame++) {
    ACTexecAll();
    GSQrunEvents();
    // Both waits load their operand in frame 1 and count down from frame 2 on, each in its own
    // counter: 10, 9, 8 beside 3, 2, 1.
    EXPECT_EQ(t->wait, 10 - (frame - 1)) << frame;
    EXPECT_EQ(t->ip, mainIp);
    EXPECT_EQ(t->eventWait, 3 - (frame - 1)) << frame;
  }
  ACTexecAll();
  GSQrunEvents();
  EXPECT_EQ(t->eventWait, 0);
  EXPECT_TRUE(GSQtestFlag(9));
  // A paused task or list runs no event script.
  GSQsetFlag(9, 0);
  // Starts behind the wait, so the flag would be set at once if the pass ran this script.
  t->eventIp = ovlBankTable[1].committed + a.offsetOf("event") + 4;
  ACTlistControl(1, 0);
  GSQrunEvents();
  EXPECT_FALSE(GSQtestFlag(9));
}

TEST_F(GsqTest, FlagsAndVariables) {
  GSQsetFlag(255, 1);
  // Flag 255 is bit 31 of word 7: 255 / 32 is 7, remainder 31.
  EXPECT_EQ(gsqFlags[7], 0x80000000u);
  EXPECT_TRUE(GSQtestFlag(255));
  GSQsetFlag(3, 0);
  EXPECT_FALSE(GSQtestFlag(3));
  GSQsetFlag(256, 1);  // out of range: nothing
  EXPECT_FALSE(GSQtestFlag(256));
  GSQsetVar(7, -5);
  GSQsetVar(256, 1);
  EXPECT_EQ(GSQgetVar(7), -5);
  EXPECT_EQ(GSQgetVar(256), 0);
  GSQclearVars();
  EXPECT_EQ(GSQgetVar(7), 0);
  EXPECT_FALSE(GSQtestFlag(255));

  GSQsetBuild(GSQ_BUILD_FERNEL);
  // The last flag and the last variable of the larger stores; in the other build both numbers are
  // out of range.
  GSQsetFlag(2047, 1);
  GSQsetVar(4095, 9);
  EXPECT_EQ(gsqGame.flags[63], 0x80000000u);
  EXPECT_EQ(gsqGame.vars[4095], 9);
  gsqGame.words[0] = 1;
  GSQclearVars();
  EXPECT_EQ(gsqGame.flags[63], 0u);
  EXPECT_EQ(gsqGame.vars[4095], 0);
  EXPECT_EQ(gsqGame.words[0], 1u);  // the 2D game's own words stay
}

}  // namespace
