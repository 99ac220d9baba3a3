// The 3D game's models and animations: a CXF file (first byte even) or an animation
// file (first byte odd) parsed, and an animation posing a small model tree.
#include "fuzz/fuzzenv.h"
#include "kyr4_1/display/anm.h"
#include "kyr4_1/display/mdl.h"

using namespace kyr;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1u << 24)) return 0;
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
  // Every face's corners read as the drawing reads them.
  for (const mdl::CxfNode& node : m->nodes)
    for (int i = 0; i < node.faceCount; i++) {
      float u, v;
      if (mdl::MDLfaceValid(node, node.faces[i]))
        for (int k = 0; k < node.faces[i].corners; k++) mdl::MDLfaceCoord(node, node.faces[i], k, &u, &v);
    }
  (void)mdl::MDLcountNodes(&m->nodes[0]);
  return 0;
}
