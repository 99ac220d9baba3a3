// System and flow instructions (group 0x10) and task groups (group 0x18), run as
// small scripts by the interpreter.
#include "engine/gsqsys.h"

#include <gtest/gtest.h>

#include <cstring>
#include <tuple>
#include <vector>

#include "engine/actgroup.h"
#include "engine/inp.h"
#include "engine/kyrtactics.h"
#include "engine/ovl.h"
#include "engine/svd.h"
#include "platform/backend/headless/headless_clock.h"
#include "platform/debug.h"
#include "platform/testing.h"
#include "tools/writers/cnxwriter.h"
#include "tools/writers/gsqasm.h"
#include "tools/discs/kyrfake.h"

using namespace kyr;

namespace {

// Instruction helpers: group 0x10 sub-ops by name, and the expression words the
// scripts use to leave traces in variables.
constexpr uint8_t SYS = 0x10, GRP = 0x18;
GsqAsm& setFlag(GsqAsm& a, uint16_t n) { return a.op16(SYS, 46, n); }
// k goes in as its two's complement byte, so a negative amount fits the same operand; the sum
// lands in gsqVars[v].
GsqAsm& addVar(GsqAsm& a, uint8_t v, int8_t k) { return a.op(0x02, 0x41, v, uint8_t(k)); }
GsqAsm& yield(GsqAsm& a) { return a.op(SYS, 11); }
// Yields for good.
GsqAsm& park(GsqAsm& a, const std::string& name) { return a.label(name).op(SYS, 11).jump(SYS, 17, name); }

// A test assembles its scripts into a, starts tasks at labels and steps frames. The first start()
// places the image; a label added after that needs another place() before it can be started, since
// start() places nothing once base is set.
struct SysTest : ::testing::Test {
  plat::Sandbox sb;
  GsqAsm a;
  // The engine's state is global, so it is put back before each test. The save folder starts
  // empty, which makes saves fail until a test names one, and the key table is cleared because a
  // pad test may leave a key down.
  SysTest() {
    SPCreset();
    ACTsetBuild(ACT_BUILD_KYR);
    ACTinit();
    OVLinit(ovlBankTable);
    GSQinstallEngineGroups();
    GSQsetBuild(GSQ_BUILD_KYR);
    GSQclearVars();
    GSQsysReset();
    ACTclearGroups();
    KYRinstallFakes();
    kyrFakeClear();
    appSaveFolder[0] = 0;
    SVDinitKyr();
    INPsetBuild(INP_KYR4_1);
    std::memset(inpKeys, 0, sizeof inpKeys);
  }
  ~SysTest() override {
    GSQfreeBanks();
    SPCreset();
  }
  // The assembled script in bank 1; the address of a label once placed.
  uint32_t base = 0;
  // Copies the image to the start of bank 1's committed memory and sets base to it. Placing again
  // overwrites the earlier image at the same address, so tasks parked in the old part go on only
  // if the script has merely been appended to.
  void place() {
    std::vector<uint8_t> img = a.image(GsqAsm::FSQ, 0x10, ovlBankTable[1].committed);
    std::memcpy(SPCptr(ovlBankTable[1].committed, uint32_t(img.size())), img.data(), img.size());
    base = ovlBankTable[1].committed;
  }
  // An address in script space, valid once place() has set base; before that it is a bare offset.
  uint32_t at(const std::string& label) { return base + a.offsetOf(label); }
  // Makes a task that runs the interpreter from the label. Nothing is executed yet: the first
  // instruction runs in the next frame(), so a test can still fill in fields such as result.
  ActTask* start(const std::string& label, int list = 0) {
    if (!base) place();
    ActTask* t = ACTcreate(&GSQrun, list);
    t->ip = at(label);
    return t;
  }
  // The task lists run first and the queued event scripts after them, so an event raised by a task
  // is carried out within the same frame().
  void frame() {
    ACTexecAll();
    GSQrunEvents();
  }
  // The tasks of one list in the order they run. The walk has to be closed with ACTwalkEnd after
  // the last task.
  std::vector<ActTask*> listOrder(int list) {
    std::vector<ActTask*> out;
    int w = ACTwalkBegin(list);
    while (auto* t = static_cast<ActTask*>(ACTwalkNext(w))) out.push_back(t);
    ACTwalkEnd(w);
    return out;
  }
};

}  // namespace

// A wait of n holds the task for n frames and lets it go on in frame n + 1: 3 sets flag 1 in the
// fourth frame, the 2 from variable 5 sets flag 3 in the third. A wait of 0 does not even yield,
// so flag 2 is set in the first.
TEST_F(SysTest, WaitsCountFramesAndZeroGoesOn) {
  a.label("w3").op16(SYS, 12, 3);
  setFlag(a, 1);
  park(a, "p1");
  a.label("w0").op16(SYS, 12, 0);
  setFlag(a, 2);
  park(a, "p2");
  a.label("byVar").op(SYS, 13, 1, 5);
  setFlag(a, 3);
  park(a, "p3");
  gsqVars[5] = 2;
  start("w3");
  start("w0");
  ActTask* v = start("byVar");
  for (int f = 1; f <= 3; f++) {
    frame();
    EXPECT_FALSE(GSQtestFlag(1)) << f;
    EXPECT_TRUE(GSQtestFlag(2));
    EXPECT_EQ(GSQtestFlag(3), f >= 3) << f;
  }
  EXPECT_EQ(v->wait, 0);
  frame();
  EXPECT_TRUE(GSQtestFlag(1));
}

