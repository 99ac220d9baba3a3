#pragma once
// The field's wind objects: a fan that blows along one of the four directions, an
// updraft that lifts and a suction that pulls toward its centre. Each writes the wind
// push words of the actors it reaches, which move by them in their own frame; with the
// field command that places them.
#include <cstdint>

#include "fernel2/gfx/actsys.h"

// Byte offsets of their own words and of the words they write into others.
enum : int {
  GMK_STRENGTH = 260,  // tiles of 32 pixels (fan, suction), height levels of 64 (updraft)
  GMK_WIND_DIR = 296,  // a fan's direction 0-3 (toward -y, +x, +y, -x); 4 updraft, 5 suction
  GMK_PHASE = 400,     // 16-bit angle of the gusts
  GMK_STACKED = 672,   // a stack base's count of stacked blocks, which weigh against the wind
  GMK_PARTICLES = 692, // frames to the next smoke puff or leaf
  GMK_WIND_PUSH = 468, // the pushed actor's wind push x, y, z
  GMK_AIRBORNE = 540,  // the pushed actor's airborne frames
};

// Exec callbacks.
void GMKwindFan(ActRecord* a);
void GMKupdraft(ActRecord* a);
void GMKsuction(ActRecord* a);

// The field command 74.
void CMDspawnWind(ActRecord* a);
