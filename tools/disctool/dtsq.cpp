/*
 * Assembles 2D script text into a file and runs such a file without a window. Assembling goes from
 * text to bytes, then optionally inverts and packs them; loadSlot0 unpacks first and inverts
 * second to get the script back. A run starts the engine parts and the screen, loads data slot 0,
 * creates the script task and then repeats input, actor lists, drawing and a clock step. Scripts
 * leave their results in the global gsqGame, which is cleared before the run and printed after it.
 */
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fernel2/enemies/enmspawn.h"
#include "fernel2/field/cmd.h"
#include "fernel2/field/gmframe.h"
#include "engine/act.h"
#include "engine/bld.h"
#include "engine/cnx.h"
#include "engine/fld.h"
#include "engine/gsq.h"
#include "engine/inp.h"
#include "engine/mth.h"
#include "engine/svd.h"
#include "fernel2/gfx/actdraw.h"
#include "fernel2/gfx/actsys.h"
#include "fernel2/gfx/bg.h"
#include "fernel2/gfx/dgl.h"
#include "fernel2/gfx/gsqexec.h"
#include "fernel2/gfx/gsqgroups.h"
#include "fernel2/gfx/gsqslot.h"
#include "fernel2/gfx/msq.h"
#include "fernel2/gfx/pad.h"
#include "fernel2/gfx/scr.h"
#include "fernel2/gfx/sfx.h"
#include "platform/display.h"
#include "platform/clock.h"
#include "platform/debug.h"
#include "platform/msgbox.h"
#include "platform/text.h"
#include "tools/writers/cnxwriter.h"
#include "tools/disctool/disctool.h"
#include "tools/writers/sqasm.h"

