/*
 * Marks the current map's slots unused with all bits set and empties the tileset name.
 */
#include "fernel2/field/utlmap.h"

#include "fernel2/field/map.h"
#include "fernel2/field/mapspr.h"

int32_t UTLresetMapSlots() {
  for (auto& s : mapSpawnSlots) s = 0xFFFFFFFF;
  for (auto& s : mapSpriteSets) s.code = 0xFFFFFFFF;
  mapTileset[0] = 0;
  return -1;
}
