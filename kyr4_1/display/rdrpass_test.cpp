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
