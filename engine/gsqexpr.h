#pragma once
// The expression instructions, groups 0x00-0x0F: assignment lists, condition lists,
// one operator at 8, 16, 32 bits or float, compare and branch, table lookups, and the
// functions of group 14 (random numbers, motion of the task's vectors, bit arrays in
// the variables, angle and fixed/float conversions); group 15 does nothing.
//
// Operands come from three storages by an 8-bit index: space 1 the variables, space 2
// the bytes of the running task's record, space 3 the bytes of its extension memory
// (space 0 is an immediate in the instruction). A fault of the arithmetic (division or
// modulo by zero, INT_MIN / -1) leaves the destination unchanged, logs a line (counted
// when it repeats) and ends the task's turn after the instruction.
#include <cstdint>

#include "engine/act.h"

// Installs the sixteen handlers into the interpreter's dispatch table.
void GSQexprInstall();

// The operators and comparisons, for the 2D game's build of the same groups.
// intOp returns 0 (result unset) on a division fault.
int GSQintOp(int op, uint32_t a, uint32_t b, uint32_t* result);
uint32_t GSQfloatOp(int op, uint32_t a, uint32_t b);
int GSQintCompare(int op, uint32_t a, uint32_t b);
int GSQfloatCompare(int op, uint32_t a, uint32_t b);
// Float to integer, truncated toward zero; 0x80000000 for NaN and values out of range.
int32_t GSQfloatToInt(float f);

void GSQ_exprAssign(ActTask* task);     // group 0
void GSQ_exprIf(ActTask* task);         // group 1
void GSQ_exprOp(ActTask* task);         // groups 2-5
void GSQ_exprCompare(ActTask* task);    // groups 6-9
void GSQ_exprTable(ActTask* task);      // groups 10-13
void GSQ_exprFunction(ActTask* task);   // group 14
void GSQ_exprNop(ActTask* task);        // group 15
