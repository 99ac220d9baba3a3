/*
 * Turns render records into device vertices. Screen kinds build four corners in screen space for
 * RDRdrawTL; world kinds build theirs in camera space and either collect in rdrBatch, which is
 * flushed when state, texture or room requires it, or go out through RDRdrawLit. Triangles end in
 * the translucent queue, while lines are drawn at once. A textured sprite, quad or polygon needs a
 * live texture and then its table entries, and is dropped with 0 if either is missing. Trails walk
 * a linked chain, write camera data into each node and build pieces from neighbouring nodes in one
 * shared buffer.
 */
#include "kyr4_1/display/rdrprim.h"

#include <cmath>
#include <cstring>
#include <utility>

#include "engine/spc.h"
#include "kyr4_1/display/rdrstate.h"
#include "kyr4_1/display/rdrqueue.h"
#include "kyr4_1/display/tex.h"
#include "platform/lebytes.h"

namespace kyr::rdr {

QuadBatch rdrBatch;

namespace {

using mtx::Vec3;

int kindOf(const RenderRecord& r) { return int(r.flags & RF_KIND); }
bool textured(uint32_t flags) { return flags & RF_TEXTURED; }
// A textured record whose slot is 0 or holds no texture draws nothing.
bool withoutTexture(const RenderRecord& r) { return textured(r.flags) && (r.texture == 0 || !RDRslotTexture(r.texture)); }

// Cel entries: 8 bytes of texel rectangle, 12 with a hotspot, or 16 of float coordinates.
enum class CelFormat { Rect, Hotspot, Coords };
CelFormat celFormat(int kind) {
  switch (kind) {
    case 12: case 14: case 17: case 20: return CelFormat::Rect;
    case 13: case 15: case 16: case 18: case 21: return CelFormat::Hotspot;
    default: return CelFormat::Coords;
  }
}
struct Cel {
  float u0, v0, u1, v1;
  float w, h, hx, hy;  // texels (Rect and Hotspot); du, dv in w, h for Coords
};
// Fills out only on success. The entry sits at cel times the entry size, so cel 3 with a hotspot
// is 36 bytes into the table.
bool readCel(int slot, int cel, CelFormat f, Cel* out) {
  if (slot < 0 || slot >= tex::kSlots) return false;
  const tex::TextureSlot& s = tex::texSlots[slot];
  uint32_t size = f == CelFormat::Rect ? 8 : f == CelFormat::Hotspot ? 12 : 16;
  if (!s.view.celTable) return false;
  const uint8_t* p = SPCpeek(s.view.celTable + uint32_t(cel) * size, size);
  if (!p) return false;
  if (f == CelFormat::Coords) {
    float u = LEgetF32(p), v = LEgetF32(p + 4), du = LEgetF32(p + 8), dv = LEgetF32(p + 12);
    *out = {u, v, u + du, v + dv, du, dv, 0, 0};
    return true;
  }
  // Rectangles are in texels and are divided by the texture size: x 16 and w 32 in a texture 128
  // wide give u0 0.125 and u1 0.375. The size and hotspot stay in texels for the callers' size
  // rules.
  float W = float(s.view.width), H = float(s.view.height);
  float x = LEgetI16(p), y = LEgetI16(p + 2), w = LEgetI16(p + 4), h = LEgetI16(p + 6);
  float hx = f == CelFormat::Hotspot ? LEgetI16(p + 8) : 0, hy = f == CelFormat::Hotspot ? LEgetI16(p + 10) : 0;
  *out = {x / W, y / H, (x + w) / W, (y + h) / H, w, h, hx, hy};
  return true;
}

// The texture coordinates of the four corners (untextured: all 0) and the cel the size
// rules read; false when an entry they need does not resolve.
bool cornerCoords(uint32_t flags, int kind, int slot, int cel, float uv[4][2], Cel* c) {
  std::memset(uv, 0, sizeof(float) * 8);
  *c = Cel{0, 0, 0, 0, 1, 1, 0, 0};
  if (!textured(flags)) return true;
  bool explicitCoords = flags & RF_COORDS;
  // These six kinds take no size from the cel, so with explicit coordinates they can do without a
  // cel entry. The others still read it, or they would have no width and height.
  bool sized = kind != 2 && kind != 3 && kind != 5 && kind != 8 && kind != 7 && kind != 9;
  if ((!explicitCoords || sized) && !readCel(slot, cel, celFormat(kind), c)) return false;
  if (!explicitCoords) {
    float q[4][2] = {{c->u0, c->v0}, {c->u1, c->v0}, {c->u0, c->v1}, {c->u1, c->v1}};
    std::memcpy(uv, q, sizeof q);
    return true;
  }
  uint32_t table = tex::texSlots[slot].coordTable;
  // Without a coordinate table the record is still drawn, with all corners at texture coordinate
  // 0.
  if (!table) return true;
  const uint8_t* p = SPCpeek(table + uint32_t(cel) * 32, 32);
  if (!p) return false;
  for (int i = 0; i < 4; i++) uv[i][0] = LEgetF32(p + 8 * i), uv[i][1] = LEgetF32(p + 8 * i + 4);
  return true;
}

// Without RF_BLEND a corner is opaque and without RF_TINT it is white. Colour 0x80102030 with only
// RF_BLEND gives diffuse 0x80FFFFFF; RF_SPECULAR adds 0x00102030 as specular.
void colours(uint32_t flags, const uint32_t* col, uint32_t* diffuse, uint32_t* specular) {
  for (int i = 0; i < 4; i++) {
    uint32_t rgb = col[i] & 0xFFFFFF;
    uint32_t a = (flags & RF_BLEND) ? col[i] >> 24 : 255;
    diffuse[i] = a << 24 | ((flags & RF_TINT) ? rgb : 0xFFFFFF);
    specular[i] = (flags & RF_SPECULAR) ? rgb : 0;
  }
}

// Extents left, right, up, down of a w x h placed by the anchor field.
void anchorExtents(uint32_t flags, float w, float h, float* e) {
  float hw = w / 2, hh = h / 2;
  const float table[9][4] = {{hw, hw, hh, hh}, {0, w, 0, h},   {w, 0, 0, h},   {0, w, h, 0},  {w, 0, h, 0},
                             {hw, hw, 0, h},   {w, 0, hh, hh}, {hw, hw, h, 0}, {0, w, hh, hh}};
  // Each row tells where the position lies in the box: row 0 centres it, row 1 puts it at the top
  // left. For w 4 these give left and right extents of 2, 2 and 0, 4. Values from 9 up count as
  // centred.
  uint32_t a = (flags & RF_ANCHOR) >> 5;
  std::memcpy(e, table[a < 9 ? a : 0], 4 * sizeof(float));
}

// Corner orders: a quad as (0, 1, 2), (3, 2, 1); a mirrored one (spans of opposite
// signs) the other way round so that the device's cull keeps it.
constexpr int kFront[6] = {0, 1, 2, 3, 2, 1};
constexpr int kBack[6] = {0, 2, 1, 1, 2, 3};
// One negative span reverses the winding; two negative spans amount to a half turn and keep it. A
// zero span has no winding, so it counts as not mirrored.
bool mirrored(float across, float down) { return (across < 0) != (down < 0) && across != 0 && down != 0; }

int shapeCount(uint32_t flags) {
  uint32_t s = flags & RF_SHAPE;
  return s == RF_SHAPE_TRIANGLE ? 3 : s == RF_SHAPE_LINE ? 2 : 6;
}

bool anyRotation(const RenderRecord& r) { return r.rot[0] != 0 || r.rot[1] != 0 || r.rot[2] != 0; }

// Screen corners (x, y, depth) to screen vertices, rotated about the pivot.
int emitScreen(plat::D3DDevice& d, const RenderRecord& r, Vec3 c[4], const Vec3& pivot, const float uv[4][2], bool mirror) {
  if (anyRotation(r)) {
    Vec3 angles{r.rot[0], r.rot[1], r.rot[2]};
    for (int i = 0; i < 4; i++) mtx::MTXrotateAboutPivot(pivot, &c[i], angles);
  }
  uint32_t dif[4], spec[4];
  colours(r.flags, r.color, dif, spec);
  // One value from the pivot's depth serves all corners, so a rotated sprite gets no perspective
  // across its face. Depth 0 gives 1, depth 1 gives 0.0625.
  float rhw = 1.0f / (15.0f * pivot.z + 1.0f);
  int count = shapeCount(r.flags);
  // A line keeps the front order whatever its signs, since its two vertices must be corners 0 and
  // 1; the back order would take the diagonal 0 to 2.
  const int* order = mirror && count != 2 ? kBack : kFront;
  plat::D3DTLVertex v[6];
  for (int i = 0; i < 6; i++) {
    int k = order[i];
    v[i] = {c[k].x, c[k].y, c[k].z, rhw, dif[k], spec[k], uv[k][0], uv[k][1]};
  }
  return RDRdrawTL(d, v, r.flags, count, r.texture);
}

// Does not test for room: RDRbatchBegin has to run first, and it leaves space for 12 vertices,
// which is a quad with both windings.
void appendLit(const Vec3* c, const int* order, int n, const uint32_t* dif, const uint32_t* spec, const float uv[4][2]) {
  for (int i = 0; i < n; i++) {
    int k = order[i];
    rdrBatch.vertices[rdrBatch.count++] = {c[k].x, c[k].y, c[k].z, 0, dif[k], spec[k], uv[k][0], uv[k][1]};
  }
}

Vec3 add(const Vec3& a, const Vec3& b, float s) { return {a.x + b.x * s, a.y + b.y * s, a.z + b.z * s}; }

}  // namespace

// Drops pending vertices without drawing them; use RDRbatchFlush to keep them.
int RDRinitBatch(int) {
  rdrBatch.count = 0;
  rdrBatch.flags = 0;
  rdrBatch.slot = 0;
  rdrBatch.key = 0;
  return 1;
}

// Lines skip the queue, so they reach the device before any triangles queued so far in the pass.
// With RF_LINES a quad's six vertices form one strip through corners 0, 1, 2, 3, 2, 1, or the
// reversed order if mirrored.
int RDRdrawTL(plat::D3DDevice& d, const plat::D3DTLVertex* v, uint32_t flags, int count, int slot) {
  if ((flags & RF_LINES) || count == 2) {
    plat::d3dDrawTL(d, plat::D3DPrimitive::LineStrip, v, count);
    RDRlogDraw({"line", FVF_SCREEN, slot, flags, count, count, 0, &d});
    return 1;
  }
  return RDRqueueTranslucent(&d, flags, slot, plat::D3DPrimitive::TriangleList, FVF_SCREEN, v, count, 0);
}

int RDRdrawLit(plat::D3DDevice& d, const plat::D3DLVertex* v, uint32_t flags, int count, int slot) {
  if ((flags & RF_LINES) || count == 2) {
    plat::d3dDrawLit(d, plat::D3DPrimitive::LineStrip, v, count);
    RDRlogDraw({"line", FVF_LIT, slot, flags, count, count, 0, &d});
    return 1;
  }
  return RDRqueueTranslucent(&d, flags, slot, plat::D3DPrimitive::TriangleList, FVF_LIT, v, count, 0);
}

// Must be called before each record's vertices are appended. Pending vertices survive only if the
// masked flags and the slot match and 12 more fit. The vertex count argument is ignored; 12 is
// reserved in every case.
void RDRbatchBegin(plat::D3DDevice& d, uint32_t flags, int, int slot) {
  if (rdrBatch.count &&
      ((flags & kBatchKeyMask) != rdrBatch.key || slot != rdrBatch.slot || rdrBatch.count + 12 > kBatchVertices))
    RDRbatchFlush(d, rdrBatch.flags);
  // Stored after the flush, because the flush sends the old vertices with the flags and slot held
  // here. Flag bits outside the mask come from the latest record in the batch.
  rdrBatch.flags = flags;
  rdrBatch.slot = slot;
  rdrBatch.key = flags & kBatchKeyMask;
}

// The flags argument is ignored; the batch's own flags are used. An empty batch queues nothing, so
// calling this twice is harmless.
int RDRbatchFlush(plat::D3DDevice& d, uint32_t) {
  if (rdrBatch.count)
    RDRqueueTranslucent(&d, rdrBatch.flags, rdrBatch.slot, plat::D3DPrimitive::TriangleList, FVF_LIT, rdrBatch.vertices,
                        rdrBatch.count, 0);
  rdrBatch.count = 0;
  return 1;
}

int RDRdrawSprite(plat::D3DDevice& d, RenderRecord& r) {
  int kind = kindOf(r);
  // Kind 4 has no rule for its position: it draws nothing.
  if (kind != 1 && kind != 2 && kind != 12 && kind != 13 && kind != 17 && kind != 18) return 1;
  if (withoutTexture(r)) return 0;
  float uv[4][2];
  Cel cel;
  if (!cornerCoords(r.flags, kind, r.texture, r.cel, uv, &cel)) return 0;
  const DeviceState& s = rdrState;
  Vec3 p;
  if (kind == 17 || kind == 18) {
    Vec3 cam, pr;
    // These kinds sit at a world point: it is taken to the camera, projected and scaled about the
    // screen centre, with y turned because screen y grows downward. Depth comes from size[2] and
    // not from the projection, matching RDRdepthKey.
    mtx::MTXtransformPoint(&cam, {r.pos[0], r.pos[1], r.pos[2]}, rdrView.view);
    mtx::MTXprojectPoint(&pr, cam, s.projection);
    p = {mtx::mtxScreenCentre.x + mtx::mtxProjScale.x / 2 * pr.x, mtx::mtxScreenCentre.y - mtx::mtxProjScale.y / 2 * pr.y,
         r.size[2]};
    p.x += float(r.offX) * s.scaleX, p.y += float(r.offY) * s.scaleY;
  } else {
    p = {r.pos[0] * s.scaleX + s.originX, r.pos[1] * s.scaleY + s.originY, r.pos[2]};
  }
  float w = 1, h = 1;
  bool tx = textured(r.flags);
  if (kind == 2) {
    w = r.size[0], h = r.size[1];
  } else if (tx && kind == 1) {
    const KyrTexSlot& v = tex::texSlots[r.texture].view;
    // The cel holds fractions of the texture here, so they are turned back into texels first: a
    // texture 256 wide, a cel of 0.25 and a scale of 2 give 128. An untextured record of any kind
    // but 2 stays 1 by 1 before screen scaling.
    w = float(v.width) * cel.w * r.size[0], h = float(v.height) * cel.h * r.size[1];
  } else if (tx) {
    w = cel.w * r.size[0], h = cel.h * r.size[1];
  }
  w *= s.scaleX, h *= s.scaleY;
  float left, right, up, down;
  if (kind == 1 || kind == 2) {
    float e[4];
    anchorExtents(r.flags, w + 0.001f, h + 0.001f, e);
    left = e[0], right = e[1], up = e[2], down = e[3];
  } else if (kind == 12 || kind == 17) {
    left = 0, right = w, up = 0, down = h;
  } else {
    // The hotspot texel lands on the position. With scales of 1, a cel 32 wide and hotspot x 8
    // reaches 8 to the left and 24 to the right.
    left = cel.hx * r.size[0] * s.scaleX, up = cel.hy * r.size[1] * s.scaleY;
    right = w >= 0 ? w - left : -left - w;
    down = h >= 0 ? h - up : -up - h;
  }
  Vec3 c[4] = {{p.x - left, p.y - up, p.z}, {p.x + right, p.y - up, p.z}, {p.x - left, p.y + down, p.z},
               {p.x + right, p.y + down, p.z}};
  // The position is passed as the pivot, so rotation turns the sprite about its anchor or hotspot
  // and not about its middle.
  return emitScreen(d, r, c, p, uv, mirrored(left + right, up + down));
}

int RDRdrawScreenRect(plat::D3DDevice& d, RenderRecord& r) {
  if (withoutTexture(r)) return 0;
  float uv[4][2];
  Cel cel;
  if (!cornerCoords(r.flags, 3, r.texture, r.cel, uv, &cel)) return 0;
  const DeviceState& s = rdrState;
  Vec3 p{r.pos[0] * s.scaleX + s.originX, r.pos[1] * s.scaleY + s.originY, r.pos[2]};
  Vec3 c[4];
  // The record stores four corners of 12 bytes from byte 72. Only x and y are used, as offsets
  // scaled by size; the depth is that of the position for all four.
  for (int i = 0; i < 4; i++)
    c[i] = {p.x + RDRfloatAt(r, 72 + 12 * i) * r.size[0] * s.scaleX,
            p.y + RDRfloatAt(r, 76 + 12 * i) * r.size[1] * s.scaleY, p.z};
  return emitScreen(d, r, c, p, uv, mirrored(r.size[0], r.size[1]));
}

int RDRdrawQuad(plat::D3DDevice& d, RenderRecord& r) {
  int kind = kindOf(r);
  if (withoutTexture(r)) return 0;
  float uv[4][2];
  Cel cel;
  if (!cornerCoords(r.flags, kind, r.texture, r.cel, uv, &cel)) return 0;
  RDRbatchBegin(d, r.flags, 6, r.texture);
  uint32_t dif[4], spec[4];
  colours(r.flags, r.color, dif, spec);
  // Horizontal extents h0..h1 and vertical v0 (top)..v1 (bottom), world y upward.
  float h0, h1, v0, v1;
  // 48 texels make one world unit: a cel 96 wide at size 1 is 2 units across. Kinds 5 and 8 ignore
  // this and take their size directly in world units.
  float w = cel.w * r.size[0] / 48, h = cel.h * r.size[1] / 48;
  if (kind == 5 || kind == 8) {
    float e[4];
    anchorExtents(r.flags, r.size[0], r.size[1], e);
    h0 = -e[0], h1 = e[1], v0 = e[2], v1 = -e[3];
  } else if (kind == 14 || kind == 20) {
    h0 = 0, h1 = w, v0 = 0, v1 = -h;
  } else {
    h0 = -cel.hx * r.size[0] / 48, v0 = cel.hy * r.size[1] / 48;
    h1 = h0 + w, v1 = v0 - h;
  }
  mtx::Matrix4 R;
  mtx::MTXrotateXYZ(&R, {r.rot[0], r.rot[1], r.rot[2]});
  // These kinds add the camera's rotation to their own, so they keep facing the viewer. Kinds 8,
  // 20 and 21 stay fixed in the world.
  if (kind == 5 || kind == 14 || kind == 15) mtx::MTXmultiply(&R, R, rdrView.camera);
  Vec3 right{R.m[0], R.m[1], R.m[2]}, up{R.m[4], R.m[5], R.m[6]};
  Vec3 pos{r.pos[0], r.pos[1], r.pos[2]};
  Vec3 c[4];
  const float hs[4] = {h0, h1, h0, h1}, vs[4] = {v0, v0, v1, v1};
  for (int i = 0; i < 4; i++) mtx::MTXtransformPoint(&c[i], add(add(pos, right, hs[i]), up, vs[i]), rdrView.view);
  bool mirror = mirrored(h1 - h0, v0 - v1);
  appendLit(c, mirror ? kBack : kFront, 6, dif, spec, uv);
  // The same corners again with the opposite winding, so that one of the two copies survives the
  // cull from either side.
  if (r.flags & RF_TWO_SIDED) appendLit(c, mirror ? kFront : kBack, 6, dif, spec, uv);
  if ((r.flags & (RF_BACKFACE | RF_TEXTURED)) == (RF_BACKFACE | RF_TEXTURED)) {
    // With a back face the two offset fields hold its texture slot and cel. If either does not
    // resolve, only the front is drawn and the call still returns 1.
    int slot = uint16_t(r.offX), backCel = uint16_t(r.offY);
    float buv[4][2];
    Cel bc;
    if (slot && RDRslotTexture(slot) && cornerCoords(r.flags, kind, slot, backCel, buv, &bc)) {
      RDRbatchBegin(d, r.flags, 6, slot);
      // Swapping left and right turns the winding round, so the same order array now faces the
      // other way and the picture reads the right way from behind.
      Vec3 m[4] = {c[1], c[0], c[3], c[2]};
      appendLit(m, mirror ? kBack : kFront, 6, dif, spec, buv);
    }
  }
  return 1;
}

// Kind 6 has no rule for its corners: it draws nothing.
int RDRdrawCornerQuad(plat::D3DDevice&, RenderRecord&) { return 1; }

// Corners are used as stored, without the view matrix, so under the identity view of RDRdrawFrame
// they are camera-space points. A triangle uses corners 0 to 2, a line corners 0 and 1.
int RDRdrawPolygon(plat::D3DDevice& d, RenderRecord& r) {
  if (withoutTexture(r)) return 0;
  float uv[4][2];
  Cel cel;
  if (!cornerCoords(r.flags, kindOf(r), r.texture, r.cel, uv, &cel)) return 0;
  uint32_t dif[4], spec[4];
  colours(r.flags, r.color, dif, spec);
  Vec3 c[4];
  for (int i = 0; i < 4; i++) c[i] = {RDRfloatAt(r, 72 + 12 * i), RDRfloatAt(r, 76 + 12 * i), RDRfloatAt(r, 80 + 12 * i)};
  int count = shapeCount(r.flags);
  bool twoSided = r.flags & RF_TWO_SIDED;
  if (count == 2) {
    plat::D3DLVertex v[2];
    for (int i = 0; i < 2; i++) v[i] = {c[i].x, c[i].y, c[i].z, 0, dif[i], spec[i], uv[i][0], uv[i][1]};
    return RDRdrawLit(d, v, r.flags, 2, r.texture);
  }
  RDRbatchBegin(d, r.flags, twoSided ? 2 * count : count, r.texture);
  appendLit(c, kFront, count, dif, spec, uv);
  if (twoSided) appendLit(c, kBack, count, dif, spec, uv);
  return 1;
}

// ---- ribbons ----------------------------------------------------------------------

namespace {

// Node fields: the link to the next node (+76), the type (+12), and what the ribbon
// writes. The previous node is the one walked before (a well-made chain's +72 link).
constexpr int kNextLink = 76, kType = 12, kCamera = 32, kFactor = 44, kHalf = 48, kAngle = 52;

struct Trail {
  plat::D3DLVertex v[kTrailVertices];
  int count;
  int slot, cel0;
  bool textured;
};
// One buffer for all trails: RDRdrawTrail resets it for each head, and the piece functions append
// to it.
Trail gTrail;

Vec3 camOf(const RenderRecord& n) { return {RDRfloatAt(n, kCamera), RDRfloatAt(n, kCamera + 4), RDRfloatAt(n, kCamera + 8)}; }
float angleOf(const RenderRecord& n) { return RDRfloatAt(n, kAngle); }
// Equals the tangent of half the angle: how far, in half widths, the edges of two segments meet
// from their joint. A quarter turn gives 1, a straight run about 0. It repeats every full turn, so
// the jump of atan2 at half a turn does no harm.
float T(float th) {
  float c = std::cos(th - mtx::kHalfPi);
  return c == 0 ? 0.0f : (std::sin(th - mtx::kHalfPi) + 1.0f) / c;
}
// d (along) and L (left) of a node, in the camera's x-y plane.
void axes(const RenderRecord& n, Vec3* d, Vec3* L) {
  // Both vectors are as long as the node's half width, so a factor of 1 in at() means one half
  // width.
  float w = RDRfloatAt(n, kHalf), a = angleOf(n);
  *d = {w * std::cos(a), w * std::sin(a), 0};
  *L = {-w * std::sin(a), w * std::cos(a), 0};
}
// A point beside node n: its camera position plus offsets, at its camera z.
Vec3 at(const RenderRecord& n, const Vec3& a, float sa, const Vec3& b = {}, float sb = 0) {
  Vec3 c = camOf(n);
  return {c.x + a.x * sa + b.x * sb, c.y + a.y * sa + b.y * sb, c.z};
}

// One piece: a quad of the cel cel0 + n, coloured by node col; left out when it would
// pass the block or its cel does not resolve.
void piece(int n, const Vec3& p0, const Vec3& p1, const Vec3& p2, const Vec3& p3, const RenderRecord& col,
           bool reversed = false) {
  static constexpr int kTri[6] = {0, 1, 2, 3, 2, 1}, kRev[6] = {1, 0, 3, 2, 3, 0};
  // Pieces are dropped whole, so the vertex count stays a multiple of 6 and the triangle list
  // stays aligned.
  if (gTrail.count + 6 > kTrailVertices) return;
  float uv[4][2] = {};
  if (gTrail.textured) {
    Cel c;
    if (!readCel(gTrail.slot, gTrail.cel0 + n, CelFormat::Hotspot, &c)) return;
    float q[4][2] = {{c.u0, c.v0}, {c.u1, c.v0}, {c.u0, c.v1}, {c.u1, c.v1}};
    std::memcpy(uv, q, sizeof q);
  }
  uint32_t dif[4], spec[4];
  colours(col.flags, col.color, dif, spec);
  const Vec3 c[4] = {p0, p1, p2, p3};
  int order[6];
  std::memcpy(order, reversed ? kRev : kTri, sizeof order);
  // The ribbon faces the camera: a piece that would wind counter-clockwise on the
  // screen (camera y grows upward) is turned round so that the device's cull keeps it.
  const Vec3 &a = c[order[0]], &b = c[order[1]], &e = c[order[2]];
  // Only the first triangle is measured; both are turned together because they share a winding.
  if ((b.x - a.x) * (e.y - a.y) - (b.y - a.y) * (e.x - a.x) > 0)
    std::swap(order[1], order[2]), std::swap(order[4], order[5]);
  for (int k : order) gTrail.v[gTrail.count++] = {c[k].x, c[k].y, c[k].z, 0, dif[k], spec[k], uv[k][0], uv[k][1]};
}

// What node P's type builds while the node after it, N, is handled (Q before P).
void middlePieces(const RenderRecord* Q, const RenderRecord& P, const RenderRecord& N) {
  // The segment from Q to P is built only now because its far end depends on the turn towards N.
  // Hence N's angle must already be written, and types 2 and 4 build nothing for the head, which
  // has no Q.
  uint32_t type = RDRwordAt(P, kType);
  Vec3 d, L;
  axes(P, &d, &L);
  if (type == 1) {
    piece(0, at(P, d, -1, L, 1), at(P, L, 1), at(P, d, -1), at(P, d, 0), N);
    piece(1, at(P, d, -1), at(P, d, 0), at(P, d, -1, L, -1), at(P, L, -1), N);
  } else if (type == 2 && Q) {
    float aQ = angleOf(*Q), aP = angleOf(P), aN = angleOf(N);
    // The body is shortened at both ends to leave room for the joints: at a quarter turn each end
    // gives up one half width of P, on a straight run nothing.
    Vec3 e1 = at(*Q, d, std::fabs(T(aP - aQ))), e2 = at(P, d, -std::fabs(T(aN - aP)));
    piece(2, add(e1, L, 1), add(e2, L, 1), e1, e2, N);
    piece(3, e1, e2, add(e1, L, -1), add(e2, L, -1), N);
    float t = T(aN - aP);
    Vec3 dN, LN;
    axes(N, &dN, &LN);
    float at_ = std::fabs(t);
    // Fills the gap at the joint from the end of this body to the start of the next. Cel 6 is for
    // a turn to the left (angle growing), cel 7 for the rest.
    if (t > 0)
      piece(6, add(e2, L, 1), at(P, L, 1, d, at_), add(e2, L, -1), at(P, LN, 1, dN, at_), N);
    else
      piece(7, add(e2, L, 1), at(P, LN, -1, dN, at_), add(e2, L, -1), at(P, L, -1, d, at_), N);
  } else if (type == 4 && Q) {
    Vec3 e1 = at(*Q, d, -std::sin(angleOf(P) - angleOf(*Q)));
    piece(4, add(e1, L, -1), at(P, L, -1), e1, at(P, d, 0), N);
    piece(5, e1, at(P, d, 0), add(e1, L, 1), at(P, L, 1), N);
  }
}

// The last node Z's end pieces by its own type (Y before it).
void endPieces(const RenderRecord* Y, const RenderRecord& Z) {
  uint32_t type = RDRwordAt(Z, kType);
  Vec3 d, L;
  axes(Z, &d, &L);
  // No node follows, so the segment runs right up to Z without being shortened for a turn.
  Vec3 z = at(Z, d, 0);
  if (type == 1) {
    piece(0, at(Z, d, -1, L, 1), at(Z, L, 1), at(Z, d, -1), z, Z);
    piece(1, at(Z, d, -1), z, at(Z, d, -1, L, -1), at(Z, L, -1), Z);
    // Type 1 is closed on the far side too, by the same two cels mirrored ahead of the node. The
    // corners run backwards there, so the reversed order is passed.
    piece(0, at(Z, d, 1, L, 1), at(Z, L, 1), at(Z, d, 1), z, Z, true);
    piece(1, at(Z, d, 1), z, at(Z, d, 1, L, -1), at(Z, L, -1), Z, true);
  } else if (type == 2 && Y) {
    Vec3 e1 = at(*Y, d, -std::sin(angleOf(Z) - angleOf(*Y)));
    piece(2, add(e1, L, -1), at(Z, L, -1), e1, z, Z);
    piece(3, e1, z, add(e1, L, 1), at(Z, L, 1), Z);
  } else if (type == 4 && Y) {
    Vec3 e1 = at(*Y, d, std::fabs(std::sin(angleOf(Z) - angleOf(*Y))));
    piece(4, add(e1, L, 1), at(Z, L, 1), e1, z, Z);
    piece(5, e1, z, add(e1, L, -1), at(Z, L, -1), Z);
  }
}

// The link is a 32-bit address. Zero ends the chain, and so does an address where no whole record
// resolves.
RenderRecord* linked(const RenderRecord& r, int offset) {
  uint32_t a = RDRwordAt(r, offset);
  return a ? reinterpret_cast<RenderRecord*>(SPCpeek(a, sizeof(RenderRecord))) : nullptr;
}

}  // namespace

int RDRdrawTrail(plat::D3DDevice& d, RenderRecord& head) {
  if (withoutTexture(head)) return 0;
  gTrail.count = 0;
  gTrail.slot = head.texture, gTrail.cel0 = head.cel, gTrail.textured = textured(head.flags);
  const float* P = rdrState.projection.m;
  RenderRecord* prev2 = nullptr;
  RenderRecord* prev = nullptr;
  RenderRecord* n = &head;
  // The node limit also ends a chain that links back to itself. The walk writes bytes 32 to 55 of
  // each node, so their former contents are lost.
  for (int walked = 0; n && walked < kTrailNodes; walked++) {
    Vec3 cam;
    mtx::MTXtransformPoint(&cam, {n->pos[0], n->pos[1], n->pos[2]}, rdrView.view);
    for (int i = 0; i < 3; i++) RDRsetFloatAt(*n, kCamera + 4 * i, (&cam.x)[i]);
    float k = 0.5f / (1.0f * cam.z);
    RDRsetFloatAt(*n, kFactor, k);
    RDRsetFloatAt(*n, kHalf, n->size[0] * P[0] + cam.z * P[8] + P[12]);
    RDRsetFloatAt(*n, kAngle, 0);
    if (prev) {
      Vec3 pc = camOf(*prev);
      float pk = RDRfloatAt(*prev, kFactor);
      // The direction is taken after dividing by depth, as seen on the screen: x 2 at depth 1 and
      // x 4 at depth 2 both give 1, so they count as the same point.
      float a = std::atan2(cam.y * k - pc.y * pk, cam.x * k - pc.x * pk);
      RDRsetFloatAt(*n, kAngle, a);
      // The head has no node before it, so it takes the direction of the first segment. A chain of
      // one node keeps angle 0.
      if (prev == &head) RDRsetFloatAt(*prev, kAngle, a);
      middlePieces(prev2, *prev, *n);
    }
    prev2 = prev, prev = n;
    n = linked(*n, kNextLink);
  }
  endPieces(prev2, *prev);
  // The whole ribbon goes out in one call with the last node's flags and the head's texture; the
  // colours were already set piece by piece from the nodes.
  if (gTrail.count) RDRdrawLit(d, gTrail.v, prev->flags, gTrail.count, head.texture);
  return 1;
}

}  // namespace kyr::rdr
