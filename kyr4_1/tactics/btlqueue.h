#pragma once
// The action queue of a battle and its battle events. Actions are computed at once but
// shown over many frames: an action is registered provisionally while it is computed
// and committed once none of the combatants it involves is still busy showing an
// earlier one. Hold counters per slot say who is busy (64 for an actor, 1 per result
// for a target). Battle events are condition scripts run each turn; one of them may
// launch its event as a script task that suspends the battle flow until it ends.
//
// Faults are shown in boxes without owner, captioned "Error"; the operation then does
// nothing and returns 0, and the battle goes on.
#include <cstdint>

#include "engine/act.h"

namespace kyr::tac {

constexpr int BTL_QUEUE = 9;
constexpr int BTL_RESULTS = 18;       // stored per action; the area holds 20 records
constexpr int BTL_RESULT_AREA = 20;
constexpr int BTL_EVENTS = 16;
constexpr int BTL_EVENT_LIST = 16;    // the task list of launched events
constexpr uint8_t BTL_END_STEP = 255;

struct ActionInfo {
  uint8_t actor;
  uint8_t count;
  uint16_t action;  // 0xFFFF an item
  uint16_t item;
};

struct ActionResult {
  uint8_t step;  // 255 ends the list
  uint8_t target;
  uint8_t flags;
  uint8_t display08;
  uint8_t motion;
  uint8_t showCode;
  int16_t resultKind;
  int16_t result2;
  int16_t stateCode;
  int16_t amount;
  uint16_t states;
  uint32_t hp;
};

struct BattleEvent {
  uint32_t address;  // condition script, 0 a free record
  uint32_t task;     // running script task, 0 none
  uint32_t lock;
};

extern BattleEvent btlEvents[BTL_EVENTS];
extern uint32_t btlEventLock;
extern int btlSuspended;

// The battle trace: one line per event of the battle loop, off while null.
extern void (*btlTrace)(const char* line);
void BTLtracef(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

int BTLregisterAction(int actor, uint16_t action, uint16_t item);
int BTLaddResult(const ActionResult& r);
void BTLcancelAction();
int BTLcommitAction();
int BTLisBusy();
void BTLreleaseHolds(uint32_t mask, int amount);
const ActionInfo* BTLcommittedAction(int slot);
const ActionResult* BTLfirstResult(int slot, int step);
const ActionResult* BTLnextResult(const ActionResult* r);
int BTLnextQueued();
void BTLadvanceQueued();
void BTLdropShown();
void BTLresetQueue();
int BTLhasProvisional();
// The queue's state for the loop and its tests.
int BTLqueueLength();       // committed
int BTLqueueRead();         // read position
uint8_t BTLheld(int slot);  // committed hold counter
uint8_t BTLprovisionalHeld(int slot);
// The hold bits of an action's definition (a skill of the combatant in slot, or an item).
int BTLholdBits(int slot, uint16_t action, uint16_t item);

void BTLclearEvents();
void BTLdeleteEvents();
int BTLaddEvent(uint32_t address);
void BTLremoveEvent(uint32_t address, int deleteTask);
void BTLcheckEvents();
ActTask* BTLlaunchEvent(uint32_t address, uint32_t script, uint32_t lock);
void BTLsetSuspended(int value);
void BTLendEvent(ActTask* task);
int BTLeventRunning();

}  // namespace kyr::tac
