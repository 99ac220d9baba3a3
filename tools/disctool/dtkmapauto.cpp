// disctool kmap automap: the automap model of a block file, its fades and a picture.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/act.h"
#include "engine/bld.h"
#include "engine/kyrtactics.h"
#include "engine/spc.h"
#include "kyr4_1/display/cam.h"
#include "kyr4_1/display/dgl.h"
#include "kyr4_1/display/lgt.h"
#include "kyr4_1/display/mdl.h"
#include "kyr4_1/display/mdldraw.h"
#include "kyr4_1/display/rdr.h"
#include "kyr4_1/display/rdrpass.h"
#include "kyr4_1/display/tex.h"
#include "kyr4_1/tactics/dun.h"
#include "kyr4_1/tactics/dunauto.h"
#include "kyr4_1/tactics/dunpath.h"
#include "platform/png.h"
#include "tools/disctool/disctool.h"
#include "tools/writers/imgwriter.h"
#include "tools/writers/kmapwriter.h"

using namespace kyr::dun;

namespace {

// The model slot the automap is built into, drawn from and freed at the end; all calls below must
// name the same one.
constexpr int kToolSlot = 767;

const char kUsage[] =
    "usage: disctool kmap automap FILE [--explored all|R,...] [--centre X,Y,Z] [--window X0,X1,Y0,Y1,Z0,Z1]\n"
    "       [--icons FILE] [--marker X,Y,Z,DIR,FLAGS,ICON]... [--updates N] [--at-once]\n"
    "       [--png OUT.png [--texture FILE]]";

// A comma list of numbers (decimal or 0x hexadecimal, negative), want of them (0: any).
bool numbers(const std::string& s, std::vector<long>& out, size_t want) {
  // Splits at the commas first and requires strtol to use up each part, so '1,', '1,,2' and '3x'
  // all fail. On failure out may be partly filled, and the option loop moves on without using it.
  out.clear();
  size_t from = 0;
  for (;;) {
    size_t comma = s.find(',', from);
    std::string part = s.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
    char* end = nullptr;
    long n = std::strtol(part.c_str(), &end, 0);
    if (part.empty() || *end) return false;
    out.push_back(n);
    if (comma == std::string::npos) break;
    from = comma + 1;
  }
  return want == 0 || out.size() == want;
}

// Texture slot 39 from a host file, or a white one.
bool automapTexture(const std::string& file) {
  std::string host = file;
  std::filesystem::path white;
  if (host.empty()) {
    // The process number in the name keeps two runs at the same time from sharing, or deleting,
    // each other's file.
    white = std::filesystem::temp_directory_path() / ("gp25_automap_white_" + std::to_string(getpid()) + ".bmp");
    // Three bytes of 0xFF for each of 16 x 16 pixels make a white 24-bit image.
    std::vector<uint8_t> bmp = BMPwrite24(16, 16, std::vector<uint8_t>(16 * 16 * 3, 0xFF));
    if (!dtWriteFile(white.string(), bmp)) return false;
    host = white.string();
  }
  std::string win = dtMountHostFile(host);
  bool ok = !win.empty() && kyr::tex::TEXloadPath(kAutomapTexture, win.c_str(), 0);
  // Removed only after the load has read it, and only when the white file was made here; a texture
  // the user named leaves this path empty and is kept.
  if (!white.empty()) std::filesystem::remove(white);
  return ok;
}

// The model in its slot as one model record, seen from in front, over the whole map.
int picture(const std::string& out, const std::string& texture) {
  using namespace kyr;
  plat::d3dResetDevices();
  rdr::rdrSettings.boardNo = 1, rdr::rdrSettings.alphaMode = 2;
  if (!rdr::RDRinitDisplay(plat::Hwnd::None, 640, 480, dgl::DGL_FULLSCREEN | dgl::DGL_3DDEVICE))
    return dtFail("kmap automap: no 3D device");
  int code = 0;
  // A texture that does not load skips the drawing but not the clean-up below, which frees the
  // texture slot and the device in both cases.
  if (!automapTexture(texture)) {
    code = dtFail("kmap automap: " + (texture.empty() ? std::string("no white texture") : texture + " is not a texture"));
  } else {
    // Bounds of one 16-unit square serve when the model has no vertices. Otherwise the first
    // vertex replaces them, so that the default corner cannot stretch the real extent.
    float lo[2] = {0, 0}, hi[2] = {16, 16};
    const mdl::CxfNode* root = mdl::mdlSlots[kToolSlot].root;
    for (int v = 0; root && v < root->vertexCount; v++) {
      const mtx::Vec3& p = root->vertices[v];
      if (v == 0) lo[0] = hi[0] = p.x, lo[1] = hi[1] = p.y;
      lo[0] = std::min(lo[0], p.x), hi[0] = std::max(hi[0], p.x);
      lo[1] = std::min(lo[1], p.y), hi[1] = std::max(hi[1], p.y);
    }
    rdr::RDRsetFov(0.25f);
    lgt::LGTsetDefault();
    // The picture is 640 x 480, so heights are scaled by 4/3 to compare with widths. A map 48 wide
    // and 16 high gives the larger of 48 and about 21.3, so 48.
    float span = std::max(hi[0] - lo[0], (hi[1] - lo[1]) * 4 / 3);
    // Looks at the middle of the bounds from a distance that grows with the span: 48 gives 48 * 3
    // + 16 = 160.
    cam::CAMsetLookAt({(lo[0] + hi[0]) / 2, (lo[1] + hi[1]) / 2, 0}, {0, 0, 0}, span * 3 + 16);
    rdr::RenderRecord* r = rdr::RDRnewRecord();
    r->flags = 10 | mdl::MF_BLEND | mdl::MF_TEXTURED | mdl::MF_UNLIT;
    r->cel = kToolSlot;
    r->size[0] = r->size[1] = r->size[2] = 1;
    // White on every vertex colour, with lighting off, leaves the texture's own colours unchanged.
    for (uint32_t& c : r->color) c = 0xFFFFFFFF;
    rdr::RDRaddRecord(r);
    plat::DDSurface& back = *dgl::dglSlots[1].surface;
    // Clears the back surface to black before the frame, so squares that are not drawn show as
    // black in the PNG.
    plat::ddFill(back, nullptr, 0);
    rdr::RDRdrawFrame();
    std::vector<uint8_t> rgb = plat::ddSurfaceRgb(back);
    if (!plat::writePngRgb(out, back.width, back.height, rgb.data())) code = dtFail("cannot write " + out);
  }
  tex::TEXfree(kAutomapTexture);
  rdr::RDRreleaseDevice();
  return code;
}

}  // namespace

