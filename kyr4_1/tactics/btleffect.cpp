/*
 * Maps an effect id to a small function that changes the target's amount, flags, state code and
 * sometimes its states or HP. The functions share a few building blocks: one marks a target
 * healed, one tries to inflict a state and one cures, and the templates bind these to a code or
 * bit mask. The actor's amount doubles as the working value that the damage and heal routines fill
 * before it is copied to the target. BTLeffect looks the function up in a table built on its first
 * call.
 */
#include "kyr4_1/tactics/btleffect.h"

#include "engine/mth.h"
#include "kyr4_1/tactics/btl.h"

namespace kyr::tac {

namespace {

using Effect = void (*)(Combatant* a, Combatant* t);

uint16_t limited(int64_t v) { return uint16_t(v < 0 ? 0 : v > BTL_AMOUNT_LIMIT ? BTL_AMOUNT_LIMIT : v); }

// The target is marked healed with nothing to show yet.
void clean(Combatant* a, Combatant* t) {
  t->flags = uint8_t((t->flags & ~0x20) | 0x08);
  a->amount = 0;
  t->amount = 0;
}

// BTLhitRoll returns nonzero for a miss, so the amount zeroed first is what both sides keep then.
// The critical roll comes before the damage.
void standardAttack(Combatant* a, Combatant* t) {
  a->amount = 0;
  if (!BTLhitRoll(a, t)) {
    BTLcriticalRoll(a, t);
    BTLdamage(a, t);
  }
  t->amount = a->amount;
}

// Adds a quarter of the amount plus two random draws over that quarter: 100 gives 125 plus two
// draws of MTHrand(25). 9000 gives at least 11250 and is cut to 9999. A total below 3 loses its
// critical mark 0x10.
void criticalBonus(Combatant* a, Combatant* t) {
  if (!(a->flags & 0x10)) return;
  uint16_t q = uint16_t(a->amount / 4);
  int64_t v = int64_t(a->amount) + q;
  v += MTHrand(q);
  v += MTHrand(q);
  if (v < 3) a->flags &= uint8_t(~0x10);
  a->amount = limited(v);
  t->amount = a->amount;
}

// Ability bit 0x100 stops the heal after the marking, so the target shows as healed by 0.
void heal(Combatant* a, Combatant* t) {
  clean(a, t);
  if (a->abilityBits & 0x100) return;
  BTLhealPower(a, t);
  t->amount = a->amount;
}

void removal(Combatant* a, Combatant* t) {
  t->flags &= uint8_t(~0x20);
  a->amount = 0;
  t->amount = 0;
  t->flags |= 0x04;
}

// Takes the step's percentage of btlDamageTotal, so 50 percent of 300 gives 150. The 64-bit
// product cannot overflow before the clamp, and an actor without a current step yields 0.
void drain(Combatant* a, Combatant* t) {
  SkillStep* st = BTLcurrentStep(a);
  t->amount = limited(int64_t(st ? st->drain : 0) * btlDamageTotal / 100);
  t->flags |= 0x08;
}

void instantDeath(Combatant* a, Combatant* t) {
  t->flags &= uint8_t(~0x20);
  a->amount = 0;
  t->amount = 0;
  if (t->typeA & 0x20) {
    t->hp = 0;
    t->flags |= 0x40;
  } else {
    t->flags |= 0x20;
  }
  t->amount = a->amount;
}

// A target already missed never reaches BTLstateChance, but a charm between unsuitable types does,
// because lands is tested last. Each failure leaves state code 0.
void inflict(Combatant* a, Combatant* t, int code, bool lands) {
  if ((t->flags & 0x20) || !BTLstateChance(a, t) || !lands) {
    t->stateCode = 0;
    return;
  }
  t->stateCode = int16_t(code);
  BTLapplyState(t);
}
template <int Code>
void inflictState(Combatant* a, Combatant* t) {
  inflict(a, t, Code, true);
}
// The charm lands only between the two opposite kinds of type byte B.
void charm(Combatant* a, Combatant* t) {
  bool opposite = ((a->typeB & 0x10) && (t->typeB & 0x20)) || ((a->typeB & 0x20) && (t->typeB & 0x10));
  inflict(a, t, 36, opposite);
}

// Cures of the bits (0x01, 0x02, 0x04, 0x08, 0x10 as entries 48-52 cure them).
void cure(Combatant* a, Combatant* t, uint16_t bits) {
  clean(a, t);
  t->stateCode = 255;
  if (a->abilityBits & 0x200) return;
  t->states = uint16_t(t->states & ~bits);
  // Flag 0x02 goes with states 0x02 and 0x04, so a cure of either clears it.
  if (bits & 0x06) t->flags &= uint8_t(~0x02);
}
template <uint16_t Bits, bool Heals>
void cureState(Combatant* a, Combatant* t) {
  cure(a, t, Bits);
  // The two ability bits act separately: 0x200 blocks the cure yet the heal still runs, and 0x100
  // does the reverse.
  if (Heals) heal(a, t);
}

template <int Code>
void cleanAndApply(Combatant* a, Combatant* t) {
  clean(a, t);
  t->stateCode = Code;
  BTLapplyState(t);
}
template <int Code>
void showCode(Combatant*, Combatant* t) {
  t->stateCode = Code;
  BTLapplyState(t);
}
void noState(Combatant*, Combatant* t) { t->stateCode = 255; }

void itemHeal(Combatant* a, Combatant* t) {
  clean(a, t);
  if (a->abilityBits & 0x100) return;
  ItemUseDef* d = a->item >= 1 && a->item <= 32 ? CRPitemUse(a->item) : nullptr;
  int64_t p = d ? d->power : 0;
  // Power 5 heals 500 plus a draw of MTHrand(125); power 200 starts at 20000 and is capped. A
  // missing definition counts as power 0.
  int64_t v = 100 * p;
  v += MTHrand(uint32_t(25 * p));
  t->amount = limited(v);
  t->flags |= 0x08;
}
template <uint16_t Bits>
void cureItem(Combatant* a, Combatant* t) {
  cure(a, t, Bits);
  itemHeal(a, t);
  // Replaces the 255 that cure left, so a curing item ends with code 0 where a curing skill keeps
  // 255.
  t->stateCode = 0;
}

struct Entry {
  int id;
  Effect fn;
};
const Entry kEntries[] = {
    {1, standardAttack},
    {2, criticalBonus},
    {3, heal},
    {4, removal},
    {5, drain},
    {8, instantDeath},
    {32, inflictState<32>},
    {33, inflictState<33>},
    {34, inflictState<34>},
    {35, inflictState<35>},
    {36, charm},
    {48, cureState<0x01, false>},
    {49, cureState<0x02, false>},
    {50, cureState<0x04, false>},
    {51, cureState<0x08, false>},
    {52, cureState<0x10, false>},
    {56, cureState<0x03, false>},
    {57, cureState<0x0C, false>},
    {58, cureState<0x1F, false>},
    {60, cureState<0x01, true>},
    {61, cureState<0x0B, true>},
    {62, cureState<0x1F, true>},
    {64, cleanAndApply<64>},
    {65, cleanAndApply<65>},
    {66, cleanAndApply<66>},
    {67, cleanAndApply<67>},
    {68, cleanAndApply<68>},
    {69, cleanAndApply<69>},
    {72, cleanAndApply<72>},
    {73, cleanAndApply<73>},
    {74, cleanAndApply<74>},
    {96, showCode<96>},
    {97, showCode<97>},
    {98, showCode<98>},
    {99, showCode<99>},
    {100, showCode<100>},
    {101, showCode<101>},
    {255, noState},
    {258, itemHeal},
    {259, itemHeal},
    {260, itemHeal},
    {261, itemHeal},
    {262, itemHeal},
    {263, itemHeal},
    {264, cureItem<0x01>},
    {267, cureItem<0x01>},
    {265, cureItem<0x0B>},
    {268, cureItem<0x0B>},
    {266, cureItem<0x1F>},
    {269, cureItem<0x1F>},
};

struct Table {
  Effect fn[BTL_EFFECTS] = {};
  Table() {
    // Ids are not range checked here, so a new entry must stay below BTL_EFFECTS. Ids without an
    // entry stay null, which BTLeffect ignores.
    for (const Entry& e : kEntries) fn[e.id] = e.fn;
  }
};

}  // namespace

void BTLeffect(int id, Combatant* a, Combatant* t) {
  static const Table table;
  if (id < 0 || id >= BTL_EFFECTS || !table.fn[id]) return;
  table.fn[id](a, t);
}

}  // namespace kyr::tac
