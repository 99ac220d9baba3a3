#pragma once
// How each render kind becomes primitives: screen sprites and rectangles as screen
// vertices, world quads and polygons gathered in one batch of lit vertices that goes
// to the translucent queue when its state changes, and camera-facing ribbons along a
// chain of node records. Only lines are drawn at once.
#include <cstdint>

#include "kyr4_1/display/rdrrec.h"
#include "platform/d3d.h"

namespace kyr::rdr {

constexpr int kBatchVertices = 1000;
constexpr int kTrailVertices = 1024;
constexpr int kTrailNodes = 1024;
constexpr uint32_t kBatchKeyMask = 0x20170000;

struct QuadBatch {
  plat::D3DLVertex vertices[kBatchVertices];
  int32_t count;
  uint32_t flags;
  int32_t slot;
  uint32_t key;
};
extern QuadBatch rdrBatch;

int RDRinitBatch(int mode);
// Lines (RF_LINES, or two vertices) are drawn now; triangles go to the queue.
int RDRdrawTL(plat::D3DDevice& d, const plat::D3DTLVertex* v, uint32_t flags, int count, int slot);
int RDRdrawLit(plat::D3DDevice& d, const plat::D3DLVertex* v, uint32_t flags, int count, int slot);
void RDRbatchBegin(plat::D3DDevice& d, uint32_t flags, int count, int slot);
int RDRbatchFlush(plat::D3DDevice& d, uint32_t flags);

// Each 1, or 0 when nothing could be drawn (a textured record without a texture, a cel
// entry that does not resolve).
int RDRdrawSprite(plat::D3DDevice& d, RenderRecord& r);
int RDRdrawScreenRect(plat::D3DDevice& d, RenderRecord& r);
int RDRdrawQuad(plat::D3DDevice& d, RenderRecord& r);
int RDRdrawCornerQuad(plat::D3DDevice& d, RenderRecord& r);
int RDRdrawPolygon(plat::D3DDevice& d, RenderRecord& r);
int RDRdrawTrail(plat::D3DDevice& d, RenderRecord& r);

}  // namespace kyr::rdr
