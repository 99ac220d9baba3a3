#pragma once
// The spawner: an enemy of the species a map's spawn slot names enters the field
// through ENMspawn, draws from the slot's sheet, gets its statistics from the enemy
// data in data slot 4 and is counted in the live-enemy variables.
#include <cstdint>

#include "fernel2/enemies/enmstat.h"
#include "fernel2/gfx/actsys.h"

// Registers ENMspawn, ENMexplosion and ENMblockWheel as the field's view of the
// enemies (fernel2/field/enm.h); the program calls it once at start.
void ENMinstall();

// An enemy of the species in spawn slot `slot` at pos (x, y, z) with the argument;
// null when the slot names no species (callers then leave everything as it was).
ActRecord* ENMspawn(int slot, const Fixed16* pos, int argument);

// A family's spawn operation: the new actor, or null when the pool is full (it frees
// whatever it made first).
using EnmSpawnFn = ActRecord* (*)(const Fixed16* pos, int argument);
