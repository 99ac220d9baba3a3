#pragma once
// The disc menu's frame: the program entry with its start-up checks, the machine
// type, the 640x480 window of class "TALVERO_MENU" and its procedure, the start of
// sound, graphics, input and tasks, the message loop that runs one frame at most
// every 16 ms (input edges, idle time, one task tick, the draw list, drawing and
// presenting) and the one shutdown.
#include <cstdint>
#include <string>

#include "menu/mnulist.h"
#include "menu/mnustate.h"
#include "platform/window.h"

int MNUmain(void* instance, void* previous, const char* cmdLine, int show);
int MNUcreateWindow(void* instance);
plat::LResult MNUwndProc(plat::Hwnd w, uint32_t message, plat::WParam wParam, plat::LParam lParam);
void MNUdetectMachine();
int MNUstart();
void MNUshutdown();
int MNUframe();
// One step of the loop when no message waits: a frame when a tick is due.
void MNUframeStep();
// The task state for a scripted run's --state-out: a line a list 0-19
// ("list N shown|hidden running|paused"), then a line a live record of lists 1-8 in
// list order ("rec LIST INDEX cell BANK:CELL flags HEX buttons HEX at X,Y"), then the
// movie player's state ("player STATE") and its movie ("movie PATH", "-" for none).
std::string MNUstateText();
// Back to the state before start-up (a new test).
void MNUreset();
