#pragma once
// The 3D game's text: the text layer (surface 33, cut into 52 text cells), four font
// rows of 8-bit glyph images with their glyph maps, the two colour ramps that colour
// a glyph's page, and the low-level draws (a string, a number, a cel into a cell, the
// clearing of a cell). Every window's text is drawn here onto the layer and shown by
// a task on the front display list whose display part names a cell.
//
// Text is two-byte characters: a Shift-JIS character as itself, a half-width one as
// "_" and its byte, special glyphs as "#", "@" or "~" and a letter.
//
// The 2D game has an MSQ module of the same names (fernel2/gfx); this one lives in
// namespace kyr.
#include <cstddef>
#include <cstdint>

#include "kyr4_1/display/dgl.h"

namespace kyr {

constexpr int kTextLayer = 33;
constexpr int kTextLayerWidth = 640, kTextLayerHeight = 960;
constexpr int kTextCells = 52;
constexpr int kFontRows = 4;
constexpr int kFontSurface[2] = {35, 36};
constexpr int kFontCelWidth[2] = {20, 10}, kFontCelHeight[2] = {20, 20};
constexpr int kWindowBackgrounds = 37;     // the surface of the cells' backgrounds
constexpr size_t kNoOrderSize = SIZE_MAX;  // an order string trusted to end itself

// x, y, width, height of each cell on the layer.
extern const int16_t textCellTable[kTextCells][4];
// Per cell: 0 for none, else surface << 16 | cel, drawn at the cell's corner on clearing.
extern const uint32_t textCellBackground[kTextCells];
// The script address of a copy of textCellTable (draw kind 3 reads its rectangles
// through the script space), mapped on first use.
uint32_t MSQtextCellTable();

// A glyph map: by first byte a page of 256 glyph codes by second byte (index in the
// low 14 bits, glyph page in the top 2); both levels zero-filled, made on demand.
struct GlyphMap {
  uint16_t* pages[256];
};

struct FontSlot {
  uint16_t surface;
  dgl::SurfaceSlot* slot;  // null while the row is empty
  int32_t celWidth, celHeight;
  GlyphMap* map;
};
extern FontSlot msqFonts[kFontRows];

struct TextState {
  uint16_t layer;
  dgl::SurfaceSlot* layerSlot;
  int32_t width, height;
  uint32_t cellTable;  // script address
  const uint32_t* background;
  int font;        // the current row, -1 for none
  uint32_t color;  // 0xRRGGBB
  int32_t scaleX, scaleY;
  uint8_t celPart[72];  // the display part of cel draws onto the layer
  char numberBuffer[256];
};
extern TextState msqText;
// Per glyph page, the pixel of each font byte in the layer's format (0 transparent).
extern uint16_t msqRamp[2][256];

// One message window's state; the message runner owns the table of 16. The text
// draws read its font, cursor and colour and move its cursor x.
struct MessageSlot {
  uint32_t owner;      // task address, 0 while free
  uint32_t frameTask;  // box-animation task
  uint32_t text;       // address of the next byte
  uint32_t returnStack[5];
  int16_t depth, delay, delayCounter, waitCounter;
  uint16_t font;
  int16_t leftX, topY, locateX, locateY, cursorX, cursorY;
  uint8_t pad54[2];
  uint32_t color;  // 0xRRGGBB
  uint8_t pad60[4];
};
constexpr int kMessageSlots = 16;
static_assert(sizeof(MessageSlot) == 64);
static_assert(offsetof(MessageSlot, returnStack) == 12 && offsetof(MessageSlot, depth) == 32);
static_assert(offsetof(MessageSlot, font) == 40 && offsetof(MessageSlot, cursorX) == 50);
static_assert(offsetof(MessageSlot, cursorY) == 52 && offsetof(MessageSlot, color) == 56);

int MSQinit(int surface, int width, int height, uint32_t cellTable, const uint32_t* background);
// 1 with the font in the row; 0, with the row left empty, for a row outside 0-3, a
// cel size of 0 or less, a file that cannot be read, an image the loader refuses or
// one narrower than a cel. orderSize: the bytes of the order string, past which it
// reads as NUL.
int MSQloadFont(int row, int surface, const char* path, int celWidth, int celHeight, const char* order,
                size_t orderSize = kNoOrderSize);
void MSQfreeGlyphMap(int row);
int MSQbuildGlyphMap(int row, const char* order, size_t orderSize = kNoOrderSize);
// Empties every row, releasing the font surfaces (shutdown).
void MSQreleaseFonts();
// A row outside 0-3 selects no font: the draws then draw nothing.
void MSQselectFont(int row);
void MSQsetColor(uint32_t rgb);
void MSQsetScale(int x, int y);
int MSQdrawString(int surface, int x, int y, const char* text, int count);
void MSQclearCell(int cell);
void MSQprint(MessageSlot& slot, const char* text, int count);
// set null: the default digit set "_0_1_2_3_4_5_6_7_8_9_ _-_ ".
void MSQprintNumber(MessageSlot& slot, int32_t value, int width, const char* set);
// The buffer MSQprintNumber prints (field and suffix, NUL-ended); its byte count.
int MSQformatNumber(char* out, int32_t value, int width, const char* set);
void MSQdrawCel(int dest, int cell, int x, int y, int srcSurface, int cel);

// The glyph code of a character in a row's map (0 when it has none).
uint16_t MSQglyphCode(int row, uint8_t first, uint8_t second);
// The glyph order built into the program for font 0 or 1, and its size in bytes.
const char* MSQbuiltinOrder(int font, size_t* size);

}  // namespace kyr
