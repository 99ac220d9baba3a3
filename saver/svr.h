#pragma once
// The screen saver's window: its procedure and frame (a 32 ms timer runs the task
// records, then everything is drawn through a screen-sized back buffer), the sprite
// blits and the palette. The saver's task records, random numbers, settings and
// surfaces are svrtask.h.
#include <cstdint>

#include "menu/tsk.h"
#include "platform/gdi.h"
#include "platform/window.h"
#include "saver/svrtask.h"

// String 1: the saver's description in the system's list of savers.
extern const char* const kSvrDescription;

// How many records SVRdraw drew in its last frame.
extern uint32_t svrDrawn;

plat::LResult ScreenSaverProc(plat::Hwnd window, uint32_t message, plat::WParam wParam, plat::LParam lParam);
bool RegisterDialogClasses(void* instance);
void SVRdraw(plat::Hwnd window);

// The library's default handling of what the saver hands on (the host's).
extern plat::LResult (*svrDefProc)(plat::Hwnd, uint32_t, plat::WParam, plat::LParam);
