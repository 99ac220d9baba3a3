#pragma once
// Battle events: the numbered effect scripts of the common battle sub-image that show
// blows, spells, damage numbers, state marks and action banners. The event table says
// for each id how its effect tasks are spawned: where they stand, one or one per
// target, whether they join the caller's task group, and what values they receive.
#include <cstdint>

#include "engine/act.h"

namespace kyr::tac {

constexpr int BTL_EVENT_IDS = 545;
constexpr int BTL_EFFECT_LIST = 9;

enum BtlSpawnMode : uint8_t {
  BTL_SPAWN_NONE,
  BTL_SPAWN_CALLER,
  BTL_SPAWN_PLACE,
  BTL_SPAWN_TARGETS,
  BTL_SPAWN_GROUP,
  BTL_SPAWN_PATH,
  BTL_SPAWN_NUMBER,
  BTL_SPAWN_AMOUNT,
  BTL_SPAWN_MARK,
  BTL_SPAWN_BANNER,
};
const char* BTLspawnModeName(int mode);
// The mode of an event id, BTL_SPAWN_NONE outside 0-544.
int BTLspawnMode(int id);

// What an effect task receives, in its bytes: the interface of the effect scripts.
// Positions are 16.16 stage units like the task's own at +124.
struct BtlEffect {
  uint32_t owner;        // 224 the caller's address
  uint8_t slot[2];       // 228 the caller's combatant slot, in both
  uint8_t flags;         // 230 combatant flags (amount), banner flags (banner)
  uint8_t digits;        // 231 damage number: 1-4
  int32_t value;         // 232 amount (amount, damage number), mark (state mark)
  int16_t width;         // 236 damage number: digits * 15 / 2
  int16_t offsetY;       // 238 damage number: minus half the display task's height
  int32_t dest[3];       // 240 destination (from the caller to each target)
  uint32_t color;        // 252 damage number: 0x00FF00 healed, else 0xFFFFFF
  // What the battle script commands that start effects give them.
  uint16_t timing[2];    // 256
  uint16_t event;        // 260 event id
  uint8_t step;          // 262
  uint8_t targetMode;    // 263
  uint8_t target;        // 264
  uint8_t moveKind;      // 265
  int16_t facings[2];    // 266
  uint8_t pad270[2];     // 270
  int32_t perFrame;      // 272 per-frame step (16.16)
};
static_assert(sizeof(BtlEffect) == 52);
BtlEffect* BTLeffectOf(ActTask* task);

// The combatant slot a task stands for: the slot of its combatant display task, the
// actor of an action display, else its own slot byte (+228); 255 for none.
int BTLtaskSlot(ActTask* task);

extern int btlCurrentEvent;
void BTLspawnEvent(ActTask* caller, int id);

}  // namespace kyr::tac
