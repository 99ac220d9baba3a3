#pragma once
// The block wheel: a map gimmick of one room that a field script creates (field
// command 71, through the field's view of the enemies in fernel2/field/enm.h). A hub,
// not drawn, holds the turning state that the script steers through its words; 8 solid
// blocks ride one fixed closed loop in the world, carry the player and now and then
// release an item or a live bomb with a puff of smoke.
#include <cstdint>

#include "fernel2/gfx/actsys.h"

// The hub's words.
constexpr int WHEEL_BLOCKS = 15;     // 15-22: the 8 blocks in ring order, 0 once removed
constexpr int WHEEL_SPEED = 74;      // in 1/256 phase units a frame
constexpr int WHEEL_DIRECTION = 75;  // bit 0: toward negative speed
constexpr int WHEEL_CLASS = 76;      // 0 stop, 1 slow, 2 fast
constexpr int WHEEL_CREATOR = 93;    // the actor that created the wheel
constexpr int WHEEL_PHASE = 100;     // the angle, 0x10000 a turn
constexpr int WHEEL_REMOVE = 131;    // non-zero: the blocks go
constexpr int WHEEL_CREATOR_PERCENT = 92;  // the creator's word the release chance reads
// A block's words.
constexpr int WHEEL_HUB = 63, WHEEL_RING = 76, WHEEL_DROP = 77, WHEEL_LOOP = 108, WHEEL_MOVED = 111;

// A block wheel: its hub in list 3, not drawn, with its 8 blocks; the caller links it
// and gives it pc and slot. Null when the pool lacks the 9 records (nothing is left
// made).
ActRecord* ENMblockWheel();
void ENMblockWheelExec(ActRecord* hub);
// One block for the hub (null on a full pool); its ring index is the caller's.
ActRecord* ENMwheelBlock(ActRecord* hub);
void ENMwheelBlockExec(ActRecord* block);
// The point of the loop at angle a, in whole pixels.
void ENMwheelLoopPoint(uint32_t a, int32_t out[3]);
