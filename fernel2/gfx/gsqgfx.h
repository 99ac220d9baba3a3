#pragma once
// Instruction group 0x11 of the 2D game's scripts, the graphics instructions: images
// loaded into numbered surfaces from "cnx" or its language folder with their
// character layouts, surfaces created, filled and released, colour keys, the palette
// and its fades, actors moved along circles and toward a centre, point and overlap
// tests of actors, alpha slots, draw areas and the start of an actor's sub-thread.
#include <cstdint>

#include "platform/display.h"

constexpr int GSQ_GFX = 0x11;
constexpr int GFX_FADE_ENTRIES = 236;  // palette entries 10-245

// The palette fade: the step (-1 while none runs), its length in frames, its colour
// (an index of the fade colours), the entries saved at its start and those being set.
extern int32_t gfxFadeStep;
extern int32_t gfxFadeLength;
extern int32_t gfxFadeColor;
extern plat::PaletteEntry gfxFadeSaved[GFX_FADE_ENTRIES];
extern plat::PaletteEntry gfxFadeWork[GFX_FADE_ENTRIES];

// Installs the group's handlers into the dispatcher (GSQinstallFernelGroups does).
void GSQinstallGraphics();
// No fade running, the layouts the instructions copied dropped (a new run, a test).
void GSQgfxReset();
