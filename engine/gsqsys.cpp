/*
 * Executes the system instructions of group 0x10: jumps and calls, waits, task lists, saves,
 * flags, pads and messages. GSQ_system decodes the word at the task's ip and calls the entry of
 * kHandlers for its sub-op; the handler sets the next ip itself, or leaves it so that the word
 * runs again, and ends the turn through gsqYield. Handlers that both builds share sit in
 * sharedHandler, which reaches the record only through the offsets of a GsqSysBuild, so
 * GSQsysShared can offer them to another record layout. Task slots, pad state and the count of
 * nested runs are shared by all tasks and cleared by GSQsysReset.
 */
#include "engine/gsqsys.h"

#include <cstdio>
#include <cstring>

#include "engine/actgroup.h"
#include "engine/gsq.h"
#include "engine/inp.h"
#include "engine/kyrdisplay.h"
#include "engine/kyrtactics.h"
#include "engine/svd.h"
#include "engine/spc.h"
#include "platform/clock.h"
#include "platform/debug.h"
#include "services/lang.h"

using namespace kyr;

// The first is compared to find newly pressed buttons, the second to restart the repeat.
uint32_t gsqPadPrevious, gsqPadLast;
// Counted in runs of hPads. With the phase at 2, a held pad first repeats 17 runs after the
// change, then every second run.
int32_t gsqRepeatDelay = 16, gsqRepeatPhase = 2;
uint32_t gsqQuit;
// GSQ_LANGUAGE_USER defers to SYSgetLanguage; another value overrides it for hLoadBankLanguage.
uint32_t gsqLanguage = GSQ_LANGUAGE_USER;

