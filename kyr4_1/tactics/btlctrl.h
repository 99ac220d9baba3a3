#pragma once
// The battle control group 0x1E: one handler through which the battle scripts run the
// battle loop (start, gauge and status ticks, execution and display, queue
// housekeeping and battle events). Sub-op in byte 1, flag byte in byte 2, operand
// words after the instruction word. A sub-op without a meaning steps over 4 bytes.
#include "engine/act.h"

namespace kyr::tac {

constexpr int GSQ_BTLCTRL_GROUP = 0x1E;
void GSQ_BTLCTRL(ActTask* task);
void BTLinstallControl();

}  // namespace kyr::tac
