/*
 * Opens item and system screens for scripts and passes their answers back through hitInfo, where
 * 0xFFFFFFFF means no answer yet. A save or load list answers to a waiter actor, which freezes
 * groups 0 and 1, copies the answer to the script and restores the mask; a choice list has the
 * script actor itself as its parent. Operation 2 of the menu command then holds the script until
 * hitInfo changes. When no list opens, hitInfo becomes 0 at once so the script can go on.
 */
#include "fernel2/field/cmdui.h"

#include <cstring>

#include "engine/act.h"
#include "engine/gsq.h"
#include "engine/spc.h"
#include "fernel2/field/cmdevt.h"
#include "fernel2/field/uiitem.h"
#include "fernel2/field/uisys.h"
#include "fernel2/gfx/gsqexec.h"
#include "fernel2/gfx/gsqslot.h"

namespace {

constexpr int GV_SAVE_LOCATION = 257;
constexpr size_t kLocationBytes = 24;
constexpr int W_STARTED = 132, W_SAVED_MASK = 100;


}  // namespace

void CMDmenuWaiter(ActRecord* w) {
  // The mask is saved on the first run alone; saving again would store the frozen mask and the
  // freeze would outlast the menu.
  if (*ACTword(w, W_STARTED) == 0) {
    *ACTword(w, W_SAVED_MASK) = actFreezeMask;
    actFreezeMask |= 0x3;
    ++*ACTword(w, W_STARTED);
  }
  if (w->hitInfo == 0xFFFFFFFF) return;
  // Restoring the saved value, rather than clearing two bits, keeps groups frozen that were frozen
  // before.
  actFreezeMask = *ACTword(w, W_SAVED_MASK);
  if (ActRecord* p = UIactor(w->parent)) p->hitInfo = w->hitInfo;
  ACTdelete(w);
}

void CMDsaveLoadMenu(ActRecord* a) {
  const uint8_t* ins = GSQexecInstr(a, 8);
  if (!ins) return;
  uint8_t op = ins[2];
  if (op == 2) {
    // pc stays on this instruction while the answer is missing, so it is tried again next turn.
    if (a->hitInfo == 0xFFFFFFFF) gsq2dYield = 1;
    else a->pc += 8;
    return;
  }
  if (op > 2) return GSQexecFault(a, "no such menu operation", 8);
  if (op == 1) {
    // Zero filled and given at most 23 bytes of text, so it stays terminated, and copying all 24
    // bytes wipes a longer earlier name.
    char name[kLocationBytes] = {};
    CMDlabelText(a, LEget16(ins + 4), name, kLocationBytes - 1);
    std::memcpy(&gsqGame.vars[GV_SAVE_LOCATION], name, kLocationBytes);
  }
  ActRecord* list = op == 0 ? UIloadList() : UIsaveList();
  ActRecord* w = list ? ACTcreate(CMDmenuWaiter, 5) : nullptr;
  if (w) {
    w->flags = 0, w->attr = 0;
    w->parent = ACTaddr(a);
    w->hitInfo = 0xFFFFFFFF;
    *ACTword(w, W_STARTED) = 0;
    w->linked = ACTaddr(list);
    list->parent = ACTaddr(w);
    a->hitInfo = 0xFFFFFFFF;
  } else {
    // Nothing opened (a full pool): the script hears "no" rather than wait for ever.
    if (list) ACTdelete(list);
    a->hitInfo = 0;
  }
  a->pc += 8;
}

void CMDchoice(ActRecord* a) {
  const uint8_t* ins = GSQexecInstr(a, 8);
  if (!ins) return;
  uint32_t at = GSQlabel(a, a->slot, LEget16(ins + 2));
  ActRecord* list = nullptr;
  if (at && a->slot >= 0 && a->slot < GSQ_SLOTS) {
    // The text is read inside its slot's file only.
    const DataSlot& s = gsqSlots[a->slot];
    // Bytes from the label to the end of the file, 0 when the label lies outside: data at 1000,
    // size 100 and label 1040 leave 60.
    uint32_t left = at >= s.data && at < s.data + s.size ? s.data + s.size - at : 0;
    if (const uint8_t* text = left ? SPCpeek(at, left) : nullptr) list = UIchoiceList(text, left);
  }
  if (list) {
    list->parent = ACTaddr(a);
    list->result = -1;
    *ACTword(list, UI_BITS / 4) = LEget16(ins + 4);
    a->result = int32_t(ACTaddr(list));
    a->hitInfo = 0xFFFFFFFF;
  } else {
    a->result = 0;
    a->hitInfo = 0;
  }
  a->pc += 8;
}

void CMDshopWindow(ActRecord* a) {
  const uint8_t* ins = GSQexecInstr(a, 8);
  if (!ins) return;
  uint8_t mode = ins[2];
  if (mode <= 2) {
    ActRecord* g = mode == 0 ? UIstorage() : mode == 1 ? UItrade() : UIrepair();
    // The new script runs from the same slot at the given label and finds its grid in linked, or 0
    // there if none opened.
    ActRecord* s = GSQcreateTask(a->slot, LEget16(ins + 4), 5);
    if (s) {
      s->linked = g ? ACTaddr(g) : 0;
      s->parent = ACTaddr(a);
    }
    a->hitInfo = 0;
  }
  a->pc += 8;
}
