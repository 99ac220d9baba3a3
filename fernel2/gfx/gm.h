#pragma once
// Globals of the 2D game's frame and settings: the field game's frame and options set
// them, and the runtime below it (sound, screen, script control, utilities) reads them.
#include <cstddef>
#include <cstdint>

#include "platform/window.h"

// HP-gauge drawing type 0/1 ("TYPE1"/"TYPE2" of the options): at 1 the gauge's fills
// of screen and video surfaces go through work surface 11.
extern uint32_t gmGaugeType;
// Switch of the debug prints; nothing in the game turns it on.
extern uint32_t gmDebugDisplay;
// The quit request (the quit fade's end, a script's quit instruction): the next drawn
// field frame ends the program.
extern uint32_t gmQuitNow;
// Draw-skip limit: the most logic-only frames in a row the frame loop may run to
// keep up (5 at set-up; a script sets it).
extern uint32_t gmSkipLimit;
// 1 while the current frame only runs logic (drawing skipped by the frame pacing).
extern uint32_t gmLogicOnly;
// Music and sound-effect switches and volumes 0-127 (the options change them).
extern uint32_t gmBgmOn;
extern uint32_t gmSeOn;
extern int32_t gmBgmVolume;
extern int32_t gmSeVolume;

// The top-level modes of gmMode.
enum : uint32_t {
  GM_MODE_FIELD = 0,
  GM_MODE_OPENING = 7,
  GM_MODE_ENDING = 8,
  GM_MODE_BACK_TO_TITLE = 9,
  GM_MODE_TITLE = 10,
  GM_MODE_NEW_GAME = 11,
  GM_MODE_CONTINUE = 12,
  GM_MODE_RESTART = 13,
  GM_MODE_QUIT = 99,
  GM_MODE_FROZEN = 100,  // no mode function: nothing runs
};

// The top-level mode (GM_MODE_...; any value a script sets) and whether its set-up
// has finished (the back-to-title key acts only then).
extern uint32_t gmMode;
extern uint32_t gmModeReady;
// Set once the quit mode was entered, so that it is entered only once.
extern uint32_t gmQuitLatch;
// While set, up to three more logic passes run per frame (the player's code sets it
// during events).
extern uint32_t gmFastForward;
// Screen-effects level (0 low).
extern uint32_t gmEffectsLevel;
// The contents of "dat\version.dat".
extern char gmVersion[64];
// Frame pacing: speed option 0-4 (frame period 16-32 ms) and "2INT" (twice the
// period, the logic twice a frame).
extern uint32_t gmSpeedOption;
extern uint32_t gmTwoInt;

// The program's instance, its main window, and whether the window is active and not
// minimised (drives input acquisition).
extern void* gmInstance;
extern plat::Hwnd gmWindow;
extern uint32_t gmActive;

constexpr size_t GM_PATH = 260;
// The save folder (empty: the game saves nothing) and the previous episode's (empty
// when none is known).
extern char gmSaveFolder[GM_PATH];
extern char gmPrevSaveFolder[GM_PATH];

// The save the load lists chose: 0-15 a save slot, 16 + n the previous episode's
// cleared save n (the continue set-up loads it).
extern uint32_t gmLoadChoice;
// The mode the opening and the ending switch to when they end (a script sets it).
extern uint32_t gmNextMode;
// 1 when save slot 0, 1 or 2 holds a valid save (the title's menu starts on "load").
extern uint32_t gmHasSave;
// The player's blend-effects switch, kept while the title forces it on.
extern uint32_t gmSavedBlend;
