/*
 * Runs message text, a byte stream in which '$' opens a code and other bytes are two-byte
 * characters to print. MSQstart makes a task and claims a slot for it; on each run MSQrun prints
 * or looks codes up in kCodes until something sets msqState.yield or the budget is spent. A
 * handler moves the slot's text pointer itself, and one that neither moves it nor yields is run
 * again at once. The latch for key presses is shared by the messages and outlives a run, while
 * yield and skip are cleared as a run starts. A background box is a separate task: codeFrame sets
 * its state and MSQframeExec animates it.
 */
#include "kyr4_1/display/msq.h"

#include <cstring>

#include "engine/gsq.h"
#include "engine/kyrdisplay.h"
#include "engine/kyrtactics.h"
#include "engine/mth.h"
#include "engine/spc.h"
#include "kyr4_1/display/dgllist.h"
#include "platform/debug.h"
#include "platform/lebytes.h"

namespace kyr::msq {

// A slot is free while its owner is 0, so zeroing a slot also releases it.
MessageSlot msqSlots[kMessageSlots];
MsqState msqState;

namespace {

uint32_t gBoxSerial[kMessageSlots];  // the life of each slot's box task
MsqEventLog gLog;
MsqTactics tactics;

// The tactical game's queries, each "none" while unregistered.
int squadNo() { return tactics.squadNo ? tactics.squadNo() : -1; }
// Only a negative id at position 0 means no squad; an id of 0 there still counts as one.
bool hasSquad() { return tactics.squadMember && tactics.squadMember(0) >= 0; }
uint32_t squadAddr(int n) { return tactics.squadAddr ? tactics.squadAddr(n) : 0; }
uint32_t memberAddr(int id) { return tactics.memberAddr ? tactics.memberAddr(id) : 0; }
uint8_t memberStatus(int id) { return tactics.memberStatus ? tactics.memberStatus(id) : 0; }
int squadGrade() { return tactics.squadGrade ? tactics.squadGrade() : 0; }
uint32_t table(int k) { return tactics.table ? tactics.table(k) : 0; }

constexpr int kPortraitSurface = 41, kIconSurface = 44;
constexpr uint32_t kMessageCodes = 80;
constexpr uint32_t kBoxRenderFlags = 0x50003;
constexpr uint32_t kBoxShown = dgl::DGL_RENDER_RECORD | dgl::DGL_FRONT_LIST | dgl::DGL_AS_3D;
// A digit takes two bytes and one byte is kept for the terminator, so a buffer of 2n + 1 bytes
// holds n digits.
constexpr int kMaxNumberDigits = int(sizeof(TextState::numberBuffer) - 1) / 2;

// The message being run this frame.
struct Run {
  ActTask* task;
  MessageSlot* s;
  int slot;
  // Codes and characters handled in this run. MSQrun stops at kRunBudget, so text that loops
  // without yielding cannot hold up the frame.
  int budget;
};


void tell(MsqEventKind kind, int slot, int cell) {
  if (gLog) gLog(MsqEvent{kind, slot, 0, 0, nullptr, 0, cell});
}

// The slot keeps an address, not a pointer, so the owner is looked up on each use and callers must
// allow for null.
ActTask* owner(const Run& r) { return ACTtask(r.s->owner); }

// Code 0, also the end of a message that cannot go on. The running task may be
// deleted here: the caller must not touch it afterwards.
void finishTask(ActTask* t) {
  // Clearing the latch keeps a key press made in this message from counting in the next one. The
  // yield makes MSQrun leave its loop without touching the task again.
  msqState.latch = 0;
  msqState.yield = 1;
  // Tasks made by MSQstart carry ACT_MESSAGE and exist only for the message. Another task goes
  // back to running its script.
  if (t->flags & ACT_MESSAGE) ACTdelete(t);
  else t->exec = SPCfuncId(&GSQrun);
}

// The slot is released before the task, which finishTask may delete. An open background box is not
// deleted here: on its next run MSQframeExec finds that the slot no longer names it and deletes
// it.
void endMessage(Run& r) {
  std::memset(r.s, 0, sizeof *r.s);
  gBoxSerial[r.slot] = 0;
  tell(MSQ_EVENT_END, r.slot, 0);
  finishTask(r.task);
}

void fail(Run& r, const char* why, uint32_t addr) {
  plat::debugPrintf("MSQrun : %s (%08X), the message ends\n", why, addr);
  endMessage(r);
}

// The len bytes at the text pointer, or null after ending the message.
const uint8_t* need(Run& r, uint32_t len) {
  // MSQrun hands a code only its first 4 bytes as checked, so a code with longer operands must ask
  // again here with its full length.
  const uint8_t* p = SPCpeek(r.s->text, len);
  if (!p) fail(r, "the text does not resolve", r.s->text);
  return p;
}

// The target is tested before the text pointer moves. A bad one ends the message and may delete
// the task, so callers return straight after.
void jump(Run& r, uint32_t target) {
  if (!SPCpeek(target, 2)) return fail(r, "a text address does not resolve", target);
  r.s->text = target;
}

// Returns false when there is no room. The callers then step over the code and go on with the text
// instead of ending the message.
bool push(Run& r, uint32_t address) {
  MessageSlot& s = *r.s;
  if (s.depth < 0 || s.depth >= kReturnDepth) {
    plat::debugPrintf("MSQrun : the return stack is full at %08X\n", s.text);
    return false;
  }
  s.returnStack[s.depth++] = address;
  return true;
}

// A font row that is out of range or has no slot measures 0, so the layout sums go on without a
// table read out of bounds.
int celWidth(const MessageSlot& s) { return s.font < kFontRows && msqFonts[s.font].slot ? msqFonts[s.font].celWidth : 0; }
int celHeight(const MessageSlot& s) {
  return s.font < kFontRows && msqFonts[s.font].slot ? msqFonts[s.font].celHeight : 0;
}

// The record of a source kind or area: 2 the running task, 3 its extension record, 4
// the slot's owner; 0 for none.
uint32_t recordOf(const Run& r, int kind) {
  switch (kind) {
    case 2:
      return ACTaddr(r.task);
    case 3:
      return r.task->ext;
    case 4:
      return r.s->owner;
  }
  return 0;
}

// Reads low byte first. A zero base or an address that does not resolve reads as 0, which a caller
// cannot tell from a stored 0.
uint32_t readField(uint32_t base, uint32_t offset, int width) {
  const uint8_t* p = base ? SPCpeek(base + offset, uint32_t(width)) : nullptr;
  if (!p) return 0;
  return width == 1 ? p[0] : width == 2 ? LEget16(p) : LEget32(p);
}

// The loop condition also tests p, so a write to a field that does not resolve is dropped.
void writeField(uint32_t base, uint32_t offset, int width, uint32_t v) {
  uint8_t* p = base ? SPCpeek(base + offset, uint32_t(width)) : nullptr;
  for (int i = 0; p && i < width; i++) p[i] = uint8_t(v >> (8 * i));
}

// Width 4 is handled apart because shifting a 32-bit value by 32 is undefined. Width 2 gives (1 <<
// 16) - 1 = 0xFFFF.
uint32_t widthMask(int width) { return width == 4 ? 0xFFFFFFFFu : (1u << (8 * width)) - 1; }

// A value through a source kind: 0 the operand, 1 a variable, 2-4 a field.
uint32_t source(const Run& r, int kind, uint32_t operand, int width) {
  if (kind == 0) return operand;
  if (kind == 1) return uint32_t(GSQgetVar(operand)) & widthMask(width);
  return readField(recordOf(r, kind), operand, width);
}

// ---- the printer ---------------------------------------------------------------

bool keyDown(uint32_t mask) { return ((gsqPadPressed | gsqPadHeld) & mask) != 0; }

// The event goes out before MSQprint so that it carries the cursor where the run starts. The text
// may lie in a caller's local buffer, as in codeName, so a log must copy what it wants to keep.
void drawRun(Run& r, const char* text, int count) {
  MessageSlot& s = *r.s;
  if (gLog) gLog(MsqEvent{MSQ_EVENT_TEXT, r.slot, s.cursorX, s.cursorY, text, count, 0});
  MSQprint(s, text, count);
}

// Prints one character when the delay is running, or the whole run up to the next code when it is
// 0 or skipped. With delay 3 the counter goes 3, 2, 1, 0: two runs yield, the third prints, then
// reloads the counter at the next character and yields. That is one character every third run.
void printChar(Run& r) {
  MessageSlot& s = *r.s;
  if (s.delay != 0) {
    bool down = keyDown(kSkipMask);
    if (!msqState.latch && down) {
      msqState.latch = 1;
    } else if (msqState.latch && !down) {
      // The skip comes on release of the key, not on the press, and lasts until MSQrun clears it
      // at the next run. Reloading the counter makes slow printing resume with a full delay.
      msqState.latch = 0;
      msqState.skip = 1;
      s.delayCounter = s.delay;
    }
  }
  bool slow = s.delay != 0 && !msqState.skip;
  if (slow && s.delayCounter == 0) {
    s.delayCounter = s.delay;
    msqState.yield = 1;
    return;
  }
  s.delayCounter = int16_t(s.delayCounter - 1);
  if (slow && s.delayCounter != 0) {
    msqState.yield = 1;
    return;
  }
  // The run: one character, or every character up to the next code.
  uint32_t len = 2;
  const uint8_t* p = SPCpeek(s.text, 2);
  if (!p) return fail(r, "the text does not resolve", s.text);
  r.budget++;
  // The run stays inside the region the text starts in.
  while (!slow && r.budget < kRunBudget && SPCpeek(s.text, len + 2) && p[len] != '$') {
    // Steps by whole pairs, so only the first byte of a pair is tested for '$'; the same value as
    // a second byte does not end the run.
    len += 2;
    r.budget++;
  }
  msqState.runStart = s.text;
  msqState.runLength = int32_t(len);
  s.text += len;
  drawRun(r, reinterpret_cast<const char*>(p), int(len));
}

// ---- codes ---------------------------------------------------------------------

using Code = void (*)(Run& r, const uint8_t* p);

// Steps over a 4-byte code without acting on it. MSQrun also uses this for empty table entries and
// for codes beyond the table.
void codeSkip(Run& r, const uint8_t*) { r.s->text += 4; }

void codeEnd(Run& r, const uint8_t*) { endMessage(r); }

void codeGoto(Run& r, const uint8_t*) {
  if (const uint8_t* p = need(r, 8)) jump(r, LEget32(p + 4));
}

// Goes back to the plain left margin; codeNewlineLocate is the variant that keeps the located
// column.
void codeNewline(Run& r, const uint8_t*) {
  MessageSlot& s = *r.s;
  s.cursorX = s.leftX;
  s.cursorY = int16_t(s.cursorY + msqText.scaleY * celHeight(s));
  s.text += 4;
}

void codeFont(Run& r, const uint8_t* p) {
  r.s->font = p[2];
  r.s->text += 4;
}

// Loading the counter as well makes the first character wait the full delay. A delay of 0 prints
// whole runs at once.
void codeDelay(Run& r, const uint8_t* p) {
  r.s->delay = r.s->delayCounter = LEgetI16(p + 2);
  r.s->text += 4;
}

// The low 15 bits are a count of runs to wait; the top bit lets the confirm key end the wait
// early. A count of 3 loads the counter and yields, yields again at 2 and at 1, and moves on at 0
// in the fourth run. A count of 0 does not time out, so only the key can end it.
void codeWaitTimed(Run& r, const uint8_t* p) {
  MessageSlot& s = *r.s;
  uint16_t operand = LEget16(p + 2);
  int16_t frames = int16_t(operand & 0x7FFF);
  bool yielded = false;
  if (operand & 0x8000) {
    bool down = keyDown(kConfirmMask);
    if (!msqState.latch && down) {
      msqState.latch = 1;
      yielded = true;
    } else if (msqState.latch && !down) {
      msqState.latch = 0;
      // Dropping the rest of the count makes the next timed wait load its own.
      s.waitCounter = 0;
      s.text += 4;
      msqState.yield = 1;
      return;
    }
  }
  if (s.waitCounter == 0) {
    s.waitCounter = frames;
    msqState.yield = 1;
    return;
  }
  s.waitCounter = int16_t(s.waitCounter - 1);
  if (s.waitCounter == 0) {
    s.text += 4;
    // The key went down on the very run in which the count ended, so the message moves on but does
    // nothing more until the next run.
    if (yielded) msqState.yield = 1;
  } else {
    msqState.yield = 1;
  }
}

// A press sets the latch and the release moves on, so one press passes one wait. It yields even
// when moving on, which puts the next code in the following run.
void codeWaitKey(Run& r, const uint8_t*) {
  bool down = keyDown(kConfirmMask);
  if (!msqState.latch) {
    if (down) msqState.latch = 1;
  } else if (!down) {
    msqState.latch = 0;
    r.s->text += 4;
  }
  msqState.yield = 1;
}

void codeMoveOwner(Run& r, const uint8_t*) {
  const uint8_t* p = need(r, 8);
  if (!p) return;
  if (ActTask* o = owner(r)) {
    // The positions are 16.16 fixed point. The shift is done unsigned because shifting a negative
    // value left is not portable; -1 becomes 0xFFFF0000.
    o->pos[0] = int32_t(uint32_t(int32_t(LEgetI16(p + 2))) << 16);
    o->pos[1] = int32_t(uint32_t(int32_t(LEgetI16(p + 4))) << 16);
  }
  r.s->text += 8;
}

// The length depends on the third byte: 1 means a colour word follows and the code takes 8 bytes,
// while other values make it a 4-byte code with no effect.
void codeColor(Run& r, const uint8_t* p) {
  if (p[2] != 1) {
    r.s->text += 4;
    return;
  }
  if (!(p = need(r, 8))) return;
  r.s->color = LEget32(p + 4);
  r.s->text += 8;
}

void codeCall(Run& r, const uint8_t*) {
  const uint8_t* p = need(r, 8);
  if (!p) return;
  // The return address is the first byte after this 8-byte code. With a full stack the call is
  // left out and the text goes on there.
  if (!push(r, r.s->text + 8)) {
    r.s->text += 8;
    return;
  }
  jump(r, LEget32(p + 4));
}

void codeReturn(Run& r, const uint8_t*) {
  MessageSlot& s = *r.s;
  // Both ends are checked because the depth indexes the stack directly. An empty stack ends the
  // message, as there is no place to go on from.
  if (s.depth <= 0 || s.depth > kReturnDepth) return fail(r, "return with an empty return stack", s.text);
  jump(r, s.returnStack[--s.depth]);
}

// Clears the owner's cell and puts the cursor at the margins plus the offsets.
void clearWindow(Run& r, int offX, int offY) {
  MessageSlot& s = *r.s;
  // The text moves first so that a message whose owner is gone still gets past this code.
  s.text += 4;
  ActTask* o = owner(r);
  if (!o) return;
  int cell = int(o->cel & 0xFFFF);
  MSQclearCell(cell);
  tell(MSQ_EVENT_CLEAR, r.slot, cell);
  s.cursorX = int16_t(s.leftX + offX);
  s.cursorY = int16_t(s.topY + offY);
  s.delayCounter = s.delay;
}

void codeClearWindow(Run& r, const uint8_t*) { clearWindow(r, 0, 0); }
// Uses the offsets last stored by codeLocate, which stay in the slot until another locate changes
// them.
void codeClearLocate(Run& r, const uint8_t*) { clearWindow(r, r.s->locateX, r.s->locateY); }

void codeOpenWindow(Run& r, const uint8_t*) {
  const uint8_t* p = need(r, 8);
  if (!p) return;
  MessageSlot& s = *r.s;
  s.text += 8;
  uint16_t cell = LEget16(p + 4);
  ActTask* o = owner(r);
  if (!o || cell >= kTextCells) return;
  o->flags |= dgl::DGL_FRONT_LIST;
  // The layer goes in the high half and the cell in the low half; clearWindow and codePicture take
  // the cell back from the low 16 bits. MSQframeExec looks at the front-list flag set above to
  // decide whether a resting box shows.
  o->cel = uint32_t(kTextLayer) << 16 | cell;
  s.leftX = s.cursorX = textCellTable[cell][0];
  s.topY = s.cursorY = textCellTable[cell][1];
  tell(MSQ_EVENT_OPEN, r.slot, cell);
}

void codeLocate(Run& r, const uint8_t*) {
  const uint8_t* p = need(r, 8);
  if (!p) return;
  MessageSlot& s = *r.s;
  int16_t x = LEgetI16(p + 2), y = LEgetI16(p + 4);
  // An operand of -1 leaves both the cursor and the remembered offset of that axis alone, so -1
  // itself cannot be used as an offset.
  if (x != -1) s.cursorX = int16_t(s.leftX + x), s.locateX = x;
  if (y != -1) s.cursorY = int16_t(s.topY + y), s.locateY = y;
  s.text += 8;
}

void codeNewlineLocate(Run& r, const uint8_t*) {
  MessageSlot& s = *r.s;
  s.cursorX = int16_t(s.leftX + s.locateX);
  s.cursorY = int16_t(s.cursorY + msqText.scaleY * celHeight(s));
  s.text += 4;
}

void codeYield(Run& r, const uint8_t*) {
  r.s->text += 4;
  msqState.yield = 1;
}

void codeSpawnScript(Run& r, const uint8_t*) {
  const uint8_t* p = need(r, 8);
  if (!p) return;
  r.s->text += 8;
  // The third byte is the task list. If no task can be made, the message goes on without the
  // script.
  if (ActTask* n = ACTcreate(&GSQrun, p[2])) n->ip = LEget32(p + 4);
}

void codeSpawnChild(Run& r, const uint8_t*) {
  const uint8_t* p = need(r, 8);
  if (!p) return;
  r.s->text += 8;
  ActTask* o = owner(r);
  if (!o) return;
  if (ActTask* n = ACTcreate(&GSQrun, p[2])) {
    n->ip = LEget32(p + 4);
    // The parent is the slot's owner, which need not be the task running the message.
    n->parent = r.s->owner;
  }
  o->flags |= ACT_PAUSE;
  msqState.yield = 1;
}

void codeCallScript(Run& r, const uint8_t*) {
  const uint8_t* p = need(r, 8);
  if (!p) return;
  // Moved before the call, because the script may end the task and the slot is then cleared.
  r.s->text += 8;
  GSQcall(r.task, LEget32(p + 4));
  if (!ACTisLive(r.task)) {
    // The script ended the task under the message: the slot goes with it.
    std::memset(r.s, 0, sizeof *r.s);
    gBoxSerial[r.slot] = 0;
    // Without the yield MSQrun would go on reading the text pointer of the cleared slot.
    msqState.yield = 1;
  }
}

// The item width of an op of codes 17 and 18 (1, 2 or 4 bytes) and the item's size.
int opWidth(int op) { return op % 3 == 1 ? 1 : op % 3 == 2 ? 2 : 4; }
// A 4-byte value needs a second word, while smaller ones fit in bytes 2 and 3 of the first. Op 5
// has width 2 and takes 4 bytes; op 6 has width 4 and takes 8.
uint32_t itemSize(int op) { return opWidth(op) == 4 ? 8 : 4; }

uint32_t itemValue(const uint8_t* item, int width) {
  return width == 1 ? item[2] : width == 2 ? LEget16(item + 2) : LEget32(item + 4);
}

int32_t signExtend(uint32_t v, int width) {
  return width == 1 ? int8_t(v) : width == 2 ? int16_t(v) : int32_t(v);
}

// Kinds 0 to 3 assign, add, set bits and clear bits. The addend is signed, so a 1-byte 0xFF
// subtracts 1. The result is not cut to the width here: writeField does that for records, while a
// variable takes all 32 bits.
uint32_t combine(int kind, uint32_t cur, uint32_t v, int width) {
  switch (kind) {
    case 0:
      return v;
    case 1:
      return cur + uint32_t(signExtend(v, width));
    case 2:
      return cur | v;
    default:
      return cur & ~v;
  }
}

// Applies a list of items up to one whose op is 255. Other ops outside 1 to 12 are passed over as
// 4 bytes, and an area outside 1 to 4 walks the list without storing. The text pointer moves only
// once the whole list is done.
void codeVariables(Run& r, const uint8_t* head) {
  int area = head[2];
  uint32_t at = r.s->text + 4;
  for (;;) {
    const uint8_t* item = SPCpeek(at, 4);
    if (!item) return fail(r, "an assignment list does not resolve", at);
    int op = item[0];
    if (op == 255) {
      at += 4;
      break;
    }
    if (op < 1 || op > 12) {
      at += 4;
      continue;
    }
    // Ops run in threes, by width within a kind: op 5 gives width 2 and kind (5 - 1) / 3 = 1, a
    // 2-byte add.
    int width = opWidth(op), kind = (op - 1) / 3;
    if (!(item = SPCpeek(at, itemSize(op)))) return fail(r, "an assignment list does not resolve", at);
    uint32_t v = itemValue(item, width);
    if (area == 1) {
      GSQsetVar(item[1], int32_t(combine(kind, uint32_t(GSQgetVar(item[1])), v, width)));
    } else if (area >= 2 && area <= 4) {
      uint32_t base = recordOf(r, area);
      writeField(base, item[1], width, combine(kind, readField(base, item[1], width), v, width));
    }
    at += itemSize(op);
  }
  r.s->text = at;
}

// Falls through to the text after the list if at least one condition holds, and jumps to the
// head's target if none does. The first item with an op outside 1 to 12 closes the list and takes
// 4 bytes itself. An unknown area walks the list and falls through.
void codeBranch(Run& r, const uint8_t*) {
  const uint8_t* head = need(r, 8);
  if (!head) return;
  int area = head[2];
  bool known = area >= 1 && area <= 4;
  // Areas 2 and 4 both read the running task here, unlike recordOf, which gives the slot's owner
  // for 4.
  uint32_t base = area == 3 ? r.task->ext : ACTaddr(r.task);
  auto field = [&](uint32_t n, int width) {
    return area == 1 ? uint32_t(GSQgetVar(n)) & widthMask(width) : readField(base, n, width);
  };
  bool holds = false;
  uint32_t at = r.s->text + 8;
  for (;;) {
    const uint8_t* item = SPCpeek(at, 4);
    if (!item) return fail(r, "a branch list does not resolve", at);
    int op = item[0];
    if (op < 1 || op > 12) {
      at += 4;
      break;
    }
    if (!(item = SPCpeek(at, itemSize(op)))) return fail(r, "a branch list does not resolve", at);
    at += itemSize(op);
    if (!known) continue;
    // Ops 7 to 9 compare two fields of the same area at full width instead of a field with a
    // value. Op 9 still takes 8 bytes, because itemSize goes by the op number alone.
    if (op >= 7 && op <= 9) {
      uint32_t a = field(item[1], 4), b = field(item[2], 4);
      holds |= op == 7 ? a == b : op == 8 ? a != b : (a & b) == 0;
      continue;
    }
    int width = opWidth(op);
    uint32_t f = field(item[1], width), v = itemValue(item, width);
    holds |= op <= 3 ? f == v : op <= 6 ? f != v : (f & v) == 0;
  }
  if (known && !holds) return jump(r, LEget32(head + 4));
  r.s->text = at;
}

// Serves codes 19 and 20; 20 also pushes a return address, which makes it a call. Form 0 has its
// targets inline, form 1 holds the address of a table.
void codeSwitch(Run& r, const uint8_t* p) {
  if (!(p = need(r, 8))) return;
  int kind = p[2], count = p[4], form = p[5];
  if (form > 1) {
    r.s->text += 8;
    return;
  }
  // Three inline targets make 8 + 4 * 3 = 20 bytes; the table form is 12 whatever the count.
  uint32_t len = form == 0 ? 8 + 4 * uint32_t(count) : 12;
  if (!(p = need(r, len))) return;
  if (count == 0) {
    r.s->text += len;
    return;
  }
  uint32_t v = kind >= 1 && kind <= 4 ? source(r, kind, p[3], 1) & 0xFF : 0;
  // Values past the end take the last target, so it doubles as the default: with a count of 3, a
  // value of 7 picks entry 2. The count of 0 was dealt with above, so the subtraction cannot wrap.
  if (v > uint32_t(count - 1)) v = uint32_t(count - 1);
  uint32_t target;
  if (form == 0) {
    target = LEget32(p + 8 + 4 * v);
  } else {
    const uint8_t* t = SPCpeek(LEget32(p + 8) + 4 * v, 4);
    if (!t) return fail(r, "a switch table does not resolve", LEget32(p + 8));
    target = LEget32(t);
  }
  if (p[1] == 20 && !push(r, r.s->text + len)) {
    r.s->text += len;
    return;
  }
  jump(r, target);
}

// The member id at position pos (0-3, 4 the leader position) of the current squad; 0
// for none.
int memberAt(int pos) {
  int id = pos >= 0 && pos <= 4 && tactics.squadMember ? tactics.squadMember(pos) : 0;
  return id < 0 ? 0 : id;
}

// Points the running task's extension record at another record, which source kind and area 3 then
// read. Subcodes 16 and 17 put a number in the task's result instead and leave the record alone.
void codeSelectRecord(Run& r, const uint8_t* p) {
  int sub = p[2], n = p[3];
  ActTask* t = r.task;
  r.s->text += 4;
  uint32_t rec = 0;
  switch (sub) {
    case 0:
      rec = tacSaveBlocks.options;
      break;
    case 1:
      rec = tacSaveBlocks.corps;
      break;
    case 2:
      // Index 4 stands for the current squad. With none, squadNo gives -1 and the range test below
      // rejects it.
      if (n == 4) n = squadNo();
      if (n >= 0 && n <= 3) rec = squadAddr(n);
      break;
    case 3:
      if (n < kMemberRecords) rec = memberAddr(n);
      break;
    case 4:
      if (n <= 4 && hasSquad()) rec = memberAddr(memberAt(n));
      break;
    case 16:
      t->result = squadNo();
      return;
    case 17:
      if (n <= 4) t->result = memberAt(n);
      return;
    default:
      return;
  }
  // A record that was not found leaves the previous extension record in place.
  if (rec) t->ext = rec;
}

void codeScale(Run& r, const uint8_t* p) {
  MSQsetScale(p[2], p[3]);
  r.s->text += 4;
}

// Digits "_0" to "_9" and the minus, padded with "_0" (width below 0) or "_ ".
int formatNumber(char* out, int32_t value, int width) {
  // 64 bits are needed because the lowest 32-bit value has no positive counterpart in 32 bits.
  int64_t magnitude = value < 0 ? -int64_t(value) : int64_t(value);
  int digits = 1;
  for (int64_t m = magnitude; m >= 10; m /= 10) digits++;
  // Width 0 takes just the room needed. For -42, width 5 gives "_ _ _-_4_2" and width -5 gives
  // "_0_0_-_4_2", with the minus after the zeros. A narrow field keeps the low digits: 12345 in
  // width 3 prints 345, and the minus is dropped when no cell is left for it.
  int n = width < 0 ? -width : width > 0 ? width : digits + (value < 0);
  if (n > kMaxNumberDigits) n = kMaxNumberDigits;
  for (int i = 0; i < n; i++) std::memcpy(out + 2 * i, width < 0 ? "_0" : "_ ", 2);
  int pos = n - 1;
  do {
    out[2 * pos] = '_', out[2 * pos + 1] = char('0' + magnitude % 10);
    magnitude /= 10;
    pos--;
  } while (magnitude && pos >= 0);
  if (value < 0 && pos >= 0) std::memcpy(out + 2 * pos, "_-", 2);
  out[2 * n] = 0;
  return 2 * n;
}

void codeNumber(Run& r, const uint8_t*) {
  const uint8_t* p = need(r, 8);
  if (!p) return;
  r.s->text += 8;
  int kind = p[2];
  // The text has already moved, so an unknown kind prints nothing and the message goes on.
  if (kind > 4) return;
  int32_t v = int32_t(kind == 0 ? LEget32(p + 4) : source(r, kind, p[4], 4));
  int n = formatNumber(msqText.numberBuffer, v, int8_t(p[3]));
  drawRun(r, msqText.numberBuffer, n);
}

void codeSpeed(Run& r, const uint8_t*) {
  // The delay comes from byte 58 of the options record; without that record the present delay
  // stays.
  if (const uint8_t* o = TACoptions()) r.s->delay = r.s->delayCounter = o[58];
  r.s->text += 4;
}

void codePicture(Run& r, const uint8_t*) {
  const uint8_t* p = need(r, 8);
  if (!p) return;
  r.s->text += 8;
  // One byte holds both parts: the low three bits are the source kind, the rest the class. 0x0A is
  // kind 2 with class 8.
  int place = p[2], kind = p[3] & 7, cls = p[3] & 0xF8;
  uint32_t v = kind >= 1 && kind <= 4 ? source(r, kind, p[4], 1) & 0xFF : p[4];
  ActTask* o = owner(r);
  if (!o || place > 1) return;
  int surface, cel = int(v);
  if (cls == 0) {
    surface = kPortraitSurface;
  } else if (cls == 8) {
    if (v > 3 || !hasSquad()) return;
    // For class 8 the value is a squad position from 0 to 3 and is turned into the member's id,
    // which then serves as the cel.
    surface = kPortraitSurface, cel = memberAt(int(v));
  } else if (cls == 16 || cls == 24 || cls == 64) {
    surface = kIconSurface;
  } else {
    return;
  }
  MSQdrawCel(msqText.layer, int(o->cel & 0xFFFF), place ? 496 : 8, 12, surface, cel);
}

// The text address of a name class (0 for none or an index outside its table).
uint32_t nameOf(int cls, uint32_t index) {
  // Gives 0 for a missing table or an entry that does not resolve, which codeName prints as an
  // empty name.
  auto entry = [](uint32_t table, uint32_t offset) -> uint32_t {
    const uint8_t* e = table ? SPCpeek(table + offset, 4) : nullptr;
    return e ? LEget32(e) : 0;
  };
  switch (cls) {
    case 0:
      return index < 256 ? entry(table(4), 4 * index) : 0;
    case 8:
      return index <= 3 && hasSquad() ? entry(table(4), 4 * uint32_t(memberAt(int(index)))) : 0;
    case 16:
    case 24: {
      // This table is reached in two steps: the block holds two table addresses, the first for
      // class 16 and the second for class 24, and their rows are 16 bytes apart.
      const uint8_t* block = table(2) ? SPCpeek(table(2), 8) : nullptr;
      return block && index < 256 ? entry(LEget32(block + (cls == 24 ? 4 : 0)), 16 * index) : 0;
    }
    case 32:
    case 40:
    case 48:
    case 56:
      return index < uint32_t(kItemRows) ? entry(table(0), 24 * index + (cls == 40 ? 16 : 0)) : 0;
    case 72:
      return index < 256 ? entry(table(6), 12 * index) : 0;
    case 80:
    case 88:
    case 96:
      return index < uint32_t(kMissionRows) ? entry(table(7), 20 * index + (cls == 80 ? 0 : cls == 88 ? 8 : 12)) : 0;
  }
  return 0;
}

void codeName(Run& r, const uint8_t*) {
  const uint8_t* p = need(r, 8);
  if (!p) return;
  r.s->text += 8;
  MessageSlot& s = *r.s;
  // Width 0 prints the name as it is, a positive width pads on the right and a negative one
  // centres the name.
  int kind = p[2] & 7, cls = p[2] & 0xF8, width = int8_t(p[4]);
  uint32_t index = kind >= 1 && kind <= 4 ? source(r, kind, p[3], 2) & 0xFFFF : p[3];
  char name[256] = {};
  uint32_t addr = nameOf(cls, index);
  if (addr && !SPCtext(addr, name, sizeof name)) name[sizeof name - 1] = 0;
  int len = int(std::strlen(name));
  if (width == 0) {
    if (len) drawRun(r, name, len);
    return;
  }
  for (;;) {
    // Trailing blanks are cut before measuring, or they would push a centred name off centre.
    // Two-byte blanks are tried first so that a pair is removed whole.
    if (len >= 2 && ((uint8_t(name[len - 2]) == 0x81 && uint8_t(name[len - 1]) == 0x40) ||
                     (name[len - 2] == '_' && name[len - 1] == ' ')))
      len -= 2;
    else if (len >= 1 && name[len - 1] == ' ')
      len--;
    else
      break;
  }
  int glyph = msqText.scaleX * celWidth(s), field = width < 0 ? -width : width;
  // Cells to leave before a centred name, at two bytes a cell. With width -8 and a 6-byte name,
  // (16 - 6) / 4 = 2 cells go before and 2 after, so the odd cell is lost and 7 are used. A name
  // as wide as the field or wider gets 0.
  int before = width < 0 && 2 * field > len ? (2 * field - len) / 4 : 0;
  int start = s.cursorX;
  s.cursorX = int16_t(start + before * glyph);
  if (len) drawRun(r, name, len);
  int end = width < 0 ? s.cursorX + before * glyph : start + field * glyph;
  // The cursor only moves forward, so text after a name longer than its field does not print over
  // it.
  if (s.cursorX < end) s.cursorX = int16_t(end);
}

// ---- the speaker list ------------------------------------------------------------

int findSpeaker(int id) {
  for (int i = 0; i < msqState.speakerCount; i++)
    if (msqState.speakers[i] == id) return i;
  return -1;
}

// Entries before speakerCursor are taken, and the latest one sits just before it. An untaken entry
// is swapped to the cursor, which then advances; a taken one is swapped into the latest place with
// the cursor unchanged. With 5 7 9 and cursor 1, taking index 2 gives 5 9 7 and cursor 2. Variable
// 9 receives the id.
void takeSpeaker(int i) {
  MsqState& m = msqState;
  int to = i < m.speakerCursor ? m.speakerCursor - 1 : m.speakerCursor++;
  uint8_t id = m.speakers[i];
  m.speakers[i] = m.speakers[to];
  m.speakers[to] = id;
  GSQsetVar(9, id);
}

// A random untaken speaker (op 18 passes the leader to leave out); false when none is left.
bool drawSpeaker(int leader) {
  MsqState& m = msqState;
  int untaken = m.speakerCount - m.speakerCursor;
  int li = leader ? findSpeaker(leader) : -1;
  // True only if the leader is in the list and still untaken, since a missing leader gives -1.
  if (li >= m.speakerCursor) {
    if (untaken - 1 <= 0) return false;
    int i = m.speakerCursor + int(MTHrand(uint32_t(untaken - 1)));
    // The draw leaves out the last entry, which stands in when the leader is hit. With A, leader,
    // B untaken, index 0 takes A and index 1 takes B, so neither is favoured.
    takeSpeaker(m.speakers[i] == leader ? m.speakerCount - 1 : i);
    return true;
  }
  if (untaken <= 0) return false;
  takeSpeaker(m.speakerCursor + int(MTHrand(uint32_t(untaken))));
  return true;
}

// Builds the speaker list or takes a speaker from it. The top bit of the op says that a jump
// target follows, making the code 8 bytes long; the jump is made when no speaker could be taken.
// An unknown op is stepped over.
void codePickList(Run& r, const uint8_t* p) {
  MsqState& m = msqState;
  int op = p[2] & 0x7F;
  bool exhaustJump = p[2] & 0x80;
  uint32_t len = exhaustJump ? 8 : 4;
  if (!(p = need(r, len))) return;
  uint32_t target = exhaustJump ? LEget32(p + 4) : 0;
  bool squad = hasSquad();
  bool taken = true;
  switch (op) {
    case 0:
    case 1: {
      m.speakerCount = m.speakerCursor = 0;
      for (int pos = 0; squad && pos < 4; pos++) {
        int id = memberAt(pos);
        // Op 1 also leaves out ids up to 16 whose status has bit 0x02 set.
        if (!id || (op == 1 && id <= 16 && (memberStatus(id) & 0x02))) continue;
        m.speakers[m.speakerCount++] = uint8_t(id);
      }
      GSQsetVar(9, m.speakerCount);
      break;
    }
    case 8:
      GSQsetVar(9, m.speakerCount);
      break;
    case 16:
    case 17:
    case 20: {
      int id = op == 16 ? memberAt(4) : op == 17 ? p[3] : GSQgetVar(10);
      int i = id ? findSpeaker(id) : -1;
      // An id that is not in the list falls back to the first entry, unless there is a jump target
      // or the list is empty.
      if (i >= 0) takeSpeaker(i);
      else if (exhaustJump || m.speakerCount == 0) taken = false;
      else takeSpeaker(0);
      break;
    }
    case 18:
    case 19: {
      int leader = op == 18 ? memberAt(4) : 0;
      if (drawSpeaker(leader)) break;
      if (exhaustJump) {
        taken = false;
        break;
      }
      // Everyone who may be drawn has been, and there is no jump target, so a new round starts
      // with the whole list untaken. The draw still fails if the list is empty or holds only the
      // leader.
      m.speakerCursor = 0;
      taken = drawSpeaker(leader);
      break;
    }
  }
  if (taken) {
    r.s->text += len;
    return;
  }
  if (m.speakerCount == 0) GSQsetVar(9, 0);
  if (exhaustJump) jump(r, target);
  else r.s->text += len;
}

// ---- the background box ------------------------------------------------------------

void setFloat(ActTask* t, uint32_t offset, float v) { std::memcpy(reinterpret_cast<uint8_t*>(t) + offset, &v, 4); }

// The four corners: the start point moved toward the box's corners by f.
void boxCorners(ActTask* t, float f) {
  // Bit 0 of k picks the left or right edge and bit 1 the top or bottom. At f = 0 the corners meet
  // at the start point, at 1 they form the full box. With startX 20, x 100, width 50 and f 0.5,
  // the edges lie at 60 and 85.
  MsqBox& b = *MSQbox(t);
  float sx = b.startX, sy = b.startY;
  float xs[2] = {float(b.x), float(b.x + b.width)}, ys[2] = {float(b.y), float(b.y + b.height)};
  for (int k = 0; k < 4; k++) {
    uint32_t at = 152 + 72 + 12 * uint32_t(k);
    setFloat(t, at, sx + (xs[k & 1] - sx) * f);
    setFloat(t, at + 4, sy + (ys[k >> 1] - sy) * f);
  }
}

// Subcode 0 creates and fills a box, 1 refills the present one, 2 sets its state, 3 deletes it and
// 4 waits for a state.
void codeFrame(Run& r, const uint8_t* p) {
  MessageSlot& s = *r.s;
  int sub = p[2];
  ActTask* box = MSQslotBox(r.slot);
  switch (sub) {
    case 0:
    case 1: {
      if (!(p = need(r, 32))) return;
      if (sub == 0) {
        box = ACTcreate(&MSQframeExec, kBoxList);
        // The address and serial are stored together because MSQslotBox needs both. A box the slot
        // had before no longer matches and deletes itself in MSQframeExec.
        s.frameTask = ACTaddr(box);
        gBoxSerial[r.slot] = ACTserial(box);
        if (box) {
          box->msgSlot = r.slot;
          std::memcpy(dgl::DGLdisplayPart(box) + 4, &kBoxRenderFlags, 4);
          setFloat(box, 152 + 28, 1.0f);
          setFloat(box, 152 + 32, 1.0f);
        } else {
          plat::debugOut("MSQrun : no task for the background box\n");
        }
      }
      if (box) {
        MsqBox& b = *MSQbox(box);
        b.count = p[3];
        b.x = LEget16(p + 4), b.y = LEget16(p + 6), b.width = LEget16(p + 8), b.height = LEget16(p + 10);
        b.startX = LEget16(p + 12), b.startY = LEget16(p + 14);
        std::memcpy(dgl::DGLdisplayPart(box) + 56, p + 16, 16);
      }
      s.text += 32;
      return;
    }
    case 2:
      if (box) MSQbox(box)->state = p[3];
      break;
    case 3:
      if (box) ACTdelete(box);
      s.frameTask = 0;
      gBoxSerial[r.slot] = 0;
      break;
    case 4:
      // State 5 is awaited as the absence of the box, since MSQframeExec deletes it there. For
      // other states a missing box counts as not yet arrived. The text pointer stays put, so the
      // test is repeated on the next run.
      if (p[3] == 5 ? box != nullptr : !box || MSQbox(box)->state != p[3]) {
        msqState.yield = 1;
        return;
      }
      break;
  }
  s.text += 4;
}

void codeGrade(Run& r, const uint8_t* p) {
  int count = p[3];
  uint32_t len = 4 + 4 * uint32_t(count);
  if (!(p = need(r, len))) return;
  if (count == 0) {
    r.s->text += 4;
    return;
  }
  // The grade is held within the table, so grade 5 with 3 targets takes the last one. A nonzero
  // third byte takes the last target without asking for the grade.
  int g = p[2] == 0 ? squadGrade() : count - 1;
  if (g < 0) g = 0;
  if (g > count - 1) g = count - 1;
  jump(r, LEget32(p + 4 + 4 * g));
}

// Calls the help text of the item a window shows, as codeCall would, with the return address after
// this code. Class 40 uses the word at 20 of the item's row; classes 32, 48 and 56 use the one at
// 4.
void codeItemHelp(Run& r, const uint8_t* p) {
  MessageSlot& s = *r.s;
  uint32_t help = 0;
  if (tactics.windowValue) {
    int cls = tactics.windowValue(p[2], 0) & 0xF8, item = tactics.windowValue(p[2], 10);
    const uint8_t* row = item >= 0 && item < kItemRows && table(0) ? SPCpeek(table(0) + 24 * uint32_t(item), 24) : nullptr;
    if (row && (cls == 32 || cls == 48 || cls == 56)) help = LEget32(row + 4);
    if (row && cls == 40) help = LEget32(row + 20);
  }
  // The order matters: push comes last, so no return address is left on the stack when the help
  // text is missing or does not resolve.
  if (help && SPCpeek(help, 2) && push(r, s.text + 4)) s.text = help;
  else s.text += 4;
}

// Indexed by the byte after '$', so the position of an entry is its code number and entries must
// not be moved.
const Code kCodes[kMessageCodes] = {
    codeEnd,         codeGoto,         codeNewline,       codeFont,         codeDelay,
    codeWaitTimed,   codeWaitKey,      codeMoveOwner,     codeColor,        codeCall,
    codeReturn,      codeClearWindow,  nullptr,           codeOpenWindow,   codeLocate,
    codeYield,       codeSpawnScript,  codeVariables,     codeBranch,       codeSwitch,
    codeSwitch,      codeLocate,       codeSpawnChild,    codeCallScript,   nullptr,
    nullptr,         codeSkip,         codeSkip,          codeSelectRecord, codeSkip,
    codeSkip,        nullptr,          codeScale,         codeNumber,       codeSkip,
    codeSkip,        codeClearLocate,  codeNewlineLocate, codeSkip,         codeSkip,
    codeSkip,        codeSkip,         codeSkip,          codeSkip,         codeSkip,
    codeSkip,        codeSkip,         codeSkip,          codeSpeed,        codePicture,
    codeName,        codePickList,     nullptr,           nullptr,          codeSkip,
    codeFrame,       codeGrade,        codeItemHelp,      codeSkip,         codeSkip,
    codeSkip,        codeSkip,         codeSkip,          codeSkip,         nullptr,
    codeSkip,        codeSkip,         codeSkip,          codeSkip,         codeSkip,
    codeSkip,        codeSkip,         codeSkip,          codeSkip,         codeSkip,
    codeSkip,        codeSkip,         codeSkip,          codeSkip,         codeSkip,
};

}  // namespace

// The box data lies inside the task's own memory, so the pointer is good only for a box task and
// only while that task lives.
MsqBox* MSQbox(ActTask* task) { return reinterpret_cast<MsqBox*>(reinterpret_cast<uint8_t*>(task) + kBoxDataOffset); }

// The address alone could name a later task in the same place, so the serial taken at creation
// must match too.
ActTask* MSQslotBox(int slot) {
  if (slot < 0 || slot >= kMessageSlots) return nullptr;
  ActTask* t = ACTtask(msqSlots[slot].frameTask);
  return t && ACTserial(t) == gBoxSerial[slot] ? t : nullptr;
}

ActTask* MSQstart(uint32_t text, int list) {
  ActTask* t = ACTcreate(&kyr::MSQrun, list);
  if (!t) {
    plat::debugPrintf("MSQstart : no task for the message at %08X\n", text);
    return nullptr;
  }
  t->flags |= ACT_MESSAGE;
  int slot = MSQallocSlot(text, t);
  if (slot < 0) {
    // Without a slot the task has no text to run, so it is deleted and the caller gets null.
    ACTdelete(t);
    return nullptr;
  }
  t->msgSlot = slot;
  return t;
}

// Sets only the owner, text and depth; the other fields are as endMessage or MSQresetSlots left
// them, zero. With a null owner the slot stays free, and the next call can return it again.
int MSQallocSlot(uint32_t text, ActTask* owner) {
  for (int i = 0; i < kMessageSlots; i++) {
    MessageSlot& s = msqSlots[i];
    if (s.owner) continue;
    if (owner) s.owner = ACTaddr(owner);
    s.text = text;
    s.depth = 0;
    return i;
  }
  plat::debugPrintf("MSQallocSlot : all %d message slots are taken\n", kMessageSlots);
  return -1;
}

int MSQisActive() {
  for (const MessageSlot& s : msqSlots)
    if (s.owner) return 1;
  return 0;
}

// Returns 0 only for a null task. Once a handler has yielded, the task may be deleted, so nothing
// after the loop uses it.
int MSQrun(ActTask* task) {
  msqState.yield = 0;
  msqState.skip = 0;
  if (!task) return 0;
  if (task->msgSlot < 0 || task->msgSlot >= kMessageSlots) {
    plat::debugPrintf("MSQrun : no message slot %d, the message ends\n", task->msgSlot);
    finishTask(task);
    return 1;
  }
  Run r{task, &msqSlots[task->msgSlot], task->msgSlot, 0};
  while (!msqState.yield) {
    if (r.budget >= kRunBudget) {
      plat::debugPrintf("MSQrun : the message at %08X runs on without yielding\n", r.s->text);
      // The message is not ended: it goes on from the same place in the next run with a fresh
      // budget.
      msqState.yield = 1;
      break;
    }
    const uint8_t* b = SPCpeek(r.s->text, 1);
    if (!b) {
      fail(r, "the text does not resolve", r.s->text);
      break;
    }
    if (*b != '$') {
      printChar(r);
      continue;
    }
    r.budget++;
    const uint8_t* p = need(r, 4);
    if (!p) break;
    // Codes beyond the table and empty entries both fall to codeSkip, so unknown codes cost 4
    // bytes and the message goes on.
    Code c = p[1] < kMessageCodes ? kCodes[p[1]] : nullptr;
    (c ? c : codeSkip)(r, p);
  }
  return 1;
}

int MSQframeExec(ActTask* t) {
  int slot = t->msgSlot;
  ActTask* o = slot >= 0 && slot < kMessageSlots ? ACTtask(msqSlots[slot].owner) : nullptr;
  // The message has ended or the slot has another box, so this one removes itself. This is how
  // boxes left by endMessage go away.
  if (!o || MSQslotBox(slot) != t) {
    ACTdelete(t);
    return 1;
  }
  setFloat(t, 168, float(o->pos[0]) / 65536.0f);
  setFloat(t, 172, float(o->pos[1]) / 65536.0f);
  uint16_t priority;
  std::memcpy(&priority, o->pad6, 2);
  // Keeps the box a fixed 3 away from its owner's priority, following changes on each run.
  priority = uint16_t(priority + 3);
  std::memcpy(t->pad6, &priority, 2);
  MsqBox& b = *MSQbox(t);
  // One more than the count, so the in-between steps stop short of both ends. With a count of 3
  // the box opens at 0, 1/4, 2/4, 3/4 and then 1.
  float steps = float(b.count + 1);
  switch (b.state) {
    case 0:
    case 3:
      // A resting box follows its owner: it is hidden with it and comes back at full size without
      // the opening steps.
      if ((o->flags & dgl::DGL_HIDDEN) || !(o->flags & dgl::DGL_FRONT_LIST)) {
        t->flags = 0, b.state = 0;
      } else {
        t->flags = kBoxShown, b.state = 3;
        boxCorners(t, 1.0f);
      }
      break;
    case 1:
      t->flags = kBoxShown, b.step = 0, b.state = 2;
      boxCorners(t, 0.0f);
      break;
    case 2:
      if (b.step < b.count) {
        b.step++;
        boxCorners(t, float(b.step) / steps);
      } else {
        b.state = 3;
        boxCorners(t, 1.0f);
      }
      break;
    case 4:
      if (b.step > 0) {
        b.step--;
        // Closing retraces the opening: from step 3 of 3 it shows 3/4, 2/4 and 1/4, then goes to
        // state 5 and is deleted on the run after. A box that was not opened in steps has step 0
        // and closes at once.
        boxCorners(t, float(b.step + 1) / steps);
      } else {
        b.state = 5;
      }
      break;
    case 5:
      msqSlots[slot].frameTask = 0;
      gBoxSerial[slot] = 0;
      ACTdelete(t);
      break;
  }
  return 1;
}

// Clears the bookkeeping only and deletes no tasks. A box task still running finds itself unnamed
// by its slot and deletes itself.
void MSQresetSlots() {
  std::memset(msqSlots, 0, sizeof msqSlots);
  std::memset(gBoxSerial, 0, sizeof gBoxSerial);
  msqState = MsqState{};
}

void MSQsetEventLog(MsqEventLog log) { gLog = log; }

void MSQsetTactics(const MsqTactics& queries) { tactics = queries; }

void MSQregister() {
  // Starts from the present display entries so that those set by other modules are kept.
  KyrDisplay d = KYRgetDisplay();
  d.msqStart = [](uint32_t text, int list) { return MSQstart(text, list); };
  d.msqAllocSlot = [](uint32_t text, ActTask* owner) { return MSQallocSlot(text, owner); };
  d.msqIsActive = [] { return MSQisActive(); };
  d.msqRun = [](ActTask* t) { return MSQrun(t); };
  KYRsetDisplay(d);
}

}  // namespace kyr::msq
