// Keyframe animations: sampling between and beyond keys, slerp, the track order over
// a model tree, the frame modulo the length, refused files, frees, and the lights.
#include "kyr4_1/display/anm.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "kyr4_1/display/lgt.h"
#include "platform/files.h"
#include "platform/testing.h"
#include "tools/writers/anmwriter.h"
#include "tools/writers/cxfwriter.h"
#include "platform/lebytes.h"

using namespace kyr::anm;
using kyr::mtx::Matrix4;

namespace {

AnmWTrack positions(std::vector<AnmWTrack::Vec> keys) {
  AnmWTrack t;
  t.position = std::move(keys);
  return t;
}

AnimSlot parsed(const AnmWSpec& spec) {
  std::vector<uint8_t> f = ANMWbuild(spec);
  AnimSlot s{};
  EXPECT_TRUE(ANMparse(f.data(), uint32_t(f.size()), &s, nullptr));
  return s;
}

class Anm : public testing::Test {
 protected:
  plat::Sandbox box;
  void TearDown() override {
    for (int i = 0; i < kSlots; i++) ANMfree(i);
  }
  void file(const std::string& name, const std::vector<uint8_t>& data) {
    std::string path = box.driveC() + "/" + name;
    plat::writeHostFile(path, std::string(data.begin(), data.end()));
  }
};

}  // namespace

TEST_F(Anm, SamplingTakesTheKeysAroundTheFrame) {
  AnmWSpec spec;
  spec.length = 30;
  spec.tracks = {positions({{0, 0, 0, 0}, {10, 10, 20, -4}, {20, 10, 20, 6}})};
  spec.tracks[0].scale = {{4, 2, 2, 2}};
  AnimSlot s = parsed(spec);
  struct Case {
    uint32_t frame;
    float x, y, z;
  } cases[] = {{0, 0, 0, 0}, {5, 5, 10, -2}, {10, 10, 20, -4}, {15, 10, 20, 1}, {25, 10, 20, 6}, {1000, 10, 20, 6}};
  for (const Case& c : cases) {
    Matrix4 m;
    ANMsampleTrack(&m, s.tracks[0], c.frame);
    EXPECT_FLOAT_EQ(m.m[12], c.x) << c.frame;
    EXPECT_FLOAT_EQ(m.m[13], c.y) << c.frame;
    EXPECT_FLOAT_EQ(m.m[14], c.z) << c.frame;
    // One scale key: before and after it alike; no rotation keys: no rotation.
    EXPECT_FLOAT_EQ(m.m[0], 2) << c.frame;
    EXPECT_FLOAT_EQ(m.m[1], 0) << c.frame;
  }
}

TEST_F(Anm, SlerpTakesTheShorterArc) {
  const float h = std::sqrt(0.5f);
  struct Case {
    Quaternion a, b;
    float t;
    Quaternion want;
  } cases[] = {
      // Halfway from none to a half turn about z: a quarter turn.
      {{1, 0, 0, 0}, {0, 0, 0, 1}, 0.5f, {h, 0, 0, h}},
      // A quarter turn given with the other sign: an eighth turn, not the long way.
      {{1, 0, 0, 0}, {-h, 0, 0, -h}, 0.5f, {std::cos(0.3926991f), 0, 0, std::sin(0.3926991f)}},
      {{-1, 0, 0, 0}, {h, 0, 0, h}, 1.0f, {-h, 0, 0, -h}},
      // Nearly equal: a straight blend.
      {{1, 0, 0, 0}, {0.9999f, 0.01f, 0, 0}, 0.5f, {0.99995f, 0.005f, 0, 0}},
  };
  for (const Case& c : cases) {
    Quaternion q = ANMslerp(c.a, c.b, c.t);
    EXPECT_NEAR(q.w, c.want.w, 1e-5);
    EXPECT_NEAR(q.x, c.want.x, 1e-5);
    EXPECT_NEAR(q.y, c.want.y, 1e-5);
    EXPECT_NEAR(q.z, c.want.z, 1e-5);
  }
  // A rotation track halfway between none and a half turn about z turns x to y.
  AnmWSpec spec;
  spec.length = 10;
  spec.tracks.resize(1);
  spec.tracks[0].rotation = {{0, 1, 0, 0, 0}, {10, 0, 0, 0, -1}};
  AnimSlot s = parsed(spec);
  Matrix4 m;
  ANMsampleTrack(&m, s.tracks[0], 5);
  kyr::mtx::Vec3 p;
  kyr::mtx::MTXtransformPoint(&p, {1, 0, 0}, m);
  EXPECT_NEAR(std::fabs(p.y), 1, 1e-5);
  EXPECT_NEAR(p.x, 0, 1e-5);
  // w beyond 1 is taken as 1: no rotation, no NaN.
  kyr::mtx::MTXidentity(&m);
  ANMrotateByQuat(&m, {0, 0, 1}, 1.0001f);
  EXPECT_FLOAT_EQ(m.m[0], 1);
}

