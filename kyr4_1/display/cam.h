#pragma once
// The scene's cameras: four numbered camera slots whose current pose can glide to a
// destination over a number of frames (linearly or eased), each advanced by a task of
// its own in list 29; the free orbit camera that turns and zooms about the applied
// look-at point in fixed steps; and the scripts' camera instruction (group 0x16),
// which also resets cameras and light and sets the field of view and back colour.
#include <cstdint>

#include "engine/act.h"
#include "kyr4_1/display/mtx.h"

namespace kyr::cam {

constexpr int kCameras = 4;
constexpr int kCameraList = 29;

struct CameraPose {
  mtx::Vec3 lookAt;
  mtx::Vec3 angles;  // radians about X, Y and Z as MTXrotateXYZ takes them
  float distance;    // from the look-at point to the eye
};

enum CameraMove : int32_t { CAM_STILL = 0, CAM_LINEAR = 1, CAM_EASED = 2 };

struct CameraSlot {
  CameraPose base, dest, cur, start;
  int32_t mode;
  int32_t length, counter;  // frames
  int32_t hold;             // not 0: the pose glides but is not applied to the view
  ActTask* task;
  uint32_t taskSerial;      // the life of the task record it created
};
extern CameraSlot camSlots[kCameras];

// The view handed to the renderer last; the orbit shares its look-at point and
// distance but turns by its own angles.
struct AppliedView {
  mtx::Vec3 lookAt, angles;
  float distance;
  mtx::Vec3 orbitAngles;
};
extern AppliedView camView;

// Poses of CAMget and CAMput.
enum CameraWhich { CAM_BASE = 0, CAM_DEST = 1, CAM_CUR = 2 };

// Orbit step bits.
constexpr uint32_t CAM_ORBIT_Y_DOWN = 0x1, CAM_ORBIT_Y_UP = 0x2, CAM_ORBIT_X_UP = 0x4, CAM_ORBIT_X_DOWN = 0x8,
                   CAM_ORBIT_FAR = 0x100, CAM_ORBIT_NEAR = 0x200;

void CAMsetLookAt(const mtx::Vec3& lookAt, const mtx::Vec3& angles, float distance);
void CAMsetOrbit(const mtx::Vec3& lookAt, float distance, const mtx::Vec3& angles);
void CAMstepOrbit(uint32_t flags);
// Any pointer may be null (skipped); a camera number outside 0-3 or another `which`
// does nothing.
void CAMget(int n, int which, mtx::Vec3* lookAt, mtx::Vec3* angles, float* distance);
void CAMput(int n, int which, const mtx::Vec3* lookAt, const mtx::Vec3* angles, const float* distance);
void CAMmoveTo(int n, float lx, float ly, float lz, float ax, float ay, float az, float distance, int frames,
               int mode);
void CAMmoveToBase(int n, int frames, int mode);
// Exec callback of a camera task; its group-mask word (+24) holds the camera number.
int CAMtask(ActTask* task);
// The handler of instruction group 0x16.
void CAMscript(ActTask* task);
// Registers CAMscript for group 0x16.
void CAMregister();
// Cameras and the applied view as a new process has them (tests, tools).
void CAMreset();

}  // namespace kyr::cam
