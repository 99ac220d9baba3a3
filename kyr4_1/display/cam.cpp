/*
 * Keeps the poses of the scene's cameras and turns them into the renderer's view. Scripts come in
 * through CAMscript, which writes a pose, starts a move or sets the hold flag; CAMtask then
 * carries the current pose from start to destination, one frame a run. Poses reach the view
 * through CAMsetLookAt, while the orbit shares its look-at point and distance and ends in the same
 * placeEye. Sub-op 0 has to come before a glide, since it makes the tasks and also stills every
 * slot.
 */
#include "kyr4_1/display/cam.h"

#include <cmath>

#include "engine/gsq.h"
#include "kyr4_1/display/lgt.h"
#include "kyr4_1/display/rdr.h"
#include "kyr4_1/display/rdrpass.h"
#include "platform/debug.h"
#include "platform/lebytes.h"

namespace kyr::cam {

CameraSlot camSlots[kCameras];
AppliedView camView;

namespace {

constexpr float kPi = 3.1415927f;
constexpr float kOrbitTurn = 0.0785f, kOrbitZoom = 0.6f;
constexpr float kAngle16 = 0.0000958738f;  // 2 pi / 65536
// Turns 16.16 fixed point into a float: 0x14000 becomes 1.25.
constexpr float kFixed16 = 1.0f / 65536.0f;

bool valid(int n) { return n >= 0 && n < kCameras; }

CameraPose* poseOf(int n, int which) {
  if (!valid(n)) return nullptr;
  CameraSlot& c = camSlots[n];
  switch (which) {
    case CAM_BASE: return &c.base;
    case CAM_DEST: return &c.dest;
    case CAM_CUR: return &c.cur;
    default: return nullptr;
  }
}

// The eye stands the distance behind the look-at point, turned by the angles.
void placeEye(const mtx::Vec3& lookAt, const mtx::Vec3& angles, float distance) {
  mtx::Matrix4 turn;
  mtx::MTXrotateXYZ(&turn, angles);
  mtx::Vec3 back;
  mtx::MTXtransformPoint(&back, {0, 0, -distance}, turn);
  rdr::RDRsetView({lookAt.x + back.x, lookAt.y + back.y, lookAt.z + back.z}, angles);
}

void apply(const CameraPose& p) { CAMsetLookAt(p.lookAt, p.angles, p.distance); }

float lerp(float a, float b, float t) { return a * (1 - t) + b * t; }

// Immediates of one component group for each source (0 copy, 1 immediate, 2 the
// script task, 3 added to the current pose).
int immediates(int source, int count) { return source == 1 || source == 3 ? count : 0; }
// Bytes of a pose instruction, its 4-byte head included. Mode 0x91 has source 1 for the look-at
// point, 0 for the angles and 1 for the distance: 4 + 4 * (3 + 0 + 1) = 20.
uint32_t poseLength(uint8_t mode) {
  return 4 + 4 * uint32_t(immediates(mode & 3, 3) + immediates(mode >> 2 & 3, 3) + immediates(mode >> 4 & 3, 1));
}

// Writes `count` components from their source; p walks the immediates.
void component(int source, float* out, const float* current, const float* fromTask, int count, const uint8_t*& p) {
  // p is a reference, so the next group reads on where this one stopped; only sources 1 and 3 move
  // it, which must agree with immediates().
  for (int i = 0; i < count; i++) {
    switch (source) {
      case 0: out[i] = current[i]; break;
      case 1: out[i] = LEgetF32(p), p += 4; break;
      case 2: out[i] = fromTask[i]; break;
      default: out[i] = current[i] + LEgetF32(p), p += 4; break;
    }
  }
}

// The caller has checked the camera number and fetched the immediates. Sources 0 and 3 read the
// current pose even when the base or destination is written.
void setPose(ActTask* task, int which, const uint8_t* w) {
  int n = w[2];
  uint8_t mode = w[3];
  const CameraSlot& c = camSlots[n];
  CameraPose next = *poseOf(n, which);
  const CameraPose cur = c.cur;
  float pos[3], turn[3], dist;
  for (int i = 0; i < 3; i++) pos[i] = float(task->pos[i]) * kFixed16, turn[i] = float(task->angle[i]) * kAngle16;
  dist = float(task->result) * kFixed16;
  const uint8_t* p = w + 4;
  component(mode & 3, &next.lookAt.x, &cur.lookAt.x, pos, 3, p);
  component(mode >> 2 & 3, &next.angles.x, &cur.angles.x, turn, 3, p);
  component(mode >> 4 & 3, &next.distance, &cur.distance, &dist, 1, p);
  *poseOf(n, which) = next;
  // Read from the slot again, not from the copy, so a write to the current pose is applied with
  // its new values.
  if (mode & 0x80) apply(camSlots[n].cur);
}

// Sub-ops 6-9.
void startMove(int n, bool toBase, bool eased, uint16_t frames) {
  CameraSlot& c = camSlots[n];
  c.start = c.cur;
  if (toBase) c.dest = c.base;
  if (frames) {
    c.counter = 0, c.length = frames, c.mode = eased ? CAM_EASED : CAM_LINEAR;
  } else {
    // With no frames the pose jumps, and mode, length and counter stay: a glide already running
    // goes on from the new start.
    c.cur = c.dest;
  }
  if (!c.hold) apply(c.cur);
}

void resetAll() {
  for (int n = 0; n < kCameras; n++) {
    CameraSlot& c = camSlots[n];
    // After a pool reset the old pointer names another task: only its own life goes.
    if (c.task && ACTserial(c.task) == c.taskSerial) ACTdelete(c.task);
    c.task = ACTcreate(&CAMtask, kCameraList);
    c.taskSerial = c.task ? ACTserial(c.task) : 0;
    if (c.task) c.task->groupMask = uint32_t(n);
    c.mode = CAM_STILL;
  }
  CAMsetOrbit({0, 0, 0}, 10.0f, {0, 0, 0});
  // Defaults first: the LGTset after it changes only the direction, and in the other order
  // LGTsetDefault would replace that direction.
  lgt::LGTsetDefault();
  const mtx::Vec3 dir = {0.3f, -0.5f, 0.3f};
  lgt::LGTset(nullptr, &dir, nullptr, nullptr);
}

}  // namespace

void CAMsetLookAt(const mtx::Vec3& lookAt, const mtx::Vec3& angles, float distance) {
  camView.lookAt = lookAt, camView.angles = angles, camView.distance = distance;
  placeEye(lookAt, angles, distance);
}

void CAMsetOrbit(const mtx::Vec3& lookAt, float distance, const mtx::Vec3& angles) {
  camView.lookAt = lookAt, camView.distance = distance;
  camView.orbitAngles = angles;
  CAMstepOrbit(0);
}

// Opposite bits are applied one after the other and cancel out. camView.angles keeps the angles of
// the last applied pose.
void CAMstepOrbit(uint32_t flags) {
  mtx::Vec3& a = camView.orbitAngles;
  if (flags & CAM_ORBIT_X_UP) a.x += kOrbitTurn;
  if (flags & CAM_ORBIT_X_DOWN) a.x -= kOrbitTurn;
  if (flags & CAM_ORBIT_Y_UP) a.y += kOrbitTurn;
  if (flags & CAM_ORBIT_Y_DOWN) a.y -= kOrbitTurn;
  if (flags & CAM_ORBIT_FAR) camView.distance += kOrbitZoom;
  if (flags & CAM_ORBIT_NEAR) camView.distance -= kOrbitZoom;
  placeEye(camView.lookAt, a, camView.distance);
}

void CAMget(int n, int which, mtx::Vec3* lookAt, mtx::Vec3* angles, float* distance) {
  const CameraPose* p = poseOf(n, which);
  if (!p) return;
  if (lookAt) *lookAt = p->lookAt;
  if (angles) *angles = p->angles;
  if (distance) *distance = p->distance;
}

void CAMput(int n, int which, const mtx::Vec3* lookAt, const mtx::Vec3* angles, const float* distance) {
  CameraPose* p = poseOf(n, which);
  if (!p) return;
  if (lookAt) p->lookAt = *lookAt;
  if (angles) p->angles = *angles;
  if (distance) p->distance = *distance;
}

// Unlike startMove it applies nothing to the view; that is left to CAMtask while a glide runs.
// Zero or negative frames copy the destination at once and leave the mode alone.
void CAMmoveTo(int n, float lx, float ly, float lz, float ax, float ay, float az, float distance, int frames,
               int mode) {
  if (!valid(n)) return;
  CameraSlot& c = camSlots[n];
  c.dest = {{lx, ly, lz}, {ax, ay, az}, distance};
  c.start = c.cur;
  if (frames > 0) {
    c.length = frames, c.counter = 0, c.mode = mode;
  } else {
    c.cur = c.dest;
  }
}

void CAMmoveToBase(int n, int frames, int mode) {
  if (!valid(n)) return;
  const CameraPose& b = camSlots[n].base;
  CAMmoveTo(n, b.lookAt.x, b.lookAt.y, b.lookAt.z, b.angles.x, b.angles.y, b.angles.z, b.distance, frames, mode);
}

int CAMtask(ActTask* task) {
  uint32_t n = task->groupMask;
  if (n >= uint32_t(kCameras)) return 0;
  CameraSlot& c = camSlots[n];
  if (c.mode != CAM_LINEAR && c.mode != CAM_EASED) return 0;
  // Counted before the test, so a move of one frame lands on its destination at the first run.
  c.counter++;
  if (c.counter < c.length) {
    float f = float(c.counter) / float(c.length);
    // Eased time is half a cosine wave: frame 15 of 30 gives 0.5 as linear does, but frame 5 of 30
    // only about 0.067.
    float t = c.mode == CAM_LINEAR ? f : (1 - std::cos(kPi * f)) / 2;
    const float* s = &c.start.lookAt.x;
    const float* d = &c.dest.lookAt.x;
    float* out = &c.cur.lookAt.x;
    // The seven floats of a pose in order; angles glide as plain numbers.
    static_assert(sizeof(CameraPose) == 7 * sizeof(float));
    for (int i = 0; i < 7; i++) out[i] = lerp(s[i], d[i], t);
  } else {
    c.mode = CAM_STILL;
    c.cur = c.dest;
  }
  if (!c.hold) apply(c.cur);
  return 0;
}

void CAMscript(ActTask* task) {
  // Head first: the full size depends on its sub-op and mode byte, and the second fetch asks for
  // that many bytes.
  const uint8_t* w = GSQinstr(task, 4);
  if (!w) return;
  uint8_t sub = w[1];
  if (sub > 11) {
    GSQfault(task, "undefined camera instruction");
    return;
  }
  uint32_t size = sub == 0 || sub == 10 ? 4 : sub <= 2 || sub >= 6 ? 8 : poseLength(w[3]);
  if (!(w = GSQinstr(task, size))) return;
  int n = w[2];
  if (sub >= 3 && !valid(n)) {
    plat::debugPrintfCounted("CAMscript : camera %d at %08X does not exist\n", n, task->ip);
    // Skips the immediates too, or they would be run as instructions.
    task->ip += size;
    return;
  }
  switch (sub) {
    case 0: resetAll(); break;
    case 1: rdr::RDRsetFov(LEgetF32(w + 4)); break;
    case 2: rdr::RDRsetBackColor(w[4], w[5], w[6]); break;
    case 3: case 4: case 5: setPose(task, sub - 3, w); break;
    // Even sub-ops go to the base, odd ones to the stored destination; 8 and 9 are eased.
    case 6: case 7: case 8: case 9: startMove(n, sub == 6 || sub == 8, sub >= 8, LEget16(w + 4)); break;
    case 10: camSlots[n].hold = w[3]; break;
    case 11:
      if (camSlots[n].hold == w[3]) {
        task->ip = LEget32(w + 4);
        // A taken jump has set ip already and must miss the step below.
        return;
      }
      break;
  }
  task->ip += size;
}

void CAMregister() { GSQsetGroupHandler(0x16, CAMscript); }

// Forgets the task pointers without deleting the tasks.
void CAMreset() {
  for (CameraSlot& c : camSlots) c = CameraSlot{};
  camView = AppliedView{};
}

}  // namespace kyr::cam
