// The 3D pass: the record pool and render list with their limits, the depth order of
// the model pass, the far pass, the per-kind dispatch and the states of the pass.
#include "kyr4_1/display/rdrpass.h"

#include <gtest/gtest.h>

#include "engine/act.h"
#include "kyr4_1/display/rdrtesting.h"

using namespace kyr::rdr;

TEST_F(RdrPass, PoolHandsOutZeroedRecordsThenTheScratchRecord) {
  RenderRecord* first = RDRnewRecord();
  first->flags = 0x1234;
  first->pos[0] = 7;
  RDRclearList();
  // The next frame's record is the same pool record, zeroed.
  RenderRecord* again = RDRnewRecord();
  EXPECT_EQ(again, first);
  EXPECT_EQ(again->flags, 0u);
  EXPECT_EQ(again->pos[0], 0.0f);
  for (int i = 1; i < kPoolRecords; i++) EXPECT_EQ(RDRaddRecord(RDRnewRecord()), 1);
  // Past the pool: the scratch record, which the list refuses.
  RenderRecord* s = RDRnewRecord();
  EXPECT_EQ(s, RDRnewRecord());
  EXPECT_EQ(RDRaddRecord(s), 0);
  EXPECT_EQ(RDRaddRecord(nullptr), 0);
  EXPECT_EQ(rdrList.count, kPoolRecords - 1);
}

TEST_F(RdrPass, FullListReplacesItsLastEntry) {
  static RenderRecord own[kListEntries + 2];
  for (int i = 0; i < kListEntries; i++) ASSERT_EQ(RDRaddRecord(&own[i]), 1);
  EXPECT_EQ(RDRaddRecord(&own[kListEntries]), 0);
  EXPECT_EQ(RDRaddRecord(&own[kListEntries + 1]), 0);
  EXPECT_EQ(rdrList.count, kListEntries);
  EXPECT_EQ(rdrList.entries[kListEntries - 2], &own[kListEntries - 2]);
  EXPECT_EQ(rdrList.entries[kListEntries - 1], &own[kListEntries + 1]);
}

// A task's record is its display part and the kind data after it.
TEST_F(RdrPass, TaskRecordIsItsDisplayPart) {
  static ActTask task;
  RenderRecord* r = RDRtaskRecord(&task);
  EXPECT_EQ(reinterpret_cast<uint8_t*>(r), reinterpret_cast<uint8_t*>(&task) + 152);
  EXPECT_EQ(reinterpret_cast<uint8_t*>(&r->pos[0]), reinterpret_cast<uint8_t*>(&task.pos[0]));
  EXPECT_EQ(reinterpret_cast<uint8_t*>(r->data), task.bytes224);
}

TEST_F(RdrPass, DepthOrderIsStableAndDescending) {
  // kind, key field value; kinds other than the sprite kinds weigh 0.5.
  struct Item {
    uint32_t kind;
    float z, depth;
  } items[] = {{2, 0.2f, 0}, {17, 0, 0.7f}, {5, 0.9f, 0}, {1, -0.5f, 0}, {12, 0.5f, 0},
               {13, 0.7f, 0}, {2, -0.5f, 0}, {10, 3, 0}, {3, 0.4f, 0}, {18, 0, -2}};
  RenderRecord* recs[10];
  for (int i = 0; i < 10; i++) {
    recs[i] = record(items[i].kind, {0, 0, items[i].z});
    recs[i]->size[2] = items[i].depth;
  }
  // Keys: 0.2 0.7 0.5 -0.5 0.5 0.7 -0.5 0.5 0.4 -2.
  int want[10] = {1, 5, 2, 4, 7, 8, 0, 3, 6, 9};
  start();
  RDRdrawFrame();
  for (int i = 0; i < 10; i++) EXPECT_EQ(rdrList.entries[i], recs[want[i]]) << i;
}

TEST_F(RdrPass, FrameNeedsTheDevice) {
  EXPECT_EQ(RDRdrawFrame(), 0);
  start();
  rdrState.ready = 0;
  EXPECT_EQ(RDRdrawFrame(), 0);
  rdrState.ready = 1;
  EXPECT_EQ(RDRdrawFrame(), 1);
  EXPECT_TRUE(loggedDraws().empty());
}

