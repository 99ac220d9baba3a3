// The action queue's limits with their boxes, holds and both busy rules, release and
// drop; every battle event operation.
#include "kyr4_1/tactics/btlqueue.h"

#include <string>
#include <vector>

#include "kyr4_1/tactics/btltesting.h"
#include "platform/backend/headless/headless_boxes.h"

using namespace kyr::tac;

namespace {

const char kData[] =
    "skill 1 1 steps=1 hold=0\n"
    "step 1 1 0 mode=1 effect=1\n"
    "skill 1 2 steps=1 hold=1\n"
    "step 1 2 0 mode=1 effect=1\n"
    "skill 1 3 steps=1 hold=2\n"
    "step 1 3 0 mode=1 effect=1\n";

std::vector<std::string> trace;

struct Queue : BattleTest {
  Queue() : BattleTest(kData) {
    ACTinit();
    BTLresetQueue();
    BTLcancelAction();
    BTLclearEvents();
    for (int s : {0, 1, 4, 5}) put(s);
    plat::headless::clearShownBoxes();
    trace.clear();
    btlTrace = [](const char* l) { trace.push_back(l); };
  }
  ~Queue() override {
    BTLcancelAction();
    BTLresetQueue();
    btlTrace = nullptr;
  }
  static std::string lastBox() {
    auto& b = plat::headless::shownBoxes();
    if (b.empty()) return "";
    EXPECT_EQ(b.back().caption, "Error");
    EXPECT_EQ(b.back().style, plat::MB_ICONHAND);
    return b.back().text;
  }
  static ActionResult res(int step, int target) {
    ActionResult r{};
    r.step = uint8_t(step);
    r.target = uint8_t(target);
    r.amount = 7;
    r.hp = 993;
    return r;
  }
};

TEST_F(Queue, LimitsAndBoxes) {
  EXPECT_EQ(BTLaddResult(res(0, 4)), 0);
  EXPECT_EQ(lastBox(), "行動基本情報未登録");
  for (int i = 0; i < 9; i++) {
    ASSERT_EQ(BTLregisterAction(i % 4, 1, 0), 1) << i;
    if (i == 0) {
      EXPECT_EQ(BTLregisterAction(1, 1, 0), 0);
      EXPECT_EQ(lastBox(), "行動情報仮登録中");
      for (int k = 0; k < 18; k++) ASSERT_EQ(BTLaddResult(res(k / 6, 4)), 1) << k;
      EXPECT_EQ(BTLaddResult(res(3, 4)), 0);
      EXPECT_EQ(lastBox(), "行動計算情報バッファオーバーフロー");
    }
    ASSERT_EQ(BTLcommitAction(), 1);
  }
  EXPECT_EQ(BTLregisterAction(0, 1, 0), 0);
  EXPECT_EQ(lastBox(), "行動情報キューオーバーフロー");
  EXPECT_EQ(BTLhasProvisional(), 0);
  EXPECT_EQ(BTLqueueLength(), 9);
  // The first action of slot 0 was overwritten by later ones of the same actor; look
  // at the results of an action stored with steps.
  BTLresetQueue();
  ASSERT_EQ(BTLregisterAction(0, 1, 0), 1);
  for (int k = 0; k < 18; k++) BTLaddResult(res(k / 6, 4 + k % 2));
  ASSERT_EQ(BTLcommitAction(), 1);
  EXPECT_EQ(BTLcommittedAction(0)->count, 18);
  const ActionResult* r = BTLfirstResult(0, 2);
  int n = 0;
  for (; r; r = BTLnextResult(r)) n++;
  EXPECT_EQ(n, 6);
  EXPECT_EQ(BTLfirstResult(0, 3), nullptr);
  EXPECT_EQ(BTLheld(0), 64);
  EXPECT_EQ(BTLheld(4), 9);
  EXPECT_EQ(BTLheld(5), 9);
}

TEST_F(Queue, HoldBitsBusyReleaseAndDrop) {
  struct Case {
    int skill;
    int pendingOther;  // provisional counter of an uninvolved slot while registered
    int heldOther;     // its committed counter after the commit
  } cases[] = {{1, 0, 0}, {2, 1, 0}, {3, 0, 1}};
  for (const Case& c : cases) {
    BTLresetQueue();
    ASSERT_EQ(BTLregisterAction(0, uint16_t(c.skill), 0), 1);
    BTLaddResult(res(0, 4));
    EXPECT_EQ(BTLprovisionalHeld(9), c.pendingOther) << c.skill;
    EXPECT_EQ(BTLprovisionalHeld(0), 64 + c.pendingOther);
    BTLcommitAction();
    EXPECT_EQ(BTLheld(9), c.heldOther) << c.skill;
    EXPECT_EQ(BTLheld(4), 1 + c.heldOther);
  }
  trace.clear();
  // Busy without a registration: a held living combatant; an empty or dead one is not.
  BTLresetQueue();
  EXPECT_EQ(BTLisBusy(), 0);
  BTLregisterAction(0, 1, 0);
  BTLaddResult(res(0, 4));
  BTLcommitAction();
  EXPECT_EQ(BTLisBusy(), 1);
  // With a registration: only the combatants it involves count.
  BTLregisterAction(1, 1, 0);
  BTLaddResult(res(0, 5));
  EXPECT_EQ(BTLisBusy(), 0);
  BTLcancelAction();
  BTLregisterAction(1, 1, 0);
  BTLaddResult(res(0, 4));
  EXPECT_EQ(BTLisBusy(), 1);
  btlCombatants[4]->flags = 0x80;
  btlCombatants[0]->flags = 0x04;
  EXPECT_EQ(BTLisBusy(), 0);
  btlCombatants[4]->flags = 0;
  btlCombatants[0]->flags = 0;
  // Release: counters at 0 stay 0; the actor's 64 goes with its own release.
  BTLreleaseHolds(1u << 4, 5);
  EXPECT_EQ(BTLheld(4), 0);
  BTLreleaseHolds(1u << 0, 64);
  EXPECT_EQ(BTLheld(0), 0);
  EXPECT_EQ(BTLisBusy(), 0);
  // Drop: the shown entry goes, the open registration is committed.
  EXPECT_EQ(BTLnextQueued(), 0);
  BTLadvanceQueued();
  EXPECT_EQ(BTLnextQueued(), BTL_NONE);
  BTLdropShown();
  EXPECT_EQ(BTLhasProvisional(), 0);
  EXPECT_EQ(BTLqueueLength(), 1);
  EXPECT_EQ(BTLqueueRead(), 0);
  EXPECT_EQ(BTLnextQueued(), 1);
  EXPECT_EQ(trace, (std::vector<std::string>{
                       "action actor 0 action 1 item 0",
                       "result actor 0 step 0 target 4 amount 7 flags 0x00 states 0x0000 hp 993 code 0",
                       "commit actor 0", "action actor 1 action 1 item 0", "cancel actor 1",
                       "action actor 1 action 1 item 0",
                       "result actor 1 step 0 target 4 amount 7 flags 0x00 states 0x0000 hp 993 code 0",
                       "commit actor 1"}));
}

TEST_F(Queue, Events) {
  for (uint32_t a = 1; a <= 16; a++) ASSERT_EQ(BTLaddEvent(a), 1);
  EXPECT_EQ(BTLaddEvent(17), 0);
  EXPECT_EQ(lastBox(), "戦闘イベントオーバーフロー");
  BTLremoveEvent(99, 1);  // never added: nothing
  EXPECT_EQ(btlEvents[15].address, 16u);
  EXPECT_EQ(BTLlaunchEvent(99, 0x200, 1), nullptr);
  EXPECT_EQ(lastBox(), "戦闘イベント未定義");
  ActTask* t = BTLlaunchEvent(3, 0x200, 5);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(btlEventLock, 5u);
  EXPECT_EQ(BTLeventRunning(), 1);
  BTLendEvent(t);
  EXPECT_EQ(btlEventLock, 0u);
  EXPECT_EQ(btlEvents[2].address, 3u);  // stays registered
  EXPECT_EQ(btlEvents[2].task, 0u);
  t = BTLlaunchEvent(3, 0x200, 5);
  BTLremoveEvent(3, 1);
  EXPECT_FALSE(ACTisLive(t));
  EXPECT_EQ(btlEventLock, 0u);
  EXPECT_EQ(btlEvents[2].address, 0u);
  t = BTLlaunchEvent(4, 0x200, 1);
  BTLsetSuspended(1);
  BTLdeleteEvents();
  EXPECT_FALSE(ACTisLive(t));
  EXPECT_EQ(btlSuspended, 0);
  EXPECT_EQ(btlEvents[3].address, 0u);
  // No task record free: the box, the lock stays 0.
  BTLaddEvent(7);
  while (ACTcreate(nullptr, 0)) {
  }
  EXPECT_EQ(BTLlaunchEvent(7, 0x200, 1), nullptr);
  EXPECT_EQ(lastBox(), "戦闘イベントACT生成失敗");
  EXPECT_EQ(btlEventLock, 0u);
}

}  // namespace
