/*
 * Builds and draws one frame of 3D from a list of records that callers fill beforehand.
 * RDRdrawFrame sorts the list in place by depth; its model pass queues the far sprites, nulls
 * their entries and draws the models. The record pass then walks the same entries, sends what is
 * left to the primitive code by kind, and draws the translucent queue. Both passes feed that one
 * queue and the model pass empties it first, so their order is fixed. Both also read rdrView, so a
 * camera change has to go through RDRsetView before the frame is drawn.
 */
#include "kyr4_1/display/rdrpass.h"

#include <cstring>

#include "kyr4_1/display/mdldraw.h"
#include "kyr4_1/display/rdrstate.h"
#include "kyr4_1/display/rdrprim.h"
#include "kyr4_1/display/rdrqueue.h"
#include "kyr4_1/display/tex.h"

namespace kyr::rdr {

RenderList rdrList;

namespace {

int kindOf(const RenderRecord& r) { return int(r.flags & RF_KIND); }

// Far means strictly beyond 0.9: a depth of 0.95 is taken by the model pass, 0.9 itself is not.
// Kind 4 has a depth key but is absent here, so it stays listed.
bool farSprite(const RenderRecord& r) {
  switch (kindOf(r)) {
    case 1: case 2: case 3: case 12: case 13: return r.pos[2] > 0.9f;
    case 17: case 18: return r.size[2] > 0.9f;
    default: return false;
  }
}

// Stable, by descending key: the carried sweep with the carried element starting at
// the end of the list (so that negative keys stay inside it).
void depthOrder(RenderRecord** e, int n) {
  for (int i = 0; i + 1 < n; i++) {
    float carried = RDRdepthKey(*e[n - 1]);
    for (int j = n - 2; j >= i; j--) {
      float k = RDRdepthKey(*e[j]);
      // Equal keys pass without a swap, which keeps their listed order. Keys 0.2, 0.7, 0.5 become
      // 0.7, 0.2, 0.5 after the first sweep and 0.7, 0.5, 0.2 after the second.
      if (k >= carried) {
        carried = k;
      } else {
        RenderRecord* t = e[j];
        e[j] = e[j + 1], e[j + 1] = t;
      }
    }
  }
}

}  // namespace

RenderRecord* RDRnewRecord() {
  RenderRecord* r = rdrList.used < kPoolRecords ? &rdrList.pool[rdrList.used++] : &rdrList.scratch;
  // Pool records are reused after RDRclearList, so old fields are wiped here. A pointer kept from
  // before the clear then aliases a new record.
  std::memset(r, 0, sizeof *r);
  return r;
}

int RDRaddRecord(RenderRecord* record) {
  if (!record || record == &rdrList.scratch) return 0;
  if (rdrList.count == kListEntries) {
    rdrList.entries[kListEntries - 1] = record;
    return 0;
  }
  rdrList.entries[rdrList.count++] = record;
  return 1;
}

void RDRclearList() {
  rdrList.count = 0;
  rdrList.used = 0;
}

RenderRecord* RDRtaskRecord(void* task) { return reinterpret_cast<RenderRecord*>(static_cast<uint8_t*>(task) + 152); }

void RDRsetView(const mtx::Vec3& eye, const mtx::Vec3& angles) {
  rdrView.eye = eye, rdrView.angles = angles;
  mtx::Matrix4 t, r;
  // Points are row vectors: the eye is moved to the origin first, then the camera's turns are
  // undone in the order Y, X, Z.
  mtx::MTXtranslate(&rdrView.view, {-eye.x, -eye.y, -eye.z});
  mtx::MTXrotateY(&r, -angles.y);
  mtx::MTXmultiply(&t, rdrView.view, r);
  mtx::MTXrotateX(&r, -angles.x);
  mtx::MTXmultiply(&t, t, r);
  mtx::MTXrotateZ(&r, -angles.z);
  mtx::MTXmultiply(&rdrView.view, t, r);
  mtx::MTXrotateXYZ(&rdrView.camera, angles);
  rdrView.cameraInverse = rdrView.camera;
  mtx::MTXinvertRotation(&rdrView.cameraInverse);
}

float RDRdepthKey(const RenderRecord& r) {
  switch (kindOf(r)) {
    case 1: case 2: case 3: case 4: case 12: case 13: return r.pos[2];
    case 17: case 18: return r.size[2];
    default: return 0.5f;
  }
}

void RDRresetTextures() { tex::TEXfreeAll(); }

int RDRdrawFrame() {
  if (!rdrState.ready || !rdrState.device) return 0;
  plat::D3DDevice& d = *rdrState.device;
  rdrView.current = nullptr;
  const plat::D3DViewport& vp = plat::d3dViewport(d);
  plat::d3dClearZ(d, {vp.x, vp.y, vp.x + vp.width, vp.y + vp.height});
  plat::d3dBeginScene(d);
  plat::d3dSetState(d, plat::D3DState::Ambient, 0xFF606060);
  mtx::Matrix4 id;
  mtx::MTXidentity(&id);
  // World and view stay identity because the quad code already puts its corners in camera space,
  // which leaves the device only the projection.
  plat::d3dSetTransform(d, plat::D3DTransform::World, id.m);
  plat::d3dSetTransform(d, plat::D3DTransform::View, id.m);
  plat::d3dSetTransform(d, plat::D3DTransform::Projection, rdrState.projection.m);
  RDRdrawModelPass();
  RDRdrawRecords();
  plat::d3dEndScene(d);
  return 1;
}

void RDRdrawModelPass() {
  if (!rdrState.device) return;
  plat::D3DDevice& d = *rdrState.device;
  RDRbeginStates(d);
  RDRclearTranslucent();
  const float* c = rdrView.camera.m;
  rdrView.right = {c[0], c[1], c[2]}, rdrView.up = {c[4], c[5], c[6]};
  RenderRecord** e = rdrList.entries;
  int n = rdrList.count;
  depthOrder(e, n);
  for (int i = 0; i < n; i++) {
    if (!e[i]) continue;
    int kind = kindOf(*e[i]);
    if (farSprite(*e[i])) {
      if (kind == 3)
        RDRdrawScreenRect(d, *e[i]);
      else
        RDRdrawSprite(d, *e[i]);
      // Nulled so that RDRdrawRecords does not queue the sprite a second time. The sort
      // dereferences the entries, so it has to come before this.
      e[i] = nullptr;
    } else if (kind == 10 || kind == 19) {
      mdl::MDLdrawInstance(e[i]);
    }
  }
  RDRselectSystemTexture(d);
  RDRendStates(d);
}

void RDRdrawRecords() {
  if (!rdrState.device) return;
  plat::D3DDevice& d = *rdrState.device;
  RDRbeginStates(d);
  for (int i = 0; i < rdrList.count; i++) {
    RenderRecord* r = rdrList.entries[i];
    if (!r) continue;
    switch (kindOf(*r)) {
      case 1: case 2: case 4: case 12: case 13: case 17: case 18:
        // Quads still waiting in the batch go to the queue ahead of the sprite, which does not use
        // the batch.
        RDRbatchFlush(d, rdrBatch.flags);
        RDRdrawSprite(d, *r);
        break;
      case 3:
        RDRbatchFlush(d, rdrBatch.flags);
        RDRdrawScreenRect(d, *r);
        break;
      case 5: case 8: case 14: case 15: case 20: case 21: RDRdrawQuad(d, *r); break;
      case 6: RDRdrawCornerQuad(d, *r); break;
      case 7: case 9: RDRdrawPolygon(d, *r); break;
      case 16: RDRdrawTrail(d, *r); break;
      default: break;  // models were drawn by the model pass
    }
  }
  if (rdrList.count) RDRbatchFlush(d, rdrBatch.flags);
  RDRdrawTranslucent();
  RDRclearTranslucent();
  RDRendStates(d);
}

void RDRresetPass() {
  RDRclearList();
  RDRresetRecordState();
  RDRinitBatch(0);
  RDRclearTranslucent();
}

}  // namespace kyr::rdr
