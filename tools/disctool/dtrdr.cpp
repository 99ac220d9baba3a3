// disctool rdr frame: one frame of the 3D game's 3D pass from a scene file of render
// records, drawn headless over a black back buffer and written as a PNG.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "engine/act.h"
#include "engine/bld.h"
#include "engine/spc.h"
#include "kyr4_1/display/dgl.h"
#include "kyr4_1/display/rdr.h"
#include "kyr4_1/display/rdrpass.h"
#include "kyr4_1/display/scn.h"
#include "kyr4_1/display/tex.h"
#include "platform/png.h"
#include "tools/disctool/disctool.h"

namespace {

using namespace kyr::rdr;

// Printed for help and for wrong usage alike. The words it lists are matched by hand in sceneLine,
// fields, taskLine and frame, so a change there has to be repeated here.
constexpr const char* kUsage =
    "usage: disctool rdr frame SCENE OUT.png [--log] [--layout 565|555] [--alpha-mode 0|1|2]\n"
    "                          [--transparency 0|1] [--linear 0|1] [--system FILE]\n"
    "  starts the 3D game's display headless with those settings (without --system the\n"
    "  system-texture switch is off; with it FILE is the system texture), submits the\n"
    "  scene's records in order, draws one frame over a black back buffer and writes it.\n"
    "  --log prints the projection's 16 elements, then every draw call in order.\n"
    "scene lines (numbers decimal or 0x hexadecimal; '#' begins a comment):\n"
    "  viewport L T R B          the viewport as fractions of the screen\n"
    "  fov V                     the field-of-view value\n"
    "  view EX EY EZ AX AY AZ    the eye and the camera's angles in radians\n"
    "  texture SLOT FILE         a BMP (plain or CNX-packed) into a texture slot\n"
    "  cel SLOT X Y W H [HX HY]  appends a texel cel (with its hotspot) to the slot's cel table\n"
    "  uv SLOT U V DU DV         appends a coordinate cel to the slot's cel table\n"
    "  corners SLOT U0 V0 .. U3 V3  appends the four corners to the slot's coordinate table\n"
    "  record kind=K flags=0x.. cel=C tex=S off=X,Y pos=X,Y,Z size=X,Y,Z rot=X,Y,Z\n"
    "         col=AARRGGBB,.. (four) data=F,.. (kind data floats from +72)\n"
    "  node type=T pos=X,Y,Z hw=W flags=0x.. col=..  a ribbon node after a kind-16 record\n"
    "                            (the head's own node type is its off=T,0)\n"
    "  task tflags=0x.. list=L angles=A,B,C draw=NAME  and the record fields above\n"
    "                            a task (list 0 unless list=) with those task flags,\n"
    "                            Angle16 angles and its display part: pos and size as\n"
    "                            16.16 values, or floats with task flag 1; draw= one of\n"
    "                            kind18 (makes its task a kind-18 object), delete-next,\n"
    "                            delete-self. Tasks go through the scene pass after the\n"
    "                            records; --log also prints each record the pass submits.\n";

// Room for one table, 65536 bytes: 8192 cels of 8 bytes, or 2048 sets of corners at 32 bytes each.
constexpr uint32_t kTableBytes = 0x10000;
constexpr int kSceneNodes = 4096;

// An append-only table in script memory. A base of 0 means not allocated yet, and used is the byte
// offset of the next entry.
struct Table {
  uint32_t base = 0, used = 0;
  int entrySize = 0;  // of the cel table: 8, 12 or 16
};

// What has to be remembered from one scene line to the next. The two maps are keyed by texture
// slot; looking up a slot that had no table line creates an empty Table with base 0.
struct Scene {
  std::string folder;
  uint32_t nodes = 0;  // script block of the scene's ribbon nodes
  int nodeCount = 0;
  RenderRecord* last = nullptr;  // where a node line chains on
  std::map<int, Table> cels, coords;
  int tasks = 0;
};

// The whole word has to be consumed, so "12x" fails, and so does a bare "0x", which strtod reads
// as 0 and stops at the x. A double holds every 32-bit value exactly, so colours such as
// 0xFFFF0000 come through unchanged.
bool number(const std::string& w, double* out) {
  if (w.empty()) return false;
  char* end = nullptr;
  if (w.size() > 2 && w[0] == '0' && (w[1] == 'x' || w[1] == 'X'))
    *out = double(std::strtoull(w.c_str() + 2, &end, 16));
  else
    *out = std::strtod(w.c_str(), &end);
  return *end == 0;
}
// An empty piece between commas is refused, but an empty list succeeds with no values, so callers
// have to check the count themselves.
bool numbers(const std::string& list, std::vector<double>& out) {
  out.clear();
  std::stringstream ss(list);
  std::string w;
  while (std::getline(ss, w, ',')) {
    double v;
    if (!number(w, &v)) return false;
    out.push_back(v);
  }
  return true;
}
// The range is checked before the conversion to int. Comparing with floor refuses fractions such
// as 1.5, and also "nan", which is unequal to itself.
bool slotOf(const std::string& w, int* slot) {
  double v;
  if (!number(w, &v) || v < 0 || v >= kyr::tex::kSlots || v != std::floor(v)) return false;
  *slot = int(v);
  return true;
}

// Allocates the table on first use and returns null when there is no memory or the entry does not
// fit, leaving used as it was. The base never moves afterwards, so an address already stored in a
// texture slot stays good while entries are added.
uint8_t* tableEntry(Table& t, uint32_t size, const char* name) {
  if (!t.base) t.base = SPCalloc(kTableBytes, name);
  if (!t.base || t.used + size > kTableBytes) return nullptr;
  uint8_t* p = SPCptr(t.base + t.used, size);
  t.used += size;
  return p;
}
void put16(uint8_t* p, double v) {
  int16_t i = int16_t(v);
  std::memcpy(p, &i, 2);
}
void putF(uint8_t* p, double v) {
  float f = float(v);
  std::memcpy(p, &f, 4);
}

bool tableLine(Scene& s, const std::string& op, const std::vector<double>& v, int slot, std::string& err) {
  size_t n = v.size();
  if (op == "corners") {
    // The comma form used for errors stores the message in err and then returns false.
    if (n != 8) return err = "corners takes a slot and 8 numbers", false;
    Table& t = s.coords[slot];
    uint8_t* p = tableEntry(t, 32, "coords");
    if (!p) return err = "coordinate table full", false;
    for (size_t i = 0; i < 8; i++) putF(p + 4 * i, v[i]);
    // Stored again after each append, so corners that follow the texture line reach the slot as
    // well.
    kyr::tex::texSlots[slot].coordTable = t.base;
    return true;
  }
  // The size also tells the kind of entry: 16 bytes are four floats from uv, 8 or 12 bytes are
  // four or six 16-bit values from cel. A wrong count gives 0 and is refused below.
  int size = op == "uv" ? (n == 4 ? 16 : 0) : (n == 4 ? 8 : n == 6 ? 12 : 0);
  if (!size) return err = op + " takes a slot and " + (op == "uv" ? "4 numbers" : "4 or 6 numbers"), false;
  Table& t = s.cels[slot];
  // Lines of cel and uv append to the same table. Its first entry fixes the size for the rest,
  // because mixed sizes would leave no single step from one entry to the next.
  if (t.entrySize && t.entrySize != size) return err = "a slot's cel table has entries of one kind", false;
  t.entrySize = size;
  uint8_t* p = tableEntry(t, uint32_t(size), "cels");
  if (!p) return err = "cel table full", false;
  for (size_t i = 0; i < n; i++) size == 16 ? putF(p + 4 * i, v[i]) : put16(p + 2 * i, v[i]);
  kyr::tex::texSlots[slot].view.celTable = t.base;
  return true;
}

// key=value words into the record; node lines take type, pos, hw, flags and col.
bool fields(RenderRecord& r, std::istringstream& in, bool node, std::string& err) {
  std::string w;
  // Collected apart because the words may come in any order; they are joined only after the last
  // one.
  uint32_t kind = 0, flags = 0;
  while (in >> w) {
    size_t eq = w.find('=');
    std::vector<double> v;
    // A field has at least one value from here on, which is why the one-value fields can read v[0]
    // in the same expression that checks the count.
    if (eq == std::string::npos || !numbers(w.substr(eq + 1), v) || v.empty()) return err = "bad field " + w, false;
    std::string k = w.substr(0, eq);
    auto want = [&](size_t count) {
      if (v.size() == count) return true;
      err = k + " takes " + std::to_string(count) + " value(s)";
      return false;
    };
    auto floats = [&](float* dst, size_t count) {
      if (!want(count)) return false;
      for (size_t i = 0; i < count; i++) dst[i] = float(v[i]);
      return true;
    };
    bool ok;
    if (k == "flags") {
      ok = want(1), flags = uint32_t(v[0]);
    } else if (k == "pos") {
      ok = floats(r.pos, 3);
    } else if (k == "col") {
      ok = want(4);
      for (size_t i = 0; ok && i < 4; i++) r.color[i] = uint32_t(v[i]);
    } else if (node && k == "type") {
      ok = want(1);
      // A node keeps its type as the word at offset 12. The head sets its own through off, as the
      // usage text says, because type is refused on record lines.
      RDRsetWordAt(r, 12, uint32_t(v[0]));
    } else if (node && k == "hw") {
      ok = floats(r.size, 1);
    } else if (!node && k == "kind") {
      ok = want(1) && v[0] >= 0 && v[0] < 32, kind = uint32_t(v[0]);
    } else if (!node && k == "cel") {
      ok = want(1), r.cel = uint16_t(v[0]);
    } else if (!node && k == "tex") {
      ok = want(1), r.texture = uint16_t(v[0]);
    } else if (!node && k == "off") {
      ok = want(2), r.offX = int16_t(v[0]), r.offY = int16_t(v[1]);
    } else if (!node && k == "size") {
      ok = floats(r.size, 3);
    } else if (!node && k == "rot") {
      ok = floats(r.rot, 3);
    } else if (!node && k == "data") {
      ok = v.size() <= 12;
      if (!ok) err = "data takes at most 12 floats";
      // Value i goes to offset 72 + 4 * i, so the third lands at 80 and the twelfth at 116.
      for (size_t i = 0; ok && i < v.size(); i++) RDRsetFloatAt(r, 72 + 4 * int(i), float(v[i]));
    } else {
      return err = "unknown field " + k, false;
    }
    if (!ok) return false;
  }
  // A record carries its kind in the low bits of the flags: kind=12 with flags=0x100000 is stored
  // as 0x10000C. A node has no kind word, so its flags go in as given.
  r.flags = node ? flags : (flags | kind);
  return true;
}

// Built-in draw functions of task lines.
void drawKind18(ActTask* t) { t->flags |= kyr::dgl::DGL_SCREEN_SPRITE; }
// Removes another task while the pass is still going through them, so that a scene can exercise
// this case.
void drawDeleteNext(ActTask* t) { ACTdelete(ACTtask(t->next)); }
void drawDeleteSelf(ActTask* t) { ACTdelete(t); }

// Picks out the words that belong to the task and hands the rest to fields(). The task is created
// only after the whole line has parsed, so a bad line leaves no half-filled task behind.
bool taskLine(Scene& s, std::istringstream& in, std::string& err) {
  std::string w, rest;
  uint32_t taskFlags = 0;
  int list = 0;
  double angles[3] = {0, 0, 0};
  kyr::scn::SceneDrawFn draw = nullptr;
  while (in >> w) {
    size_t eq = w.find('=');
    std::string k = eq == std::string::npos ? w : w.substr(0, eq), v = eq == std::string::npos ? "" : w.substr(eq + 1);
    std::vector<double> n;
    if (k == "draw") {
      draw = v == "kind18" ? drawKind18 : v == "delete-next" ? drawDeleteNext : v == "delete-self" ? drawDeleteSelf : nullptr;
      if (!draw) return err = "unknown draw function " + v, false;
    } else if (k == "tflags" || k == "list" || k == "angles") {
      if (!numbers(v, n) || n.size() != (k == "angles" ? 3u : 1u)) return err = "bad field " + w, false;
      if (k == "tflags") taskFlags = uint32_t(n[0]);
      if (k == "list" && (n[0] < 0 || n[0] > 31)) return err = "list takes 0-31", false;
      if (k == "list") list = int(n[0]);
      if (k == "angles") std::copy(n.begin(), n.end(), angles);
    } else {
      rest += " " + w;
    }
  }
  // Starts zeroed, so fields the line does not name are 0 in the task's record.
  RenderRecord r{};
  std::istringstream fieldsIn(rest);
  if (!fields(r, fieldsIn, false, err)) return false;
  ActTask* t = ACTcreate(nullptr, list);
  if (!t) return err = "no free task", false;
  // The hook flag is added only along with a draw function, which is set on the next line.
  t->flags = taskFlags | (draw ? kyr::dgl::DGL_DRAW_HOOK : 0);
  if (draw) kyr::scn::SCNsetDrawFunction(t, draw);
  // Going through a 64-bit integer makes the value wrap to 16 bits: 0x4000 stays as it is, and
  // -16384 becomes 0xC000.
  for (int i = 0; i < 3; i++) t->angle[i] = uint16_t(int64_t(angles[i]));
  RenderRecord* part = RDRtaskRecord(t);
  *part = r;
  // Without this flag pos and size are 16.16 integers, so their bit patterns replace the floats in
  // the same bytes. The text 0x18000 is stored as the integer 98304, meaning 1.5, and 0xFFFF0000
  // wraps to -65536, meaning -1.
  if (!(taskFlags & kyr::dgl::DGL_RENDER_RECORD))
    for (int i = 0; i < 3; i++) {
      int32_t p = int32_t(int64_t(r.pos[i])), z = int32_t(int64_t(r.size[i]));
      std::memcpy(&part->pos[i], &p, 4);
      std::memcpy(&part->size[i], &z, 4);
    }
  s.tasks++;
  return true;
}

bool sceneLine(Scene& s, const std::string& line, std::string& err) {
  // Without a '#' find returns npos and substr keeps the whole line. Blank lines and lines with
  // only a comment then have no first word and count as success.
  std::istringstream in(line.substr(0, line.find('#')));
  std::string op;
  if (!(in >> op)) return true;
  if (op == "task") return taskLine(s, in, err);
  if (op == "record" || op == "node") {
    bool node = op == "node";
    if (node && !s.last)
      return err = "a node needs a kind-16 record before it", false;
    RenderRecord* r;
    uint32_t addr = 0;
    if (node) {
      // Nodes are chained by address, so they live in the scene's own block.
      if (s.nodeCount == kSceneNodes) return err = "too many nodes", false;
      addr = s.nodes + uint32_t(s.nodeCount++) * sizeof(RenderRecord);
      r = reinterpret_cast<RenderRecord*>(SPCptr(addr, sizeof(RenderRecord)));
    } else {
      // A record comes from the frame's pool as the scene pass takes it: past the
      // pool's end the scratch record, which the list refuses.
      r = RDRnewRecord();
    }
    // The fields are filled in before the record is submitted or chained, and an error returns
    // before either happens.
    if (!fields(*r, in, node, err)) return false;
    if (node) {
      // The ribbon is chained both ways: offset 76 holds the address of the next node and offset
      // 72 that of the previous one. On the head this overwrites the second data float, which lies
      // at 76 too.
      RDRsetWordAt(*s.last, 76, addr);
      RDRsetWordAt(*r, 72, SPCaddr(s.last));
    } else {
      // Only records enter the list; nodes are reached through the chain from their head.
      RDRaddRecord(r);
    }
    // A node or a kind-16 head can be continued. After a record of another kind this is null, so a
    // node line that follows is refused.
    s.last = node || (r->flags & RF_KIND) == 16 ? r : nullptr;
    return true;
  }
  std::vector<double> v;
  std::string w;
  if (op == "texture") {
    int slot;
    std::string file;
    if (!(in >> w) || !slotOf(w, &slot) || !(in >> file)) return err = "texture takes a slot and a file", false;
    // A relative name is taken from the scene file's folder, not from the working directory.
    std::string host = file[0] == '/' ? file : s.folder + file;
    std::string win = dtMountHostFile(host);
    if (win.empty()) return err = "cannot read " + host, false;
    // Passes on the cel table built so far, or 0 if there is none; cel lines that come later store
    // the address themselves in tableLine.
    if (!kyr::tex::TEXloadPath(slot, win.c_str(), s.cels[slot].base)) return err = file + " is not a texture", false;
    kyr::tex::texSlots[slot].coordTable = s.coords[slot].base;
    return true;
  }
  int slot = -1;
  bool slotted = op == "cel" || op == "uv" || op == "corners";
  if (slotted && (!(in >> w) || !slotOf(w, &slot))) return err = op + " takes a slot first", false;
  // This runs before an unknown first word is noticed, so a line "foo bar" is reported as a bad
  // number and "foo 1" as a bad line.
  while (in >> w) {
    double x;
    if (!number(w, &x)) return err = "bad number " + w, false;
    v.push_back(x);
  }
  if (slotted) return tableLine(s, op, v, slot, err);
  auto f = [&](size_t i) { return float(v[i]); };
  if (op == "viewport" && v.size() == 4) {
    if (!RDRinitViewport(f(0), f(1), f(2), f(3), rdrState.farZ)) return err = "empty viewport", false;
  } else if (op == "fov" && v.size() == 1) {
    RDRsetFov(f(0));
  } else if (op == "view" && v.size() == 6) {
    RDRsetView({f(0), f(1), f(2)}, {f(3), f(4), f(5)});
  } else {
    // A known word with the wrong count of numbers ends up here as well.
    return err = "bad line: " + line, false;
  }
  return true;
}

}  // namespace

