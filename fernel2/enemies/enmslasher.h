#pragma once
// The Slasher (family 0x03): a swordsman that keeps 160 px from the player in line
// with it, gathers sparks while it winds up and throws a blade wave along its facing.
// The dasher (variant 0x20) circles the player, throws a faster blade and dashes up
// to 160 px through the player in one frame, leaving ghost images behind.
#include <cstdint>

#include "fernel2/gfx/actsys.h"

// Slasher modes; the dasher stays in mode 0 and follows its plan in word 168.
enum : int32_t { SLASH_WATCH, SLASH_APPROACH, SLASH_WIND_UP, SLASH_SLASH, SLASH_DYING = 9 };
enum : int32_t { DASH_WATCH = 0, DASH_CIRCLE = 1, DASH_BLADE = 3, DASH_DASH = 4 };
constexpr int DASH_PLAN = 168, DASH_TIMER = 133, DASH_SAVED_VULN = 173;
// The blade's word 168: 1 for the dasher's faster blade.
constexpr int BLADE_FAST = 168;

ActRecord* ENMslasherSpawn(const Fixed16* pos, int argument);
ActRecord* ENMdasherSpawn(const Fixed16* pos, int argument);
void ENMslasherExec(ActRecord* a);
void ENMdasherExec(ActRecord* a);
// Both the light damage handler.
void ENMslasherHit(ActRecord* a);
void ENMdasherHit(ActRecord* a);

// The blade wave thrown by `thrower` along its facing; null on a full pool.
ActRecord* ENMslasherBlade(const ActRecord* thrower, bool fast);
void ENMslasherBladeExec(ActRecord* a);
// A ghost image fading in 10 frames; the caller places it and gives its sprite.
ActRecord* ENMdasherGhost();
void ENMdasherGhostExec(ActRecord* a);
