/*
 * Copies primitives into fixed pools and replays them later in depth order. RDRqueueTranslucent
 * appends an entry and has classify fill its vertices, indices, opaque count and depth;
 * RDRdrawTranslucent then sorts the pointers in order[] and makes both sweeps from those index
 * ranges. Drawing leaves the entries in place, so RDRclearTranslucent has to follow before new
 * primitives are gathered, or the old ones are drawn again.
 */
#include "kyr4_1/display/rdrqueue.h"

#include <cstring>

#include "kyr4_1/display/rdrrec.h"

namespace kyr::rdr {

TranslucentQueue rdrQueue;

namespace {

float zOf(const QueueVertex& v) { return v.screen.z; }
uint32_t alphaOf(const QueueVertex& v) { return v.screen.diffuse >> 24; }
// A negative texture coordinate marks the vertex translucent and is moved up by 2.
bool raiseNegative(QueueVertex& v) {
  float& u = v.screen.u;
  float& w = v.screen.v;
  if (!(u < 0) && !(w < 0)) return false;
  u += 2.0f, w += 2.0f;
  return true;
}
bool translucentVertex(QueueVertex& v) {
  // Raised before the alpha test, so that a vertex with low alpha has its coordinates moved too.
  // Alpha 192 counts as translucent, 193 does not.
  bool raised = raiseNegative(v);
  return alphaOf(v) <= 192 || raised;
}
bool additive(uint32_t flags) { return (flags & (RF_BLEND | RF_ADDITIVE)) == (RF_BLEND | RF_ADDITIVE); }

// Triangles by key, descending, three indices moving with each key.
void sortTriangles(uint16_t* idx, float* keys, int n) {
  int h = 1;
  // Gaps run 1, 4, 13, 40 and so on: n = 14 starts at 13, then h /= 3 gives 4 and 1.
  if (n > 3) {
    h = 4;
    while (3 * h < n) h = 3 * h + 1;
  }
  for (; h > 0; h /= 3)
    for (int i = h; i < n; i++) {
      float k = keys[i];
      uint16_t t[3] = {idx[3 * i], idx[3 * i + 1], idx[3 * i + 2]};
      int j = i;
      for (; j >= h && keys[j - h] < k; j -= h) {
        keys[j] = keys[j - h];
        std::memcpy(&idx[3 * j], &idx[3 * (j - h)], 3 * sizeof(uint16_t));
      }
      keys[j] = k;
      std::memcpy(&idx[3 * j], t, sizeof t);
    }
}

void sortEntries(QueueEntry** e, int n) {
  int h = 1;
  while (h < n / 3) h = 3 * h + 1;
  for (; h > 0; h /= 3)
    for (int i = h; i < n; i++) {
      QueueEntry* x = e[i];
      int j = i;
      for (; j >= h && e[j - h]->depth < x->depth; j -= h) e[j] = e[j - h];
      e[j] = x;
    }
}

void drawIndexed(const QueueEntry& e, const uint16_t* idx, int n, const char* sweep) {
  // Indices count from the entry's own first vertex, so 16 bits are enough.
  const QueueVertex* v = &rdrQueue.vertices[e.first];
  if (e.fvf == FVF_SCREEN)
    plat::d3dDrawTL(*e.device, e.primitive, &v->screen, e.count, idx, n);
  else
    plat::d3dDrawLit(*e.device, e.primitive, &v->lit, e.count, idx, n);
  RDRlogDraw({sweep, e.fvf, e.slot, e.flags, e.count, n, e.depth, e.device});
}

const QueueEntry* gLastSet;
void statesFor(const QueueEntry& e) {
  // Compares entries, not their states. It saves the change when the entry that ended the opaque
  // sweep also begins the translucent one.
  if (gLastSet == &e) return;
  if (gLastSet) RDRresetBlend(*gLastSet->device, gLastSet->flags);
  RDRsetTexture(*e.device, e.flags, e.slot, 0);
  RDRsetBlend(*e.device, e.flags);
  gLastSet = &e;
}

// Fills entry e from the vertices: copies, classifies and sorts them.
void classify(QueueEntry& e, const void* vertices) {
  QueueVertex* v = &rdrQueue.vertices[e.first];
  uint16_t* idx = &rdrQueue.indices[e.first];
  std::memcpy(v, vertices, sizeof(QueueVertex) * size_t(e.count));
  bool add = additive(e.flags);
  double sum = 0;
  if (e.primitive != plat::D3DPrimitive::TriangleList) {
    // Lines are drawn whole in their order: opaque unless one vertex is not.
    bool translucent = add;
    for (int i = 0; i < e.count; i++) {
      idx[i] = uint16_t(i);
      // The call stands left of the || so that it runs for every vertex, since it also raises
      // negative coordinates.
      translucent = translucentVertex(v[i]) || translucent;
      sum += zOf(v[i]);
    }
    e.opaque = translucent ? 0 : e.count;
    e.depth = float(sum / e.count);
    return;
  }
  int tris = e.count / 3;
  float* keys = rdrQueue.keys;
  for (int t = 0; t < tris; t++) {
    bool translucent = add;
    float key = 0;
    for (int k = 0; k < 3; k++) {
      QueueVertex& x = v[3 * t + k];
      idx[3 * t + k] = uint16_t(3 * t + k);
      key += zOf(x);
      translucent = translucentVertex(x) || translucent;
    }
    sum += key;
    // The offset sorts opaque triangles behind the translucent ones as long as the z sums differ
    // by less than 10000: opaque at z 9 gets 27 - 10000 = -9973, below a translucent one at z 2
    // with key 6.
    if (!translucent) key -= 10000.0f, e.opaque += 3;
    keys[t] = key;
  }
  e.depth = float(sum / e.count);
  sortTriangles(idx, keys, tris);
}

// A primitive too large for the pools is drawn now, whole, in its own states.
void drawAtOnce(const QueueEntry& e, const void* vertices) {
  RDRsetTexture(*e.device, e.flags, e.slot, 0);
  RDRsetBlend(*e.device, e.flags);
  if (e.fvf == FVF_SCREEN)
    plat::d3dDrawTL(*e.device, e.primitive, static_cast<const plat::D3DTLVertex*>(vertices), e.count);
  else
    plat::d3dDrawLit(*e.device, e.primitive, static_cast<const plat::D3DLVertex*>(vertices), e.count);
  RDRlogDraw({"opaque", e.fvf, e.slot, e.flags, e.count, e.count, 0, e.device});
  RDRresetBlend(*e.device, e.flags);
}

}  // namespace

void RDRclearTranslucent() {
  rdrQueue.count = 0;
  rdrQueue.fill = 0;
  gLastSet = nullptr;
}

int RDRqueueTranslucent(plat::D3DDevice* device, uint32_t flags, int slot, plat::D3DPrimitive primitive, uint32_t fvf,
                        const void* vertices, int count, uint32_t drawFlags) {
  // An incomplete last triangle is dropped: 8 vertices become 6.
  if (primitive == plat::D3DPrimitive::TriangleList) count -= count % 3;
  if (!device || !vertices || count <= 0) return 1;
  QueueEntry e{device, flags, slot, primitive, fvf, 0, count, 0, drawFlags, 0};
  if (count > kQueueVertices) {
    drawAtOnce(e, vertices);
    return 1;
  }
  // Depth order holds only among primitives queued between two such flushes. Two of 18000 vertices
  // exceed the pool, so the first is drawn before the second is stored.
  if (rdrQueue.count == kQueueEntries || rdrQueue.fill + count > kQueueVertices) {
    RDRdrawTranslucent();
    RDRclearTranslucent();
  }
  QueueEntry& slotEntry = rdrQueue.entries[rdrQueue.count];
  // Set before classify, which finds its pool ranges through it.
  e.first = rdrQueue.fill;
  slotEntry = e;
  classify(slotEntry, vertices);
  rdrQueue.order[rdrQueue.count++] = &slotEntry;
  rdrQueue.fill += count;
  return 1;
}

void RDRdrawTranslucent() {
  int n = rdrQueue.count;
  QueueEntry** order = rdrQueue.order;
  sortEntries(order, n);
  gLastSet = nullptr;
  for (int i = 0; i < n; i++) {
    const QueueEntry& e = *order[i];
    if (!e.opaque) continue;
    statesFor(e);
    // Opaque indices lie at the end of the range: with 18 indices and 9 opaque, this sweep starts
    // at the tenth and the next one draws the first 9.
    drawIndexed(e, &rdrQueue.indices[e.first + e.count - e.opaque], e.opaque, "opaque");
  }
  for (int i = 0; i < n; i++) {
    const QueueEntry& e = *order[i];
    if (e.opaque >= e.count) continue;
    statesFor(e);
    drawIndexed(e, &rdrQueue.indices[e.first], e.count - e.opaque, "translucent");
  }
  if (gLastSet) RDRresetBlend(*gLastSet->device, gLastSet->flags);
  gLastSet = nullptr;
}

}  // namespace kyr::rdr
