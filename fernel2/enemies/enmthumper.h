#pragma once
// The Thumper (family 0x02): a heavy, armoured enemy that stomps about its spawn point.
// When the player stands in a straight, level line with it, it snorts steam and then
// charges along the line until something stops it; the crash throws it back, shakes
// the screen, sets its slot's crash flag and leaves it dazed, and only while dazed
// does a blow deal its full damage. The variant only picks statistics.
#include <cstdint>

#include "fernel2/gfx/actsys.h"

// Modes.
enum : int32_t { THUMP_STOMPING, THUMP_CHARGING, THUMP_DAZED, THUMP_DYING = 9 };
// Game variable 66 + spawn slot: bit 0 set by every crash of a Thumper of that slot.
constexpr int GV_THUMP_CRASH = 66;
// The ground height the line test last probed (shown by the debug display).
constexpr int THUMP_PROBED = 170;

ActRecord* ENMthumperSpawn(const Fixed16* pos, int argument);
void ENMthumperExec(ActRecord* a);
// The armoured damage handler: one HP a blow outside the daze.
void ENMthumperHit(ActRecord* a);
