/*
 * Assembles script text into an image file, or runs such an image without a display and prints the
 * state it leaves. Assembling works on local data and reads just the bank table from the engine. A
 * run works through engine globals: the banks, the script variables and flags, and the camera
 * slots. Its order matters: start the fake engine, load the image into bank 1, create the task at
 * entry 0, run the frames, print, and free the banks last.
 */
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/cnx.h"
#include "engine/gsq.h"
#include "engine/kyrtactics.h"
#include "engine/mth.h"
#include "engine/ovl.h"
#include "engine/svd.h"
#include "kyr4_1/display/cam.h"
#include "kyr4_1/display/rdrpass.h"
#include "platform/clock.h"
#include "platform/msgbox.h"
#include "platform/text.h"
#include "tools/cnxwriter.h"
#include "tools/disctool.h"
#include "tools/gsqasm.h"
#include "tools/kyrfake.h"

using namespace kyr;

namespace {

// Only the path's tail is lowercased, so ext must be given in lower case: "A.CFS" matches ".cfs".
// The length test comes first because the subtraction would wrap for a path shorter than ext.
bool endsWith(const std::string& path, const char* ext) {
  size_t n = std::strlen(ext);
  return path.size() >= n && plat::asciiLower(path.substr(path.size() - n)) == ext;
}

// Assembles the text form into an RSQ image for a bank (1 by default), or an FSQ
// image at a base; an OUT ending in ".cfs" is CNX-packed.
int asmCommand(const DtArgs& args) {
  const char* usage = "usage: disctool gsq asm SRC OUT [--fsq BASE] [--bank N]";
  if (args.size() < 3) return dtFail(usage);
  bool fsq = false;
  uint32_t base = 0;
  long bank = 1;
  for (size_t i = 3; i < args.size(); i++) {
    char* end = nullptr;
    if (args[i] == "--fsq" && i + 1 < args.size()) {
      // Base 0 takes decimal, 0x hex and octal with a leading 0. The empty test is needed because
      // an empty string also leaves end at the terminator. As i has moved on to the value, the
      // message quotes the value and not the option.
      unsigned long long v = std::strtoull(args[++i].c_str(), &end, 0);
      if (args[i].empty() || *end || v > 0xFFFFFFFFull) return dtFail("--fsq takes a 32-bit base, not " + args[i]);
      fsq = true;
      base = uint32_t(v);
    } else if (args[i] == "--bank" && i + 1 < args.size()) {
      // The range test also keeps the later index into ovlBankTable within the table.
      bank = std::strtol(args[++i].c_str(), &end, 0);
      if (args[i].empty() || *end || bank < 0 || bank >= OVL_BANKS) return dtFail("--bank takes a bank number");
    } else {
      return dtFail("unknown argument " + args[i]);
    }
  }
  std::vector<uint8_t> src;
  if (!dtReadFile(args[1], src)) return dtFail("cannot read " + args[1]);
  GsqAsm a;
  std::string err;
  if (!GSQassemble(std::string(src.begin(), src.end()), a, &err)) return dtFail(args[1] + ": " + err);
  // An FSQ image at a bank's base is that bank's; else the bank named.
  uint16_t id = ovlBankTable[bank].id;
  // An explicit --bank keeps its id even when BASE is another bank's base. Without it the base is
  // looked up, and a base no bank has leaves the id of bank 1.
  if (fsq && !std::count(args.begin(), args.end(), std::string("--bank")))
    for (int b = 0; b < OVL_BANKS; b++)
      if (ovlBankTable[b].base == base) {
        // The first bank with this base wins.
        id = ovlBankTable[b].id;
        break;
      }
  std::vector<uint8_t> out = a.image(fsq ? GsqAsm::FSQ : GsqAsm::RSQ, id, base);
  // Packing comes last, over the finished image, so the image kind and the packing are
  // independent: either kind can go into a .cfs file.
  if (endsWith(args[2], ".cfs")) out = CNXencode(out.data(), out.size());
  if (!dtWriteFile(args[2], out)) return dtFail("cannot write " + args[2]);
  return 0;
}

// The four cameras and the last view handed to the renderer, 6 decimals.
void printCameras() {
  // The names pair with the poses array below by index, so both must keep the same order.
  static const char* kNames[4] = {"base", "dest", "cur", "start"};
  for (int n = 0; n < cam::kCameras; n++) {
    const cam::CameraSlot& c = cam::camSlots[n];
    const cam::CameraPose* poses[4] = {&c.base, &c.dest, &c.cur, &c.start};
    for (int i = 0; i < 4; i++) {
      const cam::CameraPose& p = *poses[i];
      std::printf("cam %d %s %.6f %.6f %.6f %.6f %.6f %.6f %.6f\n", n, kNames[i], double(p.lookAt.x),
                  double(p.lookAt.y), double(p.lookAt.z), double(p.angles.x), double(p.angles.y), double(p.angles.z),
                  double(p.distance));
    }
    std::printf("cam %d mode %d length %d counter %d hold %d\n", n, c.mode, c.length, c.counter, c.hold);
  }
  // One view is printed after the cameras, since the renderer state holds a single view and not
  // one per camera.
  const rdr::ViewState& v = rdr::rdrView;
  std::printf("view eye %.6f %.6f %.6f angles %.6f %.6f %.6f\n", double(v.eye.x), double(v.eye.y), double(v.eye.z),
              double(v.angles.x), double(v.angles.y), double(v.angles.z));
}

}  // namespace

