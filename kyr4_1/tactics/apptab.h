#pragma once
// The game's data tables, taken from the data image at start-up and read by the corps
// and the panels.
#include <cstdint>

namespace kyr::tac {

// The nine data tables of "seq_dat.cfs" (script addresses): entries 0-7 and 16.
extern uint32_t appTables[9];

}  // namespace kyr::tac
