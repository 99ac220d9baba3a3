#pragma once
// The field's blocks: plain blocks that can be stood on, carried and dropped, stacking
// blocks pushed a tile at a time that stack onto a base, sliding blocks that are
// lifted, thrown and hit what they slide into, and springs that launch what stands on
// them. Each draws a cel of the tileset surface (0x100200 + the cel of its block kind)
// with the next cel as its upper sprite.
#include <cstdint>

#include "fernel2/gfx/actsys.h"

constexpr ChrNo GMK_TILE_CHR = 0x100200;
constexpr int GMK_BLOCK_KINDS = 40;  // the picture tables' kinds; others show cel 0

// The cel of a block kind: the spawners' and the plain, sliding and spring blocks'
// table, and the stacking blocks' own.
uint32_t GMKtileCel(uint32_t kind);
uint32_t GMKstackCel(uint32_t kind);
// The size class of a block kind (0 for a kind without one).
int GMKsizeClass(uint32_t kind);
// Box, upper-sprite mode and upper-sprite height of the kind's class.
void GMKsetBlockClass(ActRecord* a, uint32_t kind);

void GMKblock(ActRecord* a);
void GMKstackBlock(ActRecord* a);
void GMKslideBlock(ActRecord* a);
void GMKspringBlock(ActRecord* a);
