/*
 * Static storage for the sprite-set table: sets 0-5 start bound to a cel buffer of their own, sets
 * 6 and 7 to null, all codes empty.
 */
#include "fernel2/field/mapspr.h"

namespace {
// 1568 bytes a set: 65 records and a spare 8 bytes.
CelRecord cmdSpriteCels[6][CMD_SPRITE_CELS + 1];
}  // namespace

MapSpriteSet mapSpriteSets[CMD_SPRITE_SETS] = {
    {0xFFFFFFFF, cmdSpriteCels[0], nullptr, 0}, {0xFFFFFFFF, cmdSpriteCels[1], nullptr, 0},
    {0xFFFFFFFF, cmdSpriteCels[2], nullptr, 0}, {0xFFFFFFFF, cmdSpriteCels[3], nullptr, 0},
    {0xFFFFFFFF, cmdSpriteCels[4], nullptr, 0}, {0xFFFFFFFF, cmdSpriteCels[5], nullptr, 0},
    {0xFFFFFFFF, nullptr, nullptr, 0},          {0xFFFFFFFF, nullptr, nullptr, 0},
};
