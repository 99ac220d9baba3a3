#pragma once
// Field commands of the screen and the run: screen effects (shakes, fades,
// explosions), the screen wipe, pauses for frames, tile animations, the freeze groups
// and the top-level mode.
#include "fernel2/gfx/actsys.h"

// The one screen-wipe actor the commands keep (null none).
extern ActRecord* cmdWipe;
// Deletes the kept wipe actor when it lives and keeps a new one, word 131 at 2.
ActRecord* CMDreplaceWipe();

void CMDeffect(ActRecord* a);         // 48
void CMDnewWipe(ActRecord* a);        // 96
void CMDpauseFrames(ActRecord* a);    // 97
void CMDwipeControl(ActRecord* a);    // 100
void CMDtileAnimation(ActRecord* a);  // 101
void CMDfreezeGroups(ActRecord* a);   // 104
void CMDthawGroups(ActRecord* a);     // 105
void CMDsetMode(ActRecord* a);        // 111

// The exec of the pause timer: keeps actPaused set while its frames last.
void CMDpauseTimer(ActRecord* a);
