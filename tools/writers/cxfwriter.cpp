/*
 * Turns a tree of model nodes into a CXF file, reads such a tree from text lines, and makes a
 * ready cube node. Building flattens the tree so that all node records stand in one block right
 * after the header, then appends each node's arrays and links everything by file offsets. A zero
 * offset stands for an absent array, sibling or child. The parser grows the tree line by line,
 * each line applying to the node opened last.
 */
#include "tools/writers/cxfwriter.h"

#include <cstring>
#include <sstream>

#include "platform/lebytes.h"
#include "tools/writers/textlines.h"

namespace {

struct Flat {
  // Borrowed from the spec, which has to outlive the list and stay unchanged.
  const CxfWNode* node;
  int next = -1, child = -1;  // indexes into the flat list
};

// A chain of siblings, each followed by its children; the index of the first.
int flatten(const std::vector<CxfWNode>& chain, std::vector<Flat>& out) {
  // Parents come before their children, and children before the next sibling. Roots A (with child
  // B) and C become 0, 1 and 2; A then has child 1 and next 2.
  int first = -1, prev = -1;
  for (const CxfWNode& n : chain) {
    int at = int(out.size());
    out.push_back({&n});
    if (prev >= 0) out[size_t(prev)].next = at;
    if (first < 0) first = at;
    int child = flatten(n.children, out);
    // Set through the index, since the recursion may have moved the list.
    out[size_t(at)].child = child;
    prev = at;
  }
  return first;
}

uint32_t headerSize(const CxfWSpec& spec) {
  // A 16-byte start, then the names with their closing zeros, rounded up to 4. One name "wall"
  // gives 21, so 24; version 210 adds a count and an offset, making 32.
  uint32_t at = 16;
  for (const std::string& n : spec.names) at += uint32_t(n.size()) + 1;
  at = (at + 3) & ~3u;
  return spec.version == 210 ? at + 8 : at;
}

void putFloats(std::vector<uint8_t>& b, const std::vector<float>& v) {
  size_t at = b.size();
  b.resize(at + 4 * v.size());
  if (!v.empty()) std::memcpy(b.data() + at, v.data(), 4 * v.size());
}

}  // namespace

// i counts nodes in the flattened order, children before the next sibling.
uint32_t CXFWnodeOffset(const CxfWSpec& spec, int i) { return headerSize(spec) + 128 * uint32_t(i); }

std::vector<uint8_t> CXFWbuild(const CxfWSpec& spec) {
  std::vector<Flat> flat;
  flatten(spec.roots, flat);
  uint32_t root = headerSize(spec);
  // All records are reserved before any array is appended, so a node's place depends on its index
  // alone.
  std::vector<uint8_t> b(root + 128 * flat.size(), 0);
  std::memcpy(b.data(), spec.version == 210 ? "CXF 210 " : "CXF 200 ", 8);
  LEput32(b, 8, flat.empty() ? 0 : root);
  LEput32(b, 12, uint32_t(spec.names.size()));
  uint32_t at = 16;
  for (const std::string& n : spec.names) {
    std::memcpy(b.data() + at, n.c_str(), n.size() + 1);
    at += uint32_t(n.size()) + 1;
  }
  for (size_t i = 0; i < flat.size(); i++) {
    const CxfWNode& n = *flat[i].node;
    uint32_t p = root + 128 * uint32_t(i);
    std::memcpy(b.data() + p + 4, n.words, 12);
    std::memcpy(b.data() + p + 16, n.matrix, 64);
    // Writes the count, and in the word after it the offset where the numbers will be appended. It
    // works by indexes because appending may move the buffer.
    auto array = [&](uint32_t countAt, uint32_t count, const std::vector<float>& v) {
      LEput32(b, p + countAt, count);
      if (v.empty()) return;
      LEput32(b, p + countAt + 4, uint32_t(b.size()));
      putFloats(b, v);
    };
    array(80, uint32_t(n.vertices.size() / 3), n.vertices);
    array(88, uint32_t(n.normals.size() / 3), n.normals);
    array(96, uint32_t(n.coords.size() / 2), n.coords);
    LEput32(b, p + 104, uint32_t(n.materials.size()));
    // hasMaterials lets a node with no materials still get an offset, which tells an empty list
    // from an absent one.
    if (n.hasMaterials || !n.materials.empty()) {
      LEput32(b, p + 108, uint32_t(b.size()));
      for (const CxfWMaterial& m : n.materials) {
        // One material is 8 bytes: the colour, alpha, three zeros and the hide byte.
        uint8_t e[8] = {m.red, m.green, m.blue, m.alpha, 0, 0, 0, m.hide};
        b.insert(b.end(), e, e + 8);
      }
    }
    LEput32(b, p + 112, uint32_t(n.faces.size()));
    if (!n.faces.empty()) LEput32(b, p + 116, uint32_t(b.size()));
    for (const CxfWFace& f : n.faces) {
      size_t q = b.size();
      // A face takes 60 bytes: the corner count, five vertex and five normal indexes, then
      // material, texture and coordinate block. Bytes 44 to 51 stay zero, as do any fields not
      // set.
      b.resize(q + 60, 0);
      LEput32(b, q, uint32_t(f.corners));
      for (int k = 0; k < 5; k++) LEput32(b, q + 4 + 4 * size_t(k), uint32_t(f.vertex[k]));
      for (int k = 0; k < 5; k++) LEput32(b, q + 24 + 4 * size_t(k), uint32_t(f.normal[k]));
      LEput32(b, q + 52, uint32_t(f.material));
      std::memcpy(b.data() + q + 56, &f.texture, 2);
      std::memcpy(b.data() + q + 58, &f.coordBlock, 2);
    }
    if (flat[i].next >= 0) LEput32(b, p + 120, root + 128 * uint32_t(flat[i].next));
    if (flat[i].child >= 0) LEput32(b, p + 124, root + 128 * uint32_t(flat[i].child));
  }
  // The two header words just ahead of the first node hold the pointer list's count and offset.
  // With another version the list is not written.
  if (spec.version == 210) {
    LEput32(b, root - 8, uint32_t(spec.pointers.size()));
    if (!spec.pointers.empty()) {
      LEput32(b, root - 4, uint32_t(b.size()));
      for (uint32_t v : spec.pointers) {
        b.resize(b.size() + 4);
        LEput32(b, b.size() - 4, v);
      }
    }
  }
  return b;
}

