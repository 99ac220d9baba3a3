#include "platform/d3dworkers.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace plat {

namespace {

// A worker blocks on its own condition until a job posts it; the caller blocks until
// the last thread inside a job leaves it. Nothing here spins.
class Workers {
 public:
  ~Workers() {
    stop_.store(true);
    for (int k = 0; k < started_; k++) post(*workers_[k]);
    for (int k = 0; k < started_; k++) workers_[k]->thread.join();
  }
  void run(int n, const std::function<void()>& job) {
    n = std::min(n, kD3DMaxWorkers);
    for (; started_ < n - 1; started_++) {
      Worker* w = (workers_[started_] = std::make_unique<Worker>()).get();
      w->thread = std::thread([this, w, self = started_] { loop(*w, self); });
    }
    wanted_.store(n - 1);
    job_.store(&job);
    for (int k = 0; k < n - 1; k++) post(*workers_[k]);
    job();
    job_.store(nullptr);  // a worker waking from now on has nothing to join
    std::unique_lock<std::mutex> lock(doneMutex_);
    done_.wait(lock, [this] { return inside_.load() == 0; });
  }

 private:
  struct Worker {
    std::mutex mutex;
    std::condition_variable wake;
    bool posted = false;
    std::thread thread;
  };
  static void post(Worker& w) {
    {
      std::lock_guard<std::mutex> lock(w.mutex);
      w.posted = true;
    }
    w.wake.notify_one();
  }
  // The atomics are all sequentially consistent: a worker says it is inside before it
  // looks for the job, and the caller takes the job away before it counts those
  // inside, so either the worker sees no job or the caller waits for it. A worker
  // posted for an earlier job that it missed may join a later one that wants it.
  void loop(Worker& me, int self) {
    for (;;) {
      {
        std::unique_lock<std::mutex> lock(me.mutex);
        me.wake.wait(lock, [&me] { return me.posted; });
        me.posted = false;
      }
      if (stop_.load()) return;
      inside_.fetch_add(1);
      const std::function<void()>* job = job_.load();
      if (job && self < wanted_.load()) (*job)();
      if (inside_.fetch_sub(1) == 1) {
        std::lock_guard<std::mutex> lock(doneMutex_);
        done_.notify_one();
      }
    }
  }
  std::unique_ptr<Worker> workers_[kD3DMaxWorkers];
  int started_ = 0;
  std::atomic<const std::function<void()>*> job_{nullptr};
  std::atomic<int> wanted_{0}, inside_{0};
  std::atomic<bool> stop_{false};
  std::mutex doneMutex_;
  std::condition_variable done_;
};

}  // namespace

void d3dWorkersRun(int n, const std::function<void()>& job) {
  if (n <= 1) {
    job();
    return;
  }
  static Workers workers;
  workers.run(n, job);
}

}  // namespace plat
