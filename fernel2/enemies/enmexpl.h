#pragma once
// The explosion: a white flash, a shake, its sound, four sparks, a seven-cel fireball
// and, on its second frame, one blow to everything in its box (ENMexplosion, declared
// in fernel2/field/enm.h).
#include "fernel2/field/enm.h"

void ENMexplosionExec(ActRecord* e);
