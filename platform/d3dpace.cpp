#include "platform/d3dpace.h"

#include <algorithm>

namespace plat {

namespace {

// The count a draw of one thread's time one is worth sharing among, were n threads to
// take one / n: the n-th takes it from one / (n - 1) to one / n.
int worthThreads(int most, double one, double between) {
  int n = most;
  while (n > 2 && one / (double(n) * double(n - 1)) < kD3DPaceFrameShare * (between + one / double(n))) n--;
  return n;
}

// The count of the stint that starts: first one thread's cost, then mostly the count of
// the moment, and a trial in turn.
int stintCount(D3DPace& p, int most, double work, double between) {
  if (!(p.cpu[1] > 0)) return 1;
  if (p.best == 0) return p.best = worthThreads(most, work * p.cpu[1], between);
  if (++p.stints % kD3DPaceTrialEvery) return p.best;
  const uint32_t turn = p.trials++ % 4;
  int t = turn == 1 ? 1 : turn == 3 ? p.best - 1 : p.best + 1;
  if (t > most) t = p.best - 1;
  if (t < 1 || t == p.best) t = std::min(p.best + 1, most);
  return t;
}

// A stint ended: its count's costs, and what they say of the count of the moment.
void endStint(D3DPace& p) {
  const int k = p.hold;
  const bool timed = p.spentWork > 0;
  if (timed) p.cpu[k] = p.spentCpu / p.spentWork, p.frame[k] = p.spentFrame / p.spentWork;
  p.spentCpu = p.spentFrame = p.spentWork = 0;
  const int b = p.best;
  if (!timed || b == 0 || !(p.cpu[1] > 0)) return;
  auto within = [&](int c) { return p.cpu[c] <= kD3DPaceCpuBudget * p.cpu[1]; };
  auto quicker = [&](int more, int fewer) { return p.frame[more] <= (1 - kD3DPaceFrameShare) * p.frame[fewer]; };
  if (k == b) {
    if (b > 1 && !within(b)) p.best = b - 1;
    return;
  }
  if (k > b ? within(k) && quicker(k, b) : !within(b) || !quicker(b, k)) {
    // The same trial again after one stint on the new count, while each step pays.
    p.best = k;
    p.stints = kD3DPaceTrialEvery - 2, p.trials--;
  }
}

}  // namespace

void d3dPaceRestart(D3DPace& p) {
  p.draws = 0, p.hold = 0, p.left = 0, p.last = 0, p.lastEnd = 0;
  p.spentCpu = p.spentFrame = p.spentWork = 0;
}

int d3dPaceThreads(D3DPace& p, int most, double work, double between) {
  int n = most;
  p.starting = ++p.draws <= kD3DPaceStartDraws;
  if (!p.starting) {
    if (p.left == 0) p.hold = stintCount(p, most, work, between), p.left = kD3DPaceStint;
    n = std::min(n, p.hold);
    p.left--;
  }
  // Timed in the later half of a stint, on its count, after a draw on as many.
  p.timed = !p.starting && n == p.hold && p.last == n && p.left < kD3DPaceStint / 2;
  p.last = n;
  return n;
}

void d3dPaceDrawn(D3DPace& p, double cpuNs, double frameNs, double work, double together) {
  if (p.timed) {
    if (p.last > 1 && together < kD3DPaceWorthSharing) {
      p.best = std::max(1, std::min(p.best, p.last / 2));
      p.left = 0, p.spentCpu = p.spentFrame = p.spentWork = 0;
      return;
    }
    p.spentCpu += cpuNs, p.spentFrame += frameNs, p.spentWork += work;
  }
  if (!p.starting && p.left == 0) endStint(p);
}

}  // namespace plat
