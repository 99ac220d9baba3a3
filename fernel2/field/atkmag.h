#pragma once
// The player's attack spells: the flame bolt that bursts on the first actor or wall it
// meets, the ice spray of fast particles and the thunder beam that crosses the screen
// in one frame. The caller sets the owner (parent) and the spell's record (ATKsetRecord)
// and, for the bolt and the spray, the start delay, the lock, the state and the place.
#include "fernel2/gfx/actsys.h"

ActRecord* ATKflameBolt(int facing);
ActRecord* ATKiceSpray(int facing);
ActRecord* ATKthunderBeam(int facing);
// One particle of the spray.
ActRecord* ATKiceParticle(int facing);

void ATKflameBoltExec(ActRecord* a);
void ATKboltTrailExec(ActRecord* a);
void ATKiceSprayExec(ActRecord* a);
void ATKiceParticleExec(ActRecord* a);
void ATKthunderBeamExec(ActRecord* a);
void ATKbeamSegmentExec(ActRecord* a);