// The loop instruction stands after the body, so the body has run once before the count is looked
// at. That is why a count of 0 gives one run, the same as a count of 1. The 200 runs finish within
// a single frame, as looping back does not yield.
TEST_F(SysTest, LoopsRunTheBodyTheirCountOfTimes) {
  const struct {
    uint16_t count;
    int runs;
  } cases[] = {{1, 1}, {3, 3}, {0, 1}, {200, 200}};
  for (size_t i = 0; i < std::size(cases); i++) {
    std::string body = "body" + std::to_string(i);
    a.label(body);
    // The count is a 16-bit operand passed as two bytes, low byte first: 200 goes in as 0xC8,
    // 0x00.
    addVar(a, uint8_t(i), 1).jump(SYS, 22, body, uint8_t(cases[i].count), uint8_t(cases[i].count >> 8));
    setFlag(a, uint16_t(10 + i));
    park(a, "p" + std::to_string(i));
  }
  for (size_t i = 0; i < std::size(cases); i++) start("body" + std::to_string(i));
  frame();
  for (size_t i = 0; i < std::size(cases); i++) {
    EXPECT_EQ(gsqVars[i], cases[i].runs) << cases[i].count;
    EXPECT_TRUE(GSQtestFlag(uint32_t(10 + i)));
  }
}

// The call stack holds 8 return addresses. A call on a full stack or a return on an empty one is
// logged, ends the task's turn for this frame and leaves ip after the instruction, so the script
// goes on in the next frame.
TEST_F(SysTest, GosubAndReturnWithABoundedStack) {
  a.label("main").jump(SYS, 18, "sub");
  addVar(a, 1, 10);
  park(a, "p");
  a.label("sub");
  addVar(a, 1, 1).op(SYS, 21);
  // Calls itself until the stack is full.
  a.label("deep").jump(SYS, 18, "rec");
  setFlag(a, 3);
  park(a, "p2");
  a.label("rec");
  // The call from "deep" takes depth 1 and seven calls from here take it to 8, so the body runs 8
  // times. The eighth run's own call is refused; in the next frame the return after it unwinds the
  // 8 levels and "deep" reaches flag 3.
  addVar(a, 2, 1).jump(SYS, 18, "rec").op(SYS, 21);
  a.label("bare").op(SYS, 21);
  setFlag(a, 4);
  park(a, "p3");
  ActTask* m = start("main");
  ActTask* d = start("deep");
  ActTask* b = start("bare");
  frame();
  // 1 from the subroutine and 10 after it: the return came back to the word behind the call.
  EXPECT_EQ(gsqVars[1], 11);
  EXPECT_EQ(m->callDepth, 0);
  EXPECT_EQ(gsqVars[2], 8);
  EXPECT_EQ(d->callDepth, 8);
  EXPECT_TRUE(plat::debugLogHas("GSQ_gosub : call stack overflow"));
  EXPECT_TRUE(plat::debugLogHas("GSQ_return : no call stack"));
  EXPECT_FALSE(GSQtestFlag(4));
  EXPECT_EQ(b->ip, at("bare") + 4);
  frame();
  EXPECT_EQ(d->callDepth, 0);
  EXPECT_TRUE(GSQtestFlag(3));
  EXPECT_TRUE(GSQtestFlag(4));
}

// Four ways to compute a target: sub-op 23 indexes a table elsewhere by result, 25 and 26 index
// the table that follows them by the record field at byte 52, and 28 jumps to the address in
// result. Sub-op 26 is a call, so its target returns to the code behind the table.
TEST_F(SysTest, ComputedJumpsAndSwitchesTakeOnlyMappedTargets) {
  a.label("cg").jump(SYS, 23, "tbl");
  a.label("sw").op(SYS, 25, 52).addr("t0").addr("t1").addr("t2");
  // The 3 is the number of table entries, which the return needs in order to land behind them.
  // Entry 1 sets flag 15 and returns, then flag 13 is set here.
  a.label("swg").op(SYS, 26, 52, 3).addr("t0").addr("t1r").addr("t2");
  setFlag(a, 13);
  park(a, "p");
  a.label("jr").op(SYS, 28);
  setFlag(a, 14);
  park(a, "p2");
  a.label("tbl").addr("t0").addr("t1").addr("t2");
  a.label("t0");
  setFlag(a, 10);
  park(a, "q0");
  a.label("t1");
  setFlag(a, 11);
  park(a, "q1");
  a.label("t1r");
  setFlag(a, 15).op(SYS, 21);
  a.label("t2");
  setFlag(a, 12);
  park(a, "q2");
  ActTask* cg = start("cg");
  cg->result = 2;
  ActTask* sw = start("sw");
  sw->word52 = 1;
  ActTask* swg = start("swg");
  swg->word52 = 1;
  ActTask* jr = start("jr");
  jr->result = int32_t(at("t0"));
  frame();
  EXPECT_TRUE(GSQtestFlag(12));
  EXPECT_TRUE(GSQtestFlag(11));
  EXPECT_TRUE(GSQtestFlag(15));
  EXPECT_TRUE(GSQtestFlag(13));
  EXPECT_TRUE(GSQtestFlag(10));
  // Targets outside the script space are refused; the task goes on after the word.
  GSQclearVars();
  cg->ip = at("cg");
  // Entry 1000 lies 4000 bytes past "tbl", outside the table, and what is read there is refused as
  // a target.
  cg->result = 1000;
  jr->ip = at("jr");
  jr->result = 0x12345678;
  sw->ip = at("sw");
  sw->word52 = 0xFF;  // entry -1: the instruction word itself
  frame();
  EXPECT_TRUE(plat::debugLogHas("GSQ_jumpResult : bad target 12345678"));
  EXPECT_TRUE(plat::debugLogHas("GSQ_jumpTable : bad target"));
  // 8 bytes are the instruction word and the table's address, so the task resumes at the code that
  // follows.
  EXPECT_EQ(cg->ip, at("cg") + 8);
  EXPECT_EQ(sw->ip, at("sw"));  // its inline table is not run as code
  EXPECT_FALSE(GSQtestFlag(14));
  frame();
  EXPECT_TRUE(GSQtestFlag(14));
}

