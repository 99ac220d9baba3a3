/*
 * Builds one room mesh and one light mesh per map block out of shared model pieces, and creates
 * the tasks that draw them. DUNloadMaps runs the chain: parse the set texts into piece names and
 * texture rectangles, load the pieces, merge their normals, coordinates and materials into one set
 * of arrays, shift the coordinates that touch a rectangle, then place pieces cell by cell. The
 * order matters, because merging rebases the faces that the later steps read. Finished meshes
 * point into the merged arrays and hold a reference to them, so they can outlive the set's own
 * hold.
 */
#include "kyr4_1/tactics/dunset.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "engine/act.h"
#include "engine/fld.h"
#include "engine/kyrdisplay.h"
#include "engine/spc.h"
#include "kyr4_1/display/mdldraw.h"
#include "kyr4_1/display/rdrpass.h"
#include "kyr4_1/display/scn.h"
#include "kyr4_1/display/tex.h"
#include "kyr4_1/tactics/dun.h"
#include "platform/debug.h"

namespace kyr::dun {

MapSet dunRoomSet{{}, 0.16f, 0.16f, 0.02f, {}, 0, 0, 0}, dunLightSet{{}, 0.16f, 0.16f, 0.02f, {}, 0, 0, 0};
TextureRect dunTexRects[kTextureRects];
int32_t dunTexRectCount;
float dunCellSize[3];

namespace {

constexpr uint32_t kRoomFlags = 0x1040000, kLightFlags = 0x10C0000;

// The tasks a load created, so that a second load removes them (and only them).
struct MadeTask {
  // The serial tells the remembered task from another one that has since come to stand at the same
  // address.
  uint32_t addr, serial;
};
// Room for the fade task and for a room task and a light task per block.
MadeTask gMade[1 + 2 * kMeshBlocks];
int gMadeCount;

bool blank(uint8_t c) { return c == ' ' || c == '\t'; }
bool lineEnd(uint8_t c) { return c == '\r' || c == '\n' || c == 0; }
// These are the Shift-JIS ranges for the first byte of a two-byte character.
bool leadByte(uint8_t c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }
uint8_t lower(uint8_t c) { return c >= 'A' && c <= 'Z' ? uint8_t(c + 32) : c; }

// A cursor over text that need not end in a zero. At the end peek gives 0, which lineEnd accepts,
// so the scans stop there without a test of their own.
struct Reader {
  const uint8_t* p;
  size_t n, i = 0;
  bool more() const { return i < n; }
  uint8_t peek() const { return i < n ? p[i] : 0; }
  void blanks() {
    while (more() && blank(p[i])) i++;
  }
  // Reads an optional minus and digits. When no digit follows it returns false and leaves out
  // untouched, though a minus has been consumed.
  bool number(int32_t* out) {
    bool neg = peek() == '-';
    if (neg) i++;
    if (!(peek() >= '0' && peek() <= '9')) return false;
    int64_t v = 0;
    while (peek() >= '0' && peek() <= '9') {
      // Growth stops once nine digits are held, so v stays at or below 999999999 and fits an
      // int32_t; further digits are skipped.
      if (v < 100000000) v = v * 10 + (p[i] - '0');
      i++;
    }
    *out = int32_t(neg ? -v : v);
    return true;
  }
  void restOfLine() {
    while (more() && p[i] != '\r' && p[i] != '\n') i++;
  }
};

// Reads a piece number, one separator and a path, and stores folder plus path under that number. A
// later record with the same number replaces the earlier one.
void piece(Reader& r, MapSet& set, const char* folder) {
  r.blanks();
  int32_t n;
  if (!r.number(&n)) return;
  // The character after the number stands for the colon, whatever it is.
  if (!r.more() || lineEnd(r.peek())) return;
  r.i++;
  r.blanks();
  size_t from = r.i;
  while (r.more() && !blank(r.peek()) && !lineEnd(r.peek())) r.i++;
  size_t len = r.i - from, folderLen = std::strlen(folder);
  // The cursor is already past the path here, so a rejected record does not have its path scanned
  // for letters by parse.
  if (n < 0 || n >= kSetPieces || !len) return;
  // A path cut at the buffer would name another file: an overlong one binds nothing.
  if (folderLen + len >= size_t(kPath)) return;
  char* name = set.entries[n].name;
  std::memcpy(name, folder, folderLen);
  std::memcpy(name + folderLen, r.p + from, len);
  name[folderLen + len] = 0;
}

// Reads a texture name and four numbers, each preceded by a blank or a comma. A record with fewer
// numbers adds no rectangle.
void rect(Reader& r) {
  r.blanks();
  TextureRect t{};
  size_t len = 0;
  while (r.more() && !blank(r.peek()) && r.peek() != ',' && !lineEnd(r.peek())) {
    if (len < sizeof t.name - 1) t.name[len++] = char(r.peek());
    r.i++;
  }
  int32_t v[4];
  for (int32_t& x : v) {
    if (!blank(r.peek()) && r.peek() != ',') return;
    r.i++;
    r.blanks();
    if (!r.number(&x)) return;
  }
  if (dunTexRectCount >= kTextureRects) return;
  // The numbers are left, top, width and height in 256ths: 0 128 64 32 gives u from 0 to 0.25 and
  // v from 0.5 to 0.625.
  t.uMin = float(v[0]) / 256, t.vMin = float(v[1]) / 256;
  t.uMax = t.uMin + float(v[2]) / 256, t.vMax = t.vMin + float(v[3]) / 256;
  dunTexRects[dunTexRectCount++] = t;
}

// Names from an earlier parse are cleared first. M and T start a record wherever the scan meets
// them outside a comment, not just at the start of a line.
void parse(MapSet& set, const uint8_t* text, size_t size, const char* folder) {
  for (MapModelEntry& e : set.entries) e.name[0] = 0;
  Reader r{text, size};
  while (r.more()) {
    uint8_t c = r.p[r.i];
    if (c == ';') {
      r.restOfLine();
    } else if (c == 'M' || c == 'm') {
      r.i++;
      piece(r, set, folder);
    } else if (c == 'T' || c == 't') {
      r.i++;
      rect(r);
    } else {
      // A double-byte character is skipped whole: its second byte is no letter.
      r.i += leadByte(c) && r.i + 1 < r.n ? 2 : 1;
    }
  }
}

// Null for an entry whose piece was not loaded, which is how the merge, the marking and the mesh
// building pass over it. Slot 0 stands for no model.
mdl::CxfNode* rootOf(const MapModelEntry& e) {
  return e.slot > 0 && mdl::mdlSlots[e.slot].kind != mdl::MDL_EMPTY ? mdl::mdlSlots[e.slot].root : nullptr;
}

// The arrays a piece brings to the merge, bounded by what lies in its file: its
// coordinate entries (the word at +96 counts entries) make whole blocks of four.
int entriesOf(const mdl::CxfNode& n) {
  int32_t c = n.coords ? n.coordLimit : 0;
  return n.coordCount < c ? (n.coordCount > 0 ? n.coordCount : 0) : c;
}
// Rounds up to whole blocks: 5 entries take 2 blocks, and the 3 unused places keep the zeros of
// the merged buffer.
int blocksOf(const mdl::CxfNode& n) { return (entriesOf(n) + 3) / 4; }
int materialsOf(const mdl::CxfNode& n) {
  int32_t c = n.materials ? n.materialLimit : 0;
  return n.word104 < c ? (n.word104 > 0 ? n.word104 : 0) : c;
}

// A face that names anything outside its piece's arrays is left out of the meshes
// (no corners); the others are rebased onto the merged arrays. Five-corner faces are
// left out too: the mesh keeps the face normal where their fifth corner's normal is.
void rebase(mdl::CxfNode& n, const MapModelEntry& e) {
  // The faces are changed in place, so this may run only once per load of a piece; a second run
  // would add the bases again.
  int blocks = blocksOf(n), materials = materialsOf(n);
  for (int f = 0; f < n.faceCount; f++) {
    mdl::CxfFace& face = n.faces[f];
    bool ok = mdl::MDLfaceValid(n, face) && face.corners <= 4 && face.material >= 0 && face.material < materials &&
              (face.coordBlock == -1 || (face.coordBlock >= 0 && face.coordBlock < blocks));
    if (!ok) {
      // Zero corners is the mark by which DUNmarkNodeUVs and DUNbuildRoomMesh leave the face out.
      face.corners = 0;
      continue;
    }
    for (int k = 0; k < 4; k++) face.normal[k] += e.normalBase;
    face.material += e.materialBase;
    // Block -1 is the format's fixed corners, whatever the piece's place.
    if (face.coordBlock != -1) face.coordBlock = int16_t(face.coordBlock + e.blockBase);
  }
}

}  // namespace

// Compares names without regard to the case of A to Z. Two-byte characters must match exactly,
// because their second byte can have the value of a letter.
bool DUNsameName(const char* a, const char* b) {
  const uint8_t* p = reinterpret_cast<const uint8_t*>(a);
  const uint8_t* q = reinterpret_cast<const uint8_t*>(b);
  for (;;) {
    if (leadByte(*p)) {
      if (p[0] != q[0] || p[1] != q[1]) return false;
      // A lead byte right before the terminator ends both names; stepping on by two would run past
      // the end.
      if (!p[1]) return true;
      p += 2, q += 2;
      continue;
    }
    if (lower(*p) != lower(*q)) return false;
    if (!*p) return true;
    p++, q++;
  }
}

void DUNparseMapSetText(MapSet& set, const char* text, size_t size, const char* folder) {
  parse(set, reinterpret_cast<const uint8_t*>(text), size, folder);
}

int DUNparseMapSet(MapSet& set, const char* path) {
  // A map drawn without pieces of a set has no file of it: nothing to tell.
  bool answered = FLDfileExists(path);
  for (int slot = 0; slot < FLD_SLOTS && !answered; slot++) answered = FLDfind(path, nullptr, slot);
  // Returning before parse leaves the set's names from an earlier load in place.
  if (!answered) return 0;
  uint32_t size = 0;
  uint8_t* data = FLDloadFile(path, &size);
  if (!data) return 0;
  parse(set, data, size, mdlFolder);
  std::free(data);
  return 1;
}

// Drops only the set's own reference; meshes built from the arrays keep them alive through their
// source. The counts go to zero with it, and the bounds test in DUNbuildRoomMesh relies on that.
void DUNclearSetArrays(MapSet& set) {
  set.merged.reset();
  set.normalCount = set.blockCount = set.materialCount = 0;
}

void DUNfreeSetArrays(MapSet& set) { DUNclearSetArrays(set); }

// Loads the named pieces into consecutive model slots from firstSlot, then merges their arrays.
// Returns 0 when memory for the merge runs out, with the set's merged arrays left empty.
int DUNloadSetModels(MapSet& set, int firstSlot) {
  DUNfreeSetArrays(set);
  int s = firstSlot, normals = 0, blocks = 0, materials = 0;
  for (MapModelEntry& e : set.entries) {
    char name[kPath];
    // The name is the one field that survives; slot and bases of an earlier load must not.
    std::memcpy(name, e.name, sizeof name);
    e = MapModelEntry{};
    std::memcpy(e.name, name, sizeof name);
    if (!name[0] || s >= mdl::kSlots || !mdl::MDLload(s, name)) continue;
    const mdl::CxfNode* root = mdl::mdlSlots[s].root;
    if (!root || root->faceCount == 0) {
      mdl::MDLfree(s);
      continue;
    }
    // The slot advances only for a piece that is kept, so a failed or empty one leaves its slot to
    // the next.
    e.slot = s++;
    // Each base is the total of the pieces before it: if the first piece has 10 normals, the
    // second one's normal 3 becomes 13.
    e.normalBase = normals, e.blockBase = blocks, e.materialBase = materials;
    normals += root->normalCount, blocks += blocksOf(*root), materials += materialsOf(*root);
  }
  std::shared_ptr<mdl::CxfModel> m;
  try {
    m = std::make_shared<mdl::CxfModel>();
    m->normals.resize(size_t(normals));
    // One buffer holds both tables, coordinates first: 3 blocks of four 8-byte entries and 2
    // materials take 96 + 16 bytes, with the materials starting at 96.
    m->file.assign(size_t(blocks) * 32 + size_t(materials) * 8, 0);
  } catch (const std::bad_alloc&) {
    return 0;
  }
  for (MapModelEntry& e : set.entries) {
    mdl::CxfNode* root = rootOf(e);
    if (!root) continue;
    if (root->normalCount) std::memcpy(&m->normals[size_t(e.normalBase)], root->normals, size_t(root->normalCount) * 12);
    if (int k = entriesOf(*root)) std::memcpy(&m->file[size_t(e.blockBase) * 32], root->coords, size_t(k) * 8);
    if (int k = materialsOf(*root))
      std::memcpy(&m->file[size_t(blocks) * 32 + size_t(e.materialBase) * 8], root->materials, size_t(k) * 8);
    // Comes after the copies and needs the final bases, since from here on the face indexes are
    // valid only in the merged arrays.
    rebase(*root, e);
  }
  set.merged = m;
  set.normalCount = normals, set.blockCount = blocks, set.materialCount = materials;
  return 1;
}

void DUNresetTextureRects() { dunTexRectCount = 0; }

// Gives each named rectangle the first model texture slot with the same name. The scan ends at the
// first slot without a texture, so it has to follow the loading of the models.
void DUNbindTextureRects() {
  for (int r = 0; r < dunTexRectCount; r++) {
    TextureRect& t = dunTexRects[r];
    if (!t.name[0]) continue;
    for (int s = mdl::kFirstModelTexture; s <= mdl::kLastModelTexture && tex::texSlots[s].current; s++)
      if (DUNsameName(tex::texSlots[s].view.name, t.name)) {
        t.slot = s;
        break;
      }
  }
}

bool DUNinTextureRect(int slot, float u, float v) {
  for (int r = 0; r < dunTexRectCount; r++) {
    const TextureRect& t = dunTexRects[r];
    // Left and top edges belong to the rectangle, right and bottom ones do not, so a point on the
    // border of two neighbours matches only one.
    if (t.slot == slot && t.uMin <= u && u < t.uMax && t.vMin <= v && v < t.vMax) return true;
  }
  return false;
}

// Works on the merged coordinates, which the face indexes address after the merge. One corner
// inside a rectangle is enough to shift all corners of the face.
void DUNmarkNodeUVs(MapSet& set, mdl::CxfNode& node) {
  if (!set.merged) return;
  float* uv = reinterpret_cast<float*>(set.merged->file.data());
  int64_t entries = int64_t(set.blockCount) * 4;
  for (int f = 0; f < node.faceCount; f++) {
    const mdl::CxfFace& face = node.faces[f];
    // Block -1 has no entries in the buffer to shift, and faces dropped by the merge have no
    // corners.
    if (face.texture < 0 || face.coordBlock < 0 || face.corners < 3) continue;
    auto at = [&](int k) -> float* {
      int64_t e = int64_t(face.coordBlock) * 4 + k;
      return e < entries ? uv + 2 * e : nullptr;
    };
    bool inside = false;
    for (int k = 0; k < face.corners; k++)
      if (float* c = at(k); c && DUNinTextureRect(face.texture, c[0], c[1])) inside = true;
    if (!inside) continue;
    // Faces can share a coordinate block. Shifting only values that are not yet negative moves
    // each entry once: (0.25, 0.5) becomes (-1.75, -1.5), and a second face leaves it there.
    for (int k = 0; k < face.corners; k++)
      if (float* c = at(k); c && c[0] >= 0 && c[1] >= 0) c[0] -= 2, c[1] -= 2;
  }
}

void DUNmarkSetUVs(MapSet& set) {
  for (const MapModelEntry& e : set.entries)
    if (mdl::CxfNode* root = rootOf(e)) DUNmarkNodeUVs(set, *root);
}

// Reports the room set's sizes; a null pointer skips that value.
void DUNgetCellSize(float* width, float* depth, float* unit) {
  if (width) *width = dunRoomSet.cellWidth;
  if (depth) *depth = dunRoomSet.cellDepth;
  if (unit) *unit = dunRoomSet.heightUnit;
}

void DUNfreeMesh(int slot) { mdl::MDLfree(slot); }

// Copies the piece of each cell into one mesh, moved to the cell's place on the map. Cells with
// piece 0, or with a piece that did not load, add nothing.
int DUNbuildRoomMesh(int slot, MapSet& set, int block) {
  if (!mdl::MDLslot(slot, "DUNbuildRoomMesh")) return 0;
  DUNfreeMesh(slot);
  MapBlock* b = DUNblock(block);
  MapCell* cells = DUNcells(b);
  auto pieceAt = [&](const MapCell& c) -> mdl::CxfNode* {
    return c.piece > 0 && c.piece < kSetPieces ? rootOf(set.entries[c.piece]) : nullptr;
  };
  // Counts first so that each vector is reserved once. A block without cells gives a count of 0,
  // and b is then not read.
  size_t vertices = 0, faces = 0, count = cells ? size_t(b->width) * size_t(b->depth) : 0;
  for (size_t i = 0; i < count; i++)
    if (mdl::CxfNode* n = pieceAt(cells[i])) {
      vertices += size_t(n->vertexCount);
      for (int f = 0; f < n->faceCount; f++) faces += n->faces[f].corners ? 1 : 0;
    }
  std::shared_ptr<mdl::CxfModel> m;
  try {
    m = std::make_shared<mdl::CxfModel>();
    m->nodes.resize(1);
    m->vertices.reserve(vertices);
    m->faces.reserve(faces);
  } catch (const std::bad_alloc&) {
    return 0;
  }
  std::memcpy(m->magic, "CXF 200 ", 9);
  for (size_t i = 0; i < count; i++) {
    mdl::CxfNode* n = pieceAt(cells[i]);
    if (!n) continue;
    int j = int(i) / b->width, k = int(i) % b->width;
    // Vertex indexes in a piece start at 0, so its faces are moved up by the vertices already in
    // the mesh.
    int32_t placed = int32_t(m->vertices.size());
    for (int v = 0; v < n->vertexCount; v++) {
      mtx::Vec3 p;
      mtx::MTXtransformPoint(&p, n->vertices[v], n->local);
      // The block's origin is counted in cells: column 2 of a block with origin 10 moves the piece
      // by 12 * 0.16 = 1.92. Rows run towards negative z.
      p.x += float(k + b->originX) * set.cellWidth;
      p.z -= float(b->originY + j) * set.cellDepth;
      p.y += float(cells[i].height + b->base) * set.heightUnit;
      m->vertices.push_back(p);
    }
    for (int f = 0; f < n->faceCount; f++) {
      // A copy, because other cells may use the same piece and need its faces unchanged.
      mdl::CxfFace face = n->faces[f];
      if (!face.corners) continue;
      for (int c = 0; c < 4; c++) face.vertex[c] += placed;
      // The group's face normal, where the path and automap code read it.
      mtx::Vec3 normal{0, 0, 0};
      // The range test also covers a set without merged arrays, as its normalCount is 0 and merged
      // is not touched.
      if (face.normal[0] >= 0 && face.normal[0] < set.normalCount) normal = set.merged->normals[size_t(face.normal[0])];
      std::memcpy(reinterpret_cast<uint8_t*>(&face) + 40, &normal, 12);
      m->faces.push_back(face);
    }
  }
  // The pointers are taken only now that both vectors have their final size; adding elements later
  // could move the storage.
  mdl::CxfNode& node = m->nodes[0];
  node = mdl::CxfNode{};
  node.words[10] = uint8_t(slot), node.words[11] = uint8_t(slot >> 8);
  mtx::MTXidentity(&node.local);
  node.vertexCount = int32_t(m->vertices.size());
  node.vertices = m->vertices.empty() ? nullptr : m->vertices.data();
  node.faceCount = int32_t(m->faces.size());
  node.faces = m->faces.empty() ? nullptr : m->faces.data();
  if (set.merged) {
    // Normals, coordinates and materials are shared with the set, not copied. The reference in
    // source keeps them in memory as long as the mesh exists.
    const mdl::CxfModel& a = *set.merged;
    node.normalCount = set.normalCount;
    node.normals = a.normals.empty() ? nullptr : a.normals.data();
    node.coordCount = set.blockCount;
    node.coords = set.blockCount ? a.file.data() : nullptr;
    node.coordLimit = set.blockCount * 4;
    node.word104 = set.materialCount;
    node.materials =
        set.materialCount ? reinterpret_cast<const mdl::CxfMaterial*>(a.file.data() + size_t(set.blockCount) * 32)
                          : nullptr;
    node.materialLimit = set.materialCount;
    m->source = set.merged;
  }
  return mdl::MDLadopt(slot, std::move(m));
}

// Clears what an earlier load made, reads both sets, then builds the meshes and their tasks.
void DUNloadMaps() {
  // A second load replaces the first one's fade and mesh tasks, which would otherwise
  // draw every room twice and fade it at twice the speed.
  for (int i = 0; i < gMadeCount; i++)
    if (ActTask* t = ACTtask(gMade[i].addr); t && ACTserial(t) == gMade[i].serial) ACTdelete(t);
  gMadeCount = 0;
  for (int k = 1; k <= kMeshBlocks; k++) DUNfreeMesh(kRoomMeshSlot - 1 + k), DUNfreeMesh(kLightMeshSlot - 1 + k);
  DUNfreeSetArrays(dunRoomSet);
  DUNfreeSetArrays(dunLightSet);
  DUNresetTextureRects();
  char path[kPath + 16];
  std::snprintf(path, sizeof path, "%smap01.bmc", mdlFolder);
  DUNparseMapSet(dunRoomSet, path);
  std::snprintf(path, sizeof path, "%slmap01.bmc", mdlFolder);
  DUNparseMapSet(dunLightSet, path);
  DUNclearSetArrays(dunRoomSet);
  DUNclearSetArrays(dunLightSet);
  DUNloadSetModels(dunRoomSet, kRoomPieceSlot);
  DUNloadSetModels(dunLightSet, kLightPieceSlot);
  DUNgetCellSize(&dunCellSize[0], &dunCellSize[1], &dunCellSize[2]);
  // Rectangles need their texture slots before the marking can match faces, and both marking calls
  // need the merged arrays.
  DUNbindTextureRects();
  DUNmarkSetUVs(dunRoomSet);
  DUNmarkSetUVs(dunLightSet);
  // Only tasks that were really created are noted, so gMade holds no empty entries.
  auto remember = [](ActTask* t) {
    if (t) gMade[gMadeCount++] = {ACTaddr(t), ACTserial(t)};
  };
  remember(ACTcreate(&DUNfadeRooms, kMapTaskList));
  int n = DUNblockCount();
  if (n > kMeshBlocks)
    plat::debugPrintf("DUN : %d blocks; only blocks 1-%d get meshes and rooms\n", n, kMeshBlocks);
  DUNcheckBlocks();
  for (int k = 1; k <= n && k <= kMeshBlocks; k++) {
    struct {
      MapSet& set;
      int slot, list;
      uint32_t flags;
    } meshes[2] = {{dunRoomSet, kRoomMeshSlot - 1 + k, kMapTaskList, kRoomFlags},
                   {dunLightSet, kLightMeshSlot - 1 + k, kLightTaskList, kLightFlags}};
    for (auto& mesh : meshes) {
      DUNbuildRoomMesh(mesh.slot, mesh.set, k);
      ActTask* t = scn::SCNcreateModel(mesh.list, mesh.slot, nullptr, nullptr, nullptr);
      if (!t) continue;
      t->exec = SPCfuncId(&DUNcullRoom);
      rdr::RenderRecord* r = rdr::RDRtaskRecord(t);
      r->flags |= mesh.flags;
      // The block number goes into both halves of the word: block 5 gives 0x00050005.
      r->word52 = uint32_t(k) | uint32_t(k) << 16;
      remember(t);
    }
  }
}

// The lists are emptied whole, so the remembered tasks go with them and the count is simply reset.
void DUNunloadMaps() {
  ACTdeleteList(kMapTaskList);
  ACTdeleteList(16);
  ACTdeleteList(kLightTaskList);
  gMadeCount = 0;
  for (int k = 1; k <= kMeshBlocks; k++) DUNfreeMesh(kRoomMeshSlot - 1 + k), DUNfreeMesh(kLightMeshSlot - 1 + k);
  for (int s = mdl::kFirstModelTexture; s <= mdl::kLastModelTexture; s++) tex::TEXfree(s);
  DUNfreeSetArrays(dunRoomSet);
  DUNfreeSetArrays(dunLightSet);
}

// Returns the sets, rectangles and sizes to their starting values. The remembered tasks are
// forgotten, not deleted, and model slots are not freed.
void DUNresetSets() {
  for (MapSet* s : {&dunRoomSet, &dunLightSet}) {
    for (MapModelEntry& e : s->entries) e = MapModelEntry{};
    DUNclearSetArrays(*s);
    s->cellWidth = s->cellDepth = 0.16f, s->heightUnit = 0.02f;
  }
  dunTexRectCount = 0;
  std::memset(dunTexRects, 0, sizeof dunTexRects);
  std::memset(dunCellSize, 0, sizeof dunCellSize);
  gMadeCount = 0;
}

}  // namespace kyr::dun
