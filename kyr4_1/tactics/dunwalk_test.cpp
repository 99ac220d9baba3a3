/*
 * Drives the walkers frame by frame on a small test map and checks their cells, state word, sprite
 * record, camera and markers. A test usually places the current walker with party(), asks for a
 * step or runs a short map instruction 10 script, advances with frame() and then reads the walker
 * and the map's globals. Scripts report through walkMarks: op 0x11 0 n appends n, so the marks
 * show which script ran and in what order. The walker's own state scripts mark their state low
 * byte, which lets a test tell a restarted script from one that carried on. Slots, the current
 * walker number and the view are shared globals, so the order of calls inside a test matters.
 */
#include "kyr4_1/tactics/dunwalk.h"

#include <algorithm>
#include <cmath>

#include "kyr4_1/display/mdldraw.h"
#include "kyr4_1/display/rdrpass.h"
#include "kyr4_1/tactics/crp.h"
#include "kyr4_1/tactics/dunset.h"
#include "kyr4_1/tactics/dunwalktesting.h"

namespace kyr::dun {
namespace {

// Map measures: a cell is 0.16 wide and a height unit is 0.02. Display positions are ten times
// larger, so cell 1 is drawn at x = 1.6.
constexpr float kCell = 0.16f, kUnit = 0.02f;

using WalkerTest = WalkTest;

TEST_F(WalkerTest, SetUpStandsRevealsAndMarks) {
  Walker* w = party(0, 0, 0);
  ASSERT_TRUE(w);
  EXPECT_EQ(walkMarks.front(), 100);  // the start script ran at once
  EXPECT_EQ(DUNwalkPhase(w), WALK_STAND);
  EXPECT_EQ(w->next[0], 0);
  EXPECT_EQ(w->room, 1);
  EXPECT_EQ(w->exits, DIR_E | DIR_S);
  EXPECT_EQ(dunRoomState[1], 3);
  EXPECT_EQ(dunRoomState[4], 3);  // reached through a plain link
  EXPECT_EQ(dunRoomState[2], 0);  // behind the door
  EXPECT_EQ(GSQgetVar(46), 5);
  EXPECT_TRUE(DUNroomExplored(1));
  EXPECT_EQ(dunAutomap.update, 1);
  uint32_t s = DUNwalkState(w);
  // The mask 0xFC drops the two quadrant bits, which depend on the view's yaw and the facing, and
  // leaves only the state group of the low byte.
  EXPECT_EQ(s & 0xFC, WS_STANDING);
  EXPECT_TRUE(s & WS_STARTED);
  EXPECT_FALSE(s & WS_CHANGED);
  EXPECT_TRUE(w->task->flags & ACT_EVENT);
  EXPECT_EQ(walkMarks.back(), int(s & 0xFF));  // the standing script of its quadrant
  int32_t c[3], n[3];
  ASSERT_TRUE(DUNpartyCells(c, n));
  EXPECT_EQ(dunPartyCell[0], 0);
  EXPECT_EQ(tac::CRPcurrentSquad()->position[1], 0);
}

// The phase word is the direction's base plus the frame number, so an east step runs from 129 to
// 136. Each frame moves the walker 0.16 / 8 = 0.02. After the eighth frame the position is already
// that of the new cell, but cell still holds the old one; the ninth frame commits it and returns
// to WALK_STAND.
TEST_F(WalkerTest, StepTakesEightFramesAndHoldsTheAutoWalk) {
  Walker* w = party(0, 0, 0);
  ASSERT_TRUE(w);
  dunWalkView.spriteSize = 1;  // as the turn task's set-up leaves it
  dunAutoWalk = 1;
  ASSERT_TRUE(DUNrequestStep(DIR_E));
  for (int k = 0; k < 8; k++) {
    frame();
    EXPECT_EQ(DUNwalkPhase(w), WALK_PHASE_E + k + 1);
    EXPECT_EQ(w->cell[0], 0);
    EXPECT_EQ(w->next[0], 1);
    EXPECT_EQ(dunAutoWalk, 0);
    EXPECT_NEAR(w->pos[0], kCell * float(k + 1) / 8, 1e-5);
    EXPECT_TRUE(DUNwalkState(w) & WS_MOVING);
    int32_t c[3], n[3];
    DUNpartyCells(c, n);
    EXPECT_EQ(n[0] - c[0], 1);  // the trigger check sees the step while it runs
  }
  EXPECT_EQ(walkMarks.back(), int(WS_STEPPING | (DUNwalkState(w) & 3)));
  frame();
  EXPECT_EQ(DUNwalkPhase(w), WALK_STAND);
  EXPECT_EQ(w->cell[0], 1);
  EXPECT_EQ(w->next[0], 1);
  // The arrival side is the opposite of the step: moving east enters the new cell from its west.
  EXPECT_EQ(w->arrival, DIR_W);
  EXPECT_EQ(w->exits, DIR_W | DIR_E | DIR_S);
  EXPECT_EQ(dunAutoWalk, 1);
  EXPECT_FLOAT_EQ(w->pos[0], kCell);
  EXPECT_FALSE(DUNwalkState(w) & WS_MOVING);
  // On the frame that ends the step the low byte is the arrived state, not yet the standing one,
  // so the arrival script gets its run first.
  EXPECT_EQ(DUNwalkState(w) & 0xFC, WS_ARRIVED);
  EXPECT_EQ(walkMarks.back(), int(WS_ARRIVED | (DUNwalkState(w) & 3)));
  // The display position: map position x 10, back from the camera by half the size.
  const rdr::RenderRecord& r = *rdr::RDRtaskRecord(w->task);
  EXPECT_NEAR(r.pos[0], kCell * 10, 1e-5);
  EXPECT_NEAR(r.pos[1], 0.25f, 1e-5);
  EXPECT_NEAR(r.pos[2], -0.5f, 1e-5);
  EXPECT_EQ(r.flags, kWalkerDisplayFlags);
}

TEST_F(WalkerTest, TheStepsEndRunsTheEventScriptInTheEventContext) {
  Walker* w = party(0, 0, 0);
  ASSERT_TRUE(w);
  // The walker's main context points at a script that marks 55: only the event
  // script, swapped in, may run at the step's end.
  ActTask* s = task("entry main\nlabel main\nop 0x11 0 55\nop 0x11 1\n");
  uint32_t mainIp = s->ip;
  ACTdelete(s);
  // The main context gets a recognisable ip and wait. Both must read the same after the step,
  // which proves that the event context was swapped in and then out again without the main one
  // running or counting down.
  w->task->ip = mainIp;
  w->task->wait = 3;
  ASSERT_TRUE(DUNrequestStep(DIR_E));
  walkMarks.clear();
  // Eight frames of movement and one that ends the step and runs the arrival script.
  for (int k = 0; k < 9; k++) frame();
  ASSERT_EQ(w->cell[0], 1);
  EXPECT_EQ(std::count(walkMarks.begin(), walkMarks.end(), 55), 0);
  EXPECT_EQ(w->task->ip, mainIp);
  EXPECT_EQ(w->task->wait, 3);
  EXPECT_NE(w->task->eventIp, mainIp);
}

// Each entry reads "walker when cell,next" in x, taken through DUNpartyCells from inside the hook,
// so it also records which cells the trigger check would see at that moment.
std::vector<std::string> gHookCalls;
void stepHook(int walker, int when) {
  int32_t c[3], n[3];
  DUNpartyCells(c, n);
  gHookCalls.push_back(std::to_string(walker) + " " + std::to_string(when) + " " + std::to_string(c[0]) + "," +
                       std::to_string(n[0]));
}

TEST_F(WalkerTest, StepHookAtBothEndsOfTheCurrentWalkersSteps) {
  EXPECT_FALSE(DUNrequestStep(DIR_E));  // no current walker
  Walker* w = party(0, 0, 0);
  ASSERT_TRUE(w);
  int other = DUNcreateWalker(1);
  ASSERT_GE(other, 0);
  // The cell is written before the walker's first frame, because its set-up works from the cell it
  // finds there.
  DUNwalker(other)->cell[0] = 1;
  frame();  // its set-up
  gHookCalls.clear();
  dunStepHook = stepHook;
  dunAutoWalk = 1;
  DUNrequestStep(DIR_E);
  // DUNrequestStep reaches the current walker alone, so another walker is stepped by setting its
  // state bit directly.
  DUNwalkState(DUNwalker(other)) |= WS_STEP_W;  // another walker's step leaves the flag alone
  frame();
  EXPECT_EQ(dunAutoWalk, 0);
  EXPECT_EQ(dunAutoWalkHold, 1);
  for (int k = 0; k < 8; k++) frame();
  // Two walkers stepped but only walker 0 is reported. At the beginning the cells are 0 and 1; at
  // the end the new cell is already committed, so both are 1.
  EXPECT_EQ(gHookCalls, (std::vector<std::string>{"0 0 0,1", "0 1 1,1"}));
  EXPECT_EQ(dunAutoWalk, 1);
  EXPECT_EQ(DUNwalker(other)->cell[0], 0);
}

TEST_F(WalkerTest, RefusedStepsLeaveItStanding) {
  struct Case {
    int x, direction;
  } cases[] = {{0, DIR_N}, {1, DIR_S}, {2, DIR_N}};  // no exit, no floor there
  for (const Case& c : cases) {
    // Each case needs a fresh walker in a known cell, so those of the case before are ended first.
    DUNcloseWalkers();
    Walker* w = party(c.x, 0, 0);
    ASSERT_TRUE(w);
    DUNrequestStep(c.direction);
    frame();
    EXPECT_EQ(DUNwalkPhase(w), WALK_STAND) << c.direction;
    // A refused step still turns the walker to the direction asked for.
    EXPECT_EQ(w->facing, c.direction);
    EXPECT_EQ(w->cell[0], c.x);
    EXPECT_EQ(DUNwalkState(w) & 0xFC, WS_STANDING);
    // 0xFF0000 covers the four step bits and the four facing bits. They must be used up even on a
    // refusal, or the request would be tried again on later frames.
    EXPECT_EQ(DUNwalkState(w) & 0xFF0000, 0u);
  }
}

TEST_F(WalkerTest, HeightsAndTheLinkTaken) {
  Walker* w = party(2, 0, 0);
  ASSERT_TRUE(w);
  DUNrequestStep(DIR_E);
  frame();
  // The step's target, the block and cell being left and the link taken are all set on the first
  // frame, long before the cell changes. Height is interpolated like x: two units are 0.04, so one
  // frame of eight adds 0.005.
  EXPECT_EQ(w->next[2], 2);
  EXPECT_EQ(dunWalkLastBlock, 1);
  EXPECT_EQ(dunWalkPrevCell[0], 2);
  ASSERT_TRUE(dunWalkLastLink);
  EXPECT_EQ(dunWalkLastLink->targetBlock, 2);
  EXPECT_NEAR(w->pos[1], 2 * kUnit / 8, 1e-6);
}

TEST_F(WalkerTest, DoorsHoldThePartyUntilTheRoomsHaveFaded) {
  Walker* w = party(2, 0, 0, DIR_E);
  ASSERT_TRUE(w);
  DUNrequestStep(DIR_E);
  frame();
  // The low two bits of a room's state carry its fade: here room 1 goes from 2 to 0 as it is left
  // and room 2 from 1 to 3 as it is entered.
  EXPECT_EQ(dunRoomState[1] & 3, 2);
  EXPECT_EQ(dunRoomState[2] & 3, 1);
  // Twenty-one frames have run, far more than a step needs, yet the phase stays at 128 + 8 = 136.
  // The step cannot end while the rooms are still changing, and without the fade task nothing
  // settles them.
  for (int k = 0; k < 20; k++) frame();
  EXPECT_EQ(w->cell[0], 2);  // no fade task yet: held on the threshold
  EXPECT_EQ(DUNwalkPhase(w), WALK_PHASE_E + 8);
  ACTcreate(&DUNfadeRooms, 4);
  // Seven frames of fading are not enough; the eighth settles both rooms and the step ends within
  // that same frame.
  for (int k = 0; k < 7; k++) frame();
  EXPECT_EQ(w->cell[0], 2);
  frame();
  EXPECT_EQ(dunRoomState[1], 0);
  EXPECT_EQ(dunRoomState[2], 3);
  EXPECT_EQ(w->cell[0], 3);
  EXPECT_EQ(w->room, 2);
  EXPECT_EQ(GSQgetVar(46), 7);
  EXPECT_TRUE(DUNroomExplored(2));
}

TEST_F(WalkerTest, InstantLinksMoveAtOnce) {
  Walker* w = party(4, 0, 3, DIR_E);
  ASSERT_TRUE(w);
  EXPECT_EQ(w->room, 2);
  // An instant link skips the eight frames: a single frame commits cell 10, height 0 and room 3,
  // and the position jumps to 10 * 0.16 = 1.6.
  DUNrequestStep(DIR_E);
  frame();
  EXPECT_EQ(DUNwalkPhase(w), WALK_STAND);
  EXPECT_EQ(w->cell[0], 10);
  EXPECT_EQ(w->cell[2], 0);
  EXPECT_EQ(w->room, 3);
  EXPECT_FLOAT_EQ(w->pos[0], 10 * kCell);
}

TEST_F(WalkerTest, TurnsAreEighteenFramesOfFiveDegrees) {
  cam::camSlots[0].base = cam::CameraPose{{1, 2, 3}, {0.5f, 1.0f, 0}, 20};
  run("op 0x1B 10 0\n");
  tac::appPads[0].held = 0x4000;
  frame();
  // The first frame copies camera 0's pose into the view and clears cameraSetup, so this happens
  // once. That same frame also starts the turn and takes its first step, which is why the counter
  // reads 17 and not 18.
  EXPECT_EQ(cam::camSlots[3].base.distance, 20);
  EXPECT_EQ(cam::camSlots[0].dest.angles.y, 1.0f);
  EXPECT_EQ(dunWalkView.distance, 20);
  EXPECT_EQ(dunWalkView.spriteSize, 1.0f);
  EXPECT_EQ(dunWalkView.cameraSetup, 0);
  EXPECT_EQ(dunWalkView.counter, 17);
  tac::appPads[0].held = 0;  // released mid-turn: the turn finishes
  for (int k = 0; k < 20; k++) frame();
  EXPECT_EQ(dunWalkView.counter, 0);
  EXPECT_NEAR(dunWalkView.turn[1], 1.0f + 1.5707963f, 1e-4);
  tac::appPads[0].held = 0xC000;  // both: the other way wins
  // Thirty-six frames are two whole turns of 18 the other way: 1 + 90 degrees less 180 degrees
  // gives 1 - 90 degrees.
  for (int k = 0; k < 36; k++) frame();
  EXPECT_NEAR(dunWalkView.turn[1], 1.0f - 1.5707963f, 1e-4);
  tac::appPads[0].held = 0x4000;
  TACoptions()[66] = 1;  // camera hold: no turning
  for (int k = 0; k < 5; k++) frame();
  EXPECT_NEAR(dunWalkView.turn[1], 1.0f - 1.5707963f, 1e-4);
  EXPECT_EQ(dunWalkView.counter, 0);
}

TEST_F(WalkerTest, ViewTasksLiveFromOpenToClose) {
  // Opening twice must leave one task of each kind, not two.
  run("op 0x1B 10 0\nop 0x1B 10 0\n");
  auto inList = [](int list) {
    int n = 0, w = ACTwalkBegin(list);
    while (ACTwalkNext(w)) n++;
    ACTwalkEnd(w);
    return n;
  };
  EXPECT_EQ(inList(kTurnList), 1);
  EXPECT_EQ(inList(kFollowList), 1);
  ACTdeleteList(kTurnList);  // a map unload ends the turn task
  // The new task may take the place of the one just deleted, so the pointer kept in dunWalkView
  // can lead to a stranger. Closing must go by the task's serial as well and leave this one alive.
  ActTask* other = ACTcreate(&ACTnop, kTurnList);
  run("op 0x1B 10 1\n");
  EXPECT_TRUE(ACTisLive(other));
  EXPECT_EQ(inList(kFollowList), 0);
}

TEST_F(WalkerTest, QuadrantsFollowTheViewAndFacing) {
  Walker* w = party(1, 0, 0);
  ASSERT_TRUE(w);
  dunWalkView.turn[1] = 0.1f;
  struct Case {
    int facing;
    uint32_t quadrant;
  } cases[] = {{DIR_E, 0}, {DIR_N, 1}, {DIR_W, 2}, {DIR_S, 3}};
  for (const Case& c : cases) {
    // The facing bits follow each other in the order north, west, south, east, so shifting
    // WS_FACE_N by 0 to 3 gives 0x100000, 0x200000, 0x400000 and 0x800000.
    uint32_t st = WS_FACE_N << (c.facing == DIR_N ? 0 : c.facing == DIR_W ? 1 : c.facing == DIR_S ? 2 : 3);
    DUNwalkState(w) |= st;
    walkMarks.clear();
    frame();
    EXPECT_EQ(DUNwalkState(w) & 3, c.quadrant) << c.facing;
    EXPECT_EQ(w->facing, c.facing);
    ASSERT_FALSE(walkMarks.empty());
    // A new quadrant chooses another script of the same state: facing west gives quadrant 2, so
    // the script marks 8 + 2 = 10.
    EXPECT_EQ(walkMarks.back(), int(WS_STANDING | c.quadrant));
  }
  // Two facing bits give the angle between them: north and east, 1 + 8 = 9, lie at 45 degrees.
  // With no bit set the result is 270 degrees.
  EXPECT_NEAR(DUNfacingAngle(9), 0.785398f, 1e-5);
  EXPECT_NEAR(DUNfacingAngle(0), 4.712389f, 1e-5);
}

TEST_F(WalkerTest, OtherWalkersFollowTheirRoomsFade) {
  Walker* p = party(0, 0, 0);
  ASSERT_TRUE(p);
  int n = DUNcreateWalker(1);
  Walker* o = DUNwalker(n);
  ASSERT_TRUE(o);
  // Cell 3 at height 2 lies in room 2, so this walker follows that room's fade level while the
  // party stays in room 1.
  o->cell[0] = 3, o->cell[2] = 2;
  struct Case {
    int level;
    bool drawn, blended;
  } cases[] = {{255, true, false}, {0, false, false}, {100, true, true}};
  for (const Case& c : cases) {
    mdl::mdlRoomFade[2] = uint8_t(c.level);
    // The party's own room is faded out completely, to show that the party ignores it.
    mdl::mdlRoomFade[1] = 0;
    frame();
    const rdr::RenderRecord& r = *rdr::RDRtaskRecord(o->task);
    EXPECT_EQ((o->task->flags & 1) != 0, c.drawn) << c.level;
    EXPECT_EQ((r.flags & 0x40000) != 0, c.blended) << c.level;
    if (c.blended) {
      // The level becomes the top byte of the colour: 100 is 0x64.
      EXPECT_EQ(r.color[0], 0x64FFFFFFu);
    }
    // The party itself is always drawn opaque.
    EXPECT_TRUE(p->task->flags & 1);
    EXPECT_EQ(rdr::RDRtaskRecord(p->task)->color[3], 0x00FFFFFFu);
  }
}

TEST_F(WalkerTest, FollowCameraWithAndWithoutHold) {
  cam::camSlots[0].base = cam::CameraPose{{0, 0, 0}, {0.5f, 0, 0}, 12};
  Walker* w = party(1, 0, 0);
  ASSERT_TRUE(w);
  run("op 0x1B 10 0\n");
  frame();
  mtx::Vec3 look{};
  cam::CAMget(0, cam::CAM_BASE, &look, nullptr, nullptr);
  EXPECT_NEAR(look.x, 1.6f, 1e-5);
  cam::CAMget(0, cam::CAM_DEST, &look, nullptr, nullptr);
  EXPECT_NEAR(look.x, 1.6f, 1e-5);
  EXPECT_NEAR(cam::camView.lookAt.x, 1.6f, 1e-5);
  EXPECT_EQ(cam::camView.distance, 12);
  EXPECT_NEAR(lgt::lgtState.point.y, 1.0f, 1e-5);
  TACoptions()[66] = 1;
  DUNrequestStep(DIR_E);
  for (int k = 0; k < 9; k++) frame();
  ASSERT_EQ(w->cell[0], 2);
  cam::CAMget(0, cam::CAM_BASE, &look, nullptr, nullptr);
  // With the hold option set the camera slot still follows the walker, to 2 * 1.6 = 3.2, but the
  // view on screen is not taken from it.
  EXPECT_NEAR(look.x, 3.2f, 1e-5);
  EXPECT_NEAR(cam::camView.lookAt.x, 1.6f, 1e-5);  // the view stays
}

TEST_F(WalkerTest, CreatingAndEndingWalkers) {
  struct Case {
    int index, result;
  } cases[] = {{1, 0}, {0, 1}, {2, -1}, {3, -1}, {9, -1}};  // missing image, past the table
  for (const Case& c : cases) {
    ActTask* t = run("op 0x1B 10 16 " + std::to_string(c.index) + "\n");
    EXPECT_EQ(t->result, c.result) << c.index;
    ACTdelete(t);
  }
  // Slots 0 and 1 are taken by the first two cases, and the failed ones used none, so numbers
  // continue from 2. Several walkers may share one image.
  for (int i = 2; i < kWalkers; i++) ASSERT_EQ(DUNcreateWalker(1), i);
  EXPECT_EQ(DUNcreateWalker(1), -1);  // no free slot
  // Current walker, then its end (leave script) and a number outside 0-15.
  walkMarks.clear();
  // The script makes the walker numbered in result current, ends it and reads the current number
  // back. With 5 that leaves -1, as ending the current walker also clears the choice.
  ActTask* t = task("entry main\nlabel main\nop 0x1B 10 18\nop 0x1B 10 17\nop 0x1B 10 19\nop 0x11 1\n");
  t->result = 5;
  GSQrun(t);
  EXPECT_EQ(walkMarks, std::vector<int>{101});
  EXPECT_FALSE(DUNwalker(5));
  EXPECT_EQ(t->result, -1);
  t->result = 99;
  // Puts the script back to its start for a second run, now with a number that no slot has.
  t->ip = SPCread32(base + 16);
  GSQrun(t);
  EXPECT_EQ(dunCurrentWalkerNo, -1);
  walkMarks.clear();
  run("op 0x1B 10 1\n");
  // Sixteen slots less walker 5, which has already ended.
  EXPECT_EQ(walkMarks.size(), 15u);  // every walker's leave script
  for (int i = 0; i < kWalkers; i++) EXPECT_FALSE(DUNwalker(i));
}

TEST_F(WalkerTest, AWalkerEndingItselfLeavesItsFreedTaskAlone) {
  Walker* w = party(0, 0, 0);
  ASSERT_TRUE(w);
  ActTask* wt = w->task;
  ActTask* s = task("entry main\nlabel main\nop 0x1B 10 17\nop 0x11 0 5\nop 0x11 1\n");
  uint32_t start = s->ip;
  ACTdelete(s);
  walkMarks.clear();
  // The walker's own task runs the script that ends it, so the task is freed while the interpreter
  // is still inside it. The interpreter has to stop there: no mark 5, and no script position
  // written back into the freed task, whose ip stays 0.
  wt->ip = start;
  GSQrun(wt);
  EXPECT_FALSE(DUNwalker(0));
  EXPECT_EQ(walkMarks, std::vector<int>{101});  // its leave script, nothing after
  EXPECT_EQ(wt->ip, 0u);
}

TEST_F(WalkerTest, StateWordOperations) {
  Walker* w = party(0, 0, 0);
  ASSERT_TRUE(w);
  uint32_t q = DUNwalkState(w) & 3;
  // Ops 33 and 34 set and clear state bits, and op 49 jumps when its bits are set: 0x8000000 is
  // not, so the script falls through, and 0x4000 (WS_STARTED) is, so it goes to yes. There op 32
  // replaces the state but keeps the quadrant, and op 48 lets it pass because the walker is not
  // moving.
  ActTask* t = task(
      "entry main\nlabel main\n"
      "op 0x1B 10 33\n.w32 0x40000\n"
      "op 0x1B 10 34\n.w32 0x40000\n"
      "op 0x1B 10 49\n.w32 0x8000000\n.addr no\n"
      "op 0x1B 10 49\n.w32 0x4000\n.addr yes\n"
      "label no\nop 0x11 0 1\nop 0x11 1\n"
      "label yes\nop 0x1B 10 32\n.w32 12\n"
      "op 0x1B 10 48\n.w32 0x1000000\nop 0x11 0 2\nop 0x11 1\n");
  t->result = 0;
  walkMarks.clear();
  GSQrun(t);
  EXPECT_EQ(walkMarks, std::vector<int>{2});
  EXPECT_EQ(DUNwalkState(w) & 0xFF, 12 + q);
  EXPECT_TRUE(DUNwalkState(w) & WS_CHANGED);
  // Op 48 waits while the walker steps.
  DUNwalkState(w) |= WS_MOVING;
  // Skips op 32 and its operand, eight bytes, to start at the waiting op. While it waits, ip stays
  // on that op so that the next run tests the bit again.
  t->ip = at("yes") + 8;
  walkMarks.clear();
  GSQrun(t);
  EXPECT_TRUE(walkMarks.empty());
  EXPECT_EQ(t->ip, at("yes") + 8);
  // Op 32 to state 4: the context is saved, and restored when the state leaves 4-7.
  DUNwalkState(w) &= ~WS_MOVING;
  // Lets the script of state 12 start, so that there is a running event position to save before
  // the change to state 4.
  frame();
  uint32_t before = w->task->eventIp;
  t = run("op 0x1B 10 32\n.w32 4\n");
  EXPECT_EQ(w->savedEvent, before);
  frame();
  EXPECT_EQ(walkMarks.back(), int(4 + q));
  walkMarks.clear();
  // Leaves state 4 for 12 by hand. WS_CHANGED makes the next frame act on it, and the saved
  // position is put back instead of the script starting over, hence no marks.
  DUNwalkState(w) = (DUNwalkState(w) & ~0xFFu) | 12 | q | WS_CHANGED;
  frame();
  EXPECT_EQ(w->task->eventIp, before);  // back to the script it ran before, not restarted
  EXPECT_TRUE(walkMarks.empty());
}

TEST_F(WalkerTest, CellOperationsThroughTheTaskRecord) {
  Walker* w = party(0, 0, 0, DIR_S);
  ASSERT_TRUE(w);
  // The four bytes are offsets into the running task's record, where op 50 stores the walker's
  // cell and facing; x goes to +66 and the facing to +70. Op 51 reads them the other way.
  ActTask* t = run("op 0x1B 10 50 0\n.b8 66 68 0 70\n");
  EXPECT_EQ(SPCread16(ACTaddr(t) + 66), 0);
  EXPECT_EQ(SPCread16(ACTaddr(t) + 70), DIR_S);
  t = task("entry main\nlabel main\nop 0x1B 10 51 0\n.b8 66 0 0 70\nop 0x11 1\n");
  SPCwrite16(ACTaddr(t) + 66, 1);
  SPCwrite16(ACTaddr(t) + 70, DIR_E);
  GSQrun(t);
  EXPECT_EQ(w->cell[0], 1);
  // Placing a walker is not a step: next is set along with cell and the position jumps, so it
  // stands at once.
  EXPECT_EQ(w->next[0], 1);
  EXPECT_EQ(w->facing, DIR_E);
  EXPECT_FLOAT_EQ(w->pos[0], kCell);
}

// Trigger cells A and B lie side by side, so the direction from A to B is east and from B to A
// west.
int32_t gA[3] = {1, 0, 0}, gB[3] = {2, 0, 0};
int triggerCells(int32_t a[3], int32_t b[3], int32_t* index) {
  std::memcpy(a, gA, 12);
  std::memcpy(b, gB, 12);
  *index = 3;
  return 1;
}

TEST_F(WalkerTest, TriggerCellOperations) {
  Walker* w = party(0, 0, 0);
  ASSERT_TRUE(w);
  // Without a current trigger they do nothing.
  ActTask* t = run("op 0x1B 10 52 0\nop 0x1B 10 69\nop 0x1B 10 81 0\n.w32 0\n.w32 0\n");
  EXPECT_EQ(w->cell[0], 0);
  EXPECT_EQ(dunMarkerCount, 0);
  dunCurrentTrigger = triggerCells;
  t = run("op 0x1B 10 52 0\nop 0x1B 10 69\n");
  EXPECT_EQ(w->cell[0], 1);
  EXPECT_EQ(w->facing, DIR_E);  // B east of A
  EXPECT_EQ(t->result, 3);
  // Markers on A with the default direction, on B, at a given cell; flags; removal.
  run("op 0x1B 10 81 0x20\n.b8 9 0 5 0\n.b8 6 0 7 0\n"
      "op 0x1B 10 85 0x20\n.b8 8 0 0 0\n.w32 0\n"
      "op 0x1B 10 82 0x21\n.b8 0 0 1 0\n.b8 0 0 4 0\n.b8 5 0 0 0\n.w32 0\n");
  ASSERT_EQ(dunMarkerCount, 3);
  // Marker slots count from 1. When the flags name no direction, the marker takes the one towards
  // the other trigger cell: east on A, west on B. The third names north itself (0x21).
  EXPECT_EQ(dunMarkers[1].flags, 0x20 | DIR_E);
  EXPECT_EQ(dunMarkers[1].kind, 9);
  EXPECT_EQ(dunMarkers[2].flags, 0x20 | DIR_W);
  EXPECT_EQ(dunMarkers[3].x, 0);
  EXPECT_EQ(dunMarkers[3].y, 1);
  EXPECT_EQ(dunMarkers[3].kind, 4);
  run("op 0x1B 10 89 0x80\nop 0x1B 10 92 0x11\n.b8 0 0 1 0\n.w32 0\n");
  EXPECT_EQ(dunMarkers[1].flags, 0x80 | 0x20 | DIR_E);
  EXPECT_EQ(dunMarkers[3].flags, 0x21);  // 0x10 was not set
  // Op 83 removes the marker on A and op 84 the one at the given cell, which leaves B's for op 86.
  run("op 0x1B 10 83\nop 0x1B 10 84\n.b8 0 0 1 0\n.w32 0\n");
  EXPECT_EQ(dunMarkerCount, 1);
  run("op 0x1B 10 86\n");
  EXPECT_EQ(dunMarkerCount, 0);
  // Exits of A and its neighbours.
  t = run("op 0x1B 10 97 0x88\nop 0x1B 10 98\n");
  // Cell A began with west, east and south exits, 2 + 8 + 4 = 14. Taking away east leaves 6, and
  // the high bits report neighbours that lead here, giving 0x86.
  EXPECT_EQ(t->result, DIR_W | DIR_S | 0x80);  // the west neighbour still leads here
  EXPECT_EQ(DUNcellAt(DUNblock(1), 2, 0)->exits, 0);  // the east neighbour lost its west exit
  t = run("op 0x1B 10 96 0x81\nop 0x1B 10 98\n");
  EXPECT_EQ(t->result, DIR_N | DIR_W | DIR_S | 0x80 | 0x20);
  // Counters and the event object.
  run("op 0x1B 10 67 3\nop 0x1B 10 67 3\nop 0x1B 10 68 3\nop 0x1B 10 67 4\nop 0x1B 10 66 4\n");
  EXPECT_EQ(dunEventCounters[3], 1);
  EXPECT_EQ(dunEventCounters[4], 0);
  run("op 0x1B 10 65\n");
  EXPECT_EQ(dunEventCounters[3], 0);
  t = run("op 0x1B 10 64\n.w32 0\n");
  // The result is the new task's script address, which ACTtask turns back into a pointer. The
  // object stands on cell A, at x = 0.16 * 10 = 1.6.
  ActTask* e = ACTtask(uint32_t(t->result));
  ASSERT_TRUE(e);
  EXPECT_EQ(ACTlistOf(e), 16);
  const rdr::RenderRecord& r = *rdr::RDRtaskRecord(e);
  EXPECT_NEAR(r.pos[0], 1.6f, 1e-5);
  EXPECT_EQ(r.word52, 1u | 1u << 16);
  EXPECT_EQ(r.size[1], 10);
}

TEST_F(WalkerTest, UndefinedOperationsTakeTheBadWordPath) {
  for (int op : {2, 7, 20, 35, 53, 70, 87, 99, 255}) {
    walkMarks.clear();
    ActTask* t = run("op 0x1B 10 " + std::to_string(op) + "\nop 0x11 0 9\n");
    EXPECT_TRUE(walkMarks.empty()) << op;  // the turn ended at the bad word
    // The script stops just past the first op's word, four bytes from its start, so the mark after
    // it is not reached.
    EXPECT_EQ(t->ip, SPCread32(base + 16) + 4) << op;
  }
}

}  // namespace
}  // namespace kyr::dun