TEST_F(RdrPass, FarSpritesGoFirstModelsStayAndTheQueueDrawsLast) {
  start();
  RenderRecord* farSprite = record(2 | RF_TINT, {10, 10, 0.95f}, {4, 4, 0});
  RenderRecord* model = record(10);
  RenderRecord* nearSprite = record(17, {0, 0, 10});
  nearSprite->size[2] = 0.5f;
  RenderRecord* farRect = record(3, {0, 0, 0.99f}, {1, 1, 0});
  RenderRecord* farProjected = record(18, {0, 0, 10});
  farProjected->size[2] = 0.91f;
  RDRdrawModelPass();
  // Far sprites and rectangles are queued now and leave the list; the model stays.
  EXPECT_EQ(rdrQueue.count, 3);
  int listed = 0;
  for (int i = 0; i < rdrList.count; i++) listed += rdrList.entries[i] != nullptr;
  EXPECT_EQ(listed, 2);
  bool modelListed = false, nearListed = false;
  for (int i = 0; i < rdrList.count; i++) {
    modelListed |= rdrList.entries[i] == model;
    nearListed |= rdrList.entries[i] == nearSprite;
    EXPECT_NE(rdrList.entries[i], farSprite);
    EXPECT_NE(rdrList.entries[i], farRect);
  }
  EXPECT_TRUE(modelListed && nearListed);
  RDRclearTranslucent();
  RDRclearList();
  // Sprites are drawn after world primitives, far to near.
  for (float z : {0.2f, 0.95f, 0.7f, 0.4f}) record(2, {10, 10, z}, {4, 4, 0});
  record(8, {0, 0, 10}, {1, 1, 1});
  ASSERT_EQ(RDRdrawFrame(), 1);
  std::vector<float> depths;
  for (const LoggedDraw& d : loggedDraws()) depths.push_back(d.depth);
  EXPECT_EQ(depths, (std::vector<float>{10, 0.95f, 0.7f, 0.4f, 0.2f}));
  EXPECT_EQ(loggedDraws()[0].fvf, FVF_LIT);
  // The pass leaves the end states.
  EXPECT_EQ(plat::d3dGetState(dev(), plat::D3DState::Shade), plat::D3DSHADE_FLAT);
  EXPECT_EQ(plat::d3dGetState(dev(), plat::D3DState::ColorKey), 0u);
}

TEST_F(RdrPass, PassStatesByMode) {
  using namespace plat;
  struct Case {
    int alpha, transparency, linear;
    uint32_t stipple, src, filter;
  } cases[] = {{0, 0, 0, 1, D3DBLEND_ONE, D3DFILTER_NEAREST},
               {2, 1, 1, 0, D3DBLEND_SRCALPHA, D3DFILTER_LINEAR},
               {1, 0, 0, 0, D3DBLEND_ONE, D3DFILTER_NEAREST}};
  for (const Case& c : cases) {
    RDRreleaseDevice();
    RDRreset();
    start(c.alpha, c.transparency);
    rdrSettings.linearFilter = c.linear;
    RDRbeginStates(dev());
    EXPECT_EQ(d3dGetState(dev(), D3DState::StippledAlpha), c.stipple) << c.alpha;
    EXPECT_EQ(d3dGetState(dev(), D3DState::AlphaBlend), 1u);
    EXPECT_EQ(d3dGetState(dev(), D3DState::SrcBlend), c.src) << c.alpha;
    EXPECT_EQ(d3dGetState(dev(), D3DState::TextureMag), c.filter);
    EXPECT_EQ(d3dGetState(dev(), D3DState::Specular), 1u);
    EXPECT_EQ(d3dGetState(dev(), D3DState::Shade), D3DSHADE_GOURAUD);
    EXPECT_EQ(d3dGetState(dev(), D3DState::ZEnable), 1u);
  }
}

TEST_F(RdrPass, ViewMatrixAndCameraAxes) {
  start();
  RDRsetView({1, 2, 3}, {0, 1.5707964f, 0});
  // Turned a quarter about Y: the world's +x lies ahead (+z) of the camera.
  kyr::mtx::Vec3 p;
  kyr::mtx::MTXtransformPoint(&p, {2, 2, 3}, rdrView.view);
  EXPECT_NEAR(p.x, 0, 1e-5f);
  EXPECT_NEAR(p.y, 0, 1e-5f);
  EXPECT_NEAR(p.z, 1, 1e-5f);
  RDRdrawFrame();
  EXPECT_NEAR(rdrView.right.z, -1, 1e-5f);
  EXPECT_NEAR(rdrView.up.y, 1, 1e-5f);
  EXPECT_NEAR(rdrView.cameraInverse.m[2], 1, 1e-5f);  // its third column: the way it looks
}
