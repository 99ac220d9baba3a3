/*
 * Decides whether some member of the current squad passes a percentage check and applies harm to
 * the squad's members, stock or money. The instruction handler reads its operands, calls one of
 * three checks or the harm routine, then sets the task's result and next address. Every path first
 * packs the occupied positions into parallel id and record arrays, so members are tried in squad
 * order and the first success ends a check. Random draws come from one shared generator, so their
 * number and order affect later results.
 */
#include "kyr4_1/tactics/dunmapcheck.h"

#include <algorithm>
#include <cstring>

#include "engine/gsq.h"
#include "engine/mth.h"
#include "kyr4_1/tactics/crpcmd.h"

namespace kyr::dun {

using namespace kyr::tac;

namespace {

// The occupied positions of the squad in order: member ids and records.
int occupied(const Squad& q, int ids[4], Member* members[4]) {
  // Packs out the gaps: positions 0, 2, 0, 9 give ids 2, 9 and a count of 2, so later indexes are
  // not squad positions.
  int n = 0;
  for (int p = 0; p < 4; p++) {
    int id = q.members[p];
    Member* m = id ? CRPmember(id) : nullptr;
    if (!m) continue;
    ids[n] = id, members[n] = m;
    n++;
  }
  return n;
}

// Uses up a draw even when c is 0 or less, which cannot succeed; 100 or more always does.
bool chance(int c) { return int(MTHrand(100)) < c; }

void markFallen(int id) {
  CorpsBlock* c = CRPcorps();
  if (c && id >= 1 && id <= 16) c->status[id - 1] |= 0x02;
}

// Loses pct % of its hit points (not below 0); fallen at 0.
void loseHp(Member* m, int id, uint32_t pct) {
  // The 64-bit product keeps large hit points from overflowing. The loss rounds down, so 1 point
  // at 50 % loses nothing.
  uint64_t hp = uint32_t(m->hp), loss = hp * pct / 100;
  m->hp = uint32_t(loss >= hp ? 0 : hp - loss);
  if (uint32_t(m->hp) == 0) markFallen(id);
}

int price(int item) {
  const ItemUseDef* d = CRPitemUse(item);
  return d ? int(d->price) : 0;
}

void rob(Squad& q, int a) {
  uint64_t total = 0;
  for (int i = 1; i <= 32; i++)
    if (price(i)) total += q.stock[i - 1];
  // The odds per unit shrink as the priced stock grows: a = 40 with 5 units gives 40 in 300.
  uint64_t range = uint64_t(a) * total + 100;
  uint32_t r32 = uint32_t(std::min<uint64_t>(range, 0xFFFFFFFFu));
  int32_t units = 0;
  for (int i = 1; i <= 32; i++) {
    if (!price(i)) continue;
    // The count is taken beforehand because the stock drops inside the loop; each original unit
    // gets one draw.
    int n = q.stock[i - 1];
    for (int u = 0; u < n; u++)
      if (MTHrand(r32) < uint32_t(a)) {
        q.stock[i - 1] = uint16_t(q.stock[i - 1] - 1);
        units++;
      }
  }
  // A share in ten-thousandths: a = 40 gives 3200 to 3999, so about 32 to 40 % of the funds.
  int64_t d = a == 100 ? 10000 : std::min<int64_t>(10000, 80 * int64_t(a) + MTHrand(uint32_t(20 * a)));
  int64_t funds = uint32_t(q.funds), lost = funds * d / 10000;
  q.funds = uint32_t(funds - lost);
  GSQsetVar(40, units);
  GSQsetVar(41, int32_t(lost));
}

// The word is signed, so a negative chance stays negative and fails.
int taskWord(const ActTask* t, int off) {
  int16_t v;
  std::memcpy(&v, reinterpret_cast<const uint8_t*>(t) + off, 2);
  return v;
}

}  // namespace

// The adjusted chance carries over to the next member: at alertness 50, two members without the
// flags turn 60 into 30, then 15. Once it leaves 1 to 99 it is no longer adjusted.
int DUNcheckAvoid(const Squad& q, int c) {
  int ids[4];
  Member* ms[4];
  int n = occupied(q, ids, ms);
  for (int k = 0; k < n; k++) {
    if (c > 0 && c < 100) {
      c += (50 - q.alertness) * 2 / 5;
      if ((ms[k]->fieldFlags & 0x10) || (ms[k]->flags2 & 0x01)) c += ms[k]->level * 30 / 100;
      else c /= 2;
    }
    if (chance(c)) return ids[k];
  }
  return 0;
}

int DUNcheckSkill(const Squad& q, int mask, int c) {
  int ids[4];
  Member* ms[4];
  int n = occupied(q, ids, ms);
  for (int k = 0; k < n; k++) {
    int f = ms[k]->flags2;
    bool able = ((mask & 1) && (f & 0x01)) || ((mask & 2) && (f & 0x04)) || ((mask & 4) && (f & 0x08));
    if (!able) continue;
    if (c > 0 && c < 100) c += ms[k]->level * 30 / 100;
    if (chance(c)) return ids[k];
  }
  return 0;
}

int DUNcheckAgility(const Squad& q, int c0) {
  int ids[4];
  Member* ms[4];
  int n = occupied(q, ids, ms);
  for (int k = 0; k < n; k++) {
    // c0 / 4 is truncated first, so a c0 below 4 leaves only the alertness term, which is negative
    // above 50.
    int c = ms[k]->stats[7] * (c0 / 4) / 100 + (50 - q.alertness) / 5;
    if (chance(c)) return ids[k];
  }
  return 0;
}

// The caller's array needs room for four ids; only the first entries, up to the returned count,
// are written.
int DUNharm(Squad& q, int effect, int a, int listed[4]) {
  int ids[4];
  Member* ms[4];
  int n = occupied(q, ids, ms), count = 0;
  auto all = [&] {
    for (int k = 0; k < n; k++) listed[k] = ids[k];
    count = n;
  };
  switch (effect) {
    case 0:
      if (n) {
        int k = int(MTHrand(uint32_t(n)));
        loseHp(ms[k], ids[k], uint32_t(a));
        listed[count++] = ids[k];
      }
      break;
    case 1: case 2: case 3:
      for (int k = 0; k < n; k++) {
        int id = ids[k];
        // Members 9 and 10 belong to both groups, so effects 1 and 2 each hit them.
        bool hit = effect == 3 || (effect == 1 && id <= 10) ||
                   (effect == 2 && ((id >= 9 && id <= 12) || id >= 15));
        if (!hit) continue;
        loseHp(ms[k], id, uint32_t(a));
        listed[count++] = id;
      }
      break;
    case 4:
      for (int k = 0; k < n; k++)
        if (chance(a) && !(ms[k]->abilityBits & 0x08)) ms[k]->states = uint16_t(ms[k]->states | 0x01);
      all();
      break;
    case 5: case 6:
      for (int k = 0; k < n; k++)
        for (int s = 0; s < 4; s++) {
          // The change truncates before it is applied: 15 lowered by 50 % loses 7 and becomes 8.
          int64_t x = ms[k]->stats[s], d = int64_t(a) * x / 100;
          ms[k]->stats[s] = uint16_t(effect == 5 ? std::min<int64_t>(x + d, 0xFFFF) : std::max<int64_t>(x - d, 0));
        }
      all();
      break;
    case 7:
      for (int k = 0; k < n; k++) {
        uint8_t* p = reinterpret_cast<uint8_t*>(ms[k]) + 76;
        uint32_t v = LEget32(p) + uint32_t(a);
        for (int i = 0; i < 4; i++) p[i] = uint8_t(v >> (8 * i));
      }
      all();
      break;
    case 8:
      rob(q, a);
      all();
      break;
    case 9:
      for (int k = 0; k < n; k++)
        if (chance(a & 0xFF)) {
          loseHp(ms[k], ids[k], uint32_t(a >> 8));
          listed[count++] = ids[k];
        }
      break;
    default: break;
  }
  return count;
}

void DUNcmdPartyCheck(ActTask* t) {
  CrpInstr in;
  if (!CRPinstr(t, 4, &in)) return;
  // The kind decides the instruction's length, so its first 4 bytes are fetched alone before the
  // full 8 or 12.
  int kind = in.b(2);
  if (kind > 3) return GSQfault(t, "party check without a handler");
  Squad* q = CRPcurrentSquad();
  if (kind == 3) {
    if (!CRPinstr(t, 8, &in)) return;
    int listed[4], n = q ? DUNharm(*q, in.b(3), LEget16(in.p + 4), listed) : 0;
    if (n) t->result = listed[MTHrand(uint32_t(n))];
    t->ip = in.ip + 8;
    return;
  }
  if (!CRPinstr(t, 12, &in)) return;
  int id = 0;
  if (q) {
    if (kind == 0) id = DUNcheckAvoid(*q, taskWord(t, in.b(5)));
    else if (kind == 1) id = DUNcheckSkill(*q, taskWord(t, in.b(4)), taskWord(t, in.b(6)));
    else id = DUNcheckAgility(*q, taskWord(t, in.b(6)));
  }
  // Success jumps to the address in the third word; failure steps over the 12 bytes and leaves the
  // result as it was.
  if (id) {
    t->result = id;
    t->ip = in.w(2);
  } else {
    t->ip = in.ip + 12;
  }
}

}  // namespace kyr::dun
