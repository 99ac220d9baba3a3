#pragma once
// Field commands of the item and system screens: the load and save lists of a save
// point with the waiter that hands their answer to the script, the choice list, and
// the storage, trade and repair grids run by a script of their own.
#include "fernel2/gfx/actsys.h"

void CMDsaveLoadMenu(ActRecord* a);  // 11
void CMDchoice(ActRecord* a);        // 21
void CMDshopWindow(ActRecord* a);    // 22

// The waiter between a list and the script actor that opened it.
void CMDmenuWaiter(ActRecord* w);
