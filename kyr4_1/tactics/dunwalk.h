#pragma once
// Walkers on the exploration map: billboard tasks that stand on a cell facing one of
// four directions and step from cell to cell in eight frames, their sprite state
// chosen by their own scripts; one of them (the current walker) is the party. The
// turn task turns the view in 90-degree steps; the follow camera keeps camera 0
// behind the current walker and the light point above it. Map instruction 10
// (DUNcmdWalk) creates and drives the walkers and edits markers and cell exits
// around the current trigger.
//
// What the map commands module provides (kept as hooks so this module stands alone;
// a null hook means "nothing"):
//   dunCurrentTrigger  the current trigger's cells A and B and its index in its table;
//                      returns 0 when there is none.
//   dunStepHook        called for the current walker when a step begins (when = 0,
//                      the walker's next cell already set) and when it ends (when = 1,
//                      the cell already the new one), before the arrival script runs.
// The trigger check itself reads the party's cells through DUNpartyCells. DUNsyncCell
// and DUNresetMove belong to the map and exploration commands; they reach the walker
// through DUNcurrentWalker and the globals below.
#include <cstdint>

#include "engine/act.h"
#include "kyr4_1/tactics/dun.h"

namespace kyr::dun {

constexpr int kWalkers = 16;
constexpr int kWalkerBank = 11;    // walker i's script image: overlay bank 11 + i
constexpr int kWalkerList = 8;
constexpr int kTurnList = 4, kFollowList = 29, kEventObjectList = 16;
constexpr uint32_t kWalkerDisplayFlags = 0x11000F;

// Phase word (task +20).
enum : int32_t { WALK_SETUP = 0, WALK_STAND = 1, WALK_PHASE_N = 32, WALK_PHASE_W = 64, WALK_PHASE_S = 96,
                 WALK_PHASE_E = 128 };
// State word (task +24).
constexpr uint32_t WS_QUADRANT = 0x3, WS_LOW = 0xFF;
constexpr uint32_t WS_ARRIVED = 4, WS_STANDING = 8, WS_STEPPING = 12;
constexpr uint32_t WS_STARTED = 0x4000, WS_CHANGED = 0x8000;
constexpr uint32_t WS_STEP_N = 0x10000, WS_STEP_W = 0x20000, WS_STEP_S = 0x40000, WS_STEP_E = 0x80000;
constexpr uint32_t WS_FACE_N = 0x100000, WS_FACE_W = 0x200000, WS_FACE_S = 0x400000, WS_FACE_E = 0x800000;
constexpr uint32_t WS_MOVING = 0x1000000;

struct Walker {
  ActTask* task;        // null: free slot
  uint32_t serial;      // the task's life (ACTserial) when it was made
  uint32_t definition;  // the entry table of its script image (script address)
  int32_t cell[3];
  int32_t next[3];      // the step's target; equal to cell while standing
  float pos[3];         // map position (cell measures of the room set)
  int32_t facing;       // 1 north, 2 west, 4 south, 8 east
  float angle;          // facing angle, radians
  MapBlock* block;
  MapCell* cellRec;
  MapLink* link;
  MapBlock* nextBlock;
  MapCell* nextCellRec;
  MapLink* nextLink;
  int32_t room, nextRoom;
  int32_t arrival;      // the side it came from
  int32_t exits;        // exit bits of its cell
  // The event context kept aside at a step's end and by state 4-7 scripts.
  uint32_t savedState, savedEvent;
  int32_t savedWait;
  int32_t lastLow;      // the state low byte its event script was chosen for (-1 none)
};
extern Walker dunWalkers[kWalkers];
extern int32_t dunCurrentWalkerNo;  // -1: none

struct WalkView {
  float turn[3];      // turn angles; [1] the yaw that turning changes
  float distance;     // follow distance
  int32_t counter;    // -18 .. 18
  float spriteSize;
  int32_t cameraSetup;  // set at start: the turn task takes camera 0's pose once
  ActTask* turnTask;  // with the lives they were made in (a map unload ends list 4)
  ActTask* followTask;
  uint32_t turnSerial, followSerial;
};
extern WalkView dunWalkView;
extern uint16_t dunEventCounters[16];

// The automatic walk's flag (1: the party walks by itself) and the word it is held in
// while the current walker steps (the flag reads 0 meanwhile).
extern int32_t dunAutoWalk;
extern int32_t dunAutoWalkHold;

using DunTriggerFn = int (*)(int32_t a[3], int32_t b[3], int32_t* index);
extern DunTriggerFn dunCurrentTrigger;
using DunStepHook = void (*)(int walker, int when);
extern DunStepHook dunStepHook;

// The walker n (0-15) when its slot is in use and its task alive, else null.
Walker* DUNwalker(int n);
Walker* DUNcurrentWalker();
int DUNwalkerNumber(const Walker* w);
inline int32_t DUNwalkPhase(const Walker* w) { return w && w->task ? w->task->msgSlot : 0; }
inline uint32_t& DUNwalkState(Walker* w) { return w->task->groupMask; }
// Standing: set up and not stepping.
bool DUNwalkerStanding(const Walker* w);
// The party's cells for the trigger check: the current walker's cell and next cell
// (they differ while a step runs). 0 without a current walker.
int DUNpartyCells(int32_t cell[3], int32_t next[3]);
// Requests steps of the direction bits (1 north, 2 west, 4 south, 8 east) of the
// current walker; 0 without one.
int DUNrequestStep(int directions);
// Direction from cell a to cell b as map sub-op 39 computes it (0 when equal).
int DUNdirectionBetween(const int32_t a[3], const int32_t b[3]);
// Facing angle of a facing value.
float DUNfacingAngle(int facing);

int DUNwalkerTask(ActTask* task);
int DUNturnTask(ActTask* task);
int DUNfollowCamera(ActTask* task);
void DUNcloseWalkers();
// Creates walker image index (0: the current squad's leader's member id); its number,
// or -1 when nothing was made.
int DUNcreateWalker(int index);
void DUNdeleteWalker(int n);

// Map instruction 10.
void DUNcmdWalk(ActTask* task);

// No walkers, no view tasks, the start values (tests, a new map).
void DUNresetWalkers();

}  // namespace kyr::dun