// Adds to the spec passed in. The path holds pointers into the spec's node vectors, so node lines
// have to refresh it whenever those vectors may have grown.
bool CXFWparse(const std::string& text, CxfWSpec& spec, std::string* error) {
  std::vector<CxfWNode*> path;  // the last node of each depth
  auto list = [](const std::string& w, int32_t* out, int* n) {
    std::istringstream in(w);
    std::string part;
    *n = 0;
    while (std::getline(in, part, ',')) {
      // A face has room for five corners, so a sixth number is refused.
      if (*n == 5) return false;
      try {
        // Base 0 lets numbers be written in hex or octal: 0x10 is 16 and 010 is 8. An empty part
        // throws and so fails the line.
        out[(*n)++] = std::stoi(part, nullptr, 0);
      } catch (...) {
        return false;
      }
    }
    return true;
  };
  return TXTparseLines(text, error, [&](const std::string& what, std::istringstream& in, std::string* why) {
    auto fail = [&](const std::string& reason) {
      *why = reason;
      return false;
    };
    if (what == "cxf") {
      if (!(in >> spec.version) || (spec.version != 200 && spec.version != 210)) return fail("cxf takes 200 or 210");
      return true;
    }
    if (what == "texture") {
      std::string name;
      if (!(in >> name)) return fail("texture takes a name");
      spec.names.push_back(name);
      return true;
    }
    if (what == "pointer") {
      unsigned long v;
      if (!(in >> v)) return fail("pointer takes a number");
      spec.pointers.push_back(uint32_t(v));
      return true;
    }
    if (what == "node") {
      size_t depth;
      // The path is one longer than the last node's depth. After a node at depth 1 it holds two
      // entries, so 0, 1 and 2 are accepted and 3 is not.
      if (!(in >> depth) || depth > path.size()) return fail("node takes a depth up to one below the last node's");
      std::vector<CxfWNode>& chain = depth == 0 ? spec.roots : path[depth - 1]->children;
      chain.emplace_back();
      // Earlier nodes of the chain may have moved: refresh the path from the root.
      path.clear();
      std::vector<CxfWNode>* c = &spec.roots;
      // Following the last node of each level is enough, because new nodes are only ever added at
      // the end of a chain.
      for (size_t d = 0; d <= depth; d++) {
        path.push_back(&c->back());
        c = &c->back().children;
      }
      return true;
    }
    if (path.empty()) return fail("'" + what + "' before the first node");
    CxfWNode& n = *path.back();
    float f[16];
    auto floats = [&](int count) {
      for (int i = 0; i < count; i++)
        if (!(in >> f[i])) return false;
      return true;
    };
    if (what == "matrix") {
      if (!floats(16)) return fail("matrix takes 16 numbers");
      std::memcpy(n.matrix, f, sizeof f);
    } else if (what == "translate") {
      if (!floats(3)) return fail("translate takes 3 numbers");
      // Replaces just these three elements and keeps the rest; a matrix line that comes later
      // overwrites them.
      n.matrix[12] = f[0], n.matrix[13] = f[1], n.matrix[14] = f[2];
    } else if (what == "v" || what == "n") {
      if (!floats(3)) return fail(what + " takes 3 numbers");
      (what == "v" ? n.vertices : n.normals).insert((what == "v" ? n.vertices : n.normals).end(), f, f + 3);
    } else if (what == "uv") {
      if (!floats(2)) return fail("uv takes 2 numbers");
      n.coords.insert(n.coords.end(), f, f + 2);
    } else if (what == "mat") {
      int v[5] = {0, 0, 0, 0, 0};
      for (int i = 0; i < 4; i++)
        if (!(in >> v[i]) || v[i] < 0 || v[i] > 255) return fail("mat takes R G B A from 0 to 255");
      in >> v[4];  // the hide byte, 0 when left out
      n.materials.push_back({uint8_t(v[0]), uint8_t(v[1]), uint8_t(v[2]), uint8_t(v[3]), uint8_t(v[4])});
    } else if (what == "nomat") {
      // Makes the build write a material offset even when the count is 0.
      n.hasMaterials = true;
    } else if (what == "word") {
      int i, v;
      if (!(in >> i >> v) || i < 4 || i > 15) return fail("word takes a byte offset 4-15 and a value");
      // Offsets are those of the node record, whose first four bytes are not part of words: offset
      // 4 is words[0].
      n.words[i - 4] = uint8_t(v);
    } else if (what == "face") {
      CxfWFace face;
      std::string vs, ns, w;
      int nv = 0, nn = 0;
      // The two lists run in parallel, one normal index per corner, so their lengths have to
      // agree.
      if (!(in >> vs >> ns) || !list(vs, face.vertex, &nv) || !list(ns, face.normal, &nn) || nv != nn)
        return fail("face takes vertex and normal lists of the same length");
      face.corners = nv;
      // The remaining words are KEY=VALUE in any order; a key left out keeps the face's default.
      while (in >> w) {
        size_t eq = w.find('=');
        if (eq == std::string::npos) return fail("'" + w + "' is not KEY=VALUE");
        std::string key = w.substr(0, eq);
        int v;
        try {
          v = std::stoi(w.substr(eq + 1), nullptr, 0);
        } catch (...) {
          return fail("'" + w + "' wants a number");
        }
        if (key == "mat") face.material = v;
        else if (key == "tex") face.texture = int16_t(v);
        else if (key == "block") face.coordBlock = int16_t(v);
        else return fail("unknown face key " + key);
      }
      n.faces.push_back(face);
    } else {
      return fail("unknown line '" + what + "'");
    }
    return true;
  });
}

