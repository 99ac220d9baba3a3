#pragma once
// The set-ups of the top-level modes that build scenes: opening (7), ending (8),
// title (10), new game (11), continue (12) and restart (13). Each takes and returns
// the logic-only flag, clears gmModeReady on entry, builds its scene, switches to
// mode 0 and sets gmModeReady when done.
//
// The three field set-ups build the field: its sheets, the camera, the player and
// the main script ("initload.sq" in data slot 2, started at its label 1), with the
// item and enemy tables in slots 3 and 4. A new game starts the game state afresh,
// a continue loads it from gmLoadChoice's save first, a restart keeps it.
//
// The directors of the opening, the title and the ending are in gmopen, gmtitle and
// end.
#include "fernel2/gfx/actsys.h"

// The screen of the opening, the ending and the title: gmModeReady cleared, the
// picture background and the screen present, a 640 x 480 ring, the view reset and the
// music stopped.
void GMsceneScreen();
// The actors of lists 0-6 and the script-actor table cleared, and mode 0.
void GMsceneClear();
// After a scene's sheets: the brightness reset, the blend set-up with colour cube n,
// and GMsceneClear.
void GMsceneStart(uint32_t cube);

int GMopening(int logicOnly);
int ENDinit(int logicOnly);
int GMtitle(int logicOnly);
int GMnewGame(int logicOnly);
// A save that cannot be loaded builds nothing and returns to the title (mode 10).
int GMcontinue(int logicOnly);
int GMrestart(int logicOnly);

// The kind of a new game's main script actor.
constexpr uint32_t GM_MAIN_SCRIPT_KIND = 0x11223344;
