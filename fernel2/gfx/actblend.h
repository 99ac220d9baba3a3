#pragma once
// Sprite drawing with blend modes: the rectangles every actor draw starts from, and
// the draw callbacks that hand an actor's cel to a software blitter (blt.h), straight
// into the back buffer (bltMapped 0) or through the work surface BLT_WORK. Each marks
// the background under it and returns 1 when it draws nothing, DGLblt's result when
// it draws plainly (bltEnabled 0), else the blitter's result.
#include "fernel2/gfx/actsys.h"

// The actor's destination on the screen: at its integer screen position, sized as
// its character (times its scale with ATTR_SCALED), less the hotspot on surfaces with
// cel records or with ATTR_HOTSPOT. 0 when the character is not valid.
int ACTgetDestRect(const ActRecord* a, DglRect* dst);
// The destination as above and the character's rectangle on its surface.
int ACTgetBlendRects(const ActRecord* a, DglRect* src, DglRect* dst);

// blend: a level 0-256 (given to the blitters / 4; 0-3 draw nothing in Half, Add, Sub
// and Dark; Half draws plainly at exactly 256); AddMix: the mix mode; Rnd: a colour
// (red, green, blue in bits 0-7, 8-15, 16-23). blendColor (Alpha, Down): red, blue,
// green in bits 0-7, 8-15, 16-23. Alpha at 256 and above is a plain keyed sprite.
uint32_t ACTdrawHalf(ActRecord* a);
uint32_t ACTdrawAdd(ActRecord* a);
uint32_t ACTdrawAddMix(ActRecord* a);
uint32_t ACTdrawSub(ActRecord* a);
uint32_t ACTdrawAlpha(ActRecord* a);
uint32_t ACTdrawRnd(ActRecord* a);
uint32_t ACTdrawDark(ActRecord* a);
uint32_t ACTdrawGray(ActRecord* a);
// Darkens or tints the screen rectangle drawRect (offset by the screen position) by
// blendColor; no cel.
uint32_t ACTdrawDown(ActRecord* a);
