#include "engine/gsq.h"

#include <cstring>
#include <utility>

#include "engine/mth.h"
#include "engine/ovl.h"
#include "platform/debug.h"

uint32_t gsqYield;
int32_t gsqVars[GSQ_VARS];
uint32_t gsqFlags[GSQ_FLAGS / 32];
uint32_t gsqPadPressed, gsqPadHeld, gsqPadRepeat;
int32_t gsqMouseX, gsqMouseY;
uint32_t gsqTaskSlots[GSQ_TASK_SLOTS];
GsqGameBlock gsqGame;

namespace {

struct Group {
  const GsqHandler* table;
  int count;
  GsqHandler single;
};
Group gsqGroups[256];

GsqBuild gsqBuild = GSQ_BUILD_KYR;
int gsqNesting;

// A turn that runs this many instructions without yielding is a script stuck in a
// loop of jumps: it is ended so the frame goes on. Runs nested in a turn (calls, list
// runs) spend the same budget, else a loop around a call would multiply it.
constexpr uint32_t kTurnBudget = 1u << 20;
uint32_t gsqTurnSteps;
int gsqRunDepth;
struct RunDepth {
  RunDepth() {
    if (gsqRunDepth++ == 0) gsqTurnSteps = 0;
  }
  ~RunDepth() { gsqRunDepth--; }
};
// A handler may leave ip unmoved without yielding to run its word again at once (the
// counted loop does so once); more often than this it is stuck.
constexpr int kSameIpLimit = 4;

int32_t* varStore(uint32_t* count) {
  if (gsqBuild == GSQ_BUILD_FERNEL) {
    *count = 4096;
    return gsqGame.vars;
  }
  *count = GSQ_VARS;
  return gsqVars;
}
uint32_t* flagStore(uint32_t* count) {
  if (gsqBuild == GSQ_BUILD_FERNEL) {
    *count = 2048;
    return gsqGame.flags;
  }
  *count = GSQ_FLAGS;
  return gsqFlags;
}

GsqHandler lookup(uint8_t group, uint8_t sub) {
  const Group& g = gsqGroups[group];
  if (g.single) return g.single;
  if (!g.table || sub >= g.count) return nullptr;
  return g.table[sub];
}

}  // namespace

void GSQsetBuild(GsqBuild build) { gsqBuild = build; }

void GSQsetGroup(int group, const GsqHandler* table, int count) {
  if (group < 0 || group > 255) return;
  gsqGroups[group] = Group{table, count, nullptr};
}
void GSQsetGroupHandler(int group, GsqHandler handler) {
  if (group < 0 || group > 255) return;
  gsqGroups[group] = Group{nullptr, 0, handler};
}
void GSQclearGroup(int group) {
  if (group >= 0 && group <= 255) gsqGroups[group] = Group{};
}

void GSQfault(ActTask* task, const char* what) {
  uint8_t* w = SPCpeek(task->ip, 4);
  plat::debugPrintfCounted("GSQrun : %s at %08X (%08X)\n", what, task->ip, w ? LEget32(w) : 0);
  task->ip += 4;
  gsqYield = 1;
}

const uint8_t* GSQinstr(ActTask* task, uint32_t size) {
  const uint8_t* p = SPCpeek(task->ip, size);
  if (!p) GSQfault(task, "instruction runs outside the script space");
  return p;
}

int GSQrun(ActTask* task) {
  gsqYield = 0;
  RunDepth depth;
  uint32_t lastIp = 0, serial = ACTserial(task);
  int same = 0;
  while (!gsqYield) {
    const uint8_t* w = SPCpeek(task->ip, 4);
    if (!w) {
      plat::debugPrintf("GSQrun : no script at %08X\n", task->ip);
      gsqYield = 1;
      break;
    }
    uint8_t group = w[0], sub = w[1];
    GsqHandler h = lookup(group, sub);
    if ((group == 0x10 || group == 0x12) && sub > 80)
      plat::debugPrintf("GSQrun : DebugBreak: sub-op %u of group %02X\n", sub, group);
    if (!h) {
      GSQfault(task, "unknown instruction");
      break;
    }
    uint32_t before = task->ip;
    int32_t depthBefore = task->callDepth, countBefore = task->loopCount;
    h(task);
    if (ACTserial(task) != serial) break;  // the instruction ended the task
    if (gsqYield) break;
    // A return to the address it stands at (a routine that called itself) has moved on,
    // and so has a counted loop around an empty body, which counts down where it stands.
    if (task->ip == before && task->callDepth == depthBefore && task->loopCount == countBefore) {
      if (before == lastIp && ++same >= kSameIpLimit) {
        GSQfault(task, "instruction does not move on");
        break;
      }
      if (before != lastIp) same = 1;
    } else {
      same = 0;
    }
    lastIp = before;
    if (++gsqTurnSteps >= kTurnBudget) {
      plat::debugPrintf("GSQrun : turn ended after %u instructions at %08X\n", gsqTurnSteps, task->ip);
      gsqYield = 1;
    }
  }
  return int(gsqYield ? gsqYield : 1);
}

