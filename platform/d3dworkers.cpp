#include "platform/d3dworkers.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <memory>
#include <thread>

namespace plat {

namespace {

// Sleeps while word holds value (or until a wake); one system call each way, where a
// mutex and a condition would take two or three.
void sleepWhile(std::atomic<uint32_t>& word, uint32_t value) {
  syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAIT_PRIVATE, value, nullptr, nullptr, 0);
}
void wakeAll(std::atomic<uint32_t>& word) {
  syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
}

// A worker sleeps on a word of its own until a job posts it; the caller sleeps until
// the last thread inside a job leaves it. Nothing here spins.
class Workers {
 public:
  ~Workers() {
    stop_.store(true);
    for (int k = 0; k < started_; k++) post(*workers_[k]);
    for (int k = 0; k < started_; k++) workers_[k]->thread.join();
  }
  void run(int n, const std::function<void(int)>& job) {
    n = std::min(n, kD3DMaxWorkers);
    for (; started_ < n - 1; started_++) {
      Worker* w = (workers_[started_] = std::make_unique<Worker>()).get();
      w->thread = std::thread([this, w, self = started_] { loop(*w, self); });
    }
    wanted_.store(n - 1);
    generation_.fetch_add(1);
    job_.store(&job);
    // Each worker posted from here: on some virtual machines a woken thread comes a
    // tenth of a millisecond or more after the call that wakes it, which itself takes
    // a few hundredths, so wakes passed on from worker to worker leave the last ones
    // far behind.
    for (int k = 0; k < n - 1; k++) post(*workers_[k]);
    job(0);
    job_.store(nullptr);  // a worker waking from now on has nothing to join
    for (uint32_t inside; (inside = inside_.load()) != 0;) {
      waiting_.store(1);
      if (inside_.load() == inside) sleepWhile(inside_, inside);
    }
    waiting_.store(0);
  }

 private:
  struct Worker {
    std::atomic<uint32_t> posted{0};
    uint64_t lastJob = 0;  // the generation of the last job it joined
    std::thread thread;
  };
  static void post(Worker& w) {
    if (w.posted.exchange(1) == 0) wakeAll(w.posted);
  }
  // The atomics are all sequentially consistent: a worker says it is inside before it
  // looks for the job, and the caller takes the job away before it counts those
  // inside, so either the worker sees no job or the caller waits for it, and the job
  // it sees is of the generation it reads after it (counted before the job was put
  // up, and no other can start while the worker is inside). A worker posted for an
  // earlier job that it missed may join a later one that wants it, once: posted again
  // for that one, it finds it joined. The last to leave wakes the caller if it may be
  // asleep: it either sees the caller's waiting_ or the caller sees the count change
  // before it sleeps.
  void loop(Worker& me, int self) {
    for (;;) {
      while (me.posted.exchange(0) == 0) sleepWhile(me.posted, 0);
      if (stop_.load()) return;
      inside_.fetch_add(1);
      const std::function<void(int)>* job = job_.load();
      const uint64_t generation = generation_.load();
      const int wanted = wanted_.load();
      if (job && generation != me.lastJob && self < wanted) {
        me.lastJob = generation;
        (*job)(self + 1);
      }
      if (inside_.fetch_sub(1) == 1 && waiting_.load()) wakeAll(inside_);
    }
  }
  std::unique_ptr<Worker> workers_[kD3DMaxWorkers];
  int started_ = 0;
  std::atomic<const std::function<void(int)>*> job_{nullptr};
  std::atomic<int> wanted_{0};
  std::atomic<uint64_t> generation_{0};
  std::atomic<uint32_t> inside_{0}, waiting_{0};
  std::atomic<bool> stop_{false};
};

}  // namespace

void d3dWorkersRun(int n, const std::function<void(int)>& job) {
  if (n <= 1) {
    job(0);
    return;
  }
  static Workers workers;
  workers.run(n, job);
}

}  // namespace plat
