/*
 * Runs an actor's script one turn at a time. GSQexec reads the word at pc, finds a handler by its
 * first two bytes and calls it; the handler does the work, moves pc itself and sets gsq2dYield
 * when the turn should end. GSQstep gives an actor two such turns by swapping its second set of pc
 * and loop words into place. Handlers reach script data through the operand functions, and their
 * refusals go through GSQexecFault, which moves pc and yields.
 */
#include "fernel2/gfx/gsqexec.h"

#include <cstring>
#include <utility>

#include "engine/act.h"
#include "engine/gsq.h"
#include "engine/mth.h"
#include "engine/spc.h"
#include "fernel2/gfx/gsqslot.h"
#include "platform/debug.h"
#include "platform/lebytes.h"
#include "platform/msgbox.h"

int32_t GsqRegs[GSQ_REGS];
uint32_t gsq2dYield;
// These five are aliases into gsqGame.words, not storage of their own: whatever clears or
// overwrites those words changes the pad and mouse values as well.
uint32_t& scrPadPressed = gsqGame.words[0];
uint32_t& scrPadHeld = gsqGame.words[1];
uint32_t& scrPadPrevious = gsqGame.words[2];
int32_t& scrMouseX = reinterpret_cast<int32_t&>(gsqGame.words[3]);
int32_t& scrMouseY = reinterpret_cast<int32_t&>(gsqGame.words[4]);

namespace {

// Either single or table is set, since both setters replace the whole entry. An entry with neither
// makes every sub-op of the group unknown.
struct Group {
  const GsqExecHandler* table;
  int count;
  GsqExecHandler single;
};
Group sqGroups[256];

// A turn that runs this many instructions without yielding is a script stuck in a
// loop of jumps: it is ended so the frame goes on.
constexpr uint32_t kTurnBudget = 1u << 20;
// A handler may leave pc unmoved without yielding to run its word again at once (the
// counted loop does so once); more often than this it is stuck.
constexpr int kSameLimit = 4;

GsqExecHandler lookup(uint8_t group, uint8_t sub) {
  const Group& g = sqGroups[group];
  if (g.single) return g.single;
  if (!g.table || sub >= g.count) return nullptr;
  return g.table[sub];
}

ActRecord* liveRecord(uint32_t addr) {
  auto* r = static_cast<ActRecord*>(ACTrecord(addr));
  return r && ACTisLive(r) ? r : nullptr;
}

// The record whose words kinds 18 and 22 address; null (with a diagnostic) otherwise.
ActRecord* wordOwner(ActRecord* a, uint32_t kind, int32_t n, const char* fn) {
  // Kind 18 means the actor itself; kind 22 goes through a->linked, which is looked up again on
  // each access because the linked actor may have been deleted since.
  ActRecord* r = kind == 18 ? a : liveRecord(a->linked);
  if (!r) {
    plat::debugPrintf("%s : no linked actor\n", fn);
    return nullptr;
  }
  if (n < 0 || n > GSQ_LAST_WORD) {
    plat::debugPrintf("%s : no actor word %d\n", fn, n);
    return nullptr;
  }
  return r;
}

}  // namespace

void GSQexecSetGroup(int group, const GsqExecHandler* table, int count) {
  if (group >= 0 && group <= 255) sqGroups[group] = Group{table, count, nullptr};
}
void GSQexecSetGroupHandler(int group, GsqExecHandler handler) {
  if (group >= 0 && group <= 255) sqGroups[group] = Group{nullptr, 0, handler};
}
void GSQexecClearGroups() {
  for (auto& g : sqGroups) g = Group{};
}

void GSQexecReset() {
  std::memset(GsqRegs, 0, sizeof GsqRegs);
  gsq2dYield = 0;
  scrPadPressed = scrPadHeld = scrPadPrevious = 0;
  scrMouseX = scrMouseY = 0;
}

void GSQexecFault(ActRecord* a, const char* what, uint32_t size) {
  // The word is read before pc moves, so the diagnostic shows the one that failed, or 0 when pc
  // cannot be read.
  uint8_t* w = SPCpeek(a->pc, 4);
  plat::debugPrintf("GSQexec : %s at %08X (%08X)\n", what, a->pc, w ? LEget32(w) : 0);
  a->pc += size;
  gsq2dYield = 1;
}

const uint8_t* GSQexecInstr(ActRecord* a, uint32_t size) {
  const uint8_t* p = SPCpeek(a->pc, size);
  if (!p) GSQexecFault(a, "instruction runs outside the script space");
  return p;
}

void GSQfatal(const char* text) {
  plat::debugPrintf("GSQexec : %s\n", text);
  plat::messageBox("FernelQuorra2nd", text, plat::MB_OK);
  plat::exitProcess(1);
}

uint32_t GSQlabel(const ActRecord* a, int slot, uint32_t i) {
  uint32_t l = GSQgetLabel(slot, i);
  if (!l) plat::debugPrintf("GSQexec : no label %u in data slot %d at %08X\n", i, slot, a->pc);
  return l;
}

