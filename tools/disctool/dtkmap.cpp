// disctool kmap: the 3D game's map block files and map sets.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/kyrtactics.h"
#include "engine/spc.h"
#include "kyr4_1/display/mdldraw.h"
#include "kyr4_1/tactics/dun.h"
#include "kyr4_1/tactics/dunpath.h"
#include "kyr4_1/tactics/crp.h"
#include "kyr4_1/tactics/dunexpgoal.h"
#include "kyr4_1/tactics/dunset.h"
#include "kyr4_1/tactics/dunwalk.h"
#include "engine/act.h"
#include "engine/gsq.h"
#include "engine/mth.h"
#include "tools/writers/gsqasm.h"
#include "tools/discs/kyrfake.h"
#include "tools/disctool/disctool.h"
#include "tools/writers/kmapwriter.h"

using namespace kyr::dun;

int dtKmapAutomap(const DtArgs& args);  // dtkmapauto.cpp

namespace {

// The whole text is the printf format itself, so a percent sign added to it has to be doubled.
void help() {
  std::printf(
      "disctool kmap build SRC OUT\n"
      "    writes a block file from text: 'start X Y Z'; 'block OX OY BASE W D [B11]' and D rows of W cells\n"
      "    PIECE/EXITS/HEIGHT (exits from NWSE, '-' none); 'link CX CY DIRS FLAGS TB TX TY' after its block\n"
      "disctool kmap set FILE\n"
      "    parses a map set: 'M N PATH' per bound piece, 'T NAME UMIN VMIN UMAX VMAX' per rectangle\n"
      "disctool kmap rooms FILE --reveal B[,STATE] [--frames N]\n"
      "    reveals from block B (state 1) and prints 'F ROOM STATE LEVEL' for every room not hidden at\n"
      "    level 0 after each fade frame (8 frames unless told)\n"
      "disctool kmap path FILE --start X,Y,Z --goal X,Y,Z|LO,HI [--mode M] [--limit N] [--slack N]\n"
      "                        [--explored all|none|R,R...] [--marker X,Y,Z,FLAGS,KIND,TX,TY,TZ]...\n"
      "    searches a route ('routes N'), then for the first: 'cost C' and one line per step (directions\n"
      "    and the cell reached), 'goal' after the last\n"
      "disctool kmap walk FILE --start X,Y,Z [--policy P] [--marker X,Y,Z,FLAGS,KIND,TX,TY,TZ]...\n"
      "                        [--explored all|none|R,R...] [--frames N] [--seed S]\n"
      "    puts an idle current walker on the start cell with the automatic walk on and runs N logic\n"
      "    frames (64 unless told), each the automatic step while the walker stands, then the run lists;\n"
      "    prints each requested step as 'F S K DIR X,Y,Z' (frame, goal state, goal class, directions,\n"
      "    the cell it leads to) and 'none' when no route is found\n"
      "disctool kmap automap FILE [--explored all|R,...] [--centre X,Y,Z] [--window X0,X1,Y0,Y1,Z0,Z1]\n"
      "                           [--icons FILE] [--marker X,Y,Z,DIR,FLAGS,ICON]... [--updates N] [--at-once]\n"
      "                           [--png OUT.png [--texture FILE]]\n"
      "    builds the automap model (icons: 512 + 256 bytes of piece and marker icon tables, else icon 0),\n"
      "    runs N fade updates (8; --at-once: update flag -1) about the centre (the start cell unless told)\n"
      "    and prints 'cell X,Y' or 'marker X,Y' with the square's corner and its material; --png draws\n"
      "    it headless (texture slot 39 white unless --texture)\n");
}

// Base 0 lets strtol take decimal, 0x hexadecimal and leading-zero octal, each with a sign. A want
// of 0 means one number or more. An empty string fails for either kind of want, since nothing was
// pushed. On failure out may hold the numbers read so far, so callers use it only after true.
bool numbers(const std::string& s, std::vector<long>& out, size_t want) {
  out.clear();
  const char* p = s.c_str();
  while (*p) {
    char* end = nullptr;
    out.push_back(std::strtol(p, &end, 0));
    // No progress means there was no digit, as in the middle of '1,,2'. Anything but a comma or
    // the end after a number, as in '3x', is refused too.
    if (end == p || (*end && *end != ',')) return false;
    p = *end ? end + 1 : end;
  }
  return want == 0 ? !out.empty() : out.size() == want;
}

// One false covers both an unreadable file and an image KMAPWplace does not take; the callers give
// a single message for the two.
bool load(const std::string& path) {
  std::vector<uint8_t> image;
  return dtReadFile(path, image) && KMAPWplace(image) != 0;
}

// --explored all|none|R,R... into the explored-room bits and --marker
// X,Y,Z,FLAGS,KIND,TX,TY,TZ onto the grid: 1 taken, 0 not one of them, -1 a refused marker.
int gridOption(const std::string& o, const std::string& w, uint8_t* automap) {
  std::vector<long> v;
  if (o == "--explored") {
    // The bits are only ever added: 'none' leaves alone what an earlier --explored set. Room r is
    // bit r & 7 of byte r >> 3, so room 10 is bit 2 (0x04) of byte 1. Numbers outside 0 to kRooms
    // - 1 are skipped.
    if (w == "all") std::memset(automap, 0xFF, 16);
    else if (w != "none" && numbers(w, v, 0))
      for (long r : v)
        if (r >= 0 && r < kRooms) automap[r >> 3] |= uint8_t(1 << (r & 7));
    return 1;
  }
  // A marker without exactly eight numbers returns 0 and is reported as a bad option, while -1
  // means the numbers were read but DUNaddMarker turned them down.
  if (o != "--marker" || !numbers(w, v, 8)) return 0;
  return DUNaddMarker(int(v[0]), int(v[1]), int(v[2]), int(v[3]), int(v[4]), int(v[5]), int(v[6]), int(v[7])) ? 1 : -1;
}

// The command word is a[0], so SRC and OUT are a[1] and a[2]. OUT is written only after the whole
// text has parsed; a bad source leaves an existing OUT as it was.
int build(const DtArgs& a) {
  std::vector<uint8_t> src;
  if (a.size() != 3 || !dtReadFile(a[1], src)) return dtFail("usage: disctool kmap build SRC OUT");
  KMapWFile file;
  std::string err;
  if (!KMAPWparse(std::string(src.begin(), src.end()), file, &err)) return dtFail(a[1] + ": " + err);
  if (!dtWriteFile(a[2], KMAPWbuild(file))) return dtFail("cannot write " + a[2]);
  return 0;
}

int set(const DtArgs& a) {
  std::vector<uint8_t> data;
  if (a.size() != 2 || !dtReadFile(a[1], data)) return dtFail("usage: disctool kmap set FILE");
  // The reset comes before the parse because the text fills dunRoomSet and the rectangle table,
  // both global, and the loops below print whatever they hold.
  DUNresetSets();
  DUNparseMapSetText(dunRoomSet, reinterpret_cast<const char*>(data.data()), data.size(), "");
  // A piece with an empty name has no file bound to it and gets no line.
  for (int n = 0; n < kSetPieces; n++)
    if (dunRoomSet.entries[n].name[0]) std::printf("M %d %s\n", n, dunRoomSet.entries[n].name);
  for (int r = 0; r < dunTexRectCount; r++) {
    const TextureRect& t = dunTexRects[r];
    std::printf("T %s %g %g %g %g\n", t.name, double(t.uMin), double(t.vMin), double(t.uMax), double(t.vMax));
  }
  return 0;
}

int rooms(const DtArgs& a) {
  std::vector<long> v;
  long room = -1, state = 1, frames = 8;
  // Options are walked in pairs from index 2. A last word without a value is not looked at here;
  // the even-count test after the loop catches it, as command, FILE and whole pairs always make an
  // even number.
  for (size_t i = 2; i + 1 < a.size(); i += 2) {
    if (a[i] == "--reveal" && numbers(a[i + 1], v, 0) && v.size() <= 2) room = v[0], state = v.size() > 1 ? v[1] : 1;
    else if (a[i] == "--frames" && numbers(a[i + 1], v, 1) && v[0] >= 0) frames = v[0];
    else return dtFail("unknown option " + a[i]);
  }
  if (a.size() < 2 || a.size() % 2 || room < 0) return dtFail("usage: disctool kmap rooms FILE --reveal B[,STATE] [--frames N]");
  if (!load(a[1])) return dtFail("cannot read the block file " + a[1]);
  DUNresetGrid();
  DUNrevealRooms(int(room), int(state));
  // The fade runs before the print, so frame 1 already shows the first change. The state test
  // looks at the low two bits only, because the higher ones change while fading: states 9 and 17
  // both have low bits of 1.
  for (long f = 1; f <= frames; f++) {
    DUNfadeRooms(nullptr);
    for (int r = 0; r < kRooms; r++)
      if ((dunRoomState[r] & 3) || kyr::mdl::mdlRoomFade[r])
        std::printf("%ld %d %d %d\n", f, r, dunRoomState[r], kyr::mdl::mdlRoomFade[r]);
  }
  return 0;
}

int path(const DtArgs& a) {
  if (a.size() < 2) return dtFail("usage: disctool kmap path FILE --start X,Y,Z --goal ...");
  if (!load(a[1])) return dtFail("cannot read the block file " + a[1]);
  // The grid, the routes and the explored-room block are made ready before the options are read,
  // because gridOption writes rooms and markers straight into them as it meets them.
  DUNresetGrid();
  DUNresetRoutes();
  kyr::tacSaveBlocks.automap = SPCalloc(kyr::TAC_AUTOMAP_SIZE, "automap");
  uint8_t* automap = SPCptr(kyr::tacSaveBlocks.automap, kyr::TAC_AUTOMAP_SIZE);
  std::vector<long> start, goal, v;
  long mode = 0, limit = 0xFFFF, slack = 1;
  for (size_t i = 2; i < a.size(); i += 2) {
    if (i + 1 >= a.size()) return dtFail(a[i] + " needs a value");
    const std::string& o = a[i];
    const std::string& w = a[i + 1];
    if (o == "--start" && numbers(w, start, 3)) continue;
    if (o == "--goal" && numbers(w, goal, 0)) continue;
    // The three single-number options share one parse, and the nested choice picks the variable to
    // assign.
    if ((o == "--mode" || o == "--limit" || o == "--slack") && numbers(w, v, 1)) {
      (o == "--mode" ? mode : o == "--limit" ? limit : slack) = v[0];
    } else if (int g = gridOption(o, w, automap); g <= 0) {
      return dtFail(g < 0 ? "marker " + w + " is refused" : "bad option " + o + " " + w);
    }
  }
  // The low four bits of the mode decide the form of the goal: 0 takes a cell X,Y,Z, 1 takes a
  // pair LO,HI, and the others take no --goal at all. Mode 0x11 therefore wants two numbers. The
  // search still gets the full mode.
  int kind = int(mode) & 0x0F;
  size_t goalWant = kind == 0 ? 3 : kind == 1 ? 2 : 0;
  if (start.size() != 3 || goal.size() != goalWant) return dtFail("--start X,Y,Z and a --goal that fits the mode are needed");
  // Pads the goal with zeros so that three values can be passed whatever the kind.
  goal.resize(3, 0);
  int n = DUNsearchRoute(int(mode), int(goal[0]), int(goal[1]), int(goal[2]), int(start[0]), int(start[1]),
                         int(start[2]), uint32_t(limit), uint32_t(slack));
  std::printf("routes %d\n", n);
  // Finding no route is a valid answer, so the exit code stays 0.
  if (!n) return 0;
  std::printf("cost %u\n", dunNodes[dunResults[0]].cost);
  // Makes the first result the current route; the DUNnextStep calls below then hand out its steps
  // one at a time.
  DUNstartRoute(dunResults[0]);
  int x = int(start[0]), y = int(start[1]), z = int(start[2]);
  // The bound ends the loop should a route give neither a 0 nor a goal mark.
  for (int guard = 0; guard < 100000; guard++) {
    // A step of 0 ends the route. Otherwise the low four bits are the directions and 0x80 marks
    // the goal.
    int r = DUNnextStep();
    if (!r) break;
    // The block is looked up anew for each step, since the last one may have crossed a link into
    // another block.
    int d = r & 0x0F, block = DUNfindCell(nullptr, nullptr, nullptr, x, y, z);
    // Keeps the lowest set bit, because DUNstep is given one direction: 6 (binary 0110) becomes 2.
    // The printed letters still show all of d.
    int bit = d & -d;
    // DUNstep changes x, y and z in place, so each step starts from the cell the previous one
    // reached.
    bool moved = DUNstep(block, &x, &y, &z, bit, nullptr);
    std::printf("%s %d,%d,%d%s\n", KMAPWletters(d).c_str(), x, y, z, moved ? "" : " (no step)");
    // The mark is tested after printing, so the marked step has its own line before 'goal'.
    if (r & 0x80) {
      std::printf("goal\n");
      break;
    }
  }
  return 0;
}

// The walker of kmap walk: scripts that only wait a frame, at every entry.
bool idleWalker(int x, int y, int z) {
  GsqAsm a;
  for (int k = 0; k < 16; k++) a.entry("idle");
  a.label("idle").op(0x10, 11).jump(0x10, 17, "idle");
  // The scripts are assembled twice: once at address 0 to learn the size, then at the address the
  // allocation returned. The second image is copied into space measured by the first, so its size
  // must not depend on the address.
  uint32_t size = uint32_t(a.image(GsqAsm::FSQ, 0, 0).size());
  uint32_t base = SPCalloc(size, "walker scripts");
  uint8_t* mem = base ? SPCptr(base, size) : nullptr;
  // Each stage is tried only if the one before worked, so a failed allocation creates no task and
  // leaves the walker record untouched.
  ActTask* t = mem ? ACTcreate(&DUNwalkerTask, kWalkerList) : nullptr;
  if (!t) return false;
  std::vector<uint8_t> img = a.image(GsqAsm::FSQ, 0, base);
  std::memcpy(mem, img.data(), img.size());
  Walker& w = dunWalkers[0];
  // Clears the record first; the fields below are set after it or they would be wiped.
  w = Walker{};
  w.task = t;
  w.serial = ACTserial(t);
  w.definition = base + 16;
  // Current and next cell start out equal, both on the start cell.
  w.cell[0] = w.next[0] = x, w.cell[1] = w.next[1] = y, w.cell[2] = w.next[2] = z;
  w.facing = DIR_S;
  w.lastLow = -1;
  dunCurrentWalkerNo = 0;
  return true;
}

// The cell a request leads to: the first of its directions, in the walker's order, that
// can be stepped.
std::string leadsTo(int dirs) {
  const Walker* w = DUNcurrentWalker();
  for (int d : {DIR_N, DIR_W, DIR_S, DIR_E}) {
    // The coordinates are copied afresh for each direction because DUNstep writes to them; the
    // walker's own cell is not changed by the test.
    int x = w->cell[0], y = w->cell[1], z = w->cell[2];
    int block = DUNfindCell(nullptr, nullptr, nullptr, x, y, z);
    if ((dirs & d) && DUNstep(block, &x, &y, &z, d, nullptr))
      return std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(z);
  }
  // A dash stands for a request in which no direction can be stepped.
  return "-";
}

int walk(const DtArgs& a) {
  const char* usage = "usage: disctool kmap walk FILE --start X,Y,Z [--policy P] [--marker ...] [--explored ...] "
                      "[--frames N] [--seed S]";
  // With the count known to be even, the option loop below can read a[i + 1] without a test of its
  // own.
  if (a.size() < 2 || a.size() % 2) return dtFail(usage);
  std::vector<uint8_t> image;
  if (!dtReadFile(a[1], image)) return dtFail("cannot read the block file " + a[1]);
  // The run is set up before the map is placed. Unlike path, this command allocates no
  // explored-room block and uses the one already in tacSaveBlocks once the set-up is done.
  if (!kyrFakeStartRun() || !kyr::tac::CRPmapRecords()) return dtFail("the script space cannot be set up");
  if (!KMAPWplace(image)) return dtFail(a[1] + " is not a block file");
  DUNresetGrid();
  DUNresetRoutes();
  DUNresetWalkers();
  DUNresetAutoWalk();
  uint8_t* automap = SPCptr(kyr::tacSaveBlocks.automap, kyr::TAC_AUTOMAP_SIZE);
  std::vector<long> start, v;
  long policy = 50, frames = 64;
  for (size_t i = 2; i < a.size(); i += 2) {
    const std::string& o = a[i];
    const std::string& w = a[i + 1];
    if (o == "--start" && numbers(w, start, 3)) continue;
    if (o == "--policy" && numbers(w, v, 1)) {
      policy = v[0];
    } else if (o == "--frames" && numbers(w, v, 1) && v[0] >= 0) {
      frames = v[0];
    } else if (o == "--seed" && numbers(w, v, 1)) {
      // A fixed seed makes the random draws, and so the printed steps, repeatable from run to run.
      mthSeed = uint32_t(v[0]);
    } else if (int g = gridOption(o, w, automap); g <= 0) {
      return dtFail(g < 0 ? "marker " + w + " is refused" : "bad option " + o + " " + w);
    }
  }
  if (start.size() != 3) return dtFail(usage);
  // DUNfindCell gives 0 where the grid has no cell, which stops a walker from being placed off the
  // map.
  if (!DUNfindCell(nullptr, nullptr, nullptr, int(start[0]), int(start[1]), int(start[2])))
    return dtFail("no cell at the start");
  // The policy is held to the range of a signed byte before the cast, so 300 becomes 127 instead
  // of wrapping to 44.
  if (kyr::tac::Squad* q = kyr::tac::CRPsquad(0)) q->policy = int8_t(policy < -128 ? -128 : policy > 127 ? 127 : policy);
  if (!idleWalker(int(start[0]), int(start[1]), int(start[2]))) return dtFail("the walker cannot be made");
  dunAutoWalk = 1;
  for (long f = 1; f <= frames; f++) {
    const Walker* w = DUNcurrentWalker();
    // The step is asked for before the run lists move anything, so leadsTo still sees the cell the
    // walker leaves. Results other than a step or a missing route print nothing.
    if (w && DUNwalkerStanding(w)) {
      int dirs = 0;
      AutoStepResult r = DUNautoStep(&dirs);
      if (r == AUTO_STEPPED)
        std::printf("%ld %d %d %s %s\n", f, dunGoalState, dunGoalClass, KMAPWletters(dirs).c_str(), leadsTo(dirs).c_str());
      else if (r == AUTO_NO_ROUTE)
        std::printf("none\n");
    }
    ACTexecAll();
    GSQrunEvents();
  }
  GSQfreeBanks();
  return 0;
}

}  // namespace

// Each handler gets the whole list with its own name at index 0. Help exits with 0 when asked for
// and 1 when no command was given.
int dtKmap(const DtArgs& args) {
  if (args.empty() || dtWantsHelp(args)) {
    help();
    return args.empty() ? 1 : 0;
  }
  if (args[0] == "build") return build(args);
  if (args[0] == "set") return set(args);
  if (args[0] == "rooms") return rooms(args);
  if (args[0] == "path") return path(args);
  if (args[0] == "walk") return walk(args);
  if (args[0] == "automap") return dtKmapAutomap(args);
  return dtFail("unknown kmap command " + args[0]);
}
