#pragma once
// Hazards and atmosphere that the field's scripts set off: arrows shot from walls,
// spike floors, falling drops, rolling boulders, flame jets with their fireballs, and
// the rain and glitter controllers that scatter sparkles; with the field commands
// that make them.
#include <cstdint>

#include "fernel2/field/obj.h"
#include "fernel2/gfx/actsys.h"

// Byte offsets of the hazards' own words; GMK_DIR (296) is the direction (0 toward -y,
// 1 +x, 2 +y, 3 -x) or the spike stage, GMK_AIR (540) the result of the last move.
enum : int {
  GMK_FB_ACCEL = 304, // a fireball's vertical acceleration
  GMK_SWITCH = 524,   // a flame jet's on switch; a fireball's state
  GMK_COUNT = 528,    // frame counter
  GMK_LIFE = 536,     // a fireball's life (-1 without limit)
  GMK_DROP = 664,     // a falling drop's state: 0 falling, 1 landed
  GMK_DROP_ARG = 668, // the creating command's byte of a falling drop
  GMK_RIPPLES = 692,  // rain densities: ripples and streaks in 24ths a frame
  GMK_STREAKS = 696,
};

// Exec callbacks.
void GMKarrow(ActRecord* a);
void GMKspikeFloor(ActRecord* a);
void GMKboulder(ActRecord* a);
void GMKfallingDrop(ActRecord* a);
void GMKflameJet(ActRecord* a);
void GMKfireball(ActRecord* a);
void GMKrain(ActRecord* a);
void GMKglitter(ActRecord* a);

// A falling drop of list 5 with its look (the caller places and sizes it); a fireball
// of list 4 toward `direction` (0-3, 4 every way), not yet placed. Null on a full pool.
ActRecord* GMKcreateFallingDrop();
ActRecord* GMKcreateFireball(uint32_t direction);

// The field commands.
void CMDspawnArrow(ActRecord* a);        // 64
void CMDspawnSpikeFloor(ActRecord* a);   // 65
void CMDspawnBoulder(ActRecord* a);      // 66
void CMDspawnFallingDrop(ActRecord* a);  // 67
void CMDspawnFlameJet(ActRecord* a);     // 76
// Command 48's kind 11: a rain controller, linked (null on a full pool).
ActRecord* CMDrainEffect(ActRecord* a);
// Command 63's sub-op 6: the glitter controller, and the terrain mode 4.
void CMDglitterOp();
