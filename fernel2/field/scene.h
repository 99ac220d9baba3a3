#pragma once
// The set-ups of the top-level modes that build scenes: opening (7), ending (8),
// title (10), new game (11), continue (12) and restart (13). Each takes and returns
// the logic-only flag, clears gmModeReady on entry, builds its scene, switches to
// mode 0 and sets gmModeReady when done. For now they build nothing, so the field
// frame runs with empty lists.
int GMopening(int logicOnly);
int ENDinit(int logicOnly);
int GMtitle(int logicOnly);
int GMnewGame(int logicOnly);
int GMcontinue(int logicOnly);
int GMrestart(int logicOnly);
