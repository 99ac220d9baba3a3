#pragma once
// State of the field commands that other parts of the game reset or read.
#include <cstdint>

#include "fernel2/gfx/dgl.h"

// The current map's sprite sets 0-7, drawn from surfaces 26 + n: a code (-1 none),
// the cel buffer (sets 0-5 only, 65 records and a spare 8 bytes) and the animation
// file block (heap, null none).
constexpr int CMD_SPRITE_SETS = 8;
constexpr int CMD_SPRITE_CELS = 65;
struct MapSpriteSet {
  uint32_t code;
  CelRecord* cels;
  uint8_t* anim;
};
extern MapSpriteSet mapSpriteSets[CMD_SPRITE_SETS];
