/*
 * Runs the map's script commands and the triggers placed on its cells. DUNsetupTriggers walks a
 * table and runs the setup scripts of its records; DUNcheckTriggers then compares the party's cell
 * and next cell with the records, makes the first match the current trigger and returns its event
 * script, to which hTriggers sends the task. The value and direction commands work on that current
 * trigger. The cells last tested are remembered so that a trigger does not fire again while the
 * party stays put.
 */
#include "kyr4_1/tactics/dunmap.h"

#include <cstring>

#include "engine/spc.h"
#include "kyr4_1/tactics/crp.h"
#include "kyr4_1/tactics/crpcmd.h"
#include "kyr4_1/tactics/crpmgmt.h"
#include "kyr4_1/tactics/dun.h"
#include "kyr4_1/tactics/dunexpgoal.h"
#include "kyr4_1/tactics/dunmapcheck.h"
#include "kyr4_1/tactics/dunset.h"
#include "kyr4_1/tactics/dunauto.h"
#include "kyr4_1/tactics/dunwalk.h"

namespace kyr::dun {

using tac::CrpInstr;
using tac::CRPinstr;

uint32_t dunTriggerTable, dunTrigger;
int32_t dunLastStep[3], dunLastStand[3];
uint16_t dunEventCounter;
int32_t dunMoveWords[8];
// Address of two script addresses: the first runs when the pair is set, the second when hSetPair
// replaces it.
uint32_t dunEventPair;

TriggerRecord* DUNtriggerAt(uint32_t addr) {
  return addr ? reinterpret_cast<TriggerRecord*>(SPCpeek(addr, sizeof(TriggerRecord))) : nullptr;
}

TriggerRecord* DUNcurrentTrigger() { return DUNtriggerAt(dunTrigger); }

int DUNtriggerIndex() {
  if (!dunTrigger || !dunTriggerTable || dunTrigger < dunTriggerTable) return -1;
  return int((dunTrigger - dunTriggerTable) / sizeof(TriggerRecord));
}

// Goes from cell A to B as the record is written, even when the party crosses from B to A. North
// and west are tested before south and east: A (5,5) to B (4,6) gives west. Cells that differ only
// in height give 0.
int DUNtriggerDirection(const TriggerRecord* r) {
  if (!r) return 0;
  if (r->b[1] < r->a[1]) return DIR_N;
  if (r->b[0] < r->a[0]) return DIR_W;
  if (r->b[1] > r->a[1]) return DIR_S;
  if (r->b[0] > r->a[0]) return DIR_E;
  return 0;
}

namespace {

bool same(const int16_t* c, const int32_t* v) { return c[0] == v[0] && c[1] == v[1] && c[2] == v[2]; }
bool sameCell(const int32_t* a, const int32_t* b) { return a[0] == b[0] && a[1] == b[1] && a[2] == b[2]; }
bool isStand(const TriggerRecord& r) { return r.a[0] == r.b[0] && r.a[1] == r.b[1] && r.a[2] == r.b[2]; }
// A once record can fire while its variable is 0; the search only reads the variable, so something
// else has to set it.
bool armed(const TriggerRecord& r) { return r.once == 0 || GSQgetVar(uint32_t(r.var)) == 0; }

// The first record of the table (up to its end record or the end of its memory) that
// the test accepts; 0 when none.
template <class Test>
uint32_t findTrigger(uint32_t table, Test test) {
  for (uint32_t at = table;; at += sizeof(TriggerRecord)) {
    TriggerRecord* r = DUNtriggerAt(at);
    // An event of 0 ends the table, so a record cannot carry a setup script alone.
    if (!r || !r->event) return 0;
    if (test(*r) && armed(*r)) return at;
  }
}

void step(ActTask* t, const CrpInstr& in, uint32_t n) { t->ip = in.ip + n; }

// Runs a script of the map on the task; false when the task ended in it.
bool callScript(ActTask* t, uint32_t address) {
  if (!address) return true;
  uint32_t serial = ACTserial(t);
  GSQcall(t, address);
  // The serial shows whether this is still the task that made the call; after false the caller
  // must leave it alone.
  return ACTserial(t) == serial && t->exec;
}

void hClearPair(ActTask* t) {
  CrpInstr in;
  if (!CRPinstr(t, 4, &in)) return;
  dunEventPair = 0;
  step(t, in, 4);
}

void hSetPair(ActTask* t) {
  CrpInstr in;
  if (!CRPinstr(t, 8, &in)) return;
  uint32_t pair = in.w(1);
  if (dunEventPair && !callScript(t, SPCread32(dunEventPair + 4))) return;
  dunEventPair = pair;
  if (pair && !callScript(t, SPCread32(pair))) return;
  DUNresetMove();
  step(t, in, 8);
}

void clearVars(int from, int to) {
  for (int v = from; v <= to; v++) gsqVars[v] = 0;
}

void hMaps(ActTask* t) {
  CrpInstr in;
  if (!CRPinstr(t, 4, &in)) return;
  switch (in.b(2)) {
    // Operation 0 starts over and resets position, facing, rooms, haul, loss tally and variables
    // here; operation 1 does nothing beyond loading the maps.
    case 0: {
      DUNloadMaps();
      if (tac::Squad* q = tac::CRPcurrentSquad()) {
        const MapBlock* h = DUNheader();
        if (h) {
          q->position[0] = uint16_t(h->originX), q->position[1] = uint16_t(h->originY);
          q->position[2] = uint16_t(h->base);
        }
        q->reserved34[0] = 4, q->reserved34[1] = 0;  // facing south
      }
      DUNclearRooms();
      std::memset(tac::crpHaul, 0, sizeof tac::crpHaul);
      std::memset(tac::crpLossTally, 0, sizeof tac::crpLossTally);
      clearVars(80, 103);
      clearVars(184, 211);
      clearVars(232, 235);
      break;
    }
    case 1: DUNloadMaps(); break;
    case 2: case 3: DUNunloadMaps(); break;
    default: break;
  }
  step(t, in, 4);
}

void hTriggers(ActTask* t) {
  CrpInstr in;
  if (!CRPinstr(t, 4, &in)) return;
  int mode = in.b(2);
  if (mode > 2) return GSQfault(t, "trigger mode without a handler");
  if (mode != 2 && !CRPinstr(t, 8, &in)) return;
  if (mode == 1) {
    uint32_t fired = DUNcheckTriggers(in.w(1));
    // A jump rather than a call: the words after this command run only if the event script goes
    // there.
    if (fired) t->ip = fired;
    else step(t, in, 8);
    return;
  }
  if (DUNsetupTriggers(t, mode == 0 ? in.w(1) : dunTriggerTable)) step(t, in, mode == 0 ? 8 : 4);
}

void hSkip4(ActTask* t) {
  if (GSQinstr(t, 4)) t->ip += 4;
}
void hSkip8(ActTask* t) {
  if (GSQinstr(t, 8)) t->ip += 8;
}
void hSkip12(ActTask* t) {
  if (GSQinstr(t, 12)) t->ip += 12;
}

void hSetValue(ActTask* t) {
  CrpInstr in;
  if (!CRPinstr(t, 4, &in)) return;
  if (TriggerRecord* r = DUNcurrentTrigger()) r->value = t->result;
  step(t, in, 4);
}

void hGetValue(ActTask* t) {
  CrpInstr in;
  if (!CRPinstr(t, 4, &in)) return;
  if (TriggerRecord* r = DUNcurrentTrigger()) t->result = r->value;
  step(t, in, 4);
}

void hDirection(ActTask* t) {
  CrpInstr in;
  if (!CRPinstr(t, 4, &in)) return;
  t->result = DUNtriggerDirection(DUNcurrentTrigger());
  step(t, in, 4);
}

// The counter has 16 bits: taking 1 from 0 leaves 65535, and operation 3 returns that, not -1.
void hCounter(ActTask* t) {
  CrpInstr in;
  if (!CRPinstr(t, 4, &in)) return;
  switch (in.b(2)) {
    case 0: dunEventCounter = 0; break;
    case 1: dunEventCounter++; break;
    case 2: dunEventCounter--; break;
    case 3: t->result = dunEventCounter; break;
    default: return GSQfault(t, "event counter operation without a handler");
  }
  step(t, in, 4);
}

}  // namespace

uint32_t DUNcheckTriggers(uint32_t table) {
  dunTriggerTable = table;
  int32_t cell[3], next[3];
  if (!DUNpartyCells(cell, next)) return 0;
  uint32_t at = 0;
  // Crossing records match both ways, so A (3,1,0) with B (2,1,0) fires on either step between
  // them. They are tested only when the next cell has changed.
  if (!sameCell(next, dunLastStep)) {
    std::memcpy(dunLastStep, next, sizeof dunLastStep);
    at = findTrigger(table, [&](const TriggerRecord& r) {
      return !isStand(r) && ((same(r.a, cell) && same(r.b, next)) || (same(r.a, next) && same(r.b, cell)));
    });
  }
  // Skipped without storing the cell when a crossing fired, so the next check can still find a
  // stand trigger here.
  if (!at && !sameCell(cell, dunLastStand)) {
    std::memcpy(dunLastStand, cell, sizeof dunLastStand);
    at = findTrigger(table, [&](const TriggerRecord& r) { return isStand(r) && same(r.a, cell); });
  }
  if (!at) return 0;
  dunTrigger = at;
  return DUNtriggerAt(at)->event;
}

bool DUNsetupTriggers(ActTask* t, uint32_t table) {
  DUNclearMarkers();
  dunEventCounter = 0;
  std::memset(dunMoveWords, 0, sizeof dunMoveWords);
  dunTriggerTable = table;
  uint32_t previous = dunTrigger;
  for (uint32_t at = table;; at += sizeof(TriggerRecord)) {
    TriggerRecord* r = DUNtriggerAt(at);
    if (!r || !r->event) break;
    if (!r->setup) continue;
    // The setup script runs with its own record as the current trigger, whether or not a once
    // record is still armed.
    dunTrigger = at;
    if (!callScript(t, r->setup)) return false;
  }
  // dunTrigger is restored only afterwards, so the re-plan compares the goal with the last record
  // set up, if there was one.
  DUNreplan(2);
  dunTrigger = previous;
  return true;
}

// The index is the sub-op number, so an entry's place matters.
const GsqHandler GSQ_MAP[DUN_MAP_SUBOPS] = {
    hClearPair, hSetPair, hMaps, hTriggers, nullptr, nullptr, nullptr, nullptr,     // 0-7
    nullptr, nullptr, DUNcmdWalk, DUNcmdAutomap, nullptr, nullptr, nullptr, nullptr,  // 8-15
    hSkip8, hSkip8, hSkip4, hSkip4, hSkip8, hSkip8, nullptr, nullptr,             // 16-23
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,       // 24-31
    hSkip12, hSkip12, hSkip12, hSkip12, hSkip12, hSetValue, hGetValue, hDirection,  // 32-39
    hCounter, hSkip12, hSkip12, hSkip12, hSkip12, hSkip12, hSkip12, hSkip12,      // 40-47
    DUNcmdPartyCheck,                                                            // 48
};

// Mode 0 also drops the step under way by setting the next cell back. In either case both cells
// then count as tested, so their triggers stay quiet until the party moves.
void DUNsyncCell(int mode) {
  Walker* w = DUNcurrentWalker();
  if (!w) return;
  if (mode == 0) std::memcpy(w->next, w->cell, sizeof w->next);
  std::memcpy(dunLastStand, w->cell, sizeof dunLastStand);
  std::memcpy(dunLastStep, w->next, sizeof dunLastStep);
}

namespace {
// The walking code's view of the current trigger.
int currentTriggerCells(int32_t a[3], int32_t b[3], int32_t* index) {
  const TriggerRecord* r = DUNcurrentTrigger();
  if (!r) return 0;
  for (int k = 0; k < 3; k++) a[k] = r->a[k], b[k] = r->b[k];
  if (index) *index = DUNtriggerIndex();
  return 1;
}
}  // namespace

void DUNinstallMapGroup() {
  GSQsetGroup(GSQ_MAP_GROUP, GSQ_MAP, DUN_MAP_SUBOPS);
  dunCurrentTrigger = currentTriggerCells;
}

void DUNresetMapCommands() {
  dunTriggerTable = dunTrigger = 0;
  std::memset(dunLastStep, 0, sizeof dunLastStep);
  std::memset(dunLastStand, 0, sizeof dunLastStand);
  dunEventCounter = 0;
  std::memset(dunMoveWords, 0, sizeof dunMoveWords);
  dunEventPair = 0;
}

}  // namespace kyr::dun
