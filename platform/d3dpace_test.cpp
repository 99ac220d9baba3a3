#include "platform/d3dpace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

namespace plat {

namespace {

// A machine of the test's own: a draw of work units on k threads costs cpu(k) ns of
// processor time and wall(k) ns of wall time a unit, and between ns a unit pass
// between two draws.
struct Machine {
  std::function<double(int)> cpu, wall;
  double between = 0;
};

// Draws count draws of 1000 units worth most threads each; returns how many of the
// last quarter of them took each count.
std::vector<int> run(D3DPace& p, const Machine& m, int most, int count) {
  std::vector<int> took(kD3DMaxWorkers + 1, 0);
  const double work = 1000;
  for (int i = 0; i < count; i++) {
    const int n = d3dPaceThreads(p, most, work, m.between * work);
    EXPECT_GE(n, 1);
    EXPECT_LE(n, most);
    const double cpu = m.cpu(n) * work, wall = m.wall(n) * work;
    d3dPaceDrawn(p, cpu, m.between * work + wall, work, n > 1 ? cpu / wall : 1);
    if (i >= count - count / 4) took[size_t(n)]++;
  }
  return took;
}

int mostTaken(const std::vector<int>& took) { return int(std::max_element(took.begin(), took.end()) - took.begin()); }

}  // namespace

// The count held is the fewest threads whose frame is not clearly slower, at no more
// processor time than the budget allows; and the trials that keep it known are a small
// part of the draws.
TEST(D3DPace, HoldsTheQuickestCountWithinTheBudget) {
  struct Case {
    const char* name;
    Machine m;
    int want;
  } cases[] = {
      {"sharing costs nothing", {[](int) { return 1.0; }, [](int k) { return 1.0 / k; }}, 8},
      {"sharing doubles the processor time", {[](int k) { return k > 1 ? 2.0 : 1.0; }, [](int k) { return k > 1 ? 2.0 / k : 1.0; }}, 1},
      // 1.2 times one thread's on three threads, 1.3 on four.
      {"each thread adds a tenth", {[](int k) { return 1 + 0.1 * (k - 1); }, [](int k) { return (1 + 0.1 * (k - 1)) / k; }}, 3},
      // A third thread would shorten a frame of 4.5 units by 0.17 of them.
      {"the frame is mostly waiting", {[](int) { return 1.0; }, [](int k) { return 1.0 / k; }, 4}, 2},
      // Woken workers wait for a processor: the threads are together barely quicker.
      {"the machine is busy", {[](int) { return 1.0; }, [](int k) { return k > 1 ? 0.85 : 1.0; }}, 1},
  };
  for (const Case& c : cases) {
    D3DPace p;
    std::vector<int> took = run(p, c.m, 8, 4000);
    EXPECT_EQ(mostTaken(took), c.want) << c.name;
    EXPECT_GE(took[size_t(c.want)], 1000 * 3 / 4) << c.name;
  }
}

// After a restart the first draws take every thread they are worth (so that a count
// set is drawn with at once), then the count learnt before goes on; a machine that
// grows dear to share on is followed down, and one that grows cheap again back up.
TEST(D3DPace, RestartsOnTheCountLearntAndFollowsTheMachine) {
  const Machine cheap{[](int) { return 1.0; }, [](int k) { return 1.0 / k; }};
  const Machine dear{[](int k) { return k > 1 ? 2.0 : 1.0; }, [](int k) { return k > 1 ? 2.0 / k : 1.0; }};
  D3DPace p;
  run(p, dear, 6, 2000);
  EXPECT_EQ(p.best, 1);
  d3dPaceRestart(p);
  for (uint32_t i = 0; i < kD3DPaceStartDraws; i++) {
    EXPECT_EQ(d3dPaceThreads(p, 6, 1000, 0), 6);
    d3dPaceDrawn(p, 2000, 333, 1000, 6);
  }
  EXPECT_EQ(d3dPaceThreads(p, 6, 1000, 0), 1);
  d3dPaceDrawn(p, 1000, 1000, 1000, 1);
  // Up again within a few hundred draws, each step a trial and a stint.
  EXPECT_EQ(mostTaken(run(p, cheap, 6, 1200)), 6);
  EXPECT_EQ(mostTaken(run(p, dear, 6, 800)), 1);
}

}  // namespace plat
