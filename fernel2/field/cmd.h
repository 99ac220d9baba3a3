#pragma once
// State of the field commands that other parts of the game reset or read.
#include <cstdint>

#include "fernel2/gfx/actsys.h"
#include "fernel2/field/mapspr.h"

// ---- the field commands (script group 0x20) -----------------------------------------
// Commands 0-127 by number: the name scripts and the assembler know, the size of the
// instruction (the largest where the operation picks it, see CMDsize) and its operand
// fields as the assembler reads them (B byte, H u16, L u16 label, W u32; the digit is
// the byte offset). Entries without a name are the shared no-op, 4 bytes.
constexpr int CMD_COUNT = 128;
struct CmdInfo {
  const char* name;
  uint8_t size;
  const char* fields;
};
extern const CmdInfo cmdTable[CMD_COUNT];
// The size of the field command whose first 8 bytes are at w.
uint32_t CMDsize(const uint8_t* w);

// The field's camera actor (the field set-ups make it with PLYcreateCamera); null when
// there is none.
extern ActRecord* cmdCamera;

// Installs group 0x20 into the dispatcher, after GSQinstallFernelGroups.
void CMDinstall();
