#pragma once
// Stand-in for the player's functions the field set-ups call, until the player
// module has them: the sheet load and exec and damage callbacks that do nothing.
#include "fernel2/gfx/actsys.h"

void PLYloadSheet();
void PLYexec(ActRecord* player);
void PLYonHit(ActRecord* player);