// Sub-op 29 branches on a zero result, 30 and 31 on a nonzero one, 42 on a set flag and 43 on a
// clear one. The flag column matters to 42 and 43 alone.
TEST_F(SysTest, BranchesOnResultAndFlags) {
  // Each branch that is taken sets the flag of its case.
  const struct {
    uint8_t sub, b2;
    int32_t result;
    bool flag;
    bool taken;
  } cases[] = {
      {29, 0, 0, false, true},  {29, 0, 5, false, false}, {30, 1, 5, false, true}, {30, 1, 0, false, false},
      {42, 0, 0, true, true},   {42, 0, 0, false, false}, {43, 0, 0, false, true}, {31, 0, 1, false, true},
      {31, 0, 0, false, false},
  };
  for (size_t i = 0; i < std::size(cases); i++) {
    std::string n = std::to_string(i);
    a.label("c" + n);
    // The flag branches use the upper half of the instruction word for the flag number, while the
    // others have their byte operand there; the target follows as a word in both forms.
    if (cases[i].sub == 42 || cases[i].sub == 43)
      a.op16(SYS, cases[i].sub, 100).addr("y" + n);
    else
      a.jump(SYS, cases[i].sub, "y" + n, cases[i].b2);
    park(a, "n" + n);
    a.label("y" + n);
    setFlag(a, uint16_t(10 + i));
    park(a, "yy" + n);
  }
  place();
  for (size_t i = 0; i < std::size(cases); i++) {
    GSQsetFlag(100, cases[i].flag);
    ActTask* t = start("c" + std::to_string(i));
    t->result = cases[i].result;
    // The task is run directly instead of through frame(), because the cases share flag 100: this
    // one has to be judged while the flag still holds its own value.
    t->exec = SPCfuncId(&GSQrun);
    GSQrun(t);
    EXPECT_EQ(GSQtestFlag(uint32_t(10 + i)), cases[i].taken) << i;
  }
}

// Sub-op 14 stores result in a slot (0), reads a slot into ext (1) or deletes the slot's task and
// empties the slot (2). The yield keeps the child alive until the first frame's checks are done.
TEST_F(SysTest, SpawnAndTaskSlots) {
  a.label("main").jump(SYS, 5, "child", 2).op(SYS, 14, 0, 5).op(SYS, 14, 1, 5);
  // Slot 64 is out of range: the store is refused with a message instead of being written.
  yield(a).op(SYS, 14, 2, 5).op(SYS, 14, 0, 64);
  park(a, "p");
  a.label("child");
  addVar(a, 1, 1);
  park(a, "cp");
  ActTask* m = start("main");
  frame();
  ActTask* child = ACTtask(uint32_t(m->result));
  ASSERT_TRUE(child);
  EXPECT_EQ(ACTlistOf(child), 2);
  EXPECT_EQ(gsqVars[1], 1);  // list 2 runs after list 0 in the same frame
  EXPECT_EQ(m->ext, ACTaddr(child));
  EXPECT_EQ(GSQslotTask(5), child);
  frame();
  EXPECT_FALSE(ACTisLive(child));
  EXPECT_EQ(gsqTaskSlots[5], 0u);
  EXPECT_TRUE(plat::debugLogHas("GSQ_taskSlot : no slot 64"));

  // A slot whose record holds another task by now acts on nothing.
  GsqAsm b;
  ActTask* old = ACTcreate(nullptr, 3);
  // The slot keeps the life of the record along with its address. The delete and create below hand
  // the same record to a new task, so the address still matches but the life does not, and the
  // slot yields null.
  GSQsetSlotTask(7, ACTaddr(old));
  ACTdelete(old);
  ActTask* reuse = ACTcreate(nullptr, 3);
  ASSERT_EQ(reuse, old);
  EXPECT_EQ(GSQslotTask(7), nullptr);
  a.label("kill").op(SYS, 14, 2, 7);
  park(a, "kp");
  place();
  start("kill");
  frame();
  EXPECT_TRUE(ACTisLive(reuse));

  // With the pool exhausted a spawn gives 0 and the script goes on.
  while (ACTcreate(nullptr, 4)) {
  }
  m->ip = at("main");
  // A value that is neither 0 nor a task, so that the 0 checked below must have been written by
  // the failed spawn.
  m->result = 77;
  frame();
  EXPECT_EQ(m->result, 0);
}

// Sub-op 15 takes an operation, a list and a group mask. A task is selected when its groupMask
// shares a bit with the mask, a mask of 0 selects without regard to groups, and list 255 stands
// for all lists.
TEST_F(SysTest, ListOperations) {
  park(a, "idle");
  a.label("mark");
  addVar(a, 2, 1);
  park(a, "mp");
  a.label("op32").op(SYS, 15, 32, 1).word(0x4).addr("mark");
  setFlag(a, 5);
  park(a, "p1");
  // Mask 4 meets both x (4) and z (6), which sit in lists 1 and 2; y has no group bits and stays
  // unpaused.
  a.label("op2").op(SYS, 15, 2, 255).word(0x4).word(ACT_PAUSE);
  park(a, "p2");
  // Operation 0 deletes what it selects but spares the task that issues it, which is why flag 6 is
  // still set and one task remains.
  a.label("op0").op(SYS, 15, 0, 255).word(0);
  setFlag(a, 6);
  park(a, "p3");
  ActTask* x = start("idle", 1);
  ActTask* y = start("idle", 1);
  ActTask* z = start("idle", 2);
  x->groupMask = 0x4;
  z->groupMask = 0x6;
  ActTask* r = start("op32");
  frame();
  // x ran at once (and went on parked in its own list walk), y was not selected.
  EXPECT_EQ(gsqVars[2], 1);
  EXPECT_EQ(x->ip, at("mp") + 4);
  EXPECT_EQ(y->ip, at("idle") + 4);
  EXPECT_TRUE(GSQtestFlag(5));
  r->ip = at("op2");
  frame();
  EXPECT_TRUE(x->flags & ACT_PAUSE);
  EXPECT_TRUE(z->flags & ACT_PAUSE);
  EXPECT_FALSE(y->flags & ACT_PAUSE);
  r->ip = at("op0");
  frame();
  EXPECT_TRUE(GSQtestFlag(6));
  EXPECT_EQ(ACTcount(), 1);
  EXPECT_TRUE(ACTisLive(r));
}

