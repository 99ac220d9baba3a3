/*
 * Runs one control instruction of a script actor: GSQ_control checks the sub-op, fetches the whole
 * instruction by its length and carries it out here or through the engine's shared handlers. A
 * handler either sets the pc itself, as jumps do, or calls next to step over the instruction.
 * Without a yield the script goes on in the same turn, while gsq2dYield ends it. Calls go through
 * push and pop, which keep slot and return address in step, and the actor's result word carries
 * values from one instruction to another.
 */
#include "fernel2/gfx/gsqctl.h"

#include <cstring>
#include <string>

#include "engine/act.h"
#include "engine/gsq.h"
#include "engine/gsqsys.h"
#include "engine/inp.h"
#include "engine/spc.h"
#include "fernel2/gfx/gm.h"
#include "fernel2/gfx/gsqexec.h"
#include "fernel2/gfx/gsqslot.h"
#include "fernel2/gfx/msq.h"
#include "platform/debug.h"
#include "services/lang.h"

namespace {

// Bytes of each sub-op's instruction.
constexpr uint8_t kSize[GSQ_CTL_SUBOPS] = {
    4, 4, 4, 4, 4, 8, 8, 8, 8, 4, 12, 4, 4, 8, 8, 8,  // 0-15
    4, 4, 4, 8, 8, 4, 8, 4, 4, 4, 4,  4, 4, 4, 8, 4,  // 16-31
    8, 4, 8, 8, 4, 4, 8, 8, 4, 4, 8,  8, 4, 4, 4, 4,  // 32-47
    8, 8, 4, 4, 4, 4, 4, 4, 4, 4, 4,  4, 4, 4, 4, 4,  // 48-63
    4,                                                // 64
};
// Sub-ops 62 and 63 check their index against this before touching actPointerTable.
constexpr int kSlotTable = 256;

// A view of one instruction inside the script's bytes. The readers overlap: u16 covers b2 and b3,
// and w1 covers u16at4 and u16at6. Those from byte 4 on need an 8-byte instruction, and w2 needs a
// 12-byte one.
struct In {
  const uint8_t* p;
  uint32_t size;
  uint8_t sub() const { return p[1]; }
  uint8_t b2() const { return p[2]; }
  uint8_t b3() const { return p[3]; }
  uint16_t u16() const { return LEget16(p + 2); }
  uint16_t u16at4() const { return LEget16(p + 4); }
  uint16_t u16at6() const { return LEget16(p + 6); }
  uint32_t w1() const { return LEget32(p + 4); }
  uint32_t w2() const { return LEget32(p + 8); }
};

// Built once, on first use, and tied to this game's yield flag and quit request so that the shared
// handlers act on those.
const GsqSysBuild& sharedBuild() {
  static const GsqSysBuild b = GSQsysBuildFernel(&gsq2dYield, &gmQuitNow);
  return b;
}

void yield() { gsq2dYield = 1; }
void next(ActRecord* a, const In& in) { a->pc += in.size; }
// A refused instruction: past the whole word, end of the turn.
void refuse(ActRecord* a, const In& in, const char* fn, const char* what) {
  // Logged before the step, so that the address is that of the refused instruction.
  plat::debugPrintf("%s : %s at %08X\n", fn, what, a->pc);
  next(a, in);
  yield();
}

// Scripts keep actor addresses after the actor may have ended, so an address counts only while its
// record is live.
ActRecord* liveRecord(uint32_t addr) {
  auto* r = static_cast<ActRecord*>(ACTrecord(addr));
  return r && ACTisLive(r) ? r : nullptr;
}

void jump(ActRecord* a, int slot, uint32_t label) { a->pc = GSQlabel(a, slot, label); }

// Scripts can write the depth word, so both ends are checked: depth 7 takes the eighth and last
// entry, 8 is refused. On false the pc has already moved on and the turn has ended, so the caller
// must leave the actor alone.
bool push(ActRecord* a, const In& in, uint32_t ret) {
  if (a->callDepth < 0 || a->callDepth >= GSQ_CALL_DEPTH) {
    refuse(a, in, "GSQ_gosub", "call stack overflow");
    return false;
  }
  a->slotStack[a->callDepth] = a->slot;
  a->returnStack[a->callDepth] = ret;
  a->callDepth++;
  return true;
}

void pop(ActRecord* a, const In& in) {
  if (a->callDepth == 0) plat::debugOut("GSQ_return : no call stack\n");
  // Depth 8 is valid here, unlike in push, because the entry read is the one below it. Depth 0 is
  // logged above and then refused here as well.
  if (a->callDepth <= 0 || a->callDepth > GSQ_CALL_DEPTH) {
    refuse(a, in, "GSQ_return", "no return address");
    return;
  }
  a->callDepth--;
  a->slot = a->slotStack[a->callDepth];
  a->pc = a->returnStack[a->callDepth];
}

// Entry k of the table of 2- or 4-byte entries at label `label` of the slot, read only
// inside the slot's file.
bool tableEntry(int slot, uint32_t label, int32_t k, uint32_t width, uint32_t* out) {
  uint32_t t = GSQgetLabel(slot, label);
  if (!t) return false;
  // With a width of 2, k = 1 reads the two bytes at t + 2.
  uint32_t at = t + uint32_t(k) * width;
  if (width == 2) {
    uint16_t v;
    if (!GSQslotRead16(slot, at, &v)) return false;
    *out = v;
    return true;
  }
  return GSQslotRead32(slot, at, out);
}

// Computed jumps (23-26): by a u16 table of labels, or a u32 table of slot | label << 16.
void computed(ActRecord* a, const In& in, bool far, bool call) {
  uint32_t e;
  if (!tableEntry(a->slot, in.u16(), a->result, far ? 4 : 2, &e)) {
    refuse(a, in, "GSQ_switch", "no table entry");
    return;
  }
  // The entry is read before the push, so a bad index leaves the call stack as it was. The push
  // must also come before the slot changes, or the return would lead into the wrong file.
  if (call && !push(a, in, a->pc + 4)) return;
  if (far) {
    // An entry of 0x00010003 means slot 3, label 1.
    a->slot = int32_t(e & 0xFFFF);
    jump(a, a->slot, e >> 16);
  } else {
    jump(a, a->slot, e);
  }
}

void farGoto(ActRecord* a, const In& in) {
  // The slot changes first because the label is looked up in the new file.
  a->slot = in.u16();
  jump(a, a->slot, in.u16at4());
}

// The label that message instructions 6 and 7 name; false for another b2 or a table
// entry outside the slot's file.
bool messageLabel(const ActRecord* a, const In& in, uint32_t* label) {
  if (in.b2() == 0) {
    *label = in.u16at6();
    return true;
  }
  if (in.b2() == 128) return tableEntry(in.u16at4(), in.u16at6(), a->result, 2, label);
  return false;
}

void loadFile(ActRecord* a, const In& in, const std::string& folder) {
  char name[GSQ_NAME];
  uint32_t at = GSQgetLabel(a->slot, in.u16at4());
  // Stepping on first means that a missing name is only logged and the script carries on.
  next(a, in);
  if (!at || !GSQslotText(a->slot, at, name, sizeof name)) {
    plat::debugPrintf("GSQ_load : no file name at label %u\n", in.u16at4());
    return;
  }
  std::string path = folder + "\\" + name;
  GSQloadSlot(path.c_str(), nullptr, in.u16());
}

// Sub-ops 13 and 14: a word of a record, when b3 gives a size of 1, 2 or 4 bytes.
void setWord(ActRecord* r, const In& in) {
  int32_t n = in.b2();
  // The size is only a condition: 1, 2 and 4 all write the full 32-bit word, and a size such as 3
  // writes nothing.
  if (in.b3() != 1 && in.b3() != 2 && in.b3() != 4) return;
  if (!r) {
    plat::debugPrintf("GSQ_setWord : no linked actor\n");
    return;
  }
  if (!GSQwordWritable(n)) {
    plat::debugPrintf("GSQ_setWord : actor word %d refused\n", n);
    return;
  }
  *ACTword(r, n) = in.w1();
}

// Sub-op 60: the joystick state into the linked actor's first words, its list links
// left alone.
void joystick(ActRecord* a, const In& in) {
  InpJoyState js;
  INPgetJoystick(in.u16(), &js);
  ActRecord* r = liveRecord(a->linked);
  if (!r) {
    plat::debugPrintf("GSQ_joystick : no linked actor\n");
    return;
  }
  uint32_t w[sizeof js / 4];
  std::memcpy(w, &js, sizeof js);
  // Words 1 to 3 are the record's list links; overwriting them would break the actor lists.
  for (int i = 0; i < int(sizeof js / 4); i++)
    if (i < 1 || i > 3) *ACTword(r, i) = w[i];
}

// The instruction stands after the body, which has run once on arrival. The first visit only
// stores mark and count and leaves the pc, so the instruction runs again at once and starts
// counting. With a count of 3 it goes 2, jump, 1, jump, 0, on: three runs of the body. The actor
// has a single mark and count, so loops must not be nested.
void loop(ActRecord* a, const In& in) {
  uint32_t target = GSQlabel(a, a->slot, in.u16());
  // Must come before the comparison, since 0 in loopMark means that no loop is running.
  if (!target) {
    a->pc = 0;
    return;
  }
  if (a->loopMark == target) {
    if (--a->loopCount != 0) {
      a->pc = target;
    } else {
      a->loopMark = 0;
      next(a, in);
    }
    return;
  }
  a->loopMark = target;
  // A count of 0 runs the body once, as 1 does.
  a->loopCount = in.w1() ? int32_t(in.w1()) : 1;
}

// The pc stays on the instruction while waiting. A count of 2 yields in two frames and goes on
// within the third. A count of 0 is set anew on each visit, so the script stays here for good.
void wait(ActRecord* a, const In& in) {
  if (a->wait == 0) {
    a->wait = in.u16();
    yield();
  } else if (--a->wait != 0) {
    yield();
  } else {
    next(a, in);
  }
}

void pads() {
  uint32_t pad = INPgetPad(0);
  // Needs the old scrPadPrevious, so that is updated last: with 1 before and 3 now, pressed is 2.
  scrPadPressed = pad & ~scrPadPrevious;
  scrPadHeld = pad;
  scrPadPrevious = pad;
  INPgetMousePos(&scrMouseX, &scrMouseY, 0);
}

}  // namespace

