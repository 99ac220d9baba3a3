#pragma once
// What the actors use of the tile-map background: its map scroll (16.16 pixels), the
// counter its drawing modes 0-4 advance once per draw, and the marking of screen
// cells under drawn sprites so that they are repainted.
#include <cstdint>

#include "fernel2/gfx/dgl.h"

extern int32_t bgMapScrollX;
extern int32_t bgMapScrollY;
extern uint32_t bgDrawCounter;

// Marks the cells under a screen rectangle (null: the whole grid) as drawn over; the
// depth is not used.
void BGmarkRect(const DglRect* rect, int32_t depth);
// Rectangles marked since the last clear (the grid itself comes with the renderer).
uint32_t BGmarkCount();
void BGclearMarks();
