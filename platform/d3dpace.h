#pragma once
// How many threads a thread's shared 3D draws take, chosen from what each count has
// cost. On a busy machine a woken worker may wait milliseconds for a processor, and a
// draw shared with it ends later than on one thread would; and a machine whose busy
// processors slow each other charges each thread more processor time for its part of
// a draw. What a count costs shows only when it is held: after a change, the rows of
// the target are in the caches of the threads that drew them last, and the processors
// the count now wakes have been idle, so a few draws on a count say little of it. So
// the draws come in stints of kD3DPaceStint on one count, the later half of each
// timed (its processor time and its frame's wall time per unit of work). Most stints
// hold the count of the moment; every kD3DPaceTrialEvery-th tries one more, none (the
// draw alone), one more and one fewer in turn, and the count of the moment follows
// what the trial and the stint before it measured: the fewest threads whose frame is
// not clearly slower, at no more than kD3DPaceCpuBudget times one thread's processor
// time.
#include <cstdint>

#include "platform/d3dworkers.h"

namespace plat {

// Draws in a stint, and one stint in this many a trial.
constexpr uint32_t kD3DPaceStint = 32, kD3DPaceTrialEvery = 6;
// The first draws after the schedule starts afresh take every thread their work is
// worth, untimed.
constexpr uint32_t kD3DPaceStartDraws = 4;
// A shared draw's processor time at most this many times one thread's.
constexpr double kD3DPaceCpuBudget = 1.25;
// A thread more only where it shortens the frame by at least this share of it: each
// one woken costs processor time of its own (tens of microseconds on some virtual
// machines), and past that point it buys the frame next to nothing. The frame is the
// draw and the time since the thread's draw before it (its own work between them, or
// its wait for the next frame): a game that waits for its next frame shares a draw
// among a few threads, one drawing as fast as it can among many.
constexpr double kD3DPaceFrameShare = 0.05;
// A shared draw whose threads were together less than this many times as quick as one
// (their processor time over its wall time) was held up by a busy machine: the count
// of the moment halves at once.
constexpr double kD3DPaceWorthSharing = 1.3;

struct D3DPace {
  // What each count has cost, kept when the schedule starts afresh.
  double cpu[kD3DMaxWorkers + 1] = {};    // processor ns per unit of work on k threads (0: not yet known)
  double frame[kD3DMaxWorkers + 1] = {};  // the frame's wall ns per unit of work on k threads
  int best = 0;                           // the count of the moment (0: none yet)
  uint32_t stints = 0, trials = 0;        // the rotation of trials
  // The schedule.
  uint32_t draws = 0;  // that could be shared, since it started
  int hold = 0;        // the count of the stint
  uint32_t left = 0;   // its draws still to come
  int last = 0;        // the threads of the last draw (1: alone)
  int64_t lastEnd = 0;  // when the last draw ended (monotonic ns; 0: none yet), set by its caller
  bool starting = false, timed = false;               // of the draw under way
  double spentCpu = 0, spentFrame = 0, spentWork = 0;  // of the stint's timed draws
};

// Starts the schedule afresh (the threads allowed have changed), keeping the costs.
void d3dPaceRestart(D3DPace& p);
// The threads a draw takes that is worth most of them (at least 2): its work, and the
// time since this thread's last draw ended (ns).
int d3dPaceThreads(D3DPace& p, int most, double work, double between);
// The draw d3dPaceThreads() counted for has ended: the process's processor time it
// took (ns), its frame's wall time (between and the draw, ns), its work, and its
// threads' processor time over its wall time (for a draw alone, 1).
void d3dPaceDrawn(D3DPace& p, double cpuNs, double frameNs, double work, double together);

}  // namespace plat