int GSQcall(ActTask* task, uint32_t address) {
  if (gsqNesting >= GSQ_MAX_NESTING) {
    plat::debugPrintf("GSQcall : calls nested too deeply at %08X\n", address);
    return 0;
  }
  gsqNesting++;
  uint32_t saved = task->ip, serial = ACTserial(task);
  task->ip = address;
  int r = GSQrun(task);
  // An ended task's record may already hold a task that nested runs created.
  if (ACTserial(task) == serial) task->ip = saved;
  gsqYield = 0;
  gsqNesting--;
  return r;
}

void GSQrunEvents() {
  const ActBuild& b = ACTbuild();
  if (b.recordSize != sizeof(ActTask)) return;
  for (uint32_t l = 0; l < b.listCount; l++) {
    if (ACTlistFlags(int(l)) & ACT_PAUSE) continue;
    int w = ACTwalkBegin(int(l));
    while (auto* t = static_cast<ActTask*>(ACTwalkNext(w))) {
      if (!(t->flags & ACT_EVENT) || (t->flags & ACT_PAUSE) || !t->eventIp) continue;
      std::swap(t->ip, t->eventIp);
      std::swap(t->wait, t->eventWait);
      std::swap(t->loopCount, t->eventLoopCount);
      uint32_t serial = ACTserial(t);
      GSQrun(t);
      gsqYield = 0;
      if (ACTserial(t) != serial) continue;  // ended, perhaps already reused
      std::swap(t->ip, t->eventIp);
      std::swap(t->wait, t->eventWait);
      std::swap(t->loopCount, t->eventLoopCount);
    }
    ACTwalkEnd(w);
  }
}

int GSQloadBank(const char* path, uint32_t* entries, int bank) {
  if (bank < 0 || bank >= OVL_BANKS || !ovlBankTable[bank].size) {
    plat::debugPrintf("GSQloadBank : no bank %d\n", bank);
    return 0;
  }
  int ok = OVLload(&ovlBankTable[bank], path, ovlBankTable[0].committed, 1);
  if (entries) *entries = ovlBankTable[bank].committed + 16;
  return ok;
}

uint32_t GSQbankEntries(int bank) {
  if (bank < 0 || bank >= OVL_BANKS || !ovlBankTable[bank].size) return 0;
  return ovlBankTable[bank].committed + 16;
}

void GSQfreeBanks() { OVLterm(ovlBankTable); }

int GSQstart(const char* path, int bank, int entry) {
  OVLinit(ovlBankTable);
  MTHrandomize();
  ACTinit();
  uint32_t entries = 0;
  if (!GSQloadBank(path, &entries, bank)) return 0;
  ActTask* t = ACTcreate(&GSQrun, 0);
  if (!t) return 0;
  t->ip = SPCread32(entries + 4 * uint32_t(entry));
  return 1;
}

void GSQclearVars() {
  uint32_t n;
  int32_t* v = varStore(&n);
  std::memset(v, 0, n * 4);
  uint32_t* f = flagStore(&n);
  std::memset(f, 0, n / 8);
}

int GSQtestFlag(uint32_t n) {
  uint32_t count;
  uint32_t* f = flagStore(&count);
  if (n >= count) {
    plat::debugPrintf("GSQtestFlag : no flag %u\n", n);
    return 0;
  }
  return (f[n / 32] >> (n % 32)) & 1;
}

void GSQsetFlag(uint32_t n, int value) {
  uint32_t count;
  uint32_t* f = flagStore(&count);
  if (n >= count) {
    plat::debugPrintf("GSQsetFlag : no flag %u\n", n);
    return;
  }
  if (value)
    f[n / 32] |= 1u << (n % 32);
  else
    f[n / 32] &= ~(1u << (n % 32));
}

int32_t GSQgetVar(uint32_t n) {
  uint32_t count;
  int32_t* v = varStore(&count);
  if (n >= count) {
    plat::debugPrintf("GSQgetVar : no variable %u\n", n);
    return 0;
  }
  return v[n];
}

void GSQsetVar(uint32_t n, int32_t value) {
  uint32_t count;
  int32_t* v = varStore(&count);
  if (n >= count) {
    plat::debugPrintf("GSQsetVar : no variable %u\n", n);
    return;
  }
  v[n] = value;
}
