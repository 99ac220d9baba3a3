#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/cnx.h"
#include "engine/gsq.h"
#include "engine/kyrtactics.h"
#include "engine/mth.h"
#include "engine/ovl.h"
#include "engine/svd.h"
#include "platform/clock.h"
#include "platform/msgbox.h"
#include "platform/text.h"
#include "tools/cnxwriter.h"
#include "tools/disctool.h"
#include "tools/kyrfake.h"

using namespace kyr;

// Runs a script image headless: bank 1, entry 0, as the 3D game's first script.
int dtGsq(const DtArgs& args) {
  if (dtWantsHelp(args)) {
    std::printf(
        "disctool gsq run IMAGE [--frames N]\n"
        "  loads an RSQ or FSQ script image (plain or CNX-packed) into bank 1, starts entry 0\n"
        "  as a task, runs N logic frames (default 100) and prints every non-zero variable as\n"
        "  'var[N] = V' and every set flag as 'flag[N]'. The 3D game's own instruction groups\n"
        "  answer with stand-ins.\n");
    return 0;
  }
  if (args.size() < 2 || args[0] != "run") return dtFail("usage: disctool gsq run IMAGE [--frames N]");
  long frames = 100;
  std::string err;
  if (!dtFramesOption(args, 2, &frames, &err)) return dtFail(err);
  std::vector<uint8_t> image;
  if (!dtReadFile(args[1], image)) return dtFail("cannot read " + args[1]);
  if (!CNXgetSize(image.data(), image.size())) image = CNXencode(image.data(), image.size());

  if (!kyrFakeStartRun()) return dtFail("the overlay banks cannot be committed");
  if (!OVLloadPacked(&ovlBankTable[1], image.data(), uint32_t(image.size()), ovlBankTable[0].committed, 1)) {
    const auto& boxes = plat::headless::shownBoxes();
    std::string why = boxes.empty() ? "" : ": " + plat::cp932ToUtf8(boxes.back().text);
    GSQfreeBanks();
    return dtFail(args[1] + " was refused" + why);
  }
  ActTask* t = ACTcreate(&GSQrun, 0);
  t->ip = SPCread32(GSQbankEntries(1));
  kyrFakeRunFrames(frames);
  dtPrintScriptState(gsqVars, GSQ_VARS, GSQ_FLAGS);
  GSQfreeBanks();
  return 0;
}