void GSQ_control(ActRecord* a) {
  const uint8_t* w = GSQexecInstr(a, 4);
  if (!w) return;
  if (w[1] >= GSQ_CTL_SUBOPS) {
    GSQexecFault(a, "no such control instruction");
    return;
  }
  In in{GSQexecInstr(a, kSize[w[1]]), kSize[w[1]]};
  if (!in.p) return;
  switch (in.sub()) {
    case 0:
      // The record is no longer this script's after the delete, so the pc is left alone and the
      // turn ends.
      ACTdelete(a);
      yield();
      return;
    case 2: case 3: case 64:
      next(a, in);
      return;
    case 5: {
      ActRecord* n = GSQcreateTask(in.u16(), in.u16at4(), in.p[6]);
      // With the actor pool full the result is 0, which sub-ops 29-32 can test.
      a->result = int32_t(ACTaddr(n));
      next(a, in);
      return;
    }
    case 6: {
      uint32_t label;
      if (messageLabel(a, in, &label)) a->result = int32_t(ACTaddr(MSQcreate(in.b3(), in.u16at4(), label)));
      next(a, in);
      return;
    }
    case 7: {
      uint32_t label;
      if (messageLabel(a, in, &label)) a->msg[0] = GSQgetLabel(in.u16at4(), label);
      a->msg[1] = in.u16at4();
      // The actor turns into a message runner; the yield ends its script turn, and the text starts
      // in the next frame.
      a->exec = SPCfuncId(MSQexec);
      next(a, in);
      yield();
      return;
    }
    case 8:
      loadFile(a, in, "seq");
      return;
    case 49: {
      char code[4];
      SYSgetLanguageCode(code, SYSgetLanguage());
      loadFile(a, in, std::string("seq\\") + code);
      return;
    }
    case 9:
      pads();
      next(a, in);
      return;
    case 10: {
      uint32_t word = in.b2() ? scrPadPressed : scrPadHeld;
      // One matching bit of the mask is enough to jump.
      if (word & in.w2()) jump(a, a->slot, in.u16at4());
      else next(a, in);
      return;
    }
    case 12:
      wait(a, in);
      return;
    case 13:
      setWord(a, in);
      next(a, in);
      return;
    case 14:
      setWord(liveRecord(a->linked), in);
      next(a, in);
      return;
    case 15:
      GSQsetVar(in.u16(), int32_t(in.w1()));
      next(a, in);
      return;
    case 17:
      jump(a, a->slot, in.u16());
      return;
    case 18:
      if (push(a, in, a->pc + 4)) jump(a, a->slot, in.u16());
      return;
    case 19:
      farGoto(a, in);
      return;
    case 20:
      // Depth 4 is only logged; the call still goes through until push refuses at 8.
      if (a->callDepth == 4) plat::debugOut("GSQ_extcall : call stack overflow\n");
      if (push(a, in, a->pc + 8)) farGoto(a, in);
      return;
    case 21:
      pop(a, in);
      return;
    case 22:
      loop(a, in);
      return;
    case 23: computed(a, in, false, false); return;
    case 24: computed(a, in, false, true); return;
    case 25: computed(a, in, true, false); return;
    case 26: computed(a, in, true, true); return;
    case 27:
      // Leaves an address in the result, whereas sub-op 28 expects a label number there.
      a->result = int32_t(GSQlabel(a, a->slot, in.u16()));
      next(a, in);
      return;
    case 28:
      jump(a, a->slot, uint32_t(a->result));
      return;
    case 29:
      if (a->result) jump(a, a->slot, in.u16());
      else next(a, in);
      return;
    case 30:
      if (a->result) farGoto(a, in);
      else next(a, in);
      return;
    case 31:
      if (!a->result) next(a, in);
      else if (push(a, in, a->pc + 4)) jump(a, a->slot, in.u16());
      return;
    case 32:
      if (!a->result) next(a, in);
      else if (push(a, in, a->pc + 8)) farGoto(a, in);
      return;
    case 42:
    case 43:
      // One test serves both: 42 jumps when the flag is set, 43 when it is clear.
      if ((GSQtestFlag(in.u16()) != 0) == (in.sub() == 42)) jump(a, a->slot, in.u16at4());
      else next(a, in);
      return;
    case 50:
      msqInstant = in.u16();
      next(a, in);
      return;
    case 51:
      msqKeySpeedUp = in.u16();
      next(a, in);
      return;
    case 58:
      if (in.b2()) {
        InpRect r{a->drawRect[0], a->drawRect[1], a->drawRect[2], a->drawRect[3]};
        INPsetMouseArea(&r, in.u16());
      }
      next(a, in);
      return;
    case 60:
      joystick(a, in);
      next(a, in);
      return;
    case 61: {
      ActRecord* other = liveRecord(uint32_t(a->result));
      // An actor that names itself must end its turn here, as in sub-op 0, instead of stepping a
      // deleted record. A dead or unknown address deletes nothing.
      if (other == a) {
        ACTdelete(a);
        yield();
        return;
      }
      next(a, in);
      if (other) ACTdelete(other);
      return;
    }
    case 62:
      if (in.u16() < kSlotTable) actPointerTable[in.u16()] = uint32_t(a->result);
      else plat::debugPrintf("GSQ_setSlot : no actor slot %u\n", in.u16());
      next(a, in);
      return;
    case 63:
      // An index past the table clears the link, so a later sub-op 14 finds no actor and writes
      // nothing.
      a->linked = in.u16() < kSlotTable ? actPointerTable[in.u16()] : 0;
      next(a, in);
      return;
    default:
      // There is no next here because the shared handlers move the pc themselves.
      if (!GSQsysShared(sharedBuild(), a)) GSQexecFault(a, "no such control instruction");
      return;
  }
}
