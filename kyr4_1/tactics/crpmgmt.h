#pragma once
// The corps management commands of group 0x1F: member editing and tests (sub-op 19),
// squad arrangement with the loss roll and the settling of the haul (20), and the
// mission calendar with outbreaks, outcomes, the warehouse and member events (21).
//
// A command that shows a text (a mission's start or end text, a member event) takes it
// as the message operation's mode 1 does and leaves ip on its own word: once the text
// is done the command runs again and goes on with what is left.
#include <cstdint>

#include "engine/act.h"
#include "kyr4_1/tactics/crp.h"

namespace kyr::tac {

// What the exploration brings home, per item id, and what the last loss roll took.
extern int32_t crpHaul[CRP_ITEMS];
extern int32_t crpLossTally[CRP_ITEMS];

void CRP_memberEdit(ActTask* task);
void CRP_squadOps(ActTask* task);
void CRP_missions(ActTask* task);

// Warehouse: n > 0 adds (at most 999, the owned bit set), n < 0 takes (not below 0,
// marks kept); the new word (0 for an item outside 0-543).
uint16_t CRPaddStock(int item, int n);
// Pushes an entry at the head of the mission log unless kind is 0.
void CRPlogMission(int mission, int kind);
// After squad changes: counts, leaders, dispatch costs and missions of all four squads.
void CRPrecountSquads();

// The haul and the tally emptied (a fresh run).
void CRPresetManagement();

}  // namespace kyr::tac
