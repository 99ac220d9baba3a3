/*
 * Steps one shared seed per draw and returns 15 of its bits.
 */
#include "platform/crand.h"

namespace plat {

namespace {
uint32_t gSeed = 1;
}

int crtRand() {
  gSeed = gSeed * 214013u + 2531011u;
  return int((gSeed >> 16) & 0x7FFF);
}
void crtSrand(uint32_t seed) { gSeed = seed; }

}  // namespace plat
