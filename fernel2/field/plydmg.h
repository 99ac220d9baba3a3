#pragma once
// The outcome of fights for the player: the player's damage callback (PLYonHit: guard,
// knock-back, stun, wear and HP) and the reward of a defeated enemy (PLYkillReward:
// kills, experience with the level-up rule, gold or a potion, and loot). Both are
// declared with the player (ply.h); here is what the hand items share with them.
#include "fernel2/gfx/actsys.h"

// An item of the player's breaks: 2-4 embers fly from the player's position.
void PLYbreakEmbers(const ActRecord* player);
