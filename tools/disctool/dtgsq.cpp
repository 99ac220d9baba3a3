/*
 * Assembles script sources into images, and runs an image without a window for a number of logic
 * frames before printing the state it leaves behind. A run reads its input files, starts the banks
 * and the display, installs the command groups, loads data, map, save and script in that order,
 * and only then creates the script's task. Banks, variables, tasks and tactical records are global
 * engine state, so the reports come after the frames and before the banks are freed. dtGsqRun also
 * serves callers that wait for the script to quit or watch its battle commands.
 */
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/cnx.h"
#include "engine/gsq.h"
#include "engine/gsqsys.h"
#include "engine/inp.h"
#include "engine/kyrtactics.h"
#include "engine/mth.h"
#include "engine/ovl.h"
#include "engine/svd.h"
#include "kyr4_1/display/cam.h"
#include "kyr4_1/display/rdrpass.h"
#include "kyr4_1/tactics/appframe.h"
#include "kyr4_1/tactics/btlcmd.h"
#include "kyr4_1/tactics/btlctrl.h"
#include "kyr4_1/tactics/btlqueue.h"
#include "kyr4_1/tactics/crp.h"
#include "kyr4_1/tactics/crpcmd.h"
#include "kyr4_1/tactics/crpmgmt.h"
#include "kyr4_1/tactics/dun.h"
#include "kyr4_1/tactics/dunauto.h"
#include "kyr4_1/tactics/dunexp.h"
#include "kyr4_1/tactics/dunexpgoal.h"
#include "kyr4_1/tactics/dunmap.h"
#include "kyr4_1/tactics/dunpath.h"
#include "kyr4_1/tactics/dunwalk.h"
#include "platform/backend.h"
#include "platform/clock.h"
#include "platform/drives.h"
#include "platform/msgbox.h"
#include "platform/text.h"
#include "tools/writers/cnxwriter.h"
#include "tools/disctool/disctool.h"
#include "tools/disctool/dtgsqrun.h"
#include "tools/writers/gsqasm.h"
#include "tools/writers/kmapwriter.h"
#include "tools/discs/kyrfake.h"

using namespace kyr;