TEST_F(SysTest, AListThatRunsItselfStopsAtTheFirstRefusal) {
  // Every task runs the whole list at once again: without a stop this is ten tasks
  // to the eighth power of runs in one frame.
  a.label("rec").op(SYS, 15, 32, 1).word(0).addr("rec");
  park(a, "after");
  for (int i = 0; i < 10; i++) start("rec", 1);
  // The log is searched for refusals below, so it must hold this frame's messages and no earlier
  // ones.
  plat::clearDebugLog();
  frame();
  int refusals = 0;
  for (const auto& l : plat::debugLog()) refusals += l.find("runs nested too deep") != std::string::npos;
  EXPECT_GE(refusals, 1);
  EXPECT_LE(refusals, 10);  // one chain of runs for each task the frame starts
}

// Sub-op 53 moves the running task to the head of its own list, 55 to just before the task whose
// address is in result. Both change the list while it is being walked.
TEST_F(SysTest, MovesInTheRunList) {
  park(a, "idle");
  a.label("head").op(SYS, 53);
  park(a, "p1");
  a.label("before").op(SYS, 55);
  park(a, "p2");
  ActTask* t1 = start("idle", 1);
  ActTask* t2 = start("idle", 1);
  ActTask* t3 = start("head", 1);
  ActTask* t4 = start("idle", 1);
  frame();
  EXPECT_EQ(listOrder(1), (std::vector<ActTask*>{t3, t1, t2, t4}));
  // Before the task in result, and nothing for a task of another list.
  t4->ip = at("before");
  t4->result = int32_t(ACTaddr(t1));
  frame();
  EXPECT_EQ(listOrder(1), (std::vector<ActTask*>{t3, t4, t1, t2}));
  ActTask* other = start("idle", 2);
  t2->ip = at("before");
  // The target is in list 2 while t2 is in list 1, so the move is dropped and list 1 keeps its
  // order.
  t2->result = int32_t(ACTaddr(other));
  frame();
  EXPECT_EQ(listOrder(1), (std::vector<ActTask*>{t3, t4, t1, t2}));
}

// The script reads the pads once a frame: it yields after the reading and jumps back at the start
// of its next turn. A second reading in one frame would upset both the pressed edge and the repeat
// count.
TEST_F(SysTest, PadRepeatFollowsAHeldButton) {
  a.label("pads").op(SYS, 9);
  yield(a).jump(SYS, 17, "pads");
  start("pads");
  inpLastInputKeys = 0;
  inpKeys[0xCB] = 0x80;  // left arrow: bit 0 of map 0
  inpMouse.x = 123;
  std::vector<int> repeatFrames;
  for (int f = 1; f <= 24; f++) {
    frame();
    EXPECT_EQ(gsqPadHeld, 1u);
    EXPECT_EQ(gsqPadPressed, f == 1 ? 1u : 0u);
    if (gsqPadRepeat) repeatFrames.push_back(f);
  }
  // The repeat fires with the press in frame 1, then after a delay of 17 frames at 18, and from
  // there in every second frame.
  EXPECT_EQ(repeatFrames, (std::vector<int>{1, 18, 20, 22, 24}));
  EXPECT_EQ(gsqMouseX, 123);
  inpKeys[0xCB] = 0;
  frame();
  EXPECT_EQ(gsqPadHeld, 0u);
  EXPECT_EQ(gsqPadRepeat, 0u);
}

// Sub-op 44 holds the task at its own instruction while the flag is set. Flag 8 is then set and
// cleared again by 47, and flag 9 starts at 1 so that the copy of the cleared flag 7 by 48 shows.
TEST_F(SysTest, FlagWaitsSetClearAndCopy) {
  a.label("w").op16(SYS, 44, 7);
  setFlag(a, 8).op16(SYS, 47, 8).op16(SYS, 48, 9).word(7);  // flag 9 = flag 7
  park(a, "p");
  GSQsetFlag(7, 1);
  GSQsetFlag(9, 1);
  ActTask* t = start("w");
  for (int f = 0; f < 3; f++) {
    frame();
    EXPECT_EQ(t->ip, at("w"));
  }
  GSQsetFlag(7, 0);
  frame();
  EXPECT_FALSE(GSQtestFlag(8));
  EXPECT_FALSE(GSQtestFlag(9));
  EXPECT_EQ(t->ip, at("p") + 4);
}

