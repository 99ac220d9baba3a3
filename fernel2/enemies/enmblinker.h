#pragma once
// The Blinker (family 0x06): a small enemy that turns to face the player, fires a
// pair of spit shots along its facing when the player is in line with it, then
// vanishes in rising puffs and shows itself again at a free place near home. Its
// touch only pushes. The WallCrawler shares its movement, touch and damage handler.
#include <cstdint>

#include "fernel2/gfx/actsys.h"

// Modes.
enum : int32_t { BLINK_STANDING = 0, BLINK_VANISHED = 2, BLINK_DYING = 4 };

ActRecord* ENMblinkerSpawn(const Fixed16* pos, int argument);
void ENMblinkerExec(ActRecord* a);
// The defence-aware handler without the push-only step (a push deals its extra word);
// element and lifting blows deal half the power. Word 37: 0 hurt, 1 killed, 2 when HP
// was already 0.
void ENMblinkerHit(ActRecord* a);

// The frame of the Blinker and the WallCrawler around their modes: the prologue, the
// modes (false when the enemy is gone), then, also while held, the animation step and
// the shake decay. False when the enemy is gone; else the epilogue is due.
struct EnmPrologue;
bool ENMblinkerFrame(ActRecord* a, const EnmPrologue& prologue, bool (*modes)(ActRecord* a, ActRecord* target),
                     void (*animate)(ActRecord* a));

// The movement of the Blinker and the WallCrawler: the carry and then the own
// velocity (unless ownVelocity is false) with the knock-back moved with collision,
// solid objects lifting through the next carry, the platform ridden, the passenger
// list cleared, the push-out, gravity down to 16 px a frame (0: none) and the
// knock-back damped.
void ENMblinkerMove(ActRecord* a, bool ownVelocity, Fixed16 gravity);
// The touch: when the boxes overlap and the player accepts `mask`, mask goes into the
// player's hitNow and, with its handler, a push of pushPower toward the facing (push)
// or a blow of the enemy's attack with mask; sound 29 after the handler.
void ENMblinkerTouch(ActRecord* a, ActRecord* player, uint32_t mask, bool push, int32_t pushPower);
