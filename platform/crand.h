#pragma once
// The C runtime's rand() of the programs' time: a linear congruential generator
// giving 0..32767, seeded 1 at start, so every run draws the same numbers.
#include <cstdint>

namespace plat {

int crtRand();
void crtSrand(uint32_t seed);

}  // namespace plat
