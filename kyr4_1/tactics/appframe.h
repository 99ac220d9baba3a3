#pragma once
// The game's start-up (start-up state 2), the fixed-step frame clock of the running
// state with its reset, one tick of logic frames and one drawn frame, the pad records
// of every logic frame and the shutdown the main window's destruction runs.
#include <cstdint>

#include "kyr4_1/tactics/apptab.h"

namespace kyr::tac {

struct AppClock {
  int32_t period;       // milliseconds a logic frame, at least 1
  uint32_t lastTick;    // clockMs() of the last tick that ran
  int32_t lateness[8];  // ring of how late each tick came
  int32_t position;
  int32_t running;      // frames run only while set
  int32_t tickSign;     // negated by every tick that ran (the corps' next-tick wait)
};
extern AppClock appClock;
// Called by every tick that runs frames, with their number, once the lateness history
// is updated and before they run (a scripted run's trace).
extern void (*appTickHook)(int frames);

struct PadState {
  uint16_t raw, repeat, pressed, held;
  // Consecutive held frames of 0x2, 0x1, 0x4, 0x8 and of the group 0x100|0x200|0x400.
  uint8_t count[5];
};
extern PadState appPads[2];

// The options block: 80 bytes of the script space (saved with the game), the first
// block of the tactical records' region.
constexpr uint32_t kOptionsSize = 80;
extern uint32_t appOptions;

int APPinit();
// Maps the tactical records (zeroed) and gives the options block its starting values.
void APPstartOptions();
// Takes the nine table addresses from the entry table of the data image (bank 2) and
// its member table; 0 when the image holds fewer than 17 entries.
int APPtakeTables(uint32_t entries);
void APPtick();
void APPresetClock();
void APPrunFrames(int n);
void APPterm();
void APPreadPads();
void APPpadRepeat(PadState& pad);

// When the next tick is due (for the message loop's wait).
uint32_t APPnextTickTime();
// Back to the state before start-up (a test's fresh run).
void APPframeReset();

}  // namespace kyr::tac