// Saving is a sequence: 33 begins a slot, 34 and 35 add a range of flags and of variables, 36
// writes the file. Loading reads the slot with 37 and takes the ranges out with 38 and 39, in the
// order they were put in.
TEST_F(SysTest, SaveAndLoadFlagsAndVariables) {
  std::snprintf(appSaveFolder, sizeof appSaveFolder, "C:\\SAVE");
  plat::headless::setDateTime(1999, 4, 1, 10, 20, 30);
  // A range is packed as first | last << 16 with both ends included: flags 0..63 are two words,
  // variables 2..9 are eight.
  a.label("save").op16(SYS, 33, 3).op(SYS, 34).word(0 | 63u << 16).op(SYS, 35).word(2 | 9u << 16).op(SYS, 36);
  park(a, "p1");
  a.label("load").op16(SYS, 37, 3).op(SYS, 38).word(0 | 63u << 16).op(SYS, 39).word(2 | 9u << 16);
  park(a, "p2");
  a.label("stamp").op16(SYS, 40, 1);
  park(a, "p3");
  a.label("empty").op16(SYS, 37, 4);
  park(a, "p4");
  for (int i = 0; i < 12; i++) gsqVars[i] = 100 + i;
  gsqFlags[0] = 0x12345678;
  gsqFlags[1] = 0x80000001;
  ActTask* s = start("save");
  frame();
  EXPECT_EQ(s->result, 1);
  std::string file;
  ASSERT_TRUE(plat::readHostFile(sb.driveC() + "/SAVE/Kyr4_1_3.dat", file));
  // Four words of header, two of flags and eight of variables: 14 words, 56 bytes.
  EXPECT_EQ(file.size(), 4u * (4 + 2 + 8));
  GSQclearVars();
  ActTask* l = start("load");
  frame();
  EXPECT_EQ(l->result, 1);
  // Variables 1 and 10 lie just outside the saved range 2..9 and keep the 0 of GSQclearVars.
  EXPECT_EQ(gsqVars[1], 0);
  EXPECT_EQ(gsqVars[2], 102);
  EXPECT_EQ(gsqVars[9], 109);
  EXPECT_EQ(gsqVars[10], 0);
  EXPECT_EQ(gsqFlags[0], 0x12345678u);
  EXPECT_EQ(gsqFlags[1], 0x80000001u);
  ActTask* st = start("stamp");
  ActTask* e = start("empty");
  e->result = 5;
  frame();
  // Field 1 of the stamp is the month, 4 for the April date set above.
  EXPECT_EQ(st->result, 4);
  EXPECT_EQ(e->result, 0);
  // No save folder: the begin reports 0; a write that fails reports 0 too.
  appSaveFolder[0] = 0;
  s->ip = at("save");
  frame();
  EXPECT_EQ(s->result, 0);
  // The folder named here does not exist, so this time it is the write of the file that fails.
  std::snprintf(appSaveFolder, sizeof appSaveFolder, "C:\\NO\\SAVE");
  s->ip = at("save");
  frame();
  EXPECT_EQ(s->result, 0);
}

// The two stamps differ in their seconds alone (30 and 38), so the comparison has to go down that
// far.
TEST_F(SysTest, NewestSaveIsChosenByItsStamp) {
  std::snprintf(appSaveFolder, sizeof appSaveFolder, "C:\\SAVE");
  a.label("s2").op16(SYS, 33, 2).op(SYS, 36);
  park(a, "p2");
  a.label("s5").op16(SYS, 33, 5).op(SYS, 36);
  park(a, "p5");
  a.label("newest").op(0x17, 37);
  park(a, "pn");
  plat::headless::setDateTime(1999, 4, 1, 10, 20, 30);
  start("s2");
  frame();
  plat::headless::setDateTime(1999, 4, 1, 10, 20, 38);
  start("s5");
  frame();
  ActTask* n = start("newest");
  frame();
  // The newer save is in slot 5, and the result is one less than that slot number.
  EXPECT_EQ(n->result, 4);
}

// Group sub-op 1 starts a group with a first member, 2 adds more, 4 reports a member as done and 7
// holds the leader until no counted report is pending.
TEST_F(SysTest, GroupsWaitForTheirCountedMembers) {
  a.label("leader").jump(GRP, 1, "m1", ACT_GROUP_COUNTED, 1);
  a.jump(GRP, 2, "m2", ACT_GROUP_COUNTED, 1).jump(GRP, 2, "m3", ACT_GROUP_COUNTED, 1).jump(GRP, 2, "u", 0, 1);
  a.op(GRP, 3).op(GRP, 7);
  setFlag(a, 30).op(GRP, 12).op(GRP, 10);
  setFlag(a, 31).op(GRP, 9).op(GRP, 13);
  setFlag(a, 32);
  park(a, "lp");
  for (int k = 1; k <= 3; k++) {
    // Member k waits k frames before it reports, so the last report comes from m3 in frame 4.
    a.label("m" + std::to_string(k)).op16(SYS, 12, uint16_t(k)).op(GRP, 4);
    park(a, "mp" + std::to_string(k));
  }
  a.label("u").op(GRP, 4);
  park(a, "up");
  ActTask* leader = start("leader");
  frame();
  int gid = leader->group;
  ASSERT_GT(gid, 0);
  // The leader itself counts as a member, next to m1, m2, m3 and u.
  EXPECT_EQ(actGroups[gid].members, 5);
  EXPECT_EQ(actGroups[gid].pending, 3);  // the uncounted member's report changed nothing
  // The leader is in list 0 and runs before its members in list 1. It therefore sees the report of
  // frame 4 one frame later, although pending is already 0 after the loop.
  for (int f = 2; f <= 4; f++) {
    frame();
    EXPECT_FALSE(GSQtestFlag(30)) << f;
  }
  EXPECT_EQ(actGroups[gid].pending, 0);
  frame();
  EXPECT_TRUE(GSQtestFlag(30));
  EXPECT_TRUE(GSQtestFlag(31));
  EXPECT_TRUE(GSQtestFlag(32));
  EXPECT_EQ(ACTcount(), 1);
  EXPECT_EQ(leader->group, 0);
  // A task in no group passes the done wait and never the busy wait.
  a.label("nogroup").op(GRP, 7).op(GRP, 11);
  setFlag(a, 33).op(GRP, 5);
  setFlag(a, 34);
  park(a, "np");
  place();
  start("nogroup");
  frame();
  frame();
  EXPECT_TRUE(GSQtestFlag(33));
  EXPECT_FALSE(GSQtestFlag(34));
  // Sub-ops past the table are stepped over with a diagnostic.
  a.label("bad").op(GRP, 15);
  setFlag(a, 35);
  park(a, "bp");
  place();
  start("bad");
  frame();
  EXPECT_TRUE(plat::debugLogHas("no task-group sub-op"));
  // An unknown sub-op also ends the task's turn, so flag 35 needs this second frame.
  frame();
  EXPECT_TRUE(GSQtestFlag(35));
}

