/*
 * Plans how a squad heals itself and writes the outcome back on request. BTLplanRecovery copies
 * the squad into btlRecovery, decides whether healing is needed, sorts healing skills and items by
 * weighted cost and uses them in that order on the copy. Each heal goes through setHp, which
 * counts the gain against the budget and the missing hit points, the two values that end the loop.
 * BTLcommitRecovery relies on an earlier plan, as members, squad number and values all come from
 * that copy.
 */
#include "kyr4_1/tactics/btlrecov.h"

#include <cstring>

#include "engine/mth.h"
#include "engine/spc.h"
#include "kyr4_1/tactics/btl.h"
#include "kyr4_1/tactics/crp.h"

namespace kyr::tac {

BtlRecovery btlRecovery;

void BTLclearRecovery() { btlRecovery = BtlRecovery{}; }

namespace {

struct Candidate {
  bool item;
  uint16_t id;
  int64_t value;
};
constexpr int kCandidates = 4 * CRP_SKILL_SLOTS + BTL_STOCK_ITEMS;

struct Plan {
  BtlRecovery& r;
  Member* m[4];
  Candidate list[kCandidates];
  int count;
  int64_t missing;
};

bool healing(int rule) { return rule == 3 || (rule >= 60 && rule <= 62); }

// The automatic target rule of a party skill: the effect of its last step.
int skillRule(int skill) {
  SkillDef* d = CRPskill(1, skill);
  SkillStep* st = d && d->steps ? CRPskillStep(1, skill, d->steps - 1) : nullptr;
  return st ? int(st->effect) : -1;
}

// Kept in ascending order of value, an equal value after the ones there; once each.
void add(Plan& p, bool item, int id, int64_t value) {
  for (int i = 0; i < p.count; i++)
    if (p.list[i].item == item && p.list[i].id == id) return;
  if (p.count >= kCandidates) return;
  int at = p.count;
  // The strict comparison keeps equals in order of arrival: a new 100 beside 100 and 200 lands at
  // index 1, and skills, added first, precede items of equal value.
  while (at > 0 && p.list[at - 1].value > value) {
    p.list[at] = p.list[at - 1];
    at--;
  }
  p.list[at] = Candidate{item, uint16_t(id), value};
  p.count++;
}

bool healable(const Plan& p, int n) { return p.m[n] && !(p.m[n]->abilityBits & 0x100); }

int64_t missingOf(const Plan& p, int n) {
  uint32_t max = p.m[n]->maxHp, hp = p.r.hp[n];
  return hp < max ? int64_t(max) - hp : 0;
}

// The healable member with the lowest hit-point percentage (the first of equals), -1 for none.
int lowest(const Plan& p) {
  int best = -1;
  int64_t bestPct = 0;
  for (int n = 0; n < 4; n++) {
    if (!healable(p, n) || !p.m[n]->maxHp) continue;
    int64_t pct = int64_t(p.r.hp[n]) * 100 / p.m[n]->maxHp;
    if (best < 0 || pct < bestPct) best = n, bestPct = pct;
  }
  return best;
}

// Member n's hit points become hp (the gain is counted against budget and missing).
int64_t setHp(Plan& p, int n, int64_t hp) {
  int64_t gained = hp - int64_t(p.r.hp[n]);
  p.r.hp[n] = uint32_t(hp);
  p.r.budget -= gained;
  p.missing -= gained;
  return gained;
}

int64_t useItem(Plan& p, int item) {
  ItemUseDef* d = CRPitemUse(item);
  p.r.stock[item - 1]--;
  if (!d) return 0;
  uint32_t power = d->power;
  int64_t gained = 0;
  auto heal = [&](int n) {
    // Power 2 gives 200 plus MTHrand(50), cut to what the member lacks, so an item does not lift
    // hit points above maxHp.
    int64_t amount = int64_t(100) * power + MTHrand(25 * power), miss = missingOf(p, n);
    gained += setHp(p, n, p.r.hp[n] + (amount < miss ? amount : miss));
  };
  if (d->targetMode & 0x0C) {
    for (int n = 0; n < 4; n++)
      if (healable(p, n)) heal(n);
  } else if (int n = lowest(p); n >= 0) {
    heal(n);
  }
  return gained;
}

// The first member holding the skill with uses left casts it; false when none does.
bool castSkill(Plan& p, int skill, int64_t* gained) {
  for (int n = 0; n < 4; n++) {
    if (!p.m[n]) continue;
    for (int k = 0; k < CRP_SKILL_SLOTS; k++) {
      if (p.m[n]->skills[k] != skill || !p.r.uses[n][k]) continue;
      // The targets come from the first step, while skillRule judges the skill by its last.
      SkillStep* st = CRPskillStep(1, skill, 0);
      int mode = st ? st->targetMode : 0;
      *gained = 0;
      auto heal = [&](int target) {
        if (!healable(p, target)) return;
        uint32_t hp = BTLfieldActionAt(p.r.ids[n], p.r.ids[target], skill, p.r.hp[target]);
        *gained += setHp(p, target, hp);
      };
      if ((mode & 0x3F) == 1) {
        heal(n);
      } else if (mode & 0x0C) {
        for (int t = 0; t < 4; t++) heal(t);
      } else if (int t = lowest(p); t >= 0) {
        heal(t);
      }
      // A limited cast costs a use even when it heals nothing, so the caller's loop ends when the
      // uses run out.
      if (p.r.uses[n][k] != 255) p.r.uses[n][k]--;
      else if (*gained <= 0) return false;  // an unlimited skill that heals nothing would be cast for ever
      return true;
    }
  }
  return false;
}

}  // namespace

int BTLplanRecovery() {
  BtlRecovery& r = btlRecovery;
  r = BtlRecovery{};
  Squad* q = CRPcurrentSquad();
  if (!q) return 0;
  Plan p{r, {}, {}, 0, 0};
  // Set before the later early returns, so a commit after one of them still writes this copy back,
  // with the values as they were read.
  r.taken = 1;
  r.squad = CRPcurrentSquadNo();
  for (int n = 0; n < 4; n++) {
    p.m[n] = q->members[n] ? CRPmember(q->members[n]) : nullptr;
    if (!p.m[n]) continue;
    r.ids[n] = q->members[n];
    r.hp[n] = p.m[n]->hp;
    r.states[n] = p.m[n]->states;
    std::memcpy(r.uses[n], p.m[n]->uses, sizeof r.uses[n]);
  }
  for (int i = 0; i < BTL_STOCK_ITEMS; i++) r.stock[i] = q->stock[i];
  int skillWeight = q->skillWeight, itemWeight = q->itemWeight;
  int g = (skillWeight + itemWeight) / 2;
  if (!g) return 0;
  int64_t total = 0;
  bool noted = false;
  for (int n = 0; n < 4; n++) {
    Member* m = p.m[n];
    if (!m) continue;
    if (BTLmemberDown(r.ids[n])) return 0;
    for (int k = 0; k < CRP_SKILL_SLOTS; k++) {
      int skill = m->skills[k];
      if (!skill || !r.uses[n][k] || !healing(skillRule(skill))) continue;
      SkillDef* d = CRPskill(1, skill);
      const uint8_t* b = d ? SPCpeek(SPCaddr(d) + 25, 1) : nullptr;
      // A weight of 0 makes the value 0, so that kind sorts to the front rather than being left
      // out.
      add(p, false, skill, int64_t(b ? *b : 0) * skillWeight);
    }
    // Such a member may still cast, so its skills are listed above, but it cannot be healed and
    // stays out of the totals.
    if (m->abilityBits & 0x100) continue;
    total += m->maxHp;
    p.missing += missingOf(p, n);
    // With both weights 50, g is 50 and the line is (25 + 50) / 2 = 37 per cent: 369 of 1000 is
    // noted, 370 is not.
    if (int64_t(r.hp[n]) * 100 < int64_t(m->maxHp) * ((g / 2 + 50) / 2)) noted = true;
  }
  // The squad as a whole is measured against g / 2 + 50, which is 75 per cent for g 50: 1020 of
  // 2000 is 51 per cent and needs recovery. One noted member is enough by itself.
  if (!((total - p.missing) * 100 < total * (g / 2 + 50) || noted)) return 0;
  for (int item = 1; item <= BTL_STOCK_ITEMS; item++) {
    ItemUseDef* d = r.stock[item - 1] ? CRPitemUse(item) : nullptr;
    if (d && healing(d->rule)) add(p, true, item, int64_t(d->byte5) * itemWeight);
  }
  // Counted in hit points: a total of 2000 at g 50 gives 1000. It is tested before each use, so
  // the last heal may take it below 0.
  r.budget = total * g / 100;
  for (int i = 0; i < p.count; i++) {
    const Candidate& c = p.list[i];
    while (r.budget > 0 && p.missing > 0) {
      int64_t gained = 0;
      if (c.item) {
        if (!r.stock[c.id - 1]) break;
        useItem(p, c.id);
      } else if (!castSkill(p, c.id, &gained)) {
        break;
      }
    }
  }
  return 1;
}

// The copy stays taken afterwards, so a second call writes the same values again until a clear or
// a new plan.
void BTLcommitRecovery() {
  BtlRecovery& r = btlRecovery;
  Squad* q = r.taken ? CRPsquad(r.squad) : nullptr;
  if (!q) return;
  for (int n = 0; n < 4; n++) {
    Member* m = r.ids[n] ? CRPmember(r.ids[n]) : nullptr;
    if (!m) continue;
    m->hp = r.hp[n];
    m->states = r.states[n];
    std::memcpy(m->uses, r.uses[n], sizeof r.uses[n]);
  }
  for (int i = 0; i < BTL_STOCK_ITEMS; i++) q->stock[i] = r.stock[i];
}

}  // namespace kyr::tac
