// The continuation of every battle control sub-op, and the event pass run by scripts.
#include "kyr4_1/tactics/btlctrl.h"

#include "engine/act.h"
#include "kyr4_1/tactics/btlqueue.h"
#include "kyr4_1/tactics/btlturn.h"
#include "kyr4_1/tactics/btltesting.h"

using namespace kyr::tac;

namespace {

// Starts each case with an empty queue and no events, and installs the real handler so that
// assembled scripts reach it through the group. The destructor undoes this, because queue, events
// and handler are global and would carry over into other tests.
struct Control : BattleTest {
  Control() : BattleTest("") {
    ACTinit();
    GSQinstallEngineGroups();
    BTLresetQueue();
    BTLclearEvents();
    BTLinstallControl();
  }
  ~Control() override {
    BTLcancelAction();
    BTLresetQueue();
    BTLclearEvents();
    GSQclearGroup(GSQ_BTLCTRL_GROUP);
  }
};

enum Prep { PLAIN, READY, BUSY, DRAFT, RUNNING };
// The positive values are the byte distance ip must move. WAIT is 0 because a waiting instruction
// stays in place, and JUMP is a marker outside the distances, compared with label j instead.
enum Goes { STEP4 = 4, STEP8 = 8, STEP12 = 12, JUMP = -1, WAIT = 0 };

// Runs each sub-op once per outcome by calling the handler directly, then checks ip and gsqYield.
TEST_F(Control, EverySubOpContinues) {
  struct Case {
    int sub;
    Prep setup;
    Goes goes;
  } cases[] = {
      {0, PLAIN, STEP4},   {1, PLAIN, JUMP},     {2, PLAIN, STEP8},  {2, READY, JUMP},   {3, PLAIN, JUMP},
      {16, PLAIN, STEP8},  {17, PLAIN, STEP8},   {31, PLAIN, STEP4}, {33, PLAIN, STEP8}, {34, PLAIN, STEP8},
      {35, PLAIN, STEP12}, {36, PLAIN, JUMP},    {36, BUSY, STEP8},  {39, PLAIN, STEP4}, {48, PLAIN, STEP4},
      {49, PLAIN, STEP4},  {50, PLAIN, STEP8},   {51, PLAIN, STEP8}, {52, PLAIN, STEP4}, {53, PLAIN, STEP12},
      {64, PLAIN, STEP4},  {65, PLAIN, STEP4},   {65, DRAFT, WAIT},  {66, PLAIN, STEP8}, {66, DRAFT, JUMP},
      {67, PLAIN, STEP4},  {68, PLAIN, STEP4},   {68, RUNNING, WAIT}, {69, PLAIN, STEP8}, {69, RUNNING, JUMP},
      {4, PLAIN, STEP4},   {15, PLAIN, STEP4},   {18, PLAIN, STEP4}, {30, PLAIN, STEP4}, {32, PLAIN, STEP4},
      {37, PLAIN, STEP4},  {38, PLAIN, STEP4},   {40, PLAIN, STEP4}, {47, PLAIN, STEP4}, {54, PLAIN, STEP4},
      {63, PLAIN, STEP4},  {70, PLAIN, STEP4},   {99, PLAIN, STEP4}, {255, PLAIN, STEP4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sub);
    BTLclearSlots();
    BTLcancelAction();
    BTLresetQueue();
    BTLclearEvents();
    ACTinit();
    GsqAsm a;
    // Three operand words follow the instruction word, so j lies 16 bytes after s. Steps of 4, 8
    // and 12 and the jump therefore all end at different addresses.
    uint32_t base = assemble(a, "entry s\nlabel s\nop 0x1E " + std::to_string(c.sub) +
                                    " 0\n.addr j\n.w32 0\n.w32 0\nlabel j\nop 0x10 0\n");
    ActTask* t = ACTcreate(&GSQrun, 0);
    uint32_t s = base + a.offsetOf("s"), j = base + a.offsetOf("j");
    if (c.setup == READY) put(0)->gauge = 3000;
    // A committed action makes the queue busy, while DRAFT below stops after registering, which
    // leaves the action provisional.
    if (c.setup == BUSY) {
      put(0);
      put(4);
      BTLregisterAction(0, 0, 0);
      BTLcommitAction();
    }
    if (c.setup == DRAFT) BTLregisterAction(0, 0, 0);
    if (c.setup == RUNNING) {
      // The event must be added before it can be launched; j serves as a harmless script for its
      // task.
      BTLaddEvent(0x1234);
      BTLlaunchEvent(0x1234, j, 1);
    }
    t->ip = s;
    gsqYield = 0;
    GSQ_BTLCTRL(t);
    if (c.goes == JUMP) { EXPECT_EQ(t->ip, j); }
    else EXPECT_EQ(t->ip, s + uint32_t(c.goes));
    EXPECT_EQ(gsqYield != 0, c.goes == WAIT);
    gsqYield = 0;
  }
}

TEST_F(Control, EventsTriggerAndEnd) {
  // Two condition scripts: the first launches its event (lock 1), which ends the pass;
  // the event's script ends it and stops. The second condition is never run.
  GsqAsm a;
  // An event is known by the address of its condition script, so c1 passes its own address as the
  // first operand of sub-op 53.
  uint32_t base = assemble(a,
                           "entry c1\n"
                           "label c1\nop 0x1E 53 1\n.addr c1\n.addr ev\nop 0x10 0\n"
                           "label c2\nop 0x1E 64 7\nop 0x10 0\n"
                           "label ev\nop 0x1E 67\nop 0x10 0\n");
  uint32_t c1 = base + a.offsetOf("c1"), c2 = base + a.offsetOf("c2");
  BTLaddEvent(c1);
  BTLaddEvent(c2);
  BTLcheckEvents();
  EXPECT_EQ(btlEventLock, 1u);
  // Running c2 would have stored 7 here through sub-op 64.
  EXPECT_EQ(btlSuspended, 0);  // c2 did not run
  EXPECT_EQ(BTLeventRunning(), 1);
  ActTask* ev = ACTtask(btlEvents[0].task);
  ASSERT_NE(ev, nullptr);
  EXPECT_EQ(ev->list, BTL_EVENT_LIST);
  BTLcheckEvents();  // locked: nothing runs
  EXPECT_EQ(btlSuspended, 0);
  GSQrun(ev);
  EXPECT_EQ(btlEventLock, 0u);
  EXPECT_EQ(btlEvents[0].task, 0u);
  // Ending an event clears its task and the lock but keeps it registered, so its condition can be
  // tested again.
  EXPECT_EQ(btlEvents[0].address, c1);
}

}  // namespace
