/*
 * Works out stage positions beside combatants and uses them to place or move battle tasks. A place
 * command turns its code into one position per target, one beside the caller's own combatant, or
 * the origin; the calling task then jumps to the first position or spawns a chain of move tasks
 * through them. The effect command copies the current step or item into a new effect task, and its
 * kind 4 spawns the event stored there on the task's owner.
 */
#include "kyr4_1/tactics/btlplace.h"

#include <cstring>

#include "engine/gsq.h"
#include "engine/gsqsys.h"
#include "engine/mth.h"
#include "kyr4_1/tactics/btl.h"
#include "kyr4_1/tactics/btlevent.h"
#include "kyr4_1/tactics/btlturn.h"
#include "kyr4_1/tactics/crp.h"
#include "kyr4_1/tactics/tacstandin.h"
#include "platform/debug.h"

namespace kyr::tac {

namespace {

// Null covers both an empty slot and a number outside the table, such as the 255 of a task without
// a combatant.
Combatant* at(int slot) { return slot >= 0 && slot < BTL_SLOTS ? btlCombatants[slot] : nullptr; }

bool enemySide(int slot) { return slot >= 4; }

}  // namespace

bool BTLplaceOf(int code, int caller, int of, const int16_t offsets[3], int32_t out[3]) {
  if (code == BTL_PLACE_ORIGIN) {
    out[0] = out[1] = out[2] = 0;
    return true;
  }
  bool self = code >= 16 && code <= 21;
  if (!self && (code < 0 || code > 5)) return false;
  const Combatant* c = at(of);
  if (!c) return false;
  int p = code & 0x0F;
  bool enemy = enemySide(of);
  // Seen from the other side of the stage, lateral and forward turn round.
  if (enemy) {
    static const int kMirror[6] = {0, 2, 1, 4, 3, 5};
    p = kMirror[p];
  }
  // 7 - p swaps 3 and 4 when caller and combatant share a side. For enemy 4 beside enemy 5, code 3
  // is mirrored to 4 and swapped back to 3, so x -80, size 10 and offset 1 give -91.
  if (self && (p == 3 || p == 4)) p = 0;
  else if (!self && caller < BTL_SLOTS && enemySide(caller) == enemy && (p == 3 || p == 4)) p = 7 - p;
  // The combatant's position and size hold x, height, lateral.
  int32_t x = c->stagePos[0], l = c->stagePos[2], h = c->stagePos[1];
  int32_t sx = c->size[0], sh = c->size[1], sl = c->size[2];
  int32_t ox = offsets[0], ol = offsets[1], oh = offsets[2];
  switch (p) {
    case 1: l += sl + ol; break;
    case 2: l -= sl + ol; break;
    case 3: x -= sx + ox; break;
    case 4: x += sx + ox; break;
    case 5: h += sh + (enemy ? oh : 0); break;
    default: break;
  }
  out[0] = x * 65536;
  out[1] = l * 65536;
  out[2] = h * 65536;
  return true;
}

void BTLeffectCommand(ActTask* t, int kind, int delay) {
  if (kind == 4) {
    BtlEffect* e = BTLeffectOf(t);
    ActTask* owner = e->event ? ACTtask(e->owner) : nullptr;
    if (!owner) return;
    BTLspawnEvent(owner, e->event & 0x7FFF);
    // Copied only after the spawn, because the spawn may have just made the owner the leader of a
    // group.
    t->group = owner->group;
    t->groupFlags = owner->groupFlags;
    return;
  }
  int slot = BTLtaskSlot(t);
  Combatant* c = at(slot);
  if (!c) return;
  uint16_t event = 0, timing[2] = {0, 0};
  if (c->action == BTL_ITEM_ACTION) {
    ItemUseDef* d = c->item >= 1 && c->item <= 32 ? CRPitemUse(c->item) : nullptr;
    if (!d) return;
    event = d->event, timing[0] = d->timing[0], timing[1] = d->timing[1];
  } else {
    SkillStep* st = BTLcurrentStep(c);
    if (!st) return;
    event = uint16_t(int16_t(st->event)), timing[0] = st->timing[0], timing[1] = st->timing[1];
  }
  uint32_t script = BTLsubEntry(2);
  ActTask* task = script ? BTLnewEffectTask(t, script) : nullptr;
  if (!task) {
    plat::debugPrintf("GSQ_BATTLE : no effect task for slot %d\n", slot);
    return;
  }
  BtlEffect* e = BTLeffectOf(task);
  e->timing[0] = uint16_t(delay + timing[0]);
  e->timing[1] = uint16_t(delay + timing[1]);
  // Bit 15 is only a mark, so event 3 is stored as 0x8003; kind 4 masks it off before spawning.
  e->event = uint16_t(kind == 3 ? event | 0x8000 : event);
  e->step = c->step;
  e->targetMode = c->targetMode;
  e->target = c->target;
}

namespace {

// A move task (entry 3, or the follow-up entry 4) from start to dest over frames.
ActTask* mover(ActTask* caller, int entry, int kind, const int32_t start[3], const int32_t dest[3], int frames) {
  uint32_t script = BTLsubEntry(entry);
  ActTask* m = script ? BTLnewEffectTask(caller, script) : nullptr;
  if (!m) {
    plat::debugPrintf("GSQ_BATTLE : no move task (entry %d)\n", entry);
    return nullptr;
  }
  // The new task starts with its caller's position, so start replaces it before the render
  // position is derived.
  std::memcpy(m->vecA, start, sizeof m->vecA);
  BTLstageToRender(m);
  BtlEffect* e = BTLeffectOf(m);
  e->moveKind = uint8_t(kind);
  e->frames = uint16_t(frames);
  for (int i = 0; i < 3; i++) {
    e->dest[i] = dest[i];
    // The 64-bit difference cannot overflow, and frames is at least 1. From x 80 to -80 in 4
    // frames gives -40 per frame.
    e->perFrame[i] = int32_t((int64_t(dest[i]) - start[i]) / frames);
  }
  e->facings[0] = int16_t(MTHatan2(-e->perFrame[0], -e->perFrame[1]));
  e->facings[1] = int16_t(MTHatan2(-e->perFrame[1], -e->perFrame[2]));
  return m;
}

}  // namespace

void BTLplaceCommand(ActTask* t) {
  const uint8_t* p = GSQinstr(t, 4);
  if (!p) return;
  uint32_t ip = t->ip;
  int sub = p[1] & 63, code = p[2], frames = p[3] ? p[3] : 1;
  int me = BTLtaskSlot(t);
  Combatant* own = at(me);
  const int16_t* offsets = BTLeffectOf(t)->offsets;
  // The places in order: one beside each target, beside oneself, or the origin.
  int32_t places[BTL_SLOTS][3];
  int n = 0;
  if (code <= 5) {
    int set[BTL_SLOTS];
    int count = own ? BTLtargetSet(me, own->targetMode, set) : 0;
    // n advances only on success, so the next target overwrites a failed place and the list has no
    // gaps.
    for (int i = 0; i < count && n < BTL_SLOTS; i++)
      if (BTLplaceOf(code, me, set[i], offsets, places[n])) n++;
  } else if (BTLplaceOf(code, me, me, offsets, places[0])) {
    n = 1;
  }
  // The instruction is stepped over even when no place was found, or the script would run it
  // again.
  t->ip = ip + 4;
  if (!n) return;
  if (sub == 48) {
    std::memcpy(t->vecA, places[0], sizeof t->vecA);
    BTLstageToRender(t);
    return;
  }
  int32_t start[3];
  std::memcpy(start, t->vecA, sizeof start);
  // Without the first move task, neither the display bit nor the follow-ups are set up.
  if (!mover(t, 3, sub - 48, start, places[0], frames)) return;
  if (own) own->displayBits = own->displayBits | 0x80;
  for (int i = 1; i < n; i++) mover(t, 4, sub - 48, places[i - 1], places[i], frames);
}

}  // namespace kyr::tac
