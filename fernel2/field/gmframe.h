#pragma once
// The 2D game's start-up and shutdown and the top of each frame: the global keys and
// the current top-level mode's function. Every mode but 0 is a one-shot set-up that
// builds a scene and switches to mode 0, the field frame, which runs the logic
// passes and draws.
#include <cstdint>

#include "fernel2/gfx/actsys.h"
#include "fernel2/gfx/dgl.h"
#include "fernel2/gfx/gm.h"

// The field objects' per-pass counter, cleared before each logic pass.
extern uint32_t gmObjPassCount;
// Called after every logic pass of the field frame when set (a scripted run's trace).
extern void (*gmPassHook)();
// The table of 16 draw areas the graphics library works with.
extern DglRect gmDrawAreas[16];

// The shared libraries take the 2D game's builds (before anything starts).
void GMselectBuilds();
// One drawn frame of the field: background, the world-to-screen pass, the sorted draw
// list and the present.
void GMdrawFrame();
// Starts sound, graphics, input, messages and the run's resources; false after its
// message box when graphics or input cannot start (what it started is released).
bool GMinit();
void GMsetupGlobals();
// Releases sound, scripts, input and graphics; once, whatever was started.
void GMshutdown();
int GMframe(int logicOnly);
int GMfieldFrame(int logicOnly);
int GMbackToTitle(int logicOnly);
int GMquit(int logicOnly);
void GMbackToTitleDirector(ActRecord* a);
void GMquitDirector(ActRecord* a);
