#pragma once
// The player character.
#include "fernel2/gfx/actsys.h"

// The player: the first actor of list 2 whose kind less its top 4 bits is 0x10100;
// null when there is none.
ActRecord* PLYfind();
