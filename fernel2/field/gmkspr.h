#pragma once
// Sprites that the field's scripts drive: a glow in the world, a picture on the screen
// that fades in and out, and a sprite of the custom sheet (surface 41) with a draw
// mode and an animation table of the script's own; with the commands that make them.
#include <cstdint>

#include "fernel2/gfx/actsys.h"

// Byte offsets of their own words.
enum : int {
  GMK_SHEET_ANIM = 368,  // a sheet sprite's animation table (script address, 0 none)
  GMK_SHEET_RUN = 524,   // bit 0: a frozen sheet sprite keeps animating
  GMK_FADE = 664,        // a screen sprite's fade: 0 in, 1 shown, 2 out, 3 gone
  GMK_DRAW_MODE = 668,   // a sheet sprite's draw mode
};

// Exec callbacks.
void GMKworldSprite(ActRecord* a);
void GMKscreenSprite(ActRecord* a);
void GMKsheetSprite(ActRecord* a);

// Command 48's kinds 16 and 17 (operands at w: h4, h6, h8 the place, h10 the label),
// and command 75's op 2; each links the sprite (null on a full pool).
ActRecord* CMDworldSpriteEffect(ActRecord* a, const uint8_t* w);
ActRecord* CMDscreenSpriteEffect(ActRecord* a, const uint8_t* w);
ActRecord* CMDsheetSpriteOp(ActRecord* a, const uint8_t* w);
