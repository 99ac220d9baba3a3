#pragma once
// The Caster's shots and lights: homing orbs that a blow sends back to strike enemies
// with bit 0x400, bolts that hover by the Caster, fly down and raise a line of five
// flames, the flames, the ground shot (the Charger raises it too), the trail puffs,
// and the flash with its echoes that shows when a bomb strikes the Caster.
//
// Orbs and bolts reach their Caster through its companion (their word 63 names the
// companion, whose word 64 names the Caster); when either is gone they have none.
#include <cstdint>

#include "fernel2/gfx/actsys.h"

// Words of a shot: its companion; of the companion: its Caster.
constexpr int CST_COMPANION = 63, CST_CASTER = 64;
// Words of a ground shot: its delay, its age (the word a creator may have written is
// replaced on its first frame) and its mode (0 waiting, 1 sliding).
constexpr int CST_DELAY = 134, CST_AGE = 132, CST_MODE = 166;
// Orb: its launch delay (CST_DELAY), age (CST_AGE), mode (9 waiting, 0 homing, 1
// returning), homing kind, the frames it may pass through the ground, the unused
// direction index it is made with.
enum : int32_t { CST_ORB_HOMING = 0, CST_ORB_RETURNING = 1, CST_ORB_WAITING = 9 };
constexpr int CST_KIND = 168, CST_PASS = 133, CST_DIR = 74;
// Bolt: its aim countdown, then its flight time (CST_AGE); state (0 hovering, 1
// flying); hover offset x, y, z from the Caster; target point x, y (both 0: the
// player); the player's height when it aimed.
constexpr int CST_STATE = 168, CST_OFFSET = 108, CST_TARGET = 173, CST_PLAYER_Z = 175;
// Flame: its delay, then its age (CST_DELAY); its life (CST_AGE); mode 0 waiting, 1
// burning. Puff: its start delay (CST_AGE) and animation set (CST_DIR). Flash and
// echo: life (CST_AGE), age (CST_DELAY), the flash's Caster (CST_COMPANION).

// The Caster a shot reaches through its companion, or null.
ActRecord* ENMcasterOf(ActRecord* shot);

// Each maker returns null on a full pool.
// An orb at the position, waiting, with no delay and no companion yet.
ActRecord* ENMcasterOrb(const Fixed16* pos);
void ENMcasterOrbExec(ActRecord* a);
// A blow turns an orb back toward its Caster: a few embers, no longer a shot.
void ENMcasterOrbHit(ActRecord* a);
// A bolt at the position, waiting, aiming at the player unless given a target point.
ActRecord* ENMcasterBolt(const Fixed16* pos);
void ENMcasterBoltExec(ActRecord* a);
// A flame at the position, waiting out its delay (0) before it burns for its life.
ActRecord* ENMcasterFlame(const Fixed16* pos);
void ENMcasterFlameExec(ActRecord* a);
// A ground shot at the position with velocity 0.
ActRecord* ENMcasterGroundShot(const Fixed16* pos);
void ENMcasterGroundShotExec(ActRecord* a);
// The damage handler of the Caster's bolts, flames and ground shots: a few embers;
// a bolt lands where it is.
void ENMcasterShotHit(ActRecord* a);
// A trail puff at position 0 (set 0, no delay).
ActRecord* ENMcasterPuff();
void ENMcasterPuffExec(ActRecord* a);
// The flash over the Caster: cel 54 of its sheet for 60 frames, echoed three times.
ActRecord* ENMcasterFlash(ActRecord* caster);
void ENMcasterFlashExec(ActRecord* a);
ActRecord* ENMcasterEcho(const ActRecord* flash);
void ENMcasterEchoExec(ActRecord* a);
