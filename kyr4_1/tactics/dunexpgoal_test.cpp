// The automatic walk: the goal machine through its states with a fixed seed, the steps
// it requests and the encounter rolls, the pad mode, and the re-plans of modes 1-3.
#include "kyr4_1/tactics/dunexpgoal.h"

#include <vector>

#include "engine/mth.h"
#include "kyr4_1/tactics/btlturn.h"
#include "kyr4_1/tactics/dunmaptesting.h"
#include "kyr4_1/tactics/dunwalktesting.h"

using namespace kyr::dun;
using namespace kyr::tac;

namespace {

struct GoalTest : MapScriptTest {
  Squad* q = nullptr;
  GoalTest() {
    placeMap();
    q = squad(1);
    explore(1);
    dunAutoWalk = 1;
  }
  // A seed whose first MTHrand(110) draw lies on the side asked for.
  static uint32_t seedWithDraw(bool below, int limit) {
    for (uint32_t s = 1;; s++) {
      mthSeed = s;
      int t = int(MTHrand(110));
      if ((t < limit) == below) return s;
    }
  }
  // Performs the requested step by hand (the walker's own task is not run here).
  void perform(int dirs) {
    Walker& w = dunWalkers[0];
    int block = DUNfindCell(nullptr, nullptr, nullptr, w.cell[0], w.cell[1], w.cell[2]);
    ASSERT_TRUE(DUNstep(block, &w.cell[0], &w.cell[1], &w.cell[2], dirs & -dirs, nullptr));
    std::memcpy(w.next, w.cell, sizeof w.next);
    DUNwalkState(&w) &= ~0xF0000u;
  }
};

TEST_F(GoalTest, FlagOffOrNoWalkerRequestsNothing) {
  walker(0, 0, 0);
  dunAutoWalk = 0;
  uint32_t rolls = btlEncounterCount, seed = mthSeed;
  int dirs = -1;
  EXPECT_EQ(DUNautoStep(&dirs), AUTO_NO_STEP);
  EXPECT_EQ(dirs, 0);
  EXPECT_EQ(mthSeed, seed);  // no encounter roll, no draw
  EXPECT_EQ(btlEncounterCount, rolls);
  dunAutoWalk = 1;
  dunCurrentWalkerNo = -1;
  EXPECT_EQ(DUNautoStep(&dirs), AUTO_NO_STEP);
}

TEST_F(GoalTest, AMarkerOfValueZeroIsWalkedToAndTheClassDrawnAgain) {
  walker(0, 0, 0);
  q->policy = 100;
  ASSERT_TRUE(DUNaddMarker(2, 0, 0, LINK_NOT_PASSED | DIR_E, 1, 0, 0, 0));  // value 0
  mthSeed = seedWithDraw(true, 106);
  int dirs = 0;
  ASSERT_EQ(DUNautoStep(&dirs), AUTO_STEPPED);
  EXPECT_EQ(dirs, DIR_E);
  EXPECT_EQ(dunGoalClass, 193);
  EXPECT_EQ(dunGoalState, 193);
  EXPECT_EQ(dunSavedState, 193);
  EXPECT_EQ(DUNwalkState(&dunWalkers[0]) & 0xF0000u, 0x80000u);
  perform(dirs);
  ASSERT_EQ(DUNautoStep(&dirs), AUTO_STEPPED);
  EXPECT_EQ(dirs, DIR_E);
  perform(dirs);
  // On the marker's cell the route ends: its direction, and the goal settles (policy
  // 100 against a draw below 106: class 193 again, searched at the next step).
  mthSeed = seedWithDraw(true, 105);
  ASSERT_EQ(DUNautoStep(&dirs), AUTO_STEPPED);
  EXPECT_EQ(dirs, DIR_E);
  EXPECT_EQ(dunGoalState, 1);
  EXPECT_EQ(dunSavedState, 193);
  // A draw above p + 5 ends the class: state and class 0.
  dunGoalState = 193, dunGoalClass = 193;
  ASSERT_GT(DUNsearchRoute(0xC1, 0, 0, 0, 2, 0, 0, 0xFFFF, 8), 0);
  DUNstartRoute(dunResults[0]);
  q->policy = 0;
  mthSeed = seedWithDraw(false, 5);
  ASSERT_EQ(DUNautoStep(&dirs), AUTO_STEPPED);
  EXPECT_EQ(dirs, DIR_E);
  EXPECT_EQ(dunGoalState, 0);
  EXPECT_EQ(dunGoalClass, 0);
}

TEST_F(GoalTest, TheMachineFallsThroughItsStatesToAnUnexploredRoomThenToNoRoute) {
  walker(1, 1, 0);
  q->policy = 100;
  mthSeed = seedWithDraw(true, 106);
  int dirs = 0;
  // 193 and 194 find no marker; 196 finds block 2, not explored yet.
  ASSERT_EQ(DUNautoStep(&dirs), AUTO_STEPPED);
  EXPECT_EQ(dunGoalClass, 193);
  EXPECT_EQ(dunGoalState, 196);
  EXPECT_EQ(dunSavedState, 196);
  EXPECT_EQ(dunGoalLink.targetBlock, 2);
  int guard = 0;
  while (dunGoalState != 1 && guard++ < 10) {
    perform(dirs);
    ASSERT_EQ(DUNautoStep(&dirs), AUTO_STEPPED);
  }
  EXPECT_EQ(dunWalkers[0].cell[0], 3);  // on the link cell, its direction requested
  EXPECT_EQ(dirs, DIR_E);
  perform(dirs);
  EXPECT_EQ(dunWalkers[0].cell[0], 10);
  explore(2);
  // Nothing is left: 193, 194, 196, 129, 130, 132, 195, 131, 132, ... for 16 steps.
  EXPECT_EQ(DUNautoStep(&dirs), AUTO_NO_ROUTE);
  EXPECT_EQ(dirs, 0);
  // A goal of class 196 with no room left (and a class that is not 193-195) falls
  // back to state 0 and draws a class anew.
  dunGoalState = 1, dunSavedState = 196;
  uint32_t s = mthSeed;
  EXPECT_EQ(DUNautoStep(&dirs), AUTO_NO_ROUTE);
  EXPECT_NE(mthSeed, s);
  EXPECT_TRUE(dunGoalClass == 193 || dunGoalClass == 195) << int(dunGoalClass);
}

TEST_F(GoalTest, HighValueMarkersForALowPolicy) {
  walker(0, 0, 0);
  q->policy = 0;
  ASSERT_TRUE(DUNaddMarker(0, 2, 0, LINK_NOT_PASSED | DIR_S, 1, 0, 5, 0));   // value 5
  ASSERT_TRUE(DUNaddMarker(2, 2, 0, LINK_NOT_PASSED | DIR_S, 1, 0, 20, 0));  // value 20
  mthSeed = seedWithDraw(false, 5);
  int dirs = 0;
  ASSERT_EQ(DUNautoStep(&dirs), AUTO_STEPPED);
  EXPECT_EQ(dunGoalClass, 195);
  EXPECT_EQ(dunGoalState, 195);
  EXPECT_EQ(dunGoalLink.x, 2);
  EXPECT_EQ(dunGoalLink.y, 2);
}

TEST_F(GoalTest, PadModeTakesTheHeldDirections) {
  walker(1, 1, 0);
  kyr::TACoptions()[62] = 1;
  dunWalkLastBlock = 1;
  gsqPadHeld = 0x04 | 0x02;  // north and east
  uint32_t rolls = btlEncounterCount;
  uint32_t seed = mthSeed;
  int dirs = 0;
  EXPECT_EQ(DUNautoStep(&dirs), AUTO_STEPPED);
  EXPECT_EQ(dirs, DIR_N | DIR_E);
  EXPECT_EQ(dunWalkLastBlock, 0);
  EXPECT_NE(mthSeed, seed);  // the encounter roll
  (void)rolls;
  gsqPadHeld = 0;
  EXPECT_EQ(DUNautoStep(&dirs), AUTO_NO_STEP);
  kyr::TACoptions()[62] = 0;
}

TEST_F(GoalTest, TheInstructionContinuesByResult) {
  walker(1, 1, 0);
  explore(2);
  const char* src = "entry s\nlabel s\nop 0x1C 2\n.addr none\n.addr noroute\nop 0x11 1\n"
                    "label none\nop 0x11 1\nlabel noroute\nop 0x11 1\n";
  ActTask* t = script(src);
  GSQrun(t);
  EXPECT_EQ(t->ip, at("noroute") + 4);
  dunAutoWalk = 0;
  t = script(src);
  GSQrun(t);
  EXPECT_EQ(t->ip, at("none") + 4);
  // A failed machine leaves its state: the next steps read the old route's end (no
  // step) until the walk is reset.
  dunAutoWalk = 1;
  t = script(src);
  GSQrun(t);
  EXPECT_EQ(t->ip, at("none") + 4);
  DUNresetMove();
  q->policy = 100;
  mthSeed = seedWithDraw(true, 106);
  ASSERT_TRUE(DUNaddMarker(0, 0, 0, LINK_NOT_PASSED | DIR_S, 1, 0, 0, 0));
  t = script(src);
  GSQrun(t);
  EXPECT_EQ(t->ip, at("s") + 16);
}

TEST_F(GoalTest, ReplanModes) {
  MapBlock* b1 = DUNblock(1);
  MapBlock* b2 = DUNblock(2);
  int n1 = 0, n2 = 0;
  MapLink* east = DUNlinks(b1, &n1);  // (3,1) east into block 2
  MapLink* west = DUNlinks(b2, &n2);  // (10,0) west back
  ASSERT_TRUE(east && west);
  // Mode 1: the link on the trigger's cell A becomes the avoided link.
  script("entry s\nlabel s\nop 0x11 1\nlabel trig\n.w16 3 1 0 2 1 0\n.w32 0 0 1 0 0\n.w32 0 0 0 0 0 0 0 0\n");
  dunTriggerTable = dunTrigger = at("trig");
  walker(0, 0, 0);
  dunGoalState = 193;
  DUNreplan(1);
  EXPECT_EQ(dunAvoidLink, east);
  EXPECT_EQ(dunGoalState, 0);
  // Mode 2 with a chosen route toward block 2's link: searched again from where the
  // walker stands now and taken, the state back to the saved one.
  dunAvoidLink = nullptr;
  ASSERT_GT(DUNsearchRoute(0xC2, 0, 0, 0, 0, 0, 0, 0xFFFF, 8), 0);
  int r = dunResults[0];
  dunChosenRoute = r, dunChosenBlock = dunNodes[r].block, dunGoalLink = *dunNodes[r].link;
  dunSavedState = 196;
  DUNsearchRoute(0x80, 0, 0, 0, 0, 0, 0, 0xFFFF, 1);  // a later search overwrote the nodes
  walker(1, 2, 0);
  dunTrigger = 0;
  DUNreplan(2);
  EXPECT_EQ(dunGoalState, 196);
  int x = 1, y = 2, z = 0, steps = 0, d;
  while ((d = DUNnextStep()) && !(d & 0x80) && steps++ < 10) DUNstep(1, &x, &y, &z, d, nullptr);
  EXPECT_EQ(x, 3);
  EXPECT_EQ(y, 1);
  EXPECT_EQ(d, DIR_E | 0x80);
  // The same with the goal's cell as the trigger's cell A: search again next time.
  dunTrigger = at("trig");
  DUNreplan(2);
  EXPECT_EQ(dunGoalState, 1);
  // Mode 3 on a link cell: the way out through that link is taken as the route...
  walker(3, 1, 0);
  dunWalkLastBlock = 0, dunWalkLastLink = nullptr;
  dunSavedState = 193;
  DUNreplan(3);
  EXPECT_EQ(dunGoalState, 193);
  EXPECT_EQ(dunChosenBlock, 1);
  EXPECT_EQ(dunAvoidLink, nullptr);
  // ... unless it leads back onto the link the party came through: then it is avoided.
  dunWalkLastBlock = 2, dunWalkLastLink = west;
  dunWalkPrevCell[0] = dunWalkPrevCell[1] = -1;
  DUNreplan(3);
  EXPECT_EQ(dunAvoidLink, east);
}

// With the walker's own task: the automatic steps take the party through the door into
// the room not explored yet, which the walker then marks explored.
struct AutoWalkTest : WalkTest {
  ~AutoWalkTest() override { DUNresetAutoWalk(); }
};

TEST_F(AutoWalkTest, TheWalkerFollowsTheRequestedStepsIntoANewRoom) {
  CRPsquad(0)->policy = 100;
  Walker* w = party(1, 0, 0);
  ASSERT_TRUE(w);
  ASSERT_TRUE(DUNroomExplored(1));
  ASSERT_FALSE(DUNroomExplored(2));
  dunAutoWalk = 1;
  mthSeed = 3;
  int steps = 0;
  for (int f = 0; f < 80 && w->room == 1; f++) {
    int dirs;
    if (DUNwalkerStanding(w) && DUNautoStep(&dirs) == AUTO_STEPPED) steps++;
    frame();
  }
  EXPECT_NE(w->room, 1);
  EXPECT_TRUE(DUNroomExplored(w->room));
  EXPECT_GE(steps, 1);
  EXPECT_EQ(dunAutoWalk, 1);  // given back after each step
}

}  // namespace
