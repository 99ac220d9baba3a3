#include "platform/d3dworkers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <ctime>

namespace plat {

// A job shared by a counter among the caller and its workers: each thread has its
// own number below n, every piece is done once, and the call returns only when each
// thread that began the job has left it, for every count of threads, again and again
// (workers woken for one job meet the next, and jobs that want fewer follow jobs that
// wanted more).
TEST(D3DWorkers, EveryPieceOnceAndNoThreadLeftInside) {
  for (int round = 0; round < 300; round++) {
    for (int n : {2, 16, 3, 1, 8}) {
      constexpr int kPieces = 64;
      std::atomic<int> next{0}, inside{0}, most{0}, selves[kD3DMaxWorkers] = {};
      int done[kPieces] = {};
      std::function<void(int)> job = [&](int self) {
        EXPECT_LT(self, n);
        EXPECT_EQ(selves[self].fetch_add(1), 0) << "thread " << self << " began the job twice";
        int now = inside.fetch_add(1) + 1;
        for (int seen = most.load(); now > seen && !most.compare_exchange_weak(seen, now);) {
        }
        for (int p; (p = next.fetch_add(1)) < kPieces;) done[p]++;
        inside.fetch_sub(1);
      };
      d3dWorkersRun(n, job);
      EXPECT_EQ(inside.load(), 0) << "round " << round << " threads " << n;
      EXPECT_LE(most.load(), n);
      for (int p = 0; p < kPieces; p++) ASSERT_EQ(done[p], 1) << "piece " << p << " threads " << n;
    }
  }
}

}  // namespace plat

namespace plat {

// Every worker a job wants is woken for it (the caller posts each one): a job that
// waits until all of its threads are inside ends, for every count of threads.
TEST(D3DWorkers, EveryWantedWorkerJoins) {
  for (int round = 0; round < 50; round++) {
    for (int n : {2, 3, 5, 8, 13, 16}) {
      std::atomic<int> arrived{0};
      std::atomic<bool> all{true};
      d3dWorkersRun(n, [&](int) {
        arrived.fetch_add(1);
        const time_t until = time(nullptr) + 20;
        while (arrived.load() < n)
          if (time(nullptr) > until) {
            all.store(false);
            return;
          }
      });
      ASSERT_TRUE(all.load()) << "threads " << n << ": " << arrived.load() << " joined";
    }
  }
}

}  // namespace plat
