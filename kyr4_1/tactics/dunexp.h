#pragma once
// Script group 0x1C of the exploration: the squad's return to base, a test of its map
// position, the automatic walk (dunexpgoal.h) with its switches, the expedition's haul
// and stock, squad and member operations, equipment, and the branches over the
// current squad and its members.
//
// Squad numbers 0-4 (4 the current squad), member ids 1-16 and items 1-32 are
// checked: out of range a command only steps over its words. The sub-ops without a
// handler, and the member commands whose member or skill does not exist, take the
// interpreter's bad-word path.
#include "engine/act.h"
#include "engine/gsq.h"
#include "kyr4_1/tactics/crp.h"

namespace kyr::dun {

constexpr int GSQ_EXPLORE_GROUP = 0x1C, DUN_EXPLORE_SUBOPS = 112;

void DUNcmdReturn(ActTask* task);
void DUNcmdAtPosition(ActTask* task);
void DUNcmdAutoStep(ActTask* task);
void DUNcmdResetMove(ActTask* task);
void DUNcmdReplan(ActTask* task);
void DUNcmdAutoFlag(ActTask* task);  // 32-47
void DUNcmdSquad(ActTask* task);     // 48-63
void DUNcmdBranch(ActTask* task);    // 64-79
void DUNcmdEquip(ActTask* task);     // 80-95

// Return to base of squad q (corps status and recovery of its members); the number of
// down members that left it. With recover, every down member of the corps advances
// its recovery.
int DUNreturnSquad(tac::Squad& q, bool recover);

extern const GsqHandler GSQ_EXPLORE[DUN_EXPLORE_SUBOPS];
void DUNinstallExploreGroup();

}  // namespace kyr::dun
