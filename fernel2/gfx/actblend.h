#pragma once
// Sprite drawing with blend modes: the rectangles every actor draw starts from (the
// blend draw callbacks themselves join this module with the blitters).
#include "fernel2/gfx/actsys.h"

// The actor's destination on the screen: at its integer screen position, sized as
// its character (times its scale with ATTR_SCALED), less the hotspot on surfaces with
// cel records or with ATTR_HOTSPOT. 0 when the character is not valid.
int ACTgetDestRect(const ActRecord* a, DglRect* dst);
// The destination as above and the character's rectangle on its surface.
int ACTgetBlendRects(const ActRecord* a, DglRect* src, DglRect* dst);
