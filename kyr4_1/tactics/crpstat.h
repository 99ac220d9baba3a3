#pragma once
// The status display of corps sub-op 27: hit-point bars with names, levels and
// counters, either for the current squad's four members with their experience (the
// squad display, display mode 1) or for the ten combatants of a battle with the
// party's morale meter (the battle display, mode 2). Its sprites, roots and bars live
// on run list 11 (crpdisp.h); the bars are gauge records 16-49.
#include <cstdint>

#include "engine/act.h"

namespace kyr::tac {

enum : int { CRP_STYLE_NONE = 0, CRP_STYLE_SQUAD = 1, CRP_STYLE_BATTLE = 2 };

// The style the options block's display mode chooses.
int CRPstatusStyle();
// Builds the display of the current style after removing any previous one; a sprite
// or bar whose task cannot be created is left out.
void CRPbuildStatusDisplay();
// New targets for the bars after an action or change.
void CRPupdateStatusDisplay();
// True when every bar of records 16-49 that has a task is frozen or at its target on
// both channels.
bool CRPstatusSettled();

// The colour set of a bar of base colour c: empty and full colours in corner order.
void CRPbarColours(uint32_t c, uint32_t empty[4], uint32_t full[4]);

// Corps sub-op 27.
void CRP_statusDisplay(ActTask* task);

}  // namespace kyr::tac
