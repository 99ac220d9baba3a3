#pragma once
// The file instructions of the 3D game's scripts: group 0x17 (banks, the map item
// table, models and animations, textures and surfaces, display settings, whole-game
// save and load, archives, the newest save) and group 0x19 (far calls into other
// banks through one far target shared by all tasks).
#include <cstdint>

#include "engine/act.h"

// The far target (a script address, 0 at start).
extern uint32_t gsqFarTarget;

// Installs both groups into the interpreter's dispatch table.
void GSQfileInstall();

// The key by which the newest save is found: the stamp packed into 32 bits.
uint32_t GSQsaveKey(int year, int month, int day, int hour, int minute, int second);
