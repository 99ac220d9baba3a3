#include "fernel2/app/pace.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fernel2/gfx/gm.h"
#include "platform/backend/headless/headless_clock.h"
#include "platform/testing.h"

namespace {

struct Pacing : ::testing::Test {
  plat::Sandbox sb;
  Pacing() {
    gmSpeedOption = 0;
    gmTwoInt = 0;
    gmSkipLimit = 5;
    GMresetPacing(plat::clockMs());
  }
  ~Pacing() override {
    gmSpeedOption = gmTwoInt = 0;
    GMresetPacing(0);
  }
  struct Step {
    uint32_t at;  // clock time of the decision, from the start
    int flag;
  };
  // The loop on the virtual clock, frames of the given lengths in turn; idle, it
  // waits until the next frame is due (or, polling, moves the clock by 1 ms).
  std::vector<Step> run(size_t frames, const std::vector<uint32_t>& lengths, bool polling = false) {
    std::vector<Step> out;
    uint32_t start = plat::clockMs();
    while (out.size() < frames) {
      uint32_t now = plat::clockMs();
      int flag = GMframeDecision(now);
      if (flag != GM_NO_FRAME) {
        out.push_back({now - start, flag});
        plat::headless::advanceClock(lengths[(out.size() - 1) % lengths.size()]);
        continue;
      }
      uint32_t due = GMnextFrameTime();
      EXPECT_GT(int32_t(due - now), 0);
      plat::headless::advanceClock(polling ? 1 : due - now);
    }
    return out;
  }
  static std::string flags(const std::vector<Step>& s) {
    std::string f;
    for (const Step& x : s) f += x.flag == GM_FULL_FRAME ? 'F' : 'L';
    return f;
  }
};

TEST_F(Pacing, NeverLateRunsAFullFrameEveryPeriodForEachSpeedAndTwoInt) {
  const struct {
    uint32_t speed, twoInt, period;
  } kCases[] = {{0, 0, 16}, {1, 0, 20}, {2, 0, 24}, {3, 0, 28}, {4, 0, 32}, {5, 0, 16}, {0xFFFFFFFF, 0, 16},
                {0, 1, 32}, {1, 1, 40}, {2, 1, 48}, {3, 1, 56}, {4, 1, 64}, {9, 1, 32}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << "speed " << c.speed << " 2INT " << c.twoInt);
    gmSpeedOption = c.speed;
    gmTwoInt = c.twoInt;
    EXPECT_EQ(GMframePeriod(), c.period);
    GMresetPacing(plat::clockMs());
    std::vector<Step> s = run(20, {3});
    for (size_t i = 0; i < s.size(); i++) {
      EXPECT_EQ(s[i].at, c.period * (i + 1));
      EXPECT_EQ(s[i].flag, GM_FULL_FRAME);
    }
  }
}

TEST_F(Pacing, TheEdgeCasesOfLatenessAndTheSkipLimit) {
  const struct {
    uint32_t lateness, skipCount, elapsed;
    int flag;
    uint32_t latenessAfter, skipAfter;
  } kCases[] = {
      {0, 1, 15, GM_NO_FRAME, 0, 1},    // not yet due
      {5, 1, 11, GM_FULL_FRAME, 0, 1},  // lateness counts toward the period
      {0, 1, 32, GM_FULL_FRAME, 0, 1},  // lateness of exactly P is a full frame
      {0, 1, 33, GM_LOGIC_FRAME, 17, 2},
      {0, 4, 40, GM_LOGIC_FRAME, 24, 5},
      {0, 5, 100, GM_FULL_FRAME, 4, 1},   // at the limit: full, lateness mod P
      {0, 9, 1000, GM_FULL_FRAME, 8, 1},  // past the limit (the options lowered it)
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << "lateness " << c.lateness << " elapsed " << c.elapsed);
    uint32_t t0 = plat::clockMs();
    GMresetPacing(t0);
    gmLateness = c.lateness;
    gmSkipCount = c.skipCount;
    plat::headless::advanceClock(c.elapsed);
    EXPECT_EQ(GMframeDecision(plat::clockMs()), c.flag);
    EXPECT_EQ(gmLateness, c.latenessAfter);
    EXPECT_EQ(gmSkipCount, c.skipAfter);
    EXPECT_EQ(gmLastTick, c.flag == GM_NO_FRAME ? t0 : plat::clockMs());
  }
}

TEST_F(Pacing, AClockThatStaysLateStillDrawsOneFrameInFive) {
  // Every frame takes 40 ms against a period of 16: after the first frame, four of
  // logic only and a drawn one, for ever.
  std::vector<Step> s = run(41, {40});
  EXPECT_EQ(flags(s), "F" + std::string("LLLLFLLLLFLLLLFLLLLFLLLLFLLLLFLLLLFLLLLF"));
  // A limit of 1 never skips drawing; with 2INT the same frames are on time.
  gmSkipLimit = 1;
  EXPECT_EQ(flags(run(10, {40})), "FFFFFFFFFF");
  gmSkipLimit = 5;
  gmTwoInt = 1;
  GMresetPacing(plat::clockMs());
  EXPECT_EQ(flags(run(10, {40})), "FFFFFFFFFF");
}

TEST_F(Pacing, WaitingDecidesAsThePollingLoopDoes) {
  // Frames of mixed lengths, some late, some early; the waiting loop meets every
  // decision of the loop that polls the clock each millisecond.
  const std::vector<uint32_t> lengths = {2, 30, 1, 17, 55, 5, 16, 90, 3, 3, 33, 0};
  for (uint32_t twoInt : {0u, 1u}) {
    gmTwoInt = twoInt;
    GMresetPacing(plat::clockMs());
    std::vector<Step> waited = run(200, lengths);
    GMresetPacing(plat::clockMs());
    std::vector<Step> polled = run(200, lengths, true);
    ASSERT_EQ(waited.size(), polled.size());
    for (size_t i = 0; i < waited.size(); i++) {
      EXPECT_EQ(waited[i].at, polled[i].at) << i;
      EXPECT_EQ(waited[i].flag, polled[i].flag) << i;
    }
    EXPECT_NE(flags(waited).find('L'), std::string::npos);
  }
}

}  // namespace
