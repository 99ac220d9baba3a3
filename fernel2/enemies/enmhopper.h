#pragma once
// The Hopper (family 0x00): lies dormant until the player comes near, hops after the
// player and jumps onto the player's head to hold the player fast. The spitter
// (variants 0x00, 0x10) also stops to spit a shot along a line, the eater (0x20)
// drains MP while it holds on, and the bomber (0x30) lights a three-second fuse when
// it jumps on and then explodes.
#include <cstdint>

#include "fernel2/gfx/actsys.h"

// Modes.
enum : int32_t { HOP_DORMANT, HOP_HOPPING, HOP_SPITTING, HOP_DYING, HOP_DEAD, HOP_GRABBING };

// The spawn operations of the dispatch table: (position, facing) -> the Hopper, null
// on a full pool.
ActRecord* ENMhopperSpawn(const Fixed16* pos, int argument);
ActRecord* ENMhopperEaterSpawn(const Fixed16* pos, int argument);
ActRecord* ENMhopperBombSpawn(const Fixed16* pos, int argument);

void ENMhopperExec(ActRecord* a);
void ENMhopperEaterExec(ActRecord* a);
void ENMhopperBombExec(ActRecord* a);

// Damage handlers: the spitter's and the bomber's are the standard handler, the
// eater's (also the Dropper's and the first Brawlers') the defence-aware form.
void ENMhopperHit(ActRecord* a);
void ENMhopperBombHit(ActRecord* a);
void ENMbasicHit(ActRecord* a);

// The spit shot flying toward `facing` (0-3) at 8 px a frame; the caller places it.
// Null on a full pool.
ActRecord* ENMhopperSpit(int facing);
void ENMhopperSpitExec(ActRecord* a);
void ENMhopperTrailExec(ActRecord* a);
