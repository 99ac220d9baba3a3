#pragma once
// Stand-ins for pieces of the field that are being built elsewhere, so the player
// runs meanwhile. Each goes when its own module lands.
#include "fernel2/gfx/actsys.h"

