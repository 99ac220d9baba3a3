#pragma once
// The Spinner (family 0x14): a large flyer tethered to the place it was spawned. It
// drifts between random points south of its anchor, hovers there and may fire sprays
// of small shots or a stream of heavy shots straight down the screen; the more hit
// points it has lost, the faster it flies and the more it attacks and flashes. At 0
// it swings like a pendulum under its anchor until its script ends it.
#include <cstdint>

#include "fernel2/gfx/actsys.h"

enum : int32_t { SPN_ACTIVE = 0, SPN_HOLDING = 2, SPN_DYING = 4, SPN_SCRIPT = 9 };
enum : int32_t { SPN_FLYING = 0, SPN_HOVERING = 1 };
enum : int32_t { SPN_SPRAY = 0, SPN_HEAVY = 1 };

// Words: the flight target (x, y, z), the attack kind, the hit timer, the damage
// percentage, the damage taken as scripts read it, the hover countdown (the swing
// angle while dying), the attack window and counter, the HP copy of mode 9 and the
// running total of damage taken.
constexpr int SPN_TARGET = 74, SPN_KIND = 78, SPN_HIT_TIMER = 79, SPN_PERCENT = 92, SPN_TAKEN_SHOWN = 129,
              SPN_HOVER = 132, SPN_WINDOW = 133, SPN_COUNTER = 134, SPN_HP_COPY = 173, SPN_TAKEN = 180;
// Words of a shot: its direction (0-3, or attack bits themselves), its gravity and age.
constexpr int SPN_SHOT_DIR = 74, SPN_SHOT_GRAVITY = 76, SPN_SHOT_AGE = 134;

ActRecord* ENMspinnerSpawn(const Fixed16* pos, int argument);
void ENMspinnerExec(ActRecord* a);
void ENMspinnerHit(ActRecord* a);
// The damage percentage of taken against the HP left; 100 when both are 0.
int32_t ENMspinnerPercent(uint32_t taken, uint32_t hp);
// The end of the damage handlers of the Spinner and the Leaper: the damage added to
// the running total (only while the HP covers it, unless overkill counts), the HP
// lowered or the kill rewarded (with the slot's live count dropped when dropSlot),
// the digits, the blow cleared and the total shown in word 129. The player's strikes
// write their effect value into that word, so the total is kept apart in word 180.
void ENMspinnerTake(ActRecord* a, int32_t damage, bool overkillCounts, bool dropSlot);

// A spray shot or a heavy shot at position 0 without velocity. The direction 0-3
// picks the direction bit of its blows; a larger value is taken as the attack bits
// themselves (the Charger's volley shots).
ActRecord* ENMspinnerSpray(uint32_t direction);
void ENMspinnerSprayExec(ActRecord* s);
ActRecord* ENMspinnerBlast(uint32_t direction);
void ENMspinnerBlastExec(ActRecord* s);