TEST_F(Anm, TracksPoseTheTreeInNodeOrder) {
  // Root with two children, the first with a child; the root's sibling.
  CxfWSpec cxf;
  cxf.roots.resize(2);
  cxf.roots[0].children.resize(2);
  cxf.roots[0].children[0].children.resize(1);
  std::vector<uint8_t> f = CXFWbuild(cxf);
  std::unique_ptr<kyr::mdl::CxfModel> model = kyr::mdl::MDLparse(f.data(), uint32_t(f.size()), nullptr);
  ASSERT_TRUE(model);
  AnmWSpec spec;
  spec.length = 30;
  for (float x : {1, 2, 3, 4}) spec.tracks.push_back(positions({{0, x, 0, 0}, {30, x + 30, 0, 0}}));
  file("a.anm", ANMWbuild(spec));
  ASSERT_EQ(ANMload(7, "a.anm"), 1);
  ASSERT_EQ(ANMapply(&model->nodes[0], 7, 37), 1);  // frame 7
  // Nodes in order: root, child, its child, second child, root's sibling (no track).
  const float want[] = {8, 9, 10, 11, 0};
  for (int i = 0; i < 5; i++) EXPECT_FLOAT_EQ(model->nodes[size_t(i)].local.m[12], want[i]) << i;
  EXPECT_EQ(ANMapply(nullptr, 7, 0), 0);
  EXPECT_EQ(ANMapply(&model->nodes[0], 8, 0), 0);
  spec.length = 0;
  file("z.anm", ANMWbuild(spec));
  ASSERT_EQ(ANMload(8, "z.anm"), 1);
  EXPECT_EQ(ANMapply(&model->nodes[0], 8, 3), 0);
}

TEST_F(Anm, RefusedFilesLeaveTheSlotAsItWas) {
  AnmWSpec spec;
  spec.length = 5;
  spec.tableA = {1, 2};
  spec.tableB = 1;
  spec.tracks = {positions({{0, 1, 0, 0}}), positions({{0, 2, 0, 0}})};
  const std::vector<uint8_t> good = ANMWbuild(spec);
  file("good.anm", good);
  ASSERT_EQ(ANMload(3, "good.anm"), 1);
  EXPECT_EQ(anmSlots[3].tableA, (std::vector<uint32_t>{1, 2}));
  EXPECT_EQ(anmSlots[3].tableB.size(), 3u);
  const uint32_t size = uint32_t(good.size());
  struct Case {
    const char* what;
    uint32_t at, value;
  } cases[] = {
      {"magic", 4, 0x58},          {"next track outside", 40, size - 16}, {"chain repeats", 72, 40},
      {"keys outside", 52, size - 8}, {"key count", 64, 0x40000000},      {"keys at 0", 52, 0},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bad = good;
    LEput32(bad, c.at, c.value);
    file("bad.anm", bad);
    uint32_t told = plat::badFileReports();
    EXPECT_EQ(ANMload(3, "bad.anm"), 0) << c.what;
    EXPECT_EQ(plat::badFileReports(), told + 1) << c.what;  // named on standard error
    EXPECT_EQ(anmSlots[3].tracks.size(), 2u) << c.what;
  }
  EXPECT_EQ(ANMload(3, "missing.anm"), 0);
  EXPECT_EQ(ANMload(256, "good.anm"), 0);
  EXPECT_TRUE(anmSlots[3].loaded);
  // "An" is an animation too; an older version has no tables.
  spec.magic[1] = 'n', spec.version = 100;
  file("old.anm", ANMWbuild(spec));
  ASSERT_EQ(ANMload(4, "old.anm"), 1);
  EXPECT_TRUE(anmSlots[4].tableA.empty());
  // -1 frees only what was assembled in memory: loaded files stay.
  ANMfree(-1);
  EXPECT_TRUE(anmSlots[3].loaded);
  EXPECT_EQ(ANMfindFreeSlot(3, 2), 0);
  EXPECT_EQ(ANMfindFreeSlot(3, 3), 5);
  ANMfree(3);
  EXPECT_FALSE(anmSlots[3].loaded);
  EXPECT_EQ(ANMfindFreeSlot(250, 0), 250);
}

TEST(Lgt, SetKeepsWhatIsNullAndTheDefaultIsDim) {
  using namespace kyr::lgt;
  LGTreset();
  EXPECT_FLOAT_EQ(lgtState.ambient.x, 0.3f);
  EXPECT_EQ(lgtState.ambientIntensity, 0);
  const kyr::mtx::Vec3 down = {0, -2, 0}, point = {1, 2, 3};
  LGTset(nullptr, &down, nullptr, nullptr);
  EXPECT_FLOAT_EQ(lgtState.direction.y, 1);
  EXPECT_EQ(lgtState.direction.x, 0);
  EXPECT_FLOAT_EQ(lgtState.colour.x, 0.3f);
  LGTset(nullptr, nullptr, &point, nullptr);
  EXPECT_FLOAT_EQ(lgtState.direction.y, 1);
  EXPECT_FLOAT_EQ(lgtState.point.z, 3);
  LGTsetDefault();
  EXPECT_NEAR(lgtState.ambientIntensity, 0.1732f, 1e-4);
  EXPECT_NEAR(lgtState.direction.x, -0.57735f, 1e-5);
  EXPECT_FLOAT_EQ(lgtState.colour.x, 1);
  EXPECT_FLOAT_EQ(lgtState.point.x, 1);
  LGTreset();
}
