#pragma once
// The script tables the corps commands run when the game switches between field and
// battle: the battle's (set by battle command 24), the common battle sub-image's, and
// the loaded map set's field script table, which no map loader fills: it reads as none.
#include <cstdint>

#include "engine/act.h"

namespace kyr::tac {

// The battle's field script table (battle command 24) and the common battle
// sub-image's entry table: script addresses, 0 for none.
extern uint32_t btlFieldScripts;
extern uint32_t btlSubImage;

// The loaded map set's field script table (a script address), 0 for none.
extern uint32_t dunFieldScripts;
uint32_t DUNfieldScripts();

}  // namespace kyr::tac
