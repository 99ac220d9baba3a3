#pragma once
// The 3D game's own settings: DWORD values in subkeys of its key under the current
// user ("GraphicBoardOption", "Config"), through one cached open key.
#include <cstdint>

#include "platform/registry.h"

// Opens (or creates) the game key, or its subkey when given; 0 when both fail.
plat::HKey CFGopenKey(const char* subkey);
int CFGsetValue(const char* subkey, const char* name, uint32_t value);
// Leaves out unchanged on failure.
int CFGgetValue(const char* subkey, const char* name, uint32_t* out);
// Bit 0 or 1 of mode closes the cached key.
void CFGclose(int mode);
