#include "fernel2/gfx/gsqgroups.h"

#include "engine/bld.h"
#include "engine/gsq.h"
#include "engine/gsqsnd.h"
#include "engine/spc.h"
#include "fernel2/gfx/gsqcalc.h"
#include "fernel2/gfx/gsqctl.h"
#include "fernel2/gfx/gsqexec.h"
#include "fernel2/gfx/gsqgfx.h"
#include "fernel2/gfx/gsqslot.h"
#include "fernel2/gfx/pad.h"

namespace {

constexpr int kSoundSubOps = 80;

// Every control sub-op goes to the one handler; the table's length bounds them.
struct ControlTable {
  GsqExecHandler h[GSQ_CTL_SUBOPS];
  ControlTable() {
    for (auto& e : h) e = GSQ_control;
  }
};
const ControlTable kControl;

// File names of the sound instructions: texts of the actor's data slot.
const char* soundLabelText(uint8_t* rec, uint16_t n) {
  static char text[GSQ_NAME];
  auto* a = reinterpret_cast<ActRecord*>(rec);
  uint32_t at = GSQgetLabel(a->slot, n);
  return at && GSQslotText(a->slot, at, text, sizeof text) ? text : nullptr;
}

void sqSound(ActRecord* a) {
  const uint8_t* w = GSQexecInstr(a, 4);
  if (!w) return;
  if (w[1] >= kSoundSubOps) {
    GSQexecFault(a, "no such sound instruction");
    return;
  }
  uint32_t base = 0, size = 0;
  SPCregion(a->pc, &base, &size);
  uint32_t n = GSQsnd2D(reinterpret_cast<uint8_t*>(a), w, base + size - a->pc, soundLabelText);
  if (n == 0) gsq2dYield = 1;
  else a->pc += n;
}

}  // namespace

void GSQinstallFernelGroups() {
  BLDselect(BLD_FERNEL2, BLD_SCRIPTS);
  GSQexecClearGroups();
  for (int g = 0; g < 16; g++) GSQexecSetGroupHandler(g, GSQ_calc);
  GSQexecSetGroup(0x10, kControl.h, GSQ_CTL_SUBOPS);
  GSQexecSetGroupHandler(GSQ_SND, sqSound);
  GSQinstallGraphics();
  // The pad pass and the pad instruction write the same script words.
  PADsetScriptWords(&scrPadPressed, &scrPadHeld);
}
