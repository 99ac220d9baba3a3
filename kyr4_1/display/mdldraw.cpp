/*
 * Turns a model render record into lit triangles, computed on the processor, and hands them to the
 * translucent queue. MDLdrawInstance poses the model or runs its callback, builds the matrix and
 * fills gNow; MDLdraw then walks the slot's node tree while drawFaces appends each node's faces to
 * mdlBatch. Batch, instance and scratch vectors are globals, so one node's faces must be finished
 * before another's begin. Vertices wait in the batch until a flush, which lets faces and nodes
 * that show nothing be taken back.
 */
#include "kyr4_1/display/mdldraw.h"

#include <cmath>
#include <vector>

#include "engine/mth.h"
#include "kyr4_1/display/anm.h"
#include "kyr4_1/display/lgt.h"
#include "kyr4_1/display/rdrstate.h"
#include "kyr4_1/display/rdrqueue.h"

namespace kyr::mdl {

ModelBatch mdlBatch;
uint8_t mdlRoomFade[128];
int32_t mdlGlow;
uint8_t mdlGlowPalette[256][4];

namespace {

using mtx::Matrix4;
using mtx::Vec3;

ModelCallback gCallbacks[kCallbacks];

// The instance being drawn.
struct Instance {
  uint32_t flags;
  uint32_t fade;                 // 0-255
  uint32_t tint[4];              // red, green, blue, alpha
} gNow = {0, 255, {255, 255, 255, 255}};

// One lit vertex per vertex of the node being drawn, one intensity per normal.
std::vector<plat::D3DLVertex> gCache;
std::vector<float> gIntensity;
// Sibling chains waiting to be drawn, last sibling first.
std::vector<const CxfNode*> gChain;

// Uses only the upper 3x3 of the matrix, with v as a row vector, so a translation never shifts a
// direction.
Vec3 turn(const Vec3& v, const Matrix4& m) {
  const float* a = m.m;
  return {v.x * a[0] + v.y * a[4] + v.z * a[8], v.x * a[1] + v.y * a[5] + v.z * a[9],
          v.x * a[2] + v.y * a[6] + v.z * a[10]};
}

// MF_ADDITIVE contains the MF_BLEND bit, so both bits must be compared; a plain non-zero test
// would also accept ordinary blending.
bool additive(uint32_t flags) { return (flags & MF_ADDITIVE) == MF_ADDITIVE; }

// Not-a-number (from a file's bad floats) counts as 0.
uint32_t byte(float v) { return !(v > 0) ? 0u : v >= 255 ? 255u : uint32_t(v); }

// Per node, what decides whether its vertices are kept and whether it needs blending.
struct NodeTrack {
  uint32_t minAlpha = 255, maxAlpha = 0;
  bool anyLit = false;  // a colour other than black
  bool negativeUV = false;
};

// The colour of one corner; -1 when the face's material hides it.
int64_t cornerColour(const CxfNode& node, const CxfFace& face, uint32_t flags, float i, float d) {
  if (!node.materials) {
    // Kind 19 has bit 0 set and kind 10 has not, so a screen model without materials comes out
    // white instead of grey.
    if (flags & 1) return 0xFFFFFFFF;
    uint32_t g = byte(i * 255);
    return 0xFF000000u | g << 16 | g << 8 | g;
  }
  const CxfMaterial& m = node.materials[face.material];
  if (m.hide) return -1;
  uint32_t c[4] = {m.red, m.green, m.blue, m.alpha};
  if (flags & MF_TINT)
    for (int k = 0; k < 4; k++) c[k] = c[k] * gNow.tint[k] / 255;
  if (flags & MF_DISTANCE_FADE) {
    // Alpha holds full strength up to 8.55 units and reaches 0 at 14.25; at 9.5 the factor is
    // 0.83, so a fade of 204 gives 170.
    float f2 = std::fmin(1.0f, 2.5f * std::fmax(0.0f, (14.25f - d) / 14.25f));
    c[3] = byte(float(c[3]) * float(gNow.fade) * f2 / 255.0f);
  }
  float rgb[3] = {float(c[0]), float(c[1]), float(c[2])};
  if (!(flags & MF_UNLIT)) {
    // Entries past the table add nothing.
    const uint8_t* glow = nullptr;
    if (mdlGlow > 0 && mdlGlow <= 256) {
      glow = mdlGlowPalette[mdlGlow - 1];
    } else if (mdlGlow < 0) {
      // Widened before negating, since the lowest int32_t has no positive counterpart.
      int64_t n = -int64_t(mdlGlow);
      glow = mdlGlowPalette[MTHrand(uint32_t(n > 256 ? 256 : n))];
    }
    // The glow fills what the light leaves: red 200 at intensity 0.2 with glow 80 gives 40 + 64 =
    // 104.
    for (int k = 0; k < 3; k++) rgb[k] = rgb[k] * i + (glow ? (1 - i) * float(glow[k]) : 0.0f);
  } else if ((flags & (MF_ENVIRONMENT | MF_TEXTURED)) == (MF_ENVIRONMENT | MF_TEXTURED)) {
    return 0xFFFFFFFF;
  } else {
    for (float& v : rgb) v *= i;
  }
  return int64_t(c[3]) << 24 | byte(rgb[0]) << 16 | byte(rgb[1]) << 8 | byte(rgb[2]);
}

// drawFaces indexes its caches and the materials without checks of its own, so each face must pass
// here first.
bool drawable(const CxfNode& node, const CxfFace& face) {
  if (!MDLfaceValid(node, face)) return false;
  if (node.materials && (face.material < 0 || face.material >= node.materialLimit)) return false;
  float u, v;
  for (int k = 0; k < face.corners; k++)
    if (!MDLfaceCoord(node, face, k, &u, &v)) return false;
  return true;
}

// One node's own faces into the batch (its relatives are drawn by the caller).
void drawFaces(const CxfNode& node, const Matrix4& w, uint32_t flags) {
  // The light in node space and the light point in view space.
  Matrix4 inverse = w;
  // Bringing the light into node space once saves turning every normal into view space.
  mtx::MTXinvertRotation(&inverse);
  Vec3 light = turn(lgt::lgtState.direction, inverse);
  mtx::MTXnormalize(&light);
  Vec3 point;
  mtx::MTXtransformPoint(&point, lgt::lgtState.point, rdr::rdrView.view);

  gCache.resize(size_t(node.vertexCount));
  for (int v = 0; v < node.vertexCount; v++) {
    Vec3 p;
    mtx::MTXtransformPoint(&p, node.vertices[v], w);
    gCache[size_t(v)] = {p.x, p.y, p.z, 0, 0, 0, 0, 0};
  }
  gIntensity.resize(size_t(node.normalCount));
  float a = lgt::lgtState.ambientIntensity;
  for (int n = 0; n < node.normalCount; n++) {
    const Vec3& v = node.normals[n];
    float dot = v.x * light.x + v.y * light.y + v.z * light.z;
    // Maps the dot product from -1..1 to a..1: with a = 0.2, facing gives 1, side on 0.6 and
    // turned away 0.2.
    gIntensity[size_t(n)] = flags & MF_UNLIT ? 1.0f : (dot + 1) * (1 - a) * 0.5f + a;
  }

  NodeTrack t;
  int32_t nodeStart = mdlBatch.count;
  for (int g = 0; g < node.faceCount; g++) {
    const CxfFace& face = node.faces[g];
    if (!drawable(node, face)) continue;
    int texture = 0;
    // The textured bit stays set for the node's remaining faces; a later face without a texture
    // then draws with texture 0.
    if (node.materials && face.texture >= 0) texture = face.texture, flags |= MF_TEXTURED;
    if (MDLmustFlush(flags, texture)) {
      MDLflushBatch();
      mdlBatch.flags = flags, mdlBatch.texture = texture;
      // The node's earlier vertices are already queued and can't be withdrawn, so a rollback now
      // reaches only to the start of the new batch.
      nodeStart = 0;
    }
    int32_t start = mdlBatch.count;
    bool envMap = (flags & (MF_ENVIRONMENT | MF_TEXTURED)) == (MF_ENVIRONMENT | MF_TEXTURED);
    bool anyAlpha = false, anyLit = false, hidden = false;
    for (int k = 0; k < face.corners && !hidden; k++) {
      plat::D3DLVertex& cached = gCache[size_t(face.vertex[k])];
      if (envMap) {
        Vec3 n = turn(node.normals[face.normal[k]], w);
        mtx::MTXnormalize(&n);
        cached.u = (n.x + 1) / 2, cached.v = 0.5f - n.y / 2;
      }
      plat::D3DLVertex* b = mdlBatch.vertices;
      // From the fourth corner on, the fan's first corner and the previous corner are repeated,
      // finished colours included: 0-1-2-3 becomes 0-1-2 0-2-3.
      if (k >= 3) {
        b[mdlBatch.count] = b[start];
        b[mdlBatch.count + 1] = b[mdlBatch.count - 1];
        mdlBatch.count += 2;
      }
      plat::D3DLVertex& out = b[mdlBatch.count++];
      out = cached;
      if (!envMap) MDLfaceCoord(node, face, k, &out.u, &out.v);
      if (out.u < 0 || out.v < 0) t.negativeUV = true;
      float i = gIntensity[size_t(face.normal[k])];
      float d = 0;
      if (flags & MF_DISTANCE_FADE) {
        Vec3 to = {out.x - point.x, out.y - point.y, out.z - point.z};
        d = mtx::MTXlength(to);
        // Light is full up to 1.9 units from the light point and gone at 9.5; at 4.75 the factor
        // is 0.625.
        i *= std::fmin(1.0f, 1.25f * std::fmax(0.0f, (9.5f - d) / 9.5f));
      }
      int64_t colour = cornerColour(node, face, flags, i, d);
      if (colour < 0) {
        hidden = true;
        break;
      }
      out.diffuse = uint32_t(colour), out.specular = 0;
      uint32_t alpha = out.diffuse >> 24;
      // Corners of a face dropped below count too, so one fully transparent face keeps the node
      // from being taken as opaque.
      t.minAlpha = alpha < t.minAlpha ? alpha : t.minAlpha;
      t.maxAlpha = alpha > t.maxAlpha ? alpha : t.maxAlpha;
      anyAlpha = anyAlpha || alpha > 0;
      anyLit = anyLit || (out.diffuse & 0xFFFFFF) != 0;
    }
    t.anyLit = t.anyLit || anyLit;
    if (hidden || !anyAlpha || (additive(flags) && !anyLit)) mdlBatch.count = start;
  }
  // A node that shows nothing gives back only its own vertices: its relatives drawn
  // before it stay in the batch.
  bool add = additive(flags);
  // A node without a drawn corner still has minAlpha 255; testing maxAlpha first keeps it from
  // passing as opaque below.
  if ((!add && (t.maxAlpha == 0 || node.faceCount == 0)) || (add && !t.anyLit)) {
    mdlBatch.count = nodeStart;
  } else if (!t.negativeUV && t.minAlpha == 255 && !add) {
    mdlBatch.flags &= ~MF_BLEND;
  }
}

}  // namespace

void MDLsetCallback(int id, ModelCallback fn) {
  // A null fn unregisters the id, because MDLdrawInstance tests the entry before calling it.
  if (id > 0 && id < kCallbacks) gCallbacks[id] = fn;
}

void MDLresetBatch() { mdlBatch.texture = 0, mdlBatch.flags = 0, mdlBatch.count = 0; }

bool MDLmustFlush(uint32_t flags, int texture) {
  // The 12 spare vertices hold a fan of up to six corners; a new face is refused once count passes
  // 4084.
  return ((mdlBatch.flags ^ flags) & MF_STATE) != 0 || mdlBatch.count + 12 > kBatchVertices ||
         texture != mdlBatch.texture;
}

void MDLflushBatch() {
  if (mdlBatch.count > 0) {
    plat::D3DPrimitive p =
        mdlBatch.flags & MF_LINES ? plat::D3DPrimitive::LineList : plat::D3DPrimitive::TriangleList;
    rdr::RDRqueueTranslucent(rdr::rdrState.device.get(), mdlBatch.flags, mdlBatch.texture, p, rdr::FVF_LIT,
                             mdlBatch.vertices, mdlBatch.count, 0);
  }
  mdlBatch.count = 0;
}

void MDLdrawNode(const CxfNode* node, const Matrix4& parent, uint32_t flags) {
  flags &= ~MF_TEXTURED;
  // The model's drawing order, without recursing per sibling: the last sibling first, each
  // node's children before its own faces.
  size_t base = gChain.size();
  // Nested calls share gChain: each works only above its own base and leaves the stack at that
  // height, so recursion goes as deep as the tree, not the sibling count.
  for (const CxfNode* n = node; n; n = n->next) gChain.push_back(n);
  while (gChain.size() > base) {
    const CxfNode* n = gChain.back();
    gChain.pop_back();
    Matrix4 w;
    mtx::MTXmultiply(&w, n->local, parent);
    if (n->child) MDLdrawNode(n->child, w, flags);
    drawFaces(*n, w, flags);
  }
}

int MDLdraw(const Matrix4& world, int slot) {
  if (slot < 0 || slot >= kSlots || !mdlSlots[slot].root) return 0;
  MDLresetBatch();
  MDLdrawNode(mdlSlots[slot].root, world, gNow.flags);
  MDLflushBatch();
  MDLresetBatch();
  return 1;
}

void MDLdrawInstance(rdr::RenderRecord* r) {
  if (!r) return;
  uint32_t flags = r->flags;
  int slot = r->cel;
  const ModelSlot* s = slot < kSlots ? &mdlSlots[slot] : nullptr;
  // MF_CALLBACK includes the MF_ANIMATED bit, so the masked value must be compared: 0x400 poses
  // the model, 0x600 calls back.
  if ((flags & MF_CALLBACK) == MF_ANIMATED) {
    if (s) anm::ANMapply(s->root, int16_t(r->offX), uint16_t(r->offY));
  } else if ((flags & MF_CALLBACK) == MF_CALLBACK) {
    uint32_t id = rdr::RDRwordAt(*r, 72);
    // Flags and slot were read before this call, the position, size, rotation, colour and rooms
    // come after it; a callback can change only the latter for this draw.
    if (id > 0 && id < uint32_t(kCallbacks) && gCallbacks[id]) gCallbacks[id](r);
  }
  Vec3 pos = {r->pos[0], r->pos[1], r->pos[2]};
  bool screen = (flags & rdr::RF_KIND) == 19;
  const float* p = rdr::rdrState.projection.m;
  // Pushes the model to the depth where one unit covers one pixel; the test avoids dividing by
  // zero.
  if (screen && p[11] != 0) pos.z += p[0] / p[11] * 320;
  Matrix4 w, m;
  mtx::MTXscale(&w, {r->size[0], r->size[1], r->size[2]});
  mtx::MTXrotateXYZ(&m, {r->rot[0], r->rot[1], r->rot[2]});
  // Vectors are rows, so the product applies scale first, then rotation, translation and view.
  mtx::MTXmultiply(&w, w, m);
  mtx::MTXtranslate(&m, pos);
  mtx::MTXmultiply(&w, w, m);
  if (!screen) mtx::MTXmultiply(&w, w, rdr::rdrView.view);
  Instance saved = gNow;
  gNow.fade = 255;
  if (flags & MF_DISTANCE_FADE) {
    // Two room numbers share the word and the brighter one wins: rooms 3 and 4 at levels 100 and
    // 204 give 204.
    uint32_t rooms = r->word52;
    auto level = [](uint32_t room) { return room < 128 ? mdlRoomFade[room] : uint8_t(0); };
    uint8_t a = level(rooms & 0xFFFF), b = level(rooms >> 16);
    gNow.fade = a > b ? a : b;
  }
  if (flags & MF_TINT) {
    uint32_t c = r->color[0];
    gNow.tint[0] = c >> 16 & 255, gNow.tint[1] = c >> 8 & 255, gNow.tint[2] = c & 255, gNow.tint[3] = c >> 24;
  }
  gNow.flags = flags;
  MDLdraw(w, slot);
  gNow = saved;
}

void MDLresetDrawing() {
  MDLresetBatch();
  gNow = {0, 255, {255, 255, 255, 255}};
  for (uint8_t& f : mdlRoomFade) f = 0;
  mdlGlow = 0;
  for (auto& e : mdlGlowPalette) e[0] = e[1] = e[2] = e[3] = 0;
  for (ModelCallback& c : gCallbacks) c = nullptr;
}

}  // namespace kyr::mdl
