#pragma once
// The translucent queue: every triangle primitive of the 3D pass is copied here and
// drawn when the pass ends, in two sweeps over the primitives farthest first: their
// opaque triangles, then their translucent ones (each primitive's farthest first).
#include <cstdint>

#include "platform/d3d.h"

namespace kyr::rdr {

constexpr uint32_t FVF_SCREEN = 0x1C4;  // plat::D3DTLVertex
constexpr uint32_t FVF_LIT = 0x1E2;     // plat::D3DLVertex
constexpr int kQueueEntries = 1000;
constexpr int kQueueVertices = 30000;

// Either vertex layout: z the third float, the diffuse colour the fifth word, u and v
// the seventh and eighth.
union QueueVertex {
  plat::D3DTLVertex screen;
  plat::D3DLVertex lit;
};
static_assert(sizeof(QueueVertex) == 32);

struct QueueEntry {
  plat::D3DDevice* device;
  uint32_t flags;
  int32_t slot;
  plat::D3DPrimitive primitive;
  uint32_t fvf;
  int32_t first;  // the entry's vertices and indices start here in the pools
  int32_t count;
  int32_t opaque;  // the last `opaque` indices belong to opaque triangles
  uint32_t drawFlags;
  float depth;     // the mean z of the vertices
};

struct TranslucentQueue {
  QueueEntry entries[kQueueEntries];
  QueueEntry* order[kQueueEntries];
  int32_t count;
  QueueVertex vertices[kQueueVertices];
  uint16_t indices[kQueueVertices];
  int32_t fill;
  float keys[kQueueVertices / 3];
};
extern TranslucentQueue rdrQueue;

void RDRclearTranslucent();
// Takes the primitive (vertices are copied; count of them in layout fvf) and returns 1.
// Triangle lists are sorted by triangle; line lists keep their order.
int RDRqueueTranslucent(plat::D3DDevice* device, uint32_t flags, int slot, plat::D3DPrimitive primitive, uint32_t fvf,
                        const void* vertices, int count, uint32_t drawFlags);
// Sorts the entries and draws both sweeps; the queue stays as it is.
void RDRdrawTranslucent();

}  // namespace kyr::rdr
