/*
 * Decodes window and panel instructions and carries them out for the running script task.
 * WND_window looks up the operation's length, moves the task past the whole operation and then
 * dispatches on the code, so calls and jumps replace an instruction pointer that has already
 * moved. Windows are looked up anew by id, stack depth or pattern for an operation, and the
 * helpers accept null, so a reference to a closed window changes nothing. The settings operations
 * take row, column and squad from state values and write into the options block or into squad and
 * corps bytes, switching sound through the replaceable wndSound table.
 */
#include "kyr4_1/tactics/wndcmd.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "engine/gsq.h"
#include "engine/gsqsnd.h"
#include "engine/snd.h"
#include "engine/spc.h"
#include "kyr4_1/display/rdrpass.h"
#include "kyr4_1/tactics/appframe.h"
#include "kyr4_1/tactics/crp.h"
#include "kyr4_1/tactics/crpins.h"
#include "kyr4_1/tactics/crpdisp.h"
#include "kyr4_1/tactics/dunauto.h"
#include "kyr4_1/tactics/dunexpgoal.h"
#include "kyr4_1/tactics/pnl.h"
#include "kyr4_1/tactics/wnd.h"
#include "platform/debug.h"
#include "services/sound.h"

namespace kyr::tac {

void WNDclearWalkGoal() {
  dun::dunGoalState = 0;
  dun::dunGoalClass = 0;
}
void (*wndResetWalkGoal)() = WNDclearWalkGoal;

namespace {
const WndSound kEngineSound = {SFXenableBgm, MIDsetMasterVolume, SNDenable, SNDsetMasterVolume, SNDplay};
}
WndSound wndSound = kEngineSound;
void WNDresetSound() { wndSound = kEngineSound; }

// The length includes the 4-byte command word and is also the distance to the next instruction, so
// it has to cover the operands the case reads: a define reads 32 bits at p + 24, hence 28. A new
// code needs an entry here, or WND_window refuses it.
int WNDopLength(int code) {
  switch (code) {
    case 0: case 21: case 22: case 24: case 37: case 38: case 40: case 44: case 54: case 56: case 80: case 96:
    case 97: case 108: case 112:
      return 4;
    case 16: case 17: case 32: case 33: return 28;
    case 23: case 39: case 55: return 12;
    case 18: case 19: case 20: case 34: case 35: case 36: case 45: case 50: case 51: case 52: case 60: case 61:
    case 64: case 65: case 66: case 67: case 68: case 69: case 70: case 71: case 98: case 107: case 109: case 113:
    case 114: case 128: case 129: case 130:
      return 8;
    default: return code >= 99 && code <= 106 ? 8 : 0;
  }
}

namespace {

// ---- operands ----------------------------------------------------------------------

uint8_t* field(ActTask* t, int offset) { return reinterpret_cast<uint8_t*>(t) + offset; }
// Offsets come from single script bytes and may be odd, so the fields are copied with memcpy
// instead of being read through a typed pointer.
int16_t t16(ActTask* t, int n) {
  int16_t v;
  std::memcpy(&v, field(t, n), 2);
  return v;
}
void setT16(ActTask* t, int n, int v) {
  int16_t x = int16_t(v);
  std::memcpy(field(t, n), &x, 2);
}
uint32_t t32(ActTask* t, int n) {
  uint32_t v;
  std::memcpy(&v, field(t, n), 4);
  return v;
}
void setT32(ActTask* t, int n, uint32_t v) { std::memcpy(field(t, n), &v, 4); }
// The address is checked anew for both bytes of an access. Null makes x16 give 0 and setX16 do
// nothing.
uint8_t* ext16(ActTask* t, int n) { return t->ext ? SPCpeek(t->ext + uint32_t(n), 2) : nullptr; }
int16_t x16(ActTask* t, int n) {
  int16_t v = 0;
  if (uint8_t* p = ext16(t, n)) std::memcpy(&v, p, 2);
  return v;
}
void setX16(ActTask* t, int n, int v) {
  int16_t x = int16_t(v);
  if (uint8_t* p = ext16(t, n)) std::memcpy(p, &x, 2);
}
int16_t s16(const uint8_t* p) { return int16_t(LEget16(p)); }

// Both halves are sign-extended, so 0xFFFF0002 is id -1 with low half 2.
int refId(ActTask* t, int b) { return int16_t(t32(t, b) >> 16); }
int refLow(ActTask* t, int b) { return int16_t(t32(t, b) & 0xFFFF); }
// Only the high half changes: a field of 0x00070005 given id 1 becomes 0x00010005.
void setRefId(ActTask* t, int b, int id) { setT32(t, b, (t32(t, b) & 0xFFFF) | uint32_t(uint16_t(id)) << 16); }

// ---- windows -----------------------------------------------------------------------

void define(WndWindow* w, ActTask* t, const uint8_t* p) {
  // Null is accepted so that callers can pass a lookup's result straight in. The flags are not
  // written below, so a redefined window keeps its own.
  if (!w) return;
  w->kind = s16(p + 4), w->sub = s16(p + 6);
  w->x = s16(p + 8), w->y = s16(p + 10);
  w->stepX = s16(p + 12), w->stepY = s16(p + 14);
  w->cols = s16(p + 16), w->rows = s16(p + 18);
  w->cellW = s16(p + 20), w->cellH = s16(p + 22);
  WNDsetOwner(w, t);
  w->event = LEget32(p + 24);
}

// The op is the distance from the first code of a family (18, 34 or 50): 0 replaces the flags, 1
// sets bits, 2 clears them.
void setFlags(WndWindow* w, int op, uint16_t value) {
  if (!w) return;
  if (op == 0) w->flags = value;
  if (op == 1) w->flags |= value;
  if (op == 2) w->flags &= uint16_t(~value);
}

// A mask of 0 asks only whether the window exists.
bool tested(const WndWindow* w, uint16_t mask) { return w && (mask == 0 || (w->flags & mask)); }

void setExt(ActTask* t, const WndWindow* w) {
  if (w) t->ext = ACTaddr(WNDowner(w));
}

WndWindow* atDepth(int depth) {
  int id = WNDstackAt(depth);
  return id >= 0 ? WNDfind(id) : nullptr;
}

// Pattern operations reach the windows of ids 0-63 in id order.
template <class F>
void eachMatch(uint32_t pattern, F f) {
  // A half of 0xFFFF becomes -1, which matches anything: 0x0005FFFF is kind 5 with any sub.
  int kind = int16_t(pattern >> 16), sub = int16_t(pattern & 0xFFFF);
  // The next search starts from w->id after f has run, so f must not change the id or close the
  // window. Returning false from f ends the walk.
  for (WndWindow* w = WNDfindPattern(kind, sub); w && w->id < WND_WINDOWS; w = WNDfindPatternAfter(kind, sub, w->id))
    if (!f(w)) return;
}
WndWindow* firstMatch(uint32_t pattern) {
  WndWindow* first = nullptr;
  eachMatch(pattern, [&](WndWindow* w) { return first = w, false; });
  return first;
}

// The call operations push as the interpreter's calls do, refusing a ninth.
void call(ActTask* t, uint32_t ip, const WndWindow* w) {
  // Moving on first means that a missing window or a refused call continues with the next
  // instruction. That same address is what gets pushed for the return.
  t->ip = ip + 4;
  if (!w) return;
  // The depth is an index into callStack, so a negative value is refused as well. A refused call
  // also ends the task's turn through gsqYield.
  if (t->callDepth < 0 || t->callDepth >= 8) {
    plat::debugPrintf("WND_window : call stack overflow at %08X\n", ip);
    gsqYield = 1;
    return;
  }
  t->callStack[t->callDepth++] = ip + 4;
  t->ip = w->event;
}

// The target follows the mask, at p + 8. When the test fails, execution goes on after the 12 bytes
// of the operation.
void jump(ActTask* t, uint32_t ip, const uint8_t* p, bool holds) { t->ip = holds ? LEget32(p + 8) : ip + 12; }

// ---- cursors -----------------------------------------------------------------------

WndCursor* refCursor(ActTask* t, int b, WndWindow** w) {
  int id = refId(t, b);
  *w = WNDfind(id);
  return *w ? WNDgetCursor(id, refLow(t, b)) : nullptr;
}

// Positions are split with % and / by the column count, and moveAxis loops by adding or
// subtracting the size, so both sizes must be above 0 first.
bool hasGrid(const WndWindow* w) { return w->cols > 0 && w->rows > 0; }

// One axis of a cursor move within n places.
int moveAxis(int at, int d, int n, bool wrap) {
  // A wrap happens only from the edge itself, while a longer move from inside stops there. With n
  // = 4 and wrap, 2 + 3 stops at 3, 3 + 1 gives 0, and 0 - 6 is raised by 4 twice to 2.
  int to = at + d;
  if (to < 0) {
    if (!wrap || at != 0) return 0;
    while (to < 0) to += n;
  } else if (to >= n) {
    if (!wrap || at != n - 1) return n - 1;
    while (to >= n) to -= n;
  }
  return to;
}

void moveCursor(WndWindow* w, WndCursor* c, int dx, int dy) {
  // A negative position would give a negative remainder, so the move starts from cell 0. With 4
  // columns, position 9 is x 1, y 2; one row down in a window of 3 rows that wraps in y gives
  // position 1.
  if (c->position < 0) c->position = 0;
  int x = c->position % w->cols, y = c->position / w->cols;
  x = moveAxis(x, dx, w->cols, w->flags & WND_WRAP_X);
  y = moveAxis(y, dy, w->rows, w->flags & WND_WRAP_Y);
  c->position = int16_t(y * w->cols + x);
}

void addCursor(ActTask* t, const uint8_t* p, int b) {
  int id = refId(t, b);
  if (!WNDfind(id)) return;
  int index = WNDaddCursor(id);
  if (index < 0) return;
  ActTask* task = ACTcreate(&GSQrun, WND_CURSOR_LIST);
  // The node is made before its task, so without a task it has to be given back. It is the newest
  // node of the window, which is why removing the last one is right. The reference field is
  // written only after both exist.
  if (!task) {
    WNDremoveLastCursor(id);
    return;
  }
  task->ip = LEget32(p + 4);
  WNDsetCursorTask(WNDgetCursor(id, index), task);
  setT32(t, b, uint32_t(uint16_t(id)) << 16 | uint16_t(index));
  t->result = int32_t(ACTaddr(task));
}

void hitTest(ActTask* t, int b, int out) {
  // The result is a record index, not an id, so the id is read from the table below. A miss,
  // including a point in a gap between cells, writes -1 to the output and leaves the reference as
  // it was.
  int w = WNDhitWindow(gsqMouseX, gsqMouseY);
  int c = w >= 0 ? WNDhitCell(w, gsqMouseX, gsqMouseY) : -1;
  if (c < 0) return setT32(t, out, uint32_t(-1));
  setRefId(t, b, wndWindows[w].id);
  setT32(t, out, uint32_t(c));
}

// The running task onto the cell of a cursor node.
void placeOnCursor(ActTask* t, int b) {
  int id = refId(t, b);
  WndRect r;
  if (WNDcursorRect(id, refLow(t, b), &r) < 0) return;
  // With this flag bit set the place goes into the task's render record, otherwise into the task's
  // own 16.16 position.
  if (t->flags & 0x01) {
    rdr::RenderRecord* rec = rdr::RDRtaskRecord(t);
    int kind = int(rec->flags & rdr::RF_KIND);
    switch (kind) {
      case 3: case 4: case 6: case 7: case 9: {
        const int corners[4][2] = {{r.left, r.top}, {r.right, r.top}, {r.left, r.bottom}, {r.right, r.bottom}};
        // The corners lie 12 bytes apart, x at 72 and y at 76, in the order top left, top right,
        // bottom left, bottom right. The last one is therefore at 108 and 112.
        for (int i = 0; i < 4; i++) {
          rdr::RDRsetFloatAt(*rec, 72 + 12 * i, float(corners[i][0]));
          rdr::RDRsetFloatAt(*rec, 76 + 12 * i, float(corners[i][1]));
        }
        break;
      }
      case 0: case 10: case 11: case 19: break;
      default:
        // Kinds from 22 up keep their position, like those in the case above. The priority below
        // is still set for them.
        if (kind >= 22) break;
        rec->pos[0] = float(r.left), rec->pos[1] = float(r.top);
    }
  } else {
    t->pos[0] = r.left * 65536, t->pos[1] = r.top * 65536;
  }
  // One above the owner's priority: an owner at 40 puts the task at 41.
  if (ActTask* owner = WNDowner(WNDfind(id))) CRPsetPriority(t, int16_t(CRPpriority(owner) + 1));
}

// ---- lists -------------------------------------------------------------------------

WndList* refList(ActTask* t, int b) { return WNDgetList(refId(t, b), refLow(t, b)); }

// A 0 byte means the operand is unused, so offset 0 cannot be named. Values go in before they come
// out, so one operation can store a pair and read it back.
void exchangePair(ActTask* t, const uint8_t* p, WndList* l, int pair) {
  int16_t* v = l->pairs[pair];
  if (p[4]) v[0] = t16(t, p[4]);
  if (p[5]) v[1] = t16(t, p[5]);
  if (p[6]) setT16(t, p[6], v[0]);
  if (p[7]) setT16(t, p[7], v[1]);
}

// The task field holds the place on the page and the list holds the absolute cursor: field 2 with
// scroll 5 stores 7, and reading back gives 7 - 5 = 2.
void pageRelative(ActTask* t, const uint8_t* p, WndList* l) {
  int16_t* cur = l->pairs[WND_CURSOR];
  const int16_t* scroll = l->pairs[WND_SCROLL];
  if (p[4]) cur[0] = int16_t(t16(t, p[4]) + scroll[0]);
  if (p[5]) cur[1] = int16_t(t16(t, p[5]) + scroll[1]);
  if (p[6]) setT16(t, p[6], cur[0] - scroll[0]);
  if (p[7]) setT16(t, p[7], cur[1] - scroll[1]);
}

// The page moves with the cursor, which keeps its place on the page. A list shorter
// than its page keeps both at 0 where the last page would begin before the first item.
void movePage(WndList* l, int axis, int d, bool wrap) {
  int cur = l->pairs[WND_CURSOR][axis], count = l->pairs[WND_COUNT][axis], page = l->pairs[WND_PAGE][axis];
  // The scroll at which the last page begins: 10 items with a page of 4 give 6.
  int scroll = l->pairs[WND_SCROLL][axis], last = std::max(0, count - page);
  int n = cur + d;
  if (n < 0) {
    // Wrapping back needs the cursor to be on the first item already. It then goes to the top of
    // the last page, 6 and 6 for 10 items and page 4. From further in, both stop at 0.
    cur = scroll = wrap && cur <= 0 ? last : 0;
  } else if (n > count - 1) {
    if (wrap && cur >= count - 1) {
      // Wrapping forward from the last item lands on the bottom line of the first page: cursor 3,
      // scroll 0 for a page of 4.
      cur = page - 1, scroll = 0;
    } else {
      cur = count - 1, scroll = last;
    }
  } else {
    cur += d;
    // The scroll is limited separately from the cursor: cursor 5, scroll 1 and a move of -3 give
    // cursor 2 and scroll 0.
    scroll = std::clamp(scroll + d, 0, last);
  }
  l->pairs[WND_CURSOR][axis] = int16_t(cur);
  l->pairs[WND_SCROLL][axis] = int16_t(scroll);
}

// ---- state values ------------------------------------------------------------------

void setState(ActTask* t, const uint8_t* p) {
  // The low six bits of byte 3 are the value's index and the top two the source: 0x85 stores a
  // task field into value 5.
  int n = p[3] & 0x3F, id = s16(p + 6), v = 0;
  switch (p[3] >> 6) {
    case 0: v = s16(p + 4); break;
    case 1: v = int16_t(GSQgetVar(p[4])); break;
    case 2: v = t16(t, p[4]); break;
    case 3: v = x16(t, p[4]); break;
  }
  WNDsetStateValue(id, n, v);
}

void getState(ActTask* t, const uint8_t* p) {
  int mode = p[3] >> 6;
  // Mode 0 is an immediate when setting, so there is no destination to write here.
  if (mode == 0) return;
  int v = WNDgetStateValue(s16(p + 6), p[3] & 0x3F);
  if (mode == 1) GSQsetVar(p[4], v);
  if (mode == 2) setT16(t, p[4], v);
  if (mode == 3) setX16(t, p[4], v);
}

// ---- settings ----------------------------------------------------------------------

uint8_t* options() { return appOptions ? SPCpeek(appOptions, kOptionsSize) : nullptr; }

// The tactics bytes of squad value v (4 the current squad), null for none.
uint8_t* squadBytes(int v) {
  if (v < 0 || v > 4) return nullptr;
  Squad* q = v == 4 ? CRPcurrentSquad() : CRPsquad(v);
  return reinterpret_cast<uint8_t*>(q);
}

// The byte a tactics meter keeps (null for an id or row of none).
uint8_t* tacticsByte(int id, int row, int squad) {
  if (row < 0 || row > 3) return nullptr;
  if (id == 41 || id == 98 || id == 42 || id == 99) {
    uint8_t* q = squadBytes(squad);
    // Ids 41 and 98 share four bytes from offset 36, ids 42 and 99 four from 40. Row 2 of id 41 is
    // byte 38.
    return q ? q + (id == 41 || id == 98 ? 36 : 40) + row : nullptr;
  }
  if (id == 48) {
    CorpsBlock* c = CRPcorps();
    return c ? reinterpret_cast<uint8_t*>(c) + 56 + row : nullptr;
  }
  return nullptr;
}

// Indexed by row, and the bytes are not in row order: row 2 uses byte 58.
const int kSpeedByte[3] = {59, 60, 58};

void resetWalkGoal() {
  if (wndResetWalkGoal) wndResetWalkGoal();
}

// The automap's viewing window by the preset of options byte 64.
void applyAutomap(int preset) {
  static const int16_t kWindows[3][6] = {
      {1, -1, 1, -1, 1, -1}, {-99, 99, -99, 99, -7, 7}, {-5, 5, -5, 5, -7, 7}};
  dun::DUNselectAutomapWindow(preset, 1);
  // Preset 0 takes the first window and 2 the second. Any other number, 1 included, takes the
  // third, so the index stays inside the table.
  dun::DUNsetAutomapWindow(kWindows[preset == 0 ? 0 : preset == 2 ? 1 : 2]);
}

}  // namespace

bool WNDreadSetting(int id, int row, int squad, int* value) {
  if (id == 18) {
    const uint8_t* o = options();
    if (!o || row < 0 || row > 4) return false;
    *value = row < 3 ? 4 - o[kSpeedByte[row]] : row == 3 ? o[61] & 0x0F : o[61] >> 4;
    return true;
  }
  // The stored byte is signed and the division truncates toward zero: 75 reads as 3 and -60 as -2.
  // On failure the caller's value is left alone.
  const uint8_t* b = tacticsByte(id, row, squad);
  if (!b) return false;
  *value = int8_t(*b) / 25;
  return true;
}

bool WNDapplyChoice(int id, int row, int column, int squad) {
  if (column < 0 || column > 4) return false;
  if (id == 18) {
    uint8_t* o = options();
    if (!o || row < 0 || row > 4) return false;
    if (row < 3) {
      // Speeds are stored reversed, so column 4 becomes 0. WNDreadSetting applies the same 4 - x
      // and must change together with this.
      o[kSpeedByte[row]] = uint8_t(4 - column);
    } else if (row == 3) {
      // Byte 61 holds two levels, music in the low half and effects in the high half. The old
      // level is taken before the write because music is switched only when the level leaves or
      // reaches 0; going from 2 to 3 just sets the volume to 75.
      int old = o[61] & 0x0F;
      o[61] = uint8_t((o[61] & 0xF0) | column);
      if (old && !column) wndSound.enableBgm(0);
      if (!old && column) wndSound.enableBgm(1);
      if (column) wndSound.musicVolume(uint32_t(column * 25));
    } else {
      int old = o[61] >> 4;
      o[61] = uint8_t((o[61] & 0x0F) | column << 4);
      if (old && !column) wndSound.enableWave(0);
      if (!old && column) wndSound.enableWave(1);
      if (column) {
        wndSound.waveVolume(uint32_t(column * 25));
        // Played last, so the sound is heard with the wave output switched on and at the new
        // volume.
        wndSound.play(0, 45);
      }
    }
    return true;
  }
  uint8_t* b = tacticsByte(id, row, squad);
  if (!b) return false;
  uint8_t old = *b;
  *b = uint8_t(column * 25);
  // The old byte is compared so that choosing the same column again does not interrupt a walk in
  // progress.
  if ((id == 41 || id == 98) && *b != old) resetWalkGoal();
  return true;
}

void WNDapplySettings(int id) {
  if (id == 41 || id == 98) return resetWalkGoal();
  if (id != 18) return;
  const uint8_t* o = options();
  if (!o) return;
  appClock.period = CRPperiodFor(4, 0, o);
  int music = o[61] & 0x0F, effects = o[61] >> 4;
  // Nothing is compared with an earlier level here, unlike in WNDapplyChoice. Both outputs are
  // switched to match the stored byte, and a volume is set only for a level above 0.
  wndSound.enableBgm(music != 0);
  if (music) wndSound.musicVolume(uint32_t(music * 25));
  wndSound.enableWave(effects != 0);
  if (effects) wndSound.waveVolume(uint32_t(effects * 25));
  applyAutomap(o[64]);
}

void WND_panel(ActTask* t) {
  const uint8_t* p = GSQinstr(t, 4);
  if (!p) return;
  int mode = p[2], id = p[3];
  t->ip += 4;
  ActTask* task = PNLtask(id, t);
  if (mode == 1) PNLdraw(id, task);
  if (mode == 3) {
    bool answered = false;
    int32_t r = PNLquery(id, task, &answered);
    // Without an answer the task keeps its previous result.
    if (answered) t->result = r;
  }
}

void WND_window(ActTask* t) {
  const uint8_t* head = GSQinstr(t, 4);
  if (!head) return;
  int code = head[2];
  int len = WNDopLength(code);
  if (!len) {
    char why[48];
    std::snprintf(why, sizeof why, "window command %d is not defined", code);
    // The instruction pointer still stands on the command word when the fault is raised.
    return GSQfault(t, why);
  }
  // Fetched again with the full length, since the first fetch covered only the command word.
  const uint8_t* p = GSQinstr(t, uint32_t(len));
  if (!p) return;
  uint32_t ip = t->ip;
  int b = p[3], b4 = p[4];
  t->ip = ip + uint32_t(len);
  switch (code) {
    case 0: WNDinit(); break;
    case 16:
    case 32: {
      // Checked before allocating, because a window made with the stack full could not be pushed
      // and would stay allocated.
      if (code == 32 && wndStackCount >= WND_STACK) break;
      WndWindow* w = WNDalloc();
      if (!w) break;
      setRefId(t, b, w->id);
      if (code == 32) WNDpushWindow(w->id);
      define(w, t, p);
      break;
    }
    case 17: define(WNDfind(refId(t, b)), t, p); break;
    case 18: case 19: case 20: setFlags(WNDfind(refId(t, b)), code - 18, LEget16(p + 4)); break;
    case 21: WNDclose(refId(t, b)); break;
    case 22: setExt(t, WNDfind(refId(t, b))); break;
    case 23: jump(t, ip, p, tested(WNDfind(refId(t, b)), LEget16(p + 4))); break;
    case 24: call(t, ip, WNDfind(refId(t, b))); break;
    case 33: define(atDepth(b), t, p); break;
    case 34: case 35: case 36: setFlags(atDepth(b), code - 34, LEget16(p + 4)); break;
    case 37:
      // A count of 0 means the whole stack: 255 is more than it can hold, and the loop also ends
      // when the stack is empty.
      for (int n = b ? b : 255; n > 0 && wndStackCount > 0; n--) WNDclose(WNDpopWindow());
      break;
    case 38: setExt(t, atDepth(b)); break;
    case 39: jump(t, ip, p, tested(atDepth(b), LEget16(p + 4))); break;
    case 40: call(t, ip, atDepth(b)); break;
    case 44: setT32(t, b, wndStackCount); break;
    case 45: {
      int id = WNDstackAt(b);
      // The reference gets cursor index 0. A depth that names no window leaves the field
      // unchanged.
      if (id >= 0) setT32(t, b4, uint32_t(id) << 16);
      break;
    }
    case 50: case 51: case 52:
      eachMatch(t32(t, b), [&](WndWindow* w) { return setFlags(w, code - 50, LEget16(p + 4)), true; });
      break;
    case 54: setExt(t, firstMatch(t32(t, b))); break;
    case 55: {
      bool any = false;
      uint16_t mask = LEget16(p + 4);
      // The walk stops at the first window that passes the test.
      eachMatch(t32(t, b), [&](WndWindow* w) { return !(any = tested(w, mask)); });
      jump(t, ip, p, any);
      break;
    }
    case 56: call(t, ip, firstMatch(t32(t, b))); break;
    case 60: {
      uint32_t n = 0;
      eachMatch(t32(t, b), [&](WndWindow*) { return ++n, true; });
      setT32(t, b4, n);
      break;
    }
    case 61: {
      int last = -1;
      eachMatch(t32(t, b), [&](WndWindow* w) { return last = w->id, true; });
      // Without a match the field keeps its value, whereas the count of operation 60 is written
      // even when it is 0.
      if (last >= 0) setT32(t, b4, uint32_t(last) << 16);
      break;
    }
    case 64: addCursor(t, p, b); break;
    case 65: case 66: case 68: case 69: case 70: {
      WndWindow* w;
      WndCursor* c = refCursor(t, b, &w);
      if (!c) break;
      if (code == 65) setT32(t, b4, uint32_t(int32_t(c->position)));
      if (code == 68) c->position = t16(t, b4);
      // Reading and setting the raw position (65 and 68) work without a grid. The operations below
      // need the column count.
      if (!hasGrid(w)) break;
      if (code == 66) {
        setT16(t, b4, c->position % w->cols);
        setT16(t, p[5], c->position / w->cols);
      }
      // Row times columns plus column: row 2, column 1 with 4 columns gives 9.
      if (code == 69) c->position = int16_t(t16(t, p[5]) * w->cols + t16(t, b4));
      if (code == 70) moveCursor(w, c, s16(p + 4), s16(p + 6));
      break;
    }
    case 67: hitTest(t, b, b4); break;
    case 71:
      if (WndWindow* w = WNDfind(refId(t, b))) setT32(t, b4, uint32_t(uint16_t(w->kind)) << 16 | uint16_t(w->sub));
      break;
    case 80: placeOnCursor(t, b); break;
    case 96: WNDclearLists(refId(t, b), refLow(t, b)); break;
    case 97:
      // A low half of -1 can find a record with another lo, so the reference's own ids are written
      // into it.
      if (WndList* l = refList(t, b)) l->hi = int16_t(refId(t, b)), l->lo = int16_t(refLow(t, b));
      break;
    case 98:
      if (WndList* l = refList(t, b)) {
        uint32_t v = LEget32(p + 4);
        l->flags = uint16_t(v), l->extra = int16_t(v >> 16);
      }
      break;
    case 107:
      if (WndList* l = refList(t, b)) pageRelative(t, p, l);
      break;
    case 108:
      if (WndList* l = refList(t, b)) WNDclampList(l);
      break;
    case 109:
      if (WndList* l = refList(t, b)) {
        movePage(l, 0, s16(p + 4), l->flags & WND_LIST_WRAP_X);
        movePage(l, 1, s16(p + 6), l->flags & WND_LIST_WRAP_Y);
      }
      break;
    case 112: WNDinitStates(); break;
    case 113: setState(t, p); break;
    case 114: getState(t, p); break;
    case 128: {
      int s = s16(p + 4);
      // The state record supplies the choice: value 11 is the row, 10 the column and 1 the squad.
      WNDapplyChoice(s, WNDgetStateValue(s, 11), WNDgetStateValue(s, 10), WNDgetStateValue(s, 1));
      break;
    }
    case 129: WNDapplySettings(s16(p + 4)); break;
    case 130: {
      int s = s16(p + 4), v;
      // The task field is written only when the setting exists.
      if (WNDreadSetting(s, t16(t, p[6]), WNDgetStateValue(s, 1), &v)) setT16(t, p[7], v);
      break;
    }
    default:
      if (code >= 99 && code <= 106)
        if (WndList* l = refList(t, b)) exchangePair(t, p, l, code - 99);
      break;
  }
}

}  // namespace kyr::tac
