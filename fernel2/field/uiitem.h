#pragma once
// The field's item screens: the ring menu that equips the four slots from the bag, the
// item information and price windows, the item grid (storage, trade, repair,
// arrange), the choice list, and the window conventions the system screens share.
// Every sprite they show is made again each frame; texts go into text-surface cells.
#include <cstddef>
#include <cstdint>

#include "fernel2/gfx/actsys.h"

// Byte offsets of the window words.
constexpr int UI_ANSWER = 148;  // a child's answer to its parent (-1 none)
constexpr int UI_BITS = 524;    // freeze bits a window wants set while open
constexpr int UI_STATE = 528;   // the state of a window
constexpr int UI_FRAME = 536;   // the window's own frame counter
constexpr int UI_FREEZE = 400;  // the freeze mask saved at the start
constexpr int UIG_RESULT = 524, UIG_STATE = 540, UIG_MODE = 664;  // the item grid's

// Sound effects of the screens.
constexpr uint32_t UI_SE_OK = 53, UI_SE_CANCEL = 54, UI_SE_MOVE = 59, UI_SE_RING_OPEN = 60, UI_SE_RING = 61;
// Pad bits.
constexpr uint16_t UI_LEFT = 1, UI_RIGHT = 2, UI_UP = 4, UI_DOWN = 8, UI_ENTER = 0x40, UI_ESC = 0x80, UI_Z = 0x100,
                   UI_X = 0x200, UI_C = 0x400;
constexpr int UI_SHEET = 49, UI_ICONS = 35;  // the message-window and ring-icon sheets

// The live actor a word names, or null.
ActRecord* UIactor(uint32_t addr);
// A window of list 5 showing text cell `cell` at the screen point, its origin, font and
// text colour (white) set; null on a full pool.
ActRecord* UIwindow(ActExecFn exec, int cell, int font, int32_t x, int32_t y, Fixed16 depth);
// Text at the window's origin + (dx, dy): the shadow, then the colour.
void UItext(ActRecord* w, int32_t dx, int32_t dy, const char* text, uint32_t color);
// A one-frame sprite at a screen point.
ActRecord* UIsprite(ChrNo chr, uint32_t attr, int32_t x, int32_t y, Fixed16 depth);
// The window's frame piece of sheet 49 at its position + (dx, dy), just behind it.
void UIframeAt(ActRecord* w, int cel, int32_t dx, int32_t dy);
// The animated menu cursor of the window at a screen point.
void UIcursor(ActRecord* w, int32_t x, int32_t y);
// Screen pixels of the window.
int32_t UIx(const ActRecord* w);
int32_t UIy(const ActRecord* w);
// Closes a window: clears its cell and deletes it (a null or dead one is left alone).
void UIclose(ActRecord* w);

ActRecord* UIringMenu();
void UIringMenuExec(ActRecord* a);
// The information window of a copy of the record, mode 0 plain, 1 sell, 2 buy, 3 repair.
ActRecord* UIitemInfo(const void* record, int mode);
void UIitemInfoExec(ActRecord* a);
ActRecord* UIpriceWindow();
void UIpriceWindowExec(ActRecord* a);
ActRecord* UIstorage();
ActRecord* UItrade();
ActRecord* UIrepair();
ActRecord* UIarrange();
void UIitemGridExec(ActRecord* a);
void UIgridCursorExec(ActRecord* a);
void UIgridPickExec(ActRecord* a);
void UIgridMovedExec(ActRecord* a);
// A choice list of the text (a count n, then n zero-terminated texts) of at most size
// bytes; null when the text is cut short or the pool is full.
constexpr int UI_CHOICES = 16;
ActRecord* UIchoiceList(const uint8_t* text, size_t size);
void UIchoiceListExec(ActRecord* a);
void UIwindowFrame(int32_t x, int32_t y, Fixed16 depth, int layout);
ActRecord* UIframePiece();

struct ItemRecord;
// The information window's stat line (false: the category has none) and price line.
bool UIitemStatLine(const ItemRecord* r, char* line, size_t size);
void UIitemPriceLine(const ItemRecord* r, int mode, char* line, size_t size);
// The lines of a description at the 24-byte cut that splits no double-byte character.
constexpr size_t UI_LINE = 24;
int UIsplitLines(const char* text, char (*lines)[UI_LINE + 1], int most);
