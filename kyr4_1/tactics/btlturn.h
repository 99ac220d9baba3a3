#pragma once
// The heart of a battle: its start with the first-strike roll, the turn gauge that
// picks the next actor, the per-tick status effects, the execution of the actor's
// action into the action queue, the tasks that play an action on screen, the battle
// camera director, the party's morale meter and the random-encounter roll.
//
// Battle globals live here; the records are the corps module's and the formulas the
// battle module's. Every random number is drawn with MTHrand in a fixed order.
#include <cstdint>

#include "engine/act.h"
#include "kyr4_1/tactics/btl.h"

namespace kyr::tac {

constexpr int BTL_DIRECTOR_SLOT = 4;      // script task slot of the camera director
constexpr int BTL_DISPLAY_SLOT = 32;      // + combatant slot: its display task
constexpr int BTL_DIRECTOR_LIST = 29;
constexpr int BTL_ACTION_LIST = 7;
constexpr int BTL_CAMERA_ROWS = 39;
constexpr int BTL_GAUGE_FULL = 3000;

// Battle camera presets: look-at x, y, z, three angles, distance.
struct BtlCameraRow {
  float x, y, z, a1, a2, a3, distance;
};
extern const BtlCameraRow btlCameraRows[BTL_CAMERA_ROWS];
// Stage positions of the slots (x, z) and the group rows 10-12.
extern const int16_t btlStagePositions[13][2];

extern uint8_t btlActor;      // the current actor slot
extern int btlTie;            // several combatants at the top of the gauge
extern int btlNoFirstStrike;
extern int btlEnemyCount;     // enemies the battle set up
extern int32_t btlLastEvent;  // last-event marker
extern int btlTurn;           // turns picked this battle (the trace's count)

// The director's fields in the task's bytes (+224 on), part of the script interface.
struct BtlDirector {
  uint8_t camera;      // 224
  uint8_t actor;       // 225 actor slot of the request
  uint8_t row;         // 226 preset row of request kind 131
  uint8_t pad227;      // 227
  int16_t state;       // 228
  int16_t saved;       // 230
  int16_t counter;     // 232
  int16_t request[4];  // 234 start delay, hold, move frames, return frames (negative: eased)
  int16_t work[4];     // 242
  float pose[7];       // 252 the pose to move to (request kind 129 sets it itself)
};
// The action display task's fields (+224 on).
struct BtlDisplay {
  uint8_t actor;   // 224
  uint8_t step;    // 225
  int16_t state;   // 226
  int16_t delay;   // 228 start delay
  int16_t counter; // 230
};
BtlDirector* BTLdirectorOf(ActTask* task);
BtlDisplay* BTLdisplayOf(ActTask* task);
ActTask* BTLdirector();  // the live director, else null

// Pure figures.
uint16_t BTLregenAmount(int r, int modifier, uint32_t maxHp);
uint16_t BTLpoisonAmount(uint32_t maxHp);
uint16_t BTLencounterThreshold(int base, int fieldFlags, int alertness);
int BTLnumberDigits(int value);

void BTLstart();
int BTLtickGauges();
int BTLterm();
int BTLtickStates();
int BTLexecuteAction();
void BTLstartDisplays();
int CRPmorale(int fallback);
void BTLmoraleTick();
// The encounter base value and counter of the exploration (set by its commands).
extern int btlEncounterBase;
extern uint32_t btlEncounterCount;
uint32_t BTLencounterRoll();

// The morale bar's colour for v.
uint32_t BTLmoraleColor(int v);

// Exec callbacks.
int BTLdirectorTask(ActTask* task);
int BTLdisplayTask(ActTask* task);

// Runs entry e (3 turn start, 4 hit reaction) of the slot's battle script image on its
// display task; nothing without a task or entry.
void BTLrunEntry(int slot, int entry);

}  // namespace kyr::tac
