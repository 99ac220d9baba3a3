#pragma once
// The disc menu's shared state: what the frame, the pages, the launcher, the installer
// with its progress window and the movie player read and set of one another (the
// window, the folders, the frame clock, the mouse and its edges, the movie's
// rectangle), below all of them.
#include <cstdint>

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
extern MnuState mnuState;
MnuState& MNUstate();
// The movie rectangle of the player.
constexpr int kMnuMovieX = 176, kMnuMovieY = 81, kMnuMovieW = 288, kMnuMovieH = 216;
