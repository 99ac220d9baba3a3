#pragma once
// Pieces the heavier species share beyond the common frame: the side of the player
// an enemy stands on and the contact blow pushed away from it, the blow direction of
// their damage handlers, their movement steps with the platform always left first,
// and a sound effect played at a share of its wave's rate.
#include <cstdint>

#include "fernel2/gfx/actsys.h"

// The side of the player the enemy is on, from the player's north edge to its own:
// 0 on the player's +y side, 1 on its -x side, 2 on its -y side, 3 on its +x side.
// Its direction bit (0x1000000 << side) pushes the player away from the enemy.
int ENMsideOf(const ActRecord* a, const ActRecord* player);
// The contact blow toward direction index dir (none for the enemy itself): when the
// boxes overlap and the player accepts contact, its contact bits get 0x300; with a
// damage handler it takes a push of pushPower (push) or a blow of the enemy's attack,
// then sound 29.
void ENMsideBlow(ActRecord* a, ActRecord* player, int dir, bool push, int32_t pushPower);
// The direction of a blow by its direction nibble: up for 0-1, right for 2-3, 5 and
// 7, down for 4 and 6, left for 8-15.
void ENMsideDirection(uint32_t nibble, int32_t* dx, int32_t* dy);

// The movement steps: the own script once more (false when it deleted the enemy),
// the carry (its height too when carryZ) and then velocity + knock moved with
// collision and the airborne count, the movement of the frame kept, solid objects
// (a lift lowers the height, or the carry's height when liftCarry), the old platform
// left, a new one joined, the passenger list cleared and the box pushed out of walls.
bool ENMsideMove(ActRecord* a, bool carryZ, bool liftCarry);

// Sound effect id with its voice set to percent of its wave's sample rate; no
// change of pitch when no voice started.
int32_t ENMplayAt(uint32_t id, int percent);

// Damage digits of value hopping out of the enemy, raised by half its cel's height
// and offset by its knock-back, in front of everything.
void ENMdigitsAt(ActRecord* a, int32_t value);
// Smoke puffs of the magic sheet rising from the enemy, each after its own delay.
void ENMsmokePuffs(const ActRecord* a, int count = 4);
// A shot's hit scan with these attack bits: every target of the first six entries
// that is neither an enemy nor a bare actor gets sparks and a blow of power; the
// entries are cleared. True when something was hit.
bool ENMshotHits(ActRecord* s, uint32_t bits, int32_t power);
