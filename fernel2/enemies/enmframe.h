#pragma once
// The pieces every enemy species is built from: the direction map, the damage
// handler and its forms, the shake decay and the death burst.
#include <cstdint>

#include "fernel2/gfx/actsys.h"

// Word numbers of an enemy, as the scripts address them.
constexpr int ENM_FACING = 74, ENM_FLINCH = 79, ENM_PHASE = 100;
constexpr int ENM_KNOCK = 114, ENM_KNOCK_HOLD = 129, ENM_ANIM_BITS = 131, ENM_MODE_TIMER = 132;
constexpr int ENM_MODE = 166, ENM_STATE = 168, ENM_HOLD = 169;

// How a species' damage handler differs from the standard one.
enum EnmDamageForm {
  ENM_DAMAGE_STANDARD,
  ENM_DAMAGE_DEFENCE,  // explosions honour the ignore-defence bit and weigh defence by a quarter
  ENM_DAMAGE_LIGHT,    // as ENM_DAMAGE_DEFENCE with shorter knock-backs
  ENM_DAMAGE_NO_LIFT,  // as ENM_DAMAGE_DEFENCE; lifting blows do not lift
};

// The unit vector of a blow's four direction bits (v 0-15): up for none, none for all.
void ENMdirection(uint32_t v, int32_t* dx, int32_t* dy);
// The damage handler of the form: knock-back, damage, kill, digits; word 37 the outcome.
void ENMdamage(ActRecord* a, EnmDamageForm form);
void ENMdamageStandard(ActRecord* a);
void ENMdamageDefence(ActRecord* a);
void ENMdamageLight(ActRecord* a);
void ENMdamageNoLift(ActRecord* a);
// The contact blow on the player (null: none, and never the enemy itself): a push of
// pushPower while the enemy flinches, else a blow of its attack value toward its
// facing; sound 29 after the player's handler.
void ENMcontactBlow(ActRecord* a, ActRecord* player, int32_t pushPower);
// The death burst: 16 dust puffs, then the enemy is deleted.
void ENMdeathBurst(ActRecord* a);
// The attack-bit edges of the frame: word 137 the bits new since the last frame.
void ENMhitEdges(ActRecord* a);
// The animation step: set `set` of the table (entries of 20 words, facing + 4 x set),
// restarted when the set changed since the last frame.
void ENManimStep(ActRecord* a, const uint32_t* table, uint32_t words, int32_t set);
// The epilogue, also when paused: the shadow, and word 136 cleared.
void ENMepilogue(ActRecord* a);
// The shake offsets reverse and fade to three quarters a frame, to 0 below half a pixel.
void ENMshakeDecay(ActRecord* a);
