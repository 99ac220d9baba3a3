#pragma once
// Builds CXF model files ("CXF 200 " or "CXF 210 "): texture names, a tree of nodes
// with their matrices, vertex, normal, texture-coordinate, material and face arrays,
// and for 210 the pointer table, from a description in code or in text.
#include <cstdint>
#include <string>
#include <vector>

struct CxfWMaterial {
  uint8_t red = 255, green = 255, blue = 255, alpha = 255, hide = 0;
};
struct CxfWFace {
  int32_t corners = 3;
  int32_t vertex[5] = {}, normal[5] = {};
  int32_t material = 0;
  int16_t texture = -1, coordBlock = -1;
};
struct CxfWNode {
  float matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  uint8_t words[12] = {};
  std::vector<float> vertices, normals;  // x, y, z each
  std::vector<float> coords;             // u, v each
  bool hasMaterials = false;             // written even when empty
  std::vector<CxfWMaterial> materials;
  std::vector<CxfWFace> faces;
  std::vector<CxfWNode> children;        // the first child, then its next siblings
};
struct CxfWSpec {
  int version = 200;  // 200 or 210
  std::vector<std::string> names;
  std::vector<CxfWNode> roots;  // the root node, then its next siblings
  std::vector<uint32_t> pointers;  // 210: the pointer table's entries
};

// Nodes follow the header and the names (a node, its children, its next siblings),
// then every node's arrays.
std::vector<uint8_t> CXFWbuild(const CxfWSpec& spec);
// Where CXFWbuild put the i-th node (in the same order) of the file it built.
uint32_t CXFWnodeOffset(const CxfWSpec& spec, int i);
// Lines (a '#' starts a comment): "cxf 200|210", "texture NAME", "pointer V", then
// "node DEPTH" (0 the root and its siblings; DEPTH d hangs under the last node of
// d - 1) followed by its lines: "matrix 16 floats", "translate X Y Z", "v X Y Z",
// "n X Y Z", "uv U V", "mat R G B A [hide]", "nomat" (a material array with no
// entries), "face V,V,V[,V[,V]] N,N,N[,N[,N]] [mat=M] [tex=T] [block=B]",
// "word I VALUE" (byte I of bytes 4-15).
bool CXFWparse(const std::string& text, CxfWSpec& spec, std::string* error);

// A cube of edge 2 x half around the origin: 8 vertices, one normal and one
// texture-coordinate block a side, and a quad a side (wound as the device keeps front
// faces) with material side % materials and texture tex (-1 none).
CxfWNode CXFWcube(float half, const std::vector<CxfWMaterial>& materials, int16_t tex);
