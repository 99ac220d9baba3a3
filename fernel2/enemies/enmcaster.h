#pragma once
// The Caster (family 0x11): a small floating spell-caster fought about its home. It
// waits dormant until a script or the end of an enemies hold starts it; then, by the
// share of its HP lost, it runs one of three attack cycles: orb volleys while it
// circles its home, bolts, a ring of 19 ground shots, a triangle of 18. Blows do not
// hurt it while it floats: any blow but a bomb's floors it, and it takes damage only
// while it lies (two blows a floor; the third gets it up, 30 frames untouchable).
// Its companion on list 5 is how its orbs and bolts find it.
#include <cstdint>

#include "fernel2/enemies/enmcastershot.h"
#include "fernel2/gfx/actsys.h"

// Modes; the states of mode 0 and of mode 1.
enum : int32_t { CST_ACTIVE = 0, CST_FLOORED = 1, CST_KILLED = 3, CST_HELD = 4, CST_DORMANT = 9 };
enum : int32_t {
  CST_CHOOSE = 0, CST_ORBS = 1, CST_WAIT = 2, CST_BOLTS = 4, CST_HOME_RING = 8, CST_RING = 9,
  CST_HOME_TRIANGLE = 12, CST_TRIANGLE = 13, CST_AIMED = 16
};
enum : int32_t { CST_FALLING = 0, CST_LYING = 1, CST_GETTING_UP = 2 };

// Words of the Caster: the circling angles, the floor timer, the cycle position, the
// damage band, the bob angle, the draw-order bias, home, the cel row and phase, the
// selector, the blows received while down, the untouchable count, the recorded HP,
// the damage taken and the triangle's three points (x, y).
constexpr int CST_ANGLE1 = 74, CST_ANGLE2 = 75, CST_TIMER = 76, CST_CYCLE = 77, CST_BAND = 78, CST_BOB = 79;
constexpr int CST_BIAS = 107, CST_HOME = 108, CST_ROW = 121, CST_CEL_PHASE = 122, CST_SEL = 131;
constexpr int CST_BLOWS = 133, CST_UNTOUCHABLE = 170, CST_RECORDED = 173, CST_TAKEN = 174, CST_POINTS = 175;

ActRecord* ENMcasterSpawn(const Fixed16* pos, int argument);
void ENMcasterExec(ActRecord* a);
void ENMcasterHit(ActRecord* a);
void ENMcasterCompanionExec(ActRecord* c);
// The share of its HP lost, in whole per cent, against the HP recorded while dormant
// (or, never recorded, its HP and damage together); 0 when both are 0.
int32_t ENMcasterPercent(const ActRecord* a);
