#pragma once
// What the corps commands call of code that comes later: the scene's rotation copy and
// the posing of a model (scene and animation code), the battle's combatant slots, stage
// positions and script tables, the map set's field script table and the keyed store of
// the other corps commands. Until that code stands, these simple bodies do as little as
// is safe: a combatant slot holds its pool record while the record has a kind, nothing
// is posed, and there is no field script table.
#include <cstdint>

#include "engine/act.h"

namespace kyr::tac {

// The task's three 16-bit angles as radians into its display part's rotation.
void SCNsetRotation(ActTask* task);
// Poses model slot `model` with animation slot `anim` at `frame`; 0 when nothing was posed.
int ANMposeModel(int model, int anim, uint32_t frame);

// The script address of the combatant in battle slot 0-9, 0 when the slot is empty.
uint32_t BTLcombatantAddr(int slot);
// The task's 16.16 stage position (x, lateral, height at +124) as its 16.16 render
// position (+168): x = lateral / 48, y = height / 48, z = -x / 48.
void BTLstageToRender(ActTask* task);
// The battle's field script table (battle command 24) and the common battle
// sub-image's entry table: script addresses, 0 for none.
extern uint32_t btlFieldScripts;
extern uint32_t btlSubImage;

// The loaded map set's field script table (a script address), 0 for none.
extern uint32_t dunFieldScripts;
uint32_t DUNfieldScripts();

// Empties the keyed array store of the corps commands.
void CRPclearStore();

}  // namespace kyr::tac
