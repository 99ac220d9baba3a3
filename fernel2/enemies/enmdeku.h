#pragma once
// The jumping Deku (family 0x10, variant 0x00): a solid guardian 224 px tall that
// sleeps until its core is struck, then jumps at the player, big jump and volley of
// three bombs, small jumps and rests in turn, landing with a shake. Blows on the body
// only strike sparks; its core takes taps from the north, flinches, opens at the
// second and takes 5-10 a counted blow. Its kill starts the collapse.
#include <cstdint>

#include "fernel2/gfx/actsys.h"

// Body modes and the states of mode 0.
enum : int32_t { DKU_ACTIVE = 0, DKU_FLINCHING = 1, DKU_OPENED = 2, DKU_COLLAPSING = 3, DKU_ASLEEP = 4, DKU_STOPPED = 6 };
enum : int32_t { DKU_IDLE, DKU_CROUCH, DKU_JUMP, DKU_LANDED, DKU_BIG_CROUCH, DKU_BIG_JUMP, DKU_BIG_LANDED, DKU_THROW };
// Core modes.
enum : int32_t { DKU_CLOSED = 0, DKU_CORE_FLINCH = 1, DKU_CORE_OPEN = 2, DKU_CLOSING = 3, DKU_CORE_DEAD = 4 };
// Bomb states.
enum : int32_t { DKU_FLYING, DKU_RESTING, DKU_BURNING };

// Words of the body: small jumps left, the state timer; of the core: the frames it
// marked a sleeping body, its taps; of a bomb: its fuse, extra rest and launch delay.
constexpr int DKU_SMALL_JUMPS = 75, DKU_TIMER = 76, DKU_MARKS = 133, DKU_TAPS = 134;
constexpr int DKU_FUSE = 76, DKU_REST = 133, DKU_DELAY = 134;

ActRecord* ENMdekuSpawn(const Fixed16* pos, int argument);
void ENMdekuExec(ActRecord* body);
ActRecord* ENMdekuCore(ActRecord* body);
void ENMdekuCoreExec(ActRecord* core);
void ENMdekuCoreHit(ActRecord* core);
// A bomb at position 0 with its defaults; null on a full pool.
ActRecord* ENMdekuBomb();
void ENMdekuBombExec(ActRecord* bomb);
