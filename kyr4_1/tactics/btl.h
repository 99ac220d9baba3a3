#pragma once
// The numbers of a battle action: the ten combatant slots with their shown status,
// the modifiers an action brings, the target modes, the hit, critical, damage,
// healing and state formulas, and applying a step's outcome to a combatant.
//
// All random numbers come from MTHrand, drawn in a fixed order (a draw of 0 still
// advances the seed), so that a seeded battle repeats. Products are taken in 64 bits;
// a quotient whose divisor is 0 counts as 0.
#include <cstdint>

#include "kyr4_1/tactics/crp.h"

namespace kyr::tac {

constexpr int BTL_SLOTS = 10;  // 0-3 the party (0-1 front row), 4-9 the enemies (4-6 front row)
constexpr int BTL_NONE = 255;
constexpr int BTL_AMOUNT_LIMIT = 9999;
constexpr uint16_t BTL_ITEM_ACTION = 0xFFFF;

// The shown state of one slot: what the status display and the target rules read.
struct CombatantStatus {
  uint32_t hp;
  uint16_t states;
  uint8_t flags;  // 0x80 dead, 0x40 fallen, 0x20 missed, 0x10 critical, 0x08 healed, 0x04 gone, 0x02 unable
  uint8_t ratio;  // speed ratio: 89 at full health, towards 200 as hit points fall
};

struct BtlRewards {
  uint32_t exp, gold, levels, highest, count;
};

extern Combatant* btlCombatants[BTL_SLOTS];  // null: an empty slot
extern CombatantStatus btlStatus[BTL_SLOTS];
extern int btlSimulating;  // set while the automatic choice tries its candidates
extern BtlRewards btlRewards;
extern uint32_t btlDamageTotal;  // hit points lost in the current action
// Runs a target's hit script while a candidate is tried (the battle's script layer
// sets it; none by default).
extern void (*btlHitScript)(int slot);

// Empties the slots and clears the battle globals (a test's fresh battle).
void BTLclearSlots();
// The speed ratio of hit points h of maximum m.
int BTLratio(uint32_t h, uint32_t m);
void BTLrefreshStatus(int slot);
void BTLrefreshAllStatus();
// The slot holding c, -1 when c is in none.
int BTLslotOf(const Combatant* c);

// A combatant from a member record (108 bytes) or monster row (90 bytes): cleared,
// the record copied and its stats, attack bits, elements, slayer, pinch and ability
// words copied into the battle copy.
void BTLloadRecord(Combatant* c, const void* record, int bytes);

// ---- actions --------------------------------------------------------------------
// The definitions of a combatant's action (null for an item or an unknown skill).
SkillDef* BTLskillOf(const Combatant* c);
// The current step's definition, the last step when the step number is past the count.
SkillStep* BTLcurrentStep(const Combatant* c);
void BTLresetModifiers(Combatant* c);
void BTLapplyActionModifiers(Combatant* c);
// Sets the action (with item 0 for a skill) and applies its modifiers.
void BTLsetAction(Combatant* c, uint16_t action, uint16_t item = 0);
void BTLstepTargetMode(Combatant* c);

// ---- targets ---------------------------------------------------------------------
int BTLfirstTarget(int slot);
int BTLnextTarget(int slot, int previous);
int BTLisTargetValid(int actor, int target);
// Chooses the target of a mode that picks one member (or one column) into the
// combatant's target byte; other modes leave it.
void BTLchooseTarget(int actor);
// The weight of a candidate under an automatic target rule, -1 for a rule without weights.
int BTLruleWeight(int rule, int slot);

// The slots a target mode covers, drawing nothing: the own side as the actor's
// state 0x10 swaps it, a row mode's front row unless it is empty, the target byte
// for the modes that pick one member or column. The number of slots.
int BTLtargetSet(int slot, int mode, int* out);

// ---- formulas (A acts on T) --------------------------------------------------------
// The hit chance after its limits (no draw), and the roll: 1 when T is missed.
int BTLhitChance(Combatant* a, Combatant* t);
int BTLhitRoll(Combatant* a, Combatant* t);
// The threshold against MTHrand(10000), and the roll: 1 when A's blow is critical.
int64_t BTLcriticalThreshold(Combatant* a, Combatant* t);
int BTLcriticalRoll(Combatant* a, Combatant* t);
// g before the spread (negative: the blow heals), and the full damage into A's amount.
int64_t BTLdamageBase(Combatant* a, Combatant* t);
void BTLdamage(Combatant* a, Combatant* t);
int64_t BTLhealBase(Combatant* a);
void BTLhealPower(Combatant* a, Combatant* t);
// 1 when the step's state always lands; the chance against MTHrand(10000) in *chance.
int BTLstateAlways(Combatant* a, Combatant* t, int64_t* chance);
int BTLstateChance(Combatant* a, Combatant* t);
// Whether slayer bits match the target's type byte A (low byte) or B's bits 0-3 (high byte).
bool BTLslayerMatches(uint16_t slayer, const Combatant* t);
// g with the spread of three draws, limited to 9999.
uint16_t BTLspread(int64_t g);

// ---- application -----------------------------------------------------------------
void BTLheal(Combatant* c, uint32_t amount);
void BTLdamageCombatant(Combatant* c, uint32_t amount);
void BTLapplyState(Combatant* t);
// Combines the current step's modifiers and bits into the actor's (the step, null for an item).
SkillStep* BTLstepModifiers(Combatant* a);
void BTLapplyStep(Combatant* a, Combatant* t);
void BTLapplyAmount(Combatant* a, Combatant* t);

// The steps of the actor's set action on its targets as an execution applies them
// (target mode of each step, BTLapplyStep, BTLapplyAmount, the snapshot refreshed),
// the damage total counted; each result is reported. The number of results.
using BtlResultFn = void (*)(int step, int target, void* user);
int BTLperformAction(int actor, BtlResultFn result, void* user);

// One member's skill on another outside battle; the target's new hit points go into
// its member record. Member ids 1-33; others do nothing.
void BTLfieldAction(int user, int target, int skill);
// The same with the target's hit points taken as hp: its hit points afterwards (hp
// for ids outside 1-33); no record changes.
uint32_t BTLfieldActionAt(int user, int target, int skill, uint32_t hp);

// Whether member id 1-16 is down (corps status 0x02); other ids never are.
bool BTLmemberDown(int id);

}  // namespace kyr::tac
