#pragma once
// The disc menu's frame: the program entry with its start-up checks, the machine
// type, the 640x480 window of class "TALVERO_MENU" and its procedure, the start of
// sound, graphics, input and tasks, the message loop that runs one frame at most
// every 16 ms (input edges, idle time, one task tick, the draw list, drawing and
// presenting) and the one shutdown.
#include <cstdint>
#include <string>

#include "menu/tsk.h"
#include "platform/window.h"

enum : uint8_t {
  MNU_EDGE_LHELD = 1,
  MNU_EDGE_LUP = 2,
  MNU_EDGE_LDOWN = 4,
  MNU_EDGE_RHELD = 8,
  MNU_EDGE_RUP = 0x10,
  MNU_EDGE_RDOWN = 0x20,
};
enum : int { MNU_MACHINE_UNKNOWN = 0, MNU_MACHINE_PC98 = 1, MNU_MACHINE_PCAT = 2 };

extern const char* const kMnuClass;  // "TALVERO_MENU"
extern const char* const kMnuTitle;  // "Gramport menu version 2.00"

struct MnuState {
  int platform;     // 1 Win32s, 2 Windows 95/98, 3 NT
  int machineType;  // MNU_MACHINE_*
  char menuFolder[260];
  char browserPath[256];
  plat::Hwnd window;
  uint32_t frameClock;
  uint32_t accumulator;
  uint32_t lastFrameTime;
  int running;
  int shutdownPending;
  int quitRequest;
  int activeApp;
  int paletteRefresh;
  uint8_t mouseButtons;
  int32_t mouseX, mouseY;
  uint8_t mouseEdges;
  uint32_t idleTime;
  uint32_t lastActivity;
  int32_t lastMouseX, lastMouseY;
  int moviePlaying;
  int bandCountdown;
  int clickBank;  // what loading the click sounds gave
  int songStarted;  // what starting song 0 gave
  int shutdowns;  // how often the shutdown ran (1 at most)
  uint32_t ticks; // task ticks run
};
MnuState& MNUstate();
// The movie rectangle of the player.
constexpr int kMnuMovieX = 176, kMnuMovieY = 81, kMnuMovieW = 288, kMnuMovieH = 216;

int MNUmain(void* instance, void* previous, const char* cmdLine, int show);
int MNUcreateWindow(void* instance);
plat::LResult MNUwndProc(plat::Hwnd w, uint32_t message, plat::WParam wParam, plat::LParam lParam);
void MNUdetectMachine();
int MNUstart();
void MNUshutdown();
int MNUframe();
void MNUbuildDrawList();
void MNUsortDrawList();
// The frame's draw list, null-terminated.
TaskRecord* const* MNUdrawList();
// One step of the loop when no message waits: a frame when a tick is due.
void MNUframeStep();
// The task state for a scripted run's --state-out: a line a list 0-19
// ("list N shown|hidden running|paused"), then a line a live record of lists 1-8 in
// list order ("rec LIST INDEX cell BANK:CELL flags HEX buttons HEX at X,Y"), then the
// movie player's state ("player STATE") and its movie ("movie PATH", "-" for none).
std::string MNUstateText();
// Back to the state before start-up (a new test).
void MNUreset();
