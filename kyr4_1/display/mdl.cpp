/*
 * Turns CXF file images into linked node trees held in model slots, and ties their texture names
 * to texture slots. Parsing takes two passes: the tree is walked and checked while the arrays
 * grow, then pointers are set once no append can move them. Names are bound only after a file has
 * been accepted. Instances copy nodes but point at the source model's arrays, holding a shared
 * reference so that those outlive the source's slot.
 */
#include "kyr4_1/display/mdl.h"

#include <strings.h>

#include <cstdlib>
#include <cstring>
#include <unordered_map>

#include "engine/fld.h"
#include "engine/gsq.h"
#include "engine/kyrdisplay.h"
#include "kyr4_1/display/rdr.h"
#include "kyr4_1/display/tex.h"
#include "platform/debug.h"

namespace kyr::mdl {

ModelSlot mdlSlots[kSlots];

namespace {

struct Parser {
  const uint8_t* f = nullptr;
  uint32_t size = 0;
  std::string* why = nullptr;
  CxfModel* m = nullptr;
  std::vector<uint32_t> offsets;  // of each node, in the order of m->nodes
  std::vector<uint32_t> vertexAt, normalAt, faceAt;  // where each node's arrays start in m's
  std::vector<uint32_t> coordAt, materialAt;         // and the file offsets of the others
  // File offset of a node to its index in m->nodes. It stops loops in the tree, and link uses it
  // to resolve next and child.
  std::unordered_map<uint32_t, int> seen;

  bool fail(const std::string& text) {
    if (why) *why = text;
    return false;
  }

  // One node into the lists: its fields, and its arrays appended to the model's.
  bool node(uint32_t at) {
    // All 128 bytes are checked before a field is read; walk depends on this for the links at +120
    // and +124.
    if (!MDLinFile(size, at, 1, 128)) return fail("a node lies outside the file");
    if (!seen.emplace(at, int(m->nodes.size())).second) return fail("a node is reached twice");
    if (m->nodes.size() >= size_t(kMaxNodes)) return fail("more than 4096 nodes");
    const uint8_t* p = f + at;
    CxfNode n{};
    std::memcpy(n.words, p + 4, 12);
    std::memcpy(n.local.m, p + 16, 64);
    int32_t counts[3] = {int32_t(GSQu32(p + 80)), int32_t(GSQu32(p + 88)), int32_t(GSQu32(p + 112))};
    uint32_t arrays[3] = {GSQu32(p + 84), GSQu32(p + 92), GSQu32(p + 116)};
    const uint32_t each[3] = {12, 12, 60};
    const char* what[3] = {"vertex", "normal", "face"};
    for (int i = 0; i < 3; i++) {
      if (counts[i] < 0 || (counts[i] > 0 && (arrays[i] == 0 || !MDLinFile(size, arrays[i], uint64_t(counts[i]), each[i]))))
        return fail(std::string("a node's ") + what[i] + " array lies outside the file");
    }
    n.vertexCount = counts[0], n.normalCount = counts[1], n.faceCount = counts[2];
    vertexAt.push_back(uint32_t(m->vertices.size()));
    normalAt.push_back(uint32_t(m->normals.size()));
    faceAt.push_back(uint32_t(m->faces.size()));
    for (int i = 0; i < n.vertexCount; i++) {
      mtx::Vec3 v;
      std::memcpy(&v, f + arrays[0] + 12 * uint32_t(i), 12);
      m->vertices.push_back(v);
    }
    for (int i = 0; i < n.normalCount; i++) {
      mtx::Vec3 v;
      std::memcpy(&v, f + arrays[1] + 12 * uint32_t(i), 12);
      m->normals.push_back(v);
    }
    for (int i = 0; i < n.faceCount; i++) {
      CxfFace face;
      std::memcpy(&face, f + arrays[2] + 60 * uint32_t(i), 60);
      // CxfFace has room for five corners, so a larger count would index past its arrays.
      if (face.corners < 3 || face.corners > 5) return fail("a face has a corner count outside 3-5");
      // An index past the names becomes -1 here, so bindFaces can index nameSlots without a check.
      if (face.texture >= 0 && size_t(face.texture) >= m->names.size()) face.texture = -1;
      m->faces.push_back(face);
    }
    // Coordinates and materials are bounded by the file alone: their counts are not
    // what every writer put there.
    n.coordCount = int32_t(GSQu32(p + 96));
    n.word104 = int32_t(GSQu32(p + 104));
    uint32_t coords = GSQu32(p + 100), materials = GSQu32(p + 108);
    // Whole entries up to the end of the file: size 1000 and coords 900 give 100 / 8 = 12. An
    // offset at or past the end gives 0.
    if (coords) n.coordLimit = coords < size ? int32_t((size - coords) / 8) : 0;
    if (materials) n.materialLimit = materials < size ? int32_t((size - materials) / 8) : 0;
    m->nodes.push_back(n);
    offsets.push_back(at);
    coordAt.push_back(coords);
    materialAt.push_back(materials);
    return true;
  }

