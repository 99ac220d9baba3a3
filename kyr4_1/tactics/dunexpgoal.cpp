/*
 * Chooses where the party walks by itself and requests one step at a time. DUNautoStep runs the
 * goal machine when the state is 0 or 1; it tries one kind of goal after another, and takeRoute
 * starts a route drawn from the results. Later calls follow that route until its end, where
 * settleGoal decides whether the class goes on. After an event DUNreplan either restores the saved
 * state with a new route or leaves a state that makes the next step search.
 */
#include "kyr4_1/tactics/dunexpgoal.h"

#include <cstring>

#include "engine/gsq.h"
#include "engine/kyrtactics.h"
#include "engine/mth.h"
#include "kyr4_1/tactics/btlturn.h"
#include "kyr4_1/tactics/crp.h"
#include "kyr4_1/tactics/dunmap.h"
#include "kyr4_1/tactics/dunwalk.h"
#include "kyr4_1/tactics/dunpath.h"

namespace kyr::dun {

// State 0 draws a class afresh, 1 resumes from dunSavedState, and a higher value makes DUNautoStep
// follow the started route without searching.
uint8_t dunGoalState, dunGoalClass;
int32_t dunSavedState;
MapLink dunGoalLink;
int32_t dunChosenRoute, dunChosenBlock;

namespace {

// Goal classes and states of the machine: markers of value 0, 1-15, 16-239 and rooms not
// explored, first ahead (searches that leave out the way the party came), then also back.
enum : int { AHEAD_ZERO = 193, AHEAD_LOW = 194, AHEAD_HIGH = 195, AHEAD_ROOM = 196,
             BACK_ZERO = 129, BACK_LOW = 130, BACK_HIGH = 131, BACK_ROOM = 132 };
// With nothing to find the states repeat, for class AHEAD_ZERO as AHEAD_HIGH, BACK_HIGH, BACK_ROOM
// over and over, so this limit is what ends the loop.
constexpr int kMachineSteps = 16;

// Clamped to 0-100, with no squad counting as 0, so p + 5 lies in 5-105 against draws of 0-109 and
// neither side is ever certain.
int policy() {
  const tac::Squad* q = tac::CRPcurrentSquad();
  int p = q ? q->policy : 0;
  return p < 0 ? 0 : p > 100 ? 100 : p;
}

// The cell a link stands on in its block; false when the block or cell is missing.
bool linkCell(int block, const MapLink* l, int32_t out[3]) {
  const MapBlock* b = DUNblock(block);
  const MapCell* c = b && l ? DUNcellAt(b, b->originX + l->x, b->originY + l->y) : nullptr;
  if (!c) return false;
  out[0] = b->originX + l->x, out[1] = b->originY + l->y, out[2] = b->base + c->height;
  return true;
}

bool sameCell(const int32_t* a, const int16_t* b) { return a[0] == b[0] && a[1] == b[1] && a[2] == b[2]; }

// Result node r of the search just made becomes the walked route.
void takeRoute(int r) {
  // r must index the nodes of the latest search; block and link are copied out because a later
  // search overwrites the table.
  dunChosenRoute = r;
  dunChosenBlock = dunNodes[r].block;
  dunGoalLink = *dunNodes[r].link;
  DUNstartRoute(r);
  dunAvoidLink = nullptr;
}

int search(int mode, int lo, int hi, const int32_t* cell, uint32_t slack) {
  return DUNsearchRoute(mode, lo, hi, 0, cell[0], cell[1], cell[2], 0xFFFF, slack);
}

// Runs the goal machine from the walker's cell; true when a route was taken.
bool runMachine(const int32_t* cell) {
  int S = dunGoalState, K = dunGoalClass;
  bool taken = false;
  for (int i = 0; i < kMachineSteps && !taken; i++) {
    int n = 0;
    switch (S) {
      case 0:
        // K keeps the class drawn here while S moves on, so later states can tell which searches
        // have already failed.
        S = K = policy() + 5 >= int(MTHrand(110)) ? AHEAD_ZERO : AHEAD_HIGH;
        continue;
      case AHEAD_ZERO:
        if (!(n = search(0xC1, 0, 0, cell, 8))) S = AHEAD_LOW;
        break;
      case AHEAD_LOW:
        if (!(n = search(0xC1, 1, 15, cell, 8))) S = K == AHEAD_ZERO ? AHEAD_ROOM : BACK_ZERO;
        break;
      case AHEAD_HIGH:
        if (!(n = search(0xC1, 16, 239, cell, 8))) S = K == AHEAD_HIGH ? AHEAD_ROOM : BACK_HIGH;
        break;
      case AHEAD_ROOM:
        if ((n = search(0xC2, 0, 0, cell, 8))) S = AHEAD_ROOM;
        else if (K == AHEAD_ZERO || K == AHEAD_LOW) S = BACK_ZERO;
        else if (K == AHEAD_HIGH) S = BACK_HIGH;
        else S = K = 0;
        break;
      case BACK_ZERO:
        if (!(n = search(0x81, 0, 0, cell, 1))) S = BACK_LOW;
        break;
      case BACK_LOW:
        if (!(n = search(0x81, 1, 15, cell, 1))) S = BACK_ROOM;
        break;
      case BACK_HIGH:
        if (!(n = search(0x81, 16, 239, cell, 1))) S = BACK_ROOM;
        break;
      case BACK_ROOM:
        // A room found behind is saved as AHEAD_ROOM, so a later resume looks ahead first.
        // Otherwise the other family of markers gets its turn.
        if ((n = search(0x82, 0, 0, cell, 1))) S = AHEAD_ROOM;
        else if (K == AHEAD_ZERO || K == AHEAD_LOW) S = AHEAD_HIGH;
        else if (K == AHEAD_HIGH) S = AHEAD_ZERO;
        else S = K = 0;
        break;
      default:
        S = K = 0;
        break;
    }
    if (!n) continue;
    // A route found by the last machine step counts for nothing.
    if (i == kMachineSteps - 1) break;
    dunSavedState = S;
    takeRoute(dunResults[MTHrand(uint32_t(n))]);
    taken = true;
  }
  dunGoalState = uint8_t(S), dunGoalClass = uint8_t(K);
  return taken;
}

// The goal link reached: what to look for next.
void settleGoal() {
  // Tests the old class against a new draw: with policy 40, AHEAD_ZERO goes on for draws up to 45
  // and AHEAD_HIGH from 46. A mismatch sets state 0, so the next step draws a class. Room classes
  // go on whatever the draw.
  int p = policy(), t = int(MTHrand(110)), K = dunGoalClass;
  auto again = [](int saved) {
    dunSavedState = saved;
    dunGoalState = 1;
  };
  if (K == AHEAD_ROOM || K == BACK_ROOM) again(K);
  else if ((K == BACK_ZERO || K == BACK_LOW || K == AHEAD_ZERO || K == AHEAD_LOW) && p + 5 >= t) again(AHEAD_ZERO);
  else if ((K == BACK_HIGH || K == AHEAD_HIGH) && p + 5 < t) again(AHEAD_HIGH);
  else dunGoalState = dunGoalClass = 0;
}

int padDirections() {
  uint32_t h = gsqPadHeld;
  return (h & 1 ? DIR_W : 0) | (h & 2 ? DIR_E : 0) | (h & 4 ? DIR_N : 0) | (h & 8 ? DIR_S : 0);
}

// The search toward the goal link from the cell: the node table may hold a later
// search by now, so node 0 is made to stand in the chosen route's block when needed.
int searchChosen(const int32_t* cell) {
  int node = dunChosenRoute;
  if (node <= 0 || node >= dunNodeCount || dunNodes[node].block != dunChosenBlock) {
    node = 0;
    if (dunNodeCount < 1) dunNodeCount = 1;
    dunNodes[0].block = dunChosenBlock;
  }
  return DUNsearchFrom(node, &dunGoalLink, cell[0], cell[1], cell[2]);
}

}  // namespace

void DUNresetMove() {
  dunGoalState = dunGoalClass = 0;
  dunSavedState = 0;
  dunChosenRoute = dunChosenBlock = 0;
  dunAvoidLink = nullptr;
  dunWalkLastBlock = 0;
  dunWalkLastLink = nullptr;
}

void DUNreplan(int mode) {
  int32_t cell[3], next[3];
  bool walker = DUNpartyCells(cell, next);
  const TriggerRecord* tr = DUNcurrentTrigger();
  if (mode == 1) {
    MapLink* l = nullptr;
    if (tr && DUNfindCell(nullptr, nullptr, &l, tr->a[0], tr->a[1], tr->a[2]) && l && !(l->flags & LINK_NOT_PASSED))
      dunAvoidLink = l;
  } else if (mode == 3 && walker) {
    if (search(0x40, cell[0], cell[1], cell, 1)) {
      int r = dunResults[0];
      int32_t last[3], to[3];
      // True when the link leads onto the cell of the last link used: standing on (3,1) with
      // target (10,0), it is back if that last link stands on (10,0).
      bool back = dunWalkLastBlock && dunWalkLastLink && linkCell(dunWalkLastBlock, dunWalkLastLink, last) &&
                  DUNlinkTarget(dunNodes[r].link, &to[0], &to[1], &to[2]) && to[0] == last[0] &&
                  to[1] == last[1] && to[2] == last[2];
      if (!back) {
        takeRoute(r);
        dunGoalState = uint8_t(dunSavedState);
        return;
      }
      dunAvoidLink = dunNodes[r].link;
    }
  }
  // State 0 stands if route, walker or search result is missing, so the next automatic step plans
  // afresh.
  dunGoalState = 0;
  if (!dunChosenRoute || !walker || !searchChosen(cell)) return;
  int r = dunResults[0];
  int32_t at[3];
  // A goal on either cell of the current trigger is not walked to again; state 1 makes the next
  // step search from the saved state.
  if (tr && linkCell(dunNodes[r].block, dunNodes[r].link, at) && (sameCell(at, tr->a) || sameCell(at, tr->b))) {
    dunGoalState = 1;
    return;
  }
  takeRoute(r);
  dunGoalState = uint8_t(dunSavedState);
}

AutoStepResult DUNautoStep(int* dirsOut) {
  *dirsOut = 0;
  int32_t cell[3], next[3];
  if (!dunAutoWalk || !DUNpartyCells(cell, next)) return AUTO_NO_STEP;
  int dirs = 0;
  const uint8_t* options = TACoptions();
  if (options && options[62]) {
    dunAvoidLink = nullptr;
    dunWalkLastBlock = 0;
    dunWalkLastLink = nullptr;
    dirs = padDirections();
  } else {
    // Read before the next line swaps state 1 for the saved one, which would then look like a
    // route under way.
    bool plan = dunGoalState <= 1;
    if (dunGoalState == 1) dunGoalState = dunGoalClass = uint8_t(dunSavedState);
    if (plan && !runMachine(cell)) return AUTO_NO_ROUTE;
    int d = DUNnextStep();
    dirs = d & 0x0F;
    // The route's last direction is still requested below; settling only prepares the next call.
    if (d & 0x80) settleGoal();
  }
  if (!dirs || !DUNrequestStep(dirs)) return AUTO_NO_STEP;
  tac::BTLencounterRoll();
  *dirsOut = dirs;
  return AUTO_STEPPED;
}

void DUNresetAutoWalk() {
  DUNresetMove();
  dunAutoWalk = 0;
  dunGoalLink = MapLink{};
}

}  // namespace kyr::dun
