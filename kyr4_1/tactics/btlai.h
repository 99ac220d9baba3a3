#pragma once
// The automatic choice of an action: every candidate (the ten skill slots, the 32
// consumable items, flight and the normal attack) is tried on a copy of the battle
// and scored by how much it eases the party's trouble, with the combatant's choice
// weights and the squad's orders.
#include <cstdint>

#include "kyr4_1/tactics/btl.h"

namespace kyr::tac {

constexpr int BTL_CANDIDATES = 44;  // 0-9 skill slots, 10-41 items 1-32, 42 flight, 43 attack

struct BtlChoice {
  int64_t score[BTL_CANDIDATES];
  uint8_t target[BTL_CANDIDATES];
  int chosen;
};
extern BtlChoice btlChoice;  // the scores of the last automatic choice

// A combatant's damage estimate: its best damaging skill's expected damage.
int64_t BTLdamageEstimate(int slot);
// The party's trouble in the battle as the snapshot shows it; lower is better for the party.
int64_t BTLevaluate();
// Chooses the actor's action and target; the candidate taken.
int BTLautoChoose(int actor);

}  // namespace kyr::tac
