#pragma once
// Expression instructions of the 2D game, groups 0x00-0x0F: load operands into the
// expression registers, combine registers and immediates with a binary operator, and
// store registers into actor words, game variables, flags or tables. The group byte
// chooses the layout (GSQ_calc handles all sixteen); byte 1 is the kind or operator,
// bytes 2-3 the register D.
#include <cstdint>

#include "fernel2/gfx/actsys.h"

// a (op k) b with signed 32-bit wrap-around (INT_MIN / -1 gives INT_MIN); operator 30
// reads the table word at a + 4 x b, 31 the address of label b of data slot a.
// Division by 0 and unknown operators end the program.
int32_t GSQcalc(uint32_t k, int32_t a, int32_t b);
void GSQ_calc(ActRecord* a);
