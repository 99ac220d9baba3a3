#pragma once
// The field commands that place the script-driven props: blocks of the four kinds,
// chests, floor and cell switches, solid areas and characters. Each leaves the new
// object as the running actor's linked actor, running its script from the given label
// of the running actor's data slot; a full pool leaves linked as it was.
#include "fernel2/gfx/actsys.h"

void CMDspawnBlock(ActRecord* a);        // 32
void CMDspawnFloorSwitch(ActRecord* a);  // 33
void CMDspawnChest(ActRecord* a);        // 34
void CMDspawnCellSwitch(ActRecord* a);   // 36
void CMDspawnNpc(ActRecord* a);          // 39
void CMDspawnSolidArea(ActRecord* a);    // 44
void CMDspawnStackBlock(ActRecord* a);   // 54
void CMDspawnSlideBlock(ActRecord* a);   // 60
void CMDspawnSpringBlock(ActRecord* a);  // 69
