#pragma once
// Stand-ins for pieces of the 2D game that are being built elsewhere, so the program
// runs from start to end meanwhile. Each goes when its own module lands.
#include <cstdint>

// The message module's start with the game's tables and eight fonts (until the
// message windows land): nothing to start.
int MSQinitGame();

// The settings file (until the save files land): the defaults stay.
void SAVloadSystem();
