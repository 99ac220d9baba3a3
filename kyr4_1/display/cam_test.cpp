// The cameras through the scripts' camera instruction: poses from every source of
// the mode byte, moves and their glide, the hold flag, reset and bad words, the orbit
// steps and the pose accessors.
#include "kyr4_1/display/cam.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "engine/gsq.h"
#include "engine/ovl.h"
#include "kyr4_1/display/lgt.h"
#include "kyr4_1/display/rdr.h"
#include "kyr4_1/display/rdrpass.h"
#include "platform/testing.h"
#include "tools/writers/gsqasm.h"

namespace kyr::cam {

namespace {

// Ends a test's turn. ip moves past this word first, so run() must take 4 bytes off again.
void tYield(ActTask* t) { t->ip += 4, gsqYield = 1; }
const GsqHandler kYield[] = {tYield};

// Sets up the engine state a camera script needs, afresh for each test. CAMreset comes before the
// first script so that resetAll meets no task pointers left by an earlier test.
struct Cam : ::testing::Test {
  plat::Sandbox sb;
  ActTask* t = nullptr;
  uint32_t start = 0;
  Cam() {
    SPCreset();
    ACTsetBuild(ACT_BUILD_KYR);
    ACTinit();
    OVLinit(ovlBankTable);
    GSQinstallEngineGroups();
    GSQsetGroup(0x11, kYield, 1);
    CAMregister();
    CAMreset();
    rdr::RDRreset();
    rdr::RDRresetPass();
    lgt::LGTreset();
    t = ACTcreate(&GSQrun, 0);
  }
  ~Cam() override {
    GSQfreeBanks();
    GSQclearGroup(0x11);
    GSQclearGroup(0x16);
    CAMreset();
    rdr::RDRresetPass();
    SPCreset();
  }
  // Assembles the text form into bank 1 and runs one turn, ended by a yield word;
  // the number of bytes the camera words took.
  uint32_t run(const std::string& src) {
    GsqAsm a;
    std::string err;
    EXPECT_TRUE(GSQassemble("entry s\nlabel s\n" + src + "label end\nop 0x11 0\nlabel far\nop 0x11 0\n", a, &err))
        << err;
    // The image is assembled for the very address in bank 1 it is copied to, since a taken jump
    // loads its target straight into ip.
    uint32_t base = ovlBankTable[1].committed;
    std::vector<uint8_t> img = a.image(GsqAsm::FSQ, 0x10, base);
    std::memcpy(SPCptr(base, uint32_t(img.size())), img.data(), img.size());
    start = base + a.offsetOf("s");
    t->ip = start;
    GSQrun(t);
    farAt = base + a.offsetOf("far");
    // Leaves out the yield word's own 4 bytes. The result measures the camera words only when the
    // turn ended at the first yield word, not after a taken jump or a fault.
    return t->ip - 4 - start;
  }
  uint32_t farAt = 0;
  void frames(int n) {
    for (int i = 0; i < n; i++) ACTexecAll();
  }
  static std::vector<float> pose(const CameraPose& p) {
    return {p.lookAt.x, p.lookAt.y, p.lookAt.z, p.angles.x, p.angles.y, p.angles.z, p.distance};
  }
  static void expectPose(const CameraPose& p, std::vector<float> want, float tol = 1e-5f) {
    std::vector<float> got = pose(p);
    for (int i = 0; i < 7; i++) EXPECT_NEAR(got[size_t(i)], want[size_t(i)], tol) << "component " << i;
  }
  void put(int n, int which, std::vector<float> v) {
    mtx::Vec3 l = {v[0], v[1], v[2]}, a = {v[3], v[4], v[5]};
    CAMput(n, which, &l, &a, &v[6]);
  }
  static void expectEye(float x, float y, float z) {
    EXPECT_NEAR(rdr::rdrView.eye.x, x, 1e-4f);
    EXPECT_NEAR(rdr::rdrView.eye.y, y, 1e-4f);
    EXPECT_NEAR(rdr::rdrView.eye.z, z, 1e-4f);
  }
};

TEST_F(Cam, ResetMakesFourTasksInList29AndPlacesOrbitAndLight) {
  // Set before the reset to tell what it clears from what it keeps: the mode goes back to still,
  // while base pose and hold flag survive.
  camSlots[2].mode = CAM_LINEAR;
  camSlots[2].hold = 1;
  put(2, CAM_BASE, {1, 2, 3, 4, 5, 6, 7});
  EXPECT_EQ(run("op 0x16 0\n"), 4u);
  for (int n = 0; n < 4; n++) {
    ASSERT_NE(camSlots[n].task, nullptr);
    EXPECT_EQ(ACTlistOf(camSlots[n].task), kCameraList);
    EXPECT_EQ(camSlots[n].task->groupMask, uint32_t(n));
    EXPECT_EQ(camSlots[n].task->exec, SPCfuncId(&CAMtask));
    EXPECT_EQ(camSlots[n].mode, CAM_STILL);
  }
  // Poses and hold flags stay.
  expectPose(camSlots[2].base, {1, 2, 3, 4, 5, 6, 7});
  EXPECT_EQ(camSlots[2].hold, 1);
  expectEye(0, 0, -10);
  EXPECT_FLOAT_EQ(camView.distance, 10.0f);
  // The light: default, then the direction (kept negated and normalised).
  const float len = std::sqrt(0.09f + 0.25f + 0.09f);
  // The length is about 0.656, so the given (0.3, -0.5, 0.3) is kept as about (-0.457, 0.762,
  // -0.457).
  EXPECT_NEAR(lgt::lgtState.direction.x, -0.3f / len, 1e-6f);
  EXPECT_NEAR(lgt::lgtState.direction.y, 0.5f / len, 1e-6f);
  EXPECT_FLOAT_EQ(lgt::lgtState.ambient.x, 0.3f);
  // Again: the old tasks go, four new ones stand.
  int before = ACTcount();
  run("op 0x16 0\n");
  EXPECT_EQ(ACTcount(), before);
  for (int n = 0; n < 4; n++) EXPECT_EQ(camSlots[n].task->groupMask, uint32_t(n));
}

TEST_F(Cam, ResetAfterAPoolResetLeavesTheRecordsNewLifeAlone) {
  run("op 0x16 0\n");
  // Kept so the loop below can take tasks until the pool hands out this very record again; the
  // slot still points at it with the old serial.
  ActTask* stale = camSlots[0].task;
  // The pool starts again: the same record now holds a task of someone else.
  ACTinit();
  ActTask* other = nullptr;
  for (int i = 0; i < 1000 && other != stale; i++) other = ACTcreate(nullptr, 5);
  ASSERT_EQ(other, stale);
  // ACTinit dropped the old script task as well, so run() needs a new one.
  t = ACTcreate(&GSQrun, 0);
  run("op 0x16 0\n");
  EXPECT_TRUE(ACTisLive(other));
  EXPECT_EQ(ACTlistOf(other), 5);
  for (int n = 0; n < 4; n++) EXPECT_EQ(ACTlistOf(camSlots[n].task), kCameraList);
}

TEST_F(Cam, FovAndBackColour) {
  EXPECT_EQ(run("op 0x16 1\n.f32 0.5\nop 0x16 2\n.b8 10 20 30 0\n"), 16u);
  EXPECT_FLOAT_EQ(rdr::rdrState.fov, 0.5f);
  EXPECT_EQ(rdr::rdrState.backColor[0], 10);
  EXPECT_EQ(rdr::rdrState.backColor[1], 20);
  EXPECT_EQ(rdr::rdrState.backColor[2], 30);
}

// Each source of each group, its length and what it writes; camera 1's current pose
// is (1..7) and the script task stands at (2, -3, 0.5), turned by 0x4000, 0x8000,
// 0xC000, with 1.25 in its word at +32.
struct PoseCase {
  const char* name;
  // 3 writes the base, 4 the destination, 5 the current pose.
  int sub;
  int mode;
  const char* immediates;
  uint32_t length;
  std::vector<float> want;
};
// A quarter turn in radians as setPose converts it, about 1.5708; 0x8000 and 0xC000 give two and
// three times that.
const float kQ = 16384 * 0.0000958738f;
// In the last case 0x1B splits into source 3 for the look-at point, 2 for the angles and 1 for the
// distance. Three added floats and one immediate make 4 + 16 = 20 bytes, and (1, 2, 3) plus ones
// gives (2, 3, 4).
const PoseCase kPoseCases[] = {
    {"copies", 3, 0x00, "", 4, {1, 2, 3, 4, 5, 6, 7}},
    {"look-at immediate", 3, 0x01, ".f32 10\n.f32 11\n.f32 12\n", 16, {10, 11, 12, 4, 5, 6, 7}},
    {"look-at from task", 4, 0x02, "", 4, {2, -3, 0.5f, 4, 5, 6, 7}},
    {"look-at added", 3, 0x03, ".f32 0.5\n.f32 -1\n.f32 2\n", 16, {1.5f, 1, 5, 4, 5, 6, 7}},
    {"angles immediate", 4, 0x04, ".f32 0.1\n.f32 0.2\n.f32 0.3\n", 16, {1, 2, 3, 0.1f, 0.2f, 0.3f, 7}},
    {"angles from task", 3, 0x08, "", 4, {1, 2, 3, kQ, 2 * kQ, 3 * kQ, 7}},
    {"angles added", 5, 0x0C, ".f32 1\n.f32 1\n.f32 -1\n", 16, {1, 2, 3, 5, 6, 5, 7}},
    {"distance immediate", 3, 0x10, ".f32 30\n", 8, {1, 2, 3, 4, 5, 6, 30}},
    {"distance from task", 4, 0x20, "", 4, {1, 2, 3, 4, 5, 6, 1.25f}},
    {"distance added", 3, 0x30, ".f32 -2\n", 8, {1, 2, 3, 4, 5, 6, 5}},
    {"all immediate", 3, 0x95,
     ".f32 1\n.f32 1\n.f32 1\n.f32 0\n.f32 0\n.f32 0\n.f32 5\n", 32, {1, 1, 1, 0, 0, 0, 5}},
    {"look-at and distance, apply", 3, 0x91, ".f32 0\n.f32 0\n.f32 0\n.f32 9\n", 20, {0, 0, 0, 4, 5, 6, 9}},
    {"mixed added, task, immediate", 5, 0x1B, ".f32 1\n.f32 1\n.f32 1\n.f32 8\n", 20, {2, 3, 4, kQ, 2 * kQ, 3 * kQ, 8}},
};

TEST_F(Cam, PoseSourcesAndLengths) {
  for (const PoseCase& c : kPoseCases) {
    SCOPED_TRACE(c.name);
    CAMreset();
    // Three different poses, so a copied or added component shows that it came from the current
    // pose and not from the one being written.
    put(1, CAM_CUR, {1, 2, 3, 4, 5, 6, 7});
    put(1, CAM_BASE, {-1, -1, -1, -1, -1, -1, -1});
    put(1, CAM_DEST, {-2, -2, -2, -2, -2, -2, -2});
    t->pos[0] = 2 << 16, t->pos[1] = -3 * 65536, t->pos[2] = 1 << 15;
    t->angle[0] = 0x4000, t->angle[1] = 0x8000, t->angle[2] = 0xC000;
    t->result = 0x14000;
    rdr::RDRresetPass();
    char op[64];
    std::snprintf(op, sizeof op, "op 0x16 %d 1 %d\n", c.sub, c.mode);
    EXPECT_EQ(run(op + std::string(c.immediates)), c.length);
    const CameraSlot& s = camSlots[1];
    expectPose(c.sub == 3 ? s.base : c.sub == 4 ? s.dest : s.cur, c.want);
    if (c.sub != 5) expectPose(s.cur, {1, 2, 3, 4, 5, 6, 7});
    // Bit 7 applies camera 1's current pose, whichever pose was written.
    if (c.mode & 0x80) {
      EXPECT_FLOAT_EQ(camView.distance, 7);
      EXPECT_FLOAT_EQ(camView.lookAt.x, 1);
    } else {
      // CAMreset set the distance to 0, so a pose applied by mistake would show here.
      EXPECT_FLOAT_EQ(camView.distance, 0);
    }
  }
}

TEST_F(Cam, ImmediatesCutOffByTheScriptSpaceFault) {
  // The head fills the last 4 of the 8 bytes. It can be fetched by itself, but the 12 bytes of
  // immediates run past the block, so the second fetch fails before a pose is written.
  uint32_t block = SPCalloc(8, "tiny");
  ASSERT_NE(block, 0u);
  uint8_t* p = SPCptr(block, 8);
  const uint8_t word[4] = {0x16, 3, 0, 0x01};  // wants 16 bytes
  std::memcpy(p + 4, word, 4);
  t->ip = block + 4;
  // Cleared because CAMscript is called directly here and the fault itself has to set it.
  gsqYield = 0;
  CAMscript(t);
  EXPECT_EQ(t->ip, block + 8);
  EXPECT_EQ(gsqYield, 1u);
  expectPose(camSlots[0].base, {0, 0, 0, 0, 0, 0, 0});
}

TEST_F(Cam, CameraNumbersAbove3StepOverAndDoNothing) {
  // The lengths match those for a valid camera, so the word after the instruction is reached. The
  // jump asks for hold 0 and still is not taken, as the number is refused before the flag is
  // compared.
  struct {
    const char* src;
    uint32_t length;
  } cases[] = {
      {"op 0x16 3 7 0x95\n.w32 1 1 1 1 1 1 1\n", 32},
      {"op 0x16 5 7 0x01\n.w32 1 1 1\n", 16},
      {"op 0x16 6 7\n.w32 10\n", 8},
      {"op 0x16 9 7\n.w32 10\n", 8},
      {"op 0x16 10 7 1\n", 4},
      {"jump 0x16 11 far 7 0\n", 8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.src);
    EXPECT_EQ(run(c.src), c.length);
    EXPECT_EQ(gsqYield, 1u);  // by the yield word after it: the camera word never ends the turn
  }
  for (const CameraSlot& s : camSlots) EXPECT_EQ(s.hold, 0);
  mtx::Vec3 l = {9, 9, 9};
  float d = 9;
  CAMput(7, CAM_CUR, &l, &l, &d);
  CAMget(7, CAM_CUR, &l, &l, &d);
  EXPECT_EQ(d, 9);
  // With 0 frames an accepted move would show at once in a current pose.
  CAMmoveTo(7, 1, 1, 1, 1, 1, 1, 1, 0, 1);
  CAMmoveToBase(-1, 0, 1);
  for (const CameraSlot& s : camSlots) expectPose(s.cur, {0, 0, 0, 0, 0, 0, 0});
}

TEST_F(Cam, UndefinedSubOpsFault) {
  for (int sub : {12, 255}) {
    // The second instruction would set the hold flag; it stays 0 because the fault ends the turn
    // before that word is run.
    std::string src = "op 0x16 " + std::to_string(sub) + "\nop 0x16 10 0 1\n";
    run(src);
    // One diagnostic, the word stepped over and the turn ended there.
    EXPECT_EQ(t->ip, start + 4);
    EXPECT_EQ(camSlots[0].hold, 0);
  }
}

TEST_F(Cam, HoldFlagAndJump) {
  EXPECT_EQ(run("op 0x16 10 2 5\n"), 4u);
  EXPECT_EQ(camSlots[2].hold, 5);
  // Taken: ip lands on the yield word at "far".
  run("jump 0x16 11 far 2 5\n");
  EXPECT_EQ(t->ip, farAt + 4);
  // Not taken: the instruction is stepped over.
  EXPECT_EQ(run("jump 0x16 11 far 2 4\n"), 8u);
}

struct MoveCase {
  const char* name;
  int sub;
  int frames;
  int step;  // frames run before the check
  std::vector<float> want;
  int mode;  // after the step
};
// From (0..6, 10) towards the destination (10, 0, 0, 0.1, 0, 0, 20) or the base
// (4, 4, 4, 6.2, 0, 0, 4).
const MoveCase kMoves[] = {
    {"one frame reaches the destination", 7, 1, 1, {10, 0, 0, 0.1f, 0, 0, 20}, CAM_STILL},
    {"linear halfway", 7, 10, 5, {5, 0.5f, 1, 1.55f, 2, 2.5f, 15}, CAM_LINEAR},
    {"eased passes half at frame 15", 9, 30, 15, {5, 0.5f, 1, 1.55f, 2, 2.5f, 15}, CAM_EASED},
    {"eased ends on the destination", 9, 30, 30, {10, 0, 0, 0.1f, 0, 0, 20}, CAM_STILL},
    {"to base linearly", 6, 4, 1, {1, 1.75f, 2.5f, 3.8f, 3, 3.75f, 8.5f}, CAM_LINEAR},
    {"to base eased, first frame", 8, 2, 1, {2, 2.5f, 3, 4.6f, 2, 2.5f, 7}, CAM_EASED},
    {"zero frames jumps", 7, 0, 0, {10, 0, 0, 0.1f, 0, 0, 20}, CAM_STILL},
};

TEST_F(Cam, MovesGlideLinearlyAndEased) {
  run("op 0x16 0\n");
  // After run() its ip stands behind the first yield word, and frames() would run it on from
  // there; only the camera tasks are to run.
  ACTdelete(t);
  for (const MoveCase& c : kMoves) {
    SCOPED_TRACE(c.name);
    // A move of zero frames leaves the mode alone, so the last case would otherwise see the glide
    // left by the one before it.
    camSlots[0].mode = CAM_STILL;
    put(0, CAM_CUR, {0, 1, 2, 3, 4, 5, 10});
    put(0, CAM_DEST, {10, 0, 0, 0.1f, 0, 0, 20});
    put(0, CAM_BASE, {4, 4, 4, 6.2f, 0, 0, 4});
    t = ACTcreate(&GSQrun, 0);
    EXPECT_EQ(run("op 0x16 " + std::to_string(c.sub) + " 0\n.w16 " + std::to_string(c.frames) + " 0\n"), 8u);
    ACTdelete(t);
    expectPose(camSlots[0].start, {0, 1, 2, 3, 4, 5, 10});
    EXPECT_EQ(camSlots[0].length, c.frames ? c.frames : camSlots[0].length);
    frames(c.step);
    expectPose(camSlots[0].cur, c.want, 1e-4f);
    EXPECT_EQ(camSlots[0].mode, c.mode);
    // Not held: the view shows the current pose.
    EXPECT_FLOAT_EQ(camView.distance, camSlots[0].cur.distance);
  }
}

TEST_F(Cam, AnglesGlideWithoutWrapping) {
  run("op 0x16 0\n");
  ACTdelete(t);
  put(0, CAM_CUR, {0, 0, 0, 6.2f, 0, 0, 1});
  // The short way round would be about 0.18 radians; a plain blend covers the 6.1 between the
  // numbers, so half time gives (6.2 + 0.1) / 2 = 3.15.
  CAMmoveTo(0, 0, 0, 0, 0.1f, 0, 0, 1, 2, CAM_LINEAR);
  frames(1);
  EXPECT_NEAR(camSlots[0].cur.angles.x, 3.15f, 1e-5f);  // backwards through almost a turn
  frames(1);
  EXPECT_FLOAT_EQ(camSlots[0].cur.angles.x, 0.1f);
}

TEST_F(Cam, HeldCameraGlidesWithoutMovingTheView) {
  run("op 0x16 0\nop 0x16 10 1 1\n");
  ACTdelete(t);
  CAMmoveTo(1, 0, 0, 0, 0, 0, 0, 20, 4, CAM_LINEAR);
  frames(2);
  EXPECT_FLOAT_EQ(camSlots[1].cur.distance, 10);
  EXPECT_FLOAT_EQ(camView.distance, 10);  // the reset's orbit
  // CAMtask reads the flag on each run, so a released camera takes over the view in the middle of
  // its glide.
  camSlots[1].hold = 0;
  frames(1);
  EXPECT_FLOAT_EQ(camView.distance, 15);
  // A mode other than 1 or 2 leaves the camera standing.
  CAMmoveTo(1, 0, 0, 0, 0, 0, 0, 50, 4, 3);
  // The new mode also ends the linear glide that was still running, and CAMtask returns before it
  // counts.
  frames(2);
  EXPECT_FLOAT_EQ(camSlots[1].cur.distance, 15);
}

TEST_F(Cam, ZeroFrameMoveDuringAMove) {
  run("op 0x16 0\n");
  ACTdelete(t);
  put(0, CAM_CUR, {0, 0, 0, 0, 0, 0, 0});
  CAMmoveTo(0, 0, 0, 0, 0, 0, 0, 10, 4, CAM_LINEAR);
  frames(1);
  EXPECT_FLOAT_EQ(camSlots[0].cur.distance, 2.5f);
  float before = camView.distance;
  // Start becomes 2.5, destination and current pose 30, while counter 1 of 4 and the linear mode
  // stay. The next frame therefore blends at 2/4 from 2.5 and gives 16.25.
  CAMmoveTo(0, 0, 0, 0, 0, 0, 0, 30, 0, CAM_EASED);
  EXPECT_FLOAT_EQ(camSlots[0].cur.distance, 30);
  EXPECT_FLOAT_EQ(camView.distance, before);  // nothing applied by the call
  EXPECT_EQ(camSlots[0].mode, CAM_LINEAR);
  // The old move glides on from 2.5 with its length and counter.
  frames(1);
  EXPECT_FLOAT_EQ(camSlots[0].cur.distance, 2.5f + (30 - 2.5f) * 0.5f);
  CAMmoveToBase(0, 0, 1);
  EXPECT_FLOAT_EQ(camSlots[0].cur.distance, 0);
}

TEST_F(Cam, TaskOfACameraNumberAbove3DoesNothing) {
  ActTask* odd = ACTcreate(&CAMtask, kCameraList);
  odd->groupMask = 4;
  // Every slot is made ready to glide, so a task that took a wrong slot would raise a counter.
  for (CameraSlot& s : camSlots) s.mode = CAM_LINEAR, s.length = 5;
  EXPECT_EQ(CAMtask(odd), 0);
  for (const CameraSlot& s : camSlots) EXPECT_EQ(s.counter, 0);
}

TEST_F(Cam, OrbitStepsSinglyAndCombined) {
  const float step = 0.0785f;
  // The last case sets both bits of each pair, which cancel out and leave the starting values.
  struct {
    uint32_t flags;
    float ax, ay, d;
  } cases[] = {
      {0x4, step, 0, 10},      {0x8, -step, 0, 10},   {0x2, 0, step, 10},          {0x1, 0, -step, 10},
      {0x100, 0, 0, 10.6f},    {0x200, 0, 0, 9.4f},   {0x4 | 0x1 | 0x100, step, -step, 10.6f},
      {0xC | 0x3 | 0x300, 0, 0, 10},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.flags);
    // Gives the applied angles a value of their own; CAMsetOrbit then replaces the look-at point
    // and distance but not these angles.
    CAMsetLookAt({1, 2, 3}, {0.5f, 0.5f, 0.5f}, 4);
    CAMsetOrbit({0, 0, 0}, 10, {0, 0, 0});
    CAMstepOrbit(c.flags);
    EXPECT_NEAR(camView.orbitAngles.x, c.ax, 1e-6f);
    EXPECT_NEAR(camView.orbitAngles.y, c.ay, 1e-6f);
    EXPECT_NEAR(camView.distance, c.d, 1e-5f);
    // The applied angles stay; the view turns by the orbit's.
    EXPECT_FLOAT_EQ(camView.angles.x, 0.5f);
    EXPECT_FLOAT_EQ(rdr::rdrView.angles.x, camView.orbitAngles.x);
    mtx::Matrix4 m;
    mtx::MTXrotateXYZ(&m, camView.orbitAngles);
    mtx::Vec3 back;
    mtx::MTXtransformPoint(&back, {0, 0, -c.d}, m);
    expectEye(back.x, back.y, back.z);
  }
}

TEST_F(Cam, LookAtPlacesTheEyeBehindThePoint) {
  // A quarter turn in radians; it carries the offset (0, 0, -5) to (-5, 0, 0).
  const float half = 1.5707964f;
  CAMsetLookAt({1, 2, 3}, {0, half, 0}, 5);
  EXPECT_FLOAT_EQ(camView.distance, 5);
  // Turned a quarter about Y, "behind" is along -x.
  expectEye(1 - 5, 2, 3);
  EXPECT_FLOAT_EQ(rdr::rdrView.angles.y, half);
}

TEST_F(Cam, GetAndPutWithNullPointers) {
  put(3, CAM_DEST, {1, 2, 3, 4, 5, 6, 7});
  mtx::Vec3 l = {0, 0, 0}, a = {0, 0, 0};
  float d = 0;
  CAMget(3, CAM_DEST, nullptr, &a, nullptr);
  EXPECT_FLOAT_EQ(a.y, 5);
  EXPECT_FLOAT_EQ(l.x, 0);
  CAMget(3, CAM_DEST, &l, nullptr, &d);
  EXPECT_FLOAT_EQ(l.z, 3);
  EXPECT_FLOAT_EQ(d, 7);
  const float nd = 9;
  CAMput(3, CAM_DEST, nullptr, nullptr, &nd);
  expectPose(camSlots[3].dest, {1, 2, 3, 4, 5, 6, 9});
  // l now holds the look-at point read above, (1, 2, 3), and goes in as the angles.
  CAMput(3, CAM_DEST, nullptr, &l, nullptr);
  expectPose(camSlots[3].dest, {1, 2, 3, 1, 2, 3, 9});
  // Another `which` does nothing.
  d = -1;
  CAMget(3, 3, nullptr, nullptr, &d);
  CAMput(3, 3, &l, &l, &nd);
  EXPECT_EQ(d, -1);
}

}  // namespace
}  // namespace kyr::cam
