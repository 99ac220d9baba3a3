#pragma once
// The SplitBlob (family 0x13): a jelly that wobbles after each landing and jumps,
// now and then at a near player. Only explosions hurt it; a large blob dies at the
// first, and a dying large or medium blob splits into two blobs of the next size,
// spawned through the spawner into its own slot.
#include <cstdint>

#include "fernel2/gfx/actsys.h"

// Modes and states.
enum : int32_t { BLOB_ACTIVE = 0, BLOB_HOLDING = 2, BLOB_DYING = 4, BLOB_SCRIPT = 9 };
enum : int32_t { BLOB_RESTING = 0, BLOB_AIRBORNE = 1 };

// Words of its own: the wobble angle (the dying frame count in mode 4), the rest's
// countdown and full length, the hit timer, its side of the player.
constexpr int BLOB_WOBBLE = 132, BLOB_REST = 133, BLOB_REST_LENGTH = 134, BLOB_HIT_TIMER = 79, BLOB_SIDE = 74;

// The spawn operations of the three sizes (the argument is not used).
ActRecord* ENMblobLargeSpawn(const Fixed16* pos, int argument);
ActRecord* ENMblobMediumSpawn(const Fixed16* pos, int argument);
ActRecord* ENMblobSmallSpawn(const Fixed16* pos, int argument);

void ENMblobLargeExec(ActRecord* a);
void ENMblobMediumExec(ActRecord* a);
void ENMblobSmallExec(ActRecord* a);

// Damage handlers: the large size dies at any explosion, the others weigh defence.
void ENMblobLargeHit(ActRecord* a);
void ENMblobHit(ActRecord* a);
