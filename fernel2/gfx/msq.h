#pragma once
// Message windows: a message runner is an actor whose exec callback is MSQexec and
// whose text pointer (byte 320) and text slot (byte 324) name text with '@' markup
// in a data slot. For now the runner is a placeholder that holds its text and prints
// nothing; the scripts' message instructions build against this interface.
#include <cstdint>

#include "fernel2/gfx/actsys.h"

constexpr uint32_t MSQ_ACTOR = 0x01000000;  // flags of a message actor

// Switches of the scripts (instructions 0x10/50 and 0x10/51).
extern uint32_t msqInstant;
extern uint32_t msqKeySpeedUp;

// A message actor in run list `list` with its text at label `label` of the slot; null
// when the pool is full.
ActRecord* MSQcreate(int list, int slot, uint32_t label);
void MSQexec(ActRecord* a);
