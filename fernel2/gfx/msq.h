#pragma once
// Message windows: all text is drawn onto one 640x480 text surface (surface 0) cut
// into seven window cells; a window is an actor whose character is one of the cells.
// A message runner is an actor whose exec callback is MSQexec: it interprets text
// with '@' markup in a data slot a piece per frame (fonts, colours, waits, the
// cursor, numbers, jumps and calls in the text, script code), printing a character per
// step or whole runs at once. Also the eight message fonts, which UTLdrawText draws
// with, and the window actors with their frames and the key-prompt arrow.
//
// Message words of the record (msg[k] at byte 320 + 4k): 0 text pointer, 1 text slot,
// 2 per-character delay (also the count of the timed wait), 3 delay countdown, 4-5
// margin, 6-7 the opened cell's origin, 8-9 the cursor, 10 font slot, 11 text colour.
#include <cstddef>
#include <cstdint>

#include "fernel2/gfx/actsys.h"
#include "platform/font.h"

constexpr uint32_t MSQ_ACTOR = 0x01000000;  // flags of a message actor
constexpr int MSQ_TEXT_SURFACE = 0;
constexpr int MSQ_CELLS = 7;
constexpr int MSQ_COLORS = 14;
constexpr int MSQ_FONTS = 8;

enum : int {
  MSQ_TEXT = 0, MSQ_SLOT, MSQ_DELAY, MSQ_COUNT, MSQ_MARGINX, MSQ_MARGINY, MSQ_ORIGINX, MSQ_ORIGINY,
  MSQ_CURX, MSQ_CURY, MSQ_FONT, MSQ_COLOR
};

// A font record as the game keeps it (CreateFontA's arguments, then the nominal size).
struct MsqFont {
  int32_t height, width, escapement, orientation, weight, italic, underline, strikeOut;
  int32_t charSet, outPrecision, clipPrecision, quality, pitchAndFamily;
  const char* face;  // code page 932, null for none
  int32_t nominalHeight, nominalWidth;
};

// The game's tables: the cells (x, y, width, height), the colours (0x00BBGGRR) and the
// font records given at start-up.
extern const int32_t msqGameCells[MSQ_CELLS * 4];
extern const uint32_t msqGameColors[MSQ_COLORS];
extern const MsqFont msqGameFonts[MSQ_FONTS];

// Globals shared by every runner: the end of the step, the switches of the scripts
// (instructions 0x10/50 and 0x10/51) and the key debounce count.
extern uint32_t msqStop;
extern uint32_t msqInstant;
extern uint32_t msqKeySpeedUp;
extern uint32_t msqKeyDelay;

// Surface 0 with the cell layout; keeps the tables. 0 when the surface cannot be made.
int MSQinit(int width, int height, const int32_t* cells, const uint32_t* colors);
// MSQinit with the game's tables and MSQsetFont of its eight records, as the start-up.
int MSQinitGame();
// Finds the face (or its fallback) and searches the width whose widest character is
// at most twice the record's width; the record ends with the font's height and width.
void MSQsetFont(MsqFont* record, int slot);
// The slot's font and record (null / the record of the last MSQsetFont).
plat::FontRef MSQfont(int slot);
const MsqFont* MSQfontRecord(int slot);
// Drops the fonts (the end of a run, a test).
void MSQreleaseFonts();

void MSQclearCell(int cell);
// The text origin of a cell (0, 0 for a number outside the table).
void MSQcellOrigin(int cell, int32_t* x, int32_t* y);
void MSQclearWindow(ActRecord* a);

// Draws a text of host memory (at most size bytes, up to its zero) at the actor's
// cursor as the print code draws a text of its slot, all at once.
void MSQprintText(ActRecord* a, const char* text, size_t size);

// A message actor in run list `list` with its text at label `label` of the slot; null
// when the pool is full.
ActRecord* MSQcreate(int list, int slot, uint32_t label);
void MSQexec(ActRecord* a);

// The lower window and the second window (each with its frame actor in its parent
// word), their exec, and the key-prompt arrow of a window; null when the pool is full.
ActRecord* MSQcreateWindow();
ActRecord* MSQcreateSubWindow();
void MSQwindowExec(ActRecord* a);
ActRecord* MSQcreateArrow(ActRecord* owner);
