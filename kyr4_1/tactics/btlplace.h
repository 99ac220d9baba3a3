#pragma once
// The battle script commands that start effect tasks for the caller (command 21
// kinds 2-4) and that place or move the calling display task beside a combatant
// (commands 48-63). What the tasks receive is the effect-task layout of btlevent.h.
#include <cstdint>

#include "engine/act.h"

namespace kyr::tac {

constexpr int BTL_PLACE_ORIGIN = 32;

// The place code (0-5 beside a target, 16-21 beside oneself) of the task standing for
// slot caller, beside the combatant of slot of, with the caller's offsets (x, lateral,
// height): the stage position (16.16, x, lateral, height) in out; false for a code
// without a place or an empty slot.
bool BTLplaceOf(int code, int caller, int of, const int16_t offsets[3], int32_t out[3]);

// Command 21 kinds 2 and 3 (an effect task for the step or item of the caller's
// combatant, delay the instruction's byte 3) and 4 (an effect task's stored event
// spawned on its owner).
void BTLeffectCommand(ActTask* caller, int kind, int delay);

// Commands 48-63 (sub-op in byte 1, place in byte 2, frames in byte 3): step 4.
void BTLplaceCommand(ActTask* caller);

}  // namespace kyr::tac
