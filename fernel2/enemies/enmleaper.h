#pragma once
// The Leaper (family 0x12): a heavy walker that moves only by jumping, at the player
// or toward a random point near home, the more often at the player the less it has
// lost. The small one (0x00) grabs a player it lands on at the right moment and
// hurts them every 30 frames until they struggle free or the hold runs out. The
// large one (0x10) is hurt only while a blow of bit 0x10 has exposed it, marks what
// lies under it while it moves fast vertically, and throws up a bursting core as it
// dies.
#include <cstdint>

#include "fernel2/gfx/actsys.h"

enum : int32_t { LPR_ACTIVE = 0, LPR_GRABBING = 1, LPR_EXPOSED = 1, LPR_HOLDING = 2, LPR_DYING = 4, LPR_SCRIPT = 9 };

// Words: the side of the player it is on, the dying pulse, the hit timer, the damage
// percentage, the damage taken as scripts read it, the mode timer, the state
// countdown, the frame counter, the HP copy of mode 9 and the running total of damage
// taken. The core's landed flag and frame count.
constexpr int LPR_SIDE = 74, LPR_PULSE = 76, LPR_HIT_TIMER = 79, LPR_PERCENT = 92, LPR_TAKEN_SHOWN = 129,
              LPR_MODE_TIMER = 132, LPR_COUNTDOWN = 133, LPR_FRAMES = 134, LPR_HP_COPY = 173, LPR_TAKEN = 180;
constexpr int LPR_CORE_LANDED = 167, LPR_CORE_FRAMES = 132;

ActRecord* ENMleaperSpawn(const Fixed16* pos, int argument);
ActRecord* ENMbigLeaperSpawn(const Fixed16* pos, int argument);
void ENMleaperExec(ActRecord* a);
void ENMbigLeaperExec(ActRecord* a);
void ENMleaperHit(ActRecord* a);
void ENMbigLeaperHit(ActRecord* a);
// The big Leaper's core at position 0; the caller sets its sprite, position and velocity.
ActRecord* ENMleaperCore();
void ENMleaperCoreExec(ActRecord* c);