void dtPrintDrawCall(const DrawCall& c) {
  std::printf("%s fvf=0x%X slot=%d flags=0x%X verts=%d indices=%d", c.sweep, c.fvf, c.slot, c.flags, c.verts, c.indices);
  // The sweep is a string, so it is compared by its text. Calls of the "line" sweep are printed
  // without a depth.
  if (std::strcmp(c.sweep, "line") != 0) std::printf(" depth=%g", double(c.depth));
  std::printf("\n");
}

namespace {

void printRecord(const RenderRecord& r) {
  std::printf("record kind=%u flags=0x%X cel=%u tex=%u pos=%g,%g,%g size=%g,%g,%g rot=%g,%g,%g\n", r.flags & RF_KIND,
              r.flags, r.cel, r.texture, double(r.pos[0]), double(r.pos[1]), double(r.pos[2]), double(r.size[0]),
              double(r.size[1]), double(r.size[2]), double(r.rot[0]), double(r.rot[1]), double(r.rot[2]));
}

// Goes from options to display, scene lines, drawing and PNG. Mistakes in the options return at
// once, before the display has been started; later ones are kept in rc so that control still
// reaches RDRreleaseDevice.
int frame(const DtArgs& args) {
  std::string scenePath = args[1], out = args[2];
  bool log = false;
  std::string system;
  RenderSettings& rs = rdrSettings;
  rs.boardNo = 1, rs.alphaMode = 2, rs.transparencyMode = 0, rs.linearFilter = 0, rs.systemTexture = 0;
  plat::PixelFormat layout = plat::kRgb565;
  for (size_t i = 3; i < args.size(); i++) {
    const std::string& a = args[i];
    if (a == "--log") {
      log = true;
      continue;
    }
    // Every option except --log takes the next word as its value, hence the extra step of i.
    if (i + 1 >= args.size()) return dtFail("rdr frame: " + a + " needs a value");
    const std::string& v = args[++i];
    // A known option with a value outside its choices falls through the chain and is reported as a
    // bad option.
    if (a == "--layout" && (v == "565" || v == "555")) layout = v == "565" ? plat::kRgb565 : plat::kRgb555;
    else if (a == "--alpha-mode" && (v == "0" || v == "1" || v == "2")) rs.alphaMode = v[0] - '0';
    else if (a == "--transparency" && (v == "0" || v == "1")) rs.transparencyMode = v[0] - '0';
    else if (a == "--linear" && (v == "0" || v == "1")) rs.linearFilter = v[0] - '0';
    else if (a == "--system") system = v;
    else return dtFail("rdr frame: bad option " + a + " " + v);
  }
  std::ifstream in(scenePath);
  if (!in) return dtFail("cannot read " + scenePath);
  plat::ddSetDisplayFormat(layout);
  if (!RDRinitDisplay(plat::Hwnd::None, 640, 480, kyr::dgl::DGL_FULLSCREEN | kyr::dgl::DGL_3DDEVICE))
    return dtFail("rdr frame: the display does not start");
  BLDselect(BLD_KYR4_1, BLD_ACTORS);
  // Has to come before the scene is read, because task lines create their tasks while they are
  // parsed.
  ACTinit();
  Scene s;
  size_t slash = scenePath.rfind('/');
  s.folder = slash == std::string::npos ? "" : scenePath.substr(0, slash + 1);
  s.nodes = SPCalloc(kSceneNodes * sizeof(RenderRecord), "scene");
  int rc = 0;
  if (!system.empty()) {
    std::string win = dtMountHostFile(system);
    rs.systemTexture = 1;
    if (win.empty() || !kyr::tex::TEXloadSystem(win.c_str())) rc = dtFail("rdr frame: " + system + " is not a texture");
  }
  std::string line, err;
  // Blank and comment lines count too, so n matches the line an editor shows. The first mistake
  // ends the reading, and nothing is drawn.
  for (int n = 1; rc == 0 && std::getline(in, line); n++)
    if (!sceneLine(s, line, err)) rc = dtFail(scenePath + ":" + std::to_string(n) + ": " + err);
  if (rc == 0) {
    if (log) {
      std::printf("projection");
      for (float m : rdrState.projection.m) std::printf(" %g", double(m));
      std::printf("\n");
      RDRsetDrawLog(dtPrintDrawCall);
      kyr::scn::SCNsetRecordLog(printRecord);
    }
    plat::DDSurface& back = *kyr::dgl::dglSlots[1].surface;
    plat::ddFill(back, nullptr, 0);
    // Records are already in the list from their own lines. With tasks the scene pass takes over
    // the drawing and adds theirs after them; otherwise the list is drawn and cleared here.
    if (s.tasks) {
      kyr::scn::SCNdrawScene();
    } else {
      RDRdrawFrame();
      RDRclearList();
    }
    // The log callbacks are set globally, so they are taken out again once the frame is drawn.
    RDRsetDrawLog(nullptr);
    kyr::scn::SCNsetRecordLog(nullptr);
    // The pixels are copied out before the device is released below.
    std::vector<uint8_t> rgb = plat::ddSurfaceRgb(back);
    if (!plat::writePngRgb(out, back.width, back.height, rgb.data())) rc = dtFail("cannot write " + out);
  }
  RDRreleaseDevice();
  return rc;
}

}  // namespace

int dtRdr(const DtArgs& args) {
  // Help goes to stdout with code 0, wrong usage to stderr with code 1. The size is tested before
  // args[0] is read, so an empty argument list is fine.
  if (dtWantsHelp(args) || args.size() < 3 || args[0] != "frame") {
    std::FILE* f = dtWantsHelp(args) ? stdout : stderr;
    std::fputs(kUsage, f);
    return dtWantsHelp(args) ? 0 : 1;
  }
  return frame(args);
}
