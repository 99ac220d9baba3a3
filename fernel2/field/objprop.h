#pragma once
// The field's other script-driven props: chests pushed a tile by their script with a
// lid that shows opened by a game flag, floor switches pressed by what stands on them,
// map-cell switches, invisible solid boxes and characters drawn from the map's sprite
// sets.
#include "fernel2/gfx/actsys.h"

constexpr ChrNo GMK_CHEST_CHR = 0x100200;  // closed; opened is + 2

void GMKchest(ActRecord* a);
void GMKfloorSwitch(ActRecord* a);
void GMKcellSwitch(ActRecord* a);
void GMKsolidArea(ActRecord* a);
void GMKnpc(ActRecord* a);
// One animation step of the character's entry of its sprite set's animation file
// (nothing when the set or the entry is missing).
void GMKnpcAnimate(ActRecord* a);
