// disctool cxf: build CXF models from text, list them, and draw them as the 3D game does.
#include <cstdio>
#include <sstream>
#include <string>

#include "kyr4_1/display/anm.h"
#include "kyr4_1/display/cam.h"
#include "kyr4_1/display/dgl.h"
#include "kyr4_1/display/lgt.h"
#include "kyr4_1/display/mdl.h"
#include "kyr4_1/display/mdldraw.h"
#include "kyr4_1/display/rdr.h"
#include "kyr4_1/display/rdrpass.h"
#include "platform/d3d.h"
#include "platform/png.h"
#include "tools/writers/cxfwriter.h"
#include "tools/disctool/disctool.h"

namespace {

using namespace kyr::mdl;

// Walks the sibling chain in the loop and the children by recursion, which prints a node, then its
// subtree, then its next sibling. The number printed is the node's place in m.nodes, found by
// pointer difference, so the nodes must lie in that array. A null n, as for a node with no child,
// prints nothing.
void listNodes(const CxfModel& m, const CxfNode* n, int depth) {
  for (; n; n = n->next) {
    std::printf("node %td depth %d vertices %d normals %d coords %d materials %d faces %d\n", n - m.nodes.data(), depth,
                n->vertexCount, n->normalCount, n->coordCount, n->word104, n->faceCount);
    std::printf("  matrix");
    for (float v : n->local.m) std::printf(" %g", double(v));
    std::printf("\n");
    // The node's own count may exceed the materials that can be read, so the smaller of the two
    // bounds the loop. With word104 at 3 and materialLimit at 2, two lines follow although the
    // node line says 3.
    int shown = n->materials ? (n->word104 < n->materialLimit ? n->word104 : n->materialLimit) : 0;
    for (int i = 0; i < shown; i++) {
      const CxfMaterial& c = n->materials[i];
      std::printf("  material %d %u %u %u %u hide %u\n", i, c.red, c.green, c.blue, c.alpha, c.hide);
    }
    for (int i = 0; i < n->faceCount; i++) {
      const CxfFace& f = n->faces[i];
      std::printf("  face %d corners %d vertices", i, f.corners);
      for (int k = 0; k < f.corners; k++) std::printf("%c%d", k ? ',' : ' ', f.vertex[k]);
      std::printf(" normals");
      for (int k = 0; k < f.corners; k++) std::printf("%c%d", k ? ',' : ' ', f.normal[k]);
      // A negative texture index means no texture and must not reach the names array.
      std::printf(" material %d texture %s block %d\n", f.material,
                  f.texture >= 0 ? m.names[size_t(f.texture)].c_str() : "-1", f.coordBlock);
    }
    listNodes(m, n->child, depth + 1);
  }
}

int list(const DtArgs& args) {
  std::vector<uint8_t> f;
  if (!dtReadFile(args[1], f)) return dtFail("cannot read " + args[1]);
  std::string why;
  std::unique_ptr<CxfModel> m = MDLparse(f.data(), uint32_t(f.size()), &why);
  if (!m) return dtFail(args[1] + ": " + why);
  std::printf("magic %.8s\n", m->magic);
  for (size_t i = 0; i < m->names.size(); i++) std::printf("texture %zu %s\n", i, m->names[i].c_str());
  // The walk starts at the first node; the other roots are reached through its next links.
  listNodes(*m, &m->nodes[0], 0);
  return 0;
}

// Reads exactly count numbers separated by commas. Too few, too many, an empty part between commas
// or trailing text such as "1x" gives false. stof reports a bad number by throwing, hence the
// catch. On false, out may already hold the parts read so far.
bool numbers(const std::string& text, float* out, int count) {
  std::istringstream in(text);
  std::string part;
  int n = 0;
  while (std::getline(in, part, ',')) {
    if (n == count) return false;
    try {
      size_t used = 0;
      out[n++] = std::stof(part, &used);
      if (used != part.size()) return false;
    } catch (...) {
      return false;
    }
  }
  return n == count;
}

// The model in slot 1 as one kind-10 record at the origin, drawn by the whole pass
// with the start-up's field of view and light, written as a PNG of the back buffer.
int render(const DtArgs& args) {
  using namespace kyr;
  std::string anim;
  // White is the colour used without --tint, and the tint flag is then left out of the record.
  unsigned long frame = 0, flags = 0, tint = 0xFFFFFFFF;
  float cam[7] = {0, 0, 0, 0.5235988f, 0.7853982f, 0, 20};  // the start view
  bool log = false;
  // Options start after "render", the model and the output file.
  for (size_t i = 3; i < args.size(); i++) {
    const std::string& o = args[i];
    if (o == "--log") {
      log = true;
      continue;
    }
    if (i + 1 >= args.size()) return dtFail("cxf render: " + o + " needs a value");
    const std::string& v = args[++i];
    // stoul throws on text that is no number or does not fit, and the catch below turns that into
    // one message for the option at hand.
    try {
      if (o == "--anim") anim = v;
      else if (o == "--frame") frame = std::stoul(v, nullptr, 0);
      else if (o == "--flags") flags = std::stoul(v, nullptr, 16);
      else if (o == "--tint") tint = std::stoul(v, nullptr, 16), flags |= mdl::MF_TINT;
      else if (o == "--camera") {
        if (!numbers(v, cam, 7)) return dtFail("cxf render: --camera takes LX,LY,LZ,AX,AY,AZ,D");
      } else return dtFail("cxf render: unknown option " + o);
    } catch (...) {
      return dtFail("cxf render: " + o + " takes a number");
    }
  }
  // The loaders take drive paths, so the model's folder is mounted as a drive. That also puts the
  // textures beside the model within reach.
  std::string model = dtMountHostFile(args[1]);
  if (model.empty()) return dtFail("cannot read " + args[1]);
  std::string motion = anim.empty() ? "" : dtMountHostFile(anim);
  // An empty motion path means either that no animation was asked for or that its file could not
  // be mounted; only the second is an error.
  if (!anim.empty() && motion.empty()) return dtFail("cannot read " + anim);
  plat::d3dResetDevices();
  rdr::rdrSettings.boardNo = 1, rdr::rdrSettings.alphaMode = 2;
  if (!rdr::RDRinitDisplay(plat::Hwnd::None, 640, 480, dgl::DGL_FULLSCREEN | dgl::DGL_3DDEVICE))
    return dtFail("cxf render: no 3D device");
  // Once the display is up, failures set code instead of returning, so that the models, the
  // animation and the device are released at the end on each path.
  int code = 0;
  if (!mdl::MDLload(1, model.c_str())) {
    code = dtFail(args[1] + ": not a CXF model this game loads");
  } else if (!motion.empty() && !anm::ANMload(1, motion.c_str())) {
    code = dtFail(anim + ": not an animation file this game loads");
  } else {
    rdr::RDRsetFov(0.25f);
    lgt::LGTsetDefault();
    const mtx::Vec3 dir = {0.3f, -0.5f, 0.3f};
    lgt::LGTset(nullptr, &dir, nullptr, nullptr);
    kyr::cam::CAMsetLookAt({cam[0], cam[1], cam[2]}, {cam[3], cam[4], cam[5]}, cam[6]);
    rdr::RenderRecord* r = rdr::RDRnewRecord();
    // The animated flag is set only when a motion was loaded, so a plain model is drawn in its
    // rest pose and the frame number goes unused.
    r->flags = 10 | uint32_t(flags) | (motion.empty() ? 0 : mdl::MF_ANIMATED);
    // The frame is cut to its low 16 bits and stored as a signed word, so 65535 goes in as -1.
    r->cel = 1, r->offX = 1, r->offY = int16_t(uint16_t(frame));
    r->size[0] = r->size[1] = r->size[2] = 1;
    // Each colour word of the record gets the same tint.
    for (uint32_t& c : r->color) c = uint32_t(tint);
    rdr::RDRaddRecord(r);
    // The log is switched on just before the frame, and off again after it, so the output holds
    // this frame's draw calls alone.
    if (log) {
      const lgt::LightState& l = lgt::lgtState;
      std::printf("light dir %.6f %.6f %.6f ambient %.6f\n", double(l.direction.x), double(l.direction.y),
                  double(l.direction.z), double(l.ambientIntensity));
      rdr::RDRsetDrawLog(dtPrintDrawCall);
    }
    plat::DDSurface& back = *dgl::dglSlots[1].surface;
    // Clearing by hand gives the background a known value, so pictures of the same model can be
    // compared pixel by pixel.
    plat::ddFill(back, nullptr, 0);
    rdr::RDRdrawFrame();
    rdr::RDRsetDrawLog(nullptr);
    // The pixels are copied out while the device still exists, because back refers to a surface of
    // the display that is released below.
    std::vector<uint8_t> rgb = plat::ddSurfaceRgb(back);
    if (!plat::writePngRgb(args[2], back.width, back.height, rgb.data())) code = dtFail("cannot write " + args[2]);
  }
  mdl::MDLfree(-1);
  anm::ANMfree(1);
  rdr::RDRreleaseDevice();
  return code;
}

}  // namespace

