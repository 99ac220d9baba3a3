#include "fernel2/field/standin.h"

#include "fernel2/field/gm.h"
#include "fernel2/field/gmframe.h"
#include "fernel2/field/ply.h"

// The damage and reward of the player and the hand items (until they land).
void PLYonHit(ActRecord*) {}
void PLYkillReward(ActRecord*) {}
void PLYattack(ActRecord*, int, int) {}
