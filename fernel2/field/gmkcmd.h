#pragma once
// The spawn commands of the hazards, traps and wind objects in the field command table.
#include "fernel2/gfx/gsqexec.h"

// Puts the spawn commands of these objects into the field command table (128 entries).
void GMKinstallCommands(GsqExecHandler* table);