// Sub-op 62 starts an event script either at the address given or, as in "byVar", at an entry of
// the table there, chosen by a variable: variable 7 holds 1, which picks "ev2".
TEST_F(SysTest, EventScriptsFromAddressAndTable) {
  a.label("main").jump(SYS, 62, "ev1", 0);
  park(a, "mp");
  a.label("ev1");
  addVar(a, 1, 1);
  park(a, "ep1");
  a.label("byVar").jump(SYS, 62, "evt", 0x21, 7);
  park(a, "bp");
  a.label("evt").addr("ev1").addr("ev2");
  a.label("ev2");
  addVar(a, 2, 1);
  park(a, "ep2");
  ActTask* m = start("main");
  frame();
  EXPECT_TRUE(m->flags & ACT_EVENT);
  EXPECT_EQ(gsqVars[1], 1);
  gsqVars[7] = 1;
  ActTask* leader = start("byVar");
  ActTask* member = ACTcreateGroup(leader, 0, 3, nullptr);
  ASSERT_TRUE(member);
  frame();
  EXPECT_FALSE(ACTisLive(member));  // the other members of its group are deleted first
  EXPECT_EQ(gsqVars[2], 1);
  EXPECT_EQ(gsqVars[1], 1);
}

TEST_F(SysTest, ATaskEndedByItsOwnInstructionLeavesItsRecordClean) {
  // Emptying its own list (0x10/16) or clearing the groups it is a member of (0x18/0):
  // the next task made in that record starts zeroed, without a stale ip.
  a.label("list").op(SYS, 16, 0, 5);
  park(a, "p1");
  a.label("lead").jump(GRP, 1, "member", 0, 6);
  park(a, "p2");
  a.label("member").op(GRP, 0);
  park(a, "p3");
  // List 5 is the list the task itself is in, so the instruction deletes the task that is
  // executing it.
  ActTask* t = start("list", 5);
  frame();
  ASSERT_FALSE(ACTisLive(t));
  ActTask* n = ACTcreate(nullptr, 7);
  EXPECT_EQ(n, t);
  EXPECT_EQ(n->ip, 0u);
  ActTask* l = start("lead");
  frame();
  // The member ran after the leader in the same frame and is already gone, so its record is
  // fetched by address and its life checked separately.
  ActTask* m = static_cast<ActTask*>(ACTrecord(uint32_t(l->result)));
  ASSERT_TRUE(m);
  ASSERT_FALSE(ACTisLive(m));
  EXPECT_TRUE(ACTnoGroupActive());
  EXPECT_EQ(ACTcreate(nullptr, 7), m);
  EXPECT_EQ(m->ip, 0u);
}

// Sub-op 61 deletes the tasks whose parent is the caller (2) or the task in result (0).
TEST_F(SysTest, DeletingTasksAndTheEnd) {
  park(a, "idle");
  a.label("kids").op(SYS, 61, 2);
  setFlag(a, 1);
  a.label("self").op(SYS, 61, 0);
  setFlag(a, 2);
  park(a, "p");
  a.label("end").op(SYS, 0);
  setFlag(a, 3);
  ActTask* p = start("kids");
  ActTask* c1 = start("idle", 1);
  ActTask* c2 = start("idle", 2);
  ActTask* other = start("idle", 2);
  c1->parent = c2->parent = ACTaddr(p);
  // The task names itself, so deleting the task in result ends its own script: flag 1 is set
  // before that, flag 2 is not reached.
  p->result = int32_t(ACTaddr(p));
  ActTask* e = start("end");
  frame();
  EXPECT_FALSE(ACTisLive(c1));
  EXPECT_FALSE(ACTisLive(c2));
  EXPECT_TRUE(ACTisLive(other));
  EXPECT_FALSE(ACTisLive(p));
  EXPECT_FALSE(ACTisLive(e));
  EXPECT_TRUE(GSQtestFlag(1));
  EXPECT_FALSE(GSQtestFlag(2));
  EXPECT_FALSE(GSQtestFlag(3));
}

// Sub-op 6 can show a text in a new task of a given list, here 3, wait while a message is active,
// or turn the calling task itself into the message, whose exec is then MSQrun.
TEST_F(SysTest, MessageWindowsThroughTheDisplayCode) {
  a.label("start").op(SYS, 6, 0).addr("text").word(3);
  a.label("wait").op(SYS, 6, 15);
  setFlag(a, 1);
  park(a, "p1");
  a.label("become").op(SYS, 6, 0x41).addr("text");
  a.label("text").text("hello");
  ActTask* s = start("start");
  frame();
  ActTask* msg = ACTtask(uint32_t(s->result));
  ASSERT_TRUE(msg);
  EXPECT_EQ(ACTlistOf(msg), 3);
  EXPECT_TRUE(kyrFakeCalled("MSQstart"));
  EXPECT_FALSE(GSQtestFlag(1));  // waits while the message is active
  frame();
  frame();
  EXPECT_TRUE(GSQtestFlag(1));
  ActTask* b = start("become");
  frame();
  EXPECT_EQ(b->exec, SPCfuncId(&MSQrun));
  EXPECT_GE(b->msgSlot, 0);
}

