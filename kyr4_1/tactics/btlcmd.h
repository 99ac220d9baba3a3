#pragma once
// The battle script group 0x1D: the commands with which field scripts start battles
// and battle scripts test the battle's state and share out its rewards. Sub-op in
// byte 1; each command moves the task's instruction pointer itself.
#include <cstdint>

#include "engine/act.h"

namespace kyr::tac {

constexpr int GSQ_BATTLE_GROUP = 0x1D;
constexpr int BTL_COMMANDS = 64;
constexpr uint32_t BTL_EXP_LIMIT = 99999999;

// Encounter state of the field scripts.
extern uint32_t btlEntry;         // the common battle script
extern uint32_t btlPendingSetup;  // 0 none
extern uint32_t btlDefaultSetup;
extern uint8_t btlEncounterNeeded;
// The battle's booty (item id, count) drawn at the enemy set-up.
extern uint16_t btlBootyItem;
extern int btlBootyCount;
// The slots command 20 walks (no command fills them), and the work display register
// (the number of combatants after a set-up).
extern uint16_t btlListed[10];
extern uint16_t btlWork;

constexpr int BTL_IMAGES = 137;
// The battle image file of id (0 the common sub-image, 1-16 members, 17-136
// monsters), "" for another id.
const char* BTLimageName(int id);
// The weighted pick over 4-byte rows {u16 value, u8 extra, u8 weight} ended by weight 0:
// rows first..limit-1 (first < 0: 0; limit < 0: no limit), with a no-pick weight none.
// Script variables 19 and 20 = the chosen value and extra (both 0 for none); the value.
int CRPweightedPick(uint32_t table, int first, int limit, int none);

void GSQ_BATTLE(ActTask* task);
void BTLinstallCommands();
void BTLclearCommands();  // the encounter state back to none

// The battle's experience E for s survivors (command 17's factors 30, 16, 12, 10).
uint32_t BTLscaleExp(int s, uint32_t e);
// A member of level L's gain of E when the defeated enemies' highest level is H.
uint32_t BTLexpGain(int h, int l, uint32_t e);

// The battle outcome (options byte 72): 0 victory, 1 defeat, 2 fled.
int BTLoutcome();
void BTLsetOutcome(int o);

}  // namespace kyr::tac
