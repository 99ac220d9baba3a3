#pragma once
// The explosion: a white flash, a shake, its sound, four sparks, a seven-cel fireball
// and, on its second frame, one blow to everything in its box. The field makes it
// through its view of the enemies (fernel2/field/enm.h), where ENM_EXPLOSION_QUIET is.
#include "fernel2/field/enm.h"

// An explosion in list 4 at pos; null only on a full pool.
ActRecord* ENMexplosion(const Fixed16* pos);
void ENMexplosionExec(ActRecord* e);
