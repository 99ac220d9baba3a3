#pragma once
// The worker threads that share the 3D device's large draws. A worker sleeps on a
// semaphore of its own until a job wants it, so a draw wakes only the workers it uses
// and an idle program's workers cost nothing; none of them ever waits by spinning.
#include <functional>

namespace plat {

// Threads a draw may use at most.
constexpr int kD3DMaxWorkers = 16;

// Runs job(0) on the caller's thread and job(k) on worker k for k = 1 .. n - 1 (each
// worker the same thread from job to job, started when first needed); returns when
// every thread that began the job has finished it. A job shares itself out (its
// pieces taken from a counter, those of worker k first by worker k where it helps its
// caches), so a worker that wakes after the others have finished it finds nothing to
// do, and the caller does not wait for it.
void d3dWorkersRun(int n, const std::function<void(int self)>& job);

}  // namespace plat
