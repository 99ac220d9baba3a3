#pragma once
// State of the field commands that other parts of the game reset or read.
#include <cstdint>

#include "fernel2/gfx/actsys.h"
#include "fernel2/field/mapspr.h"

// ---- the field commands (script group 0x20) -----------------------------------------
// Commands 0-127 by number (their names, sizes and operands are the assembler's,
// tools/writers/sqasm.h); numbers without a command are the shared no-op, 4 bytes.
constexpr int CMD_COUNT = 128;

// The field's camera actor (the field set-ups make it with PLYcreateCamera); null when
// there is none.
extern ActRecord* cmdCamera;

// Installs group 0x20 into the dispatcher, after GSQinstallFernelGroups.
void CMDinstall();
