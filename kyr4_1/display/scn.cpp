/*
 * Turns tasks into render records and has them drawn. Each task goes through drawOne, which runs
 * its draw function first and then picks at most one record form; submit logs the record and lists
 * it with the renderer. SCNdrawScene and SCNdrawTask both draw and then clear that list, so one
 * scene's records do not reach the next. The view must be set beforehand, because a billboard is
 * shifted by the camera matrix while its record is made.
 */
#include "kyr4_1/display/scn.h"

#include <cstring>

#include "engine/spc.h"

namespace kyr::scn {

namespace {

// An angle of 0x4000 gives 16384 * 0.0000958738, about 1.5708, a quarter turn.
constexpr float kAngle16 = 0.0000958738f;  // 2 pi / 65536
// RF_TEXTURED with kind 5, and kind 10 without a texture.
constexpr uint32_t kPlateFlags = 0x100005, kModelFlags = 10;
constexpr uint32_t kBillboardKind = 0x10000F, kKind18 = 0x100012;

RecordLog gLog;

// Signed 16.16: 0x18000 gives 1.5 and -0x20000 gives -2.
float fixed(const uint8_t* part, int offset) {
  int32_t v;
  std::memcpy(&v, part + offset, 4);
  return float(v) / 65536.0f;
}

void submit(rdr::RenderRecord* r) {
  if (gLog) gLog(*r);
  rdr::RDRaddRecord(r);
}

void taskAngles(const ActTask* t, float out[3]) {
  for (int i = 0; i < 3; i++) out[i] = float(t->angle[i]) * kAngle16;
}

// A billboard (kind 15) or a kind-18 object from the task's 16.16 display part.
// carry: the display bits and colour words go with it (not for kind 18 drawn at once).
void makeRecord(ActTask* t, bool billboard, bool carry) {
  // The same bytes in two views: d for flags, cel, texture and colours, part for the position and
  // size, which hold 16.16 values here and would be misread as floats.
  const uint8_t* part = reinterpret_cast<const uint8_t*>(t) + 152;
  const rdr::RenderRecord& d = *rdr::RDRtaskRecord(t);
  rdr::RenderRecord* r = rdr::RDRnewRecord();
  // The task's own kind bits are masked off before the new kind goes in: 0x610F0017 becomes
  // 0x611F000F for a billboard.
  r->flags = billboard ? (d.flags & SCN_CARRIED) | kBillboardKind : carry ? (d.flags & SCN_CARRIED) | kKind18 : kKind18;
  r->cel = d.cel, r->texture = d.texture;
  for (int i = 0; i < 3; i++) r->pos[i] = fixed(part, 16 + 4 * i);
  if (billboard) {
    // Half a unit nearer the eye, along the camera's viewing direction.
    const float* ci = rdr::rdrView.cameraInverse.m;
    r->pos[0] -= 0.5f * ci[2], r->pos[1] -= 0.5f * ci[6], r->pos[2] -= 0.5f * ci[10];
  }
  bool sized = d.flags & SCN_SIZE_GIVEN;
  // Applies to the default size too: a billboard of size 2 becomes 1.6, one without a size 0.8.
  float scale = billboard ? 0.8f : 1.0f;
  for (int i = 0; i < 2; i++) r->size[i] = (sized ? fixed(part, 28 + 4 * i) : 1.0f) * scale;
  if (!billboard) {
    // The depth is read even without SCN_SIZE_GIVEN, which governs only width and height.
    r->size[2] = fixed(part, 36);
    r->offX = d.offX, r->offY = d.offY;
  }
  if (d.flags & SCN_USE_ANGLES) taskAngles(t, r->rot);
  if (carry && (r->flags & SCN_COLOURS)) std::memcpy(r->color, d.color, sizeof r->color);
  submit(r);
}

// Steps 2-5 of one task: its draw function, then its records. atOnce: the kind-18
// form of SCNdrawTask.
void drawOne(ActTask* t, bool atOnce) {
  if (t->flags & dgl::DGL_DRAW_HOOK) {
    uint32_t id;
    std::memcpy(&id, reinterpret_cast<uint8_t*>(t) + kDrawFunctionOffset, 4);
    // Taken before the call, since the task may no longer exist after it.
    uint32_t serial = ACTserial(t);
    if (SceneDrawFn fn = SPCfunc<SceneDrawFn>(id)) fn(t);
    // The function may have deleted its own task.
    if (ACTserial(t) != serial) return;
  }
  // Read after the draw function, so a function can choose its task's record form for this same
  // frame. DGL_RENDER_RECORD wins over the other two.
  uint32_t f = t->flags;
  if (f & dgl::DGL_RENDER_RECORD)
    submit(rdr::RDRtaskRecord(t));
  else if (f & dgl::DGL_FACING_QUAD)
    makeRecord(t, true, true);
  else if (f & dgl::DGL_SCREEN_SPRITE)
    makeRecord(t, false, !atOnce);
}

ActTask* create(int list, uint32_t displayFlags, uint16_t cel, uint16_t texture, const mtx::Vec3* position,
                const mtx::Vec3* rotation, const mtx::Vec3* scale) {
  ActTask* t = ACTcreate(&ACTnop, list);
  if (!t) return nullptr;
  t->flags |= dgl::DGL_RENDER_RECORD;
  rdr::RenderRecord& r = *rdr::RDRtaskRecord(t);
  r.flags = displayFlags;
  r.cel = cel, r.texture = texture;
  const mtx::Vec3 one = {1, 1, 1};
  if (!scale) scale = &one;
  if (position) std::memcpy(r.pos, position, 12);
  if (rotation) std::memcpy(r.rot, rotation, 12);
  std::memcpy(r.size, scale, 12);
  return t;
}

}  // namespace

// Stores only the id; the function is not called unless the task also has DGL_DRAW_HOOK.
void SCNsetDrawFunction(ActTask* task, SceneDrawFn fn) {
  uint32_t id = SPCfuncId(fn);
  std::memcpy(reinterpret_cast<uint8_t*>(task) + kDrawFunctionOffset, &id, 4);
}

void SCNdrawScene() {
  for (int l = 0; l < 32; l++) {
    int w = ACTwalkBegin(l);
    // A negative result means there is no walk to end.
    if (w < 0) continue;
    while (auto* t = static_cast<ActTask*>(ACTwalkNext(w)))
      if (!(t->flags & (dgl::DGL_FRONT_LIST | dgl::DGL_HIDDEN | dgl::DGL_BACK_LIST))) drawOne(t, false);
    ACTwalkEnd(w);
  }
  rdr::RDRdrawFrame();
  rdr::RDRclearList();
}

// Unlike SCNdrawScene this does not look at the front and back list flags, so tasks of a display
// list can be drawn here.
void SCNdrawTask(ActTask* task) {
  if (!task || (task->flags & dgl::DGL_HIDDEN) || !(task->flags & dgl::DGL_AS_3D)) return;
  drawOne(task, true);
  rdr::RDRdrawFrame();
  rdr::RDRclearList();
}

ActTask* SCNcreatePlate(int list, int texture, int cel, const mtx::Vec3* position, const mtx::Vec3* rotation,
                        const mtx::Vec3* scale) {
  return create(list, kPlateFlags, uint16_t(cel), uint16_t(texture), position, rotation, scale);
}

// The model slot travels in the record's cel field.
ActTask* SCNcreateModel(int list, int modelSlot, const mtx::Vec3* position, const mtx::Vec3* rotation,
                        const mtx::Vec3* scale) {
  return create(list, kModelFlags, uint16_t(modelSlot), 0, position, rotation, scale);
}

// The record holds a copy in radians, so call this again after the task's angles change.
void SCNsetRotation(ActTask* task) { taskAngles(task, rdr::RDRtaskRecord(task)->rot); }

void SCNsetRecordLog(RecordLog log) { gLog = log; }

}  // namespace kyr::scn
