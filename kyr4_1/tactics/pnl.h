#pragma once
// The corps management's information panels: the catalogue from panel id to its draw
// and query routines, the frame every panel draws through (a message slot as the text
// cursor over one text cell), and the panels about one squad, all squads, a member,
// an item, a mission, the squad commands, the help text and the number dial. The list
// panels are in pnllist, the settings panels in pnlset, the frame they all draw
// through in pnlframe.
//
// A panel reads its parameters from the 24 values of the state record of its id; every
// record number taken from them is checked before a table is read: out of range, the
// panel clears its cell and draws nothing else.
#include <cstdint>
#include <string>

#include "engine/act.h"
#include "kyr4_1/tactics/pnlframe.h"

namespace kyr::tac {

using PnlDraw = void (*)(ActTask* task, const int16_t* v);
using PnlQuery = int32_t (*)(ActTask* task, const int16_t* v);
struct PnlEntry {
  int id;
  PnlDraw draw;
  PnlQuery query;  // null: the panel answers nothing
};
// The catalogue; ids not in it do nothing.
const PnlEntry* PNLentry(int id);
// The task that shows the panel: the owner of the first window (ids 0-63) of kind id
// and sub-number 0, else the running task.
ActTask* PNLtask(int id, ActTask* running);
// Draws panel id for task with the state values of id (an id without a draw does
// nothing); PNLquery gives its answer, 0 with *answered false when it has none.
void PNLdraw(int id, ActTask* task);
int32_t PNLquery(int id, ActTask* task, bool* answered = nullptr);

// ---- the status panels ------------------------------------------------------------
void PNLdrawSquad(ActTask* task, const int16_t* v);
void PNLdrawAllSquads(ActTask* task, const int16_t* v);
void PNLdrawMember(ActTask* task, const int16_t* v);
int32_t PNLqueryMember(ActTask* task, const int16_t* v);
void PNLdrawItem(ActTask* task, const int16_t* v);
void PNLdrawMission(ActTask* task, const int16_t* v);
void PNLdrawCommands(ActTask* task, const int16_t* v);
int32_t PNLqueryCommands(ActTask* task, const int16_t* v);
void PNLdrawHelp(ActTask* task, const int16_t* v);
void PNLdrawDial(ActTask* task, const int16_t* v);
int32_t PNLqueryDial(ActTask* task, const int16_t* v);
// The dial's value after moving the digit at position (from the left) by delta.
int32_t PNLdialValue(int32_t value, int digits, int32_t minimum, int32_t maximum, int delta, int position);

}  // namespace kyr::tac
