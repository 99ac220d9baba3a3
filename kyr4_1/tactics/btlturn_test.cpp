// The battle loop: start with each first-strike outcome, gauge ticks with ties and
// timers, the status tick, execution with a lost turn, re-entry and flight, items and
// multi-step skills, display tasks, the camera director, morale and the encounter roll.
#include "kyr4_1/tactics/btlturn.h"

#include <string>
#include <vector>

#include "engine/gsqsys.h"
#include "kyr4_1/display/cam.h"
#include "kyr4_1/tactics/btlqueue.h"
#include "kyr4_1/tactics/btltesting.h"
#include "kyr4_1/tactics/wnd.h"
#include "kyr4_1/tactics/wndgauge.h"

using namespace kyr::tac;

namespace {

// Two kinds of skill share the numbers, so "skill 1 1" and "skill 2 1" are separate records. Skill
// 1 20 is the two-step one: its mode 14 step reaches three enemies in the tests below and its mode
// 1 step comes back to the actor. Item 40 sets bit 0x8000 in both skill words, which keeps
// grantsSkill from treating them as granted skills.
const char kData[] =
    "skill 1 1 steps=1 view=0x21 delay=3 holdTime=4\n"
    "step 1 1 0 mode=14 effect=1\n"
    "skill 1 6 steps=1\n"
    "step 1 6 0 mode=1 effect=0\n"
    "skill 1 20 steps=2 view=0x11\n"
    "step 1 20 0 mode=14 effect=1 motion=2\n"
    "step 1 20 1 mode=1 effect=3\n"
    "skill 2 1 steps=1\n"
    "step 2 1 0 mode=1 effect=0\n"
    "item 3 power=5 mode=1 view=0x50\n"
    "item 40 slot=2 skills=0x8005,0x8006 gains=30,250\n"
    "member 1 equip=40\n";

// Filled by the btlTrace hook, whose lambda captures nothing and so needs storage at namespace
// scope. A test that runs several cases must clear it between them, or back() and index checks see
// older lines.
std::vector<std::string> trace;

// The battle state is global and outlives a test, so the constructor puts the queue, the
// provisional action, the events, the tie and the enemy count back to a known start. The
// destructor drops the trace hook before BattleTest's own destructor runs, and clears
// btlSuspended, which the constructor does not touch.
struct Turn : BattleTest {
  Turn() : BattleTest(kData) {
    ACTinit();
    GSQinstallEngineGroups();
    GSQsysReset();
    BTLresetQueue();
    BTLcancelAction();
    BTLclearEvents();
    btlNoFirstStrike = 0;
    btlEnemyCount = 1;
    btlTie = 0;
    trace.clear();
    btlTrace = [](const char* l) { trace.push_back(l); };
  }
  ~Turn() override {
    BTLcancelAction();
    BTLresetQueue();
    btlTrace = nullptr;
    btlNoFirstStrike = 0;
    btlSuspended = 0;
  }
  // A living party member and enemy of luck l, speed 100.
  Combatant* fighter(int slot, int luck) {
    Combatant* c = put(slot);
    c->stats[7] = uint16_t(luck);
    return c;
  }
};

// A plain TEST without the fixture, as these functions work on their arguments alone.
TEST(BattleFigures, Table) {
  struct Ratio {
    uint32_t h, m;
    // The last row has a maximum of 0: the result is the same 200 as for empty health, so a
    // division by the maximum has to be avoided there.
    int r;
  } ratios[] = {{1000, 1000, 89}, {0, 1000, 200}, {0, 0, 200}};
  for (const Ratio& c : ratios) EXPECT_EQ(BTLratio(c.h, c.m), c.r);
  struct Regen {
    int r, mod;
    uint32_t maxHp;
    // Amounts are thousandths of the maximum, rounded up: 10 of 1001 is 10.01 and gives 11, and 5
    // raised by 50 percent on 999 gives 8. A modifier of -100 or lower stops at 0 instead of
    // turning healing into damage.
    int amount;
  } regens[] = {{10, 0, 1000, 10}, {10, 0, 1001, 11}, {-10, 0, 1000, 10}, {1, 0, 1, 1},
                {10, -100, 1000, 0}, {10, -150, 1000, 0}, {10, 0, 0, 0}, {5, 50, 999, 8}};
  for (const Regen& c : regens) EXPECT_EQ(BTLregenAmount(c.r, c.mod, c.maxHp), c.amount) << c.r << " " << c.mod;
  EXPECT_EQ(BTLpoisonAmount(1000), 50);
  EXPECT_EQ(BTLpoisonAmount(1), 1);
  EXPECT_EQ(BTLpoisonAmount(0), 0);
  struct Enc {
    // The rows fit fixed shifts on the base, not percentages: flag 4 adds 750, flag 8 takes 2250,
    // each alert point above 50 adds 15 and each one below takes 45. So 1000 with flag 8 and alert
    // 0 is 1000 - 2250 - 2250, held at 0, and 65000 + 750 + 750 is held at 65535.
    int base, flags, alert, t;
  } encs[] = {{5000, 0, 50, 5000},  {5000, 4, 50, 5750},  {5000, 8, 50, 2750}, {5000, 0, 60, 5150},
              {5000, 0, 40, 4550},  {1000, 8, 0, 0},      {65000, 4, 100, 65535}, {100, 12, 50, 0}};
  for (const Enc& c : encs) EXPECT_EQ(BTLencounterThreshold(c.base, c.flags, c.alert), c.t);
  struct Num {
    // Zero still takes one digit, so a shown 0 is not blank.
    int v, d;
  } nums[] = {{0, 1}, {9, 1}, {10, 2}, {99, 2}, {100, 3}, {999, 3}, {1000, 4}, {9999, 4}};
  for (const Num& c : nums) EXPECT_EQ(BTLnumberDigits(c.v), c.d);
}

TEST_F(Turn, StartWithEachFirstStrike) {
  struct Case {
    // A luck of 60000 with the ability weighs 300000 against 2000 for no advantage. The last row
    // repeats that lead with btlNoFirstStrike set, which must win over it.
    int leaderLuck, ability, enemyLuck, noFirst;
    const char* first;
  } cases[] = {{60000, 1, 0, 0, "party"}, {0, 0, 60000, 0, "enemy"}, {0, 0, 0, 0, "none"}, {60000, 1, 0, 1, "none"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.first);
    BTLclearSlots();
    trace.clear();
    mthSeed = 7;
    Combatant* l = fighter(0, c.leaderLuck);
    l->abilityBits = uint16_t(c.ability);
    Combatant* e = fighter(4, c.enemyLuck);
    btlNoFirstStrike = c.noFirst;
    // Works out beforehand the numbers BTLstart will draw, so the list must match its order and
    // ranges: two per fighter for the gauges, then one for the first strike. That last range adds
    // up the leader's luck, five times with the ability, the enemy's luck and 2000, which is
    // 302000 in the first row.
    std::vector<uint32_t> d = draws({uint32_t(c.leaderLuck), uint32_t(c.leaderLuck), uint32_t(c.enemyLuck),
                                     uint32_t(c.enemyLuck), uint32_t(c.leaderLuck * (c.ability ? 5 : 1) + c.enemyLuck + 2000)});
    // Twice the sum can pass 65535 with a luck of 60000, so the expectation wraps to 16 bits just
    // as the gauge field does. The 3000 for the winning side is added after that and wraps too.
    uint16_t g0 = uint16_t(2 * (d[0] + d[1])), g4 = uint16_t(2 * (d[2] + d[3]));
    std::string first = c.first;
    if (first == "party") g0 = uint16_t(g0 + 3000);
    if (first == "enemy") g4 = uint16_t(g4 + 3000);
    BTLstart();
    EXPECT_EQ(uint16_t(l->gauge), g0);
    EXPECT_EQ(uint16_t(e->gauge), g4);
    ASSERT_EQ(trace.size(), 1u);
    // The line has ten places, one per slot, with a dash for an empty one; the leader is at place
    // 0 and the enemy at place 4.
    EXPECT_EQ(trace[0], "start first " + first + " gauges " + std::to_string(g0) + " - - - " + std::to_string(g4) +
                            " - - - - -");
    ASSERT_NE(BTLdirector(), nullptr);
    EXPECT_EQ(BTLdirectorOf(BTLdirector())->camera, 1);
    EXPECT_EQ(BTLdirectorOf(BTLdirector())->request[2], -16);
    EXPECT_EQ(btlLastEvent, -1);
  }
  // One director: the second start deleted the first one's.
  int directors = 0;
  // Counting by exec id leaves out other tasks that may sit on the same list. The walk handle has
  // to be closed with ACTwalkEnd.
  int w = ACTwalkBegin(BTL_DIRECTOR_LIST);
  while (auto* t = static_cast<ActTask*>(ACTwalkNext(w))) directors += t->exec == SPCfuncId(&BTLdirectorTask);
  ACTwalkEnd(w);
  EXPECT_EQ(directors, 1);
  // No enemy set up: e counts 0.
  btlEnemyCount = 0;
  btlNoFirstStrike = 0;
  BTLstart();
}

TEST_F(Turn, GaugeTicksTiesAndTimers) {
  Combatant* a = put(0);
  Combatant* b = put(4);
  Combatant* held = put(5);
  Combatant* pinch = put(1);
  pinch->battlePinchBits = 0x20;
  held->states = 0x02;
  // Equal gauges and equal speeds bring a and b up in the same tick, which is what makes the tie.
  // The other two stay far below and cannot act.
  a->gauge = b->gauge = 2900;
  held->gauge = 10;
  // Three kinds of timer value: 0 is already run out and must not wrap to 255, 255 does not count
  // down, and 7 is an ordinary count that drops by one per moving tick.
  a->timers[3] = 0;
  a->timers[5] = 255;
  a->timers[6] = 7;
  held->timers[1] = 5;
  // One draw of 2 settles the tie: 0 picks slot 0 and 1 picks slot 4. It is read before the tick,
  // while the generator still stands where the tick will find it.
  uint32_t w = draws({2})[0];
  EXPECT_EQ(BTLtickGauges(), 1);
  EXPECT_EQ(btlTie, 1);
  EXPECT_EQ(btlActor, w ? 4 : 0);
  EXPECT_EQ(a->timers[3], 0);
  EXPECT_EQ(a->timers[5], 255);
  EXPECT_EQ(a->timers[6], 6);
  EXPECT_EQ(held->gauge, 10);       // held: no gauge
  EXPECT_EQ(held->timers[1], 4);    // but its timers run
  // The full-health ratio from BattleFigures scales the speed of 100 for the one with pinch bit
  // 0x20, so a single tick adds 89 to a gauge of 0.
  EXPECT_EQ(pinch->gauge, 89);      // ratio 89 at full health
  // The other tied one acts next, nothing moving.
  EXPECT_EQ(BTLtickGauges(), 1);
  EXPECT_EQ(btlTie, 0);
  EXPECT_EQ(btlActor, w ? 0 : 4);
  EXPECT_EQ(a->timers[6], 6);
  EXPECT_EQ(pinch->gauge, 89);
  EXPECT_EQ(trace.size(), 2u);
  EXPECT_EQ(trace[1].rfind("turn 2 actor ", 0), 0u);
  // Gauges compare unsigned: 40000 is the top.
  b->gauge = int16_t(40000);
  a->gauge = 3100;
  b->battleStats[5] = a->battleStats[5] = 0;
  EXPECT_EQ(BTLtickGauges(), 1);
  EXPECT_EQ(btlActor, 4);
  // Suspended: nothing.
  btlSuspended = 1;
  EXPECT_EQ(BTLtickGauges(), 0);
  // Dead: gauge 0.
  btlSuspended = 0;
  b->flags = 0x80;
  BTLtickGauges();
  EXPECT_EQ(b->gauge, 0);
}

TEST_F(Turn, StatusTick) {
  struct Case {
    // Timer 4 decides when poison or regeneration is due: the first three rows have it at 0, so
    // the tick acts and reloads it with 40. In the last row it is at 3, so only the expiry of
    // state 0x02 through timer 1 produces a result. The poison row keeps state 0x01 although its
    // timer 0 is 0.
    int regen, states, timer0, timer4, timer1;
    uint32_t hp;     // snapshot hp after
    int flags;       // result flags
    int statesAfter;
  } cases[] = {
      {10, 0, 5, 0, 5, 510, 0x08, 0},        // regeneration heals 10
      {-10, 0, 5, 0, 5, 490, 0x00, 0},       // negative: damage
      {10, 0x01, 0, 0, 5, 450, 0x00, 0x01},  // poison replaces the regeneration
      {0, 0x02, 5, 3, 0, 500, 0x00, 0},      // expiry of 0x02 clears flags 0x02
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.regen);
    BTLclearSlots();
    BTLresetQueue();
    trace.clear();
    Combatant* x = put(0);
    x->hp = 500;
    // Regeneration is signed but kept in an unsigned field: -10 is stored as 65526 and has to be
    // read back as int16_t.
    x->battleStats[8] = uint16_t(int16_t(c.regen));
    x->states = uint16_t(c.states);
    x->flags = c.states & 0x02 ? 0x02 : 0;
    x->timers[0] = uint8_t(c.timer0);
    x->timers[4] = uint8_t(c.timer4);
    x->timers[1] = uint8_t(c.timer1);
    // The tick works from the btlStatus snapshot, so it must be refreshed after the live fields
    // are set and before the tick runs.
    BTLrefreshStatus(0);
    EXPECT_EQ(BTLtickStates(), 0);
    EXPECT_EQ(btlStatus[0].hp, c.hp);
    EXPECT_EQ(btlStatus[0].states, c.statesAfter);
    // The new health lives in the snapshot and in the queued result until a display plays it;
    // DisplayTaskPlaysAndReleases checks that later copy.
    EXPECT_EQ(x->hp, 500u);  // the live values stay
    EXPECT_EQ(BTLqueueLength(), 1);
    const ActionResult* r = BTLfirstResult(0, 0);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->flags, c.flags);
    EXPECT_EQ(r->hp, c.hp);
    if (c.timer4 == 0) {
      EXPECT_EQ(x->timers[4], 40);
    }
    ASSERT_GE(trace.size(), 1u);
    EXPECT_EQ(trace[1].rfind("status slot 0 ", 0), 0u);
  }
  // Busy: the event is left to the script.
  BTLclearSlots();
  BTLresetQueue();
  Combatant* x = put(0);
  put(4);
  // Register, add result and commit is the order that puts an action in the queue; here it only
  // serves to make the battle busy. BTLtickStates then returns 1 and leaves its event provisional,
  // where the free queue above gave 0 and a committed event.
  BTLregisterAction(4, 1, 0);
  BTLaddResult(ActionResult{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  BTLcommitAction();
  x->battleStats[8] = 10;
  x->hp = 500;
  BTLrefreshStatus(0);
  EXPECT_EQ(BTLtickStates(), 1);
  EXPECT_EQ(BTLhasProvisional(), 1);
}

TEST_F(Turn, ExecutionLostTurnReentryFlight) {
  Combatant* a = put(0);
  Combatant* e = put(4);
  a->action = 1;
  // Lost turn: snapshot dead, or states 0x04.
  btlActor = 0;
  // Set on the snapshot alone, as that is what the execution looks at. The refresh that follows
  // copies the clean live states back and so ends the lost turn.
  btlStatus[0].states = 0x04;
  EXPECT_EQ(BTLexecuteAction(), 0);
  EXPECT_EQ(trace.back(), "lost actor 0");
  BTLrefreshStatus(0);
  // Re-entry: the previous action still on screen.
  BTLregisterAction(0, 1, 0);
  BTLaddResult(ActionResult{0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  BTLcommitAction();
  a->gauge = 0;
  EXPECT_EQ(BTLexecuteAction(), 1);
  // With btlTie set the next gauge tick moves nothing, as the tie test shows, so the postponed
  // actor can come up again without the others gaining.
  EXPECT_EQ(btlTie, 1);
  EXPECT_EQ(a->gauge, 900);
  BTLresetQueue();
  btlTie = 0;
  // Flight: the leader at morale 0 always flees, at 50 never.
  struct Case {
    // The slot 1 rows differ only in the dead leader, and the enemy rows only in spirit and
    // command: with morale left at 0, the enemy with command 100 flees and the one with spirit 200
    // stays.
    int slot, morale, leaderDead, spirit, command;
    bool flees;
  } cases[] = {{0, 0, 0, 0, 0, true},   {0, 50, 0, 0, 0, false}, {0, 80, 0, 0, 0, false},
               {1, 50, 1, 0, 0, true},  {1, 50, 0, 0, 0, false}, {4, 0, 0, 0, 100, true},
               {4, 0, 0, 200, 0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.slot);
    BTLclearSlots();
    BTLresetQueue();
    trace.clear();
    Combatant* l = put(0);
    Combatant* m = put(1);
    Combatant* x = put(4);
    (void)m;
    x->spirit = uint8_t(c.spirit);
    x->command = uint8_t(c.command);
    setMorale(c.morale);
    if (c.leaderDead) {
      // The death has to reach the snapshot as well, hence the refresh right after it.
      l->flags = 0x80;
      BTLrefreshStatus(0);
    }
    Combatant* actor = btlCombatants[c.slot];
    actor->action = 1;
    btlActor = uint8_t(c.slot);
    BTLexecuteAction();
    bool fled = false;
    for (auto& line : trace) fled |= line == "flee actor " + std::to_string(c.slot);
    EXPECT_EQ(fled, c.flees);
    if (c.flees) {
      // Flight replaces the chosen action 1 in the live record, so later code sees 6.
      EXPECT_EQ(actor->action, 6);
    }
  }
  (void)e;
}

TEST_F(Turn, ItemAndMultiStepSkill) {
  Combatant* a = put(0);
  for (int s = 4; s < 7; s++) put(s);
  a->battleStats[4] = 1000;
  a->action = 20;
  btlActor = 0;
  // High morale keeps the leader from fleeing, which would replace action 20 before it is carried
  // out.
  setMorale(100);
  EXPECT_EQ(BTLexecuteAction(), 0);  // committed
  const ActionInfo* info = BTLcommittedAction(0);
  EXPECT_EQ(info->action, 20);
  // Results of all steps are counted together, while BTLfirstResult and BTLnextResult walk one
  // step at a time: three for step 0 and one for step 1.
  EXPECT_EQ(info->count, 4);  // three enemies, then the actor
  int n0 = 0;
  for (const ActionResult* r = BTLfirstResult(0, 0); r; r = BTLnextResult(r)) n0++;
  EXPECT_EQ(n0, 3);
  ASSERT_NE(BTLfirstResult(0, 1), nullptr);
  EXPECT_EQ(BTLfirstResult(0, 1)->target, 0);
  EXPECT_EQ(a->hp, 1000u);  // live values restored
  EXPECT_EQ(BTLheld(0), 65);
  // An item on the actor.
  BTLresetQueue();
  trace.clear();
  a->action = BTL_ITEM_ACTION;
  a->item = 3;
  EXPECT_EQ(BTLexecuteAction(), 0);
  // An item turn carries no skill number: BTL_ITEM_ACTION prints as 65535, and the item field
  // tells what is used.
  EXPECT_EQ(trace.front(), "action actor 0 action 65535 item 3");
  EXPECT_EQ(BTLcommittedAction(0)->count, 1);
  EXPECT_EQ(BTLfirstResult(0, 0)->target, 0);
}

TEST_F(Turn, DisplayTaskPlaysAndReleases) {
  Combatant* a = put(0);
  Combatant* e = put(4);
  // Skill 20 sits in skill place 1, so the use is taken from uses[1], 3 down to 2. The proficiency
  // gains 30 and 250 match those of item 40, which member 1 wears; 900 + 280 would be 1180 and
  // stops at 1000.
  a->skills[1] = 20;
  a->uses[1] = 3;
  a->proficiency[2] = 900;  // 900 + 30 + 250, capped
  // The enemy's id is the index into the acquaintance table, so entry 30 is the one that must grow
  // by 6.
  e->id = 30;
  a->battleStats[4] = 1000;
  a->action = 20;
  btlActor = 0;
  // Creates the director, which BTLstartDisplays then sets to state 130 to look up the view of the
  // action.
  BTLstart();
  setMorale(100);  // no flight
  ASSERT_EQ(BTLexecuteAction(), 0);
  EXPECT_EQ(BTLcommittedAction(0)->action, 20);
  BTLstartDisplays();
  EXPECT_EQ(BTLqueueRead(), 1);
  ActTask* dir = BTLdirector();
  ASSERT_NE(dir, nullptr);
  EXPECT_EQ(BTLdirectorOf(dir)->state, 130);
  uint8_t before = CRPcorps()->acquaintance[30];
  // The combatants' own display scripts end their motions and marks at once.
  for (int f = 0; f < 400 && BTLisBusy(); f++) {
    ACTexecAll();
    for (Combatant* c : btlCombatants)
      if (c) c->displayBits = 0;
  }
  EXPECT_EQ(BTLisBusy(), 0);
  EXPECT_EQ(BTLheld(0), 0);
  EXPECT_EQ(BTLheld(4), 0);
  EXPECT_EQ(a->uses[1], 2);
  EXPECT_EQ(a->proficiency[2], 1000);
  EXPECT_EQ(CRPcorps()->acquaintance[30], before + 6);
  EXPECT_EQ(e->hp, btlStatus[4].hp);  // the results were applied
  // An actor dead before its turn on screen releases at once.
  BTLresetQueue();
  a->flags = 0;
  BTLrefreshStatus(0);
  ASSERT_EQ(BTLexecuteAction(), 0);
  // Killed after the commit but before the display starts: the action is already queued and holds
  // both fighters, and the one pass over the tasks must let go of both.
  a->flags = 0x80;
  BTLstartDisplays();
  ACTexecAll();
  EXPECT_EQ(BTLheld(0), 0);
  EXPECT_EQ(BTLheld(4), 0);
}

TEST_F(Turn, DisplayTaskStates) {
  Combatant* a = put(0);
  Combatant* e = put(4);
  a->battleStats[4] = 1000;
  a->action = 20;
  btlActor = 0;
  setMorale(100);
  ASSERT_EQ(BTLexecuteAction(), 0);
  BTLstartDisplays();
  ActTask* t = nullptr;
  // Taking the task from the list and calling it directly moves this display one frame per call,
  // with no other task changing the bits in between.
  int w = ACTwalkBegin(BTL_ACTION_LIST);
  t = static_cast<ActTask*>(ACTwalkNext(w));
  ACTwalkEnd(w);
  ASSERT_NE(t, nullptr);
  BtlDisplay* d = BTLdisplayOf(t);
  // Frame by frame: the bits the actor's and the target's display scripts would hold.
  struct Frame {
    uint32_t actorBits, targetBits;
    int state, step;
  } frames[] = {
      {0, 0, 32, 0},       // start, no delay: step 0 with its motion 2
      {0x02, 0, 48, 0},    // the actor's motion runs
      {0, 0x08, 80, 0},    // results applied; the target's amount on show
      {0, 0, 32, 1},       // step 0 released; step 1 without motion
  };
  for (const Frame& f : frames) {
    // The bits are set before the call because the task reads them to decide whether it may go on.
    // A state that waits on a bit advances in the first frame that finds it clear.
    a->displayBits = f.actorBits;
    e->displayBits = f.targetBits;
    BTLdisplayTask(t);
    EXPECT_EQ(d->state, f.state);
    EXPECT_EQ(d->step, f.step);
    if (f.state == 32 && f.step == 0) {
      EXPECT_EQ(a->motion, 2);
      EXPECT_EQ(a->displayBits & 3, 3u);
    }
  }
  EXPECT_EQ(e->hp, btlStatus[4].hp);
  EXPECT_EQ(e->motion, 3);
  // The target is let go as soon as step 0 ends, but the actor stays held since step 1 still has
  // to play on it.
  EXPECT_EQ(BTLheld(4), 0);
  EXPECT_EQ(BTLheld(0), 65);
  // Nothing is left to wait for, and step 1 has no motion, so a single call plays it, releases the
  // actor and ends the task.
  a->displayBits = e->displayBits = 0;
  BTLdisplayTask(t);  // step 1 on the actor, then the finish
  EXPECT_FALSE(ACTisLive(t));
  EXPECT_EQ(BTLheld(0), 0);
  // Torn down while its display waits on the actor: the display ends with it.
  BTLresetQueue();
  ASSERT_EQ(BTLexecuteAction(), 0);
  BTLstartDisplays();
  w = ACTwalkBegin(BTL_ACTION_LIST);
  t = static_cast<ActTask*>(ACTwalkNext(w));
  ACTwalkEnd(w);
  ASSERT_NE(t, nullptr);
  BTLdisplayTask(t);
  ASSERT_EQ(BTLdisplayOf(t)->state, 32);
  // State 32 still refers to the actor, so the task must check the slot again on each call and end
  // when it finds it empty.
  btlCombatants[0] = nullptr;
  BTLdisplayTask(t);
  EXPECT_FALSE(ACTisLive(t));
}

TEST_F(Turn, DirectorViewCodes) {
  put(0);
  put(4);
  BTLstart();
  ActTask* dt = BTLdirector();
  ASSERT_NE(dt, nullptr);
  BtlDirector* d = BTLdirectorOf(dt);
  struct Case {
    // In these rows the low digit is added to the start of a group. Codes 0x1n and 0x2n use groups
    // at 0 and 12, 0x3n and 0x4n groups at 30 and 33, and each pair trades places for an enemy:
    // 0x31 gives 31 for the party but 34 for slot 4. Code 0x5n starts at 36. The last three codes
    // name no row.
    int slot, code, row;
  } cases[] = {{0, 0x10, 0}, {4, 0x12, 14}, {0, 0x21, 13}, {0, 0x30, 30}, {4, 0x31, 34},
               {0, 0x42, 35}, {4, 0x40, 30}, {0, 0x51, 37}, {0, 0x13, -1}, {0, 0x60, -1}, {0, 0, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    BTLresetQueue();
    SkillDef* s = CRPskill(btlCombatants[c.slot]->kind, 1);
    ASSERT_NE(s, nullptr);
    // Writes into the shared skill record itself, so the code stays there until the next case
    // replaces it.
    s->view = uint8_t(c.code);
    BTLregisterAction(c.slot, 1, 0);
    BTLaddResult(ActionResult{0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    BTLcommitAction();
    // Without this a pose left from the case before could satisfy the checks even if the director
    // wrote nothing.
    std::memset(d->pose, 0, sizeof d->pose);
    d->saved = 0;
    d->actor = uint8_t(c.slot);
    d->state = 130;
    BTLdirectorTask(dt);
    if (c.row < 0) {
      // A code without a row sends the director straight back to idle, without a camera move.
      EXPECT_EQ(d->state, 0);
      continue;
    }
    EXPECT_EQ(d->state, 16);
    const BtlCameraRow& r = btlCameraRows[c.row];
    EXPECT_EQ(d->pose[0], r.x);
    EXPECT_EQ(d->pose[1], r.y);
    EXPECT_EQ(d->pose[4], r.a2);
    EXPECT_EQ(d->pose[6], r.distance);
  }
  // The table's corners.
  EXPECT_FLOAT_EQ(btlCameraRows[0].x, -1.3333f);
  EXPECT_FLOAT_EQ(btlCameraRows[0].distance, 14);
  EXPECT_FLOAT_EQ(btlCameraRows[11].a2, 0.4363f);
  EXPECT_FLOAT_EQ(btlCameraRows[38].y, -0.5f);
  EXPECT_FLOAT_EQ(btlCameraRows[38].a2, 0.8727f);
  EXPECT_FLOAT_EQ(btlCameraRows[33].z, 2.6667f);
  // A request: delay, move, hold, return.
  d->request[0] = 2;
  d->request[1] = 1;
  d->state = 131;
  d->row = 36;
  int states[12];
  for (int& s : states) {
    BTLdirectorTask(dt);
    s = d->state;
  }
  EXPECT_EQ(states[0], 16);
  EXPECT_EQ(d->state, 0);
}

TEST_F(Turn, MoraleModesMeterAndDecay) {
  Combatant* l = put(0);
  put(1);
  l->spirit = 100;
  l->command = 50;
  btlCombatants[1]->spirit = 100;
  CorpsBlock* corps = CRPcorps();
  // b = hp * (spirit + level / 2) * 4 / (maxHp + hp * 3) = 100 at full health.
  struct Case {
    // Modes 128 and 129 ask for a switch to mode 0 or 1. The bonus is then set so that the morale
    // does not jump: 128 arrives at 25, the plain value of mode 1, and 129 at 50, the plain value
    // of mode 0. The argument 77 comes back only in the mode 7 row.
    int mode, bonus, morale, modeAfter, bonusAfter;
  } cases[] = {{0, 0, 50, 0, 0},     {0, 1000, 55, 0, 1000}, {1, 0, 25, 1, 0},      {1, -500, 20, 1, -500},
               {128, 0, 25, 0, -7500}, {129, 0, 50, 1, 2500}, {7, 0, 77, 7, 0}};
  for (const Case& c : cases) {
    corps->moraleMode = int16_t(c.mode);
    corps->moraleBonus = int16_t(c.bonus);
    EXPECT_EQ(CRPmorale(77), c.morale) << c.mode;
    EXPECT_EQ(corps->moraleMode, c.modeAfter);
    EXPECT_EQ(corps->moraleBonus, c.bonusAfter);
    EXPECT_EQ(corps->morale, c.morale);
  }
  l->flags = 0x80;
  EXPECT_EQ(CRPmorale(77), 0);
  EXPECT_EQ(corps->moraleMode, 1);
  BTLclearSlots();
  EXPECT_EQ(CRPmorale(77), 0);
  // Colours at the band edges.
  struct Col {
    int v;
    uint32_t c;
  } cols[] = {{0, 0xFF0000}, {50, 0xFFFF00}, {100, 0x00FF00}, {200, 0x0000FF}};
  // Only the colour bytes are compared; the mask drops the top byte.
  for (const Col& c : cols) EXPECT_EQ(BTLmoraleColor(c.v) & 0xFFFFFF, c.c) << c.v;
  // Decay steps.
  l = put(0);
  l->command = 50;
  struct Dec {
    // The step grows with the distance from 0 and is larger on the positive side: 9001 loses 64,
    // 9000 loses 44, 5000 loses 28 and 1000 loses 16, while -9001 gains 20 and -2 gains 4. Values
    // from -1 to 1 rest, and a step may cross zero, as -2 + 4 = 2 shows.
    int from, to;
  } decs[] = {{9001, 8937}, {9000, 8956}, {5000, 4972}, {1000, 984}, {1, 1}, {0, 0},
              {-1, -1},     {-2, 2}, {-1001, -993}, {-5001, -4989}, {-9001, -8981}};
  for (const Dec& c : decs) {
    corps->moraleMode = 0;
    corps->moraleBonus = int16_t(c.from);
    // No button may be down here, or the tick would also switch the mode and change the bonus.
    gsqPadPressed = 0;
    BTLmoraleTick();
    EXPECT_EQ(corps->moraleBonus, c.to) << c.from;
  }
  // A switch request and the meter.
  gsqPadPressed = 0x400;
  corps->moraleMode = 0;
  corps->moraleBonus = 0;
  BTLmoraleTick();
  EXPECT_EQ(corps->moraleMode, 1);  // 129 asked, then switched by its rule
  gsqPadPressed = 0;
  EXPECT_EQ(wndGauges[46].ch[0].mode, 3u);
  EXPECT_EQ(wndGauges[46].ch[1].target, corps->morale);
  EXPECT_EQ(wndGauges[46].empty[2], BTLmoraleColor(corps->morale));
}

TEST_F(Turn, EncounterRoll) {
  btlEncounterBase = 5000;
  btlEncounterCount = 0;
  // A roll below the base of 5000 is an encounter; any other raises the count, so the expectation
  // follows the predicted draw. With a base of 0 no roll can be below it, and the count must rise
  // whatever is drawn.
  uint32_t r = draws({10000})[0];
  EXPECT_EQ(BTLencounterRoll(), r);
  EXPECT_EQ(btlEncounterCount, r >= 5000 ? 1u : 0u);
  btlEncounterBase = 0;
  BTLencounterRoll();
  EXPECT_EQ(btlEncounterCount, r >= 5000 ? 2u : 1u);
}

}  // namespace
