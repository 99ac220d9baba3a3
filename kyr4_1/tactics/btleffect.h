#pragma once
// The action effects: what a skill step or an item does to one target beyond the
// standard attack (a critical bonus, healing, a state, a cure, a stat raise, leaving
// the battle). The outcome stays in the target's amount, flags and state code for
// BTLapplyAmount and the action queue.
#include "kyr4_1/tactics/crp.h"

namespace kyr::tac {

// Entries 0-256 are the effect ids of skill steps, 257 + n the effect of item n
// (1-33). An id outside 0-290 does nothing.
constexpr int BTL_EFFECTS = 291;
void BTLeffect(int id, Combatant* a, Combatant* t);

}  // namespace kyr::tac
