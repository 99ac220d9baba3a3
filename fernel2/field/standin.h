#pragma once
// Stand-ins for pieces of the 2D game that are being built elsewhere, so the program
// runs from start to end meanwhile. Each goes when its own module lands.
#include <cstdint>

// Blend tables (until the blend module lands): the blend-effects switch, whether the
// blitters work on mapped pixels, and the alpha cache worker's poll, run once a
// frame and at shutdown.
extern uint32_t bltEnabled;
extern uint32_t bltMapped;
void BLTpoll();

// The tunnel effect's surfaces and map (until the tunnel effect lands): none made.
void SCRtunnelInitLarge();
void SCRtunnelInitSmall();

// The settings file (until the save files land): the defaults stay.
void SAVloadSystem();