namespace {

// The serial of the task stored in each slot. An address alone cannot tell a task from a later one
// in the same record.
uint32_t gsqSlotSerials[GSQ_TASK_SLOTS];
constexpr size_t kPath = 260;
// Nested runs of list operation 32 (a task run at once may run others the same way).
constexpr int kMaxNestedRuns = 8;
int gsqNestedRuns;
// Set by a refused run: every enclosing run stops walking its list, so a script that
// keeps running its own list costs one chain of runs, not one per task per level.
bool gsqRunsRefused;

// ---- the instruction at a record's ip ---------------------------------------------

struct Instr {
  // The address as it was on entry: operands stay readable after a handler has moved the task's
  // own ip.
  uint32_t ip;
  // Byte 0, the group, is the lowest. The bytes 10 0C 05 00 make 0x00050C10: sub-op 12 with u16 5,
  // a wait of five turns.
  uint32_t w0;
  uint8_t sub() const { return uint8_t(w0 >> 8); }
  uint8_t b2() const { return uint8_t(w0 >> 16); }
  uint8_t b3() const { return uint8_t(w0 >> 24); }
  uint16_t u16() const { return uint16_t(w0 >> 16); }
  // Read on demand, so the handler of a four-byte word does not reach into what follows. w(1) is
  // bytes 4-7.
  uint32_t w(int k) const { return SPCread32(ip + 4 * uint32_t(k)); }
  uint16_t u16at4() const { return uint16_t(w(1)); }
  uint16_t u16at6() const { return uint16_t(w(1) >> 16); }
};

uint32_t rd32(const void* rec, uint32_t off) {
  uint32_t v;
  // Copied bytewise because offsets come as plain numbers, so neither alignment nor the record's
  // type matters.
  std::memcpy(&v, static_cast<const uint8_t*>(rec) + off, 4);
  return v;
}
void wr32(void* rec, uint32_t off, uint32_t v) { std::memcpy(static_cast<uint8_t*>(rec) + off, &v, 4); }
int16_t rdS16(const void* rec, uint32_t off) {
  int16_t v;
  std::memcpy(&v, static_cast<const uint8_t*>(rec) + off, 2);
  return v;
}

// Host memory of a task's extension block, null when it has none mapped.
uint8_t* extMem(const ActTask* t, uint32_t off, uint32_t len) { return t->ext ? SPCptr(t->ext + off, len) : nullptr; }

// A jump target that scripts compute: taken only when the script space holds it.
bool acceptTarget(const char* fn, uint32_t addr) {
  // The four bytes of the next instruction word must be there, not just its first byte.
  if (SPCpeek(addr, 4)) return true;
  plat::debugPrintf("%s : bad target %08X\n", fn, addr);
  return false;
}

// ---- shared handlers, on a record of either build -------------------------------

struct Ctx {
  const GsqSysBuild& b;
  void* rec;
  Instr in;
  uint32_t result() const { return rd32(rec, b.offResult); }
  void setResult(uint32_t v) { wr32(rec, b.offResult, v); }
  void step(uint32_t n) { wr32(rec, b.offIp, in.ip + n); }
  void yield() { *b.yield = 1; }
  // The live record that result names, null for anything else.
  void* resultRecord() const {
    void* r = ACTrecord(result());
    return r && ACTisLive(r) ? r : nullptr;
  }
};

// Returns 1 when the sub-op was handled, 0 with the record untouched when it is not a shared one.
// Each case steps over its own word of 4 or 8 bytes.
int sharedHandler(Ctx& c) {
  const Instr& in = c.in;
  switch (in.sub()) {
    case 1:
      *c.b.quit = 1;
      c.yield();
      c.step(4);
      return 1;
    case 4:
      c.setResult(plat::clockMs());
      c.step(4);
      return 1;
    case 11:
      // Yields with ip already moved, so the next turn starts at the following word.
      c.yield();
      c.step(4);
      return 1;
    case 16:
      // Past the word first: emptying its own list frees the record, which must stay clean.
      c.step(4);
      ACTlistControl(in.b2(), in.b3());
      return 1;
    case 33:
      // The result tells the script whether there is anywhere to save: 1 after the save was begun,
      // 0 without a folder.
      if (SVDhasSaveFolder()) {
        c.setResult(1);
        SVDbegin(in.u16());
      } else {
        c.setResult(0);
      }
      c.step(4);
      return 1;
    case 34: SVDputFlags(in.u16at4(), in.u16at6()); c.step(8); return 1;
    case 35: SVDputVars(in.u16at4(), in.u16at6()); c.step(8); return 1;
    case 36:
      // A failed write is told to the script as the begin tells a missing folder.
      if (!SVDwrite()) c.setResult(0);
      c.step(4);
      return 1;
    case 37:
      SVDread(in.u16());
      // The result is 1 or 0, by whether the data just read carries a stamp.
      c.setResult(SVDgetStamp(1) != 0);
      c.step(4);
      return 1;
    case 38: SVDgetFlags(in.u16at4(), in.u16at6()); c.step(8); return 1;
    case 39: SVDgetVars(in.u16at4(), in.u16at6()); c.step(8); return 1;
    case 40: c.setResult(uint32_t(SVDgetStamp(in.u16()))); c.step(4); return 1;
    case 41: SVDcopySlot(in.b2(), in.b3()); c.step(4); return 1;
    case 44:
    case 45:
      // Sub-op 44 waits while the flag is set, 45 while it is clear. The word is not stepped over,
      // so the flag is tested again next turn.
      if ((GSQtestFlag(in.u16()) != 0) == (in.sub() == 44)) c.yield();
      else c.step(4);
      return 1;
    case 46: GSQsetFlag(in.u16(), 1); c.step(4); return 1;
    case 47: GSQsetFlag(in.u16(), 0); c.step(4); return 1;
    // Copies a flag: the number in bytes 4-5 is the source, the one in bytes 2-3 the destination.
    case 48: GSQsetFlag(in.u16(), GSQtestFlag(in.u16at4())); c.step(8); return 1;
    case 52:
      // Links both ways, this record as parent and the one named by result as child. A dead or
      // unknown record changes neither side.
      if (void* other = c.resultRecord()) {
        wr32(c.rec, c.b.offChild, ACTaddr(other));
        wr32(other, c.b.offParent, ACTaddr(c.rec));
      }
      c.step(4);
      return 1;
    case 53: ACTmoveToHead(c.rec); c.step(4); return 1;
    case 54: ACTmoveToTail(c.rec); c.step(4); return 1;
    case 55:
    case 56:
      // Only inside the task's own list; another list or a dead task leaves it be.
      if (void* other = c.resultRecord()) {
        if (in.sub() == 55) ACTmoveBefore(c.rec, other);
        else ACTmoveAfter(c.rec, other);
      }
      c.step(4);
      return 1;
    case 57: {
      uint32_t r = c.result();
      // The result packs both coordinates, x in the low half: 0x00640140 is x 320, y 100. y is
      // signed in both builds, while x 0xFFFF is -1 or 65535 depending on the build.
      int32_t x = c.b.signedMouseX ? int32_t(int16_t(r)) : int32_t(r & 0xFFFF);
      INPsetMousePos(x, int16_t(r >> 16));
      c.step(4);
      return 1;
    }
    case 59: INPsetMouseArea(nullptr, in.u16()); c.step(4); return 1;
    case 60: {
      InpJoyState js;
      INPgetJoystick(in.u16(), &js);
      // A negative offset marks a field that the build's record lacks; the state then goes to the
      // record's linked address instead.
      uint32_t to = c.b.offExt >= 0 ? rd32(c.rec, uint32_t(c.b.offExt)) : rd32(c.rec, uint32_t(c.b.offLinked));
      if (uint8_t* mem = to ? SPCptr(to, sizeof js) : nullptr) std::memcpy(mem, &js, sizeof js);
      else plat::debugPrintf("GSQ_joystick : no memory for the joystick state\n");
      c.step(4);
      return 1;
    }
    default:
      return 0;
  }
}

// ---- the 3D game's own handlers -------------------------------------------------

using Handler = void (*)(ActTask*, const Instr&);

void yieldTurn() { gsqYield = 1; }

// Refusals end the turn after the word, so a bad script never spins in one frame.
void refuse(ActTask* t, const Instr& in, uint32_t size) {
  // The size must be that of the whole instruction, or the next turn would start inside its
  // operands.
  t->ip = in.ip + size;
  yieldTurn();
}

// On false, refuse has already set ip and ended the turn, so the caller must leave both alone.
bool push(ActTask* t, const Instr& in, uint32_t ret, uint32_t size) {
  // Eight return addresses fit, so a push is accepted at depths 0 to 7.
  if (t->callDepth < 0 || t->callDepth >= 8) {
    plat::debugPrintf("GSQ_gosub : call stack overflow at %08X\n", in.ip);
    refuse(t, in, size);
    return false;
  }
  t->callStack[t->callDepth++] = ret;
  return true;
}

// Loads the image named by the text at addr into bank from folder.
void loadBank(const char* folder, uint32_t textAddr, int bank) {
  char name[kPath], path[kPath];
  // snprintf returns the length it wanted to write; a cut path is refused rather than used to open
  // some other file.
  if (!SPCtext(textAddr, name, kPath) ||
      std::snprintf(path, sizeof path, "%s\\%s", folder, name) >= int(sizeof path)) {
    plat::debugPrintf("GSQ_loadBank : bad file name at %08X\n", textAddr);
    return;
  }
  uint32_t entries = 0;
  GSQloadBank(path, &entries, bank);
}

void hEnd(ActTask* t, const Instr&) {
  ACTdelete(t);
  // The record is gone, so no further word may run on it in this turn.
  yieldTurn();
}

void hShared(ActTask* t, const Instr& in) {
  Ctx c{GSQ_SYS_KYR, t, in};
  // The return value can be dropped because kHandlers sends only sub-ops that have a case there;
  // an unhandled one would leave ip on its word and repeat it.
  sharedHandler(c);
}

void hSpawn(ActTask* t, const Instr& in) {
  ActTask* n = ACTcreate(GSQrun, in.b2());
  if (n) n->ip = in.w(1);
  // The script receives the new task's address in result, where the slot, link and delete
  // instructions expect it.
  t->result = int32_t(ACTaddr(n));
  t->ip = in.ip + 8;
}

void hMessage(ActTask* t, const Instr& in) {
  uint32_t text = in.w(1);
  // Bit 0x80 takes the text from a table indexed by a variable, bit 0x40 passes the task to the
  // allocation, and the low four bits are the mode. 0xC1 is therefore mode 1 with both.
  if (in.b2() & 0x80) text = SPCread32(text + 4 * uint32_t(gsqVars[in.b3()]));
  ActTask* owner;
  switch (in.b2() & 0x0F) {
    case 0:
      t->result = int32_t(ACTaddr(MSQstart(text, uint8_t(in.w(2)))));
      t->ip = in.ip + 12;
      return;
    case 1:
      t->msgSlot = MSQallocSlot(text, (in.b2() & 0x40) ? t : nullptr);
      // From the next turn on the task executes MSQrun instead of the script, whose ip already
      // stands behind this word.
      t->exec = SPCfuncId(MSQrun);
      t->ip = in.ip + 8;
      yieldTurn();
      return;
    case 2:
      t->msgSlot = MSQallocSlot(text, (in.b2() & 0x40) ? t : nullptr);
      // Set before MSQrun is called, so that anything it does to the task comes after the step.
      t->ip = in.ip + 8;
      MSQrun(t);
      return;
    case 3:
      t->ip = in.ip + 8;
      // The message goes to the task in slot 0; with the slot empty or its task gone, the word
      // does nothing.
      if ((owner = GSQslotTask(0))) {
        owner->msgSlot = MSQallocSlot(text, (in.b2() & 0x40) ? owner : nullptr);
        MSQrun(owner);
      }
      return;
    case 14:
      // The jump takes the word itself, never a text chosen from the table.
      t->ip = MSQisActive() ? in.w(1) : in.ip + 8;
      return;
    case 15:
      // Holds the script here, one test per turn, while a message is active.
      if (MSQisActive()) yieldTurn();
      else t->ip = in.ip + 4;
      return;
    default:
      t->ip = in.ip + 8;
  }
}

void hLoadBank(ActTask* t, const Instr& in) {
  t->ip = in.ip + 8;
  loadBank("seq", in.w(1), in.b3());
}

void hLoadBankLanguage(ActTask* t, const Instr& in) {
  t->ip = in.ip + 8;
  char code[4], folder[16];
  // The code becomes a subfolder of seq, which is the only difference from hLoadBank.
  SYSgetLanguageCode(code, gsqLanguage == GSQ_LANGUAGE_USER ? SYSgetLanguage() : gsqLanguage);
  std::snprintf(folder, sizeof folder, "seq\\%s", code);
  loadBank(folder, in.w(1), in.b3());
}

void hPads(ActTask* t, const Instr& in) {
  uint32_t pad = INPgetPad(0);
  // Buttons down now but not in the previous run: from 0x1 to 0x3 gives 0x2.
  gsqPadPressed = pad & ~gsqPadPrevious;
  gsqPadHeld = pad;
  gsqPadPrevious = pad;
  gsqRepeatDelay--;
  gsqPadRepeat = 0;
  // Any change, a release included, restarts the delay and reports the new state at once.
  if (pad != gsqPadLast) {
    gsqRepeatDelay = 16;
    gsqPadRepeat = pad;
  } else if (gsqRepeatDelay <= 0) {
    if (--gsqRepeatPhase <= 0) {
      gsqPadRepeat = pad;
      gsqRepeatPhase = 2;
    }
    // Kept at 1 so that the next decrement reaches 0 again and the phase alone sets the pace.
    gsqRepeatDelay = 1;
  }
  gsqPadLast = pad;
  INPgetMousePos(&gsqMouseX, &gsqMouseY, 0);
  t->ip = in.ip + 4;
}

void hPadBranch(ActTask* t, const Instr& in) {
  // Any one common bit is enough for the jump. Selectors other than 0 and 1 test the repeating
  // buttons.
  uint32_t word = in.b2() == 0 ? gsqPadPressed : in.b2() == 1 ? gsqPadHeld : gsqPadRepeat;
  t->ip = (word & in.w(1)) ? in.w(2) : in.ip + 12;
}

// Counts the wait register: yields while it is non-zero, else goes on.
void countWait(ActTask* t, const Instr& in, int32_t count, uint32_t size) {
  // The count is taken only when the register is 0; later turns count down what is left. A count
  // of 3 yields at 3, 2 and 1 and goes on in the fourth turn, and a count of 0 goes on at once.
  if (t->wait != 0) t->wait--;
  else t->wait = count;
  if (t->wait != 0) yieldTurn();
  else t->ip = in.ip + size;
}

void hWait(ActTask* t, const Instr& in) { countWait(t, in, in.u16(), 4); }

void hWaitBy(ActTask* t, const Instr& in) {
  // Unknown sources and a missing extension block count as 0, so the script does not wait.
  int32_t n = 0;
  switch (in.b2()) {
    case 1: n = gsqVars[in.b3()]; break;
    case 2: n = rdS16(t, in.b3()); break;
    case 3: {
      uint8_t* m = extMem(t, in.b3(), 2);
      n = m ? rdS16(m, 0) : 0;
      break;
    }
  }
  countWait(t, in, n, 4);
}

void hSlots(ActTask* t, const Instr& in) {
  // ip moves first because case 2 may delete this very task; GSQ_system then finds it dead and
  // ends the turn.
  t->ip = in.ip + 4;
  int s = in.b3();
  if (s >= GSQ_TASK_SLOTS) {
    plat::debugPrintf("GSQ_taskSlot : no slot %d\n", s);
    return;
  }
  switch (in.b2()) {
    case 0: GSQsetSlotTask(s, uint32_t(t->result)); break;
    // Makes the record of the slot's task this task's extension block, so words that read the
    // block see that task's fields.
    case 1: t->ext = ACTaddr(GSQslotTask(s)); break;
    case 2:
      ACTdelete(GSQslotTask(s));
      GSQsetSlotTask(s, 0);
      break;
  }
}

void hListOp(ActTask* t, const Instr& in) {
  int op = in.b2(), list = in.b3();
  uint32_t mask = in.w(1);
  // These operations carry a third word, which makes the instruction 12 bytes instead of 8.
  bool takesValue = (op >= 1 && op <= 3) || op == 16 || op == 17 || op == 32 || op == 33;
  uint32_t value = takesValue ? in.w(2) : 0;
  // Written before the walk: when the task itself is on the list, operations 16, 17 and 32 replace
  // its ip, and stepping afterwards would undo that.
  t->ip = in.ip + (takesValue ? 12 : 8);
  int first = list, last = list;
  // List 255 stands for all lists of the build.
  if (list == 255) first = 0, last = int(ACTbuild().listCount) - 1;
  for (int l = first; l <= last && !gsqRunsRefused; l++) {
    int w = ACTwalkBegin(l);
    while (auto* o = static_cast<ActTask*>(ACTwalkNext(w))) {
      // Mask 0 selects every task; otherwise one shared bit is enough.
      if (mask && !(o->groupMask & mask)) continue;
      switch (op) {
        case 0:
          if (o != t) ACTdelete(o);
          break;
        case 1: o->flags = value; break;
        case 2: o->flags |= value; break;
        case 3: o->flags &= ~value; break;
        case 16:
        case 17: o->ip = value; break;
        case 32:
          o->ip = value;
          if (gsqNestedRuns >= kMaxNestedRuns) {
            plat::debugPrintf("GSQ_listOp : runs nested too deep\n");
            // Unwinds the chain: the walks inside the nested runs stop at this flag instead of
            // starting further runs.
            gsqRunsRefused = true;
            gsqYield = 1;
            break;
          }
          gsqNestedRuns++;
          GSQrun(o);
          gsqNestedRuns--;
          // The run task ended its own turn through the same variable; left set, it would end the
          // caller's turn as well.
          gsqYield = 0;
          // Cleared once the outermost run has returned, so that later list operations work again.
          if (gsqNestedRuns == 0) gsqRunsRefused = false;
          break;
        case 33: GSQcall(o, value); break;
      }
      if (gsqRunsRefused) break;
    }
    ACTwalkEnd(w);
  }
}

void hGoto(ActTask* t, const Instr& in) { t->ip = in.w(1); }

void hGosub(ActTask* t, const Instr& in) {
  // The return address is the word after this one. ip is changed only when the push succeeded.
  if (push(t, in, in.ip + 8, 8)) t->ip = in.w(1);
}

void hReturn(ActTask* t, const Instr& in) {
  // Valid depths for a return are 1 to 8, one more than for a push, since the depth counts the
  // entries in use.
  if (t->callDepth <= 0 || t->callDepth > 8) {
    plat::debugPrintf("GSQ_return : no call stack at %08X\n", in.ip);
    refuse(t, in, 4);
    return;
  }
  t->ip = t->callStack[--t->callDepth];
}

void hLoop(ActTask* t, const Instr& in) {
  uint32_t target = in.w(1);
  // The word stands behind the loop body, and the mark tells a first arrival from a repeat. A task
  // has one mark and one count, so a body must not contain another loop word.
  if (t->loopMark != target) {
    // The first arrival counts the body just run; a count of 0 runs it once too.
    t->loopMark = target;
    t->loopCount = in.u16() ? in.u16() : 1;
  }
  // A count that scripts broke (0 or below on arrival) ends the loop instead of
  // running it four billion times.
  if (--t->loopCount > 0) {
    t->ip = target;
  } else {
    // Clearing the mark lets the same loop start with a fresh count when the script comes back to
    // it.
    t->loopMark = 0;
    t->ip = in.ip + 8;
  }
}

// Entry k of the address table at table, if the script space accepts it.
void jumpTable(ActTask* t, const Instr& in, uint32_t table, int32_t k, bool call, uint32_t ret, uint32_t size) {
  uint32_t target = SPCread32(table + 4 * uint32_t(k));
  // Checked before the push, so a refused target leaves no return address behind.
  if (!acceptTarget("GSQ_jumpTable", target)) {
    refuse(t, in, size);
    return;
  }
  if (call && !push(t, in, ret, size)) return;
  t->ip = target;
}

void hComputedGoto(ActTask* t, const Instr& in) { jumpTable(t, in, in.w(1), t->result, false, 0, 8); }
void hComputedGosub(ActTask* t, const Instr& in) { jumpTable(t, in, in.w(1), t->result, true, in.ip + 8, 8); }

void hSwitch(ActTask* t, const Instr& in) {
  int8_t s = int8_t(reinterpret_cast<uint8_t*>(t)[in.b2()]);
  // The table starts right after the word and is indexed by a signed byte of the task record:
  // value 2 reads the entry at ip + 12.
  uint32_t target = SPCread32(in.ip + 4 + 4 * uint32_t(int32_t(s)));
  // The inline table has no length to step past: a bad entry waits on the switch.
  if (acceptTarget("GSQ_jumpTable", target)) t->ip = target;
  else yieldTurn();
}

void hSwitchGosub(ActTask* t, const Instr& in) {
  int8_t s = int8_t(reinterpret_cast<uint8_t*>(t)[in.b2()]);
  // Byte 3 is the number of table entries, needed to find where to return: with 3 entries that is
  // ip + 16.
  uint32_t after = in.ip + 4 + 4 * uint32_t(in.b3());
  jumpTable(t, in, in.ip + 4, s, true, after, 4 + 4 * uint32_t(in.b3()));
}

void hJumpResult(ActTask* t, const Instr& in) {
  if (acceptTarget("GSQ_jumpResult", uint32_t(t->result))) t->ip = uint32_t(t->result);
  else refuse(t, in, 4);
}

void hBranchResult(ActTask* t, const Instr& in) {
  bool jump = in.b2() == 0 ? t->result == 0 : t->result != 0;
  t->ip = jump ? in.w(1) : in.ip + 8;
}

void hGosubResult(ActTask* t, const Instr& in) {
  if (t->result == 0) t->ip = in.ip + 8;
  else hGosub(t, in);
}

void hFlagBranch(ActTask* t, const Instr& in) {
  // Sub-op 42 jumps when the flag is set, 43 when it is clear.
  bool set = GSQtestFlag(in.u16()) != 0;
  t->ip = (set == (in.sub() == 42)) ? in.w(1) : in.ip + 8;
}

void hDeleteTasks(ActTask* t, const Instr& in) {
  t->ip = in.ip + 4;
  // Mode 2 finds the children by this address in their parent field; mode 1 deletes every task but
  // this one.
  uint32_t self = ACTaddr(t);
  switch (in.b2()) {
    case 0:
      ACTdelete(ACTtask(uint32_t(t->result)));
      break;
    case 1:
    case 2:
      for (int l = 0; l < int(ACTbuild().listCount); l++) {
        int w = ACTwalkBegin(l);
        while (auto* o = static_cast<ActTask*>(ACTwalkNext(w)))
          if (o != t && (in.b2() == 1 || o->parent == self)) ACTdelete(o);
        ACTwalkEnd(w);
      }
      break;
  }
}

void hEvent(ActTask* t, const Instr& in) {
  // The low four bits choose between a direct target (0) and a table (1); for a table the high
  // four bits say where the index comes from. 0x21 takes it from the variable that byte 3 names.
  int kind = in.b2() & 0x0F;
  if (kind > 1) {
    plat::debugPrintf("GSQ_event : no event kind %d\n", kind);
    t->ip = in.ip + 8;
    return;
  }
  if (kind == 0) {
    t->eventIp = in.w(1);
  } else {
    if (t->group) ACTdeleteGroup(t, t->group);
    int32_t k = 0;
    bool take = true;
    switch (in.b2() >> 4) {
      case 0: k = in.b3(); break;
      case 1: k = int8_t(reinterpret_cast<uint8_t*>(t)[in.b3()]); break;
      case 2: k = gsqVars[in.b3()]; break;
      case 3: {
        uint8_t* m = extMem(t, in.b3(), 1);
        k = m ? int8_t(*m) : 0;
        break;
      }
      default: take = false;
    }
    if (take) {
      uint32_t target = SPCread32(in.w(1) + 4 * uint32_t(k));
      // With a bad target or an unknown index source the event is still raised, with the eventIp
      // that was there before.
      if (acceptTarget("GSQ_event", target)) t->eventIp = target;
    }
  }
  // Clears any leftover wait so that it does not carry over into the new event.
  t->eventWait = 0;
  t->flags |= ACT_EVENT;
  t->ip = in.ip + 8;
}

void frameWait(ActTask* t, const Instr& in, uint32_t cel) {
  // Set again in each turn of the wait, not just the first.
  t->cel = cel;
  countWait(t, in, in.u16(), 8);
}

void hFrameWait(ActTask* t, const Instr& in) { frameWait(t, in, in.w(1)); }

void hFrameWaitOffset(ActTask* t, const Instr& in) {
  uint32_t w1 = in.w(1);
  // Only the high half is shifted, modulo 65536, with no carry into the low half: 0x00120005 with
  // offset 3 gives 0x00150005.
  frameWait(t, in, (((w1 >> 16) + t->surfaceOffset) & 0xFFFF) << 16 | (w1 & 0xFFFF));
}

void hFrameWaitFields(ActTask* t, const Instr& in) {
  uint32_t w1 = in.w(1);
  // Bytes 4 and 5 are offsets into the task record, 0 meaning not used; bytes 6-7 are the low half
  // of the cel.
  uint8_t hiAt = uint8_t(w1), addAt = uint8_t(w1 >> 8);
  uint32_t cel = (t->cel & 0xFFFF0000) | (w1 >> 16);
  if (hiAt) cel = (cel & 0xFFFF) | uint32_t(uint16_t(rdS16(t, hiAt))) << 16;
  // Added to the whole 32 bits, so a sum that leaves the low half also changes the high half.
  if (addAt) cel += uint32_t(int32_t(rdS16(t, addAt)));
  frameWait(t, in, cel);
}

void hCall(ActTask* t, const Instr& in) {
  // Moved before the call, so that a called function that sets ip is not overruled afterwards.
  t->ip = in.ip + 8;
  GSQcall(t, in.w(1));
}

void hResetClock(ActTask* t, const Instr& in) {
  APPresetClock();
  t->ip = in.ip + 4;
}

void hNop(ActTask* t, const Instr& in) { t->ip = in.ip + 4; }

// The position is the sub-op, and GSQ_system calls entries without a null test. A number without
// an action needs hNop, which steps over four bytes.
const Handler kHandlers[GSQ_SYS_SUBOPS] = {
    hEnd,          hShared,        hNop,          hNop,           hShared,        hSpawn,      // 0-5
    hMessage,      hNop,           hLoadBank,     hPads,          hPadBranch,     hShared,     // 6-11
    hWait,         hWaitBy,        hSlots,        hListOp,        hShared,        hGoto,       // 12-17
    hGosub,        hGoto,          hGosub,        hReturn,        hLoop,          hComputedGoto,   // 18-23
    hComputedGosub, hSwitch,       hSwitchGosub,  hNop,           hJumpResult,    hBranchResult,   // 24-29
    hBranchResult, hGosubResult,   hGosubResult,  hShared,        hShared,        hShared,     // 30-35
    hShared,       hShared,        hShared,       hShared,        hShared,        hShared,     // 36-41
    hFlagBranch,   hFlagBranch,    hShared,       hShared,        hShared,        hShared,     // 42-47
    hShared,       hLoadBankLanguage, hNop,       hNop,           hShared,        hShared,     // 48-53
    hShared,       hShared,        hShared,       hShared,        hNop,           hShared,     // 54-59
    hShared,       hDeleteTasks,   hEvent,        hFrameWait,     hFrameWaitOffset, hFrameWaitFields,  // 60-65
    hCall,         hResetClock,    hNop,                                                     // 66-68
};

}  // namespace

