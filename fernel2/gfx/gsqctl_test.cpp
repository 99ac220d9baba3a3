// Control and system instructions of the 2D game: waits, loops, calls within and
// across files, computed and conditional jumps, pads, spawning, actor words and slots.
#include "fernel2/gfx/gsqctl.h"

#include <cstring>

#include "engine/inp.h"
#include "fernel2/gfx/gm.h"
#include "fernel2/gfx/gsqtesting.h"
#include "fernel2/gfx/msq.h"
#include "fernel2/gfx/pad.h"
#include "platform/backend/headless/headless_input.h"
#include "platform/input.h"
#include "services/lang.h"

using namespace sqtest;

namespace {

struct Control : Scripts {
  ~Control() override { INPterm(); }
  void input(const std::string& track) {
    std::string err;
    ASSERT_TRUE(plat::headless::loadInputTrack(track, &err)) << err;
    std::memset(inpKeys, 0, sizeof inpKeys);
    INPsetBuild(INP_FERNEL2);
    ASSERT_EQ(INPinit(nullptr, plat::Hwnd::None, 7, 0), 1);
    INPactiveKeyboard(1);
    INPactiveJoystick(1);
  }
};

TEST_F(Control, WaitYieldsAndGoesOnOnTheLastFrame) {
  SqAsm a;
  a.label("main").op16(0x10, 12, 2).op(0x40, 0, 1).op16(0x10, 12, 0).op(0x40, 0, 2);
  ActRecord* t = start(a);
  frames(2);
  EXPECT_EQ(var(1), 0);
  EXPECT_EQ(t->wait, 1);
  frames(1);  // the third frame goes on at once, then waits with 0 for ever
  EXPECT_EQ(var(1), 1);
  frames(10);
  EXPECT_EQ(var(2), 0);
  EXPECT_EQ(t->wait, 0);
}

TEST_F(Control, LoopsRunTheirBodyCountTimes) {
  for (uint32_t n : {3u, 1u, 0u}) {
    SqAsm a;
    a.label("main").label("body").op(0x40, 0, 1).op16(0x10, 22, 1).w32(n).op(0x40, 0, 2).op(0x40, 1);
    GSQclearVars();
    ActRecord* t = start(a);
    frames(1);
    EXPECT_EQ(var(1), n ? int32_t(n) : 1) << n;
    EXPECT_EQ(var(2), 1) << n;
    EXPECT_EQ(t->loopMark, 0u);
    ACTdelete(t);
  }
}

TEST_F(Control, CallsWithinAndAcrossFiles) {
  SqAsm lib;
  lib.label("entry").op(0x40, 0, 5).op16(0x10, 21, 0);
  put("seq/lib.sq", lib.bytes());
  ASSERT_EQ(GSQloadScript("lib.sq", 7), 1);
  SqAsm a;
  a.label("main")
      .opL(0x10, 18, "sub")                // gosub
      .op(0x40, 0, 1)
      .op16(0x10, 20, 7).w16(0).w16(0)     // extcall slot 7 label 0
      .op(0x40, 0, 2)
      .op16(0x10, 19, 7).w16(0).w16(0)     // far goto: the routine's return finds no stack
      .label("sub").op(0x40, 0, 3).op16(0x10, 21, 0);
  ActRecord* t = start(a);
  frames(1);
  EXPECT_EQ(var(3), 1);
  EXPECT_EQ(var(1), 1);
  EXPECT_EQ(var(5), 2);
  EXPECT_EQ(var(2), 1);
  EXPECT_EQ(t->callDepth, 0);
  EXPECT_EQ(t->slot, 7);
  EXPECT_TRUE(plat::debugLogHas("GSQ_return : no call stack"));
}

TEST_F(Control, CallStackLimits) {
  // A routine that calls itself: pushes 1-8 go in (the extcall from depth 4 warns), the
  // ninth is refused and ends the turn past the instruction.
  SqAsm a;
  a.label("main").op(0x40, 0, 1).op16(0x10, 20, 0).w16(0).w16(0).op(0x40, 0, 2).op(0x40, 1);
  ActRecord* t = start(a);
  frames(1);
  EXPECT_EQ(var(1), 9);
  EXPECT_EQ(t->callDepth, 8);
  EXPECT_EQ(var(2), 0);
  EXPECT_TRUE(plat::debugLogHas("GSQ_extcall : call stack overflow"));
  EXPECT_TRUE(plat::debugLogHas("GSQ_gosub : call stack overflow"));
  frames(1);
  EXPECT_EQ(var(2), 1);
  // A depth a script wrote out of range is refused, never read.
  t->callDepth = 100;
  t->pc = GSQgetLabel(0, 0) + 4;
  frames(1);
  EXPECT_EQ(t->callDepth, 100);
  EXPECT_EQ(var(1), 9);
}

TEST_F(Control, ComputedAndConditionalJumps) {
  SqAsm a;
  a.label("main")
      .opL(0x10, 23, "jumps")              // T[result = 1] = "one"
      .label("zero").op(0x40, 0, 1).op(0x40, 1)
      .label("one").op(0x40, 0, 2)
      .opL(0x10, 27, "jumps")              // result = address of "jumps"
      .opL(0x10, 29, "nz").op(0x40, 0, 3)
      .label("nz").op(0x40, 0, 4)
      .op16(0x10, 46, 300)                 // set flag 300
      .op16(0x10, 43, 300).w16L("zero").w16(0)
      .op16(0x10, 42, 300).w16L("flagged").w16(0)
      .op(0x40, 0, 5)
      .label("flagged").op(0x40, 0, 6)
      .opL(0x10, 23, "jumps")              // result is an address: past the table
      .op(0x40, 0, 7).op(0x40, 1)
      .label("jumps").w16L("zero").w16L("one");
  ActRecord* t = start(a);
  t->result = 1;
  frames(1);
  const int32_t want[] = {0, 1, 0, 1, 0, 1, 0};
  for (int v = 1; v <= 7; v++) EXPECT_EQ(var(v), want[v - 1]) << v;
  EXPECT_TRUE(plat::debugLogHas("GSQ_switch : no table entry"));
  frames(1);
  EXPECT_EQ(var(7), 1);

  // Far: entry `result` of a u32 table of slot | label << 16.
  SqAsm far;
  far.label("x").op(0x40, 1).label("y").op(0x40, 0, 9).op(0x40, 1);
  put("seq/far.sq", far.bytes());
  ASSERT_EQ(GSQloadScript("far.sq", 3), 1);
  SqAsm c;
  c.label("main")
      .op16(0x10, 30, 3).w16(1).w16(0)     // result 0: on 8 bytes
      .op16(0x01, 32, 1).w32(2)
      .op16(0x07, 18, 1).w32(36)           // result = 2
      .op(0x10, 28)                        // to label 2
      .label("l1").op(0x40, 0, 10)
      .label("l2").op(0x40, 0, 11)
      .op16(0x01, 32, 1).w32(1)
      .op16(0x07, 18, 1).w32(36)           // result = 1
      .opL(0x10, 26, "fars")               // far gosub to slot 3, label 1
      .label("back").op(0x40, 0, 12)
      .label("fars").w32(0).w32(3 | 1u << 16);
  ActRecord* u = start(c, "c.sq", 4);
  frames(1);
  EXPECT_EQ(var(10), 0);
  EXPECT_EQ(var(11), 1);
  EXPECT_EQ(var(9), 1);
  EXPECT_EQ(u->slot, 3);
  EXPECT_EQ(u->callDepth, 1);
  EXPECT_EQ(u->slotStack[0], 4);
  EXPECT_EQ(u->returnStack[0], GSQgetLabel(4, 3));
}

TEST_F(Control, PadBranchesReadTheScriptWords) {
  input("0 +LEFT\n2 +RIGHT\n4 -LEFT -RIGHT\n");
  SqAsm a;
  a.label("main")
      .op(0x10, 9)
      .op16(0x10, 10, 0).w16L("held").w16(0).w32(1)  // held left
      .op(0x40, 0, 1)
      .label("held").op16(0x10, 10, 1).w16L("pressed").w16(0).w32(2)  // pressed right
      .op(0x40, 0, 2).op(0x40, 1).opL(0x10, 17, "main")
      .label("pressed").op(0x40, 0, 3).op(0x40, 1).opL(0x10, 17, "main");
  start(a);
  for (int f = 0; f < 4; f++) {
    INPscan();
    PADupdate();
    frames(1);
  }
  EXPECT_EQ(var(1), 0);  // left is held throughout
  EXPECT_EQ(var(3), 1);  // right newly pressed in frame 2 only
  EXPECT_EQ(var(2), 3);
  EXPECT_EQ(scrPadHeld, 3u);
  EXPECT_EQ(scrPadPressed, 0u);
  EXPECT_EQ(scrPadPrevious, 3u);
  // The pad pass writes the same words.
  EXPECT_EQ(padHeld, 3u);
  INPscan();  // the keys let go again
}

TEST_F(Control, SpawnMessagesAndEnding) {
  SqAsm a;
  a.label("main")
      .op16(0x10, 5, 0).w16(1).b8(2).b8(0)           // spawn label 1 of slot 0 in list 2
      .op16(0x10, 62, 5)                              // slot table 5 = result
      .op16(0x10, 63, 5)                              // linked = slot table 5
      .op(0x10, 6, 0, 3).w16(0).w16(2)                // message actor in list 3, label 2
      .op16(0x10, 62, 6)
      .op16(0x10, 63, 300)                            // no such entry: linked 0
      .op16(0x10, 62, 300)                            // writes nothing
      .op(0x40, 1)
      .label("child").op(0x40, 0, 1).op(0x40, 1).op(0x10, 0)
      .label("text").text("hello@\x04");  // the runner prints it and waits for a key
  ActRecord* t = start(a);
  frames(1);
  auto* child = static_cast<ActRecord*>(ACTrecord(actPointerTable[5]));
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(ACTlistOf(child), 2);
  EXPECT_EQ(child->slot, 0);
  EXPECT_EQ(child->kindWords[6], 0x2800000u);
  EXPECT_EQ(t->linked, 0u);
  auto* msg = static_cast<ActRecord*>(ACTrecord(actPointerTable[6]));
  ASSERT_NE(msg, nullptr);
  EXPECT_EQ(msg->flags, MSQ_ACTOR);
  EXPECT_EQ(msg->msg[0], GSQgetLabel(0, 2) + 5);
  EXPECT_EQ(ACTlistOf(msg), 3);
  EXPECT_EQ(msg->exec, SPCfuncId(MSQexec));
  EXPECT_EQ(actPointerTable[255], 0u);
  // The spawned actor ran in list 2 in the same frame and ends itself on the next.
  EXPECT_EQ(var(1), 1);
  frames(1);
  EXPECT_FALSE(ACTisLive(child));
}

TEST_F(Control, ActorWordsAndEndingOthers) {
  SqAsm a;
  a.label("main")
      .op(0x10, 13, 100, 1).w32(0xFFFFFFFF)           // own word 100 = -1
      .op(0x10, 13, 101, 3).w32(5)                    // size 3: nothing
      .op(0x10, 13, 181, 4).w32(5)                    // past the record: nothing
      .op(0x10, 13, 2, 4).w32(5)                      // a list link: refused
      .op(0x10, 14, 100, 2).w32(9)                    // the linked actor's word 100
      .op16(0x10, 15, 4000).w32(77)                   // var 4000 = 77
      .op(0x10, 61)                                   // result: the other actor
      .op(0x10, 14, 100, 2).w32(10)                   // linked is dead now: nothing
      .op(0x40, 0, 1)
      .op(0x10, 61)                                   // result dead: nothing
      .op(0x40, 0, 2)
      .op(0x10, 1)                                    // quit request
      .op16(0x01, 32, 1).w32(0)
      .op16(0x07, 18, 1).w32(36)                      // result = 0... then own address:
      .op(0x10, 27).op(0x40, 0, 3);
  ActRecord* t = start(a);
  ActRecord* other = GSQcreateTask(0, 5, 1);
  uint32_t next = t->next;
  t->linked = ACTaddr(other);
  t->result = int32_t(ACTaddr(other));
  gmQuitNow = 0;
  frames(1);
  EXPECT_EQ(t->w94[6], 0xFFFFFFFFu);
  EXPECT_EQ(t->w94[7], 0u);
  EXPECT_EQ(t->next, next);
  EXPECT_EQ(other->w94[6], 0u);  // deleted: zeroed
  EXPECT_FALSE(ACTisLive(other));
  EXPECT_EQ(var(4000), 77);
  EXPECT_EQ(var(1), 1);
  EXPECT_EQ(var(2), 1);
  EXPECT_EQ(gmQuitNow, 1u);
  // Sub-op 61 on the running actor ends it, as sub-op 0 does.
  SqAsm b;
  b.label("main").op(0x10, 61).op(0x40, 0, 9);
  ActRecord* u = start(b, "b.sq", 1);
  u->result = int32_t(ACTaddr(u));
  frames(1);
  EXPECT_FALSE(ACTisLive(u));
  EXPECT_EQ(var(9), 0);
}

TEST_F(Control, JoystickStateKeepsTheListLinks) {
  input("0 joy0.x=1000 +joy0.b1\n1 joy0.x=32768 -joy0.b1\n");
  INPscan();
  SqAsm a;
  a.label("main").op16(0x10, 60, 1).op(0x40, 1);
  ActRecord* t = start(a);
  ActRecord* other = GSQcreateTask(0, 0, 1);
  uint32_t links[3] = {other->prev, other->next, other->freeLink};
  other->pc = 0;
  t->linked = ACTaddr(other);
  frames(1);
  EXPECT_EQ(other->flags, 1000u);  // x
  EXPECT_EQ(other->prev, links[0]);
  EXPECT_EQ(other->next, links[1]);
  EXPECT_EQ(other->freeLink, links[2]);
  EXPECT_EQ(other->exec, 32768u);  // rx of a centred axis
  frames(2);  // its exec word now holds ry: refused by the id check, never called
  EXPECT_TRUE(ACTisLive(other));
  INPscan();  // the joystick centred and unplugged again
}

TEST_F(Control, LoadingFilesIntoSlots) {
  SqAsm lib;
  lib.label("a").op(0x40, 0, 4).op16(0x10, 21, 0);
  put("seq/lib.sq", lib.bytes());
  char code[4];
  SYSgetLanguageCode(code, SYSgetLanguage());
  put(std::string("seq/") + code + "/lib.sq", SqAsm().label("a").op(0x40, 0, 5).op16(0x10, 21, 0).bytes());
  SqAsm a;
  a.label("main")
      .op16(0x10, 8, 9).w16L("name").w16(0)
      .op16(0x10, 20, 9).w16(0).w16(0)
      .op16(0x10, 8, 200).w16L("name").w16(0)        // no such slot: nothing
      .op16(0x10, 49, 10).w16L("name").w16(0)
      .op16(0x10, 20, 10).w16(0).w16(0)
      .op(0x40, 1)
      .label("name").text("lib.sq");
  start(a);
  frames(1);
  EXPECT_STREQ(gsqSlots[9].name, "seq\\lib.sq");
  EXPECT_EQ(var(4), 1);
  EXPECT_EQ(var(5), 1);
  EXPECT_EQ(std::string(gsqSlots[10].name), std::string("seq\\") + code + "\\lib.sq");
  EXPECT_TRUE(plat::debugLogHas("GSQloadSlot : no data slot 200"));
}

TEST_F(Control, MessageRunnersAndAFullPool) {
  SqAsm a;
  a.label("main")
      .op(0x10, 6, 128, 4).w16(0).w16L("texts")   // entry `result` of the table at "texts"
      .op(0x10, 7, 0, 0).w16(0).w16L("two")       // become a runner of "two"
      .op(0x40, 0, 1)
      .label("one").text("one@\x04")
      .label("two").text("two@\x04")
      .label("texts").w16L("one").w16L("two");
  ActRecord* t = start(a);
  t->result = 1;
  frames(1);
  auto* m = static_cast<ActRecord*>(ACTrecord(uint32_t(t->result)));
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->msg[0], GSQgetLabel(0, 2) + 3);
  EXPECT_EQ(ACTlistOf(m), 4);
  EXPECT_EQ(t->exec, SPCfuncId(MSQexec));
  EXPECT_EQ(t->msg[0], GSQgetLabel(0, 2));  // it runs the text from the next frame
  EXPECT_EQ(t->msg[1], 0u);
  frames(1);
  EXPECT_EQ(var(1), 0);  // the runner does not run the script

  // With the pool full, spawns and message actors give result 0.
  SqAsm b;
  b.label("main").op16(0x10, 5, 0).w16(0).b8(1).b8(0).op(0x40, 0, 2).op(0x10, 6, 0, 1).w16(0).w16(0).op(0x40, 1);
  ActRecord* u = start(b, "b.sq", 1);
  while (ACTcreate<ActRecord>([](ActRecord*) {}, 7)) {
  }
  u->result = 5;
  frames(1);
  EXPECT_EQ(var(2), 1);
  EXPECT_EQ(u->result, 0);
}

}  // namespace
