#pragma once
// The frame every information panel draws through: a message slot as the text cursor
// over one text cell, the panels' colours, pictures and element bars, and the log of
// what they draw for tools and tests.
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
// Hands a call to the log (nothing without one): for a panel that shows a cell
// without a frame.
void PNLtell(const PnlCall& call);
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

}  // namespace kyr::tac
