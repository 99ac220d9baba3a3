/*
 * Carries out the script instructions that steer the exploring squad, change its members and
 * supplies, and branch on their state. A handler first has CRPinstr fetch the bytes it needs and
 * gives up if that fails; otherwise it moves the task's ip, either past the instruction or to an
 * address held in one of its words. Handlers share the current squad, the corps status bytes and
 * the task's result, through which one instruction can pick a member for a later one.
 * DUNinstallExploreGroup registers the table that maps sub-operation numbers to handlers.
 */
#include "kyr4_1/tactics/dunexp.h"

#include <algorithm>

#include "engine/mth.h"
#include "engine/spc.h"
#include "kyr4_1/tactics/crpcmd.h"
#include "kyr4_1/tactics/crpmgmt.h"
#include "kyr4_1/tactics/dunexpgoal.h"
#include "kyr4_1/tactics/dunmap.h"
#include "kyr4_1/tactics/dunwalk.h"

namespace kyr::dun {

using namespace kyr::tac;

namespace {

// Bits of a member's status byte. The recovery pass of DUNreturnSquad clears the first and sets
// the second in the same write.
constexpr uint8_t kDown = 0x02, kEventPending = 0x04;

// Counts n from the start of the instruction, so it must be the whole length in bytes, operands
// included.
void step(ActTask* t, const CrpInstr& in, uint32_t n) { t->ip = in.ip + n; }

// Member ids run from 1 to 16; 0 marks an empty squad position.
bool validId(int id) { return id >= 1 && id <= 16; }

// Null without a corps block or for an id outside 1 to 16, so callers can pass an unchecked script
// byte.
uint8_t* statusOf(int id) {
  CorpsBlock* c = CRPcorps();
  return c && validId(id) ? &c->status[id - 1] : nullptr;
}

// The members of the current squad in position order.
int squadMembers(int ids[4], Member* ms[4]) {
  const Squad* q = CRPcurrentSquad();
  int n = 0;
  for (int p = 0; q && p < 4; p++) {
    Member* m = q->members[p] ? CRPmember(q->members[p]) : nullptr;
    // Empty positions are skipped and the arrays packed, so an index here is not a squad position.
    // Entries from the returned count on stay unset.
    if (!m) continue;
    ids[n] = q->members[p], ms[n] = m;
    n++;
  }
  return n;
}

// An empty position holds 0, so id 0 would match it; callers check validId first.
bool inSquad(int id) {
  const Squad* q = CRPcurrentSquad();
  for (int p = 0; q && p < 4; p++)
    if (q->members[p] == id) return true;
  return false;
}

// Selector 0 joins two bytes into one mask: typeA 0x02 and typeB 0x01 give 0x0102. An unknown
// selector gives 0, which matches no mask.
int attribute(const Member* m, int which) {
  switch (which) {
    case 0: return m->typeA | m->typeB << 8;
    case 1: return m->attackBits;
    case 2: return m->slayerBits;
    case 3: return m->pinchBits;
    case 4: return m->abilityBits;
    case 5: return m->fieldFlags;
    case 6: return m->flags2;
    default: return 0;
  }
}

// The first skill slot holding the skill with uses left, -1 when none.
int skillSlot(const Member* m, int skill) {
  for (int k = 0; k < CRP_SKILL_SLOTS; k++)
    if (m->skills[k] == skill && m->uses[k]) return k;
  return -1;
}

// Continues at word (1 + min(r, L)) of the table branch.
void tableBranch(ActTask* t, int r, int L) {
  // Word 0 is the instruction itself, so the table starts at word 1 and has L + 1 entries. With L
  // = 3, r = 2 takes word 3, while r = 7 is held to the last entry, word 4. Only the words up to
  // the chosen one are fetched.
  int k = 1 + std::min(r, std::max(L, 0));
  CrpInstr in;
  if (CRPinstr(t, 4 + 4 * uint32_t(k), &in)) t->ip = in.w(k);
}

// Variable 19 names the item and variable 20 the amount, which may be negative. The count is held
// to 0 to 99, and variable 20 is rewritten when less could be moved: 95 held plus 10 gives 99 and
// leaves 4 in the variable.
void haul() {
  int item = GSQgetVar(19), amount = GSQgetVar(20);
  if (!item || !amount || item < 1 || item >= CRP_ITEMS) return;
  // The sum is made in 64 bits because the script's amount can be any int.
  int64_t now = crpHaul[item], want = now + amount;
  int64_t got = std::clamp<int64_t>(want, 0, 99);
  crpHaul[item] = int32_t(got);
  if (got != want) GSQsetVar(20, int32_t(got - now));
}

}  // namespace

// Restores every member of the squad, takes out those who are down, and totals the wages of those
// who stay as the new cost. Returns how many were taken out. With recover set it also advances the
// recovery of all downed corps members, including those removed a moment before.
int DUNreturnSquad(Squad& q, bool recover) {
  int left = 0;
  q.cost = 0;
  for (int p = 0; p < 4; p++) {
    int id = q.members[p];
    Member* m = id ? CRPmember(id) : nullptr;
    if (!m) continue;
    m->hp = uint32_t(m->maxHp);
    m->states = uint16_t(m->states & ~0x01);
    for (int k = 0; k < 6; k++) m->skills[k] = m->learned[k], m->uses[k] = m->learnedUses[k];
    for (int e = 0; e < 4; e++) CRPequip(m, m->equip[e], e);
    uint8_t* st = statusOf(id);
    if (st && (*st & kDown)) {
      // One unit per full 100 of maximum hp plus one, so 250 gives 3; the cap keeps it within a
      // byte.
      m->recovery = uint8_t(std::min<uint32_t>(uint32_t(m->maxHp) / 100 + 1, 255));
      q.members[p] = 0;
      if (q.count) q.count--;
      left++;
      if (q.leader == p) {
        // Position 4 means no leader. The search wraps round from the position just emptied, so
        // losing leader 2 tries 3, 0, then 1.
        q.leader = 4;
        for (int j = 1; j < 4; j++)
          if (q.members[(p + j) % 4]) {
            q.leader = uint8_t((p + j) % 4);
            break;
          }
      }
    } else {
      q.cost = uint32_t(q.cost) + uint32_t(CRPwage(m->level));
    }
  }
  // A squad with nobody left gives up its mission.
  if (!q.count) q.mission = 0;
  for (int id = 1; recover && id <= 16; id++) {
    uint8_t* st = statusOf(id);
    Member* m = st && (*st & kDown) ? CRPmember(id) : nullptr;
    if (!m) continue;
    // Comparing before subtracting keeps the byte from wrapping below zero. With recovery 3 and a
    // step of 1, the third pass ends it.
    if (m->recoveryStep >= m->recovery) {
      m->recovery = 0;
      *st = uint8_t((*st & ~kDown) | kEventPending);
    } else {
      m->recovery = uint8_t(m->recovery - m->recoveryStep);
    }
  }
  return left;
}

void DUNcmdReturn(ActTask* t) {
  CrpInstr in;
  if (!CRPinstr(t, 4, &in)) return;
  // 0 to 3 name a squad and 4 the current one; any other value selects none, and the instruction
  // is then stepped over with the result unchanged.
  int s = in.b(2) == 4 ? CRPcurrentSquadNo() : in.b(2) < 4 ? in.b(2) : -1;
  Squad* q = s >= 0 ? CRPsquad(s) : nullptr;
  if (q) {
    t->result = 0;
    t->result = DUNreturnSquad(*q, in.b(3) != 0);
  }
  step(t, in, 4);
}

// Compares the squad's three coordinates with the 16-bit values at bytes 2, 4 and 6, and jumps to
// the address in word 2 when all agree. Without a squad it falls through.
void DUNcmdAtPosition(ActTask* t) {
  CrpInstr in;
  if (!CRPinstr(t, 12, &in)) return;
  const Squad* q = CRPcurrentSquad();
  bool there = q;
  for (int k = 0; there && k < 3; k++) there = q->position[k] == LEget16(in.p + 2 + 2 * k);
  if (there) t->ip = in.w(2);
  else step(t, in, 12);
}

// Only a step actually taken continues behind the instruction; word 1 is the address for no step
// and word 2 the one for no route.
void DUNcmdAutoStep(ActTask* t) {
  CrpInstr in;
  if (!CRPinstr(t, 12, &in)) return;
  int dirs;
  switch (DUNautoStep(&dirs)) {
    case AUTO_NO_STEP: t->ip = in.w(1); break;
    case AUTO_NO_ROUTE: t->ip = in.w(2); break;
    case AUTO_STEPPED: step(t, in, 12); break;
  }
}

void DUNcmdResetMove(ActTask* t) {
  CrpInstr in;
  if (!CRPinstr(t, 4, &in)) return;
  DUNresetMove();
  step(t, in, 4);
}

void DUNcmdReplan(ActTask* t) {
  CrpInstr in;
  if (!CRPinstr(t, 4, &in)) return;
  DUNreplan(in.b(2));
  step(t, in, 4);
}

void DUNcmdAutoFlag(ActTask* t) {
  CrpInstr in;
  if (!CRPinstr(t, 4, &in)) return;
  switch (in.b(1)) {
    case 34: dunAutoWalk = 1; break;
    case 35: dunAutoWalk = 0; break;
    case 36:
      // This form is 8 bytes long, so it fetches again and returns itself instead of reaching the
      // 4-byte step below. It jumps when auto walking is off.
      if (!CRPinstr(t, 8, &in)) return;
      if (dunAutoWalk) step(t, in, 8);
      else t->ip = in.w(1);
      return;
    case 37: break;
    case 38: DUNsyncCell(in.b(2)); break;
    default: return GSQfault(t, "walk switch without a handler");
  }
  step(t, in, 4);
}

void DUNcmdSquad(ActTask* t) {
  CrpInstr in;
  if (!CRPinstr(t, 4, &in)) return;
  int ids[4];
  Member* ms[4];
  int sub = in.b(1);
  switch (sub) {
    case 48: haul(); break;
    // Marks members whose type bits meet the mask with state 0x10, except those with ability bit
    // 0x80.
    case 50: {
      int mask = LEget16(in.p + 2), n = squadMembers(ids, ms);
      for (int k = 0; k < n; k++)
        if ((attribute(ms[k], 0) & mask) && !(ms[k]->abilityBits & 0x80))
          ms[k]->states = uint16_t(ms[k]->states | 0x10);
      break;
    }
    // Spends one use of a skill. The member id comes from the task's result, where branches 71 and
    // 72 leave their pick. An id outside 1 to 16 is passed over, but a valid one without the skill
    // faults.
    case 51: {
      int id = t->result, skill = LEget16(in.p + 2);
      if (!validId(id)) break;
      Member* m = CRPmember(id);
      int k = m ? skillSlot(m, skill) : -1;
      if (k < 0) return GSQfault(t, "no member holds that skill with uses left");
      // Cannot wrap, since skillSlot only returns slots with uses left.
      m->uses[k] = uint8_t(m->uses[k] - 1);
      break;
    }
    case 52: {
      if (!CRPinstr(t, 8, &in)) return;
      int item = LEget16(in.p + 2), amount = LEget16(in.p + 4);
      Squad* q = CRPcurrentSquad();
      // Items 1 to 32 sit at index item - 1, and taking more than is there leaves 0.
      if (q && item >= 1 && item <= 32) q->stock[item - 1] = uint16_t(std::max(0, q->stock[item - 1] - amount));
      return step(t, in, 8);
    }
    case 55: break;
    // Replaces the whole status byte, so flags not in the operand are lost.
    case 56:
      if (uint8_t* st = statusOf(in.b(2))) *st = in.b(3);
      break;
    case 57: {
      int n = in.b(2);
      Squad* q = CRPcurrentSquad();
      if (!q || n < 1 || n > 4) break;
      // Empties positions from the front until n members remain, passing over the leader. With
      // four members, leader 2 and n = 2, positions 0 and 1 go.
      for (int p = 0; p < 4 && q->count > n; p++)
        if (q->members[p] && p != q->leader) {
          q->members[p] = 0;
          q->count--;
        }
      break;
    }
    default: return GSQfault(t, "squad operation without a handler");
  }
  step(t, in, 4);
}

// Jumps by a condition, a table or a random draw. Sub-operations with longer operands fetch the
// instruction again at their full length before reading them.
void DUNcmdBranch(ActTask* t) {
  CrpInstr in;
  if (!CRPinstr(t, 4, &in)) return;
  int sub = in.b(1), b2 = in.b(2), b3 = in.b(3);
  int ids[4];
  Member* ms[4];
  const Squad* q = CRPcurrentSquad();
  switch (sub) {
    case 64: return tableBranch(t, q && q->count ? q->count - 1 : 0, b2);
    // The table covers grades b2 to b3, with grades outside using the nearest end. For 2 to 5,
    // grade 4 takes word 3, grade 1 word 1 and grade 9 word 4.
    case 65: {
      int g = CRPgetSquadGrade();
      return tableBranch(t, g - std::min(g, b2), b3 - b2);
    }
    case 66: return tableBranch(t, int(MTHrand(uint32_t(b2))), b2);
    case 76: {
      const MissionDef* d = q && q->mission ? CRPmission(q->mission) : nullptr;
      // Turns the mission level into bands of twenty: 1 to 20 give 1, 21 to 40 give 2, and level 0
      // or no mission gives 0. Level 25 runs 34 / 10 = 3, then 4 / 2 = 2.
      int v = d ? d->level : 0, b = ((v + 9) / 10 + 1) / 2;
      return tableBranch(t, b - std::min(b, b2), b3 - b2);
    }
    case 67: case 68: case 74: {
      if (!CRPinstr(t, 8, &in)) return;
      // 67 asks whether the member is in the squad, 68 also that he is not down, and 74 never
      // jumps.
      bool taken = sub != 74 && validId(b2) && inSquad(b2);
      if (taken && sub == 68) taken = !(*statusOf(b2) & kDown);
      if (taken) t->ip = in.w(1);
      else step(t, in, 8);
      return;
    }
    case 69: case 70: case 71: {
      if (!CRPinstr(t, 12, &in)) return;
      int mask = LEget16(in.p + 4), n = squadMembers(ids, ms), hits[4], h = 0;
      for (int k = 0; k < n; k++)
        if (attribute(ms[k], b2) & mask) hits[h++] = ids[k];
      // 70 needs every member to match, so an empty squad passes it with 0 of 0; 69 and 71 need at
      // least one.
      bool taken = sub == 70 ? h == n : h > 0;
      // The draw happens only with a match, so the range is never zero.
      if (taken && sub == 71) t->result = hits[MTHrand(uint32_t(h))];
      if (taken) t->ip = in.w(2);
      else step(t, in, 12);
      return;
    }
    case 72: {
      if (!CRPinstr(t, 8, &in)) return;
      int skill = LEget16(in.p + 2), n = squadMembers(ids, ms), hits[4], h = 0;
      for (int k = 0; k < n; k++)
        if (skillSlot(ms[k], skill) >= 0) hits[h++] = ids[k];
      if (h) {
        t->result = hits[MTHrand(uint32_t(h))];
        t->ip = in.w(1);
      } else {
        step(t, in, 8);
      }
      return;
    }
    case 73: {
      if (!CRPinstr(t, 12, &in)) return;
      int item = LEget16(in.p + 2), n = LEget16(in.p + 4);
      if (q && item >= 1 && item <= 32 && q->stock[item - 1] >= n) t->ip = in.w(2);
      else step(t, in, 12);
      return;
    }
    // The addresses after the instruction end with a zero word, and one is drawn at random. Each
    // failed read stops the scan with a fault.
    case 75: {
      int count = 0;
      for (;; count++) {
        const uint8_t* w = SPCpeek(in.ip + 4 + 4 * uint32_t(count), 4);
        if (!w) return GSQfault(t, "address list runs off the script space");
        if (!LEget32(w)) break;
      }
      // An empty list is just the instruction and its zero word, 8 bytes in all.
      if (!count) t->ip = in.ip + 8;
      else t->ip = SPCread32(in.ip + 4 + 4 * MTHrand(uint32_t(count)));
      return;
    }
    default: return GSQfault(t, "branch without a handler");
  }
}

void DUNcmdEquip(ActTask* t) {
  CrpInstr in;
  if (!CRPinstr(t, 4, &in)) return;
  int sub = in.b(1), who = in.b(2);
  if (sub != 83 && sub != 84) return GSQfault(t, "equipment operation without a handler");
  int id = who;
  // With bit 0x80 the low seven bits are a squad position, so 0x82 means position 2; otherwise the
  // byte is a member id. An empty or impossible position faults, while an invalid id merely does
  // nothing.
  if (who & 0x80) {
    const Squad* q = CRPcurrentSquad();
    int p = who & 0x7F;
    id = q && p < 4 ? q->members[p] : 0;
    if (!id) return GSQfault(t, "no member at that squad position");
  }
  Member* m = validId(id) ? CRPmember(id) : nullptr;
  if (m && sub == 83) CRPequip(m, in.b(3), CRPequipSlotOf(m, in.b(3)));
  step(t, in, 4);
}

namespace {
constexpr GsqHandler R = DUNcmdAutoFlag, S = DUNcmdSquad, B = DUNcmdBranch, E = DUNcmdEquip;
}  // namespace

// Indexed by sub-operation number, so order matters. A handler shared by a block of 16 reads the
// number again from byte 1 and faults on those it does not know.
const GsqHandler GSQ_EXPLORE[DUN_EXPLORE_SUBOPS] = {
    DUNcmdReturn, DUNcmdAtPosition, DUNcmdAutoStep, DUNcmdResetMove, DUNcmdReplan, nullptr, nullptr, nullptr,  // 0
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,  // 8
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,  // 16
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,  // 24
    R, R, R, R, R, R, R, R, R, R, R, R, R, R, R, R,  // 32-47
    S, S, S, S, S, S, S, S, S, S, S, S, S, S, S, S,  // 48-63
    B, B, B, B, B, B, B, B, B, B, B, B, B, B, B, B,  // 64-79
    E, E, E, E, E, E, E, E, E, E, E, E, E, E, E, E,  // 80-95
};  // 96-111: no handler

void DUNinstallExploreGroup() { GSQsetGroup(GSQ_EXPLORE_GROUP, GSQ_EXPLORE, DUN_EXPLORE_SUBOPS); }

}  // namespace kyr::dun
