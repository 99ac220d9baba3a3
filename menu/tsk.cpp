/*
 * Keeps task records in a static pool, threads the unused ones on a free list, and calls back the
 * live ones list by list. Creating takes a record off the free list and links it beside a
 * sentinel; TSKexec walks the lists in number order; deleting unlinks a record, zeroes it and
 * frees it, even from inside a callback. TSKconfigure has to come before TSKinit, which threads
 * the free list to the configured pool size, and TSKinit before the first record is created.
 */
#include "menu/tsk.h"

#include <cstring>

#include "platform/debug.h"

namespace {

TaskRecord gPool[kTskMaxPool];
// Beside the records, so that zeroing a freed record keeps it.
bool gLive[kTskMaxPool];
TaskRecord gHeads[kTskMaxLists], gTails[kTskMaxLists];
uint32_t gListFlags[kTskMaxLists];
TaskRecord* gFree = nullptr;
uint32_t gClock = 0;
TskBuild gBuild{kTskMaxPool, kTskMaxLists, TSKF_LIST_FLAGS | TSKF_RECORD_BITS, nullptr, nullptr};

bool has(uint32_t feature) { return (gBuild.features & feature) != 0; }

// The sentinels stand in arrays of their own and so give -1, which is how walks and deletions tell
// them from records.
int indexOf(const TaskRecord* r) {
  if (r < gPool || r >= gPool + gBuild.poolSize) return -1;
  return int(r - gPool);
}

bool validList(uint32_t list) { return list < uint32_t(gBuild.listCount); }

// Only the low byte of the list counts: 0x103 means list 3, and 0x114 means 20, which is refused.
// Either failure returns null with nothing taken. Apart from prev and next, which linkAfter
// overwrites, the record's other fields are still zero from TSKinit or TSKdelete.
TaskRecord* take(TaskFunc callback, uint32_t list) {
  list &= 0xFF;
  if (!validList(list)) {
    plat::debugOut("TSKcreate : no list " + std::to_string(list));
    return nullptr;
  }
  TaskRecord* r = gFree;
  if (!r) return nullptr;
  gFree = r->freeLink;
  r->freeLink = nullptr;
  r->callback = callback;
  r->list = list;
  gLive[indexOf(r)] = true;
  return r;
}

// The sentinels spare this an empty-list case, but `at` must have a successor, so it may be a head
// or a record and never a tail.
void linkAfter(TaskRecord* r, TaskRecord* at) {
  r->prev = at;
  r->next = at->next;
  at->next->prev = r;
  at->next = r;
}

// Where a walk of the list goes on after a record: its next as it is now, past
// records freed meanwhile (their stale links lead on); it ends at the tail, at a
// sentinel or record of another list, and after as many steps as the pool holds.
TaskRecord* walkOn(TaskRecord* r, uint32_t list) {
  TaskRecord* n = r->next;
  for (int steps = 0; n && steps <= gBuild.poolSize; steps++) {
    int i = indexOf(n);
    if (i < 0) return nullptr;  // a sentinel: this list's tail or another's
    if (gLive[i]) return n->list == list ? n : nullptr;
    n = n->next;
  }
  return nullptr;
}

}  // namespace

// A size out of range becomes the maximum, so a pool of 0 or 5000 means 1000. The free list is not
// rebuilt here.
void TSKconfigure(const TskBuild& build) {
  gBuild = build;
  if (gBuild.poolSize < 1 || gBuild.poolSize > kTskMaxPool) gBuild.poolSize = kTskMaxPool;
  if (gBuild.listCount < 1 || gBuild.listCount > kTskMaxLists) gBuild.listCount = kTskMaxLists;
}

void TSKinit() {
  std::memset(gPool, 0, sizeof gPool);
  std::memset(gLive, 0, sizeof gLive);
  for (int i = 0; i < gBuild.poolSize; i++) gPool[i].freeLink = i + 1 < gBuild.poolSize ? &gPool[i + 1] : nullptr;
  gFree = &gPool[0];
  for (int l = 0; l < kTskMaxLists; l++) {
    gHeads[l] = TaskRecord{};
    gTails[l] = TaskRecord{};
    gHeads[l].next = &gTails[l];
    gTails[l].prev = &gHeads[l];
    gListFlags[l] = TSKL_VISIBLE;
  }
}

TaskRecord* TSKcreate(TaskFunc callback, uint32_t list) {
  TaskRecord* r = take(callback, list);
  if (r) linkAfter(r, &gHeads[r->list]);
  return r;
}

TaskRecord* TSKcreateTail(TaskFunc callback, uint32_t list) {
  TaskRecord* r = take(callback, list);
  if (r) linkAfter(r, gTails[r->list].prev);
  return r;
}