// Picks build, list or render by the first argument and the argument count. Help is looked for
// first, so --help anywhere in the line wins over the command. Options are allowed after render
// only.
int dtCxf(const DtArgs& args) {
  if (dtWantsHelp(args)) {
    std::printf(
        "disctool cxf build SRC OUT\n"
        "    a CXF model from text lines, '#' comments:\n"
        "      cxf 200|210           the magic (210 has a pointer table: pointer V lines)\n"
        "      texture NAME          a texture name (faces name them by index)\n"
        "      node DEPTH            a node: 0 the root and its next siblings, DEPTH d a child\n"
        "                            of the last node of depth d - 1; then its lines:\n"
        "      matrix 16 NUMBERS | translate X Y Z    its local matrix\n"
        "      v X Y Z | n X Y Z | uv U V             a vertex, normal, texture coordinate\n"
        "      mat R G B A [HIDE] | nomat             a material; an empty material array\n"
        "      face V,V,V[,V[,V]] N,N,N[,N[,N]] [mat=M] [tex=T] [block=B]\n"
        "      word I VALUE          byte I (4-15) of the node\n"
        "disctool cxf list FILE\n"
        "    the magic, the texture names and the nodes (a node, its children, its next\n"
        "    siblings) with their matrices, materials and faces\n"
        "disctool cxf render FILE OUT.png [--anim FILE --frame N] [--camera LX,LY,LZ,AX,AY,AZ,D]\n"
        "                 [--flags 0xF] [--tint AARRGGBB] [--log]\n"
        "    the model (textures from its folder) as one model record at the origin, drawn\n"
        "    headless at 640x480 with the start-up's field of view and light; the camera is\n"
        "    placed at the look-at point, angles and distance (CAMsetLookAt: the eye is the\n"
        "    look-at point plus (0, 0, -D) turned by the angles; default 0,0,0,pi/6,pi/4,0,20);\n"
        "    --flags adds render flags, --tint sets the colour word and the tint flag, --log\n"
        "    prints the light and the draw calls\n");
    return 0;
  }
  if (args.size() == 3 && args[0] == "build") {
    std::vector<uint8_t> src;
    if (!dtReadFile(args[1], src)) return dtFail("cannot read " + args[1]);
    CxfWSpec spec;
    std::string err;
    if (!CXFWparse(std::string(src.begin(), src.end()), spec, &err)) return dtFail(args[1] + ": " + err);
    // A source can parse well and still hold no node; it is refused here, before the output file
    // is touched.
    if (spec.roots.empty()) return dtFail(args[1] + ": no node");
    if (!dtWriteFile(args[2], CXFWbuild(spec))) return dtFail("cannot write " + args[2]);
    return 0;
  }
  if (args.size() == 2 && args[0] == "list") return list(args);
  if (args.size() >= 3 && args[0] == "render") return render(args);
  return dtFail("usage: disctool cxf build SRC OUT | list FILE | render FILE OUT.png [options]");
}
