#pragma once
// Script group 0x1B of the exploration: the map sets loaded and unloaded, the enter and
// leave scripts of the current map, the table of cell triggers that start event
// scripts when the party steps between two cells or stands on one, a counter and a
// trigger value for the event scripts, and the party checks (dunmapcheck.h). Sub-ops 10
// (walkers) and 11 (automap) belong to the walking and automap code.
//
// The party's cell and previous cell of the trigger check are the current walker's
// cell and the cell its step leads to: a step trigger fires as a step between its two
// cells begins (an event can still hold the party on the first), a stand trigger once
// the party stands on its cell. Without a current walker nothing fires.
#include <cstdint>

#include "engine/act.h"
#include "engine/gsq.h"

namespace kyr::dun {

constexpr int GSQ_MAP_GROUP = 0x1B, DUN_MAP_SUBOPS = 49;

// A trigger record of a table in script data (32 bytes; a record whose event address
// is 0 ends the table).
#pragma pack(push, 1)
struct TriggerRecord {
  int16_t a[3], b[3];  // cells A and B; A equal to B: a stand trigger
  int32_t var;         // gsqVars index the once flag tests
  uint32_t setup;      // set-up script, 0 none
  uint32_t event;      // event script, 0 ends the table
  int32_t value;       // sub-ops 37 and 38
  uint16_t once;       // not 0: fires only while the variable is 0
  uint16_t pad;
};
#pragma pack(pop)
static_assert(sizeof(TriggerRecord) == 32);

// Trigger state: the current table and trigger (script addresses, 0 none), what the
// check last examined, the event counter and the walking words the set-up clears.
extern uint32_t dunTriggerTable, dunTrigger;
extern int32_t dunLastStep[3], dunLastStand[3];
extern uint16_t dunEventCounter;
extern int32_t dunMoveWords[8];
// The current event pair (script address of its two words), 0 none.
extern uint32_t dunEventPair;

// The record at a script address, null when it does not lie in the script space.
TriggerRecord* DUNtriggerAt(uint32_t addr);
// The current trigger's record, null when there is none.
TriggerRecord* DUNcurrentTrigger();
// Its index in the current table (-1 without one).
int DUNtriggerIndex();
// Direction from A to B of a trigger (sub-op 39): 1, 2, 4, 8 or 0.
int DUNtriggerDirection(const TriggerRecord* r);

// The trigger check's memory from the current walker's cells; mode 0 first makes its
// next cell its cell (exploration sub-op 38).
void DUNsyncCell(int mode);

// The check of sub-op 3 mode 1 over a table: the address of the event script that
// fires (the trigger made current), 0 when none does.
uint32_t DUNcheckTriggers(uint32_t table);
// Set-up of a table (sub-op 3 modes 0 and 2) on the task; false when the task ended
// during a set-up script.
bool DUNsetupTriggers(ActTask* task, uint32_t table);

// The group's table and its registration (which also shows the walking code the
// current trigger); the state back to nothing (a fresh run).
extern const GsqHandler GSQ_MAP[DUN_MAP_SUBOPS];
void DUNinstallMapGroup();
void DUNresetMapCommands();

}  // namespace kyr::dun