// Runs a script image headless: bank 1, entry 0, as the 3D game's first script.
int dtGsq(const DtArgs& args) {
  if (dtWantsHelp(args)) {
    std::printf(
        "disctool gsq asm SRC OUT [--fsq BASE] [--bank N]\n"
        "  assembles the text form, one item a line: entry LABEL, label NAME, op G S [B2 [B3]],\n"
        "  op16 G S V, jump G S LABEL [B2 [B3]], .w32/.w16/.b8 values, .f32 V, .addr LABEL,\n"
        "  .text \"...\" (UTF-8, stored in code page 932), # comments. An RSQ image with\n"
        "  relocations for bank N (default 1), or with --fsq an FSQ image at BASE; an OUT\n"
        "  ending in .cfs is CNX-packed.\n"
        "disctool gsq run IMAGE [--frames N] [--cameras]\n"
        "  loads an RSQ or FSQ script image (plain or CNX-packed) into bank 1, starts entry 0\n"
        "  as a task, runs N logic frames (default 100) and prints every non-zero variable as\n"
        "  'var[N] = V' and every set flag as 'flag[N]'. The 3D game's own instruction groups\n"
        "  answer with stand-ins, but the camera group 0x16 runs (its tasks in list 29).\n"
        "  --cameras then prints each camera as 'cam N base|dest|cur|start LX LY LZ AX AY AZ D'\n"
        "  and 'cam N mode M length L counter C hold H', and the last view as\n"
        "  'view eye X Y Z angles AX AY AZ'.\n");
    return 0;
  }
  if (!args.empty() && args[0] == "asm") return asmCommand(args);
  if (args.size() < 2 || args[0] != "run")
    return dtFail("usage: disctool gsq asm SRC OUT [--fsq BASE] [--bank N] | gsq run IMAGE [--frames N] [--cameras]");
  long frames = 100;
  std::string err;
  DtArgs rest(args.begin(), args.end());
  // The size test above guarantees two arguments, so the search can start past "run" and IMAGE.
  // The flag is removed from a copy, which leaves dtFramesOption just the frames option to parse
  // and lets --cameras stand before or after it.
  auto c = std::find(rest.begin() + 2, rest.end(), std::string("--cameras"));
  bool cameras = c != rest.end();
  if (cameras) rest.erase(c);
  if (!dtFramesOption(rest, 2, &frames, &err)) return dtFail(err);
  std::vector<uint8_t> image;
  if (!dtReadFile(args[1], image)) return dtFail("cannot read " + args[1]);
  // The loader below takes packed data, so an image in which CNXgetSize finds no size is taken as
  // plain and packed first.
  if (!CNXgetSize(image.data(), image.size())) image = CNXencode(image.data(), image.size());

  // Must come before the load, which reads the committed value of bank 0.
  if (!kyrFakeStartRun()) return dtFail("the overlay banks cannot be committed");
  if (!OVLloadPacked(&ovlBankTable[1], image.data(), uint32_t(image.size()), ovlBankTable[0].committed, 1)) {
    // The loader's reason for refusing is taken from the last message box recorded by the headless
    // platform. Its text is in code page 932 and is converted to UTF-8 for the console.
    const auto& boxes = plat::headless::shownBoxes();
    std::string why = boxes.empty() ? "" : ": " + plat::cp932ToUtf8(boxes.back().text);
    GSQfreeBanks();
    return dtFail(args[1] + " was refused" + why);
  }
  ActTask* t = ACTcreate(&GSQrun, 0);
  // The first 32-bit word of bank 1's entry table is entry 0; it has to be in ip before the first
  // frame runs the task.
  t->ip = SPCread32(GSQbankEntries(1));
  kyrFakeRunFrames(frames);
  dtPrintScriptState(gsqVars, GSQ_VARS, GSQ_FLAGS);
  if (cameras) printCameras();
  GSQfreeBanks();
  return 0;
}
