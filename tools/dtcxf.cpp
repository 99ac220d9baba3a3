// disctool cxf: build CXF models from text, list them, and draw them as the 3D game does.
#include <cstdio>
#include <string>

#include "kyr4_1/display/mdl.h"
#include "tools/cxfwriter.h"
#include "tools/disctool.h"

namespace {

using namespace kyr::mdl;

// Prints the tree in preorder: the loop follows the sibling chain while the recursion goes down to
// the children one depth deeper, so a node's whole subtree is listed before its next sibling. A
// null node ends a chain, so leaves need no special case.
void listNodes(const CxfModel& m, const CxfNode* n, int depth) {
  for (; n; n = n->next) {
    // The node number is the distance from the start of m.nodes, so n must point into that array.
    std::printf("node %td depth %d vertices %d normals %d coords %d materials %d faces %d\n", n - m.nodes.data(), depth,
                n->vertexCount, n->normalCount, n->coordCount, n->word104, n->faceCount);
    std::printf("  matrix");
    for (float v : n->local.m) std::printf(" %g", double(v));
    std::printf("\n");
    // Without a material array nothing is listed; otherwise the smaller of word104 and
    // materialLimit bounds the loop. With word104 at 5 and a limit of 3, the node line says 5 but
    // three materials follow.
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
      // A negative texture index prints as -1 and is not looked up in the names.
      std::printf(" material %d texture %s block %d\n", f.material,
                  f.texture >= 0 ? m.names[size_t(f.texture)].c_str() : "-1", f.coordBlock);
    }
    listNodes(m, n->child, depth + 1);
  }
}

// Reads args[1] unchecked; dtCxf calls it with exactly two arguments.
int list(const DtArgs& args) {
  std::vector<uint8_t> f;
  if (!dtReadFile(args[1], f)) return dtFail("cannot read " + args[1]);
  std::string why;
  // A null model means the parse failed, and the reason is then in why.
  std::unique_ptr<CxfModel> m = MDLparse(f.data(), uint32_t(f.size()), &why);
  if (!m) return dtFail(args[1] + ": " + why);
  std::printf("magic %.8s\n", m->magic);
  for (size_t i = 0; i < m->names.size(); i++) std::printf("texture %zu %s\n", i, m->names[i].c_str());
  // Starting at the first node is enough, as further top-level nodes are reached through its next
  // links.
  listNodes(*m, &m->nodes[0], 0);
  return 0;
}

}  // namespace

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
        "    siblings) with their matrices, materials and faces\n");
    return 0;
  }
  if (args.size() == 3 && args[0] == "build") {
    std::vector<uint8_t> src;
    if (!dtReadFile(args[1], src)) return dtFail("cannot read " + args[1]);
    CxfWSpec spec;
    std::string err;
    // The source is read, parsed and built in memory before OUT is written, so a bad source leaves
    // an existing OUT as it was.
    if (!CXFWparse(std::string(src.begin(), src.end()), spec, &err)) return dtFail(args[1] + ": " + err);
    // A source that parses can still hold no node, for instance one of comments alone, and is
    // refused here.
    if (spec.roots.empty()) return dtFail(args[1] + ": no node");
    if (!dtWriteFile(args[2], CXFWbuild(spec))) return dtFail("cannot write " + args[2]);
    return 0;
  }
  if (args.size() == 2 && args[0] == "list") return list(args);
  return dtFail("usage: disctool cxf build SRC OUT | list FILE");
}