void TSKexec() {
  for (int l = 0; l < gBuild.listCount; l++) {
    if (has(TSKF_LIST_FLAGS) && (gListFlags[l] & TSKL_PAUSED)) continue;
    TaskRecord* r = walkOn(&gHeads[l], uint32_t(l));
    while (r) {
      bool run = true;
      if (has(TSKF_RECORD_BITS)) {
        // The signed difference orders times less than 2^31 ms apart: at clock 0xFFFFFFF8 a start
        // of 0x10 gives -24 and waits, while 0xFFFFFFF0 gives 8 and runs. The bit is dropped once
        // the time is reached, even if the record is paused as well.
        if (r->flags & TSK_DELAYED) {
          // Compared across the clock's wrap.
          if (int32_t(gClock - r->startTime) >= 0) {
            r->flags &= ~TSK_DELAYED;
          } else {
            run = false;
          }
        }
        if (r->flags & TSK_PAUSED) run = false;
      }
      if (run && r->callback) r->callback(r);
      // Looked up only after the callback, which may have deleted this record, the following ones
      // or both.
      r = walkOn(r, uint32_t(l));
    }
  }
}

void TSKdelete(TaskRecord* r) {
  int i = indexOf(r);
  if (i < 0 || !gLive[i]) {
    plat::debugOut("TSKdelete : not a live task record");
    return;
  }
  if (has(TSKF_MARK_DIRTY) && (r->flags & TSK_VISIBLE) && gBuild.invalidate && gBuild.cellSize) {
    int w = 0, h = 0;
    gBuild.cellSize(r->cell, &w, &h);
    // Division rounds toward zero where a shift would round down: -3 * 65536 - 1 gives -3, not -4.
    gBuild.invalidate(r->x / 65536, r->y / 65536, w, h);
  }
  TaskRecord* prev = r->prev;
  TaskRecord* next = r->next;
  prev->next = next;
  next->prev = prev;
  std::memset(r, 0, sizeof *r);
  gLive[i] = false;
  r->freeLink = gFree;
  gFree = r;
  // A walk standing on this record goes on where it would have.
  r->prev = prev;
  r->next = next;
}

void TSKsetFuncTimer(TaskRecord* r, TaskFunc callback, uint32_t count) {
  r->callback = callback;
  r->countdown = count & 0xFFFF;
}

// A count of 2 installs the callback on the second call; a count of 0 installs it at once and
// again on each later call.
void TSKcountDown(TaskRecord* r, TaskFunc callback) {
  if (r->countdown != 0) r->countdown--;
  if (r->countdown == 0) r->callback = callback;
}

void TSKsetFunc(TaskRecord* r, TaskFunc callback) { r->callback = callback; }

void TSKcontrol(int op, uint32_t list) {
  list &= 0xFF;
  if (!validList(list)) {
    plat::debugOut("TSKcontrol : no list " + std::to_string(list));
    return;
  }
  // Without list words the operations 1 to 4 do nothing, but deleting still works.
  bool flags = has(TSKF_LIST_FLAGS);
  auto markScreen = [] {
    if (has(TSKF_MARK_DIRTY) && gBuild.invalidate) gBuild.invalidate(0, 0, 640, 480);
  };
  switch (op) {
    case TSKC_DELETE:
      while (gHeads[list].next != &gTails[list]) TSKdelete(gHeads[list].next);
      break;
    case TSKC_PAUSE:
      if (flags) gListFlags[list] |= TSKL_PAUSED;
      break;
    case TSKC_RESUME:
      if (flags) gListFlags[list] &= ~TSKL_PAUSED;
      break;
    case TSKC_HIDE:
      if (!flags) break;
      // Hiding concerns drawing alone: TSKexec tests only the paused bit, so a hidden list keeps
      // running.
      gListFlags[list] &= ~TSKL_VISIBLE;
      markScreen();
      break;
    case TSKC_SHOW:
      if (!flags) break;
      gListFlags[list] |= TSKL_VISIBLE;
      markScreen();
      break;
    default: break;
  }
}

void TSKsetClock(uint32_t ms) { gClock = ms; }

uint32_t TSKlistFlags(int list) { return list >= 0 && list < kTskMaxLists ? gListFlags[list] : 0; }
TaskRecord* TSKhead(int list) { return list >= 0 && list < kTskMaxLists ? &gHeads[list] : nullptr; }
TaskRecord* TSKtail(int list) { return list >= 0 && list < kTskMaxLists ? &gTails[list] : nullptr; }
bool TSKisLive(const TaskRecord* r) {
  int i = indexOf(r);
  return i >= 0 && gLive[i];
}
int TSKindex(const TaskRecord* r) { return indexOf(r); }
int TSKlistCount() { return gBuild.listCount; }
