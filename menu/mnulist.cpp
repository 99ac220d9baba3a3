/*
 * Switches whole task lists on and off, and gathers the records to draw into one shared
 * null-terminated array. Building fills the array in list order and sorting then puts it in rising
 * priority, so the build has to come first.
 */
#include "menu/mnulist.h"

#include "menu/grpspr.h"

namespace {
TaskRecord* gDrawList[kTskMaxPool + 1];
}  // namespace

void MNUshowList(uint32_t list) {
  TSKcontrol(TSKC_SHOW, list);
  TSKcontrol(TSKC_RESUME, list);
}

void MNUhideList(uint32_t list) {
  TSKcontrol(TSKC_PAUSE, list);
  TSKcontrol(TSKC_HIDE, list);
}

void MNUbuildDrawList() {
  GRPnextFrameTiles();
  int n = 0;
  for (int l = 0; l < TSKlistCount(); l++) {
    if (!(TSKlistFlags(l) & TSKL_VISIBLE)) continue;
    for (TaskRecord* r = TSKhead(l)->next; r && r != TSKtail(l); r = r->next) {
      if ((r->flags & TSK_VISIBLE) || (r->lastFlags & TSK_VISIBLE)) {
        gDrawList[n++] = r;
        GRPtrackTask(r);
      }
      // Saved after the test above, so a record hidden since the last build is still listed once.
      r->lastFlags = r->flags;
    }
  }
  gDrawList[n] = nullptr;
}

void MNUsortDrawList() {
  for (int j = 0; gDrawList[j]; j++)
    for (int k = j; gDrawList[k]; k++)
      if (gDrawList[k]->priority < gDrawList[j]->priority) {
        TaskRecord* t = gDrawList[j];
        gDrawList[j] = gDrawList[k];
        gDrawList[k] = t;
      }
}

TaskRecord* const* MNUdrawList() { return gDrawList; }

void MNUresetDrawList() { gDrawList[0] = nullptr; }
