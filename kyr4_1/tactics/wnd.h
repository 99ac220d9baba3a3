#pragma once
// The window and widget manager of the tactical game's menus, lists and panels: the
// static tables of windows (a rectangle of cells owned by a task), cursor nodes (a
// selected cell with its own script task), list records (a scrolling selection),
// state records (24 values per id) and the stack of opened window ids, with their
// allocation, lookups, closing, mouse hit-tests and list clamping. It draws nothing.
//
// Owners and cursor tasks are task addresses kept with the life of the task
// (ACTserial): a task that is gone, or whose record now holds another task, counts as
// none. Links between records are record numbers + 1, so that 0 is none and the
// zeroed tables of the program's start link nothing.
#include <cstdint>

#include "engine/act.h"

namespace kyr::tac {

constexpr int WND_WINDOWS = 64, WND_CURSORS = 256, WND_LISTS = 64, WND_STATES = 64, WND_STATE_VALUES = 24,
              WND_STACK = 64, WND_GAUGES = 50;
constexpr uint16_t WND_OPEN = 0x8000, WND_HIDDEN = 0x4000, WND_WRAP_X = 0x0001, WND_WRAP_Y = 0x0002;
// List flags.
constexpr uint16_t WND_LIST_WRAP_X = 0x0001, WND_LIST_WRAP_Y = 0x0002, WND_LIST_MARGIN_X = 0x0004,
                   WND_LIST_MARGIN_Y = 0x0008;

struct WndWindow {
  int16_t id;  // -1 free
  int16_t sub, kind;
  uint16_t flags;
  int16_t x, y;          // first cell, relative to the owner's position
  int16_t stepX, stepY;  // 0: the cell size
  int16_t cellW, cellH;
  int16_t cols, rows;
  uint32_t owner;        // task address
  uint32_t ownerSerial;  // its life
  uint32_t event;        // script address of the window's call operations
  int16_t cursor;        // first cursor node + 1
};

struct WndCursor {
  int16_t index;     // place in its window's list, -1 free
  int16_t position;  // cell number, below 0 none
  uint32_t task, taskSerial;
  int16_t window;  // its window's record number + 1
  int16_t next;    // next node of the same window + 1
};

// The eight (x, y) pairs of a list record.
enum WndPair { WND_CURSOR, WND_COUNT, WND_SCROLL, WND_PAGE, WND_KEPT, WND_MARGIN, WND_ZONE, WND_STEP };
struct WndList {
  int16_t lo, hi;  // both -1: free (a free record matches any ids)
  uint16_t flags;
  int16_t extra;  // set by scripts with the flags
  int16_t pairs[8][2];
};
static_assert(sizeof(WndList) == 40);

struct WndState {
  int16_t id;  // bit 15 set: free
  int16_t v[WND_STATE_VALUES];
};

// The gauge bars' records (record n serves gauge n; panels use 0-7 and 8-15).
struct WndGaugeChannel {
  int32_t max, cur, target;
  uint32_t mode;  // bit 31 frozen, 30 jump, 29 constant speed, low 8 bits steps a frame
};
struct WndGauge {
  uint32_t task;          // the gauge task's address, 0 free
  int16_t points[4][2];   // left-top, left-bottom, right-top full, right-bottom full
  int16_t offsets[4][2];  // added to the drawn corners
  uint32_t empty[4];      // 0xAARRGGBB: left-top, right-top, left-bottom, right-bottom
  uint32_t full[4];
  WndGaugeChannel ch[2];  // 0 the top edge, 1 the bottom edge
  uint32_t callback;      // function id, called with (record, channel)
};
static_assert(sizeof(WndGauge) == 104);

extern WndWindow wndWindows[WND_WINDOWS];
extern WndCursor wndCursors[WND_CURSORS];
extern WndList wndLists[WND_LISTS];
extern WndState wndStates[WND_STATES];
extern uint16_t wndStack[WND_STACK];
extern uint32_t wndStackCount;
extern WndGauge wndGauges[WND_GAUGES];
extern uint32_t wndGaugeSerial[WND_GAUGES];  // the life of each record's task

// Every window free (id -1, all else 0) and every cursor node free.
void WNDinit();
// The first free record with id = the largest id in use + 1 (0 when none); null when
// all 64 are in use.
WndWindow* WNDalloc();
WndWindow* WNDfind(int id);
// The matching window of the lowest id (ids above 63 included); WNDfindPatternAfter
// the one of the lowest id above afterId, for walking every match in id order.
WndWindow* WNDfindPattern(int kind, int sub);
WndWindow* WNDfindPatternAfter(int kind, int sub, int afterId);
// Releases every cursor node of the window (last first, deleting their tasks), the
// gauges of its owner, and frees the record; nothing when no window has the id.
void WNDclose(int id);
int WNDaddCursor(int id);
void WNDremoveLastCursor(int id);
WndCursor* WNDgetCursor(int id, int index);
int WNDhitWindow(int x, int y);
int WNDhitCell(int record, int x, int y);
struct WndRect {
  int left, top, right, bottom;
};
int WNDcursorRect(int id, int index, WndRect* rect);

void WNDclearLists(int hi, int lo);
// The record whose ids match (an argument below 0 matches any); only when none does,
// the first free record, which takes the ids; null when none is free.
WndList* WNDgetList(int hi, int lo);
void WNDclampList(WndList* list);

void WNDinitStates();
void WNDsetStateValue(int id, int n, int value);
// 0 when there is no record of the id and none is free.
int WNDgetStateValue(int id, int n);
WndState* WNDgetState(int id);

// The window stack: a 65th push is refused (0) and a pop of an empty stack gives -1,
// each with a diagnostic. The id at depth n (0 the top), -1 beyond.
int WNDpushWindow(int id);
int WNDpopWindow();
int WNDstackAt(int depth);

// Tasks kept with their life.
ActTask* WNDowner(const WndWindow* w);
void WNDsetOwner(WndWindow* w, ActTask* task);
ActTask* WNDcursorTask(const WndCursor* c);
void WNDsetCursorTask(WndCursor* c, ActTask* task);
ActTask* WNDgaugeTask(int n);
void WNDsetGaugeTask(int n, ActTask* task);
// Deletes every gauge task whose owner link (+8) is owner and frees its record.
void WNDkillGauges(ActTask* owner);

}  // namespace kyr::tac
