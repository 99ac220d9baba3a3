#pragma once
// The automatic walk: a small goal machine over the route search that picks where the
// party goes by itself (markers of a value range, then rooms not yet explored, in an
// order the squad's policy draws), the step it requests of the current walker once
// per execution (with one encounter roll), and the re-planning after events.
#include <cstdint>

#include "engine/act.h"
#include "kyr4_1/tactics/dun.h"

namespace kyr::dun {

// The auto-walk flag itself is the walking code's dunAutoWalk (dunwalk.h), which holds
// it aside while a step runs.
// Goal state S and class K, the saved state (its low byte used), the goal link (a copy
// of where the chosen route ends) and the chosen route (a result node of the last
// search that took it, 0 none) with the block its link stands in.
extern uint8_t dunGoalState, dunGoalClass;
extern int32_t dunSavedState;
extern MapLink dunGoalLink;
extern int32_t dunChosenRoute, dunChosenBlock;

// Goal state, class, saved state, chosen route, avoided link and the walking code's
// last block and link back to 0.
void DUNresetMove();
// Re-plans after an event: mode 1 avoids the link on the trigger's cell A, mode 3
// looks again from the walker's cell; every mode then seeks the way back to the goal.
void DUNreplan(int mode);

// What one automatic step did.
enum AutoStepResult { AUTO_NO_STEP, AUTO_NO_ROUTE, AUTO_STEPPED };
// One automatic step (the exploration group's sub-op 2 without its continuations);
// dirs gets the directions requested.
AutoStepResult DUNautoStep(int* dirs);

// The goal machine's state back to a fresh run (the flag too).
void DUNresetAutoWalk();

}  // namespace kyr::dun
