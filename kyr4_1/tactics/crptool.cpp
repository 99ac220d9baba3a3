/*
 * Implements corps script commands for colour arithmetic, display copying, a keyed value store,
 * shop trade, accounts, a screen fade, a tick wait and random directions. A command decodes its
 * instruction through CRPinstr and normally advances the task's instruction pointer past it; one
 * that has to wait leaves the pointer where it is and yields, so it runs again next turn. The
 * store and the fade keep global state between commands. A fade is started by a command but
 * advanced by its own task, which scripts can then wait for or branch on.
 */
#include "kyr4_1/tactics/crptool.h"

#include <climits>
#include <cstring>
#include <strings.h>

#include "engine/gsq.h"
#include "engine/gsqexpr.h"
#include "engine/spc.h"
#include "kyr4_1/display/anm.h"
#include "kyr4_1/display/dgllist.h"
#include "kyr4_1/display/mdl.h"
#include "kyr4_1/display/mtx.h"
#include "kyr4_1/display/rdrpass.h"
#include "kyr4_1/display/tex.h"
#include "kyr4_1/tactics/appframe.h"
#include "kyr4_1/tactics/crp.h"
#include "kyr4_1/tactics/crpins.h"
#include "kyr4_1/tactics/crpmgmt.h"
#include "kyr4_1/tactics/wndgauge.h"
#include "platform/lebytes.h"

