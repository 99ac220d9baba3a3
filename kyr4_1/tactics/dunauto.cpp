/*
 * Builds the automap as one flat model, with a square for each drawable cell and each marker in
 * use, and shows or hides squares by stepping their material. The build fills the model's faces
 * and the square list in the same order, cells first and markers after, and the fade depends on
 * that pairing. Script commands edit markers, icons, window and centre in the shared state,
 * rebuild when the squares may change, and set `update`. That value is 0 when settled, positive to
 * fade in step by step and negative to show squares at once.
 */
#include "kyr4_1/tactics/dunauto.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "engine/gsq.h"
#include "engine/kyrtactics.h"
#include "engine/spc.h"
#include "kyr4_1/display/dgllist.h"
#include "kyr4_1/display/mdl.h"
#include "kyr4_1/display/mtx.h"
#include "kyr4_1/display/rdrpass.h"
#include "kyr4_1/tactics/dun.h"
#include "kyr4_1/tactics/dunpath.h"
#include "kyr4_1/tactics/dunwalk.h"
#include "platform/debug.h"
#include "platform/msgbox.h"

namespace kyr::dun {

AutomapState dunAutomap;

namespace {

constexpr int kMaps = 64;
constexpr float kSquare = 16;
constexpr float kEdge = 0.5f, kEdgeShort = 0.46f;

AutomapState& S() { return dunAutomap; }

bool sameCell(const int32_t a[3], const int32_t b[3]) { return a[0] == b[0] && a[1] == b[1] && a[2] == b[2]; }

// The window holds a low and a high offset for each axis, both inclusive, relative to the current
// centre. Offsets -5 and 5 around centre x 20 accept x 15 to 25.
bool inWindow(int x, int y, int z) {
  int32_t c[3];
  DUNautomapCentre(c);
  const int16_t* w = S().window;
  return x >= c[0] + w[0] && x <= c[0] + w[1] && y >= c[1] + w[2] && y <= c[1] + w[3] && z >= c[2] + w[4] &&
         z <= c[2] + w[5];
}

// The coordinate block of a square, -1 when it has none.
int pieceBlock(int piece) {
  // Cells without a floor (0) and walkable cells without a model (negative) get no square.
  if (piece <= 0 || piece >= kPieceIcons) return -1;
  uint16_t b = S().pieceIcons[piece].block;
  return (b & AMI_NO_SQUARE) || b >= kAutoCoordBlocks ? -1 : b;
}

int markerBlock(const AutomapMarker& m) {
  if (m.icon >= kMarkerIcons) return -1;
  const AutomapIcon& icon = S().markerIcons[m.icon];
  if (icon.block & AMI_NO_SQUARE) return -1;
  int b = icon.block;
  // A turning icon owns two neighbouring blocks. North, or south without west, takes the second;
  // the rest keep the first. With block 4, north gives 5, while east or south-west gives 4. The
  // range test comes after this, so the second block is checked as well.
  if ((icon.flags & AMI_TURNS) && ((m.direction & DIR_N) || ((m.direction & DIR_S) && !(m.direction & DIR_W)))) b++;
  return b < kAutoCoordBlocks ? b : -1;
}

// The fixed arrays of the model: 33 coordinate blocks (an 8 x 8 grid of 16/128 cells,
// each icon 15/128 wide inset by 1/128) and 9 materials.
void fixedArrays(std::vector<uint8_t>& file) {
  file.assign(size_t(kAutoCoordBlocks) * 32 + size_t(kAutoMaterials) * 8, 0);
  for (int k = 0; k < kAutoCoordBlocks; k++) {
    // Block 10 is column 2, row 1, so it runs from 33/128 to 48/128 across and from 17/128 to
    // 32/128 down.
    float u0 = float((k % 8) * 16 + 1) / 128, v0 = float((k / 8) * 16 + 1) / 128;
    float u1 = u0 + 15.0f / 128, v1 = v0 + 15.0f / 128;
    const float uv[8] = {u0, v0, u1, v0, u1, v1, u0, v1};
    std::memcpy(file.data() + size_t(k) * 32, uv, 32);
  }
  auto* mats = reinterpret_cast<mdl::CxfMaterial*>(file.data() + size_t(kAutoCoordBlocks) * 32);
  // Material 0 hides a face. Materials 1 to 8 are white with a fourth byte rising from 24 to 192,
  // so the material index serves as the fade level.
  mats[0].hide = 1;
  for (int k = 1; k < kAutoMaterials; k++) mats[k] = mdl::CxfMaterial{255, 255, 255, uint8_t(24 * k), {}, 0};
}

void addSquare(mdl::CxfModel& m, float x, float y, int block) {
  int32_t v = int32_t(m.vertices.size());
  // Map y grows southward but model y is negated, so cell (2, 1) spans x 32 to 48 and y -16 to
  // -32.
  float x0 = x * kSquare, y0 = 0.0f - y * kSquare, x1 = x0 + kSquare, y1 = y0 - kSquare;
  m.vertices.push_back({x0, y0, 0});
  m.vertices.push_back({x1, y0, 0});
  m.vertices.push_back({x1, y1, 0});
  m.vertices.push_back({x0, y1, 0});
  mdl::CxfFace f{};
  f.corners = 4;
  for (int k = 0; k < 4; k++) f.vertex[k] = v + k, f.normal[k] = 0;
  // Every square starts hidden; the fade raises it later.
  f.material = 0;
  f.texture = kAutomapTexture;
  f.coordBlock = int16_t(block);
  m.faces.push_back(f);
}

mdl::CxfNode* rootOf(int slot) {
  mdl::ModelSlot* s = slot >= 0 && slot < mdl::kSlots ? &mdl::mdlSlots[slot] : nullptr;
  return s && s->kind != mdl::MDL_EMPTY ? s->root : nullptr;
}

// The marker of cells a and b: the entry in use with them, else the first free one
// (or -1 with the overflow box).
int markerFor(const int32_t a[3], const int32_t b[3]) {
  // The whole table is searched for a match before a free entry is taken, so setting a known pair
  // of cells updates its marker and adds no duplicate.
  for (int i = 0; i < kAutoMarkers; i++) {
    const AutomapMarker& m = S().markers[i];
    if ((m.flags & AM_IN_USE) && sameCell(m.a, a) && sameCell(m.b, b)) return i;
  }
  for (int i = 0; i < kAutoMarkers; i++)
    if (!S().markers[i].flags) return i;
  DUNautomapOverflow();
  return -1;
}

}  // namespace

// Returns 0 only when the table is full. Zero `flags` or `icon` means "leave as it is".
int DUNsetAutomapMarker(const int32_t a[3], const int32_t b[3], int direction, int flags, int icon) {
  int i = markerFor(a, b);
  if (i < 0) return 0;
  AutomapMarker& m = S().markers[i];
  uint8_t oldFlags = m.flags;
  uint16_t oldIcon = m.icon;
  std::memcpy(m.a, a, 12);
  std::memcpy(m.b, b, 12);
  // Without a direction bit from the caller, the direction is worked out from the two cells.
  m.direction = uint8_t(direction & LINK_DIRS ? direction : DUNdirectionBetween(a, b));
  if (flags) m.flags = uint8_t(flags | AM_IN_USE);
  if (icon) m.icon = uint16_t(icon);
  // AM_SHOWN is read by the fade alone, so toggling it needs no new geometry. A change of icon or
  // of another flag does.
  if (((oldFlags ^ m.flags) & ~AM_SHOWN) || oldIcon != m.icon) DUNbuildAutomap(S().slot);
  S().update = -1;
  return 1;
}

namespace {

void removeMarker(const int32_t a[3], const int32_t b[3]) {
  for (AutomapMarker& m : S().markers)
    if ((m.flags & AM_IN_USE) && sameCell(m.a, a) && sameCell(m.b, b)) {
      m = AutomapMarker{};
      break;
    }
  // The built squares refer to markers by index, so the model is rebuilt once an entry has been
  // cleared.
  DUNbuildAutomap(S().slot);
  S().update = -1;
}

void cellAt(const uint8_t* p, int32_t c[3]) {
  // The cast through int16_t keeps the sign: the bytes FF FF give -1, not 65535.
  for (int k = 0; k < 3; k++) c[k] = int16_t(LEget16(p + 2 * k));
}

void words6(const uint8_t* p, int16_t out[6]) {
  for (int k = 0; k < 6; k++) out[k] = int16_t(LEget16(p + 2 * k));
}

// Smallest and largest cell over all blocks.
void mapBounds(int32_t lo[3], int32_t hi[3]) {
  bool any = false;
  for (int k = 0; k < 3; k++) lo[k] = hi[k] = 0;
  for (int n = 1; n <= DUNblockCount(); n++) {
    const MapBlock* b = DUNblock(n);
    const MapCell* cells = DUNcells(b);
    if (!cells) continue;
    int32_t x0 = b->originX, x1 = b->originX + b->width - 1, y0 = b->originY, y1 = b->originY + b->depth - 1;
    for (int i = 0; i < b->width * b->depth; i++) {
      int32_t z = b->base + cells[i].height;
      // The first cell seeds both bounds. Otherwise the zero defaults would stretch a map that
      // lies wholly away from the origin. With no cells at all, every bound stays 0.
      if (!any) lo[0] = x0, hi[0] = x1, lo[1] = y0, hi[1] = y1, lo[2] = hi[2] = z, any = true;
      lo[0] = std::min(lo[0], x0), hi[0] = std::max(hi[0], x1);
      lo[1] = std::min(lo[1], y0), hi[1] = std::max(hi[1], y1);
      lo[2] = std::min(lo[2], z), hi[2] = std::max(hi[2], z);
    }
  }
}

void writeTaskWord32(ActTask* t, int offset, int32_t v) {
  // Offset 0 means the script does not want this value. The upper test keeps the write inside the
  // task record.
  if (offset <= 0 || offset + 4 > int(sizeof(ActTask))) return;
  std::memcpy(reinterpret_cast<uint8_t*>(t) + offset, &v, 4);
}

float floatOf(uint32_t w) {
  float f;
  std::memcpy(&f, &w, 4);
  return f;
}

void walkerCell(int32_t c[3]) {
  Walker* w = DUNcurrentWalker();
  for (int k = 0; k < 3; k++) c[k] = w ? w->cell[k] : 0;
}

}  // namespace

// Each map has 16 bytes, one bit for each of the 128 rooms, so map 3 starts at byte 48. Null when
// no map is current or no save block is set.
uint8_t* DUNexploredBits() {
  if (dunCurrentMap < 0 || dunCurrentMap >= kMaps || !tacSaveBlocks.automap) return nullptr;
  return SPCpeek(tacSaveBlocks.automap + uint32_t(dunCurrentMap) * 16, 16);
}

void DUNsetExplored(int room) {
  uint8_t* bits = DUNexploredBits();
  // Room 10 is bit 2 of byte 1.
  if (bits && room >= 0 && room < kRooms) bits[room >> 3] |= uint8_t(1 << (room & 7));
}

void DUNrequestAutomapUpdate() {
  // A pending request is left alone, so a jump to full (-1) is not weakened to a gradual fade.
  if (S().update == 0) S().update = 1;
}

void DUNautomapCentre(int32_t c[3]) {
  AutomapState& s = S();
  if (s.centreTask) {
    ActTask* t = ACTtask(s.centreTask);
    // The address alone is not enough, as a later task may occupy the same place; the serial tells
    // them apart.
    if (t && ACTserial(t) == s.centreSerial) {
      for (int k = 0; k < 3; k++) {
        int off = s.centreOffsets[k];
        c[k] = 0;
        // The centre is read from the task's own fields on every call, so the map follows as they
        // change. An offset of 0 or outside the record yields 0.
        if (off > 0 && off + 4 <= int(sizeof(ActTask))) std::memcpy(&c[k], reinterpret_cast<uint8_t*>(t) + off, 4);
      }
      return;
    }
    s.centreTask = s.centreSerial = 0;  // the task ended: back to the party
  }
  walkerCell(c);
}

// Returns the number of squares, or -1 on failure. The slot's old model is freed before the new
// one is made, so a failed build leaves no old map behind.
int DUNbuildAutomap(int slot) {
  AutomapState& s = S();
  // Reset before any early return, so the square list never describes a model that is gone.
  s.squareCount = 0;
  if (slot < 0 || slot >= mdl::kSlots) return -1;
  mdl::MDLfree(slot);
  std::shared_ptr<mdl::CxfModel> m;
  try {
    m = std::make_shared<mdl::CxfModel>();
    m->nodes.resize(1);
    m->normals.push_back({0, 1, 0});
    fixedArrays(m->file);
    // Room for the largest possible map is reserved inside the try block, so the pushes further
    // down need no allocation of their own.
    m->vertices.reserve(4 * (kAutoSquares + kAutoMarkers));
    m->faces.reserve(kAutoSquares + kAutoMarkers);
  } catch (const std::bad_alloc&) {
    return -1;
  }
  std::memcpy(m->magic, "CXF 200 ", 9);
  bool cut = false;
  for (int n = 1; n <= DUNblockCount(); n++) {
    const MapBlock* b = DUNblock(n);
    const MapCell* cells = DUNcells(b);
    if (!cells) continue;
    for (int j = 0; j < b->depth; j++)
      for (int k = 0; k < b->width; k++) {
        const MapCell& c = cells[j * b->width + k];
        int block = pieceBlock(c.piece);
        if (block < 0) continue;
        // The limit applies to cells only; marker squares are added on top of it.
        if (s.squareCount >= kAutoSquares) {
          cut = true;
          continue;
        }
        AutomapSquare& q = s.squares[s.squareCount++];
        q = AutomapSquare{-1, n, b->originX + k, b->originY + j, b->base + c.height};
        addSquare(*m, float(q.x), float(q.y), block);
      }
  }
  if (cut) plat::debugPrintf("DUNbuildAutomap : more than %d cells, the rest get no square\n", kAutoSquares);
  for (int i = 0; i < kAutoMarkers; i++) {
    const AutomapMarker& mk = s.markers[i];
    if (!(mk.flags & AM_IN_USE)) continue;
    int block = markerBlock(mk);
    if (block < 0) continue;
    float x = float(mk.a[0]), y = float(mk.a[1]);
    uint16_t flags = s.markerIcons[mk.icon].flags;
    // Moves the square toward the cell's border: a north marker on cell (3, 2) is drawn at y 1.5,
    // or 1.54 with the short edge.
    if (flags & AMI_EDGE) {
      float e = flags & AMI_EDGE_SHORT ? kEdgeShort : kEdge;
      if (mk.direction & DIR_N) y -= e;
      if (mk.direction & DIR_W) x -= e;
      if (mk.direction & DIR_S) y += e;
      if (mk.direction & DIR_E) x += e;
    }
    // The unshifted cell is recorded, so window and room tests use the marker's real cell.
    s.squares[s.squareCount++] = AutomapSquare{i, 0, mk.a[0], mk.a[1], mk.a[2]};
    addSquare(*m, x, y, block);
  }
  // Pointers into the vectors are taken only now that the vectors are complete, because growth
  // could move their contents.
  mdl::CxfNode& node = m->nodes[0];
  node = mdl::CxfNode{};
  mtx::MTXidentity(&node.local);
  node.vertexCount = int32_t(m->vertices.size());
  node.vertices = m->vertices.empty() ? nullptr : m->vertices.data();
  node.normalCount = 1;
  node.normals = m->normals.data();
  node.coordCount = kAutoCoordBlocks;
  node.coords = m->file.data();
  node.coordLimit = kAutoCoordBlocks * 4;
  node.word104 = kAutoMaterials;
  node.materials = reinterpret_cast<const mdl::CxfMaterial*>(m->file.data() + size_t(kAutoCoordBlocks) * 32);
  node.materialLimit = kAutoMaterials;
  node.faceCount = int32_t(m->faces.size());
  node.faces = m->faces.empty() ? nullptr : m->faces.data();
  if (!mdl::MDLadopt(slot, std::move(m))) {
    s.squareCount = 0;
    return -1;
  }
  return s.squareCount;
}

// Moves each square one step toward its wanted state. Returns 1 while something changed, and 0
// once settled or when there is nothing to do.
int DUNfadeAutomap(int slot) {
  AutomapState& s = S();
  if (!s.update) return 0;
  mdl::CxfNode* root = rootOf(slot);
  // A face count that differs from the list means the slot no longer holds the model built here,
  // so indexing its faces by square would be wrong.
  if (!root || root->faceCount != s.squareCount) {
    s.update = 0;
    return 0;
  }
  static bool wanted[kAutoSquares + kAutoMarkers];
  // Cell squares lead the list, so the first one with a marker index ends them.
  int cells = 0;
  while (cells < s.squareCount && s.squares[cells].marker < 0) cells++;
  for (int i = 0; i < cells; i++) {
    const AutomapSquare& q = s.squares[i];
    wanted[i] = DUNroomExplored(q.block) && inWindow(q.x, q.y, q.z);
  }
  for (int i = cells; i < s.squareCount; i++) {
    const AutomapSquare& q = s.squares[i];
    const AutomapMarker& mk = s.markers[q.marker];
    wanted[i] = (mk.flags & AM_SHOWN) && inWindow(q.x, q.y, q.z) &&
                DUNroomExplored(DUNfindCell(nullptr, nullptr, nullptr, q.x, q.y, q.z) & 0xFF);
    // Such an icon also reveals the cell squares on the sides it faces, even when their rooms are
    // unexplored. This works because the cells were decided in the loop before, and here they can
    // only be turned on.
    if (!wanted[i] || !(s.markerIcons[mk.icon].flags & AMI_NEIGHBOURS)) continue;
    static const int kDx[4] = {0, -1, 0, 1}, kDy[4] = {-1, 0, 1, 0}, kDir[4] = {DIR_N, DIR_W, DIR_S, DIR_E};
    for (int d = 0; d < 4; d++) {
      if (!(mk.direction & kDir[d])) continue;
      for (int c = 0; c < cells; c++)
        if (s.squares[c].x == q.x + kDx[d] && s.squares[c].y == q.y + kDy[d]) wanted[c] = true;
    }
  }
  bool changed = false;
  for (int i = 0; i < s.squareCount; i++) {
    int32_t& mat = root->faces[i].material;
    // Fading in takes eight calls from 0 to 8, or one when `update` is negative. Fading out goes
    // one step a call either way.
    int to = wanted[i] ? (s.update < 0 ? kAutoMaterials - 1 : std::min(mat + 1, kAutoMaterials - 1))
                       : std::max(mat - 1, 0);
    if (to != mat) mat = to, changed = true;
  }
  // Cleared only after a pass without changes, so a negative `update` stays in force until the
  // squares have settled.
  if (!changed) s.update = 0;
  return changed ? 1 : 0;
}

void DUNsetAutomapWindow(const int16_t window[6]) {
  std::memcpy(S().window, window, sizeof S().window);
  S().update = 1;
}

void DUNselectAutomapWindow(int preset, int mode) {
  AutomapState& s = S();
  // Mode 1 remembers the preset, mode 2 recalls the remembered one, and other modes just apply it.
  // The range test follows, so it covers a recalled value too.
  if (mode == 1) s.preset = preset;
  else if (mode == 2) preset = s.preset;
  if (preset < 0 || preset >= kWindowPresets) return;
  DUNsetAutomapWindow(s.presets[preset]);
}

void DUNautomapOverflow() {
  plat::messageBox("Error", "自動マップマーカオーバーフロー", plat::MB_OK | plat::MB_ICONHAND);
}

void DUNcmdAutomap(ActTask* task) {
  // Four bytes are enough to read the operation; the instruction is fetched again below at its
  // full length.
  const uint8_t* p = GSQinstr(task, 4);
  if (!p) return;
  AutomapState& s = S();
  int op = p[2];
  // Instruction length in bytes by operation, with 0 for operations that do not exist.
  static const uint8_t kLength[35] = {8, 4, 8, 16, 4, 12, 8, 12, 4, 4, 8, 16, 0, 0, 0,  0,  16, 12,
                                      0, 0, 0, 0,  0, 0,  0, 0,  0, 0, 0, 0,  0, 0, 16, 16, 4};
  uint32_t len = op < 35 ? kLength[op] : 0;
  if (!len) {
    GSQfault(task, "DUNcmdAutomap : operation not defined");
    return;
  }
  if (!(p = GSQinstr(task, len))) return;
  int32_t a[3] = {}, b[3] = {}, index = 0;
  // The cells of the current trigger, if there is one. Operations 2 and 4 do nothing without it.
  bool trig = dunCurrentTrigger && dunCurrentTrigger(a, b, &index);
  switch (op) {
    case 0:
      // A map number out of range leaves the current map unchanged.
      if (LEget16(p + 4) < kMaps) dunCurrentMap = LEget16(p + 4);
      break;
    case 1:
      std::memset(s.markers, 0, sizeof s.markers);
      break;
    case 2:
      if (trig) DUNsetAutomapMarker(a, b, p[3], p[4], LEget16(p + 6));
      break;
    case 3: {
      int32_t c[3];
      cellAt(p + 8, c);
      // Both ends are the same cell, so the direction should be given in the instruction byte.
      DUNsetAutomapMarker(c, c, p[3], p[4], LEget16(p + 6));
      break;
    }
    case 4:
      if (trig) removeMarker(a, b);
      break;
    case 5: {
      int32_t c[3];
      cellAt(p + 4, c);
      removeMarker(c, c);
      break;
    }
    case 6:
      s.slot = LEget16(p + 4);
      DUNbuildAutomap(s.slot);
      // A newly chosen slot drops any centre task, which puts the map back on the current walker.
      s.centreTask = s.centreSerial = 0;
      s.update = -1;
      break;
    case 7: {
      uint32_t pieces = LEget32(p + 4), markers = LEget32(p + 8);
      // Each icon table is replaced only if its address can be read; otherwise the old one stays.
      if (const uint8_t* src = SPCpeek(pieces, sizeof s.pieceIcons)) std::memcpy(s.pieceIcons, src, sizeof s.pieceIcons);
      if (const uint8_t* src = SPCpeek(markers, sizeof s.markerIcons))
        std::memcpy(s.markerIcons, src, sizeof s.markerIcons);
      DUNbuildAutomap(s.slot);
      s.update = -1;
      break;
    }
    case 8:
      // Taken as signed, so a script byte of 255 means -1, a jump to full.
      s.update = int8_t(p[3]);
      break;
    case 9:
      DUNfadeAutomap(s.slot);
      break;
    case 10:
      s.display = LEget16(p + 4);
      break;
    // The ten bytes from p[3] are offsets into the calling task, one for each value: walker cell,
    // lowest cell, highest cell, display.
    case 11: {
      int32_t w[3], lo[3], hi[3];
      walkerCell(w);
      mapBounds(lo, hi);
      const int32_t values[10] = {w[0], w[1], w[2], lo[0], lo[1], lo[2], hi[0], hi[1], hi[2], int32_t(s.display)};
      for (int k = 0; k < 10; k++) writeTaskWord32(task, p[3 + k], values[k]);
      break;
    }
    case 16: {
      // This byte is both the switch and the first of three task offsets that hold the centre.
      if (p[12]) {
        s.centreTask = ACTaddr(task);
        s.centreSerial = ACTserial(task);
        for (int k = 0; k < 3; k++) s.centreOffsets[k] = p[12 + k];
      } else {
        s.centreTask = s.centreSerial = 0;
      }
      int32_t c[3];
      DUNautomapCentre(c);
      rdr::RenderRecord& r = *rdr::RDRtaskRecord(task);
      mtx::Matrix4 m;
      mtx::MTXrotateXYZ(&m, mtx::Vec3{r.rot[0], r.rot[1], r.rot[2]});
      // Moves the map so that the middle of the centre cell lands on the script's position. For
      // centre (2, 1) at size 1 the shift is (-40, 24), and that square's middle lies at (40,
      // -24). The shift is rotated with the map so that this also holds when it is turned.
      mtx::Vec3 v{-(float(c[0]) * kSquare + 8) * r.size[0], (float(c[1]) * kSquare + 8) * r.size[1], 0};
      mtx::MTXtransformPoint(&v, v, m);
      r.pos[0] = v.x + floatOf(LEget32(p + 4));
      r.pos[1] = v.y + floatOf(LEget32(p + 8));
      r.pos[2] = v.z;
      break;
    }
    case 17: {
      int32_t w[3], c[3];
      walkerCell(w);
      DUNautomapCentre(c);
      rdr::RenderRecord& r = *rdr::RDRtaskRecord(task);
      // Sixteen units for each cell between walker and centre, less half a square. When both are
      // the same cell, only -8 times the size is added to the script's position.
      r.pos[0] = (float(w[0] - c[0]) * kSquare - 8) * r.size[0] + floatOf(LEget32(p + 4));
      r.pos[1] = (float(w[1] - c[1]) * kSquare - 8) * r.size[1] + floatOf(LEget32(p + 8));
      if (DUNcurrentWalker() && inWindow(w[0], w[1], w[2])) task->flags &= ~dgl::DGL_HIDDEN;
      else task->flags |= dgl::DGL_HIDDEN;
      break;
    }
    case 32: {
      int16_t w[6];
      words6(p + 4, w);
      DUNsetAutomapWindow(w);
      break;
    }
    case 33:
      if (p[3] < kWindowPresets) words6(p + 4, s.presets[p[3]]);
      break;
    case 34:
      // The low six bits are the preset and the top two the mode, so 0x43 remembers and applies
      // preset 3.
      DUNselectAutomapWindow(p[3] & 0x3F, p[3] >> 6);
      break;
    default:
      break;
  }
  // Reached only by operations that ran; the early returns above leave the task on its
  // instruction.
  task->ip += len;
}

void DUNresetAutomap() {
  std::memset(static_cast<void*>(&dunAutomap), 0, sizeof dunAutomap);
  // Zero would name a real model slot. With -1 a build stops early until a script assigns one.
  dunAutomap.slot = -1;
}

}  // namespace kyr::dun