const GsqSysBuild GSQ_SYS_KYR = {416, 32, 8, 12, -1, 56, false, &gsqYield, &gsqQuit};

// Only the pointers are kept, so both variables must outlive the build description.
GsqSysBuild GSQsysBuildFernel(uint32_t* yield, uint32_t* quit) {
  return GsqSysBuild{152, 144, 252, 256, 372, -1, true, yield, quit};
}

int GSQsysShared(const GsqSysBuild& build, void* record) {
  Ctx c{build, record, Instr{rd32(record, build.offIp), 0}};
  // Filled in second because the address to read comes from the record's own ip.
  c.in.w0 = SPCread32(c.in.ip);
  int done = sharedHandler(c);
  // A list control that emptied the record's own list has ended it.
  if (done && !ACTisLive(record)) *build.yield = 1;
  return done;
}

ActTask* GSQslotTask(int i) {
  if (i < 0 || i >= GSQ_TASK_SLOTS) return nullptr;
  ActTask* t = ACTtask(gsqTaskSlots[i]);
  // A slot whose task has ended reads as empty, even when its record now holds another task.
  return t && ACTserial(t) == gsqSlotSerials[i] ? t : nullptr;
}

void GSQsetSlotTask(int i, uint32_t taskAddr) {
  if (i < 0 || i >= GSQ_TASK_SLOTS) return;
  gsqTaskSlots[i] = taskAddr;
  // Address and serial must change together, or GSQslotTask would reject the new task.
  gsqSlotSerials[i] = ACTserial(ACTtask(taskAddr));
}