TEST_F(SysTest, MessageActiveBranchJumpsToItsWordAlsoWithTheTableBit) {
  // The table bit chooses a text; the branch still goes to the word after the instruction.
  a.label("start").op(SYS, 6, 0).addr("text").word(3);
  // The message started just before is still active, as both instructions run in one frame, so the
  // branch is taken.
  a.op(SYS, 6, 0x8E, 4).addr("tgt");
  park(a, "no");
  a.label("tgt");
  setFlag(a, 1);
  park(a, "p");
  a.label("text").text("hello");
  gsqVars[4] = 0;  // entry 0 of the "table" at tgt is the flag instruction word itself
  start("start");
  frame();
  EXPECT_TRUE(GSQtestFlag(1));
}

// Sub-ops 63 to 65 write cel at once and hold ip on the instruction for the given number of
// frames: a count of 1 goes on in frame 2, a count of 2 in frame 3.
TEST_F(SysTest, FrameWaitsSetTheCelWord) {
  a.label("f63").op16(SYS, 63, 2).word(0x00050007);
  park(a, "p1");
  a.label("f64").op16(SYS, 64, 1).word(0x00050007);
  park(a, "p2");
  a.label("f65").op16(SYS, 65, 1).word(0x0009'34'30);  // high half from byte 48, add byte 52
  park(a, "p3");
  ActTask* t63 = start("f63");
  ActTask* t64 = start("f64");
  t64->surfaceOffset = 3;
  ActTask* t65 = start("f65");
  int16_t hi = 6, add = -2;
  std::memcpy(reinterpret_cast<uint8_t*>(t65) + 48, &hi, 2);
  std::memcpy(reinterpret_cast<uint8_t*>(t65) + 52, &add, 2);
  frame();
  EXPECT_EQ(t63->cel, 0x00050007u);
  EXPECT_EQ(t63->ip, at("f63"));
  // The high half is 5 plus the surfaceOffset of 3; the low half stays 7.
  EXPECT_EQ(t64->cel, 0x00080007u);
  // 0x30 and 0x34 are the byte offsets 48 and 52 in the record. The high half is the 6 read at 48,
  // the low half 9 plus the -2 read at 52, which is 7.
  EXPECT_EQ(t65->cel, 0x00060007u);
  frame();
  EXPECT_EQ(t64->ip, at("p2") + 4);
  EXPECT_EQ(t63->ip, at("f63"));
  frame();
  EXPECT_EQ(t63->ip, at("p1") + 4);
}

// Sub-op 49 loads a file from the language's folder (EN for 9) into bank 3, and 8 loads one
// straight from /seq into bank 4.
TEST_F(SysTest, BanksFromTheLanguageFolderCallsAndTheClock) {
  GsqAsm img;
  img.entry("e").label("e").word(0).addr("e");
  for (auto [file, id] : {std::pair{"/seq/EN/b.cfs", 0x20}, std::pair{"/seq/c.cfs", 0x21}}) {
    std::vector<uint8_t> raw = img.image(GsqAsm::RSQ, uint16_t(id));
    std::vector<uint8_t> packed = CNXencode(raw.data(), raw.size());
    ASSERT_TRUE(plat::writeHostFile(sb.driveC() + file, std::string(packed.begin(), packed.end())));
  }
  gsqLanguage = 9;
  int resets = 0;
  // The callback captures nothing, so it reaches the local count through this static pointer.
  static int* counter;
  counter = &resets;
  KYRsetTactics(KyrTactics{[] { ++*counter; }});
  a.label("main").op(SYS, 49, 0, 3).addr("name1").op(SYS, 8, 0, 4).addr("name2").op(SYS, 67);
  // The called script runs at once up to its yield, then control comes back to the word after the
  // call: flags 1 and 2 are both set in the same frame.
  a.jump(SYS, 66, "called");
  setFlag(a, 2);
  park(a, "p");
  a.label("called");
  setFlag(a, 1);
  park(a, "cp");
  a.label("name1").text("b.cfs");
  a.label("name2").text("c.cfs");
  ActTask* t = start("main");
  frame();
  EXPECT_EQ(SPCread32(GSQbankEntries(3)), ovlBankTable[3].committed + img.offsetOf("e"));
  // The file was written as an RSQ image. The tag sits 16 bytes before the entries, and the mask
  // keeps its three letters, which read low byte first as 46 53 51.
  EXPECT_EQ(SPCread32(GSQbankEntries(4) - 16) & 0xFFFFFF, 0x515346u);  // "FSQ" once staged
  EXPECT_EQ(resets, 1);
  EXPECT_TRUE(GSQtestFlag(1));
  EXPECT_TRUE(GSQtestFlag(2));
  EXPECT_EQ(t->ip, at("p") + 4);
}