  // A node, its children, then its next siblings; a sibling chain is a loop.
  bool walk(uint32_t at, int depth) {
    // The next link is read only after node has accepted this offset. Siblings keep the same
    // depth; children deepen the recursion, which the limit bounds.
    for (; at; at = GSQu32(f + at + 120)) {
      if (depth > kMaxDepth) return fail("children nested deeper than 64");
      if (!node(at)) return false;
      uint32_t child = GSQu32(f + at + 124);
      if (child && !walk(child, depth + 1)) return false;
    }
    return true;
  }

  // Pointers, once every array has its final place.
  void link() {
    for (size_t i = 0; i < m->nodes.size(); i++) {
      CxfNode& n = m->nodes[i];
      const uint8_t* p = f + offsets[i];
      n.vertices = n.vertexCount ? &m->vertices[vertexAt[i]] : nullptr;
      n.normals = n.normalCount ? &m->normals[normalAt[i]] : nullptr;
      n.faces = n.faceCount ? &m->faces[faceAt[i]] : nullptr;
      // Points into the model's own copy of the file, which MDLparse must fill before link;
      // MDLloadCxf frees the original buffer.
      n.coords = coordAt[i] ? m->file.data() + coordAt[i] : nullptr;
      n.materials = materialAt[i] ? reinterpret_cast<const CxfMaterial*>(m->file.data() + materialAt[i]) : nullptr;
      uint32_t next = GSQu32(p + 120), child = GSQu32(p + 124);
      n.next = next ? &m->nodes[size_t(seen[next])] : nullptr;
      n.child = child ? &m->nodes[size_t(seen[child])] : nullptr;
    }
  }
};

void clearSlot(ModelSlot& s) { s = ModelSlot{}; }

// Needs a model with at least one node, whose vectors no longer change, because the slot keeps raw
// pointers into them.
void store(ModelSlot& s, int32_t kind, std::shared_ptr<CxfModel> model) {
  s.kind = kind;
  s.model = std::move(model);
  s.root = &s.model->nodes[0];
  s.pointerCount = int32_t(s.model->pointers.size());
  s.pointers = s.model->pointers.empty() ? nullptr : s.model->pointers.data();
}

// The first loaded texture slot whose name is name's, ignoring case; -1 when none.
int findTexture(const char* name) {
  const char* base = std::strrchr(name, '\\');
  base = base ? base + 1 : name;
  for (int i = 0; i < tex::kSlots; i++) {
    const tex::TextureSlot& t = tex::texSlots[i];
    if (t.current && strcasecmp(t.view.name, base) == 0) return i;
  }
  return -1;
}

bool loadTexture(int n, const char* folder, const char* name) {
  char path[520];
  std::snprintf(path, sizeof path, "%s%s", folder, name);
  tex::TextureSlot& t = tex::texSlots[n];
  tex::TEXload(&t.object, rdr::rdrState.device.get(), path);
  t.current = t.object.d3d;
  if (!t.current) return false;
  tex::TEXsetName(n, path);
  // 0 means one user: useCount counts the uses beyond the first.
  t.view.useCount = 0;
  t.view.width = t.object.width, t.view.height = t.object.height;
  return true;
}

// A name bound to a slot already loaded, else to the first free model texture slot
// loaded from the model texture folder or the model's own; 0 when unbound.
int16_t bindName(const std::string& name, const char* folder) {
  int found = findTexture(name.c_str());
  if (found >= 0) {
    // Lower slots are not counted, since MDLreleaseTextures leaves them alone.
    if (found >= kFirstModelTexture) tex::texSlots[found].view.useCount++;
    return int16_t(found);
  }
  for (int n = kFirstModelTexture; n <= kLastModelTexture; n++) {
    if (tex::texSlots[n].current) continue;
    if (loadTexture(n, mdlFolder, name.c_str()) || loadTexture(n, folder, name.c_str())) return int16_t(n);
    plat::debugPrintf("MDLloadCxf : texture %s not found\n", name.c_str());
    return 0;
  }
  plat::debugPrintf("MDLloadCxf : no free texture slot for %s\n", name.c_str());
  return 0;
}

// Depth first, a node's children before its next siblings, links to the copies.
CxfNode* copyTree(const CxfNode* src, CxfNode*& out) {
  // out is a cursor shared by the whole recursion, into an array already sized by MDLcountNodes. A
  // root with child A and sibling B lands at 0, 1 and 2. Vertex and face pointers stay those of
  // the source.
  CxfNode* first = nullptr;
  CxfNode** link = &first;
  for (; src; src = src->next) {
    CxfNode* n = out++;
    *n = *src;
    n->next = nullptr;
    *link = n;
    n->child = copyTree(src->child, out);
    link = &n->next;
  }
  return first;
}

}  // namespace

// Dividing the remaining bytes avoids an overflow in count x each, and testing at first keeps size
// - at from wrapping. Size 1000, at 900 and each 12 leave room for 8 records. each must not be 0.
bool MDLinFile(uint32_t size, uint32_t at, uint64_t count, uint64_t each) {
  return at <= size && count <= (size - at) / each;
}

ModelSlot* MDLslot(int slot, const char* caller) {
  if (slot < 0 || slot >= kSlots) {
    plat::debugPrintf("%s : model slot %d out of range\n", caller, slot);
    return nullptr;
  }
  return &mdlSlots[slot];
}

std::unique_ptr<CxfModel> MDLparse(const uint8_t* f, uint32_t size, std::string* why) {
  auto m = std::make_unique<CxfModel>();
  Parser p;
  p.f = f, p.size = size, p.why = why, p.m = m.get();
  if (size < 16 || (std::memcmp(f, "CXF 200 ", 8) != 0 && std::memcmp(f, "CXF 210 ", 8) != 0)) {
    p.fail("not a CXF 200 or 210 file");
    return nullptr;
  }
  std::memcpy(m->magic, f, 8);
  uint32_t root = GSQu32(f + 8), count = GSQu32(f + 12);
  uint32_t at = 16;
  for (uint32_t i = 0; i < count; i++) {
    const void* end = at < size ? std::memchr(f + at, 0, size - at) : nullptr;
    if (!end) {
      p.fail("the texture names run past the end of the file");
      return nullptr;
    }
    m->names.emplace_back(reinterpret_cast<const char*>(f + at));
    at = uint32_t(static_cast<const uint8_t*>(end) - f) + 1;
  }
  m->nameSlots.assign(m->names.size(), 0);
  // Also keeps root - 8 and root - 4 below from wrapping.
  if (root < 16) {
    p.fail("the root node lies in the header");
    return nullptr;
  }
  if (f[5] == '1') {
    if (!MDLinFile(size, root, 1, 128)) {
      p.fail("the root node lies outside the file");
      return nullptr;
    }
    uint32_t n = GSQu32(f + root - 8), table = GSQu32(f + root - 4);
    if (n && table && !MDLinFile(size, table, n, 4)) {
      p.fail("the pointer table lies outside the file");
      return nullptr;
    }
    if (table)
      for (uint32_t i = 0; i < n; i++) m->pointers.push_back(GSQu32(f + table + 4 * i));
  }
  m->file.assign(f, f + size);
  if (!p.walk(root, 0)) return nullptr;
  p.link();
  return m;
}

// Face texture indexes into slots: a name's slot, 0 when it is unbound.
static void bindFaces(CxfModel& m) {
  // Runs once per model, as a second run would take slot numbers for name indexes. With nameSlots
  // 5, 0, 96, a face texture of 2 becomes 96, and -1 stays.
  for (CxfFace& face : m.faces)
    if (face.texture >= 0) face.texture = m.nameSlots[size_t(face.texture)];
}

int MDLloadImage(int slot, const uint8_t* file, uint32_t size, const char* folder) {
  ModelSlot* s = MDLslot(slot, "MDLloadCxf");
  if (!s) return 0;
  // Freeing first returns the old model's textures, so a reload can take the same slots again; a
  // refused file leaves the slot empty.
  MDLfree(slot);
  std::string why;
  std::unique_ptr<CxfModel> m = MDLparse(file, size, &why);
  if (!m) {
    plat::debugPrintf("MDLloadCxf : %s\n", why.c_str());
    return 0;
  }
  for (size_t i = 0; i < m->names.size(); i++) m->nameSlots[i] = bindName(m->names[i], folder);
  bindFaces(*m);
  store(*s, MDL_FILE, std::move(m));
  return 1;
}

int MDLloadCxf(int slot, const char* path) {
  if (!MDLslot(slot, "MDLloadCxf")) return 0;
  MDLfree(slot);
  uint32_t size = 0;
  uint8_t* file = FLDloadFile(path, &size);
  if (!file) {
    plat::debugPrintf("MDLloadCxf : cannot read %s\n", path);
    return 0;
  }
  char folder[260] = "";
  const char* cut = std::strrchr(path, '\\');
  // Keeps the trailing backslash, so "mdl\a.cxf" gives "mdl\". With no backslash, or a folder too
  // long for the buffer, it stays empty.
  if (cut && size_t(cut - path) + 1 < sizeof folder) std::memcpy(folder, path, size_t(cut - path) + 1);
  // The slot was found above: a refusal is the file's.
  int ok = MDLloadImage(slot, file, size, folder);
  if (!ok) FLDreportBad(path, plat::FileFault::NotItsKind);
  std::free(file);
  return ok;
}

int MDLload(int slot, const char* path) { return MDLloadCxf(slot, path); }

// Each name bound in the model range gives back one use. With three uses useCount is 2: two
// releases bring it to 0 and the third frees the texture. Zeroing n makes a second call do
// nothing.
void MDLreleaseTextures(CxfModel& m) {
  for (int16_t& n : m.nameSlots) {
    if (n >= kFirstModelTexture && n <= kLastModelTexture) {
      tex::TextureSlot& t = tex::texSlots[n];
      if (t.view.useCount > 0) t.view.useCount--;
      else tex::TEXfree(n);
    }
    n = 0;
  }
}

// A negative slot frees them all. Instances skip the texture release because the uses belong to
// the loaded model.
void MDLfree(int slot) {
  if (slot < 0) {
    for (int i = 0; i < kSlots; i++) MDLfree(i);
    return;
  }
  ModelSlot* s = MDLslot(slot, "MDLfree");
  if (!s || !s->model) return;
  if (s->kind == MDL_FILE) MDLreleaseTextures(*s->model);
  clearSlot(*s);
}

int MDLcountNodes(const CxfNode* n) {
  int count = 0;
  for (; n; n = n->next) count += 1 + MDLcountNodes(n->child);
  return count;
}

int MDLinstance(int dst, int src, int deep) {
  ModelSlot* d = MDLslot(dst, "MDLinstance");
  ModelSlot* s = MDLslot(src, "MDLinstance");
  if (!d || !s || !s->root) return 0;
  if (dst == src) {
    plat::debugPrintf("MDLinstance : slot %d cannot be an instance of itself\n", dst);
    return 0;
  }
  auto m = std::make_shared<CxfModel>();
  // Keeps the source alive and, through it, the source's own source, so an instance of an instance
  // stays valid after both slots are freed.
  m->source = s->model;
  std::memcpy(m->magic, s->model->magic, sizeof m->magic);
  if (deep) {
    m->nodes.resize(size_t(MDLcountNodes(s->root)));
    CxfNode* out = m->nodes.data();
    copyTree(s->root, out);
  } else {
    m->nodes.resize(1);
    m->nodes[0] = *s->root;
  }
  // Done after copying, as dst may hold the model src was made from; src keeps that one alive
  // through its source.
  MDLfree(dst);
  store(*d, MDL_INSTANCE, std::move(m));
  return 1;
}

// A count of 0 searches to the last slot; start 10 with count 2 tries 10 and 11. A result of 0
// means either slot 0 or nothing found.
int MDLfindFreeSlot(int start, int count) {
  if (start < 0) start = 0;
  for (int i = start; i < kSlots && (count == 0 || i < start + count); i++)
    if (!mdlSlots[i].model) return i;
  return 0;
}

int MDLadopt(int slot, std::shared_ptr<CxfModel> model) {
  ModelSlot* s = MDLslot(slot, "MDLadopt");
  if (!s || !model || model->nodes.empty()) return 0;
  MDLfree(slot);
  // Stored as MDL_FILE so that MDLfree later releases the textures listed in nameSlots.
  store(*s, MDL_FILE, std::move(model));
  return 1;
}

bool MDLfaceCoord(const CxfNode& node, const CxfFace& face, int k, float* u, float* v) {
  if (face.coordBlock == -1) {
    // k & 3 wraps a fifth corner to the first one's coordinate.
    static const float kFixed[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    *u = kFixed[k & 3][0], *v = kFixed[k & 3][1];
    return true;
  }
  // Block 2, corner 1 is entry 9, at byte 72. A fifth corner reads the first entry of the next
  // block.
  int64_t entry = 4 * int64_t(face.coordBlock) + k;
  if (!node.coords || entry < 0 || entry >= node.coordLimit) return false;
  std::memcpy(u, node.coords + 8 * entry, 4);
  std::memcpy(v, node.coords + 8 * entry + 4, 4);
  return true;
}

// Parsing does not check these indexes, so a face may fail here after a successful load. The
// corner count comes first because it bounds the loop.
bool MDLfaceValid(const CxfNode& node, const CxfFace& face) {
  if (face.corners < 3 || face.corners > 5) return false;
  for (int k = 0; k < face.corners; k++)
    if (face.vertex[k] < 0 || face.vertex[k] >= node.vertexCount || face.normal[k] < 0 ||
        face.normal[k] >= node.normalCount)
      return false;
  return true;
}

void MDLregister() {
  // Starts from the current table so that calls already set there stay in place.
  KyrDisplay d = KYRgetDisplay();
  d.mdlLoad = [](int slot, const char* path) { return MDLload(slot, path); };
  d.mdlFree = [](int slot) { MDLfree(slot); };
  d.mdlInstance = [](int slot, int source, int flag) { MDLinstance(slot, source, flag); };
  KYRsetDisplay(d);
}

}  // namespace kyr::mdl