namespace {

bool endsWith(const std::string& path, const char* ext) {
  // ext has to be in lower case, because only the end of the path is lowered: "OUT.CFS" matches
  // ".cfs".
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
    // An option that stands last, without its value, fails this test and ends up as an unknown
    // argument.
    if (args[i] == "--fsq" && i + 1 < args.size()) {
      unsigned long long v = std::strtoull(args[++i].c_str(), &end, 0);
      // i already points at the value here. The empty check is needed on its own, since strtoull
      // leaves end at the terminating zero of an empty string and *end would pass it.
      if (args[i].empty() || *end || v > 0xFFFFFFFFull) return dtFail("--fsq takes a 32-bit base, not " + args[i]);
      fsq = true;
      base = uint32_t(v);
    } else if (args[i] == "--bank" && i + 1 < args.size()) {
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
  // An explicit --bank wins over the search by base. When no bank has the given base, the id of
  // the default bank 1 stays.
  if (fsq && !std::count(args.begin(), args.end(), std::string("--bank")))
    for (int b = 0; b < OVL_BANKS; b++)
      if (ovlBankTable[b].base == base) {
        id = ovlBankTable[b].id;
        break;
      }
  std::vector<uint8_t> out = a.image(fsq ? GsqAsm::FSQ : GsqAsm::RSQ, id, base);
  if (endsWith(args[2], ".cfs")) out = CNXencode(out.data(), out.size());
  if (!dtWriteFile(args[2], out)) return dtFail("cannot write " + args[2]);
  return 0;
}

// The four cameras and the last view handed to the renderer, 6 decimals.
void printCameras() {
  static const char* kNames[4] = {"base", "dest", "cur", "start"};
  for (int n = 0; n < cam::kCameras; n++) {
    const cam::CameraSlot& c = cam::camSlots[n];
    // The order must match kNames, as the same index picks both the label and the pose.
    const cam::CameraPose* poses[4] = {&c.base, &c.dest, &c.cur, &c.start};
    for (int i = 0; i < 4; i++) {
      const cam::CameraPose& p = *poses[i];
      std::printf("cam %d %s %.6f %.6f %.6f %.6f %.6f %.6f %.6f\n", n, kNames[i], double(p.lookAt.x),
                  double(p.lookAt.y), double(p.lookAt.z), double(p.angles.x), double(p.angles.y), double(p.angles.z),
                  double(p.distance));
    }
    std::printf("cam %d mode %d length %d counter %d hold %d\n", n, c.mode, c.length, c.counter, c.hold);
  }
  const rdr::ViewState& v = rdr::rdrView;
  std::printf("view eye %.6f %.6f %.6f angles %.6f %.6f %.6f\n", double(v.eye.x), double(v.eye.y), double(v.eye.z),
              double(v.angles.x), double(v.angles.y), double(v.angles.z));
}

// What the command line asks of a run. seeded is kept apart from seed because 0 is a valid seed.
struct RunOptions {
  std::string image, data, save, game, map;
  long frames = 100;
  bool seeded = false, corps = false, cameras = false, trace = false;
  uint32_t seed = 0;
  GsqRunExtras extras;
};

// Returns false with the reason in *err, which must be empty on entry. args[0] is the command word
// and is skipped; the image can only come straight after it, before the options.
bool runOptions(const DtArgs& args, RunOptions* o, std::string* err) {
  size_t i = 1;
  if (i < args.size() && args[i].rfind("--", 0) != 0) o->image = args[i++];
  for (; i < args.size(); i++) {
    const std::string& a = args[i];
    bool more = i + 1 < args.size();
    char* end = nullptr;
    if (a == "--frames" && more) {
      o->frames = std::strtol(args[++i].c_str(), &end, 10);
      // The comma operator sets the message first and then makes the function return false.
      if (args[i].empty() || *end || o->frames < 0) return *err = "--frames takes a count", false;
    } else if (a == "--seed" && more) {
      unsigned long long v = std::strtoull(args[++i].c_str(), &end, 0);
      if (args[i].empty() || *end || v > 0xFFFFFFFFull) return *err = "--seed takes a 32-bit number", false;
      o->seeded = true, o->seed = uint32_t(v);
    } else if ((a == "--data" || a == "--save" || a == "--game" || a == "--map") && more) {
      (a == "--data" ? o->data : a == "--save" ? o->save : a == "--game" ? o->game : o->map) = args[++i];
    } else if (a == "--corps") {
      o->corps = true;
    } else if (a == "--cameras") {
      o->cameras = true;
    } else if (a == "--trace") {
      o->trace = true;
    } else if (dtGsqRunOption(args, &i, &o->extras, err)) {
    } else if (!err->empty()) {
      // dtGsqRunOption answers false both for an option it does not know and for one with a bad
      // value; only the second fills *err, which is why *err is tested here. It gets i by address
      // so that it can step over a value.
      return false;
    } else {
      return *err = "unknown argument " + a, false;
    }
  }
  // The game folder fills only what was not named: "--game D" alone gives D/seq/startup.cfs and
  // D/seq/seq_dat.cfs, while an IMAGE given with it keeps its place and only the data image is
  // defaulted.
  if (!o->game.empty()) {
    if (o->image.empty()) o->image = o->game + "/seq/startup.cfs";
    if (o->data.empty()) o->data = o->game + "/seq/seq_dat.cfs";
  }
  if (o->image.empty()) return *err = "no IMAGE (or --game DIR)", false;
  return true;
}

bool readImage(const std::string& path, std::vector<uint8_t>& image) {
  if (!dtReadFile(path, image)) return false;
  // OVLloadPacked takes packed images, so a plain one, for which CNXgetSize gives 0, is packed
  // here first.
  if (!CNXgetSize(image.data(), image.size())) image = CNXencode(image.data(), image.size());
  return true;
}

std::string refusal(const std::string& path) {
  // The loader reports its reason in a message box. Headless boxes are recorded, so the last one
  // serves as the explanation.
  const auto& boxes = plat::headless::shownBoxes();
  return path + " was refused" + (boxes.empty() ? "" : ": " + plat::cp932ToUtf8(boxes.back().text));
}

// The saved blocks of a slot file (after its 16-byte header) copied into the live ones.
bool loadBlocks(const std::vector<uint8_t>& f) {
  const uint32_t sizes[4] = {TAC_OPTIONS_SIZE, TAC_CORPS_SIZE, TAC_SQUADS_SIZE, TAC_MEMBERS_SIZE};
  const uint32_t addrs[4] = {tacSaveBlocks.options, tacSaveBlocks.corps, tacSaveBlocks.squads, tacSaveBlocks.members};
  // The layout is a 16-byte header, the options, corps, squads and members, 1024 bytes that are
  // skipped, then the automap. The full length is checked before the first copy, so a short file
  // changes no live block.
  size_t at = 16, need = at + sizes[0] + sizes[1] + sizes[2] + sizes[3] + 1024 + TAC_AUTOMAP_SIZE;
  if (f.size() < need) return false;
  for (int k = 0; k < 4; k++) {
    // A block with no live address is not copied, but its size is still added to the offset, so
    // the blocks after it are read from their right places.
    if (uint8_t* p = addrs[k] ? SPCpeek(addrs[k], sizes[k]) : nullptr) std::memcpy(p, f.data() + at, sizes[k]);
    at += sizes[k];
  }
  at += 1024;
  if (uint8_t* p = SPCpeek(tacSaveBlocks.automap, TAC_AUTOMAP_SIZE)) std::memcpy(p, f.data() + at, TAC_AUTOMAP_SIZE);
  return true;
}

// Prints the tactical records sparsely: options, missions, log entries and stock appear only when
// they are not zero, while the four squads are always listed once a corps exists. Without a corps
// the output ends after the period and the options.
void printCorps() {
  using namespace kyr::tac;
  std::printf("period %d\n", appClock.period);
  if (const uint8_t* o = SPCpeek(appOptions, kOptionsSize))
    for (uint32_t i = 0; i < kOptionsSize; i++)
      if (o[i]) std::printf("option %u %u\n", i, o[i]);
  CorpsBlock* c = CRPcorps();
  if (!c) return;
  std::printf("corps renown %d funds %d incidents %d succeeded %d failed %d\n", int(c->renown), int(c->funds),
              int(c->incidents), int(c->succeeded), int(c->failed));
  for (int m = 0; m < CRP_MISSIONS; m++)
    if (c->progress[m]) std::printf("mission %d progress %d\n", m, c->progress[m]);
  for (const MissionLog& l : c->log)
    if (l.kind) std::printf("log %u %u\n", unsigned(l.mission), unsigned(l.kind));
  for (int i = 0; i < CRP_ITEMS; i++)
    if (c->warehouse[i]) std::printf("stock %d 0x%04X\n", i, unsigned(c->warehouse[i]));
  for (int n = 0; n < 4; n++) {
    const Squad* q = CRPsquad(n);
    std::printf("squad %d leader %u members %u,%u,%u,%u funds %u cost %u mission %u\n", n, q->leader, q->members[0],
                q->members[1], q->members[2], q->members[3], unsigned(q->funds), unsigned(q->cost),
                unsigned(q->mission));
  }
  for (int id = 1; id <= 16; id++) {
    // Member ids count from 1 and the status array from 0, so id 16 uses status[15]. A status of 0
    // means the member is not in the corps and gets no line.
    const Member* m = c->status[id - 1] ? CRPmember(id) : nullptr;
    if (m)
      std::printf("member %d level %u hp %u/%u exp %u status 0x%02X\n", id, unsigned(m->level), unsigned(m->hp),
                  unsigned(m->maxHp), unsigned(m->exp), c->status[id - 1]);
  }
}

}  // namespace

// Runs a script image headless: bank 1, entry 0, as the 3D game's first script, over
// the tactical records and groups that stand.
int dtGsq(const DtArgs& args) {
  if (dtWantsHelp(args)) {
    std::printf(
        "disctool gsq asm SRC OUT [--fsq BASE] [--bank N]\n"
        "  assembles the text form, one item a line: entry LABEL, label NAME, op G S [B2 [B3]],\n"
        "  op16 G S V, jump G S LABEL [B2 [B3]], .w32/.w16/.b8 values, .f32 V, .addr LABEL,\n"
        "  .text \"...\" (UTF-8, stored in code page 932), # comments. An RSQ image with\n"
        "  relocations for bank N (default 1), or with --fsq an FSQ image at BASE; an OUT\n"
        "  ending in .cfs is CNX-packed.\n"
        "disctool gsq run [IMAGE] [--frames N] [--data FILE] [--save FILE] [--game DIR] [--map FILE] [--seed S] [--corps] [--cameras] [--trace]\n"
        "  [--input TRACK] [--poke BLOCK:OFFSET:WIDTH=VALUE] [--dump BLOCK] [--tasks LIST] [--gauges] [--windows]\n"
        "  loads an RSQ or FSQ script image (plain or CNX-packed) into bank 1, starts entry 0\n"
        "  as a task, runs N logic frames (default 100) and prints every box shown as\n"
        "  'box CAPTION: TEXT', every non-zero variable as 'var[N] = V' and every set flag as\n"
        "  'flag[N]'. The tactical records stand as at start-up; --data loads a data image\n"
        "  into bank 2 and takes its tables, --save loads a slot file's blocks, --game DIR runs\n"
        "  in that folder (IMAGE and the data image default to its seq\\startup.cfs and\n"
        "  seq\\seq_dat.cfs), --map FILE places a block file as the file group loads it (map sets and\n"
        "  walkers then start from it), --seed sets the random seed, --input TRACK starts the input as the\n"
        "  game's start-up does and reads the pads from the track before each logic frame (the scripts' pad,\n"
        "  pad-branch and mouse readings, with the mouse at 10000, 10000 while keys were the last input).\n"
        "  --corps then prints the period, the options, the corps, missions, log, warehouse, squads\n"
        "  and members in the corps. The\n"
        "  corps group, the map and exploration groups 0x1B and 0x1C and the camera group 0x16\n"
        "  (its tasks in list 29) run; the game's other groups answer with stand-ins. --cameras prints each camera as\n"
        "  'cam N base|dest|cur|start LX LY LZ AX AY AZ D' and 'cam N mode M length L counter C\n"
        "  hold H', and the last view as 'view eye X Y Z angles AX AY AZ'. The battle control group 0x1E\n"
        "  runs; --trace prints the battle trace as it happens (start, turn, action, result, commit, status,\n"
        "  flee, lost, cancel and event lines). The game's own display code runs (headless, as the start-up\n"
        "  sets it up); --poke BLOCK:OFFSET:WIDTH=VALUE (repeatable) writes 1, 2 or 4 bytes before the run\n"
        "  into options, corps, squad0-squad3, member0-member33, automap or var (the 256 variables, 4\n"
        "  bytes each); after it --dump BLOCK prints the block's bytes in hex, 16 a line after their\n"
        "  offset; --tasks LIST (repeatable) prints each task of run list LIST in order: address, exec\n"
        "  callback, flags, cel word, position (16.16 as pixels), the display part's position (floats)\n"
        "  and draw priority; --gauges prints each gauge record with a task: its corner points, empty\n"
        "  and full colours, and per channel maximum, current value, target and mode. The window and panel\n"
        "  commands of the corps group run; --windows prints after the run each window in use ('window ID kind K\n"
        "  sub S flags F pos X,Y step X,Y cell W,H cols C rows R cursors P...'), each list record in use ('list N\n"
        "  ids HI,LO flags F extra E pairs X,Y...' with its eight pairs), each state record in use with its\n"
        "  non-zero values ('state ID N=V...') and the window stack from the bottom ('stack ID...'). The tables\n"
        "  are zero at the start, as in the game, until a script initialises them.\n");
    return 0;
  }
  if (!args.empty() && args[0] == "asm") return asmCommand(args);
  const char* usage =
      "usage: disctool gsq asm SRC OUT [--fsq BASE] [--bank N] | gsq run [IMAGE] [--frames N] [--data FILE] "
      "[--save FILE] [--game DIR] [--map FILE] [--seed S] [--corps] [--cameras] [--trace] [--input TRACK] [--poke B:O:W=V] [--dump B] "
      "[--tasks LIST] [--gauges] [--windows]";
  if (args.size() < 2 || args[0] != "run") return dtFail(usage);
  // From the command line the run lasts its full number of frames and no battle hook is set.
  return dtGsqRun(args, false, nullptr);
}

namespace {
// The group handler is a plain function that receives only the task, so the hook has to be kept in
// a global for hookedBattle to reach it.
void (*gBattleHook)(ActTask*);
void hookedBattle(ActTask* t) {
  // The hook goes first, so it sees the task before the battle command has acted on it.
  gBattleHook(t);
  kyr::tac::GSQ_BATTLE(t);
}
}  // namespace

// Runs one script from a fresh set-up. With untilQuit the frame count becomes a limit, and a
// script that has not quit by then makes the run fail. battleHook may be null; otherwise it is
// called before each command of the battle group.
int dtGsqRun(const DtArgs& args, bool untilQuit, void (*battleHook)(ActTask*)) {
  RunOptions o;
  std::string err;
  if (!runOptions(args, &o, &err)) return dtFail(err);
  // All host files are read before the engine starts, so a missing one ends the run before any
  // bank is committed.
  std::vector<uint8_t> image, data, save, map;
  if (!readImage(o.image, image)) return dtFail("cannot read " + o.image);
  if (!o.map.empty() && !dtReadFile(o.map, map)) return dtFail("cannot read " + o.map);
  if (!o.data.empty() && !readImage(o.data, data)) return dtFail("cannot read " + o.data);
  if (!o.save.empty() && !dtReadFile(o.save, save)) return dtFail("cannot read " + o.save);

  if (!kyrFakeStartRun()) return dtFail("the overlay banks cannot be committed");
  if (!o.game.empty()) {
    // The game folder becomes a drive and its root the current folder, so relative paths in the
    // run resolve inside the game. A letter of 0 means the mount failed.
    char letter = plat::mountDisc(o.game);
    if (!letter || !plat::setCurrentDir(std::string(1, letter) + ":\\")) return dtFail("cannot run in " + o.game);
  }
  if (!dtGsqStartDisplay()) return dtFail("the display does not start");
  using namespace kyr::tac;
  APPstartOptions();
  appClock.period = 32;
  CRPinstallGroup();
  BTLinstallControl();
  BTLinstallCommands();
  gBattleHook = battleHook;
  // Set after the install calls above, so that the wrapper replaces whatever handler they gave
  // this group.
  if (battleHook) GSQsetGroupHandler(GSQ_BATTLE_GROUP, hookedBattle);
  BTLclearCommands();
  kyr::dun::DUNinstallMapGroup();
  kyr::dun::DUNinstallExploreGroup();
  kyr::dun::DUNresetMapCommands();
  kyr::dun::DUNresetAutoWalk();
  kyr::dun::DUNresetWalkers();
  kyr::dun::DUNresetAutomap();
  kyr::dun::DUNresetGrid();
  kyr::dun::DUNresetRoutes();
  BTLresetQueue();
  BTLclearEvents();
  // The trace pointer is global, so it is cleared first in case an earlier run in the same process
  // left one set. Trace lines are printed during the frames and therefore come before the box and
  // variable lines.
  btlTrace = nullptr;
  if (o.trace) btlTrace = [](const char* line) { std::printf("%s\n", line); };
  CRPresetCommands();
  CRPresetManagement();
  if (!data.empty()) {
    // The data image goes into bank 2 and its tables are taken from that bank's entry list, so
    // loading has to come first. Once loading has begun, a failure frees the banks before it
    // returns.
    if (!OVLloadPacked(&ovlBankTable[2], data.data(), uint32_t(data.size()), ovlBankTable[0].committed, 1)) {
      GSQfreeBanks();
      return dtFail(refusal(o.data));
    }
    if (!APPtakeTables(GSQbankEntries(2))) {
      GSQfreeBanks();
      return dtFail(o.data + " holds fewer than 17 entries");
    }
  }
  if (!map.empty() && !KMAPWplace(map)) {
    GSQfreeBanks();
    return dtFail(o.map + " is not a block file");
  }
  // The save is copied in after the data tables have been taken and before the pokes, so a poke
  // into a saved block overrides the value from the file.
  if (!save.empty() && !loadBlocks(save)) {
    GSQfreeBanks();
    return dtFail(o.save + " is too short for a slot file of the saved blocks");
  }
  if (!OVLloadPacked(&ovlBankTable[1], image.data(), uint32_t(image.size()), ovlBankTable[0].committed, 1)) {
    GSQfreeBanks();
    return dtFail(refusal(o.image));
  }
  if (!dtGsqPoke(o.extras, &err)) {
    GSQfreeBanks();
    return dtFail(err);
  }
  // The seed is set after all loading, so random numbers drawn during set-up could not shift the
  // sequence the script gets.
  if (o.seeded) mthSeed = o.seed;
  // Boxes shown while loading are dropped here, so they do not turn up among the script's own in
  // the report.
  plat::headless::clearShownBoxes();
  // With an input track the pads are read as the game reads them.
  bool pads = !plat::options().inputFile.empty();
  if (pads && !dtGsqStartInput()) {
    GSQfreeBanks();
    return dtFail("the input does not start");
  }
  ActTask* t = ACTcreate(&GSQrun, 0);
  // The first 32-bit word of bank 1's entry list is the address of entry 0, where the task starts.
  // It can be read only after the image has been loaded into that bank.
  t->ip = SPCread32(GSQbankEntries(1));
  dtGsqRunFrames(o.frames, untilQuit, pads);
  // The input is ended only if it was started, under the same condition as above.
  if (pads) INPterm();
  btlTrace = nullptr;
  for (const plat::ShownBox& b : plat::headless::shownBoxes())
    std::printf("box %s: %s\n", plat::cp932ToUtf8(b.caption).c_str(), plat::cp932ToUtf8(b.text).c_str());
  dtPrintScriptState(gsqVars, GSQ_VARS, GSQ_FLAGS);
  if (o.cameras) printCameras();
  if (o.corps) printCorps();
  // The reports read live engine state, so they have to run before GSQfreeBanks.
  dtGsqReport(o.extras);
  GSQfreeBanks();
  // The test for quitting comes last, so a script that ran out of frames still has its boxes,
  // variables and reports printed before the run fails.
  if (untilQuit && !gsqQuit) return dtFail("the script did not quit within " + std::to_string(o.frames) + " logic frames");
  return 0;
}
