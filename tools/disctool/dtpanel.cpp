// disctool panel: draws one of the 3D game's information panels headless, as the
// panel command will, and prints every drawing call, the cell and the list windows.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <array>

#include "engine/gsq.h"
#include "engine/kyrtactics.h"
#include "engine/svd.h"
#include "kyr4_1/display/dgl.h"
#include "kyr4_1/display/dglload.h"
#include "kyr4_1/display/msq.h"
#include "kyr4_1/tactics/app.h"
#include "kyr4_1/tactics/appframe.h"
#include "kyr4_1/tactics/crp.h"
#include "kyr4_1/tactics/crpmgmt.h"
#include "kyr4_1/tactics/pnl.h"
#include "kyr4_1/tactics/wnd.h"
#include "platform/display.h"
#include "platform/drives.h"
#include "platform/files.h"
#include "platform/lebytes.h"
#include "platform/png.h"
#include "platform/text.h"
#include "tools/discs/kyrdisc.h"
#include "tools/discs/kyrfake.h"
#include "tools/discs/tacdump.h"
#include "tools/disctool/disctool.h"
#include "tools/disctool/dtgsqrun.h"
#include "tools/writers/tacwriter.h"

using namespace kyr;
using namespace kyr::tac;

namespace {

const char kUsage[] =
    "usage: disctool panel draw ID [--data IMAGE] [--poke BLOCK:OFFSET:WIDTH=VALUE] [--state N=V]...\n"
    "                              [--list CURSOR,SCROLL[,PAGE]] [--query] [--png OUT.png\n"
    "                              [--surface N=FILE]...] [--slot N=YYYY-MM-DDTHH:MM:SS]...\n"
    "  Draws panel ID of the corps management headless: without a data image every table is\n"
    "  empty; --state sets value N of the panel's state record, --list the list record's cursor\n"
    "  y, scroll y and page y (8 unless given); the list and arrow windows that values 18-23\n"
    "  name are made for the draw. Prints one line a drawing call (print, number, cel, bar),\n"
    "  then the cell and each list window's flags and rows; --query runs the panel's query\n"
    "  afterwards. --png writes the panel's text cell, with the fonts of the game's folder\n"
    "  on the disc that disctool's --disc DIR mounts and BMP pictures loaded into surfaces.\n"
    "  The run saves into a folder of its own, C:\\disctool\\savedata, empty at the start:\n"
    "  --slot N=STAMP writes save slot N (1-8) there with that time stamp before the draw.\n";

// What the command line asks for, checked by parse before drawPanel changes any game state.
struct Options {
  int id = -1;
  std::string data, png;
  std::vector<std::pair<int, int>> states;
  std::vector<std::pair<int, std::string>> surfaces;
  // Cursor y, scroll y and page y; the page keeps its 8 when only two numbers are given.
  int list[3] = {0, 0, 8};
  bool hasList = false, query = false;
  std::vector<std::pair<int, std::array<int, 6>>> slots;
  GsqRunExtras extras;
};

// Takes decimal, 0x hex and leading-zero octal, and refuses empty text and trailing characters.
// out is written only on success.
bool integer(const std::string& s, long lo, long hi, long* out) {
  char* end = nullptr;
  long v = std::strtol(s.c_str(), &end, 0);
  if (s.empty() || *end || v < lo || v > hi) return false;
  *out = v;
  return true;
}

// Each failure sets err and returns false through the comma operator. Values are checked for form
// and range here; whether files exist shows only in drawPanel.
bool parse(const DtArgs& args, Options& o, std::string& err) {
  long v;
  if (args.size() < 2 || args[0] != "draw") return err = kUsage, false;
  if (!integer(args[1], 0, 0x7FFF, &v)) return err = "ID is a panel id 0-32767", false;
  o.id = int(v);
  for (size_t i = 2; i < args.size(); i++) {
    const std::string& a = args[i];
    bool more = i + 1 < args.size();
    // The shared run options are tried first, and i moves past their values. False with an empty
    // err means that the option is not one of them and is looked up below.
    if (dtGsqRunOption(args, &i, &o.extras, &err)) continue;
    if (!err.empty()) return false;
    if (a == "--data" && more) {
      o.data = args[++i];
    } else if (a == "--png" && more) {
      o.png = args[++i];
    } else if ((a == "--state" || a == "--surface") && more) {
      std::string s = args[++i];
      size_t eq = s.find('=');
      long n;
      // A state number is one of the 24 values of the record, 0 to 23; a surface number goes up to
      // 255.
      if (eq == std::string::npos || !integer(s.substr(0, eq), 0, a == "--state" ? 23 : 255, &n))
        return err = a + " takes N=VALUE, not " + s, false;
      if (a == "--surface") {
        o.surfaces.push_back({int(n), s.substr(eq + 1)});
      } else {
        // The range covers both readings of 16 bits, so -1 and 65535 are both accepted.
        if (!integer(s.substr(eq + 1), -32768, 65535, &v)) return err = "a state value is 16 bits, not " + s, false;
        o.states.push_back({int(n), int(v)});
      }
    } else if (a == "--list" && more) {
      std::string s = args[++i];
      int k = 0;
      // Each turn takes the text up to the next comma. "3,1" stores 3 and 1 and leaves at the
      // missing comma with k at 2; "3" alone leaves k at 1 and is refused below.
      for (size_t p = 0; k < 3;) {
        size_t c = s.find(',', p);
        if (!integer(s.substr(p, c == std::string::npos ? std::string::npos : c - p), -32768, 32767, &v))
          return err = "--list takes CURSOR,SCROLL[,PAGE], not " + s, false;
        o.list[k++] = int(v);
        if (c == std::string::npos) break;
        p = c + 1;
      }
      if (k < 2) return err = "--list takes CURSOR,SCROLL[,PAGE], not " + s, false;
      o.hasList = true;
    } else if (a == "--slot" && more) {
      std::string s = args[++i];
      std::array<int, 6> t{};
      int n = 0, used = 0;
      // %n does not count as a conversion, so a full match returns 7. Comparing used with the
      // length refuses anything after the seconds.
      if (std::sscanf(s.c_str(), "%d=%4d-%2d-%2dT%2d:%2d:%2d%n", &n, &t[0], &t[1], &t[2], &t[3], &t[4], &t[5], &used) != 7 ||
          size_t(used) != s.size() || n < 1 || n > 8 || t[1] < 1 || t[1] > 12 || t[2] < 1 || t[2] > 31 || t[3] > 23 ||
          t[4] > 59 || t[5] > 59 || t[0] < 0 || t[3] < 0 || t[4] < 0 || t[5] < 0)
        return err = "--slot takes N=YYYY-MM-DDTHH:MM:SS with N 1-8, not " + s, false;
      o.slots.push_back({n, t});
    } else if (a == "--query") {
      o.query = true;
    } else {
      return err = "unknown option " + a, false;
    }
  }
  return true;
}

const char kSaveFolder[] = "C:\\disctool\\savedata";

// The slot files of the run's save folder (every slot number that has a file of its own).
void clearSlots() {
  // An empty path means that the number has no slot file.
  for (int n = 0; n < 16; n++) {
    std::string path = SVDslotPath(n);
    if (!path.empty()) plat::deleteFile(path);
  }
}

// The cell is told once, after the calls.
void printCall(const PnlCall& c) {
  if (c.kind != PNL_CELL) std::printf("%s\n", plat::cp932ToUtf8(PNLdescribe(c)).c_str());
}

// Copies the cell's rectangle out of the text layer into a PNG. False means that the layer has no
// surface or the file could not be written.
bool writeCell(const std::string& path, int cell) {
  dgl::SurfaceSlot* s = msqText.layerSlot;
  if (!s || !s->surface) return false;
  plat::DDSurface& l = *s->surface;
  int x0 = textCellTable[cell][0], y0 = textCellTable[cell][1], w = textCellTable[cell][2],
      h = textCellTable[cell][3];
  std::vector<uint8_t> rgb;
  for (int y = y0; y < y0 + h; y++)
    for (int x = x0; x < x0 + w; x++) {
      // A pixel is 16 bits, hence x * 2. The surface's own format says where its channels lie, so
      // the copy does not depend on one layout.
      uint32_t p = LEget16(l.row(y) + x * 2);
      rgb.push_back(plat::ddChannel8(p, l.format.red));
      rgb.push_back(plat::ddChannel8(p, l.format.green));
      rgb.push_back(plat::ddChannel8(p, l.format.blue));
    }
  return plat::writePngRgb(path, w, h, rgb.data());
}

// Brings the game's state up in order, draws the panel once with the call log on, reports, and
// takes the state down again. Tables come first, then display and surfaces, save slots, windows,
// state values and pokes; each step relies on those before it.
int drawPanel(const Options& o) {
  std::string err;
  std::vector<uint8_t> data;
  if (!o.data.empty()) {
    if (!dtReadFile(o.data, data)) return dtFail("cannot read " + o.data);
    if (!TACloadImage(data, &err)) return dtFail(o.data + ": " + err);
  } else if (!kyrFakeStartRun()) {
    return dtFail("the overlay banks cannot be committed");
  }
  // The options as the start-up leaves them, so that pokes and panels find them.
  APPstartOptions();
  // The fonts come as the start-up takes them: from the game's folder of the disc
  // (disctool's --disc), through its archives.
  for (const plat::Drive& d : plat::drives())
    if (d.type == plat::DriveType::CdRom) {
      std::string root = std::string(1, d.letter) + ":\\";
      // Only the first CD drive is tried, in its Kyr4_1 folder and then at its root. If neither
      // can be entered, no archives are opened and the run goes on.
      if (plat::setCurrentDir(root + "Kyr4_1") || plat::setCurrentDir(root)) APPopenArchives();
      break;
    }
  if (!dtGsqStartDisplay()) return dtFail("the display does not start");
  for (const auto& [n, file] : o.surfaces) {
    std::vector<uint8_t> bmp;
    if (!dtReadFile(file, bmp)) return dtFail("cannot read " + file);
    if (!dgl::DGLloadBitmap(n, bmp.data(), uint32_t(bmp.size()), 0)) return dtFail(file + " is not a BMP the loader takes");
  }
  // The run's own save folder holds the slots given and no others.
  std::strcpy(appSaveFolder, kSaveFolder);
  // Slot files left by an earlier run would otherwise show up in the panel.
  clearSlots();
  for (const auto& [n, stamp] : o.slots)
    if (!KYRwriteSaveStamp(n, stamp.data(), &err)) {
      GSQfreeBanks();
      return dtFail(err);
    }
  CRPresetManagement();
  WNDinit();
  WNDinitStates();
  WNDclearLists(-1, -1);
  // The values go in after the window states are set up, and the pokes after the values, so that a
  // poke has the last word.
  for (const auto& [n, v] : o.states) WNDsetStateValue(o.id, n, v);
  if (!dtGsqPoke(o.extras, &err)) {
    GSQfreeBanks();
    return dtFail(err);
  }
  // The task does nothing itself: it owns the windows made below and receives the cell that the
  // panel draws into.
  ActTask* task = ACTcreate(&ACTnop, 0);
  int v[24];
  // Read back from the record and not from the options, so values that were not given on the
  // command line count too.
  for (int n = 0; n < 24; n++) v[n] = WNDgetStateValue(o.id, n);
  // The list and arrow windows the values name.
  int made[3] = {-1, -1, -1};
  for (int k = 0; k < 3; k++) {
    // The pairs are 18/19, 20/21 and 22/23. A pair of zeros names no window, and a window that
    // already exists is not made twice, so it is also reported only once.
    int kind = v[18 + 2 * k], sub = v[19 + 2 * k];
    if (!kind && !sub) continue;
    if (WNDfindPattern(kind, sub)) continue;
    WndWindow* w = WNDalloc();
    w->kind = int16_t(kind), w->sub = int16_t(sub), w->cols = 1, w->rows = 8;
    WNDsetOwner(w, task);
    made[k] = w->id;
  }
  if (o.hasList) {
    // The list record belongs to the first pair, values 18 and 19. Index 1 of each entry is the y
    // part.
    WndList* l = WNDgetList(v[18], v[19]);
    if (l) {
      l->pairs[WND_CURSOR][1] = int16_t(o.list[0]);
      l->pairs[WND_SCROLL][1] = int16_t(o.list[1]);
      l->pairs[WND_PAGE][1] = int16_t(o.list[2]);
    }
  }
  // The log is on for the draw alone, so neither the set-up above nor the query below adds lines.
  PNLsetLog(printCall);
  PNLdraw(o.id, task);
  PNLsetLog(nullptr);
  // The upper half of cel is the layer and the lower half the cell number, so the number counts
  // only if the layer is the text layer.
  if ((task->cel >> 16) == uint32_t(kTextLayer)) std::printf("cell %u\n", task->cel & 0xFFFF);
  for (int id : made)
    if (WndWindow* w = id >= 0 ? WNDfind(id) : nullptr)
      std::printf("window %d,%d flags %04X rows %d\n", w->kind, w->sub, w->flags, w->rows);
  if (o.query) std::printf("query %d\n", PNLquery(o.id, task));
  int rc = 0;
  if (!o.png.empty() && (task->cel >> 16) == uint32_t(kTextLayer) && !writeCell(o.png, int(task->cel & 0xFFFF)))
    rc = dtFail("cannot write " + o.png);
  msq::MSQresetSlots();
  clearSlots();
  // The slot files go first, then the inner folder, then the outer one, so that each folder is
  // empty when it is removed.
  plat::removeFolder(kSaveFolder);
  plat::removeFolder("C:\\disctool");
  appSaveFolder[0] = 0;
  GSQfreeBanks();
  return rc;
}

}  // namespace

int dtPanel(const DtArgs& args) {
  // Without arguments the usage is an error, on stderr with code 1; asked for, it goes to stdout
  // with code 0.
  if (args.empty() || args[0] == "--help") {
    std::fputs(kUsage, args.empty() ? stderr : stdout);
    return args.empty() ? 1 : 0;
  }
  Options o;
  std::string err;
  if (!parse(args, o, err)) return dtFail(err);
  return drawPanel(o);
}
