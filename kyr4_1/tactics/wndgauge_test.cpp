// Gauge bars: the step rule, the colour blend, and gauge tasks frame by frame (growth,
// jumps, frozen channels, the callback, a hidden owner, a reused record).
#include "kyr4_1/tactics/wndgauge.h"

#include <gtest/gtest.h>

#include <cstring>

#include "engine/spc.h"
#include "kyr4_1/display/rdrpass.h"

using namespace kyr::tac;
using kyr::rdr::RDRfloatAt;
using kyr::rdr::RDRtaskRecord;

namespace {

// With max 255, e is 2: a distance of 1000 is beyond 150e, so three steps of 19e make 114, and a
// distance of 1 cuts the step of 2 down to 1. Type 1 moves 255 / 100 + 1 = 3 a step, and a max of
// 0 still moves because e is at least 1.
TEST(GaugeStep, ByTypeCountAndDistance) {
  struct Case {
    int type, count;
    int32_t max, distance, want;
  } cases[] = {{2, 3, 255, 1000, 114}, {2, 1, 255, -1000, -38}, {2, 1, 255, 40, 4},  {2, 1, 255, 5, 2},
               {2, 1, 255, 1, 1},      {2, 2, 255, 120, 20},    {1, 2, 255, 10, 6},  {1, 5, 255, 10, 10},
               {1, 1, 99, -50, -1},    {7, 1, 255, 300, 255},   {0, 1, 255, -100, -100},
               {2, 3, 255, 0, 0},      {2, 1, 0, 20, 2}};
  for (const Case& c : cases)
    EXPECT_EQ(WNDgaugeStep(c.type, c.count, c.max, c.distance), c.want)
        << c.type << " " << c.count << " " << c.max << " " << c.distance;
}

// The weights need not add up to 1. In the second case the alpha byte is 128 x 1.25 + 255 x 0.5 =
// 287.5, held at 255, and in the third a negative weight ends at 0.
TEST(GaugeBlend, TruncatesThenClamps) {
  struct Case {
    uint32_t a;
    float wa;
    uint32_t b;
    float wb;
    uint32_t want;
  } cases[] = {{0xFF804020, 0.5f, 0x00000000, 0.5f, 0x7F402010}, {0x80FF0000, 1.25f, 0xFFFFFFFF, 0.5f, 0xFFFF7F7F},
               {0x10101010, -1.0f, 0, 0.0f, 0},                    {0x01020304, 0.5f, 0x01020304, 0.5f, 0x01020304},
               {0x03030303, 0.5f, 0, 0.0f, 0x01010101},            {0xFF00FF00, 0.3f, 0x00FF00FF, 0.7f, 0x4CB24CB2}};
  for (const Case& c : cases) EXPECT_EQ(WNDblendColor(c.a, c.wa, c.b, c.wb), c.want) << std::hex << c.a;
}

int gCalls[2];
// Takes one full bar off both values, which keeps the remaining distance: 255 of 300 becomes 0 of
// 45.
void experience(WndGauge* g, int channel) {
  gCalls[channel]++;
  g->ch[channel].cur -= g->ch[channel].max;
  g->ch[channel].target -= g->ch[channel].max;
}

// The gauge records and the task lists are global, so each test starts by resetting them;
// otherwise a record could still name a task of the test before.
struct GaugeTest : ::testing::Test {
  ActTask* owner;
  GaugeTest() {
    SPCreset();
    ACTsetBuild(ACT_BUILD_KYR);
    ACTinit();
    for (int n = 0; n < WND_GAUGES; n++) {
      wndGauges[n] = WndGauge{};
      WNDsetGaugeTask(n, nullptr);
    }
    // List 24 keeps the owner out of tasksInList, which walks only the gauge list.
    owner = ACTcreate(nullptr, 24);
    owner->flags = 0x2;
    // Positions are 16.16 fixed point, so these come out as 100.0 and 50.0 in the render record.
    owner->pos[0] = 100 << 16, owner->pos[1] = 50 << 16;
    uint16_t priority = 10;
    std::memcpy(reinterpret_cast<uint8_t*>(owner) + 6, &priority, 2);
    gCalls[0] = gCalls[1] = 0;
  }
  ~GaugeTest() override { SPCreset(); }
  // A bar of the status panels' shape on record n: from empty toward target.
  WndGauge& bar(int n, int32_t target, uint32_t mode) {
    WndGauge& g = wndGauges[n];
    // Left-top, left-bottom, right-top, right-bottom: a bar 80 wide and 12 high.
    const int16_t pts[4][2] = {{196, 168}, {196, 180}, {276, 168}, {276, 180}};
    std::memcpy(g.points, pts, sizeof pts);
    for (int i = 0; i < 4; i++) g.empty[i] = 0xFF000000, g.full[i] = 0xFFFFFFFF;
    for (auto& ch : g.ch) ch = WndGaugeChannel{255, 0, target, mode};
    return g;
  }
  // Returns its argument so that a waiting loop can add up the frames it ran.
  int frames(int n) {
    for (int i = 0; i < n; i++) ACTexecAll();
    return n;
  }
  int tasksInList() {
    int n = 0, w = ACTwalkBegin(WND_GAUGE_LIST);
    while (ACTwalkNext(w)) n++;
    ACTwalkEnd(w);
    return n;
  }
};

// Three steps a frame take the bar through 66, 108, 150, 180 and 198, then more slowly as the
// distance shrinks, to 255 on the twelfth frame. The limit of 20 only stops the loop if the bar
// never fills.
TEST_F(GaugeTest, GrowsToItsTargetAndDrawsTheFill) {
  WndGauge& g = bar(3, 255, 3);
  ActTask* t = WNDcreateGauge(3, owner);
  ASSERT_NE(t, nullptr);
  kyr::rdr::RenderRecord* r = RDRtaskRecord(t);
  EXPECT_EQ(r->flags, 0x10003u);
  EXPECT_EQ(r->pos[2], 0.005f);
  frames(1);
  EXPECT_EQ(t->flags, 0x43u);
  EXPECT_EQ(g.ch[0].cur, 3 * 22);  // 255 away: 11e a step, e = 2
  EXPECT_EQ(r->pos[0], 100.0f);
  EXPECT_EQ(r->pos[1], 50.0f);
  int n = 1;
  while (g.ch[0].cur < 255 && n < 20) n += frames(1);
  EXPECT_LT(n, 20);
  EXPECT_EQ(g.ch[1].cur, 255);
  frames(1);
  // Corners are 12 bytes apart from byte 72, x first and then y: 72 + 12 is the x of right-top, 76
  // + 36 the y of right-bottom.
  EXPECT_FLOAT_EQ(RDRfloatAt(*r, 72 + 12), 276.0f);  // right-top at full
  EXPECT_FLOAT_EQ(RDRfloatAt(*r, 76 + 36), 180.0f);
  EXPECT_EQ(r->color[1], 0xFFFFFFFFu);
  // Target 128: it stops at half.
  g.ch[0].target = g.ch[1].target = 128;
  // Jump replaces the whole mode, so one frame is enough to land on 128, downward as well.
  g.ch[0].mode = g.ch[1].mode = WND_GAUGE_JUMP;
  g.offsets[2][0] = 3;
  frames(1);
  EXPECT_EQ(g.ch[0].cur, 128);
  float u = 128.0f / 255.0f;
  EXPECT_FLOAT_EQ(RDRfloatAt(*r, 72), 196.0f);
  // The offset is added after scaling, so the 3 is not shrunk by the fill.
  EXPECT_FLOAT_EQ(RDRfloatAt(*r, 72 + 12), 196 + 80 * u + 3);
  EXPECT_EQ(r->color[0], WNDblendColor(0xFF000000, 1 - u, 0xFFFFFFFF, u));
  EXPECT_EQ(r->color[3], WNDblendColor(0xFF000000, 1 - u, 0xFFFFFFFF, u));
  int16_t priority;
  std::memcpy(&priority, reinterpret_cast<uint8_t*>(t) + 6, 2);
  EXPECT_EQ(priority, 10);
}

TEST_F(GaugeTest, FrozenChannelsAndTheCallback) {
  WndGauge& g = bar(0, 300, WND_GAUGE_CONSTANT | 1);
  g.ch[1].mode = WND_GAUGE_FROZEN;
  // One short of its target and already at max, so the callback is due although the channel cannot
  // move.
  g.ch[1].cur = 255, g.ch[1].target = 256;
  g.callback = SPCfuncId(&experience);
  int16_t offset = -4;
  ActTask* t = WNDcreateGauge(0, owner);
  std::memcpy(reinterpret_cast<uint8_t*>(t) + WND_GAUGE_PRIORITY, &offset, 2);
  frames(1);
  // Channel 1 is frozen but still far from its target at its maximum: called.
  EXPECT_EQ(gCalls[1], 1);
  EXPECT_EQ(g.ch[1].cur, 0);
  EXPECT_EQ(g.ch[0].cur, 3);  // 255 / 100 + 1
  // At 3 a frame channel 0 needs 85 frames in all to reach 255, well inside the limit.
  int n = 0;
  while (gCalls[0] == 0 && n < 200) n += frames(1);
  EXPECT_EQ(gCalls[0], 1);
  EXPECT_EQ(g.ch[0].cur, 0);
  EXPECT_EQ(g.ch[0].target, 300 - 255);
  int16_t priority;
  std::memcpy(&priority, reinterpret_cast<uint8_t*>(t) + 6, 2);
  // The owner's 10 plus the offset of -4.
  EXPECT_EQ(priority, 6);
  // An id of another function type calls nothing.
  g.callback = SPCfuncId(&WNDgaugeExec);
  // One step of 3 brings the channel to 257, past its max, so the callback branch is reached and
  // only the type of the id holds the call back.
  g.ch[0].cur = 254, g.ch[0].target = 400;
  frames(1);
  EXPECT_EQ(gCalls[0], 1);
}

TEST_F(GaugeTest, FollowsItsOwnersVisibility) {
  WndGauge& g = bar(1, 255, 1);
  ActTask* t = WNDcreateGauge(1, owner);
  frames(2);
  int32_t cur = g.ch[0].cur;
  owner->flags |= 0x4;
  frames(1);
  EXPECT_EQ(t->flags, 0u);
  EXPECT_EQ(g.ch[0].cur, cur);  // hidden: it does not move
  // 0x100 shows the owner just as 0x2 does, as long as 0x4 is clear.
  owner->flags = 0x100;
  frames(1);
  EXPECT_EQ(t->flags, 0x43u);
  EXPECT_GT(g.ch[0].cur, cur);
  owner->flags = 0x10;  // not on a display list
  frames(1);
  EXPECT_EQ(t->flags, 0u);
}

TEST_F(GaugeTest, AReusedRecordKeepsOneTaskAndOwnerlessOnesEnd) {
  bar(2, 255, 3);
  ActTask* first = WNDcreateGauge(2, owner);
  ActTask* second = WNDcreateGauge(2, owner);
  // The second task has taken over the record, but the first stays on the list until its own next
  // run finds that out.
  EXPECT_EQ(tasksInList(), 2);
  frames(1);
  EXPECT_EQ(tasksInList(), 1);
  EXPECT_FALSE(ACTisLive(first));
  EXPECT_EQ(WNDgaugeTask(2), second);
  ActTask* alone = WNDcreateGauge(4, nullptr);
  frames(1);
  EXPECT_EQ(alone->flags, 0x43u);
  EXPECT_EQ(WNDgaugeState(alone), 3);
  // With no owner to overwrite it, state 4 survives until the next run, which clears the record's
  // task and then deletes the gauge.
  WNDsetGaugeState(alone, 4);
  frames(1);
  EXPECT_FALSE(ACTisLive(alone));
  EXPECT_EQ(WNDgaugeTask(4), nullptr);
  EXPECT_EQ(wndGauges[4].task, 0u);
  EXPECT_EQ(WNDcreateGauge(50, owner), nullptr);
  // A closing window's owner ends its gauges.
  WNDkillGauges(owner);
  // No frame runs in between, so the gauge of record 2 is gone at once and not on its next turn.
  EXPECT_EQ(tasksInList(), 0);
}

}  // namespace
