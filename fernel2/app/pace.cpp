/*
 * Charges one period for each frame that runs and carries the remaining time over as lateness,
 * which decides whether drawing is skipped.
 */
#include "fernel2/app/pace.h"

#include "fernel2/gfx/gm.h"

uint32_t gmSkipCount = 1;
uint32_t gmLateness;
uint32_t gmLastTick;

uint32_t GMframePeriod() {
  static const uint32_t kPeriods[5] = {16, 20, 24, 28, 32};
  uint32_t p = gmSpeedOption < 5 ? kPeriods[gmSpeedOption] : 16;
  return gmTwoInt ? p * 2 : p;
}

int GMframeDecision(uint32_t now) {
  uint32_t p = GMframePeriod();
  uint32_t d = now - gmLastTick;
  if (gmLateness + d < p) return GM_NO_FRAME;
  gmLateness = gmLateness + d - p;
  gmLastTick = now;
  if (gmLateness > p && gmSkipCount < gmSkipLimit) {
    gmSkipCount++;
    return GM_LOGIC_FRAME;
  }
  // Drops whole periods of backlog: at period 16 and the skip limit, 100 ms leave 84, which
  // becomes 4.
  gmLateness %= p;
  gmSkipCount = 1;
  return GM_FULL_FRAME;
}

uint32_t GMnextFrameTime() {
  uint32_t p = GMframePeriod();
  // Lateness of a period or more is due at once.
  return gmLateness >= p ? gmLastTick : gmLastTick + (p - gmLateness);
}

void GMresetPacing(uint32_t now) {
  gmSkipCount = 1;
  gmLateness = 0;
  gmLastTick = now;
}
