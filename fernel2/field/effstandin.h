#pragma once
// The glint of flag items (until the effect actors land): none is made (null); the
// caller sets chr, position and velocity on the actor it gets.
#include "fernel2/gfx/actsys.h"

ActRecord* EFFglint(ActRecord* at);
