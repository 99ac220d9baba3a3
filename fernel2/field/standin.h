#pragma once
// Stand-ins for pieces of the 2D game that are being built elsewhere, so the program
// runs from start to end meanwhile. Each goes when its own module lands.
#include <cstdint>

// The settings file (until the save files land): the defaults stay.
void SAVloadSystem();
