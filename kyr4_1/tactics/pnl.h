#pragma once
// The corps management's information panels: the catalogue from panel id to its draw
// and query routines, the frame every panel draws through (a message slot as the text
// cursor over one text cell), and the panels about one squad, all squads, a member,
// an item, a mission, the squad commands, the help text and the number dial. The list
// panels are in pnllist.
//
// A panel reads its parameters from the 24 values of the state record of its id; every
// record number taken from them is checked before a table is read: out of range, the
// panel clears its cell and draws nothing else.
#include <cstdint>
#include <string>

#include "engine/act.h"
#include "kyr4_1/display/msqtext.h"

namespace kyr::tac {

constexpr uint32_t PNL_WHITE = 0xFFFFFF, PNL_GREY = 0x808080, PNL_DARK = 0x404040, PNL_YELLOW = 0xFFFF40,
                   PNL_RED = 0xFF1010, PNL_GREEN = 0x10FF50;
constexpr int PNL_PORTRAITS = 41, PNL_PICTURES = 42, PNL_OTHER = 44;
constexpr int PNL_TEXT_LIST = 25;  // the temporary tasks of mission and help texts
extern const uint32_t pnlElementColor[8];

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

// What a panel draws, for tools and tests (null: nothing is told).
enum PnlCallKind { PNL_PRINT, PNL_NUMBER, PNL_CEL, PNL_BAR, PNL_CELL };
struct PnlCall {
  PnlCallKind kind;
  int x, y;  // from the cell's corner
  int font;
  uint32_t color;
  const char* text;  // print: the text; number: the glyphs as formatted
  int count;
  int32_t value;  // number: the value; bar: the record; cell: the cell
  int width;
  int surface, cel;
};
using PnlLog = void (*)(const PnlCall& call);
void PNLsetLog(PnlLog log);
// One line of a call: "print X,Y FONT RRGGBB TEXT", "number X,Y FONT RRGGBB VALUE WIDTH
// TEXT", "cel X,Y SURFACE CEL", "bar N" with corners, colours and targets, "cell N" (texts
// as drawn, in code page 932).
std::string PNLdescribe(const PnlCall& call);

// ---- the frame the panels share -------------------------------------------------------
struct PnlFrame {
  ActTask* task;
  MessageSlot* slot;  // null: nothing is drawn
  int cell;
};
// Takes a free message slot for task, shows cell on the task and clears it; false (and
// nothing drawn) when the cell is past the layer's or no slot is free.
bool PNLbegin(PnlFrame& f, ActTask* task, int cell);
void PNLend(PnlFrame& f);
void PNLprint(PnlFrame& f, int x, int y, int font, uint32_t color, const char* text);
// Goes on from where the last print ended.
void PNLprintOn(PnlFrame& f, int font, uint32_t color, const char* text);
void PNLnumber(PnlFrame& f, int x, int y, int font, uint32_t color, int32_t value, int width,
               const char* set = nullptr);
void PNLnumberOn(PnlFrame& f, int font, uint32_t color, int32_t value, int width, const char* set = nullptr);
void PNLcel(PnlFrame& f, int x, int y, int surface, int cel);
// The text at a script address (nothing when it does not resolve).
void PNLtext(PnlFrame& f, int x, int y, int font, uint32_t color, uint32_t addr);
// A text runs as a message through a temporary task with its own slot for one call of
// the runner, from (x, y) of the cell; then both are freed.
void PNLrunText(PnlFrame& f, int x, int y, uint32_t text);
// The 32-bit word at offset of a script table, 0 when it does not resolve.
uint32_t PNLword(uint32_t table, uint32_t offset);
// Entry n (0-255) of a table of text addresses (data entries 1, 4 and 5), 0 outside.
uint32_t PNLtableText(int entry, int n);
// The 32-bit value of two state values, low half first.
int32_t PNLpair(const int16_t* v, int n);

// The gauge bar of element row k (0-7) in record n for task: target value + 128; keep:
// the bar moves on from its present fill (mode 1), else it grows from empty (mode 3).
void PNLelementBar(ActTask* task, int n, int k, int value, bool keep);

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
