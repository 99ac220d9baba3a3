// The scene pass: which tasks reach the 3D pass and the records made of them
// (float records, billboards, kind-18 objects), draw functions that hide or delete,
// tasks drawn at once from a display list, and the plate and model constructors.
#include "kyr4_1/display/scn.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/spc.h"
#include "kyr4_1/display/rdr.h"
#include "kyr4_1/display/rdrpass.h"

namespace kyr::scn {

namespace {

using rdr::RenderRecord;

// Copies, because the pass clears the renderer's list before SCNdrawScene and SCNdrawTask return.
std::vector<RenderRecord> gRecords;
void keep(const RenderRecord& r) { gRecords.push_back(r); }

// The tasks in call order. Some are deleted by the time a test looks, so the pointers are only
// compared.
std::vector<ActTask*> gDrawn;
ActTask* gVictim;
uint32_t gSetFlags;
// Deletes gVictim on the first call only, as the pointer is cleared with it; gSetFlags stays and
// is applied to each task that calls this.
void drawFn(ActTask* t) {
  gDrawn.push_back(t);
  if (gVictim) ACTdelete(gVictim), gVictim = nullptr;
  if (gSetFlags) t->flags |= gSetFlags;
}
void deleteSelf(ActTask* t) {
  gDrawn.push_back(t);
  ACTdelete(t);
}

// Starts each test with fresh script space, task lists and pass, and with the records logged
// through keep. The zero view angles make the camera look along +z, which the expected billboard
// positions rely on.
struct Scn : ::testing::Test {
  Scn() {
    SPCreset();
    ACTsetBuild(ACT_BUILD_KYR);
    ACTinit();
    rdr::RDRresetPass();
    rdr::RDRsetView({0, 0, 0}, {0, 0, 0});
    gRecords.clear(), gDrawn.clear(), gVictim = nullptr, gSetFlags = 0;
    SCNsetRecordLog(keep);
  }
  // Takes the log away first, so that nothing done later adds to gRecords.
  ~Scn() override {
    SCNsetRecordLog(nullptr);
    rdr::RDRresetPass();
    SPCreset();
  }
  static void put32(ActTask* t, int offset, int32_t v) { std::memcpy(reinterpret_cast<uint8_t*>(t) + offset, &v, 4); }
  // A task in the 16.16 form: display flags, cel/texture pair, position and size.
  static ActTask* fixedTask(int list, uint32_t flags, uint32_t display, uint32_t celTex,
                            std::initializer_list<int32_t> pos, std::initializer_list<int32_t> size) {
    // The offsets below are 152, where the display part starts, plus the record's field offsets:
    // 156 flags, 160 cel and texture, 164 offX and offY, 168 position, 180 size, 208 colours.
    // Writing raw bytes makes the tests check that layout too.
    ActTask* t = ACTcreate(nullptr, list);
    t->flags = flags;
    put32(t, 156, int32_t(display));
    // The low half is the cel and the high half the texture: 0x00420009 is cel 9 in slot 0x42.
    put32(t, 160, int32_t(celTex));
    int i = 0;
    // A list shorter than three leaves the remaining values as ACTcreate made them.
    for (int32_t v : pos) put32(t, 168 + 4 * i++, v);
    i = 0;
    for (int32_t v : size) put32(t, 180 + 4 * i++, v);
    uint32_t colours[4] = {0x11111111, 0x22222222, 0x33333333, 0x44444444};
    std::memcpy(reinterpret_cast<uint8_t*>(t) + 208, colours, 16);
    // Seen as offX 3 and offY 7 by a kind-18 object; a billboard's record keeps 0 in both.
    put32(t, 164, 0x00070003);  // the two animation words
    t->angle[0] = 0x4000, t->angle[1] = 0, t->angle[2] = 0x8000;
    return t;
  }
};
// The radians of angle 0x4000. The third angle, 0x8000, is expected as 2 * kQ, so it must convert
// as a positive half turn.
constexpr float kQ = 16384 * 0.0000958738f;

// One task in and the record wanted from it: its flags, its floats, whether the colour words were
// copied, and the pixel offsets.
struct FlagCase {
  const char* name;
  uint32_t taskFlags, display;
  uint32_t wantFlags;
  std::vector<float> pos, size, rot;
  bool colours;
  int16_t offX, offY;
};
// Position (1.5, -2, 4) and size (2, 3, 0.25) in 16.16; the view looks along +z.
const FlagCase kFlagCases[] = {
    {"billboard without size", 0x20000000, 0x0, 0x10000F, {1.5f, -2, 3.5f}, {0.8f, 0.8f, 0}, {0, 0, 0}, false, 0, 0},
    {"billboard with size, angles, colours", 0x20000000, 0xF0708, 0x1F000F,
     {1.5f, -2, 3.5f}, {1.6f, 2.4f, 0}, {kQ, 0, 2 * kQ}, true, 0, 0},
    {"billboard carries its display bits", 0x20000000, 0x610F0000 | 0x0800000 | 0x17, 0x611F000F,
     {1.5f, -2, 3.5f}, {0.8f, 0.8f, 0}, {0, 0, 0}, true, 0, 0},
    {"kind-18 object", 0x20, 0x8, 0x100012, {1.5f, -2, 4}, {2, 3, 0.25f}, {0, 0, 0}, false, 3, 7},
    {"kind-18 object unsized, coloured", 0x20, 0x10400, 0x110012, {1.5f, -2, 4}, {1, 1, 0.25f}, {kQ, 0, 2 * kQ},
     true, 3, 7},
};

// Checks the conversion from 16.16 for both made kinds. For a billboard at z 4 the half-unit shift
// gives 3.5, and a given size of 2 by 3 shrinks to 1.6 by 2.4; a kind-18 object keeps its values
// and takes its depth, 0x4000 or 0.25, with or without a given size.
TEST_F(Scn, BillboardsAndKind18ObjectsAreConverted) {
  for (const FlagCase& c : kFlagCases) {
    SCOPED_TRACE(c.name);
    // Drops the previous case's task, so that each case yields a single record.
    ACTinit();
    gRecords.clear();
    fixedTask(3, c.taskFlags, c.display, 0x00420009, {0x18000, -0x20000, 0x40000}, {0x20000, 0x30000, 0x4000});
    SCNdrawScene();
    ASSERT_EQ(gRecords.size(), 1u);
    const RenderRecord& r = gRecords[0];
    EXPECT_EQ(r.flags, c.wantFlags) << std::hex << r.flags;
    EXPECT_EQ(r.cel, 9);
    EXPECT_EQ(r.texture, 0x42);
    for (int i = 0; i < 3; i++) {
      EXPECT_FLOAT_EQ(r.pos[i], c.pos[size_t(i)]) << i;
      EXPECT_FLOAT_EQ(r.size[i], c.size[size_t(i)]) << i;
      EXPECT_NEAR(r.rot[i], c.rot[size_t(i)], 1e-6f) << i;
    }
    // The last colour word shows that the copy covers all four; a record without colour bits keeps
    // zero.
    EXPECT_EQ(r.color[3], c.colours ? 0x44444444u : 0u);
    EXPECT_EQ(r.offX, c.offX);
    EXPECT_EQ(r.offY, c.offY);
  }
  EXPECT_EQ(rdr::rdrList.count, 0);  // emptied after the frame
}

// With the task at the origin, the record's position is the shift alone.
TEST_F(Scn, TheHalfUnitShiftFollowsTheViewingDirection) {
  rdr::RDRsetView({0, 0, 0}, {0.3f, 1.2f, 0});
  const float* ci = rdr::rdrView.cameraInverse.m;
  fixedTask(0, 0x20000000, 0, 0, {0, 0, 0}, {});
  SCNdrawScene();
  ASSERT_EQ(gRecords.size(), 1u);
  EXPECT_FLOAT_EQ(gRecords[0].pos[0], -0.5f * ci[2]);
  EXPECT_FLOAT_EQ(gRecords[0].pos[1], -0.5f * ci[6]);
  EXPECT_FLOAT_EQ(gRecords[0].pos[2], -0.5f * ci[10]);
  // Makes sure that the turned view really has a sideways part; with zero the first comparison
  // would prove little.
  EXPECT_NE(ci[2], 0.0f);
}

// Lists 0 and 31 are both used, so the walk has to cover the first and the last list, and the
// records must come out in list order.
TEST_F(Scn, WhichTasksReachThePass) {
  ActTask* plain = SCNcreatePlate(0, 5, 2, nullptr, nullptr, nullptr);
  // Carries both the float form and the billboard flag; the float form must win.
  ActTask* both = fixedTask(1, 0x20000000 | 0x1, 0, 0, {}, {});
  fixedTask(1, 0x20000000 | 0x2, 0, 0, {}, {});   // front list
  fixedTask(1, 0x20 | 0x10, 0, 0, {}, {});        // back list
  ActTask* hidden = fixedTask(2, 0x1 | 0x4 | 0x8, 0, 0, {}, {});
  SCNsetDrawFunction(hidden, drawFn);
  ActTask* onlyFn = fixedTask(31, 0x8, 0, 0, {}, {});
  SCNsetDrawFunction(onlyFn, drawFn);
  ActTask* noId = fixedTask(31, 0x8 | 0x1, 0, 0, {}, {});  // flag 8 without a function: nothing called
  SCNdrawScene();
  // Float form only for flag 1 with 0x20000000; the draw function of a hidden task is
  // not called; a task with a draw function and no record flags makes none.
  ASSERT_EQ(gRecords.size(), 3u);
  EXPECT_EQ(gRecords[0].flags, 0x100005u);
  // The whole 120 bytes are compared, because a float record is submitted without conversion.
  EXPECT_EQ(std::memcmp(&gRecords[1], rdr::RDRtaskRecord(both), sizeof(RenderRecord)), 0);
  EXPECT_EQ(std::memcmp(&gRecords[2], rdr::RDRtaskRecord(noId), sizeof(RenderRecord)), 0);
  EXPECT_EQ(gDrawn, (std::vector<ActTask*>{onlyFn}));
  (void)plain;
}

// The draw function of a deletes next, the task that the walk would reach after it, and the walk
// must go on to self. That one deletes itself, so its billboard flag must give no record. The last
// task shares drawFn and therefore becomes a kind-18 object as well.
TEST_F(Scn, DrawFunctionsMayChangeFlagsAndDeleteTasks) {
  ActTask* a = fixedTask(4, 0x8, 0, 0, {}, {});
  SCNsetDrawFunction(a, drawFn);
  ActTask* next = fixedTask(4, 0x20000000, 0, 0, {}, {});
  ActTask* self = fixedTask(4, 0x8 | 0x20000000, 0, 0, {}, {});
  SCNsetDrawFunction(self, deleteSelf);
  ActTask* after = fixedTask(4, 0x8, 0, 0, {}, {});
  SCNsetDrawFunction(after, drawFn);
  gVictim = next;
  gSetFlags = 0x20;  // the first call turns its own task into a kind-18 object
  SCNdrawScene();
  EXPECT_EQ(gDrawn, (std::vector<ActTask*>{a, self, after}));
  // a's record (kind 18, read after its function) and after's; next and self are gone.
  ASSERT_EQ(gRecords.size(), 2u);
  EXPECT_EQ(gRecords[0].flags & 0x1F, 18u);
  EXPECT_EQ(gRecords[1].flags & 0x1F, 18u);
  EXPECT_FALSE(ACTisLive(next));
  EXPECT_FALSE(ACTisLive(self));
}

// The display flags are 0x10000 in each case, which separates the three forms: a kind-18 object
// drops the bit and gives 0x100012, a billboard adds it to 0x10000F and gives 0x11000F, and a
// float record passes it on alone.
TEST_F(Scn, DrawTaskDrawsOneTaskAsItsOwnScene) {
  const uint32_t listed = 0x10 | 0x40;
  struct {
    const char* name;
    uint32_t flags;
    size_t records;
    uint32_t wantFlags;
  } cases[] = {
      {"kind 18 at once: fixed flags, no colours", listed | 0x20, 1, 0x100012},
      {"billboard at once keeps its bits", listed | 0x20000000, 1, 0x11000F},
      {"float form", listed | 0x1, 1, 0x10000},
      {"hidden", listed | 0x4 | 0x1, 0, 0},
      {"without flag 0x40", 0x10 | 0x1, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    gRecords.clear();
    ActTask* t = fixedTask(0, c.flags, 0x10000, 0, {}, {});
    SCNdrawTask(t);
    ASSERT_EQ(gRecords.size(), c.records);
    if (c.records) {
      EXPECT_EQ(gRecords[0].flags, c.wantFlags) << std::hex << gRecords[0].flags;
      // Only the kind-18 form goes without colours here; the billboard copies them and the float
      // record already holds them.
      EXPECT_EQ(gRecords[0].color[0], c.flags & 0x20 ? 0u : 0x11111111u);
    }
    EXPECT_EQ(rdr::rdrList.count, 0);
    ACTdelete(t);
  }
  // The whole pass leaves display-list tasks alone.
  fixedTask(0, listed | 0x1, 0, 0, {}, {});
  SCNdrawScene();
  EXPECT_TRUE(gRecords.empty());
}

// Covers full arguments, null arguments with their defaults, the angle conversion and the failing
// cases.
TEST_F(Scn, PlateAndModelConstructors) {
  const mtx::Vec3 p = {1, 2, 3}, r = {0.1f, 0.2f, 0.3f}, s = {4, 5, 6};
  ActTask* plate = SCNcreatePlate(7, 12, 34, &p, &r, &s);
  ASSERT_NE(plate, nullptr);
  EXPECT_EQ(ACTlistOf(plate), 7);
  // The task gets a function that is stored as an id, not as a pointer.
  EXPECT_EQ(plate->exec, SPCfuncId(&ACTnop));
  EXPECT_EQ(plate->flags, 1u);
  const RenderRecord& pr = *rdr::RDRtaskRecord(plate);
  EXPECT_EQ(pr.flags, 0x100005u);
  EXPECT_EQ(pr.cel, 34);
  EXPECT_EQ(pr.texture, 12);
  EXPECT_EQ(std::vector<float>(pr.pos, pr.pos + 3), (std::vector<float>{1, 2, 3}));
  EXPECT_EQ(std::vector<float>(pr.rot, pr.rot + 3), (std::vector<float>{0.1f, 0.2f, 0.3f}));
  EXPECT_EQ(std::vector<float>(pr.size, pr.size + 3), (std::vector<float>{4, 5, 6}));
  // A null scale must give 1, since a size of zero would leave nothing to see.
  ActTask* bare = SCNcreatePlate(7, 1, 1, nullptr, nullptr, nullptr);
  EXPECT_EQ(std::vector<float>(rdr::RDRtaskRecord(bare)->size, rdr::RDRtaskRecord(bare)->size + 3),
            (std::vector<float>{1, 1, 1}));
  ActTask* model = SCNcreateModel(9, 700, nullptr, nullptr, nullptr);
  ASSERT_NE(model, nullptr);
  // A reference to the task's own record, so the rotation set further down shows through it.
  const RenderRecord& mr = *rdr::RDRtaskRecord(model);
  EXPECT_EQ(mr.flags, 10u);
  EXPECT_EQ(mr.cel, 700);
  EXPECT_EQ(std::vector<float>(mr.pos, mr.pos + 3), (std::vector<float>{0, 0, 0}));
  EXPECT_EQ(std::vector<float>(mr.rot, mr.rot + 3), (std::vector<float>{0, 0, 0}));
  EXPECT_EQ(std::vector<float>(mr.size, mr.size + 3), (std::vector<float>{1, 1, 1}));
  model->angle[1] = 0x4000;
  SCNsetRotation(model);
  EXPECT_FLOAT_EQ(mr.rot[1], kQ);
  // No list of that number, or no free record: null, nothing written.
  EXPECT_EQ(SCNcreatePlate(32, 1, 1, &p, &r, &s), nullptr);
  // Uses up the pool; ACTcreate returns null once no task is left, and both constructors must pass
  // that on, with or without vectors given.
  while (ACTcreate(nullptr, 0)) {
  }
  EXPECT_EQ(SCNcreateModel(0, 1, &p, &r, &s), nullptr);
  EXPECT_EQ(SCNcreatePlate(0, 1, 1, nullptr, nullptr, nullptr), nullptr);
}

}  // namespace
}  // namespace kyr::scn