int dtKmapAutomap(const DtArgs& a) {
  if (a.size() < 2) return dtFail(kUsage);
  std::vector<uint8_t> image;
  if (!dtReadFile(a[1], image)) return dtFail("cannot read the block file " + a[1]);
  BLDselect(BLD_KYR4_1, BLD_ACTORS);
  // The task lists are set up before the ACTcreate further down, which makes the task holding the
  // centre.
  ACTinit();
  if (!KMAPWplace(image)) return dtFail(a[1] + " is not a block file");
  DUNresetGrid();
  DUNresetRoutes();
  DUNresetAutomap();
  kyr::tacSaveBlocks.automap = SPCalloc(kyr::TAC_AUTOMAP_SIZE, "automap");
  uint8_t* explored = SPCptr(kyr::tacSaveBlocks.automap, kyr::TAC_AUTOMAP_SIZE);
  const MapBlock* h = DUNheader();
  // Without --centre the map header's origin and base are used, or 0,0,0 when there is no header.
  std::vector<long> centre = {h ? h->originX : 0, h ? h->originY : 0, h ? h->base : 0}, v;
  // The full 16-bit range on each axis, so that by default the window shuts out no cell.
  int16_t window[6] = {-32768, 32767, -32768, 32767, -32768, 32767};
  // Markers are only collected while options are read and set later, after the icons, centre and
  // window, so the order of options on the command line does not matter.
  std::vector<std::vector<long>> markers;
  std::string icons, png, texture;
  long updates = 8;
  bool atOnce = false;
  // Steps by one because --at-once has no value; the other options take theirs with the extra
  // increment below.
  for (size_t i = 2; i < a.size(); i++) {
    const std::string& o = a[i];
    if (o == "--at-once") {
      atOnce = true;
      continue;
    }
    if (i + 1 >= a.size()) return dtFail(o + " needs a value\n" + kUsage);
    const std::string& w = a[++i];
    if (o == "--explored") {
      if (w == "all") std::memset(explored, 0xFF, 16);
      else if (!numbers(w, v, 0)) return dtFail("--explored takes all or room numbers");
      else
        for (long r : v)
          if (r >= 0 && r < kRooms) explored[r >> 3] |= uint8_t(1 << (r & 7));
    } else if (o == "--centre" && numbers(w, v, 3)) {
      centre = v;
    } else if (o == "--window" && numbers(w, v, 6)) {
      for (int k = 0; k < 6; k++) window[k] = int16_t(v[size_t(k)]);
    } else if (o == "--icons") {
      icons = w;
    } else if (o == "--marker" && numbers(w, v, 6)) {
      markers.push_back(v);
    } else if (o == "--updates" && numbers(w, v, 1) && v[0] >= 0) {
      updates = v[0];
    } else if (o == "--png") {
      png = w;
    } else if (o == "--texture") {
      texture = w;
    } else {
      return dtFail("bad option " + o + " " + w + "\n" + kUsage);
    }
  }
  AutomapState& s = dunAutomap;
  if (!icons.empty()) {
    std::vector<uint8_t> t;
    // A longer file is accepted and its tail ignored; the piece table comes first and the marker
    // table right behind it.
    if (!dtReadFile(icons, t) || t.size() < sizeof s.pieceIcons + sizeof s.markerIcons)
      return dtFail(icons + ": the icon tables take 768 bytes");
    std::memcpy(s.pieceIcons, t.data(), sizeof s.pieceIcons);
    std::memcpy(s.markerIcons, t.data() + sizeof s.pieceIcons, sizeof s.markerIcons);
  }
  // The centre: three words of a task of the tool's own.
  ActTask* c = ACTcreate(nullptr, 0);
  if (!c) return dtFail("kmap automap: no task");
  for (int k = 0; k < 3; k++) {
    int32_t x = int32_t(centre[size_t(k)]);
    std::memcpy(reinterpret_cast<uint8_t*>(c) + 68 + 4 * k, &x, 4);
    s.centreOffsets[k] = 68 + 4 * k;
  }
  s.centreTask = ACTaddr(c), s.centreSerial = ACTserial(c);
  DUNsetAutomapWindow(window);
  for (const std::vector<long>& m : markers) {
    const int32_t cell[3] = {int32_t(m[0]), int32_t(m[1]), int32_t(m[2])};
    // The marker's cell is passed for both cell arguments.
    DUNsetAutomapMarker(cell, cell, int(m[3]), int(m[4]), int(m[5]));
  }
  s.slot = kToolSlot;
  // Icons, centre, window and markers must all be in place by now, and the fades need the built
  // model, so this call stays between the two.
  if (DUNbuildAutomap(kToolSlot) < 0) return dtFail("kmap automap: the model cannot be built");
  s.update = atOnce ? -1 : 1;
  // With --updates 0 the loop is skipped and the squares print as they were built.
  for (long k = 0; k < updates; k++) DUNfadeAutomap(kToolSlot);
  const kyr::mdl::CxfNode* root = kyr::mdl::mdlSlots[kToolSlot].root;
  // Square i and face i of the model belong together: the face's first vertex is the printed
  // corner and its material number is the fade level. A marker number below 0 means a cell's own
  // square.
  for (int i = 0; i < s.squareCount && root; i++) {
    const AutomapSquare& q = s.squares[i];
    const kyr::mtx::Vec3& p = root->vertices[root->faces[i].vertex[0]];
    std::printf("%s %d,%d %g,%g %d\n", q.marker < 0 ? "cell" : "marker", q.x, q.y, double(p.x), double(p.y),
                root->faces[i].material);
  }
  // The picture draws the model in the slot, so the slot is freed only afterwards.
  int code = png.empty() ? 0 : picture(png, texture);
  kyr::mdl::MDLfree(kToolSlot);
  return code;
}
