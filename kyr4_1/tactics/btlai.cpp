/*
 * Picks an action for a combatant by playing its usable skills and the stocked items on the live
 * battle, measuring each result and undoing it. BTLevaluate sums the position up as one number,
 * lower being better for slots 0 to 3, and a candidate scores by how far it lowers that number,
 * adjusted by weights, orders and, for skills, chance. BTLautoChoose keeps btlSimulating at 1
 * meanwhile, fills btlChoice and draws among the top scores. Trials change btlCombatants and
 * btlStatus themselves, so each must be followed by a restore before the next begins.
 */
#include "kyr4_1/tactics/btlai.h"

#include <cstdint>
#include <cstring>

#include "engine/mth.h"

namespace kyr::tac {

// Indexes 0 to 9 are skill slots, 10 to 41 are items 1 to 32 (item 5 sits at 14), then flight at
// 42 and attack at 43.
BtlChoice btlChoice;

namespace {

constexpr int kFlight = 42, kAttack = 43;

// A square as the evaluation takes it: one past the 32-bit range counts as 0.
int64_t square(int64_t v) {
  // 46340 squared still fits; 46341 squared is 2147488281 and becomes 0.
  int64_t s = v * v;
  return s > INT32_MAX ? 0 : s;
}

int64_t stepEstimate(const Combatant* c, const SkillStep* st, int target) {
  const Combatant* t = btlCombatants[target];
  uint16_t bits = uint16_t(st->attackBits | c->battleAttackBits);
  // A step with 0x1000 keeps this flat base whatever the stats. Otherwise power 100 against
  // defence 200 gives 100 * 100 * 150 / 250 = 6000.
  int64_t e = 6000;
  if (!(bits & 0x1000)) {
    int64_t f = int64_t(c->battleStats[0]) * (c->mods[0] + 100) / 100;
    if (c->pinchBits & 0x01) f = f * btlStatus[BTLslotOf(c)].ratio / 100;
    int64_t m = int64_t(t->battleStats[2]) * (t->mods[2] + 100) / 100;
    if (t->pinchBits & 0x04) m = m * btlStatus[target].ratio / 100;
    if (t->states & 0x01) m = m * 75 / 100;
    e = m + 50 ? f * f * 150 / (m + 50) : 0;
  }
  CrpCombine k{};
  for (int i = 0; i < CRP_ELEMENTS; i++)
    if (bits & (1u << i)) CRPcombineAdd(k, t->elements[i]);
  e = e * (100 + k.down - k.up) / 100;
  // An estimate pushed below 0 by resistance is a heal, which slayer halves instead of doubling.
  if (BTLslayerMatches(uint16_t(st->slayerBits | c->battleSlayerBits), t)) e = e > 0 ? e * 2 : e / 2;
  return e < BTL_AMOUNT_LIMIT ? e : BTL_AMOUNT_LIMIT;
}

struct Saved {
  Combatant records[BTL_SLOTS];
  CombatantStatus status[BTL_SLOTS];
};

void save(Saved& s) {
  for (int i = 0; i < BTL_SLOTS; i++)
    if (btlCombatants[i]) s.records[i] = *btlCombatants[i];
  std::memcpy(s.status, btlStatus, sizeof(btlStatus));
}

void restore(const Saved& s) {
  // Empty slots are skipped both ways, so the same slots must be occupied here as at save. Random
  // draws are not rewound.
  for (int i = 0; i < BTL_SLOTS; i++)
    if (btlCombatants[i]) *btlCombatants[i] = s.records[i];
  std::memcpy(btlStatus, s.status, sizeof(btlStatus));
}

// Plays the actor's set action on the battle as an execution would and evaluates the outcome.
int64_t tryAction(int actor, uint8_t* target) {
  Combatant* a = btlCombatants[actor];
  // The target is copied out at once because restore later puts the actor's old one back.
  BTLchooseTarget(actor);
  *target = a->target;
  a->flags &= uint8_t(~0x38);
  // Records take the snapshot's values, so the trial starts from the state that e0 measured.
  for (int s = 0; s < BTL_SLOTS; s++) {
    if (Combatant* c = btlCombatants[s]) {
      c->hp = btlStatus[s].hp;
      c->flags = btlStatus[s].flags;
      c->states = btlStatus[s].states;
    }
  }
  BTLperformAction(actor, nullptr, nullptr);
  return BTLevaluate();
}

void loadAction(Combatant* a, uint16_t action, uint16_t item) {
  a->action = action;
  a->item = item;
  // Modifiers combine with those already present, so the old ones go first. The step is set before
  // the target mode, which depends on it.
  BTLresetModifiers(a);
  BTLapplyActionModifiers(a);
  a->step = 0;
  BTLstepTargetMode(a);
}

int64_t scale(int64_t score, int weight) { return score * weight / 100; }

// Equipment whose proficiency is complete teaches its skill now: the slot that
// receives it is the only choice. 1 when a skill was learned.
bool learnFromEquipment(Combatant* a) {
  Member* m = a->kind == 1 && a->id >= 1 && a->id <= 33 ? CRPmember(a->id) : nullptr;
  if (!m) return false;
  for (int e = 0; e < 4; e++) {
    // Only 1000 is acted on, so 1001 (taught now) and 1002 (learned before) end the matter. If the
    // skill is held or slots 2 to 5 are full, the value stays and the next choice tries again.
    if (a->proficiency[e] != 1000) continue;
    ItemDef* item = m->equip[e] >= 33 ? CRPitem(m->equip[e]) : nullptr;
    if (!item) continue;
    for (int j = 0; j < 2; j++) {
      // Bit 0x8000 marks a teachable entry and the low 12 bits give the skill: 0x8014 teaches
      // skill 20.
      uint16_t entry = item->skills[j];
      if (!(entry & 0x8000)) continue;
      int skill = entry & 0x0FFF;
      if (a->id <= 16 && (CRPlearnedBits(skill) & (1u << (a->id - 1)))) {
        a->proficiency[e] = 1002;
        continue;
      }
      int slot = -1;
      bool held = false;
      for (int k = 2; k <= 5; k++) {
        if (a->skills[k] == skill) held = true;
        if (!a->skills[k] && slot < 0) slot = k;
      }
      if (held || slot < 0) continue;
      a->skills[slot] = uint16_t(skill);
      CRPsetLearnedBit(skill, a->id, 1);
      SkillDef* d = CRPskill(a->kind, skill);
      int uses = d ? d->uses : 0;
      // 253 becomes 254 and stops there, since the scoring handles 255 as a separate case.
      if (uses < 254) uses++;
      a->uses[slot] = uint8_t(uses);
      m->skills[slot] = uint16_t(skill);
      m->uses[slot] = uint8_t(uses);
      m->learned[slot] = uint16_t(skill);
      m->learnedUses[slot] = uint8_t(uses);
      for (int64_t& s : btlChoice.score) s = 0;
      btlChoice.score[slot] = 10000;
      btlChoice.score[kAttack] = 1;
      a->proficiency[e] = 1001;
      return true;
    }
  }
  return false;
}

void tryCandidates(int actor) {
  Combatant* a = btlCombatants[actor];
  CorpsBlock* corps = CRPcorps();
  const uint8_t* orders = corps ? corps->orders : nullptr;
  auto order = [&](int k) { return orders ? int(orders[k]) : 0; };
  static Saved saved;
  save(saved);
  int64_t g = 0, n = 0;
  for (int s = 4; s < BTL_SLOTS; s++) {
    if (!BTLisTargetValid(actor, s)) continue;
    int id = btlCombatants[s]->id;
    g += corps && id < 192 ? corps->acquaintance[id] : 0;
    n++;
  }
  g = n ? g / n : 0;
  // At 250 the draw below has bound 10 and shifts a score by -500 to 400; at 0 it shifts it by
  // -25500 to 25400.
  if (g > 250) g = 250;
  int64_t e0 = BTLevaluate();
  for (int i = 0; i < CRP_SKILL_SLOTS; i++) {
    uint8_t uses = a->uses[i];
    uint16_t skill = a->skills[i];
    SkillDef* def = uses ? CRPskill(a->kind, skill) : nullptr;
    if (!def) continue;
    loadAction(a, skill, 0);
    // 0x40 bars slots 0 and 1, 0x80 bars slots 2 and up. The score stays 0, but loadAction's
    // changes must still be undone.
    if (((a->targetMode & 0x40) && actor <= 1) || ((a->targetMode & 0x80) && actor >= 2)) {
      restore(saved);
      continue;
    }
    int64_t e1 = tryAction(actor, &btlChoice.target[i]);
    int64_t score = e0 + (int64_t(MTHrand(uint32_t(510 - 2 * g))) + g - 255) * 100 - e1;
    // With weights 50 and 120 and an order of 50, a limited skill's 8000 becomes 4000, 4800, then
    // 2400.
    if (uses != 255) score = scale(score, a->weights[4]);
    int kind = def->category & 0x0C00, weight = kind == 0 ? 0 : kind == 0x0400 ? 2 : 1;
    score = scale(score, a->weights[weight]);
    if (uses != 255) score = scale(score, order(weight));
    btlChoice.score[i] = score;
    restore(saved);
  }
  Squad* squad = CRPcurrentSquad();
  for (int item = 1; item <= 32; item++) {
    if (!squad || !squad->stock[item - 1]) continue;
    ItemUseDef* def = CRPitemUse(item);
    loadAction(a, BTL_ITEM_ACTION, uint16_t(item));
    int64_t e1 = tryAction(actor, &btlChoice.target[9 + item]);
    int64_t score = order(3) * ((e0 - e1) * a->weights[3] / 100) / 100;
    btlChoice.score[9 + item] = def && (def->category & 0x0C00) == 0x0400 ? score : 0;
    restore(saved);
  }
  btlChoice.score[kFlight] = 0;
  // The fallback: attack wins when no candidate scores above 1.
  btlChoice.score[kAttack] = 1;
}

}  // namespace

// Returns the highest total over the slot's usable skills of category bits 0, summing steps and
// valid targets. The first step's targets serve all steps, and a total below 0 counts as 0.
int64_t BTLdamageEstimate(int slot) {
  const Combatant* c = slot >= 0 && slot < BTL_SLOTS ? btlCombatants[slot] : nullptr;
  if (!c) return 0;
  int64_t best = 0;
  for (int i = 0; i < CRP_SKILL_SLOTS; i++) {
    SkillDef* def = c->uses[i] ? CRPskill(c->kind, c->skills[i]) : nullptr;
    if (!def || ((def->category >> 8) & 0x0C)) continue;
    SkillStep* first = CRPskillStep(c->kind, c->skills[i], 0);
    if (!first) continue;
    int targets[BTL_SLOTS];
    int n = BTLtargetSet(slot, first->targetMode & 0x3F, targets);
    int64_t sum = 0;
    for (int k = 0; k < def->steps; k++) {
      SkillStep* st = CRPskillStep(c->kind, c->skills[i], k);
      if (!st) continue;
      for (int j = 0; j < n; j++)
        if (BTLisTargetValid(slot, targets[j])) sum += stepEstimate(c, st, targets[j]);
    }
    if (sum > best) best = sum;
  }
  return best;
}

int64_t BTLevaluate() {
  int64_t p = 0, q = 0;
  for (int s = 0; s < BTL_SLOTS; s++)
    if (btlCombatants[s] && !(btlStatus[s].flags & 0xC4)) (s < 4 ? p : q) += btlCombatants[s]->maxHp;
  int64_t e = 0;
  for (int s = 0; s < 4; s++) {
    const Combatant* c = btlCombatants[s];
    const CombatantStatus& st = btlStatus[s];
    if (!c) {
      e += 2000;
      continue;
    }
    if (st.flags & 0x84) {
      e += 30000;
      continue;
    }
    int64_t health = c->maxHp ? int64_t(st.hp) * 10000 / c->maxHp : 0;
    // Cheapest at 87.5 percent health: full costs 416, half 1875 + 208 = 2083, none 10416.
    e += square(8750 - health) / 7500 + 208;
    if (st.states & 0x04) e += 2000;
    if (st.states & 0x01) e += 4000;
    if (st.states & 0x02) e += 6000;
    if (st.states & 0x10) e += 8000;
    int64_t d = BTLdamageEstimate(s);
    if (q > 0 && d <= q * 100) {
      // Estimated damage of half of q or more costs nothing, a quarter 2500, none 10000.
      int64_t diff = 5000 - d * 10000 / q;
      if (diff >= 0) e += diff * diff / 2500;
    }
  }
  for (int s = 4; s < BTL_SLOTS; s++) {
    const Combatant* c = btlCombatants[s];
    const CombatantStatus& st = btlStatus[s];
    if (!c || (st.flags & 0x84)) continue;
    int64_t health = c->maxHp ? int64_t(st.hp) * 10000 / c->maxHp : 0;
    e += square(health) / 10000;
    // For enemies the absence of a state costs, so inflicting one lowers the sum.
    if (!(st.states & 0x04)) e += 500;
    if (!(st.states & 0x01)) e += 1000;
    if (!(st.states & 0x02)) e += 1500;
    if (!(st.states & 0x10)) e += 2000;
    int64_t d = BTLdamageEstimate(s);
    if (p <= 0 || p < d) {
      e += 10000;
    } else {
      int64_t x = d * 10000 / p;
      // Half of p costs 2500, all of it 10000.
      e += x * x / 10000;
    }
  }
  return e;
}

int BTLautoChoose(int actor) {
  if (actor < 0 || actor >= BTL_SLOTS || !btlCombatants[actor]) return -1;
  Combatant* a = btlCombatants[actor];
  // While this is 1, hits are not rolled but scale the amount by their chance, and no rewards are
  // counted.
  btlSimulating = 1;
  for (int i = 0; i < BTL_CANDIDATES; i++) {
    btlChoice.score[i] = 0;
    btlChoice.target[i] = a->target;
  }
  // These states skip the trials: skills with 255 uses tie at 10000, and attack wins only if there
  // are none.
  if (a->states & 0x18) {
    for (int i = 0; i < CRP_SKILL_SLOTS; i++) btlChoice.score[i] = a->uses[i] == 255 ? 10000 : 0;
    btlChoice.score[kAttack] = 5000;
  } else if (!learnFromEquipment(a)) {
    tryCandidates(actor);
  }
  int64_t best = 0;
  for (int64_t s : btlChoice.score)
    if (s > best) best = s;
  int tied[BTL_CANDIDATES], n = 0;
  // Attack scores above 0 on every path, so at least one entry is tied and negative scores cannot
  // win.
  for (int i = 0; i < BTL_CANDIDATES; i++)
    if (btlChoice.score[i] == best) tied[n++] = i;
  int chosen = tied[MTHrand(uint32_t(n))];
  if (chosen < 10) a->action = a->skills[chosen], a->item = 0;
  else if (chosen < kFlight) a->action = BTL_ITEM_ACTION, a->item = uint16_t(chosen - 9);
  else a->action = chosen == kFlight ? 6 : 1, a->item = 0;
  a->target = btlChoice.target[chosen];
  btlChoice.chosen = chosen;
  btlSimulating = 0;
  return chosen;
}

}  // namespace kyr::tac
