#pragma once
// The 2D game's script interpreter: GSQexec runs an actor's script as its exec
// callback, dispatching each instruction word by its group byte through one table
// that the instruction modules fill (see gsqgroups.h); GSQstep runs the two threads
// of an actor with its own behaviour; the 201 global expression registers; the
// operand kinds by which instructions read and write actor words, game variables,
// flags, input and random numbers; starting script actors.
//
// Targets are labels of the actor's data slot (gsqslot.h). Bad words never crash or
// spin: a group without a handler, a sub-op past its table, an operand out of range or
// a handler that keeps leaving pc where it was give one diagnostic line, the word is
// stepped over and the actor's turn ends (GSQexecFault). The faults the game itself
// reports ("Calculation error", "Division by 0") end the program (GSQfatal).
#include <cstdint>

#include "fernel2/gfx/actsys.h"

constexpr int GSQ_REGS = 201;
extern int32_t GsqRegs[GSQ_REGS];
// The 2D game's own yield flag: cleared on entry to GSQexec, set by the instruction
// that ends the actor's turn.
extern uint32_t gsq2dYield;

// The script pad words, the pad reading they were taken against and the mouse
// position of scripts: the words between the game variables and the flags, not saved.
extern uint32_t& scrPadPressed;
extern uint32_t& scrPadHeld;
extern uint32_t& scrPadPrevious;
extern int32_t& scrMouseX;
extern int32_t& scrMouseY;

using GsqExecHandler = void (*)(ActRecord* a);
// table[k] handles sub-op k of the group (count entries; null entries are unknown);
// a single handler takes every sub-op (the expression groups, by group byte).
void GSQexecSetGroup(int group, const GsqExecHandler* table, int count);
void GSQexecSetGroupHandler(int group, GsqExecHandler handler);
void GSQexecClearGroups();

void GSQexec(ActRecord* a);
// Runs the main thread when pc is set, then the sub-thread with its pc and loop words
// swapped in; stops when a run deleted the actor.
void GSQstep(ActRecord* a);
// A script actor in run list `list` at label `label` of the slot (null when the pool
// is full), with the draw words every script actor starts with.
ActRecord* GSQcreateTask(int slot, uint32_t label, int list);
// The start every script actor gets (GSQcreateTask and the spawn instruction).
void GSQinitScriptActor(ActRecord* a, int slot, uint32_t label);

// Words 0-180 of a record are the scripts'; they may write all but the list links 1-3,
// which belong to the pool (a script value there would break the lists).
constexpr int32_t GSQ_LAST_WORD = 180;
inline bool GSQwordWritable(int32_t n) { return n >= 0 && n <= GSQ_LAST_WORD && (n < 1 || n > 3); }

int32_t GSQgetOperand(ActRecord* a, uint32_t kind, int32_t value);
void GSQsetOperand(ActRecord* a, uint32_t kind, int32_t index, int32_t value);
int32_t GSQgetInput(uint32_t kind);

// Registers, pad words and yield back to 0 (a new run, a test).
void GSQexecReset();

// ---- for handlers ------------------------------------------------------------------
// The size bytes of the instruction at pc, or null after GSQexecFault when they are
// not wholly inside the script space.
const uint8_t* GSQexecInstr(ActRecord* a, uint32_t size);
// One diagnostic line, pc past size bytes, end of the turn.
void GSQexecFault(ActRecord* a, const char* what, uint32_t size = 4);
// The game's own fatal script errors: a box with the text, then exit code 1.
[[noreturn]] void GSQfatal(const char* text);
// Label i of the actor's slot; 0 (with a diagnostic) when it has none.
uint32_t GSQlabel(const ActRecord* a, int slot, uint32_t i);