namespace kyr::tac {

CrpStore crpStore;

namespace {

// Funds and renown are held between minus and plus this value.
constexpr int64_t kLimit = 99999999;

// The helpers below reach task fields by byte offset, often one taken from the script, so values
// are copied bytewise and need no alignment.
uint8_t* bytes(ActTask* t) { return reinterpret_cast<uint8_t*>(t); }
uint32_t taskDword(ActTask* t, int off) {
  uint32_t v;
  std::memcpy(&v, bytes(t) + off, 4);
  return v;
}
void setTaskDword(ActTask* t, int off, uint32_t v) { std::memcpy(bytes(t) + off, &v, 4); }
int16_t taskWord(ActTask* t, int off) {
  int16_t v;
  std::memcpy(&v, bytes(t) + off, 2);
  return v;
}
void setTaskWord(ActTask* t, int off, int16_t v) { std::memcpy(bytes(t) + off, &v, 2); }
float taskFloat(ActTask* t, int off) {
  float v;
  std::memcpy(&v, bytes(t) + off, 4);
  return v;
}
void setTaskFloat(ActTask* t, int off, float v) { std::memcpy(bytes(t) + off, &v, 4); }

int64_t clampTo(int64_t v, int64_t lo, int64_t hi) { return v < lo ? lo : v > hi ? hi : v; }
// Adds to a limited corps field; the change actually made.
int64_t addLimited(I32& field, int64_t d) {
  // Works in 64 bits so the sum cannot overflow before it is clamped. A field at 99999990 given 20
  // stops at the limit and 9 is returned, which callers use to keep both sides of a transfer
  // equal.
  int64_t old = field;
  field = int32_t(clampTo(old + d, -kLimit, kLimit));
  return int64_t(field) - old;
}

void step(ActTask* t, const CrpInstr& in, uint32_t n) { t->ip = in.ip + n; }
// Stays on the instruction until the next turn.
void stay(ActTask* t, const CrpInstr& in) {
  t->ip = in.ip;
  gsqYield = 1;
}

// ---- the fade task ----------------------------------------------------------------

enum : int32_t { FADE_NEW = 0, FADE_IDLE = 1, FADE_START = 128, FADE_RUNNING = 129 };
// Lives inside the fade task's own bytes. CRP_fade sets FADE_START, the task turns that into
// FADE_RUNNING on its next run, and it returns to FADE_IDLE when the counter reaches the duration.
struct Fade {
  int32_t state, kind, duration, counter;
  uint32_t start[4], target[4];
};
// Past the quad's corners (the render record's kind data) and the gauge fields.
Fade* fade(ActTask* t) { return reinterpret_cast<Fade*>(bytes(t) + 280); }
// Stops the build if the struct outgrows the room: it takes 48 bytes from offset 280, up to 328.
static_assert(280 + sizeof(Fade) <= 400);
ActTask* gFade;
// Task memory can be reused, so the pointer alone does not prove that the fade still exists. The
// serial taken at creation is compared in CRPfadeTask.
uint32_t gFadeSerial;

void fadeColours(ActTask* t, const uint32_t c[4]) {
  rdr::RenderRecord* r = rdr::RDRtaskRecord(t);
  std::memcpy(r->color, c, sizeof r->color);
  // When all four colours are 0 the task's flags are cleared and the quad is not drawn; any other
  // colour turns drawing back on.
  bool clear = !(c[0] | c[1] | c[2] | c[3]);
  t->flags = clear ? 0 : dgl::DGL_AS_3D | dgl::DGL_FRONT_LIST | dgl::DGL_RENDER_RECORD;
}

ActTask* newFade() {
  // There is at most one fade: an old one is deleted before the new one is created.
  if (ActTask* old = CRPfadeTask()) ACTdelete(old);
  gFade = ACTcreate(CRPfadeExec, 0);
  gFadeSerial = ACTserial(gFade);
  if (!gFade) return nullptr;
  rdr::RenderRecord* r = rdr::RDRtaskRecord(gFade);
  r->flags = rdr::RF_TINT | rdr::RF_BLEND | rdr::RF_NO_Z | 3;
  r->size[0] = r->size[1] = 1.0f;
  // The quad covers the screen: corners left-top, right-top, left-bottom, right-bottom.
  static const float kCorners[4][2] = {{0, 0}, {640, 0}, {0, 480}, {640, 480}};
  for (int i = 0; i < 4; i++) {
    // Corners are 12 bytes apart with x at 72 and y at 76, so the last corner sits at 108 and 112.
    rdr::RDRsetFloatAt(*r, 72 + 12 * i, kCorners[i][0]);
    rdr::RDRsetFloatAt(*r, 76 + 12 * i, kCorners[i][1]);
  }
  // The new fade idles with zero colours, so nothing shows until a start command gives it a
  // target.
  fade(gFade)->state = FADE_IDLE;
  const uint32_t none[4] = {};
  fadeColours(gFade, none);
  return gFade;
}

// ---- texture slots ------------------------------------------------------------------

bool texEmpty(int n) { return !tex::texSlots[n].current; }

// Searches from start to start + count, cut to the valid slots. A negative start does not shift
// the end: -2 with a count of 5 looks at slots 0 to 2. The result 0 also stands for no empty slot.
int firstEmptyTexture(int start, int count) {
  for (int i = start < 0 ? 0 : start; i < tex::kSlots && i < start + count; i++)
    if (texEmpty(i)) return i;
  return 0;
}

}  // namespace

// ---- the keyed store ----------------------------------------------------------------

void CRPclearStore() { crpStore = CrpStore{}; }

CrpStoreRecord* CRPstoreFind(int32_t key) {
  for (CrpStoreRecord& r : crpStore.records)
    if (r.inUse && r.key == key) return &r;
  return nullptr;
}

CrpStoreRecord* CRPstoreAlloc(int32_t key, int32_t length) {
  // A key keeps its one record: it is looked for everywhere before a free one is taken.
  if (CrpStoreRecord* r = CRPstoreFind(key)) return r;
  // Checked after the lookup, so an existing key returns its record whatever length is asked for.
  if (length < 0) return nullptr;
  for (CrpStoreRecord& r : crpStore.records) {
    if (r.inUse) continue;
    // The total must stay below CRP_STORE_VALUES; a request that would reach it exactly is
    // refused.
    if (crpStore.used + length >= CRP_STORE_VALUES) return nullptr;
    r = {1, key, crpStore.used, length};
    crpStore.used += length;
    return &r;
  }
  return nullptr;
}

void CRPstoreFree(int32_t key) {
  CrpStoreRecord* r = CRPstoreFind(key);
  if (!r) return;
  int32_t start = r->start, len = r->length;
  // Closes the gap so that the used values stay contiguous. With lengths 4, 3 and 5 at starts 0, 4
  // and 7, freeing the middle one moves five values down to 4; the last record then starts at 4
  // and 9 values are in use.
  std::memmove(crpStore.pool + start, crpStore.pool + start + len,
               size_t(crpStore.used - start - len) * sizeof(uint16_t));
  for (CrpStoreRecord& o : crpStore.records)
    if (o.inUse && o.start > start) o.start -= len;
  crpStore.used -= len;
  *r = CrpStoreRecord{};
}

// Null once the task has been deleted or its memory given to another task.
ActTask* CRPfadeTask() { return gFade && ACTserial(gFade) == gFadeSerial ? gFade : nullptr; }

bool CRPfadeRunning() {
  ActTask* t = CRPfadeTask();
  // FADE_START counts as running, so a wait placed right after the start command does not slip
  // through before the fade task has had its turn.
  return t && (fade(t)->state == FADE_START || fade(t)->state == FADE_RUNNING);
}

int CRPfadeExec(ActTask* t) {
  Fade* f = fade(t);
  if (f->state == FADE_NEW) f->state = FADE_IDLE;
  // Falls through to the running part, so the first step is made in the same run.
  if (f->state == FADE_START) {
    f->counter = 0;
    f->state = FADE_RUNNING;
  }
  if (f->state != FADE_RUNNING) return 0;
  if (f->counter < f->duration) f->counter++;
  // With a duration of 4 the share runs 0.25, 0.5, 0.75 and 1, so the last run lands on the target
  // colours. A duration of 0 or less goes there directly and avoids a division by zero.
  float u = f->duration > 0 ? float(f->counter) / float(f->duration) : 1.0f;
  uint32_t c[4];
  for (int i = 0; i < 4; i++) c[i] = WNDblendColor(f->start[i], 1.0f - u, f->target[i], u);
  fadeColours(t, c);
  if (f->counter >= f->duration) f->state = FADE_IDLE;
  return 0;
}

int CRPitemPrice(int item) {
  // -1 means no such item. A price of 0 is passed on, and CRP_shop then refuses to trade the item.
  if (item < 0 || item >= CRP_ITEMS) return -1;
  ItemUseDef* d = CRPitemUse(item);
  return d ? int(d->price) : -1;
}

// ---- sub-op 28 ------------------------------------------------------------------------

void CRP_colourMath(ActTask* t) {
  CrpInstr in;
  if (!CRPinstr(t, 4, &in)) return;
  int kind = in.b(2), off = in.b(3);
  if (kind == 0) {
    rdr::RenderRecord* r = rdr::RDRtaskRecord(t);
    uint32_t c = taskDword(t, off);
    for (uint32_t& k : r->color) k = c;
    return step(t, in, 4);
  }
  if (kind != 1 && kind != 2) return step(t, in, 4);
  // The kind decides the length, so the instruction is decoded again at its full 8 bytes before
  // the operands are read.
  if (!CRPinstr(t, 8, &in)) return;
  uint32_t c = taskDword(t, off);
  static const int kShift[4] = {16, 8, 0, 24};
  for (int i = 0; i < 4; i++) {
    int s = kShift[i], v = int(c >> s & 0xFF), d = in.b(4 + i);
    // Each channel is limited on its own, so nothing carries into its neighbour: adding 0x20 to
    // the first channel of 0x80F01020 gives 0x80FF1020.
    v = kind == 1 ? (v + d > 255 ? 255 : v + d) : (v - d < 0 ? 0 : v - d);
    c = (c & ~(0xFFu << s)) | uint32_t(v) << s;
  }
  setTaskDword(t, off, c);
  step(t, in, 8);
}

// ---- sub-op 29 ------------------------------------------------------------------------

void CRP_copyDisplay(ActTask* t) {
  CrpInstr in;
  if (!CRPinstr(t, 4, &in)) return;
  int kind = in.b(2);
  ActTask* other = ACTtask(taskDword(t, in.b(3)));
  // A missing partner, or the task itself, copies nothing, and the script goes on.
  if ((kind == 0 || kind == 1) && other && other != t) {
    // Kind 0 copies from this task to the other, and kind 1 the other way round.
    uint8_t* src = bytes(kind == 0 ? t : other);
    uint8_t* dst = bytes(kind == 0 ? other : t);
    // Flags; the priority half of +4 (the list half is the run list's); message slot
    // and group mask; the work values (+16, +32); the current object, the relative
    // depth and the slot bytes; then motion and display data past the task-group bytes.
    static const int kRanges[][2] = {{0, 4}, {6, 8}, {16, 20}, {20, 28}, {32, 36}, {56, 64}, {66, 396}};
    // The target keeps its own bytes at 4-5, 8-15, 28-31, 36-55, 64-65 and from 396 on. Its place
    // on its run list depends on such bytes, so a range must not be widened without checking them.
    for (const auto& r : kRanges) std::memcpy(dst + r[0], src + r[0], size_t(r[1] - r[0]));
  }
  step(t, in, 4);
}

// ---- sub-op 30 ------------------------------------------------------------------------

void CRP_store(ActTask* t) {
  CrpInstr in;
  if (!CRPinstr(t, 4, &in)) return;
  int kind = in.b(2);
  int32_t key = int32_t(taskDword(t, in.b(3)));
  // The instruction is 4, 8 or 12 bytes long by kind. The same size is used for the second
  // decoding and for the final step, so a new kind must be entered here too.
  uint32_t size = 4;
  if ((kind >= 1 && kind <= 3) || (kind >= 16 && kind <= 18)) size = 8;
  if (kind == 19 || kind == 32) size = 12;
  if (!CRPinstr(t, size, &in)) return;
  int a = size >= 8 ? LEget16(in.p + 4) : 0, b = size >= 8 ? LEget16(in.p + 6) : 0;
  switch (kind) {
    case 0: CRPclearStore(); break;
    case 1: CRPstoreAlloc(key, a); break;
    case 2:
    case 3:
      // An unknown key or an index past the record's length does nothing, which keeps one key from
      // reaching another's values in the shared pool.
      if (CrpStoreRecord* r = CRPstoreFind(key); r && a < r->length) {
        uint16_t& v = crpStore.pool[r->start + a];
        if (kind == 2)
          v = uint16_t(taskWord(t, in.b(6)));
        else
          setTaskWord(t, in.b(6), int16_t(v));
      }
      break;
    case 4: CRPstoreFree(key); break;
    case 16: t->result = mdl::MDLfindFreeSlot(a, b); break;
    case 17: t->result = anm::ANMfindFreeSlot(a, b); break;
    case 18: t->result = firstEmptyTexture(a, b); break;
    case 19: {
      char name[260] = {};
      SPCtext(in.w(2), name, sizeof name - 1);
      name[sizeof name - 1] = 0;
      const char* bare = std::strrchr(name, '\\');
      // Loaded textures are compared by bare name, so any folder part up to the last backslash is
      // dropped.
      bare = bare ? bare + 1 : name;
      // Slot 0 can hold the name too: -1, not 0, means not found.
      int found = -1;
      for (int i = a; found < 0 && i < tex::kSlots && i < a + b; i++)
        if (!texEmpty(i) && strcasecmp(tex::texSlots[i].view.name, bare) == 0) found = i;
      // If the texture is not loaded, the script gets an empty slot in the same range instead, or
      // 0 if there is none.
      t->result = found >= 0 ? found : firstEmptyTexture(a, b);
      break;
    }
    case 32: {
      CrpStoreRecord* r = CRPstoreFind(key);
      // An unknown key is passed over without waiting.
      if (!r) break;
      // A wait of 0 marks the first execution. With a count of 3 the first turn writes the value
      // and stays, the next two count down to 2 and 1, and the fourth reaches 0 and moves on.
      if (t->wait != 0) {
        if (--t->wait != 0) return stay(t, in);
        break;
      }
      t->wait = LEget16(in.p + 8);
      // The stored value forms the upper half and the operand the lower. An index past the end
      // leaves the field alone, but the wait still takes place.
      if (a < r->length) setTaskDword(t, 164, uint32_t(crpStore.pool[r->start + a]) << 16 | uint32_t(b));
      if (t->wait != 0) return stay(t, in);
      break;
    }
    default: break;
  }
  step(t, in, size);
}

// ---- sub-op 31 ------------------------------------------------------------------------

void CRP_shop(ActTask* t) {
  CrpInstr in;
  if (!CRPinstr(t, 8, &in)) return;
  int op = in.b(2), item = -1;
  // The item number comes from the instruction itself, a task word, a game variable or the task's
  // ext data. An unknown source, or ext data that cannot be read, leaves it at -1.
  switch (in.b(3)) {
    case 0: item = LEget16(in.p + 4); break;
    case 1: item = taskWord(t, in.b(4)); break;
    case 2: item = GSQgetVar(LEget16(in.p + 4)); break;
    case 3:
      if (const uint8_t* o = SPCpeek(t->ext + in.b(4), 2)) item = LEgetI16(o);
      break;
    default: break;
  }
  int p = CRPitemPrice(item);
  CorpsBlock* c = CRPcorps();
  // The low 12 bits of a warehouse entry are the count; the upper bits are masked off.
  int count = item >= 0 && item < CRP_ITEMS ? CRPwarehouse(item) & 0xFFF : 0;
  // For buying and selling, the work value holds the quantity.
  int32_t n = t->result;
  switch (op) {
    case 32: t->result = p < 0 ? -1 : 10 * p; break;
    // The buying price is ten times the table's price and the selling price half of that: 25 gives
    // 250 and 125.
    case 64: t->result = p < 0 ? -1 : 10 * p / 2; break;
    case 33: {
      if (p <= 0) {
        t->result = -1;
        break;
      }
      // The smaller of what the funds allow and what fits below 999. With funds of 1000, a table
      // price of 25 and 998 in stock, four could be paid for but one fits. Negative funds are
      // clamped to 0 below.
      int64_t can = c ? int64_t(c->funds) / (10 * p) : 0, room = 999 - count;
      t->result = int32_t(clampTo(can < room ? can : room, 0, 999));
      break;
    }
    case 65: t->result = p <= 0 ? -1 : count; break;
    case 34:
      if (p > 0 && n > 0 && c) {
        addLimited(c->funds, -int64_t(n) * 10 * p);
        CRPaddStock(item, n);
      }
      break;
    case 66:
      if (p > 0 && n > 0 && c) {
        // A sale takes at most what the warehouse holds and is paid for that.
        int taken = n < count ? n : count;
        CRPaddStock(item, -taken);
        // 5 * p per piece is the same price that op 64 quotes.
        addLimited(c->funds, int64_t(5) * p * taken);
      }
      break;
    default: break;
  }
  step(t, in, 8);
}

// ---- sub-op 32 ------------------------------------------------------------------------

void CRP_accounting(ActTask* t) {
  CrpInstr in;
  if (!CRPinstr(t, 4, &in)) return;
  CorpsBlock* c = CRPcorps();
  Squad* q = CRPcurrentSquad();
  auto var = [](int n) { return int64_t(GSQgetVar(uint32_t(n))); };
  // Sums are made in 64 bits and cut to the 32-bit range of a game variable only here.
  auto set = [](int n, int64_t v) { GSQsetVar(uint32_t(n), int32_t(clampTo(v, INT32_MIN, INT32_MAX))); };
  auto all = [&]() {
    // The corps funds plus those of all four squads.
    int64_t s = c ? int64_t(c->funds) : 0;
    for (int k = 0; k < 4; k++)
      if (Squad* o = CRPsquad(k)) s += o->funds;
    return s;
  };
  switch (in.b(2)) {
    // Notes the opening total in variable 49, from which case 1 later works out the overall
    // change.
    case 0: set(49, all()); break;
    case 1:
      set(54, all() - var(49));
      set(55, 0), set(56, 0), set(57, 0);
      break;
    case 2:
      // The squad's funds and cost are stored negated, so that case 3 has only to add the closing
      // funds to get the difference.
      if (!q) break;
      set(50, -int64_t(q->funds));
      set(51, -int64_t(q->cost));
      set(52, 0), set(53, 0);
      break;
    case 3: {
      if (!q || !c) break;
      // Variable 53 is counted apart from the squad's other income: 500 at the start, 800 now and
      // 200 here leave 100 in variable 50.
      int64_t e = var(53);
      set(50, var(50) + int64_t(q->funds) - e);
      set(51, addLimited(c->funds, var(51)));
      if (e > 0) {
        // Moves that sum from the squad to the corps, but no more than the squad has. The squad is
        // charged only what the corps could take under its limit, so no money appears or
        // disappears.
        int64_t gained = addLimited(c->funds, e < int64_t(q->funds) ? e : int64_t(q->funds));
        q->funds = uint32_t(int64_t(q->funds) - gained);
      }
      set(54, var(54) + var(50));
      set(55, var(55) + var(51));
      set(56, var(56) + var(52));
      set(57, var(57) + e);
      break;
    }
    case 16: {
      // Adds the wages of members with a nonzero status. Variable 59 then holds wages less funds,
      // which is positive when the corps cannot pay.
      int64_t wages = 0;
      for (int id = 1; c && id <= 16; id++)
        if (c->status[id - 1])
          if (Member* m = CRPmember(id)) wages += CRPwage(m->level);
      set(59, wages - (c ? int64_t(c->funds) : 0));
      break;
    }
    case 17:
      if (!c) break;
      addLimited(c->funds, var(59));
      // One point of renown for each 100 begun: a shortfall of 250 costs 3.
      addLimited(c->renown, -((var(59) + 99) / 100));
      break;
    default: break;
  }
  step(t, in, 4);
}

// ---- sub-op 33 ------------------------------------------------------------------------

void CRP_fade(ActTask* t) {
  CrpInstr in;
  if (!CRPinstr(t, 4, &in)) return;
  switch (in.b(2)) {
    case 0: newFade(); break;
    case 1:
      if (ActTask* f = CRPfadeTask()) ACTdelete(f);
      gFade = nullptr;
      break;
    case 16: {
      if (!CRPinstr(t, 8, &in)) return;
      ActTask* task = CRPfadeTask();
      // An existing fade is reused, so that the new one can start from the colours now on screen.
      if (!task) task = newFade();
      if (!task) return step(t, in, 8);
      Fade* f = fade(task);
      rdr::RenderRecord* r = rdr::RDRtaskRecord(task);
      int kind = in.b(3);
      uint32_t target = 0, blend = 0;
      bool known = true;
      switch (kind) {
        case 0: target = 0xFF000000u; break;
        case 1: target = 0; break;
        case 240: target = 0x80000000u; break;
        case 16: target = 0xFFFFFFu, blend = rdr::RF_ADDITIVE; break;
        case 17: target = 0, blend = rdr::RF_ADDITIVE; break;
        default: known = false; break;
      }
      // Taken from the quad's present colours, so a fade begun in the middle of another continues
      // without a jump.
      std::memcpy(f->start, r->color, sizeof f->start);
      if (known) {
        r->flags = (r->flags & ~rdr::RF_ADDITIVE) | blend;
        for (uint32_t& c : f->target) c = target;
      } else {
        // An unknown kind keeps the present colours as its target: nothing changes on screen, but
        // waits still last for the full duration.
        std::memcpy(f->target, r->color, sizeof f->target);
      }
      f->kind = kind;
      f->duration = LEget16(in.p + 4);
      f->counter = 0;
      // Applied at once and left idle, so a wait that follows passes immediately.
      if (f->duration == 0) {
        fadeColours(task, f->target);
        f->state = FADE_IDLE;
      } else {
        f->state = FADE_START;
      }
      return step(t, in, 8);
    }
    case 17:
      if (CRPfadeRunning()) return stay(t, in);
      break;
    case 18:
      if (!CRPinstr(t, 8, &in)) return;
      // Branches to the address in the instruction while the fade runs. Unlike the wait above, it
      // does not yield.
      if (CRPfadeRunning()) {
        t->ip = in.w(1);
        return;
      }
      return step(t, in, 8);
    default: break;
  }
  step(t, in, 4);
}

// ---- sub-ops 35 and 36 --------------------------------------------------------------

void CRP_tickWait(ActTask* t) {
  CrpInstr in;
  if (!CRPinstr(t, 4, &in)) return;
  // The tick sign is never 0, so the wait counter's 0 means a first execution.
  if (t->wait == 0) t->wait = appClock.tickSign;
  // Holds the script until the tick sign differs from the one noted on the first execution, which
  // therefore always stays.
  if (t->wait == appClock.tickSign) return stay(t, in);
  // Back to 0, so that the next wait is again seen as a first execution.
  t->wait = 0;
  step(t, in, 4);
}

void CRP_cone(ActTask* t) {
  CrpInstr in;
  if (!CRPinstr(t, 12, &in)) return;
  // Three separate choices of 4 bits each: the form of the input vector in bits 0-3, the form of
  // the spread in bits 4-7 and the form of the output in bits 8-11.
  int mode = LEget16(in.p + 2);
  const int o[3] = {in.b(4), in.b(5), in.b(6)};
  mtx::Vec3 v{};
  if ((mode & 0xF) == 0) {
    v = {taskFloat(t, o[0]), taskFloat(t, o[1]), taskFloat(t, o[2])};
  } else if ((mode & 0xF) == 1) {
    // Stage x, lateral, height to render x = lateral, y = height, z = -x.
    v = {float(int32_t(taskDword(t, o[1]))) / 65536.0f, float(int32_t(taskDword(t, o[2]))) / 65536.0f,
         -float(int32_t(taskDword(t, o[0]))) / 65536.0f};
  }
  // Remains 0 when the mode names neither source.
  float spread = 0.0f;
  if ((mode >> 4 & 0xF) == 0) spread = taskFloat(t, in.b(7));
  // An unsigned 16-bit angle turned into radians, with 65536 units to a full turn: 16384 gives
  // about 1.5708.
  if ((mode >> 4 & 0xF) == 1) spread = float(uint16_t(taskWord(t, in.b(7)))) * 0.0000958738f;
  // The angles hold direction only, so the length is kept here and multiplied back in after the
  // random turn.
  float len = mtx::MTXlength(v);
  mtx::Vec3 angles, dir;
  mtx::MTXdirectionToAngles(v, &angles);
  mtx::MTXrandomCone(&dir, spread, angles);
  mtx::Vec3 r{dir.x * len, dir.y * len, dir.z * len};
  const int w[3] = {in.b(8), in.b(9), in.b(10)};
  int out = mode >> 8 & 0xF;
  if (out == 0) {
    setTaskFloat(t, w[0], r.x), setTaskFloat(t, w[1], r.y), setTaskFloat(t, w[2], r.z);
  } else if (out == 1) {
    // Undoes the axis change made on input: stage x is -z, lateral is x and height is y, again in
    // 16.16 fixed point.
    setTaskDword(t, w[0], uint32_t(GSQfloatToInt(-r.z * 65536.0f)));
    setTaskDword(t, w[1], uint32_t(GSQfloatToInt(r.x * 65536.0f)));
    setTaskDword(t, w[2], uint32_t(GSQfloatToInt(r.y * 65536.0f)));
  }
  step(t, in, 12);
}

void CRPresetTools() {
  CRPclearStore();
  // Only forgets the fade and does not delete its task, so CRPfadeTask returns null until a new
  // one is made.
  gFade = nullptr;
  gFadeSerial = 0;
}

}  // namespace kyr::tac