// Makes a cube centred on the origin, with 8 shared vertices, one normal per side and its own four
// texture coordinates for each side.
CxfWNode CXFWcube(float half, const std::vector<CxfWMaterial>& materials, int16_t tex) {
  CxfWNode n;
  // Bits 0, 1 and 2 of the number choose the sign of x, y and z: vertex 6 is (-half, half, half).
  for (int i = 0; i < 8; i++)
    for (int axis = 0; axis < 3; axis++) n.vertices.push_back(i >> axis & 1 ? half : -half);
  // Each side's corners top-left, top-right, bottom-right, bottom-left as seen from
  // outside (x right, y up, z away from the eye); a corner is x | y << 1 | z << 2.
  struct Side {
    float normal[3];
    int corners[4];
  } sides[6] = {{{0, 0, -1}, {2, 3, 1, 0}}, {{0, 0, 1}, {7, 6, 4, 5}},  {{-1, 0, 0}, {6, 2, 0, 4}},
                {{1, 0, 0}, {3, 7, 5, 1}},  {{0, 1, 0}, {6, 7, 3, 2}},  {{0, -1, 0}, {0, 1, 5, 4}}};
  n.materials = materials;
  n.hasMaterials = !materials.empty();
  for (int s = 0; s < 6; s++) {
    n.normals.insert(n.normals.end(), sides[s].normal, sides[s].normal + 3);
    // Pairs in the order of the corners: (0,0) top-left, (1,0) top-right, (1,1) bottom-right and
    // (0,1) bottom-left.
    for (float c : {0.f, 0.f, 1.f, 0.f, 1.f, 1.f, 0.f, 1.f}) n.coords.push_back(c);
    CxfWFace f;
    f.corners = 4;
    // All four corners use the side's single normal, so their index is s.
    for (int k = 0; k < 4; k++) f.vertex[k] = sides[s].corners[k], f.normal[k] = s;
    // Materials are dealt out in turn: with two, sides 0, 2 and 4 get the first. Without any, the
    // index stays 0.
    f.material = materials.empty() ? 0 : int32_t(size_t(s) % materials.size());
    f.texture = tex, f.coordBlock = int16_t(s);
    n.faces.push_back(f);
  }
  return n;
}
