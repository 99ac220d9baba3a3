#pragma once
// System and flow instructions, group 0x10: jumps, calls, loops, switches, waits,
// spawning, task slots, list operations, pads and mouse, saves, flags, banks,
// message windows, event scripts and frame waits.
//
// The handlers of sub-ops 1, 4, 11, 16, 33-41, 44-48, 52-57, 59 and 60 are shared
// with the 2D game: GSQsysShared runs them on a record of either build, with the
// fields and stores that a GsqSysBuild names.
#include <cstdint>

#include "engine/act.h"
#include "engine/gsq.h"

constexpr int GSQ_SYS_SUBOPS = 69;

// Task slots of the scripts (sub-op 14, gsqTaskSlots): with each task's address the
// life of the record it was stored from is kept, so that a slot whose task is gone
// (or whose record holds another task by now) acts on nothing.
// The live task stored in slot i, else null.
ActTask* GSQslotTask(int i);
void GSQsetSlotTask(int i, uint32_t taskAddr);

// The pad reading of sub-op 9 (the pad words themselves: gsqPadPressed and the rest).
extern uint32_t gsqPadPrevious, gsqPadLast;
extern int32_t gsqRepeatDelay, gsqRepeatPhase;
// The quit request the 3D game's frame loop reads.
extern uint32_t gsqQuit;
// The game's language (a Windows primary language id) whose folder sub-op 49 loads
// from; the 3D game's start-up sets the one it resolved. Until then, the user's.
constexpr uint32_t GSQ_LANGUAGE_USER = 0xFFFFFFFF;
extern uint32_t gsqLanguage;

// Pads, repeat counters, task slots, quit and language back to their start.
void GSQsysReset();

// What the shared handlers need of a build.
struct GsqSysBuild {
  uint32_t offIp, offResult, offParent, offChild;
  int32_t offLinked;      // 2D: the linked actor, whose record takes the joystick state
  int32_t offExt;         // 3D: the extension memory, which takes it
  bool signedMouseX;      // 2D: both halves of result are signed
  uint32_t* yield;
  uint32_t* quit;
};
extern const GsqSysBuild GSQ_SYS_KYR;
// The 2D game's build with its own yield flag and quit request (its flags are those
// GSQtestFlag serves in the 2D build).
GsqSysBuild GSQsysBuildFernel(uint32_t* yield, uint32_t* quit);

// Runs the shared handler of the instruction at the record's ip; 0 (nothing done)
// when its sub-op is not one of the shared ones.
int GSQsysShared(const GsqSysBuild& build, void* record);

// The group 0x10 handler of the 3D game's interpreter, and its registration.
void GSQ_system(ActTask* task);
void GSQsysInstall();
