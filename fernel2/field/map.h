#pragma once
// The current map's state that outlives a map load: the name of the loaded tileset
// (a load with the same name keeps the sheet) and the spawn slots of its enemies.
#include <cstddef>
#include <cstdint>

constexpr size_t MAP_NAME = 260;
extern char mapTileset[MAP_NAME];

// The map's 8 spawn slots: one enemy type code each, -1 for an empty slot.
using SpawnSlotTable = uint32_t[8];
extern SpawnSlotTable mapSpawnSlots;
