#pragma once
// What the corps commands call of code that comes later: the scene's rotation copy, the
// battle's script tables and the map set's field script table.
// Until that code stands, these simple bodies do as little as is safe: there is no
// field script table.
#include <cstdint>

#include "engine/act.h"

namespace kyr::tac {

// The task's three 16-bit angles as radians into its display part's rotation.
void SCNsetRotation(ActTask* task);
// The battle's field script table (battle command 24) and the common battle
// sub-image's entry table: script addresses, 0 for none.
extern uint32_t btlFieldScripts;
extern uint32_t btlSubImage;

// The loaded map set's field script table (a script address), 0 for none.
extern uint32_t dunFieldScripts;
uint32_t DUNfieldScripts();

}  // namespace kyr::tac
