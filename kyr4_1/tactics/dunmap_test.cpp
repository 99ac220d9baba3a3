// The map group: event pairs, map loading, the trigger table and its check, the
// counter, the trigger value and direction, and the words without a handler.
#include "kyr4_1/tactics/dunmap.h"

#include "kyr4_1/tactics/crpmgmt.h"
#include "kyr4_1/tactics/dunmaptesting.h"
#include "kyr4_1/tactics/dunwalktesting.h"

using namespace kyr::dun;
using namespace kyr::tac;

namespace {

// A step trigger between (1,1,0) and (2,1,0), a stand trigger on (2,1,0) armed while
// variable 6 is 0, a second stand trigger there, and the end record.
const char kTable[] =
    "label table\n"
    ".w16 1 1 0 2 1 0\n.w32 5\n.addr setup1\n.addr ev1\n.w32 11\n.w16 0 0\n"
    ".w16 2 1 0 2 1 0\n.w32 6 0\n.addr ev2\n.w32 22\n.w16 1 0\n"
    ".w16 2 1 0 2 1 0\n.w32 0\n.addr setup3\n.addr ev3\n.w32 33\n.w16 0 0\n"
    ".w32 0 0 0 0 0 0 0 0\n"
    "label setup1\nop 0x11 0 101\nop 0x10 21\n"
    "label setup3\nop 0x11 0 103\nop 0x11 2 44\nop 0x1B 37\nop 0x10 21\n"
    "label ev1\nop 0x11 0 1\nop 0x11 1\n"
    "label ev2\nop 0x11 0 2\nop 0x11 1\n"
    "label ev3\nop 0x11 0 3\nop 0x11 1\n";

struct MapGroupTest : MapScriptTest {
  ActTask* run(const std::string& body) {
    // The table first, so that it stays where it is whatever the body.
    ActTask* t = script(std::string("entry s\n") + kTable + "label s\n" + body + "\nlabel after\nop 0x11 1\n");
    GSQrun(t);
    return t;
  }
};

TEST_F(MapGroupTest, StepAndStandTriggersFireOncePerStepBothWays) {
  run("");
  uint32_t table = at("table");
  struct Case {
    int cell[3], next[3];
    int var6;
    const char* fires;  // label, or "" for none
  } cases[] = {
      {{1, 1, 0}, {1, 1, 0}, 0, ""},     // standing on A: nothing
      {{1, 1, 0}, {2, 1, 0}, 0, "ev1"},  // a step from A to B begins
      {{1, 1, 0}, {2, 1, 0}, 0, ""},     // the same step is not seen again
      {{2, 1, 0}, {2, 1, 0}, 0, "ev2"},  // arrived: the stand trigger
      {{2, 1, 0}, {2, 1, 0}, 0, ""},     // standing on: once
      {{2, 1, 0}, {1, 1, 0}, 0, "ev1"},  // from B back to A
      {{1, 1, 0}, {1, 1, 0}, 0, ""},
      {{1, 1, 0}, {2, 1, 0}, 1, "ev1"},
      {{2, 1, 0}, {2, 1, 0}, 1, "ev3"},  // the once trigger passed over, the next taken
  };
  for (const Case& c : cases) {
    walkerStep(c.cell[0], c.cell[1], c.cell[2], c.next[0], c.next[1], c.next[2]);
    GSQsetVar(6, c.var6);
    uint32_t want = *c.fires ? at(c.fires) : 0;
    EXPECT_EQ(DUNcheckTriggers(table), want) << c.cell[0] << "->" << c.next[0] << " " << c.fires;
    if (want) {
      EXPECT_EQ(DUNcurrentTrigger()->event, want);
    }
  }
  EXPECT_EQ(DUNtriggerIndex(), 2);
  // Without a current walker nothing fires and nothing is remembered.
  dunCurrentWalkerNo = -1;
  EXPECT_EQ(DUNcheckTriggers(table), 0u);
  // The walking code's sync: mode 1 takes both cells, mode 0 first stops the step.
  walkerStep(3, 2, 0, 3, 1, 0);
  DUNsyncCell(1);
  EXPECT_EQ(dunLastStand[1], 2);
  EXPECT_EQ(dunLastStep[1], 1);
  DUNsyncCell(0);
  EXPECT_EQ(dunWalkers[0].next[1], 2);
  EXPECT_EQ(dunLastStep[1], 2);
}

TEST_F(MapGroupTest, CheckContinuesAtTheEventOrSkips) {
  walkerStep(1, 1, 0, 2, 1, 0);
  ActTask* t = run("op 0x1B 3 1\n.addr table");
  EXPECT_EQ(crpMarks, std::vector<int>{1});
  EXPECT_EQ(dunTriggerTable, at("table"));
  crpMarks.clear();
  t = run("op 0x1B 3 1\n.addr table");
  EXPECT_TRUE(crpMarks.empty());
  EXPECT_EQ(t->ip, at("after") + 4);
}

TEST_F(MapGroupTest, SetUpRunsEachSetUpScriptAsTheCurrentTrigger) {
  placeMap();
  ASSERT_TRUE(DUNaddMarker(3, 1, 0, DIR_E, 1, 0, 0, 0));
  dunEventCounter = 9;
  dunMoveWords[3] = 5;
  ActTask* t = run("op 0x11 2 5\nop 0x1B 3 0\n.addr table\nop 0x1B 38");
  EXPECT_EQ(crpMarks, (std::vector<int>{101, 103}));
  EXPECT_EQ(dunMarkerCount, 0);
  EXPECT_EQ(dunEventCounter, 0);
  EXPECT_EQ(dunMoveWords[3], 0);
  // Set-up 3 wrote its value as the current trigger; afterwards none is current again.
  EXPECT_EQ(DUNtriggerAt(at("table") + 64)->value, 44);
  EXPECT_EQ(DUNcurrentTrigger(), nullptr);
  EXPECT_EQ(t->result, 44);
  EXPECT_EQ(dunTriggerTable, at("table"));
  // Mode 2 sets the current table up again (4 bytes).
  crpMarks.clear();
  t = run("op 0x1B 3 2\nop 0x11 0 7");
  EXPECT_EQ(crpMarks, (std::vector<int>{101, 103, 7}));
}

TEST_F(MapGroupTest, ValueDirectionAndCounter) {
  run("");
  dunTriggerTable = at("table");
  dunTrigger = at("table");
  ActTask* t = run("op 0x1B 38\nop 0x11 0 0\nop 0x1B 39");
  EXPECT_EQ(t->result, 8);  // from (1,1,0) to (2,1,0): east
  t = run("op 0x11 2 77\nop 0x1B 37\nop 0x1B 38");
  EXPECT_EQ(DUNcurrentTrigger()->value, 77);
  EXPECT_EQ(t->result, 77);
  t = run("op 0x1B 40 0\nop 0x1B 40 1\nop 0x1B 40 1\nop 0x1B 40 2\nop 0x1B 40 1\nop 0x1B 40 3");
  EXPECT_EQ(t->result, 2);
  struct Dir {
    int16_t a[2], b[2];
    int want;
  } dirs[] = {{{5, 5}, {5, 4}, 1}, {{5, 5}, {4, 5}, 2}, {{5, 5}, {5, 6}, 4}, {{5, 5}, {6, 5}, 8}, {{5, 5}, {5, 5}, 0}};
  for (const Dir& d : dirs) {
    TriggerRecord r{};
    r.a[0] = d.a[0], r.a[1] = d.a[1], r.b[0] = d.b[0], r.b[1] = d.b[1];
    EXPECT_EQ(DUNtriggerDirection(&r), d.want);
  }
}

TEST_F(MapGroupTest, EventPairsRunLeaveThenEnter) {
  const char* pairs =
      "label p1\n.addr enter1\n.addr leave1\nlabel p2\n.w32 0\n.addr leave2\n"
      "label enter1\nop 0x11 0 1\nop 0x10 21\nlabel leave1\nop 0x11 0 2\nop 0x10 21\n"
      "label leave2\nop 0x11 0 3\nop 0x10 21\n";
  dunGoalState = 5;
  ActTask* t = script(std::string("entry s\nlabel s\nop 0x1B 1\n.addr p1\nop 0x1B 1\n.addr p2\n"
                                  "op 0x1B 1\n.w32 0\nop 0x1B 1\n.addr p1\nop 0x1B 0\nop 0x1B 1\n.addr p2\n"
                                  "op 0x11 1\n") + pairs);
  GSQrun(t);
  EXPECT_EQ(crpMarks, (std::vector<int>{1, 2, 3, 1}));
  EXPECT_EQ(dunEventPair, at("p2"));
  EXPECT_EQ(dunGoalState, 0);
}

TEST_F(MapGroupTest, NewMapPlacesTheSquadAndClearsTheExpedition) {
  placeMap();
  Squad* q = squad(1);
  crpHaul[5] = 3;
  crpLossTally[7] = 2;
  for (int v : {79, 80, 103, 104, 184, 211, 232, 235, 236}) GSQsetVar(uint32_t(v), 1);
  dunRoomState[1] = 3;
  ActTask* t = run("op 0x1B 2 0");
  EXPECT_EQ(q->position[0], 1);
  EXPECT_EQ(q->position[1], 1);
  EXPECT_EQ(q->position[2], 0);
  EXPECT_EQ(q->reserved34[0], 4);
  EXPECT_EQ(crpHaul[5], 0);
  EXPECT_EQ(crpLossTally[7], 0);
  EXPECT_EQ(dunRoomState[1], 0);
  for (int v : {80, 103, 184, 211, 232, 235}) EXPECT_EQ(GSQgetVar(uint32_t(v)), 0) << v;
  for (int v : {79, 104, 236}) EXPECT_EQ(GSQgetVar(uint32_t(v)), 1) << v;
  EXPECT_EQ(t->ip, at("after") + 4);
  run("op 0x1B 2 3");
  run("op 0x1B 2 9");
}

TEST_F(MapGroupTest, WordsWithoutAHandlerAreSteppedOverAndEndTheTurn) {
  struct Case {
    const char* op;
    int length;  // of a defined word; 0: the bad-word path
  } cases[] = {{"op 0x1B 4", 0},  {"op 0x1B 15", 0},    {"op 0x1B 22", 0},  {"op 0x1B 31", 0},
               {"op 0x1B 3 3", 0}, {"op 0x1B 40 4", 0}, {"op 0x1B 48 4", 0}, {"op 0x1B 49", 0},
               {"op 0x1B 16", 8}, {"op 0x1B 18", 4},    {"op 0x1B 21", 8},  {"op 0x1B 33", 12},
               {"op 0x1B 47", 12}};
  for (const Case& c : cases) {
    std::string body = std::string(c.op) + "\n";
    for (int k = 4; k < c.length; k += 4) body += ".w32 0\n";
    ActTask* t = run(body + "op 0x11 0 9");
    if (c.length) {
      EXPECT_EQ(crpMarks, std::vector<int>{9}) << c.op;
    } else {
      EXPECT_TRUE(crpMarks.empty()) << c.op;
      EXPECT_EQ(t->ip, at("s") + 4) << c.op;
    }
    crpMarks.clear();
  }
}

TEST_F(MapGroupTest, ATableRunningOffTheScriptSpaceEndsThere) {
  walkerStep(1, 1, 0, 2, 1, 0);
  uint32_t end = ovlBankTable[1].committed + ovlBankTable[1].size;
  EXPECT_EQ(DUNcheckTriggers(end - 16), 0u);
  EXPECT_EQ(DUNcheckTriggers(0), 0u);
}

// With the walker's own task: the step trigger fires in the frame its step begins,
// the stand trigger in the frame it arrives.
struct TriggerWalkTest : WalkTest {
  ~TriggerWalkTest() override { DUNresetMapCommands(); }
};

TEST_F(TriggerWalkTest, TriggersFollowTheWalkersFrames) {
  task("entry s\nlabel s\nop 0x11 1\nlabel table\n"
       ".w16 0 0 0 1 0 0\n.w32 0 0\n.addr ev\n.w32 0 0\n"
       ".w16 1 0 0 1 0 0\n.w32 0 0\n.addr ev\n.w32 0 0\n"
       ".w32 0 0 0 0 0 0 0 0\nlabel ev\nop 0x11 1\n");
  uint32_t table = at("table");
  DUNinstallMapGroup();
  Walker* w = party(0, 0, 0);
  ASSERT_TRUE(w);
  DUNsyncCell(0);
  EXPECT_EQ(DUNcheckTriggers(table), 0u);
  DUNwalkState(w) |= WS_STEP_E;
  std::vector<std::pair<int, int>> fired;
  for (int f = 1; f <= 12; f++) {
    frame();
    if (DUNcheckTriggers(table)) fired.emplace_back(f, DUNtriggerIndex());
  }
  EXPECT_EQ(fired, (std::vector<std::pair<int, int>>{{1, 0}, {9, 1}}));
  EXPECT_EQ(w->cell[0], 1);
}

}  // namespace
