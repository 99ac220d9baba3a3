#pragma once
// Items that mark a flag when taken: the flag items (game flag 256 + n, with their glow
// and glints) and the collectibles of the current map record (flag 352 + 96m + n).
// Both lie in list 4 like dropped items and are taken by the player's pickup.
#include <cstdint>

#include "fernel2/gfx/actsys.h"

constexpr int ITM_NUMBER = 100;  // word holding the item's number n
constexpr int ITM_COUNTER = 132;  // the flag item's frame counter

// Null on a full pool; callers set position and velocity.
ActRecord* ITMflagItem(uint32_t n);
void ITMflagItemExec(ActRecord* a);
ActRecord* ITMcollectible(uint32_t n);
void ITMcollectibleExec(ActRecord* a);
