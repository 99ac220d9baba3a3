#include "fernel2/field/map.h"

char mapTileset[MAP_NAME];
SpawnSlotTable mapSpawnSlots = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF,
                                0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
