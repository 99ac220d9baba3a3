#pragma once
// The Dropper (family 0x01): drifts about its spawn point some 160 px up, facing the
// player; when the player passes below it gives a cry, brakes and dives onto the
// player, steering as it falls, then climbs back. The variant only picks statistics.
#include <cstdint>

#include "fernel2/gfx/actsys.h"

// Modes.
enum : int32_t { DROP_PATROL, DROP_DIVE, DROP_CLIMB, DROP_DYING = 9 };
// Word 134: frames since the last waypoint was chosen (the waypoint is in words 77-78,
// the home point in words 108-110).
constexpr int DROP_WAYPOINT_AGE = 134;

// The spawn operation of the dispatch table: (position, facing) -> the Dropper, null
// on a full pool.
ActRecord* ENMdropperSpawn(const Fixed16* pos, int argument);
void ENMdropperExec(ActRecord* a);
