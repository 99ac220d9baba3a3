#pragma once
// The field command that places a bomb (72): a bomb of item 0x802 that carries its own
// record, linked both ways with the running script actor.
#include "fernel2/gfx/actsys.h"

void CMDspawnBomb(ActRecord* a);  // 72
