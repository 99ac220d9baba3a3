#pragma once
// The player character: the hero actor of list 2 that turns the pad into walking,
// dashing, jumping, lifting and throwing, touching, pickups, menus and the use of the
// two hands; and the hero figures that only a script moves.
//
// The player's own words are addressed by byte offset, as scripts address them.
#include <cstdint>

#include "fernel2/field/plyrec.h"
#include "fernel2/gfx/actsys.h"

// The animation tables: 31 animations by 4 facings, each 16 words (an ACTanimateChr
// table); facings and animations outside give table 0.
constexpr int PLY_ANIMS = 31;
constexpr uint32_t PLY_ANIM_WORDS = 16;
const uint32_t* PLYanimTable(int facing, int animation);

// Whole-pixel distance of two positions (three Fixed16 each).
int32_t PLYdistance3D(const Fixed16* a, const Fixed16* b);
// "p_zabu.cnx" with "p_zabu.cel" into surface 32 (system memory).
void PLYloadSheet();
// The player in list 2 with its starting record and the given kind (PLY_KIND, or
// PLY_KIND_RESTART for a restart); null when the pool is full.
ActRecord* PLYcreate(uint32_t kind);

// One puff of dust (smoke of the dust cel) at the actor's feet.
void PLYdustPuff(const ActRecord* a);

// One step of the animation table a script put at a script address, as far as its
// region goes (nothing for 0 or an address outside the script space).
void PLYanimateFromScript(ActRecord* a, uint32_t addr);

// Exec callbacks: the player's frame, and a hero figure that a script moves.
void PLYexec(ActRecord* player);
void PLYscriptExec(ActRecord* figure);

// The player's damage callback, the reward for a defeated enemy and the use of hand
// 0 or 1 with the matched pad command.
void PLYonHit(ActRecord* player);
void PLYkillReward(ActRecord* enemy);
void PLYattack(ActRecord* player, int hand, int command);
