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
#include "kyr4_1/tactics/dunset.h"
#include "tools/disctool.h"
#include "tools/kmapwriter.h"

using namespace kyr::dun;

int dtKmapAutomap(const DtArgs& args);  // dtkmapauto.cpp

namespace {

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
      "disctool kmap automap FILE [--explored all|R,...] [--centre X,Y,Z] [--window X0,X1,Y0,Y1,Z0,Z1]\n"
      "                           [--icons FILE] [--marker X,Y,Z,DIR,FLAGS,ICON]... [--updates N] [--at-once]\n"
      "                           [--png OUT.png [--texture FILE]]\n"
      "    builds the automap model (icons: 512 + 256 bytes of piece and marker icon tables, else icon 0),\n"
      "    runs N fade updates (8; --at-once: update flag -1) about the centre (the start cell unless told)\n"
      "    and prints 'cell X,Y' or 'marker X,Y' with the square's corner and its material; --png draws\n"
      "    it headless (texture slot 39 white unless --texture)\n");
}

// Splits a comma-separated list into numbers of any C base: "5,0x10" gives 5 and 16. A want of 0
// accepts any count but none; otherwise the count must match exactly. The output is cleared first
// and may hold the values read so far when the result is false, so callers use it only on success.
bool numbers(const std::string& s, std::vector<long>& out, size_t want) {
  out.clear();
  const char* p = s.c_str();
  while (*p) {
    char* end = nullptr;
    out.push_back(std::strtol(p, &end, 0));
    if (end == p || (*end && *end != ',')) return false;
    // Steps over a comma, or stays on the terminator, which ends the loop.
    p = *end ? end + 1 : end;
  }
  return want == 0 ? !out.empty() : out.size() == want;
}

// An unreadable file and one that KMAPWplace refuses both give false, which is why callers have
// one message for the two.
bool load(const std::string& path) {
  std::vector<uint8_t> image;
  return dtReadFile(path, image) && KMAPWplace(image) != 0;
}

int build(const DtArgs& a) {
  std::vector<uint8_t> src;
  // The count is tested first, so a[1] is not touched when it is absent; an unreadable SRC gives
  // the same usage line.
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
  // The parser fills global tables, so they are reset first and what is printed comes from this
  // file.
  DUNresetSets();
  DUNparseMapSetText(dunRoomSet, reinterpret_cast<const char*>(data.data()), data.size(), "");
  for (int n = 0; n < kSetPieces; n++)
    if (dunRoomSet.entries[n].name[0]) std::printf("M %d %s\n", n, dunRoomSet.entries[n].name);
  for (int r = 0; r < dunTexRectCount; r++) {
    const TextureRect& t = dunTexRects[r];
    std::printf("T %s %g %g %g %g\n", t.name, double(t.uMin), double(t.vMin), double(t.uMax), double(t.vMax));
  }
  return 0;
}

// Options are read as name and value pairs after the file. A room of -1 marks that --reveal was
// not given, or was given a negative block, and leads to the usage line.
int rooms(const DtArgs& a) {
  std::vector<long> v;
  long room = -1, state = 1, frames = 8;
  // A last option without its value is skipped by the loop and caught by the parity test below:
  // "rooms FILE --reveal" has three arguments, an odd count.
  for (size_t i = 2; i + 1 < a.size(); i += 2) {
    // "--reveal 5" reveals from block 5 with state 1, and "--reveal 5,2" does so with state 2.
    if (a[i] == "--reveal" && numbers(a[i + 1], v, 0) && v.size() <= 2) room = v[0], state = v.size() > 1 ? v[1] : 1;
    else if (a[i] == "--frames" && numbers(a[i + 1], v, 1) && v[0] >= 0) frames = v[0];
    else return dtFail("unknown option " + a[i]);
  }
  if (a.size() < 2 || a.size() % 2 || room < 0) return dtFail("usage: disctool kmap rooms FILE --reveal B[,STATE] [--frames N]");
  if (!load(a[1])) return dtFail("cannot read the block file " + a[1]);
  DUNresetGrid();
  DUNrevealRooms(int(room), int(state));
  for (long f = 1; f <= frames; f++) {
    DUNfadeRooms(nullptr);
    // A room is listed while either of its low two state bits is set or its fade level is not
    // zero, so one that is still fading shows even with those bits clear.
    for (int r = 0; r < kRooms; r++)
      if ((dunRoomState[r] & 3) || kyr::mdl::mdlRoomFade[r])
        std::printf("%ld %d %d %d\n", f, r, dunRoomState[r], kyr::mdl::mdlRoomFade[r]);
  }
  return 0;
}

