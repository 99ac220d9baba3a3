#pragma once
// Traps and fixtures of the field that scripts place and switch: element traps that
// hurt on contact, gates raised and lowered, flickering flames with their smoke, vents
// that puff, and pillars; with the field commands that make them.
#include <cstdint>

#include "fernel2/gfx/actsys.h"

// Byte offsets of their own words.
enum : int {
  GMK_ELEMENT = 304,  // a trap's element (0-3), a flame's animation kind, a pillar's kind
  GMK_VENT_ON = 524,  // a vent's on switch (1 puffs)
  GMK_FRAMES = 528,   // frame counter of flames and vents
  GMK_VISIBLE = 664,  // a flame's visible switch
  GMK_RAISED = 668,   // a gate's raised switch
};

// Exec callbacks.
void GMKelementTrap(ActRecord* a);
void GMKgate(ActRecord* a);
void GMKflame(ActRecord* a);
void GMKvent(ActRecord* a);
void GMKpillar(ActRecord* a);

// The field commands.
void CMDspawnFlame(ActRecord* a);        // 57
void CMDspawnGate(ActRecord* a);         // 58
void CMDspawnPillar(ActRecord* a);       // 59
void CMDspawnElementTrap(ActRecord* a);  // 68
void CMDspawnVent(ActRecord* a);         // 70
