/*
 * Records live in fixed arrays, and a pointer handed out stays usable memory, though its record
 * may later be freed and taken again. A window heads a singly linked chain of cursor nodes that
 * grows and shrinks at its tail, so node indexes run from 0 without gaps. Hit-tests and cell
 * rectangles start from the owner task's current position, so a window follows its owner. WNDinit,
 * WNDinitStates and WNDclearLists(-1, -1) must run before first use, because free records are
 * marked by -1 and zeroed memory would read as records with id 0.
 */
#include "kyr4_1/tactics/wnd.h"

#include <cstring>

#include "platform/debug.h"

namespace kyr::tac {

WndWindow wndWindows[WND_WINDOWS];
WndCursor wndCursors[WND_CURSORS];
WndList wndLists[WND_LISTS];
WndState wndStates[WND_STATES];
uint16_t wndStack[WND_STACK];
uint32_t wndStackCount;
WndGauge wndGauges[WND_GAUGES];
uint32_t wndGaugeSerial[WND_GAUGES];

namespace {

// A task address with its life: the task, or null when it is gone.
ActTask* liveTask(uint32_t addr, uint32_t serial) {
  // Comparing the serial catches a task record that was reused: its address is still valid but the
  // life stored with it differs.
  ActTask* t = addr ? ACTtask(addr) : nullptr;
  return t && ACTserial(t) == serial ? t : nullptr;
}

// The id is set after the wipe because a zeroed record would count as window 0 in use.
void freeWindow(WndWindow& w) {
  w = WndWindow{};
  w.id = -1;
}

void freeCursor(WndCursor& c) {
  c = WndCursor{};
  c.index = -1;
}

// Links hold a record number + 1; these give the number, -1 for none.
int firstNode(const WndWindow& w) { return w.cursor > 0 && w.cursor <= WND_CURSORS ? w.cursor - 1 : -1; }
// A link outside 1 to WND_CURSORS ends the chain, so a damaged value can't index past the table.
int nextNode(int node) {
  int16_t n = wndCursors[node].next;
  return n > 0 && n <= WND_CURSORS ? n - 1 : -1;
}
int16_t link(int record) { return int16_t(record + 1); }

// A negative value matches anything on either side, so a window whose own kind or sub is negative
// answers to every pattern.
bool matches(int pattern, int own) { return pattern < 0 || own < 0 || pattern == own; }

// 16.16 truncated toward zero.
int pixels(int32_t v) { return v / 65536; }

// Without a live owner the window's coordinates count from 0,0.
void ownerOrigin(const WndWindow& w, int* x, int* y) {
  ActTask* o = WNDowner(&w);
  *x = w.x + (o ? pixels(o->pos[0]) : 0);
  *y = w.y + (o ? pixels(o->pos[1]) : 0);
}

// The last node of a window's list and the one before it (-1 none).
int lastCursor(const WndWindow& w, int* before) {
  int prev = -1, at = firstNode(w);
  // The guard bounds the walk at the table size, so a chain linked into a loop still ends.
  for (int guard = 0; at >= 0 && nextNode(at) >= 0 && guard < WND_CURSORS; guard++) prev = at, at = nextNode(at);
  if (before) *before = prev;
  return at;
}

int16_t clamp16(int v) { return int16_t(v < -32768 ? -32768 : v > 32767 ? 32767 : v); }

// One axis of the list clamp.
void clampAxis(WndList& l, int a, bool wrap, bool margins) {
  int cursor = l.pairs[WND_CURSOR][a], count = l.pairs[WND_COUNT][a], scroll = l.pairs[WND_SCROLL][a],
      page = l.pairs[WND_PAGE][a];
  // The cursor's distance from the top of the page is kept while it moves. With count 20, page 5,
  // scroll 3 and cursor 10 the offset is held to 4, which gives scroll 6.
  int offset = 0;
  if (cursor >= scroll) offset = cursor - scroll < page - 1 ? cursor - scroll : page - 1;
  if (wrap && count > 0) {
    // The added count makes negatives wrap as well: cursor -1 of 20 entries becomes 19.
    cursor = (cursor % count + count) % count;
  } else {
    if (cursor > count - 1) cursor = count - 1;
    if (cursor < 0) cursor = 0;
  }
  scroll = cursor - offset;
  // The lower limit comes last, so a list shorter than its page rests at 0: count 3 with page 5
  // gives -2, then 0.
  if (scroll > count - page) scroll = count - page;
  if (scroll < 0) scroll = 0;
  // Scrolls in whole steps until the cursor lies in the zone that starts margin entries below the
  // scroll. With scroll 6, margin 1, zone 3 and step 1, cursor 10 is past 9, so scroll becomes 7.
  int margin = l.pairs[WND_MARGIN][a], zone = l.pairs[WND_ZONE][a], step = l.pairs[WND_STEP][a];
  // A step below 1 would never leave the loops.
  if (margins && step > 0) {
    while (cursor < scroll + margin && scroll > 0) scroll = scroll - step > 0 ? scroll - step : 0;
    int top = count - page;
    while (scroll + margin + zone - 1 < cursor && scroll < top) scroll = scroll + step < top ? scroll + step : top;
  }
  l.pairs[WND_CURSOR][a] = clamp16(cursor);
  l.pairs[WND_SCROLL][a] = clamp16(scroll);
}

}  // namespace

void WNDinit() {
  for (WndWindow& w : wndWindows) freeWindow(w);
  for (WndCursor& c : wndCursors) freeCursor(c);
}

// Ids grow past the largest in use, not into gaps: with 0 and 5 open the next is 6. Closing the
// highest window can bring its id back, so a kept id may later name another window.
WndWindow* WNDalloc() {
  int largest = -1, free = -1;
  for (int r = 0; r < WND_WINDOWS; r++) {
    if (wndWindows[r].id < 0) {
      if (free < 0) free = r;
    } else if (wndWindows[r].id > largest) {
      largest = wndWindows[r].id;
    }
  }
  if (free < 0) return nullptr;
  if (largest >= 32767) {
    plat::debugOut("WNDalloc : no window id left\n");
    return nullptr;
  }
  WndWindow& w = wndWindows[free];
  freeWindow(w);
  w.id = int16_t(largest + 1);
  return &w;
}

WndWindow* WNDfind(int id) {
  if (id < 0) return nullptr;
  for (WndWindow& w : wndWindows)
    if (w.id == id) return &w;
  return nullptr;
}

// An afterId of -1 starts the walk and also passes over free records, whose id is -1.
WndWindow* WNDfindPatternAfter(int kind, int sub, int afterId) {
  WndWindow* best = nullptr;
  for (WndWindow& w : wndWindows)
    if (w.id > afterId && matches(kind, w.kind) && matches(sub, w.sub) && (!best || w.id < best->id)) best = &w;
  return best;
}

WndWindow* WNDfindPattern(int kind, int sub) { return WNDfindPatternAfter(kind, sub, -1); }

void WNDclose(int id) {
  WndWindow* w = WNDfind(id);
  if (!w) return;
  // Every node, last first: one left behind would name a freed window.
  while (firstNode(*w) >= 0) WNDremoveLastCursor(id);
  // The owner must be read before the record is wiped. Its gauges go even when the same task owns
  // another window.
  if (ActTask* owner = WNDowner(w)) WNDkillGauges(owner);
  freeWindow(*w);
}

int WNDaddCursor(int id) {
  WndWindow* w = WNDfind(id);
  if (!w) return -1;
  int node = -1;
  for (int i = 0; i < WND_CURSORS && node < 0; i++)
    if (wndCursors[i].index < 0) node = i;
  if (node < 0) {
    plat::debugOut("WNDaddCursor : no free cursor node\n");
    return -1;
  }
  int length = 0, last = -1;
  // The walk finds both the tail to link from and the length, which becomes the new node's index.
  for (int at = firstNode(*w); at >= 0 && length < WND_CURSORS; at = nextNode(at)) last = at, length++;
  WndCursor& c = wndCursors[node];
  freeCursor(c);
  c.index = int16_t(length);
  c.window = link(int(w - wndWindows));
  if (last < 0)
    w->cursor = link(node);
  else
    wndCursors[last].next = link(node);
  return length;
}

void WNDremoveLastCursor(int id) {
  WndWindow* w = WNDfind(id);
  if (!w || firstNode(*w) < 0) return;
  int before;
  // The node is unlinked first, then its task is deleted while the node still holds the address,
  // and only then is the node wiped.
  int last = lastCursor(*w, &before);
  if (before < 0)
    w->cursor = 0;
  else
    wndCursors[before].next = 0;
  if (ActTask* t = WNDcursorTask(&wndCursors[last])) ACTdelete(t);
  freeCursor(wndCursors[last]);
}

WndCursor* WNDgetCursor(int id, int index) {
  WndWindow* w = WNDfind(id);
  if (!w || index < 0) return nullptr;
  int at = firstNode(*w);
  for (int i = 0; at >= 0 && i < index; i++) at = nextNode(at);
  return at >= 0 ? &wndCursors[at] : nullptr;
}

// Returns a record number, as WNDhitCell expects, not a window id. Where windows overlap, the
// highest record number wins, whatever the ids.
int WNDhitWindow(int x, int y) {
  int hit = -1;
  for (int r = 0; r < WND_WINDOWS; r++) {
    const WndWindow& w = wndWindows[r];
    if (w.id < 0 || !(w.flags & WND_OPEN) || (w.flags & WND_HIDDEN)) continue;
    int ox, oy;
    ownerOrigin(w, &ox, &oy);
    bool steps = w.stepX && w.stepY;
    int width = w.cols * (steps ? w.stepX : w.cellW), height = w.rows * (steps ? w.stepY : w.cellH);
    if (x >= ox && x < ox + width && y >= oy && y < oy + height) hit = r;
  }
  return hit;
}

int WNDhitCell(int record, int x, int y) {
  if (record < 0 || record >= WND_WINDOWS) return -1;
  const WndWindow& w = wndWindows[record];
  if (w.id < 0 || !(w.flags & WND_OPEN) || (w.flags & WND_HIDDEN) || w.rows <= 0) return -1;
  int ox, oy;
  ownerOrigin(w, &ox, &oy);
  int sx = w.stepX ? w.stepX : w.cellW, sy = w.stepY ? w.stepY : w.cellH;
  for (int r = 0; r < w.rows; r++) {
    int top = oy + r * sy;
    if (y < top || y >= top + w.cellH) continue;
    for (int c = 0; c < w.cols; c++) {
      int left = ox + c * sx;
      if (x >= left && x < left + w.cellW) return c + w.cols * r;
    }
  }
  return -1;
}

int WNDcursorRect(int id, int index, WndRect* rect) {
  WndCursor* c = WNDgetCursor(id, index);
  if (!c || c->position < 0 || c->window < 1 || c->window > WND_WINDOWS) return -1;
  const WndWindow& w = wndWindows[c->window - 1];
  if (w.cols <= 0) return -1;  // no column to place the cell in
  int ox, oy;
  ownerOrigin(w, &ox, &oy);
  int sx = w.stepX ? w.stepX : w.cellW, sy = w.stepY ? w.stepY : w.cellH;
  WndRect r;
  // Undoes the numbering of WNDhitCell: position 6 with 4 columns is column 2, row 1.
  r.left = ox + c->position % w.cols * sx;
  r.top = oy + c->position / w.cols * sy;
  r.right = r.left + w.cellW;
  r.bottom = r.top + w.cellH;
  if (rect) *rect = r;
  return c->position;
}

void WNDclearLists(int hi, int lo) {
  for (WndList& l : wndLists) {
    if (!(hi < 0 || l.hi == hi) || !(lo < 0 || l.lo == lo)) continue;
    l = WndList{};
    l.lo = l.hi = -1;
  }
}

WndList* WNDgetList(int hi, int lo) {
  WndList* free = nullptr;
  for (WndList& l : wndLists) {
    // Tested before the ids, since a negative argument would otherwise match a free record as if
    // it were in use.
    bool isFree = l.lo == -1 && l.hi == -1;
    if (isFree) {
      if (!free) free = &l;
      continue;
    }
    if ((hi < 0 || l.hi == hi) && (lo < 0 || l.lo == lo)) return &l;
  }
  if (free) {
    free->hi = int16_t(hi);
    free->lo = int16_t(lo);
  }
  return free;
}

void WNDclampList(WndList* l) {
  if (!l) return;
  clampAxis(*l, 0, l->flags & WND_LIST_WRAP_X, l->flags & WND_LIST_MARGIN_X);
  clampAxis(*l, 1, l->flags & WND_LIST_WRAP_Y, l->flags & WND_LIST_MARGIN_Y);
}

void WNDinitStates() {
  for (WndState& s : wndStates) {
    s = WndState{};
    s.id = -1;
  }
}

// Claims a free record for an unknown id, so even a read through WNDgetStateValue can use one up.
// The limit 0x7FFF keeps the id positive in its 16-bit field.
WndState* WNDgetState(int id) {
  if (id < 0 || id > 0x7FFF) return nullptr;
  WndState* free = nullptr;
  for (WndState& s : wndStates) {
    if (s.id == id) return &s;
    if (s.id < 0 && !free) free = &s;
  }
  if (free) free->id = int16_t(id);
  return free;
}

void WNDsetStateValue(int id, int n, int value) {
  if (n < 0 || n >= WND_STATE_VALUES) {
    plat::debugPrintf("WNDsetStateValue : no value %d\n", n);
    return;
  }
  if (id < 0) {
    // Free records are written too, so an id that claims one later starts with this value.
    for (WndState& s : wndStates) s.v[n] = int16_t(value);
    return;
  }
  if (WndState* s = WNDgetState(id)) s->v[n] = int16_t(value);
}

int WNDgetStateValue(int id, int n) {
  if (n < 0 || n >= WND_STATE_VALUES) {
    plat::debugPrintf("WNDgetStateValue : no value %d\n", n);
    return 0;
  }
  WndState* s = WNDgetState(id);
  return s ? s->v[n] : 0;
}

int WNDpushWindow(int id) {
  if (wndStackCount >= WND_STACK) {
    plat::debugOut("WNDpushWindow : the window stack is full\n");
    return 0;
  }
  wndStack[wndStackCount++] = uint16_t(id);
  return 1;
}

int WNDpopWindow() {
  // A count beyond the table is treated like an empty stack and reset to 0, so later pushes work
  // again.
  if (wndStackCount == 0 || wndStackCount > WND_STACK) {
    plat::debugOut("WNDpopWindow : the window stack is empty\n");
    wndStackCount = 0;
    return -1;
  }
  return wndStack[--wndStackCount];
}

int WNDstackAt(int depth) {
  if (depth < 0 || uint32_t(depth) >= wndStackCount || wndStackCount > WND_STACK) return -1;
  // Counts down from the top: with three ids pushed, depth 0 reads entry 2 and depth 2 reads entry
  // 0.
  return wndStack[wndStackCount - 1 - uint32_t(depth)];
}

ActTask* WNDowner(const WndWindow* w) { return w ? liveTask(w->owner, w->ownerSerial) : nullptr; }
void WNDsetOwner(WndWindow* w, ActTask* task) {
  w->owner = ACTaddr(task);
  w->ownerSerial = ACTserial(task);
}
ActTask* WNDcursorTask(const WndCursor* c) { return c ? liveTask(c->task, c->taskSerial) : nullptr; }
void WNDsetCursorTask(WndCursor* c, ActTask* task) {
  c->task = ACTaddr(task);
  c->taskSerial = ACTserial(task);
}
ActTask* WNDgaugeTask(int n) {
  return n >= 0 && n < WND_GAUGES ? liveTask(wndGauges[n].task, wndGaugeSerial[n]) : nullptr;
}
void WNDsetGaugeTask(int n, ActTask* task) {
  if (n < 0 || n >= WND_GAUGES) return;
  wndGauges[n].task = ACTaddr(task);
  wndGaugeSerial[n] = ACTserial(task);
}

void WNDkillGauges(ActTask* owner) {
  uint32_t addr = ACTaddr(owner);
  // Address 0 stands for no task and would match each gauge task whose parent link is 0.
  if (!addr) return;
  for (int n = 0; n < WND_GAUGES; n++) {
    ActTask* t = WNDgaugeTask(n);
    if (!t || t->parent != addr) continue;
    ACTdelete(t);
    WNDsetGaugeTask(n, nullptr);
  }
}

}  // namespace kyr::tac
