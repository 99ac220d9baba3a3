#pragma once
// The utility that empties the current map's slots before a map is entered. It is one
// of the 2D runtime's utilities by name, but what it clears is the field's (the spawn
// slots, the sprite-set codes and the loaded tileset name), so it lives here beside
// them.
#include <cstdint>

// The spawn slots and sprite-set codes to -1, the loaded tileset forgotten; -1.
int32_t UTLresetMapSlots();
