#pragma once
// The squad's recovery after a battle (battle script commands 26 and 27): a plan made
// on a working copy of the members' hit points, states and uses and of the squad's
// stock, healing with the cheapest skills and items first within a budget, and the
// commit that writes the copy back.
#include <cstdint>

#include "engine/act.h"

namespace kyr::tac {

constexpr int BTL_STOCK_ITEMS = 32;

struct BtlRecovery {
  int taken;  // the copy was taken from the squad (a commit without one does nothing)
  int squad;
  uint8_t ids[4];  // the member of each squad position, 0 none
  uint32_t hp[4];
  uint16_t states[4];
  uint8_t uses[4][10];
  uint16_t stock[BTL_STOCK_ITEMS];  // items 1-32: a planned use of any of them is kept
  int64_t budget;
};
extern BtlRecovery btlRecovery;

// Command 26 on the current squad: 1 when a recovery was planned (step 8), 0 when
// none is needed or possible (jump).
int BTLplanRecovery();
// Command 27.
void BTLcommitRecovery();
void BTLclearRecovery();

}  // namespace kyr::tac