void GSQsysReset() {
  std::memset(gsqTaskSlots, 0, sizeof gsqTaskSlots);
  std::memset(gsqSlotSerials, 0, sizeof gsqSlotSerials);
  gsqPadPressed = gsqPadHeld = gsqPadRepeat = gsqPadPrevious = gsqPadLast = 0;
  gsqRepeatDelay = 16;
  gsqRepeatPhase = 2;
  gsqMouseX = gsqMouseY = 0;
  gsqQuit = 0;
  gsqLanguage = GSQ_LANGUAGE_USER;
  gsqNestedRuns = 0;
  gsqRunsRefused = false;
}

void GSQsysInstall() { GSQsetGroupHandler(0x10, GSQ_system); }

void GSQ_system(ActTask* task) {
  Instr in{task->ip, SPCread32(task->ip)};
  // Keeps the table index in range; an unknown sub-op costs the task the rest of its turn.
  if (in.sub() >= GSQ_SYS_SUBOPS) {
    plat::debugPrintf("GSQ_system : no sub-op %d at %08X\n", in.sub(), in.ip);
    refuse(task, in, 4);
    return;
  }
  kHandlers[in.sub()](task, in);
  // Handlers that delete tasks or run other scripts may have ended this one.
  if (!ACTisLive(task)) gsqYield = 1;
}
