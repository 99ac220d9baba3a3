#pragma once
// The outermost layer of Fernel2: the program's entry with the single-instance rule,
// the environment (current folder, save folders, language), the main window and its
// procedure, the keyboard hook that keeps the system keys from the game, the one-shot
// timer that wakes the loop, and the message loop that runs the frames the pacing
// decides on.
#include <cstdint>
#include <string>
#include <vector>

#include "fernel2/gfx/gm.h"
#include "platform/window.h"

// 1 from the end of start-up to shutdown (the palette messages act only then).
extern uint32_t gmStarted;
// 1 until the game's resources were released once.
extern uint32_t gmResourcesHeld;
extern uintptr_t gmHook;
extern uint32_t gmTimerId;
extern uint32_t gmTimerPeriod;
extern char gmExePath[GM_PATH];
extern char gmExeFolder[GM_PATH];
extern uint32_t gmLanguage;
extern char gmDroppedFile[GM_PATH];
// How often the resources were released this run (once in every ending).
extern uint32_t gmReleaseCount;

// The program: 0 when start-up is refused or fails, else the quit message's code.
int GMwinMain(void* instance, void* prevInstance, const char* cmdLine, int show);
int GMinitEnvironment();
bool GMcreateWindow(void* instance, int show);
plat::LResult GMwndProc(plat::Hwnd w, uint32_t message, plat::WParam wParam, plat::LParam lParam);
plat::LResult GMkeyboardHook(int code, plat::WParam vk, plat::LParam lParam);
void GMtimerProc(uint32_t id, uint32_t msg, uintptr_t user, uintptr_t, uintptr_t);
// The timer period from the device's range: its minimum raised to 17 ms, capped at
// its maximum.
uint32_t GMtimerPeriodFor(uint32_t periodMin, uint32_t periodMax);

// The program's own options for scripted runs, taken out of the command line before
// the platform reads it: --start-mode N sets up mode N instead of the title,
// --load-slot N is the save a continue loads (gmLoadChoice), --trace FILE writes the
// actor lines after every logic pass, numbered.
struct GmRunOptions {
  int64_t startMode = -1;
  int64_t loadSlot = -1;
  std::string trace;
};
extern GmRunOptions gmRunOptions;
// Takes the options out of args (the words after the program's name); false with a
// message for a malformed one.
bool GMtakeRunOptions(std::vector<std::string>& args, std::string* error);
// What --state-out writes when the run ends: the variables and flags, the globals of
// the frame and the scenes, the scroll and the live actors (fernel2/field/gmstate.h).
std::string GMstateText();
