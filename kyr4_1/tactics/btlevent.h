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
  uint8_t unused228[2];  // 228 (the combatant slot is in the task's own slot bytes, +62 and +63)
  uint8_t flags;         // 230 combatant flags (amount), banner flags (banner)
  uint8_t digits;        // 231 damage number: 1-4
  int32_t value;         // 232 amount (amount, damage number), mark (state mark)
  int16_t width;         // 236 damage number: digits * 15 / 2
  int16_t offsetY;       // 238 damage number: minus half the display task's height
  int32_t dest[3];       // 240 destination (from the caller to each target)
  uint32_t color;        // 252 damage number: 0x00FF00 healed, else 0xFFFFFF
  // What the battle script commands that start effect and move tasks give them.
  uint16_t timing[2];    // 256 effect: the delay byte plus the step's (item's) two timings
  uint16_t event;        // 260 effect: event id (bit 15 set by kind 3)
  uint8_t step;          // 262 effect: the step number
  uint8_t targetMode;    // 263 effect: the target mode
  uint8_t target;        // 264 effect: the target
  uint8_t moveKind;      // 265 move: sub-op - 48
  int16_t facings[2];    // 266 move: MTHatan2(-x, -lateral) and MTHatan2(-lateral, -height) of the step
  uint16_t frames;       // 270 move: frames of the move (at least 1)
  int32_t perFrame[3];   // 272 move: (destination - start) / frames, x, lateral, height (16.16);
                         //     the destination is dest, a follow-up's start is at +124
  // Read from the task that places or moves itself (its script sets them).
  int16_t offsets[3];    // 284 x, lateral, height added beside a combatant (stage units)
  uint8_t pad290[2];     // 290
};
static_assert(sizeof(BtlEffect) == 68);
BtlEffect* BTLeffectOf(ActTask* task);

// The script of entry k of the common sub-image (an event id, or 2 the effect task,
// 3 the move task, 4 the follow-up move task), 0 when it lies outside the sub-image.
uint32_t BTLsubEntry(int k);
// A standalone effect task of list 9 at script, its owner, cel pair, position and slot
// bytes those of caller; null when the pool is full.
ActTask* BTLnewEffectTask(ActTask* caller, uint32_t script);

// The combatant slot a task stands for: the slot of its combatant display task, the
// actor of an action display, else its own slot byte (+62); 255 for none.
int BTLtaskSlot(ActTask* task);

extern int btlCurrentEvent;
void BTLspawnEvent(ActTask* caller, int id);

}  // namespace kyr::tac
