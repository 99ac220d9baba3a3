#pragma once
// The Charger (family 0x16): a heavy four-facing warrior that walks at the player in
// steps of 24 frames, deciding at each step on a swipe, a charge with a strike or a
// volley of twelve shots. Past half its hit points it grows impatient with a player
// who keeps away; blows fill a stagger gauge that beams it elsewhere; while walking
// it guards against swords and explosions. It dies over 300 frames.
#include <cstdint>

#include "fernel2/gfx/actsys.h"

enum : int32_t { CHG_ACTIVE = 0, CHG_HOLDING = 2, CHG_DYING = 4 };
enum : int32_t { CHG_WALK, CHG_CHARGE, CHG_STRIKE, CHG_SWIPE, CHG_VOLLEY, CHG_BEAM, CHG_GUARD, CHG_SLAM };

// Words: heading, flinch, damage taken, percentage, the state counter, the three
// cooldowns (in decisions), the stagger gauge and the impatience counter.
constexpr int CHG_HEADING = 74, CHG_FLINCH = 79, CHG_TAKEN = 90, CHG_PERCENT = 92, CHG_COUNTER = 133,
              CHG_CHARGE_CD = 173, CHG_VOLLEY_CD = 174, CHG_SWIPE_CD = 175, CHG_STAGGER = 176,
              CHG_IMPATIENCE = 177;

ActRecord* ENMchargerSpawn(const Fixed16* pos, int argument);
void ENMchargerExec(ActRecord* a);
void ENMchargerHit(ActRecord* a);
// A shot carrying these attack bits, at position 0 without velocity: the Spinner's
// spray shot (ENMspinnerSprayExec).
ActRecord* ENMchargerShot(uint32_t bits);
