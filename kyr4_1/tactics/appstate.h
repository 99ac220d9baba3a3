#pragma once
// The shell's state that the frame clock and the shutdown also read: the main window,
// the start-up state, the input switch and the display flags.
#include <cstdint>

#include "platform/dialog.h"
#include "platform/window.h"

namespace kyr::tac {

// Start-up states.
enum : int32_t { APP_LAUNCHER = 0, APP_APPLY = 1, APP_STARTUP = 2, APP_FIRST_PRESENT = 3, APP_RUNNING = 4 };

struct AppState {
  plat::Hwnd window;
  int32_t state;
  int32_t quit;         // set by WM_DESTROY: the loop ends
  int32_t inputActive;  // 1 while the window is active
  uint8_t capture;      // F8 works only when non-zero
  uintptr_t hook;
  uint32_t displayFlags;
  bool noSecondDisplay;  // the "s" switch (replaced by the Secondary setting)
  char programFolder[260];
  uint32_t language;
  plat::DlgBitmap picture;  // the launcher's picture (empty: none)
  bool palette;             // a palette was made for it
};
extern AppState app;

}  // namespace kyr::tac
