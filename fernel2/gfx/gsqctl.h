#pragma once
// Control and system instructions of the 2D game, group 0x10 (sub-ops 0-64): jumps,
// calls and loops by label of a data slot (a call saves the slot with the return
// address, so a script may call into another file), waits, spawning script and
// message actors, loading script files, the script pad words, actor words and slots.
// Sub-ops 1, 4, 11, 16, 33-41, 44-48, 52-57 and 59 run the engine's shared handlers
// on the 2D record (engine/gsqsys.h).
#include <cstdint>

#include "fernel2/gfx/actsys.h"

constexpr int GSQ_CTL_SUBOPS = 65;
constexpr int GSQ_CALL_DEPTH = 8;

void GSQ_control(ActRecord* a);