int path(const DtArgs& a) {
  if (a.size() < 2) return dtFail("usage: disctool kmap path FILE --start X,Y,Z --goal ...");
  if (!load(a[1])) return dtFail("cannot read the block file " + a[1]);
  DUNresetGrid();
  DUNresetRoutes();
  // Allocated before the options are read, because --explored writes its bits straight into this
  // block.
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
    // The conditional on the left of the assignment picks which of the three variables takes the
    // value.
    if ((o == "--mode" || o == "--limit" || o == "--slack") && numbers(w, v, 1)) {
      (o == "--mode" ? mode : o == "--limit" ? limit : slack) = v[0];
    } else if (o == "--explored") {
      // One bit stands for one room, and "all" sets 16 bytes, or 128 bits. In a list, room 10 sets
      // bit 2 (0x04) of byte 1. Numbers outside the room range are passed over, and "none" leaves
      // the block as it was allocated.
      if (w == "all") std::memset(automap, 0xFF, 16);
      else if (w != "none" && numbers(w, v, 0))
        for (long r : v)
          if (r >= 0 && r < kRooms) automap[r >> 3] |= uint8_t(1 << (r & 7));
    } else if (o == "--marker" && numbers(w, v, 8)) {
      // Markers are added in the order given, and the first one refused ends the command before
      // any search.
      if (!DUNaddMarker(int(v[0]), int(v[1]), int(v[2]), int(v[3]), int(v[4]), int(v[5]), int(v[6]), int(v[7])))
        return dtFail("marker " + w + " is refused");
    } else {
      return dtFail("bad option " + o + " " + w);
    }
  }
  // The low four bits of the mode choose the form of the goal: 0 takes X,Y,Z, 1 takes LO,HI and
  // any other kind takes no --goal at all. Mode 0x11, for example, is kind 1 and needs two values.
  int kind = int(mode) & 0x0F;
  size_t goalWant = kind == 0 ? 3 : kind == 1 ? 2 : 0;
  if (start.size() != 3 || goal.size() != goalWant) return dtFail("--start X,Y,Z and a --goal that fits the mode are needed");
  // The search takes three goal numbers whatever the kind, so a shorter goal is filled with zeros:
  // 3,7 is passed as 3,7,0.
  goal.resize(3, 0);
  // The goal comes before the start in this call.
  int n = DUNsearchRoute(int(mode), int(goal[0]), int(goal[1]), int(goal[2]), int(start[0]), int(start[1]),
                         int(start[2]), uint32_t(limit), uint32_t(slack));
  std::printf("routes %d\n", n);
  if (!n) return 0;
  // At least one route was found here, so the first result can be read; the others are counted but
  // not followed.
  std::printf("cost %u\n", dunNodes[dunResults[0]].cost);
  DUNstartRoute(dunResults[0]);
  int x = int(start[0]), y = int(start[1]), z = int(start[2]);
  // The bound ends the walk even if the route neither runs out nor reports its goal.
  for (int guard = 0; guard < 100000; guard++) {
    int r = DUNnextStep();
    if (!r) break;
    // The low four bits of a step are its directions. The block is looked up for the present cell,
    // before DUNstep changes the coordinates.
    int d = r & 0x0F, block = DUNfindCell(nullptr, nullptr, nullptr, x, y, z);
    // Keeps the lowest set direction: 6 becomes 2. The walk moves by this one, while the line
    // printed below names all the directions of the step.
    int bit = d & -d;
    bool moved = DUNstep(block, &x, &y, &z, bit, nullptr);
    std::printf("%s %d,%d,%d%s\n", KMAPWletters(d).c_str(), x, y, z, moved ? "" : " (no step)");
    // Bit 0x80 marks the last step. It is tested after the move and the print, so the goal line
    // follows the cell reached.
    if (r & 0x80) {
      std::printf("goal\n");
      break;
    }
  }
  return 0;
}

}  // namespace

int dtKmap(const DtArgs& args) {
  if (args.empty() || dtWantsHelp(args)) {
    help();
    // Help that was asked for is a success, while a missing command prints the same text but
    // returns 1.
    return args.empty() ? 1 : 0;
  }
  if (args[0] == "build") return build(args);
  if (args[0] == "set") return set(args);
  if (args[0] == "rooms") return rooms(args);
  if (args[0] == "path") return path(args);
  if (args[0] == "automap") return dtKmapAutomap(args);
  return dtFail("unknown kmap command " + args[0]);
}
