#pragma once
// What the field uses of the enemies: spawning from the map's spawn slots, the
// explosion every bomb and blast makes, and the block wheel; all three are the
// enemies' own (fernel2/enemies).
#include "fernel2/gfx/actsys.h"

// An enemy of the species in spawn slot `slot` at pos (x, y, z) with the argument;
// null when the slot names no species (callers then leave everything as it was).
ActRecord* ENMspawn(int slot, const Fixed16* pos, int argument);

// The word of an explosion that, when non-zero before its second frame, keeps it from
// dealing its own blow (a bomb that deals its own damage sets it).
constexpr int ENM_EXPLOSION_QUIET = 166;
// An explosion in list 4 at pos; null only on a full pool.
ActRecord* ENMexplosion(const Fixed16* pos);

// A block wheel: its hub in list 3, not drawn, with its 8 blocks (fernel2/enemies/
// enmwheel.h); the caller links it and gives it pc and slot. Null when the pool lacks
// the 9 records (nothing is left made).
ActRecord* ENMblockWheel();
