// The 3D game's models and animations: a CXF file (first byte even) parsed and drawn
// with the flags its first byte chooses, or an animation file (first byte odd) posing
// a small model tree.
#include "fuzz/fuzzenv.h"
#include "kyr4_1/display/anm.h"
#include "kyr4_1/display/dgl.h"
#include "kyr4_1/display/mdl.h"
#include "kyr4_1/display/mdldraw.h"
#include "kyr4_1/display/rdr.h"
#include "kyr4_1/display/rdrqueue.h"

using namespace kyr;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool started = [] {
    fuzz::prefix();
    return rdr::RDRinitDisplay(plat::Hwnd::None, 640, 480, dgl::DGL_FULLSCREEN | dgl::DGL_3DDEVICE) == 1;
  }();
  fuzz::prefix();
  if (!started || size < 1 || size > (1u << 24)) return 0;
  const uint8_t* f = data + 1;
  uint32_t n = uint32_t(size - 1);
  if (data[0] & 1) {
    anm::AnimSlot s{};
    if (!anm::ANMparse(f, n, &s, nullptr)) return 0;
    mdl::CxfNode nodes[3]{};
    nodes[0].child = &nodes[1], nodes[1].next = &nodes[2];
    anm::anmSlots[0] = std::move(s);
    anm::ANMapply(&nodes[0], 0, data[0]);
    anm::ANMfree(0);
    return 0;
  }
  std::unique_ptr<mdl::CxfModel> m = mdl::MDLparse(f, n, nullptr);
  if (!m) return 0;
  // Face textures as loaded models have them: a slot, or none.
  for (mdl::CxfFace& face : m->faces) face.texture = face.texture >= 0 ? int16_t(96 + face.texture % 32) : -1;
  mdl::MDLadopt(1, std::move(m));
  mdl::MDLinstance(2, 1, 1);
  rdr::RenderRecord r{};
  const uint32_t choice[8] = {0, mdl::MF_BLEND, mdl::MF_ADDITIVE, mdl::MF_ENVIRONMENT, mdl::MF_UNLIT,
                              mdl::MF_LINES, mdl::MF_TINT | mdl::MF_DISTANCE_FADE, 0x1F};
  r.flags = (data[0] & 0x10 ? 19 : 10) | choice[data[0] >> 1 & 7];
  r.cel = 2, r.size[0] = r.size[1] = r.size[2] = 1, r.color[0] = 0x80FF8040;
  mdl::mdlGlow = data[0] & 0x20 ? -3 : 0;
  rdr::RDRclearTranslucent();
  mdl::MDLdrawInstance(&r);
  rdr::RDRclearTranslucent();
  mdl::MDLfree(-1);
  return 0;
}