// The 2D record has its own layout, so it is handled as raw bytes: result at 144, ip at 152,
// parent at 252 and child at 256. The handlers find these fields through the GsqSysBuild.
TEST_F(SysTest, SharedHandlersOnTheTwoDimensionalRecord) {
  ACTsetBuild(ACT_BUILD_FERNEL);
  ACTinit();
  GSQsetBuild(GSQ_BUILD_FERNEL);
  GSQclearVars();
  char folder[260] = "C:\\SAVE2";
  SVDinit(SVD_BUILD_2D, SvdStores{gsqGame.flags, 2048, gsqGame.vars, 4096, folder});
  uint32_t yield2 = 0, quit2 = 0;
  GsqSysBuild b = GSQsysBuildFernel(&yield2, &quit2);
  uint32_t code = SPCalloc(256, "test code");
  auto* rec = static_cast<uint8_t*>(ACTcreateId(SPCfuncId(&ACTnop), 1));
  auto* other = static_cast<uint8_t*>(ACTcreateId(SPCfuncId(&ACTnop), 1));
  ASSERT_TRUE(rec && other);
  // Runs one instruction of up to two words and returns whether it was handled, how far ip moved
  // and the new result. An instruction word holds the group in its low byte, then the sub-op, then
  // the operand in the upper half: 0x07D02E10 is group 0x10, sub-op 46, flag 2000.
  auto run = [&](uint32_t w0, uint32_t w1 = 0, uint32_t result = 0) {
    SPCwrite32(code, w0);
    SPCwrite32(code + 4, w1);
    std::memcpy(rec + 152, &code, 4);
    std::memcpy(rec + 144, &result, 4);
    yield2 = 0;
    int done = GSQsysShared(b, rec);
    uint32_t pc, res;
    std::memcpy(&pc, rec + 152, 4);
    std::memcpy(&res, rec + 144, 4);
    return std::make_tuple(done, pc - code, res);
  };
  EXPECT_EQ(run(0x07D02E10), std::make_tuple(1, 4u, 0u));  // set flag 2000
  // Flag 2000 is bit 16 of word 62, as 62 * 32 = 1984.
  EXPECT_EQ(gsqGame.flags[62], 1u << 16);
  EXPECT_EQ(run(0x00000110), std::make_tuple(1, 4u, 0u));  // quit
  EXPECT_EQ(quit2, 1u);
  EXPECT_EQ(yield2, 1u);
  plat::headless::advanceClock(1234);
  EXPECT_EQ(std::get<2>(run(0x00000410)), plat::clockMs());
  EXPECT_EQ(std::get<0>(run(0x00000C10)), 0);  // 12 is the 2D game's own
  run(0x00003410, 0, ACTaddr(other));           // link
  uint32_t child, parent;
  std::memcpy(&child, rec + 256, 4);
  std::memcpy(&parent, other + 252, 4);
  EXPECT_EQ(child, ACTaddr(other));
  EXPECT_EQ(parent, ACTaddr(rec));
  // Save and load of game variables through memory slot 101.
  gsqGame.vars[4000] = 42;
  EXPECT_EQ(std::get<2>(run(0x00652110)), 1u);  // begin slot 101
  run(0x00002310, 4000 | 4000u << 16);          // put vars 4000..4000
  run(0x00002410);                              // write
  gsqGame.vars[4000] = 0;
  EXPECT_EQ(std::get<2>(run(0x00652510)), 1u);  // read slot 101: month set
  run(0x00002710, 4000 | 4000u << 16);
  EXPECT_EQ(gsqGame.vars[4000], 42);
  // The mouse takes both halves as signed values.
  inpMouse.fullScreen = 1;
  run(0x00003910, 0, 0xFFFEFFF0);
  EXPECT_EQ(inpMouse.x, -16);
  EXPECT_EQ(inpMouse.y, -2);
  // The build choice is global and the fixture's destructor still has to run, so the 3D build is
  // selected again.
  GSQsetBuild(GSQ_BUILD_KYR);
  ACTsetBuild(ACT_BUILD_KYR);
}

// Sub-op 10 branches if a pad bit is held (1) or newly pressed (0). The reading by sub-op 9 must
// come first, as the branches test the pad words it leaves.
TEST_F(SysTest, PadBranchMouseAndJoystick) {
  a.label("b").op(SYS, 9).op(SYS, 10, 1).word(0x2).addr("held").op(SYS, 10, 0).word(0x1).addr("pressed");
  park(a, "none");
  a.label("held");
  setFlag(a, 1);
  park(a, "ph");
  a.label("pressed");
  setFlag(a, 2);
  park(a, "pp");
  a.label("mouse").op(SYS, 57).op16(SYS, 59, 1).op16(SYS, 60, 3);
  park(a, "pm");
  inpKeys[0xCB] = 0x80;  // bit 0 only: the held test for bit 1 fails, the pressed one holds
  start("b");
  ActTask* m = start("mouse");
  m->result = int32_t(0xFFFEFFF0);
  m->ext = SPCalloc(64, "ext");
  inpMouse.fullScreen = 1;
  inpJoysticks[0].found = 1;
  // The 3 matches the operand of sub-op 60, which picks the joystick by this number.
  inpJoysticks[0].number = 3;
  inpJoysticks[0].state.x = 500;
  inpJoysticks[0].state.buttons[2] = 0x80;
  inpJoysticks[0].state.pov[0] = 9000;
  frame();
  EXPECT_FALSE(GSQtestFlag(1));
  EXPECT_TRUE(GSQtestFlag(2));
  // The low half of result, 0xFFF0, stays 65520 here, where the 2D build gives -16.
  EXPECT_EQ(inpMouse.x, 0xFFF0);  // x unsigned in the 3D game, y signed
  EXPECT_EQ(inpMouse.y, -2);
  EXPECT_EQ(inpMouse.clip, 1);
  InpJoyState js;
  std::memcpy(&js, SPCptr(m->ext, sizeof js), sizeof js);
  EXPECT_EQ(js.x, 500);
  // Button 2 is down, which becomes bit 2 of the packed word: 1 << 2 = 4.
  EXPECT_EQ(js.buttons, 4u);
  EXPECT_EQ(js.pov, 3);
  // The fixture does not reset the joystick table, so the entry is emptied here for the tests that
  // follow.
  inpJoysticks[0] = InpJoystick{};
}
