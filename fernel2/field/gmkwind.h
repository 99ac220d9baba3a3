#pragma once
// The field's wind objects: a fan that blows along one of the four directions, an
// updraft that lifts and a suction that pulls toward its centre. Each writes the wind
// push words of the actors it reaches, which move by them in their own frame; with the
// field command that places them.
#include <cstdint>

#include "fernel2/field/obj.h"
#include "fernel2/gfx/actsys.h"

// Byte offsets of their own words. They write the wind push (GMK_WIND, x, y, z) of the
// actors they reach, reading their airborne frames (GMK_AIR) and, for stack bases, the
// count of stacked blocks (GMK_STACK_COUNT) that weighs against the wind.
enum : int {
  GMK_STRENGTH = 260,  // tiles of 32 pixels (fan, suction), height levels of 64 (updraft)
  GMK_WIND_DIR = 296,  // a fan's direction 0-3 (toward -y, +x, +y, -x); 4 updraft, 5 suction
  GMK_PHASE = 400,     // 16-bit angle of the gusts
  GMK_PARTICLES = 692, // frames to the next smoke puff or leaf
};

// Exec callbacks.
void GMKwindFan(ActRecord* a);
void GMKupdraft(ActRecord* a);
void GMKsuction(ActRecord* a);

// The field command 74.
void CMDspawnWind(ActRecord* a);
