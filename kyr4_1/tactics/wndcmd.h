#pragma once
// The two instructions through which scripts build and run every menu: the window
// command (corps group sub-op 18), a small language of operation codes 0-130 over the
// window manager's records (allocate, define, stack, flags, calls, cursor nodes and
// their moves, mouse hit-tests, list records, state values and the game settings), and
// the panel command (sub-op 17), which draws a panel into its window or asks it what
// lies under the cursor.
//
// Operands name fields of the running task by byte offset (t16/t32) and of its
// extension record (x16: none when the extension is 0 or outside the script space,
// reads give 0 and writes do nothing). A window reference is a 32-bit task field: the
// window id in the high half, a cursor index or a list's lo id in the low half.
// A code outside the language takes the interpreter's bad-word path.
#include <cstdint>

#include "engine/act.h"

namespace kyr::tac {

constexpr int WND_CURSOR_LIST = 25;  // the run list of cursor tasks

// Corps group sub-ops 17 and 18.
void WND_panel(ActTask* task);
void WND_window(ActTask* task);

// The length of an operation of the window command, 0 for a code outside the language.
int WNDopLength(int code);

// The sound the settings switch, as functions so that a test can watch them.
struct WndSound {
  void (*enableBgm)(int on);
  int (*musicVolume)(uint32_t percent);
  int (*enableWave)(uint32_t on);
  int (*waveVolume)(uint32_t percent);
  uint32_t (*play)(uint32_t bank, uint32_t entry);
};
extern WndSound wndSound;  // the engine's sound functions unless a test replaced them
void WNDresetSound();

// The automatic walk's goal state and class back to 0 when a squad's tactics change:
// WNDclearWalkGoal unless a test watches the calls (null: nothing is reset).
void WNDclearWalkGoal();
extern void (*wndResetWalkGoal)();

// The settings of the setting windows: a meter's value (column 0-4) by state id, row
// and squad value; false for an id, row or squad that names none.
bool WNDreadSetting(int id, int row, int squad, int* value);
// Applies a chosen column (operation 128); false when nothing is changed.
bool WNDapplyChoice(int id, int row, int column, int squad);
// Applies the settings of a setting window as a whole (operation 129).
void WNDapplySettings(int id);

}  // namespace kyr::tac
