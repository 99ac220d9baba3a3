#pragma once
// What the field uses of the enemies: spawning from the map's spawn slots, the
// explosion every bomb and blast makes, and the block wheel. All three are the
// enemies' own (ENMspawn, ENMexplosion, ENMblockWheel in fernel2/enemies), and the
// enemies stand above the field (they walk its map and call its effects and rewards),
// so they register the three here at start-up (ENMinstall, fernel2/enemies/
// enmspawn.h). Until they do, each call below logs one line and makes nothing.
#include "fernel2/gfx/actsys.h"

struct EnmFunctions {
  ActRecord* (*spawn)(int slot, const Fixed16* pos, int argument);
  ActRecord* (*explosion)(const Fixed16* pos);
  ActRecord* (*blockWheel)();
};
void ENMsetFunctions(const EnmFunctions& functions);

// An enemy of the species in spawn slot `slot` at pos (x, y, z) with the argument;
// null when the slot names no species (callers then leave everything as it was).
ActRecord* ENMcallSpawn(int slot, const Fixed16* pos, int argument);

// The word of an explosion that, when non-zero before its second frame, keeps it from
// dealing its own blow (a bomb that deals its own damage sets it).
constexpr int ENM_EXPLOSION_QUIET = 166;
// An explosion in list 4 at pos; null only on a full pool.
ActRecord* ENMcallExplosion(const Fixed16* pos);

// A block wheel: its hub in list 3, not drawn, with its 8 blocks (fernel2/enemies/
// enmwheel.h); the caller links it and gives it pc and slot. Null when the pool lacks
// the 9 records (nothing is left made).
ActRecord* ENMcallBlockWheel();
