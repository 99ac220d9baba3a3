#pragma once
// The party checks of map sub-op 48: whether a member of the current squad avoids a
// danger, has the skill for a lock or a trap, or is agile enough (each continues at
// its address on success with the member in the task's register), and the harm that
// befalls the party: damage, poison, raised or lowered statistics, a counter, robbery.
#include <cstdint>

#include "engine/act.h"
#include "kyr4_1/tactics/crp.h"

namespace kyr::dun {

void DUNcmdPartyCheck(ActTask* task);

// The checks on their own over the squad's members (its alertness byte is the
// condition): the member id that succeeds, 0 when none does; chances as the task words
// give them.
int DUNcheckAvoid(const tac::Squad& q, int c);
int DUNcheckSkill(const tac::Squad& q, int mask, int c);
int DUNcheckAgility(const tac::Squad& q, int c0);
// Harm effect 0-9 of amount a to the squad: the ids of the members listed, their count.
int DUNharm(tac::Squad& q, int effect, int a, int listed[4]);

}  // namespace kyr::dun
