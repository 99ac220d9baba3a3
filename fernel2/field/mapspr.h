#pragma once
// The current map's sprite sets: what the map-loading commands fill, the props draw
// from and a new map clears.
#include <cstdint>

#include "fernel2/gfx/dgl.h"

// The current map's sprite sets 0-7, drawn from surfaces 26 + n: a code (-1 none),
// the cel buffer (sets 0-5 only, 65 records and a spare 8 bytes) and the animation
// file block (heap, null none) with its size in bytes.
constexpr int CMD_SPRITE_SETS = 8;
constexpr int CMD_SPRITE_CELS = 65;
struct MapSpriteSet {
  uint32_t code;
  CelRecord* cels;
  uint8_t* anim;
  uint32_t animSize;
};
extern MapSpriteSet mapSpriteSets[CMD_SPRITE_SETS];
