#pragma once
// The script interpreter of the 3D game: 4-byte instruction words run by GSQrun as
// the exec callback of script tasks, dispatched by the group byte through one table
// that the instruction modules fill; the synchronous call, the per-frame event
// scripts, loading images into overlay banks and starting the first script task; the
// script variables and flag bits (of both games).
//
// Instruction word: byte 0 group (0x00-0x0F expressions, 0x10 and up instruction
// groups), byte 1 sub-op (a mode byte for expressions), bytes 2-3 operands; further
// 32-bit words follow that only the handler knows. Every handler moves the task's
// ip past what it consumed (or jumps) and sets gsqYield when the turn is over.
//
// Bad words never crash or spin: an unknown group, a sub-op past its table or a
// missing entry, an ip outside the script space, or a handler that keeps leaving ip
// where it was without yielding each give one diagnostic line, the word is stepped
// over and the task's turn ends (GSQfault).
//
// Registering groups: GSQsetGroup (a table indexed by sub-op) or GSQsetGroupHandler
// (one handler for every sub-op). GSQinstallEngineGroups (gsqgroups.cpp, above this
// core) installs the groups of this
// library that stand here (expressions 0x00-0x0F, system and flow 0x10, files 0x17,
// task groups 0x18, far calls 0x19); the sound module (0x12) and the 3D game's own
// code (0x16, 0x1B-0x1F) register theirs the same way.
#include <cstdint>

#include "engine/act.h"
#include "platform/lebytes.h"

using GsqHandler = void (*)(ActTask* task);

// ---- state --------------------------------------------------------------------
extern uint32_t gsqYield;
constexpr int GSQ_VARS = 256;
constexpr int GSQ_FLAGS = 256;
extern int32_t gsqVars[GSQ_VARS];
extern uint32_t gsqFlags[GSQ_FLAGS / 32];

// Script globals shared by several instruction groups: the pad words and mouse
// position of scripts (written by the pad instruction of group 0x10, read by it and
// by the special sources of expression groups 0 and 1) and the 64 task slots (task
// addresses; group 0x10 fills them, the texture instructions read them).
extern uint32_t gsqPadPressed, gsqPadHeld, gsqPadRepeat;
extern int32_t gsqMouseX, gsqMouseY;
constexpr int GSQ_TASK_SLOTS = 64;
extern uint32_t gsqTaskSlots[GSQ_TASK_SLOTS];

// The 2D game's game-state block: GameVars (4096 variables, the 16 KB that is saved),
// eight words of the 2D game's own, then GameFlags (2048 bits).
struct GsqGameBlock {
  int32_t vars[4096];
  uint32_t words[8];
  uint32_t flags[64];
};
static_assert(sizeof(GsqGameBlock) == 16384 + 32 + 256);
extern GsqGameBlock gsqGame;

// Which stores GSQclearVars, GSQtestFlag, GSQsetFlag and the variable accessors use.
enum GsqBuild { GSQ_BUILD_KYR, GSQ_BUILD_FERNEL };
void GSQsetBuild(GsqBuild build);

// ---- dispatch -----------------------------------------------------------------
// table[k] handles sub-op k (null entries are unknown); count entries.
void GSQsetGroup(int group, const GsqHandler* table, int count);
void GSQsetGroupHandler(int group, GsqHandler handler);
void GSQclearGroup(int group);
void GSQinstallEngineGroups();

// Runs the task's script until an instruction yields; returns the yield flag (non-zero).
int GSQrun(ActTask* task);
// Runs code at address for task synchronously (see GSQrun), then restores its ip and
// clears gsqYield. Nested at most GSQ_MAX_NESTING deep; deeper calls run nothing, 0.
constexpr int GSQ_MAX_NESTING = 16;
int GSQcall(ActTask* task, uint32_t address);
// The event pass of one logic frame: every unpaused task with ACT_EVENT and an event
// script runs it with its event wait and loop counters swapped in.
void GSQrunEvents();

// ---- banks --------------------------------------------------------------------
// Loads the image at path into overlay bank bank through the staging bank; *entries
// (may be null) = the bank's entry table. 1, or 0 when the load failed (the bank
// keeps what it held).
int GSQloadBank(const char* path, uint32_t* entries, int bank);
// Address of the entry table of the image in the bank (its address + 16); 0 for a
// bank number outside the table.
uint32_t GSQbankEntries(int bank);
void GSQfreeBanks();
// Commits the banks, seeds the random generator, resets the task pool, loads path
// into bank and creates a task in list 0 at the image's entry; 0 when the load failed.
int GSQstart(const char* path, int bank, int entry);

// ---- variables and flags --------------------------------------------------------
void GSQclearVars();
int GSQtestFlag(uint32_t n);
void GSQsetFlag(uint32_t n, int value);
// Out of range: reads give 0, writes do nothing (with a diagnostic).
int32_t GSQgetVar(uint32_t n);
void GSQsetVar(uint32_t n, int32_t value);

// ---- for handlers ---------------------------------------------------------------
// The size bytes of the instruction at the task's ip, or null after GSQfault when
// they are not wholly inside the script space; handlers read its 16- and 32-bit fields
// with LEget16 and LEget32 (platform/lebytes.h, included here for them).
const uint8_t* GSQinstr(ActTask* task, uint32_t size);
// One diagnostic line, ip past the word, end of the turn.
void GSQfault(ActTask* task, const char* what);
