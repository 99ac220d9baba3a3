// A 2D data file in data slot 0, its label 0 read two ways for a few frames: as a
// message text with '@' markup by a message runner, and as a script by a script
// actor (the graphics instructions with the rest). Any bytes are text and code; the
// confirm key is held every other frame so the hurried paths run too.
#include <vector>

#include "engine/act.h"
#include "engine/bld.h"
#include "engine/fld.h"
#include "engine/gsq.h"
#include "engine/mth.h"
#include "engine/spc.h"
#include "fernel2/gfx/dgl.h"
#include "fernel2/gfx/gsqexec.h"
#include "fernel2/gfx/gsqgfx.h"
#include "fernel2/gfx/gsqgroups.h"
#include "fernel2/gfx/gsqslot.h"
#include "fernel2/gfx/msq.h"
#include "fernel2/gfx/pad.h"
#include "fuzz/fuzzenv.h"
#include "platform/font.h"

namespace {
DglRect gAreas[16];
int gWindow;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::prefix();
  // Fixed glyphs: the runner's paths matter here, not FreeType's.
  plat::setFakeFonts(true);
  SPCreset();
  BLDselect(BLD_FERNEL2, BLD_FILES | BLD_MATHS | BLD_ACTORS);
  ACTinit();
  GSQinstallFernelGroups();
  GSQexecReset();
  GSQgfxReset();
  GSQclearVars();
  DGLsetMainWindow(&gWindow);
  for (auto& a : gAreas) a = DglRect{0, 0, 640, 480};
  DGLinitDrawArea(gAreas);
  fuzz::run([&] {
    if (!DGLinit(0) || !DGLsetScreenMode(nullptr, 2) || !MSQinitGame()) return;
    if (!GSQsetSlotData(0, "fuzz.sq", data, uint32_t(size))) return;
    MSQcreate(2, 0, 0);
    GSQcreateTask(0, 0, 1);
    for (int f = 0; f < 3; f++) {
      scrPadHeld = (f & 1) ? 0x100 : 0;
      scrPadPressed = padPressed = uint16_t(scrPadHeld);
      ACTexecLists(0, ACT_LISTS);
    }
  });
  GSQfreeSlots();
  MSQreleaseFonts();
  DGLrelease();
  return 0;
}
