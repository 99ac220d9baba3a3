#pragma once
// Effect actors: the short-lived sprites of list 5 (sparks, dust, smoke, glows) and the
// shared exec functions other parts' sprites use.
#include "fernel2/gfx/actsys.h"

// The timer of an effect (frames left or a start delay).
constexpr int EFF_TIMER = 132;

// The exec of a sprite that lives for its timer: while the timer is above 0 it counts
// down, then the sprite is deleted. It never waits for a freeze.
void EFFexpire(ActRecord* a);
