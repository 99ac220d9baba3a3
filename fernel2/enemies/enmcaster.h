#pragma once
// The Caster's shots that other species raise too: the ground shot, which sinks to
// the ground and slides along it for 60 frames, burning the player it touches.
#include <cstdint>

#include "fernel2/gfx/actsys.h"

// Words of a ground shot: its delay, its age (the word a creator may have written is
// replaced on its first frame) and its mode (0 waiting, 1 sliding).
constexpr int CST_DELAY = 134, CST_AGE = 132, CST_MODE = 166;

// A ground shot at the position with velocity 0; null on a full pool.
ActRecord* ENMcasterGroundShot(const Fixed16* pos);
void ENMcasterGroundShotExec(ActRecord* a);
// The damage handler of the Caster's bolts, flames and ground shots: a few embers.
void ENMcasterShotHit(ActRecord* a);
