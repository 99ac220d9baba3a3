#pragma once
// The game-over sequence: a director fades the field out, clears it and makes the
// game-over screen, which shows the picture over the tunnel with random flashes
// until OK returns to the title.
#include "fernel2/gfx/actsys.h"

// The director's and the screen's words (byte offsets): state and frame counter,
// which restarts with each state.
constexpr int GMO_STATE = 664, GMO_COUNT = 528;
// The screen's flash: frames left of the current flash (18 down to 0), the pause
// before the next, the flash picture's cel (1 or 2), and the tunnel's two angles.
constexpr int GMO_FLASH = 520, GMO_PAUSE = 524, GMO_CEL = 532, GMO_ANGLE_A = 536, GMO_ANGLE_B = 540;
// The tunnel's speed: added to its depth offset every frame.
constexpr int GMO_TUNNEL_SPEED = 32;

void GMgameOver();
void GMgameOverDirector(ActRecord* a);
void GMgameOverExec(ActRecord* a);
// A screen sprite of one frame (it goes at its next exec) at 16.16 screen x, y, drawn
// by draw (0 plain).
ActRecord* GMoneFrame(ChrNo chr, int32_t x, int32_t y, Fixed16 depth, uint32_t draw, int32_t blend);
