/*
 * Works out what one battle action does to the combatants in the ten slots. An action is set
 * first, with its modifiers; BTLperformAction then takes it step by step, walks the step's
 * targets, lets BTLapplyStep put an outcome on each valid one and BTLapplyAmount turn it into hit
 * points and states. Target tests read the btlStatus snapshot, not the combatants, so a change
 * must be followed by BTLrefreshStatus before it counts. While btlSimulating is set, a blow's hit
 * chance scales its amount instead of being rolled, and fallen enemies bring no rewards.
 */
#include "kyr4_1/tactics/btl.h"

#include <cstring>
#include <initializer_list>

#include "engine/kyrtactics.h"
#include "engine/mth.h"
#include "kyr4_1/tactics/btleffect.h"
#include "platform/lebytes.h"

namespace kyr::tac {

Combatant* btlCombatants[BTL_SLOTS];
CombatantStatus btlStatus[BTL_SLOTS];
int btlSimulating;
BtlRewards btlRewards;
uint32_t btlDamageTotal;
void (*btlHitScript)(int slot);

namespace {

// The hit chance a simulated blow expects instead of its roll, in percent; every
// step starts from a sure hit, so an earlier candidate's chance never carries over.
int64_t gHitFactor = 100;

int64_t quot(int64_t a, int64_t b) { return b ? a / b : 0; }

int64_t limitAmount(int64_t v) { return v < 0 ? 0 : v > BTL_AMOUNT_LIMIT ? BTL_AMOUNT_LIMIT : v; }

// A combatant in a slot uses the ratio of its last refresh, so damage within a step does not shift
// its stats until BTLrefreshStatus runs. The temporaries of BTLfieldActionAt are in no slot and
// get theirs from their current hit points.
int ratioOf(const Combatant* c) {
  int s = BTLslotOf(c);
  return s >= 0 ? btlStatus[s].ratio : BTLratio(c->hp, c->maxHp);
}

bool isParty(const Combatant* c) {
  int s = BTLslotOf(c);
  return s >= 0 ? s < 4 : c->kind == 1;
}

// A battle stat with its action modifier, times the hit-point ratio when pinch selects it.
int64_t scaled(const Combatant* c, int stat, uint16_t pinch) {
  // Modifiers are percentages added to 100: a stat of 80 with modifier 25 gives 80 * 125 / 100 =
  // 100. A pinch stat of 100 then becomes 89 at full health and 124 at half.
  int64_t v = int64_t(c->battleStats[stat]) * (c->mods[stat] + 100) / 100;
  if (c->pinchBits & pinch) v = v * ratioOf(c) / 100;
  return v;
}

// Indexes into stats, battleStats and mods alike, so the order must match the record's layout.
enum { POWER, MAGIC, DEFENCE, RESISTANCE, ACCURACY, SPEED, EVASION, LUCK, REGEN };

// The morale value moves the party's blows up and the enemies' chances against the party.
void morale(const Combatant* a, const Combatant* t, int64_t& own, int64_t& other) {
  CorpsBlock* corps = CRPcorps();
  int64_t m = corps ? int16_t(corps->morale) : 0;
  if (isParty(a) && !isParty(t)) {
    // Morale 0 leaves 90 percent of the party's value, 100 leaves it unchanged and 150 gives 105
    // percent. Without a corps block morale counts as 0, so the cut to 90 percent applies then
    // too.
    own = own * (m / 10 + 90) / 100;
  } else if (!isParty(a) && isParty(t)) {
    if (m > 150) other = (145 - 3 * m / 10) * other / 100;
    else if (m <= 100) other = (110 - m / 10) * other / 100;
  }
}

uint16_t attackBitsOf(const Combatant* a) { return uint16_t(a->addedAttackBits | a->battleAttackBits); }

// The actor's power or magic as damage and healing read it.
int64_t strength(const Combatant* a, bool magical) {
  int64_t c = magical ? scaled(a, MAGIC, 0x02) : scaled(a, POWER, 0x01);
  // The two cuts do not add up: either bit of 0x18 halves the value, and 0x01 takes a quarter only
  // when neither is set.
  if (a->states & 0x18) c = c * 50 / 100;
  else if (a->states & 0x01) c = c * 75 / 100;
  return c;
}

// ---- target sets --------------------------------------------------------------
int rowEnd(int s) { return s < 2 ? 2 : s < 4 ? 4 : s < 7 ? 7 : 10; }
int sideFirst(bool party) { return party ? 0 : 4; }
int sideEnd(bool party) { return party ? 4 : 10; }
// A column pairs a front slot with the one behind it: slots 3 and 1 both give column 1 and 3,
// slots 5 and 8 both give column 5 and 8.
int columnFront(int s) { return s < 4 ? s % 2 : s < 7 ? s : s - 3; }
int columnBack(int s) { return columnFront(s) + (s < 4 ? 2 : 3); }

bool alive(int s) { return BTLisTargetValid(-1, s); }
bool anyAlive(int first, int end) {
  for (int s = first; s < end; s++)
    if (alive(s)) return true;
  return false;
}

// Whether the actor's own side is the party's, drawing the confusion swap.
bool ownIsParty(int actor) {
  bool party = actor < 4;
  uint16_t states = btlCombatants[actor]->states;
  // State 0x10 swaps the sides without a draw; 0x08 alone swaps them half the time. The short
  // circuit decides whether the seed advances, so the order of the tests is part of a battle's
  // repeatability.
  if ((states & 0x10) || ((states & 0x08) && MTHrand(2) == 0)) party = !party;
  return party;
}

int frontOrBack(bool party, bool back) {
  int front = sideFirst(party);
  return back || !anyAlive(front, party ? 2 : 7) ? (party ? 2 : 7) : front;
}

int modeOf(const Combatant* c) { return c->targetMode & 0x3F; }

// The automatic target rule of the action: the item's word, else the effect of the skill's last step.
int ruleOf(const Combatant* a) {
  if (a->action == BTL_ITEM_ACTION) {
    ItemUseDef* d = a->item >= 1 && a->item <= 32 ? CRPitemUse(a->item) : nullptr;
    return d ? int(d->rule) : 0;
  }
  SkillDef* d = BTLskillOf(a);
  if (!d || !d->steps) return 0;
  SkillStep* st = CRPskillStep(a->kind, a->action, d->steps - 1);
  return st ? int(st->effect) : 0;
}

}  // namespace

// The slots only point at combatants, so nothing is freed here. The status refresh comes last
// because it reads the emptied slots. btlHitScript keeps its value.
void BTLclearSlots() {
  for (int s = 0; s < BTL_SLOTS; s++) btlCombatants[s] = nullptr;
  btlSimulating = 0;
  btlRewards = BtlRewards{};
  btlDamageTotal = 0;
  gHitFactor = 100;
  BTLrefreshAllStatus();
}

int BTLratio(uint32_t h, uint32_t m) {
  // Worked for a maximum of 100: full health gives 80899 / 900 = 89, half gives 80649 / 650 = 124,
  // and none gives 80399 / 400 = 200.
  int64_t d = int64_t(h) * 5 + int64_t(m) * 4;
  if (!d) return 200;
  int64_t r = (int64_t(h) * 5 + int64_t(m) * 804 - 1) / d;
  return int(r > 255 ? 255 : r);
}

void BTLrefreshStatus(int slot) {
  if (slot < 0 || slot >= BTL_SLOTS) return;
  const Combatant* c = btlCombatants[slot];
  // An empty slot gets flag 0x80, which fails the target test like a dead combatant.
  btlStatus[slot] = c ? CombatantStatus{c->hp, c->states, c->flags, uint8_t(BTLratio(c->hp, c->maxHp))}
                      : CombatantStatus{0, 0, 0x80, 200};
}

void BTLrefreshAllStatus() {
  for (int s = 0; s < BTL_SLOTS; s++) BTLrefreshStatus(s);
}

int BTLslotOf(const Combatant* c) {
  for (int s = 0; s < BTL_SLOTS; s++)
    if (c && btlCombatants[s] == c) return s;
  // The null check in the loop matters: without it a null pointer would match the first empty
  // slot.
  return -1;
}

void BTLloadRecord(Combatant* c, const void* record, int bytes) {
  std::memset(c, 0, sizeof(Combatant));
  // The copy is capped at 108 bytes, and the clearing before it leaves the fields past a shorter
  // monster row at 0.
  std::memcpy(c, record, size_t(bytes < 0 ? 0 : bytes > 108 ? 108 : bytes));
  for (int i = 0; i < CRP_STATS; i++) c->battleStats[i] = c->stats[i];
  c->battleAttackBits = c->attackBits;
  std::memcpy(c->battleElements, c->elements, sizeof(c->elements));
  c->battleSlayerBits = c->slayerBits;
  c->battlePinchBits = c->pinchBits;
  c->battleAbilityBits = c->abilityBits;
}

// ---- actions --------------------------------------------------------------------
SkillDef* BTLskillOf(const Combatant* c) {
  if (!c || c->action == BTL_ITEM_ACTION) return nullptr;
  return CRPskill(c->kind, c->action);
}

SkillStep* BTLcurrentStep(const Combatant* c) {
  SkillDef* d = BTLskillOf(c);
  if (!d) return nullptr;
  int k = c->step;
  if (d->steps && k >= d->steps) k = d->steps - 1;
  return CRPskillStep(c->kind, c->action, k);
}

void BTLresetModifiers(Combatant* c) {
  for (int i = 0; i < CRP_STATS; i++) c->mods[i] = 0;
  std::memset(c->elementMods, 0, sizeof(c->elementMods));
  c->addedAttackBits = 0;
  c->addedSlayerBits = 0;
  for (int i = 0; i < 4; i++) c->persistent[i] = 0;
  c->persistentAttackBits = 0;
  c->persistentSlayerBits = 0;
}

namespace {
int16_t combined(int a, int b) {
  int v[2] = {a, b};
  return int16_t(CRPcombine(v, 2));
}
}  // namespace

// Combines with whatever mods already hold, so a caller that wants this action's modifiers alone
// calls BTLresetModifiers first, as BTLfieldActionAt does. Power, magic, accuracy and luck are
// left out because BTLstepModifiers sets them anew for each skill step. An unknown skill gets no
// steps, so performing it does nothing.
void BTLapplyActionModifiers(Combatant* c) {
  if (c->action == BTL_ITEM_ACTION) {
    c->stepCount = 1;
    return;
  }
  SkillDef* d = BTLskillOf(c);
  if (!d) {
    c->stepCount = 0;
    return;
  }
  c->mods[DEFENCE] = combined(c->mods[DEFENCE], d->defence);
  c->mods[SPEED] = combined(c->mods[SPEED], d->speed);
  c->mods[EVASION] = combined(c->mods[EVASION], d->evasion);
  c->mods[REGEN] = combined(c->mods[REGEN], d->regeneration);
  for (int e = 0; e < CRP_ELEMENTS; e++) c->elementMods[e] = int8_t(combined(c->elementMods[e], d->resistance[e]));
  c->stepCount = d->steps;
}

void BTLsetAction(Combatant* c, uint16_t action, uint16_t item) {
  c->action = action;
  c->item = item;
  BTLapplyActionModifiers(c);
}

// Must run after the step number changes, since the mode belongs to the step. A missing definition
// gives mode 0, for which BTLfirstTarget finds no target.
void BTLstepTargetMode(Combatant* c) {
  if (c->action == BTL_ITEM_ACTION) {
    ItemUseDef* d = c->item ? CRPitemUse(c->item) : nullptr;
    c->targetMode = d ? d->targetMode : 0;
    return;
  }
  SkillStep* st = BTLcurrentStep(c);
  c->targetMode = st ? st->targetMode : 0;
}

// ---- targets ---------------------------------------------------------------------
int BTLisTargetValid(int, int target) {
  // The mask 0xC4 joins dead, fallen and gone. The flags come from the snapshot, and the actor
  // argument plays no part.
  return target >= 0 && target < BTL_SLOTS && btlCombatants[target] && !(btlStatus[target].flags & 0xC4);
}

// May return a slot that is empty or fallen; the caller tests it with BTLisTargetValid and goes on
// with BTLnextTarget. Call it once per step, because the side and row modes can draw random
// numbers.
int BTLfirstTarget(int slot) {
  if (slot < 0 || slot >= BTL_SLOTS || !btlCombatants[slot]) return BTL_NONE;
  const Combatant* c = btlCombatants[slot];
  int target = c->target;
  switch (modeOf(c)) {
    case 1: return slot;
    case 6: return frontOrBack(!ownIsParty(slot), false);
    case 13: return sideFirst(ownIsParty(slot));
    case 14: return sideFirst(!ownIsParty(slot));
    case 15: return 0;
    case 34: case 49: case 50: return target < BTL_SLOTS ? target : BTL_NONE;
    case 42: case 57: return target < BTL_SLOTS ? columnFront(target) : BTL_NONE;
    case 53: case 54: {
      // Mode 53 takes the actor's own side and 54 the other. The side is settled before the row is
      // drawn, which fixes the order of the draws.
      bool party = ownIsParty(slot) == (modeOf(c) == 53);
      bool back = MTHrand(2) == 1;
      return frontOrBack(party, back);
    }
    default: return BTL_NONE;
  }
}

// Works from the previous slot alone, so a side swapped by confusion stays the same for the whole
// walk without another draw. In a row mode slot 4 leads to 5 and 6 and then ends, as rowEnd(6) is
// 7; in a column mode slot 5 leads to 8 and ends.
int BTLnextTarget(int slot, int previous) {
  if (slot < 0 || slot >= BTL_SLOTS || !btlCombatants[slot] || previous < 0 || previous >= BTL_SLOTS) return BTL_NONE;
  int next = previous + 1;
  switch (modeOf(btlCombatants[slot])) {
    case 6: case 53: case 54: return next < rowEnd(previous) ? next : BTL_NONE;
    case 13: case 14: return next < sideEnd(previous < 4) ? next : BTL_NONE;
    case 15: return next < BTL_SLOTS ? next : BTL_NONE;
    case 42: case 57: return previous == columnFront(previous) ? columnBack(previous) : BTL_NONE;
    default: return BTL_NONE;
  }
}

int BTLtargetSet(int slot, int mode, int* out) {
  if (slot < 0 || slot >= BTL_SLOTS || !btlCombatants[slot]) return 0;
  const Combatant* c = btlCombatants[slot];
  // State 0x08 is left out here because its swap would need a draw. The slots are listed whether
  // or not their combatants can be hit, so out must have room for all ten.
  bool own = (slot < 4) != bool(c->states & 0x10);
  int first = 0, end = 0, n = 0;
  switch (mode) {
    case 1: first = slot, end = slot + 1; break;
    case 6: case 54: first = frontOrBack(!own, false), end = rowEnd(first); break;
    case 53: first = frontOrBack(own, false), end = rowEnd(first); break;
    case 13: first = sideFirst(own), end = sideEnd(own); break;
    case 14: first = sideFirst(!own), end = sideEnd(!own); break;
    case 15: first = 0, end = BTL_SLOTS; break;
    case 34: case 49: case 50:
      if (c->target < BTL_SLOTS) first = c->target, end = first + 1;
      break;
    case 42: case 57:
      if (c->target < BTL_SLOTS) {
        out[n++] = columnFront(c->target);
        out[n++] = columnBack(c->target);
      }
      return n;
    default: break;
  }
  for (int s = first; s < end; s++) out[n++] = s;
  return n;
}

int BTLruleWeight(int rule, int slot) {
  const Combatant* c = btlCombatants[slot];
  const CombatantStatus& s = btlStatus[slot];
  // Missing hit points in percent: 50 left of 200 gives 75. Under rule 60 a candidate in that
  // condition with state 0x01 weighs 75 + 50 = 125.
  int64_t missing = c && c->maxHp && s.hp < c->maxHp ? (int64_t(c->maxHp) - s.hp) * 100 / c->maxHp : 0;
  auto st = [&](uint16_t bit, int w) { return (s.states & bit) ? w : 0; };
  int all = st(0x10, 50) + st(0x01, 50) + st(0x08, 30) + st(0x02, 30) + st(0x04, 10);
  switch (rule) {
    case 3: return int(missing);
    case 48: return st(0x01, 50);
    case 49: return st(0x02, 30);
    case 50: return st(0x04, 10);
    case 51: return st(0x08, 30);
    case 52: return st(0x10, 50);
    case 56: return st(0x01, 50) + st(0x02, 30);
    case 57: return st(0x08, 30) + st(0x04, 10);
    case 58: return all;
    case 60: return int(missing) + st(0x01, 50);
    case 61: return int(missing) + st(0x01, 50) + st(0x08, 30) + st(0x02, 30);
    case 62: return int(missing) + all;
    default: return -1;
  }
}

void BTLchooseTarget(int actor) {
  if (actor < 0 || actor >= BTL_SLOTS || !btlCombatants[actor]) return;
  Combatant* a = btlCombatants[actor];
  int mode = modeOf(a);
  if (mode != 34 && mode != 42 && mode != 49 && mode != 50 && mode != 57) return;
  bool own = ownIsParty(actor);
  bool party = mode == 49 || mode == 57 ? own : !own;
  bool columns = mode == 42 || mode == 57;
  int cand[BTL_SLOTS], n = 0;
  int first = sideFirst(party), end = sideEnd(party);
  // Mode 34 reaches the back row only when nobody in the front row is alive.
  if (mode == 34 && anyAlive(first, party ? 2 : 7)) end = party ? 2 : 7;
  for (int s = first; s < end; s++) {
    if (columns) {
      // A column is entered once, under its front slot, even when only the member behind is alive.
      if (s == columnFront(s) && (alive(s) || alive(columnBack(s)))) cand[n++] = s;
    } else if (alive(s)) {
      cand[n++] = s;
    }
  }
  a->target = BTL_NONE;
  if (!n) return;
  int rule = ruleOf(a);
  // Whether a rule has weights depends on the rule alone, so testing the first candidate is
  // enough.
  if (!columns && BTLruleWeight(rule, cand[0]) >= 0) {
    int64_t sum = 0;
    for (int i = 0; i < n; i++) sum += BTLruleWeight(rule, cand[i]);
    // Weighted draw: with weights 75, 0 and 25 a draw of 80 falls to 5, stays at 5, then drops
    // below 0 at the third, which is chosen. A candidate of weight 0 is never taken. When all
    // weigh 0 the draw still advances the seed and the target stays BTL_NONE.
    int64_t r = MTHrand(uint32_t(sum));
    for (int i = 0; i < n && sum; i++) {
      r -= BTLruleWeight(rule, cand[i]);
      if (r < 0) {
        a->target = uint8_t(cand[i]);
        break;
      }
    }
    return;
  }
  bool enemiesSide = actor >= 4 || !own;
  // Only an enemy, or a party member whose side was swapped, makes this draw. Below 33 it goes for
  // the fewest hit points, the first candidate winning a tie; otherwise the choice below is even.
  if (mode != 57 && enemiesSide && MTHrand(100) < 33) {
    int best = -1;
    uint32_t low = 0;
    for (int i = 0; i < n; i++) {
      // A column counts by its weakest living member.
      for (int s : {cand[i], columns ? columnBack(cand[i]) : cand[i]}) {
        if (!alive(s)) continue;
        if (best < 0 || btlStatus[s].hp < low) best = cand[i], low = btlStatus[s].hp;
      }
    }
    a->target = uint8_t(best);
    return;
  }
  a->target = uint8_t(cand[MTHrand(uint32_t(n))]);
}

// ---- formulas -------------------------------------------------------------------
int BTLhitChance(Combatant* a, Combatant* t) {
  int64_t hit = scaled(a, ACCURACY, 0x10);
  int64_t dodge = scaled(t, EVASION, 0x40);
  if (t->states & 0x06) dodge = dodge * 50 / 100;
  morale(a, t, hit, dodge);
  // Accuracy 100 against evasion 50 gives 20 - 10 + 75 = 85, before the type penalties.
  int64_t p = hit / 5 - dodge / 5 + 75;
  SkillStep* st = a->action == BTL_ITEM_ACTION ? nullptr : BTLcurrentStep(a);
  int rules = st ? (st->attackBits >> 8) & 0x60 : 0;
  uint16_t row = uint16_t(t->typeA | t->typeB << 8);
  // Type bit 0x4000 wants attack rule 0x20 and bit 0x8000 wants 0x40. Lacking the wanted rule
  // costs 25, or 50 if the blow has the opposite one, so 85 can drop to 35. A rule used on a
  // target with neither type bit costs 25.
  if (row & 0x4000) {
    if (!(rules & 0x20)) p -= (rules & 0x40) ? 50 : 25;
  } else if (row & 0x8000) {
    if (!(rules & 0x40)) p -= (rules & 0x20) ? 50 : 25;
  } else if (rules) {
    p -= 25;
  }
  return int(p < 5 ? 5 : p > 99 ? 99 : p);
}

int BTLhitRoll(Combatant* a, Combatant* t) {
  int p = BTLhitChance(a, t);
  // A simulated blow counts as a hit without a draw, so trying candidates does not move the seed
  // here. BTLapplyAmount uses the stored chance: 200 points at 85 percent count as 170.
  if (btlSimulating) {
    gHitFactor = p;
    return 0;
  }
  if (int(MTHrand(100)) >= p) {
    t->flags |= 0x20;
    return 1;
  }
  return 0;
}

int64_t BTLcriticalThreshold(Combatant* a, Combatant* t) {
  int64_t x = scaled(a, LUCK, 0x80), y = scaled(t, LUCK, 0x80);
  // With luck 50 on both sides this is 350 - 35000 / 750 = 304, about 3 blows in 100.
  return 5 * x + 100 - (x + 20) * (y + 50) * 5 / 750;
}

int BTLcriticalRoll(Combatant* a, Combatant* t) {
  if (int64_t(MTHrand(10000)) < BTLcriticalThreshold(a, t)) {
    a->flags |= 0x10;
    return 1;
  }
  return 0;
}

int64_t BTLdamageBase(Combatant* a, Combatant* t) {
  uint16_t x = attackBitsOf(a);
  bool magical = x & 0x1000;
  int64_t c = strength(a, magical), d;
  if (magical) {
    d = scaled(t, RESISTANCE, 0x08);
  } else {
    d = scaled(t, DEFENCE, 0x04);
    if (t->states & 0x01) d = d * 75 / 100;
  }
  morale(a, t, c, d);
  // Strength 100 against defence 100 gives 80000 / 300 - 10000 / 300 = 266 - 33 = 233. The floor
  // of 1 below means that only the elements can turn the result negative.
  int64_t g = quot(c * c * 8, d + 200) - quot(d * d, c + 200);
  if (g < 1) g = 1;
  int16_t s = 0;
  for (int e = 0; e < CRP_ELEMENTS; e++)
    if (x & (1u << e)) s = int16_t(s + t->elements[e]);
  // Resistances of all the blow's elements add up. A sum of 150 turns 233 into -116, which heals
  // the target; a slayer match doubles damage but halves such healing.
  g = g * (100 - s) / 100;
  if (BTLslayerMatches(uint16_t(a->addedSlayerBits | a->battleSlayerBits), t)) g = g > 0 ? g * 2 : g / 2;
  return g;
}

bool BTLslayerMatches(uint16_t slayer, const Combatant* t) {
  return (slayer & t->typeA & 0xFF) || ((slayer >> 8) & t->typeB & 0x0F);
}

uint16_t BTLspread(int64_t g) {
  // For 400, h is 20: three draws of 0 to 19 are added and 30 taken off, giving 370 to 427. Below
  // 40 the range is 0, yet the three draws are still made to keep the seed in step.
  int64_t h = (g / 40) * 2;
  uint32_t n = uint32_t(h < 0 ? 0 : h > 0xFFFFFFFF ? 0xFFFFFFFF : h);
  int64_t amount = g;
  for (int i = 0; i < 3; i++) amount += MTHrand(n);
  amount -= 3 * h / 2;
  return uint16_t(limitAmount(amount));
}

void BTLdamage(Combatant* a, Combatant* t) {
  int64_t g = BTLdamageBase(a, t);
  if (g < 0) {
    // Flag 0x08 carries the sign, since the amount is unsigned; BTLapplyAmount reads it to choose
    // healing.
    t->flags |= 0x08;
    g = -g;
  }
  a->amount = BTLspread(g);
}

int64_t BTLhealBase(Combatant* a) {
  // Healing has no opposing stat, so half the strength stands in for the defence: 100 gives 80000
  // / 250 - 2500 / 300 = 320 - 8 = 312.
  int64_t c = strength(a, attackBitsOf(a) & 0x1000), v = c / 2;
  int64_t g = quot(c * c * 8, v + 200) - quot(v * v, c + 200);
  return g < 1 ? 1 : g;
}

void BTLhealPower(Combatant* a, Combatant* t) {
  a->amount = BTLspread(BTLhealBase(a));
  t->flags |= 0x08;
}

int BTLstateAlways(Combatant* a, Combatant* t, int64_t* chance) {
  SkillStep* st = a->action == BTL_ITEM_ACTION ? nullptr : BTLcurrentStep(a);
  int q = st ? st->stateChance : 0;
  // A chance of 255 returns before *chance is written, and BTLstateChance then makes no draw.
  // Otherwise 30 with equal luck gives 3000 in 10000.
  if (q == 255) return 1;
  *chance = q * (scaled(a, LUCK, 0x80) - scaled(t, LUCK, 0x80) + 100);
  return 0;
}

int BTLstateChance(Combatant* a, Combatant* t) {
  int64_t chance = 0;
  if (BTLstateAlways(a, t, &chance)) return 1;
  return int64_t(MTHrand(10000)) < chance;
}

// ---- application -----------------------------------------------------------------
void BTLheal(Combatant* c, uint32_t amount) {
  uint32_t hp = c->hp, max = c->maxHp;
  // Only the part that fits counts: 50 points on 180 of 200 gain 20. Hit points already above the
  // maximum gain nothing and are cut to it below.
  uint32_t gain = hp >= max ? 0 : amount < max - hp ? amount : max - hp;
  uint8_t* options = TACoptions();
  if (options && options[56] == 2) c->amount = uint16_t((c->flags & 0x84) ? 0 : gain > 0xFFFF ? 0xFFFF : gain);
  uint64_t v = uint64_t(hp) + gain;
  c->hp = uint32_t(v > max ? max : v);
}

void BTLdamageCombatant(Combatant* c, uint32_t amount) {
  // Leaving at 0 hit points keeps a fallen enemy from paying its rewards twice.
  if (!c->hp) return;
  if (amount < c->hp) {
    c->hp = c->hp - amount;
    return;
  }
  c->hp = 0;
  // Falling drops the passing flags such as missed, healed and unable; only dead, fallen and gone
  // remain.
  c->flags = uint8_t((c->flags | 0x40) & 0xC4);
  if (c->kind != 2 || btlSimulating) return;
  const uint8_t* raw = reinterpret_cast<const uint8_t*>(c);
  // Experience and gold are read as little-endian words at their offsets in the monster row, which
  // BTLloadRecord copies to the start of the combatant.
  btlRewards.exp += LEget16(raw + 84);
  btlRewards.gold += LEget16(raw + 86);
  btlRewards.levels += c->level;
  if (c->level > btlRewards.highest) btlRewards.highest = c->level;
  btlRewards.count++;
}

namespace {

struct Inflicted {
  uint16_t bit, immunity;
  int element;  // -1: always lands
  int timer;    // -1: none
  bool drawn;   // 50 + MTHrand(50), else 50
  uint8_t show;
};
// Indexed by state code minus 32, so the rows must stay in the order of codes 32 to 36.
const Inflicted kInflicted[5] = {
    {0x01, 0x08, 5, 0, false, 1}, {0x02, 0x10, 5, 1, true, 2}, {0x04, 0x40, 6, 2, true, 3},
    {0x08, 0x20, 6, 3, true, 4},  {0x10, 0x80, -1, -1, false, 5},
};

void inflict(Combatant* t, int code) {
  const Inflicted& s = kInflicted[code - 32];
  // A state already present is neither renewed nor drawn for.
  if ((t->states & s.bit) || (t->abilityBits & s.immunity)) return;
  if (s.element >= 0) {
    int r = t->battleElements[s.element];
    r = r < -100 ? -100 : r > 100 ? 100 : r;
    // Resistance 40 needs a draw of 70 or more, so the state lands 30 times in 100. At 100 it
    // never lands, at -100 it always does.
    if (int(MTHrand(100)) < r / 2 + 50) return;
  }
  t->states = uint16_t(t->states | s.bit);
  if (s.timer >= 0) t->timers[s.timer] = uint8_t(s.drawn ? 50 + MTHrand(50) : 50);
  t->showCode = s.show;
  if (code == 33 || code == 34) t->flags |= 0x02;
  if (code == 32) t->stateCode = 1;
  if (code == 35 || code == 36) {
    BTLsetAction(t, 1);
    t->stateCode = 1;
  }
}

void raise(Combatant* t, int k) {
  uint16_t bit = uint16_t(0x20 << k);
  uint16_t base = t->stats[k];
  // A stat that was lowered goes back to its base and loses its state instead of being raised. A
  // fresh raise gives 125 to 174 percent of the base, so 80 with a draw of 20 becomes 116; a stat
  // already raised only gets a new timer.
  if ((t->states & bit) && t->battleStats[k] < base) {
    t->battleStats[k] = base;
    t->states = uint16_t(t->states & ~bit);
    t->timers[5 + k] = 0;
    return;
  }
  if (!(t->states & bit)) {
    t->states = uint16_t(t->states | bit);
    t->battleStats[k] = uint16_t(int64_t(base) * (125 + MTHrand(50)) / 100);
  }
  t->timers[5 + k] = uint8_t(80 + MTHrand(80));
}

}  // namespace

void BTLapplyState(Combatant* t) {
  // BTLapplyAmount calls this after the damage, so a blow that fells its target brings no state.
  if (t->flags & 0xC4) return;
  int code = t->stateCode;
  if (code >= 32 && code <= 36) {
    inflict(t, code);
  } else if (code >= 64 && code <= 69) {
    raise(t, code - 64);
    t->stateCode = 255;
  } else if (code >= 72 && code <= 74) {
    // Element flags: set as the data asks; only their expiry reads them back.
    uint8_t time = uint8_t(80 + MTHrand(80));
    // Code 72 sets the first flag, 73 the second and 74 both, with one drawn time for the two.
    if (code != 73) {
      t->states = uint16_t(t->states | 0x800);
      t->battleAbilityBits = uint16_t(t->battleAbilityBits | 0x01);
      t->timers[11] = time;
    }
    if (code != 72) {
      t->states = uint16_t(t->states | 0x1000);
      t->battleAbilityBits = uint16_t(t->battleAbilityBits | 0x02);
      t->timers[12] = time;
    }
    t->stateCode = 255;
  }
}

SkillStep* BTLstepModifiers(Combatant* a) {
  SkillStep* st = a->action == BTL_ITEM_ACTION ? nullptr : BTLcurrentStep(a);
  if (!st) return nullptr;
  const int steps[4] = {st->power, st->magic, st->accuracy, st->luck};
  const int mods[4] = {POWER, MAGIC, ACCURACY, LUCK};
  // Built from the persistent values each time, so one step's modifiers do not pile up on the
  // next.
  for (int i = 0; i < 4; i++) a->mods[mods[i]] = combined(a->persistent[i], steps[i]);
  a->addedAttackBits = uint16_t(a->persistentAttackBits | st->attackBits);
  a->addedSlayerBits = uint16_t(a->persistentSlayerBits | st->slayerBits);
  return st;
}

void BTLapplyStep(Combatant* a, Combatant* t) {
  gHitFactor = 100;
  t->amount = 0;
  // Clears missed, critical and healed from the previous step before the effects set them again.
  t->flags &= uint8_t(~0x38);
  if (a->action == BTL_ITEM_ACTION) {
    BTLeffect(257 + a->item, a, t);
    return;
  }
  SkillStep* st = BTLstepModifiers(a);
  if (!st) return;
  t->shownAction = int16_t(a->action);
  bool magical = st->attackBits & 0x1000;
  // For actions above 15, ability bit 0x01 blocks magical steps and 0x02 the others. The target
  // keeps amount 0, and code 255 matches no state in BTLapplyState.
  if (a->action > 15 && (t->abilityBits & (magical ? 0x01 : 0x02))) {
    t->stateCode = 255;
    return;
  }
  t->result2 = int16_t(st->attackBits);
  t->stateCode = int16_t(st->effect);
  // Effect 1 runs first unless attack bit 0x0400 or 0x0800 is set; the step's own effect follows
  // and finds its results in place.
  if (!((st->attackBits >> 8) & 0x0C)) BTLeffect(1, a, t);
  BTLeffect(st->effect, a, t);
}

void BTLapplyAmount(Combatant*, Combatant* t) {
  // A miss ends here, so it brings neither an amount nor a state.
  if (t->flags & 0x20) return;
  if (btlSimulating) t->amount = uint16_t(int64_t(t->amount) * gHitFactor / 100);
  if (t->resultKind == 0) {
    if (t->flags & 0x08) BTLheal(t, t->amount);
    else BTLdamageCombatant(t, t->amount);
    BTLapplyState(t);
  } else if (t->resultKind == 2) {
    t->resultKind = 0;
    BTLheal(t, t->amount);
  }
}

namespace {

int performTargets(int actor, int step, BtlResultFn result, void* user) {
  Combatant* a = btlCombatants[actor];
  int n = 0;
  for (int t = BTLfirstTarget(actor); t != BTL_NONE; t = BTLnextTarget(actor, t)) {
    // Tested against the refreshed status, so a target felled by an earlier step is passed over.
    if (!BTLisTargetValid(actor, t)) continue;
    Combatant* c = btlCombatants[t];
    uint32_t before = c->hp;
    BTLapplyStep(a, c);
    if (btlSimulating && btlHitScript) btlHitScript(t);
    BTLapplyAmount(a, c);
    if (c->hp < before) btlDamageTotal += before - c->hp;
    // The refresh comes before the report, so the callback sees the slot as the blow left it.
    BTLrefreshStatus(t);
    if (result) result(step, t, user);
    n++;
  }
  return n;
}

}  // namespace

int BTLperformAction(int actor, BtlResultFn result, void* user) {
  if (actor < 0 || actor >= BTL_SLOTS || !btlCombatants[actor]) return 0;
  Combatant* a = btlCombatants[actor];
  btlDamageTotal = 0;
  if (a->action == BTL_ITEM_ACTION) {
    a->step = 0;
    BTLstepTargetMode(a);
    return performTargets(actor, 0, result, user);
  }
  int n = 0;
  for (int s = 0; s < a->stepCount; s++) {
    SkillStep* st = CRPskillStep(a->kind, a->action, s);
    // Steps with attack bit 0x8000 are skipped and not counted.
    if (!st || ((st->attackBits >> 8) & 0x80)) continue;
    a->step = uint8_t(s);
    BTLstepTargetMode(a);
    n += performTargets(actor, s, result, user);
  }
  return n;
}

uint32_t BTLfieldActionAt(int user, int target, int skill, uint32_t hp) {
  if (user < 1 || user > 33 || target < 1 || target > 33) return hp;
  Member* mu = CRPmember(user);
  Member* mt = CRPmember(target);
  if (!mu || !mt) return hp;
  Combatant u, t;
  Combatant* temps[2] = {&u, &t};
  const Member* members[2] = {mu, mt};
  for (int k = 0; k < 2; k++) {
    Combatant* c = temps[k];
    std::memset(c, 0, sizeof(Combatant));
    std::memcpy(c, members[k], 108);
    // Only stats and elements get battle copies here; the battle attack, slayer, pinch and ability
    // words stay 0, unlike after BTLloadRecord.
    for (int i = 0; i < CRP_STATS; i++) c->battleStats[i] = c->stats[i];
    std::memcpy(c->battleElements, c->elements, sizeof(c->elements));
  }
  t.hp = hp;
  // User and target are separate copies even for the same member, so both must start from the
  // given hit points.
  if (user == target) u.hp = hp;
  u.action = uint16_t(skill);
  // Makes the hit rolls real draws; the flag is not put back afterwards.
  btlSimulating = 0;
  BTLresetModifiers(&u);
  BTLapplyActionModifiers(&u);
  u.step = 0;
  BTLstepTargetMode(&u);
  u.flags &= uint8_t(~0x38);
  for (int s = 0; s < u.stepCount; s++) {
    SkillStep* st = CRPskillStep(u.kind, skill, s);
    if (!st || ((st->attackBits >> 8) & 0x80)) continue;
    u.step = uint8_t(s);
    BTLapplyStep(&u, &t);
    BTLapplyAmount(&u, &t);
  }
  // States and flags gained by the copy are dropped; only the hit points leave this function.
  return t.hp;
}

void BTLfieldAction(int user, int target, int skill) {
  if (user < 1 || user > 33 || target < 1 || target > 33) return;
  Member* mt = CRPmember(target);
  if (mt && CRPmember(user)) mt->hp = BTLfieldActionAt(user, target, skill, mt->hp);
}

bool BTLmemberDown(int id) {
  CorpsBlock* corps = CRPcorps();
  return corps && id >= 1 && id <= 16 && (corps->status[id - 1] & 0x02);
}

}  // namespace kyr::tac