void GSQexec(ActRecord* a) {
  gsq2dYield = 0;
  // A handler may delete its own actor, and the record may then be given to another one. A changed
  // serial shows this, and after it nothing in the record may be touched.
  uint32_t serial = ACTserial(a);
  uint32_t lastPc = 0, steps = 0;
  int same = 0;
  while (!gsq2dYield) {
    const uint8_t* w = a->pc ? SPCpeek(a->pc, 4) : nullptr;
    if (!w) {
      if (a->pc) plat::debugPrintf("GSQexec : no script at %08X\n", a->pc);
      gsq2dYield = 1;
      break;
    }
    GsqExecHandler h = lookup(w[0], w[1]);
    if (!h) {
      GSQexecFault(a, "unknown instruction");
      break;
    }
    // Progress means a change in any of these four values: a counted loop can return to the same
    // pc and still have moved on through its count.
    uint32_t before = a->pc, mark = a->loopMark;
    int32_t depth = a->callDepth, count = a->loopCount;
    h(a);
    if (ACTserial(a) != serial) break;  // the instruction ended the actor
    if (gsq2dYield) break;
    if (a->pc == before && a->callDepth == depth && a->loopCount == count && a->loopMark == mark) {
      // The first run without progress sets same to 1, and the fourth in a row at one pc reaches
      // kSameLimit and faults.
      if (before == lastPc && ++same >= kSameLimit) {
        GSQexecFault(a, "instruction does not move on");
        break;
      }
      if (before != lastPc) same = 1;
    } else {
      same = 0;
    }
    lastPc = before;
    // pc is left where it is, so the script carries on from there in its next turn.
    if (++steps >= kTurnBudget) {
      plat::debugPrintf("GSQexec : turn ended after %u instructions at %08X\n", steps, a->pc);
      gsq2dYield = 1;
    }
  }
}

void GSQstep(ActRecord* a) {
  uint32_t serial = ACTserial(a);
  if (a->pc) {
    GSQexec(a);
    if (ACTserial(a) != serial) return;
  }
  if (!a->subPc) return;
  // Handlers know only pc, loopCount and loopMark, so the sub-thread's values must sit there while
  // it runs. The second swap saves its progress and puts the main thread's values back.
  std::swap(a->pc, a->subPc);
  std::swap(a->loopCount, a->subLoopCount);
  std::swap(a->loopMark, a->subLoopMark);
  GSQexec(a);
  if (ACTserial(a) != serial) return;  // deleted: the record may hold another actor now
  std::swap(a->pc, a->subPc);
  std::swap(a->loopCount, a->subLoopCount);
  std::swap(a->loopMark, a->subLoopMark);
}

void GSQinitScriptActor(ActRecord* a, int slot, uint32_t label) {
  a->pc = GSQgetLabel(slot, label);
  a->slot = slot;
  a->kindWords[2] = 0x2800000;   // byte 68
  a->kindWords[6] = 0x2800000;   // byte 84
  a->kindWords[12] = 0xFFFFFFFF; // byte 108
  a->kindWords[13] = 0xFFFFFFFF; // byte 112
}

ActRecord* GSQcreateTask(int slot, uint32_t label, int list) {
  ActRecord* a = ACTcreate(GSQexec, list);
  if (!a) {
    plat::debugPrintf("GSQcreateTask : no free actor\n");
    return nullptr;
  }
  GSQinitScriptActor(a, slot, label);
  return a;
}

int32_t GSQgetOperand(ActRecord* a, uint32_t kind, int32_t value) {
  switch (kind) {
    case 17:
      return value == 0;
    case 18:
    case 22: {
      ActRecord* r = wordOwner(a, kind, value, "GSQgetOperand");
      return r ? int32_t(*ACTword(r, value)) : 0;
    }
    case 23: {
      uint16_t label;
      // value is a byte offset from the start of the instruction, so a handler must read this
      // operand before it moves pc.
      const uint8_t* p = SPCpeek(a->pc + uint32_t(value), 2);
      if (!p) {
        plat::debugPrintf("GSQgetOperand : no label number at %08X\n", a->pc + uint32_t(value));
        return 0;
      }
      label = LEget16(p);
      return int32_t(GSQlabel(a, a->slot, label));
    }
    case 24:
      return GSQgetVar(uint32_t(value));
    case 25:
      return GSQtestFlag(uint32_t(value));
    case 29:
      return int32_t(MTHrand(uint32_t(value)));
    case 32:
      return value;
    default:
      GSQfatal("Calculation error");
  }
}

void GSQsetOperand(ActRecord* a, uint32_t kind, int32_t index, int32_t value) {
  switch (kind) {
    case 18:
    case 22: {
      ActRecord* r = wordOwner(a, kind, index, "GSQsetOperand");
      // List links 1-3 pass wordOwner and can be read; only writing them is refused.
      if (r && !GSQwordWritable(index)) {
        plat::debugPrintf("GSQsetOperand : actor word %d is a list link\n", index);
        return;
      }
      if (r) *ACTword(r, index) = uint32_t(value);
      return;
    }
    case 24:
      GSQsetVar(uint32_t(index), value);
      return;
    case 25:
      GSQsetFlag(uint32_t(index), value != 0);
      return;
    default:
      GSQfatal("Calculation error");
  }
}

int32_t GSQgetInput(uint32_t kind) {
  switch (kind) {
    case 26:
      // y goes in the high half and x in the low: x 300 and y 200 give 13107500. A negative x
      // borrows one from the y half.
      return int32_t((uint32_t(scrMouseY) << 16) + uint32_t(scrMouseX));
    case 27:
      return int32_t(scrPadPressed);
    case 28:
      return int32_t(scrPadHeld);
    default:
      GSQfatal("Calculation error");
  }
}