namespace {

// The length test comes first because the subtraction would wrap around for a shorter path.
// Lower-casing makes ".CNX" count as well.
bool endsWithCnx(const std::string& path) {
  return path.size() >= 4 && plat::asciiLower(path.substr(path.size() - 4)) == ".cnx";
}

int asmCommand(const DtArgs& args) {
  if (args.size() < 3) return dtFail("usage: disctool sq asm SRC OUT [--invert]");
  bool invert = false;
  for (size_t i = 3; i < args.size(); i++) {
    if (args[i] == "--invert") invert = true;
    else return dtFail("unknown argument " + args[i]);
  }
  std::vector<uint8_t> src;
  if (!dtReadFile(args[1], src)) return dtFail("cannot read " + args[1]);
  SqAsm a;
  std::string err;
  if (!SQassemble(std::string(src.begin(), src.end()), a, &err)) return dtFail(args[1] + ": " + err);
  std::vector<uint8_t> out = a.bytes();
  // Inversion must come before packing: the CNX image then stays recognisable and holds inverted
  // bytes, which is the order loadSlot0 undoes.
  if (invert) out = SqAsm::invert(out);
  if (endsWithCnx(args[2])) out = CNXencode(out.data(), out.size());
  if (!dtWriteFile(args[2], out)) return dtFail("cannot write " + args[2]);
  return 0;
}

// The file as GSQloadScript leaves it in data slot 0: unpacked by its extension,
// turned back when stored inverted.
bool loadSlot0(const std::string& path, std::string* why) {
  std::vector<uint8_t> file;
  if (!dtReadFile(path, file)) {
    *why = "cannot read " + path;
    return false;
  }
  uint32_t stored = uint32_t(file.size());
  if (endsWithCnx(path)) {
    // The unpacked size sets the buffer for the decoder; a size of 0 is treated like a failed
    // decode.
    uint32_t size = CNXgetSize(file.data(), file.size());
    std::vector<uint8_t> out(size);
    if (!size || !CNXdecode(out.data(), out.size(), file.data(), file.size())) {
      *why = path + " is not a CNX image";
      return false;
    }
    file = out;
  }
  // Without a slash find_last_of gives npos, and npos + 1 wraps to 0, so the whole path is the
  // name.
  std::string name = path.substr(path.find_last_of('/') + 1);
  if (!GSQsetSlotData(0, name.c_str(), file.data(), uint32_t(file.size()))) {
    *why = path + " does not fit a data slot";
    return false;
  }
  if (GSQisInverted(0)) GSQinvertSlot(0, stored);
  return true;
}

// A drawn frame as the 2D game's field frame draws it; the frame boundary presents
// it (and writes it to the --frames-out folder).
void drawFrame() {
  GMdrawFrame();
  plat::presentIfChanged();
}

int runCommand(const DtArgs& args) {
  if (args.size() < 2) return dtFail("usage: disctool sq run FILE [--frames N]");
  long frames = 100;
  std::string err;
  // Options are checked before anything is started, so this exit has nothing to release.
  if (!dtFramesOption(args, 2, &frames, &err)) return dtFail(err);
  BLDselect(BLD_FERNEL2);
  ACTinit();
  GSQinstallFernelGroups();
  CMDinstall();
  ENMinstall();
  GSQexecReset();
  // Clearing the state means that what is printed at the end was set during the run.
  GSQclearVars();
  // The save code works directly on the arrays of gsqGame, so a script and its saves share one set
  // of variables and flags.
  SVDinit(SVD_BUILD_2D, SvdStores{gsqGame.flags, 2048, gsqGame.vars, 4096, ""});
  INPinit(nullptr, plat::Hwnd::None, INP_DEV_MOUSE | INP_DEV_KEYBOARD | INP_DEV_JOYSTICK, 0);
  INPactiveKeyboard(1);
  INPactiveMouse(1);
  INPactiveJoystick(1);
  // The still screen's settings: the composite copied where marked, the back buffer
  // shown whole, the palette as set.
  static const char kWindow = 0;
  DGLsetMainWindow(&kWindow);
  // The calls run from left to right and stop at the first failure, so each one can count on those
  // before it.
  if (!DGLinit(0) || !DGLsetScreenMode(&kWindow, 2) || !SCRinit(4) || !MSQinitGame())
    return dtFail("the screen cannot be started");
  BGinitView();
  SCRresetFade();
  std::string why;
  // The screen is already up at this point, so a failed load has to release it before returning.
  if (!loadSlot0(args[1], &why)) {
    DGLrelease();
    return dtFail(why);
  }
  // The game's fatal script and file errors end with their box: its text, exit 1.
  plat::setThrowingExitHook();
  // With the hook set, an exit asked for by the game arrives here as an ExitCalled exception. The
  // loop ends, but control stays in this function and the releases below still run.
  int rc = 0;
  try {
    GSQcreateTask(0, 0, 0);
    for (long f = 0; f < frames; f++) {
      // The field frame's logic pass with the frame's effect guards and tile animation.
      SFXtickSE();
      // Input is scanned and turned into pad words before the lists run, so a script sees a key in
      // the same frame it goes down.
      INPscan();
      PADupdate();
      ACTexecLists(0, ACT_LISTS);
      bgAnimCounter++;
      drawFrame();
      // The clock moves by a fixed step each frame, so game time does not depend on how fast the
      // host is.
      plat::headless::advanceClock(16);
    }
  } catch (const plat::ExitCalled& e) {
    const auto& boxes = plat::headless::shownBoxes();
    // The last box shown holds the error text, in code page 932; if none was shown, a general
    // message takes its place.
    std::fprintf(stderr, "%s\n", boxes.empty() ? "the script ended the program" : plat::cp932ToUtf8(boxes.back().text).c_str());
    rc = 1;
  }
  // After a fatal error the state is not printed, so the standard output gets no half-finished
  // result.
  if (rc == 0) dtPrintScriptState(gsqGame.vars, 4096, 2048);
  INPterm();
  GSQfreeSlots();
  MSQreleaseFonts();
  DGLrelease();
  return rc;
}

}  // namespace

// The 2D game's scripts: the text assembler and a headless run of a script file.
int dtSq(const DtArgs& args) {
  if (dtWantsHelp(args)) {
    std::printf(
        "disctool sq asm SRC OUT [--invert]\n"
        "  assembles a 2D script or data file from a text source, one item a line (';' starts\n"
        "  a comment); OUT ending in .cnx is CNX-packed, --invert stores every byte inverted:\n"
        "%s"
        "disctool sq run FILE [--frames N] [--input TRACK] [--frames-out DIR]\n"
        "  loads FILE into data slot 0 (unpacked when it ends in .cnx, turned back when stored\n"
        "  inverted), starts its label 0 as a script actor in run list 0, runs N logic frames\n"
        "  (default 100: input scan, pad words, the run lists, each followed by a drawn frame of\n"
        "  the still screen: background, actors, present) and prints every non-zero game\n"
        "  variable as 'var[N] = V' and every set flag as 'flag[N]'. Names in scripts, such as\n"
        "  seq\\NAME, resolve from the current folder. A fatal script error prints its text and\n"
        "  exits 1. --frames-out DIR writes every presented frame there as a PNG (message\n"
        "  windows show their text in the game's message fonts).\n",
        SQmnemonicHelp().c_str());
    // The item list in this text comes from SQmnemonicHelp, the assembler's side, and is not
    // repeated here by hand.
    return 0;
  }
  if (!args.empty() && args[0] == "asm") return asmCommand(args);
  if (!args.empty() && args[0] == "run") return runCommand(args);
  return dtFail("usage: disctool sq asm SRC OUT [--invert] | sq run FILE [--frames N]");
}
