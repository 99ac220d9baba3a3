#include "fernel2/field/standin.h"

#include "fernel2/field/gm.h"
#include "fernel2/field/gmframe.h"
#include "fernel2/field/ply.h"

void GMgameOver() { gmMode = GM_MODE_TITLE; }
