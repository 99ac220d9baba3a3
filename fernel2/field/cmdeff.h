#pragma once
// The field commands that show effects: the effect kinds of command 48, the banner
// picture (49), balloons (52) and the timer display of command 63.
#include <cstdint>

#include "fernel2/gfx/actsys.h"

// Command 48's kind w[2], repeated w[3] times, for the kinds that make effect actors (0,
// 1, 3, 4, 5, 7, 8, 9, 12, 13, 14 and 99); false for any other kind (nothing done). The
// command's handler calls it for the kinds it has no case of.
bool CMDeffectKind(ActRecord* a, const uint8_t* w);
// Command 63's sub-operation 17 (the timer display, linked); false for other sub-ops.
// Neither moves pc.
bool CMDtimerDisplayOp(ActRecord* a, const uint8_t* w);

// Handlers of the command table.
void CMDbanner(ActRecord* a);  // 49
void CMDemote(ActRecord* a);   // 52
