/*
 * Carries out the script commands that manage the corps: editing members, arranging squads and
 * settling their haul, and moving missions from outbreak to outcome. The three entry points at the
 * end decode the instruction at the task's ip, work on the corps data and then step ip past it.
 * Where a text is started ip stays put, so the same command runs again afterwards; the steps
 * before it therefore mark what they have dealt with first. The loss roll writes the tally that
 * settling the haul reads, so it has to run before the settling. Results for the scripts go out
 * through numbered variables and the task's work value.
 */
#include "kyr4_1/tactics/crpmgmt.h"

#include <cstring>

#include "engine/gsq.h"
#include "engine/kyrdisplay.h"
#include "engine/mth.h"
#include "engine/spc.h"
#include "kyr4_1/tactics/crpins.h"

namespace kyr::tac {

// Units brought in, by item id; zero or less counts as none. Settling empties it.
int32_t crpHaul[CRP_ITEMS];
// Units lost, by item id, from haul and squad stock together. Each loss roll clears it first;
// settling reads it and leaves it standing.
int32_t crpLossTally[CRP_ITEMS];

namespace {

constexpr int64_t kFundsLimit = 99999999, kCountLimit = 99999;
constexpr uint8_t kDown = 0x02, kEventPending = 0x04;
constexpr uint8_t kLottery = 0x01, kUndecidedFails = 0x02, kNotCounted = 0x04;
constexpr uint16_t kPoison = 0x01;

int64_t clampTo(int64_t v, int64_t lo, int64_t hi) { return v < lo ? lo : v > hi ? hi : v; }
// The sum is formed in 64 bits, so two large 32-bit values are clamped instead of wrapping round.
void addLimited(I32& field, int64_t d, int64_t lo, int64_t hi) { field = int32_t(clampTo(int64_t(field) + d, lo, hi)); }
void addVar(int n, int64_t d, int64_t hi) { GSQsetVar(uint32_t(n), int32_t(clampTo(int64_t(GSQgetVar(uint32_t(n))) + d, INT32_MIN, hi))); }

// The signed 16-bit task word at a byte offset of the script task.
int taskWord(const ActTask* t, int off) {
  int16_t v;
  std::memcpy(&v, reinterpret_cast<const uint8_t*>(t) + off, 2);
  return v;
}

// An operand through its source kind: 1 a variable, 2 a task word, 3 a word of the
// current object (0 when it does not resolve), else the operand itself.
int source(const ActTask* t, int kind, uint16_t operand) {
  // Signs differ by source: a task or object word of 0xFFFF reads as -1, but as a direct operand
  // it is 65535.
  switch (kind) {
    case 1: return GSQgetVar(operand & 0xFF);
    case 2: return taskWord(t, operand & 0xFF);
    case 3: {
      const uint8_t* p = t->ext ? SPCpeek(t->ext + (operand & 0xFF), 2) : nullptr;
      return p ? int16_t(LEget16(p)) : 0;
    }
    default: return operand;
  }
}

// A text taken as the message operation's mode 1 takes it; ip stays on the word so
// that the command goes on once the text is done. False (nothing started) for none.
bool startText(ActTask* t, uint32_t text) {
  if (!text) return false;
  t->msgSlot = kyr::MSQallocSlot(text, t);
  t->exec = SPCfuncId(kyr::MSQrun);
  gsqYield = 1;
  return true;
}

// The range register: low half first, high half last, both within 0..hi.
void range(const ActTask* t, int hi, int* lo, int* last) {
  // A work value of 0x00050002 gives 2 to 5. Only the last is capped; a first beyond it makes the
  // callers' loops run not at all.
  uint32_t r = uint32_t(t->result);
  *lo = int(r & 0xFFFF);
  *last = int(r >> 16);
  if (*last > hi) *last = hi;
}

// ---- sub-op 19 ------------------------------------------------------------------

// The members an instruction selects.
int selectMembers(const ActTask* t, const CrpInstr& in, Member* out[16]) {
  // With bit 0x80 the choice is made within the current squad, otherwise among ids 1 to 16. A
  // nonzero byte 3 names a task word holding the one position or id wanted; 0 takes them all.
  // Empty positions hold 0 and are dropped by the id check.
  int n = 0, off = in.b(3);
  auto add = [&](int id) {
    if (id < 1 || id > 16) return;
    if (Member* m = CRPmember(id)) out[n++] = m;
  };
  if (in.b(2) & 0x80) {
    Squad* q = CRPcurrentSquad();
    if (!q) return 0;
    if (off) {
      int pos = taskWord(t, off);
      if (pos >= 0 && pos <= 3) add(q->members[pos]);
    } else {
      for (int p = 0; p < 4; p++) add(q->members[p]);
    }
  } else if (off) {
    add(taskWord(t, off));
  } else {
    for (int id = 1; id <= 16; id++) add(id);
  }
  return n;
}

uint8_t* memberStatus(const Member* m) {
  // Null without a corps block or for an id outside 1 to 16, so callers must test it.
  CorpsBlock* c = CRPcorps();
  return c && m->id >= 1 && m->id <= 16 ? &c->status[m->id - 1] : nullptr;
}

int partyUses(int skill) {
  SkillDef* d = skill ? CRPskill(1, skill) : nullptr;
  return d ? d->uses : 0;
}

// Slot k alone (k >= 0) or all slots first..first + count - 1 (k < 0); a skill below 0
// takes each slot's own learned skill.
void setSkills(Member* m, int first, int count, int k, int skill) {
  int lo = first, hi = first + count - 1;
  if (k >= 0) {
    // k counts within the group: with first 2 and count 4, k = 1 means slot 3. A k past the group
    // changes nothing, so it cannot spill into other slots.
    if (k >= count) return;
    lo = hi = first + k;
  }
  for (int s = lo; s <= hi; s++) {
    // Both the current and the learned skill are written, with full uses. A negative skill thus
    // undoes a temporary change and refills the uses.
    int id = skill >= 0 ? skill : m->learned[s];
    m->skills[s] = uint16_t(id);
    m->learned[s] = uint16_t(id);
    m->uses[s] = m->learnedUses[s] = uint8_t(partyUses(id));
  }
}

// Slot k alone (k >= 0) or all four; item below 0: each slot's own item again.
void setEquipment(Member* m, int k, int item) {
  int lo = 0, hi = 3;
  if (k >= 0) {
    if (k > 3) return;
    lo = hi = k;
  }
  for (int s = lo; s <= hi; s++) {
    // Read before CRPequip runs, because the item that was there has to go back to the warehouse.
    // The same item again is only equipped anew and moves no stock.
    int old = m->equip[s];
    if (item < 0 || item == old) {
      CRPequip(m, old, s);
      continue;
    }
    // Only an accepted item moves through the warehouse: a refused one changes nothing.
    if (item >= CRP_ITEMS || CRPequip(m, item, s) != s) continue;
    m->proficiency[s] = 0;
    if (old) CRPaddStock(old, 1);
    if (item) CRPaddStock(item, -1);
  }
}

void recover(Member* m, uint16_t w) {
  uint8_t* status = memberStatus(m);
  // Bit 0x8000 overrides the member's ability bit 0x100, which otherwise blocks both reviving and
  // healing. Bit 0x1000 does the same for ability bit 0x200 and the poison cure below.
  bool skip = !(w & 0x8000) && (m->abilityBits & 0x100);
  bool down = status && (*status & kDown);
  if (!skip && (w & 0x4000) && down) {
    *status = uint8_t((*status & ~kDown) | kEventPending);
    // Reviving also sets the event bit, which memberEvents later turns into a text. A member who
    // is down is not healed by 0x2000 alone; with 0x4000 as well, the revival comes first.
    m->recovery = 0;
    m->hp = uint32_t(m->maxHp);
    down = false;
  }
  if (!skip && (w & 0x2000) && !down) m->hp = uint32_t(m->maxHp);
  if ((w & 0x0800) && !((m->abilityBits & 0x200) && !(w & 0x1000))) m->states = uint16_t(m->states & ~kPoison);
  if (w & 0x0400) {
    for (int s = 0; s < 6; s++) {
      m->skills[s] = uint16_t(m->learned[s]);
      m->uses[s] = m->learnedUses[s];
    }
    for (int s = 0; s < 4; s++) CRPequip(m, m->equip[s], s);
  }
}

bool hasSkill(const Member* m, int mode, int skill) {
  // Mode 16 looks at learned slots 0 and 1, mode 17 at 2 to 5. Mode 18 wants a current skill that
  // still has uses left, and the remaining mode compares the equipment.
  switch (mode) {
    case 16:
    case 17:
      for (int s = mode == 16 ? 0 : 2; s <= (mode == 16 ? 1 : 5); s++)
        if (m->learned[s] == skill) return true;
      return false;
    case 18:
      for (int s = 0; s < CRP_SKILL_SLOTS; s++)
        if (m->skills[s] == skill && m->uses[s]) return true;
      return false;
    default:
      for (int s = 0; s < 4; s++)
        if (m->equip[s] == skill) return true;
      return false;
  }
}

// ---- sub-op 20 ------------------------------------------------------------------

// Into position k (k >= 0) or the first empty one.
void placeMember(Squad* q, int id, int k) {
  if (id < 1 || id > 16 || k > 3) return;
  // The member is taken out of all four squads first, so an id never stands in two places. This
  // may free a position in the same squad, which the search for an empty one then finds. An
  // occupant of position k is overwritten and not moved elsewhere.
  for (int s = 0; s < 4; s++)
    if (Squad* o = CRPsquad(s))
      for (uint8_t& p : o->members)
        if (p == id) p = 0;
  if (k >= 0) {
    q->members[k] = uint8_t(id);
    return;
  }
  for (uint8_t& p : q->members)
    if (!p) {
      p = uint8_t(id);
      return;
    }
}

int haulUnits(int item) { return item >= 0 && item < CRP_ITEMS && crpHaul[item] > 0 ? crpHaul[item] : 0; }
int price(int item) {
  ItemUseDef* d = CRPitemUse(item);
  return d ? d->price : 0;
}

void lossRoll(ActTask* t, Squad* q) {
  // The tally and this roll's variables are reset before the check on the work value, so a roll
  // that does nothing leaves no old figures behind. Variables 40 and 41 hold this roll's units and
  // funds; 42 and 43 add up over several rolls.
  std::memset(crpLossTally, 0, sizeof crpLossTally);
  GSQsetVar(40, 0);
  GSQsetVar(41, 0);
  int64_t sum = 0;
  for (int i = 0; i < CRP_ITEMS; i++) sum += haulUnits(i);
  GSQsetVar(39, int32_t(clampTo(sum, 0, INT32_MAX)));
  int64_t m = t->result, c = q->count;
  if (m <= 0) return;
  auto roll = [&](int item, int units) {
    // Items without a price cannot be lost and use up no random numbers.
    if (!units || !price(item)) return;
    for (int u = 0; u < units; u++) {
      // Each unit goes with a chance of m in m + c: with m = 1 and three members, one in four.
      if (MTHrand(uint32_t(m + c)) >= uint32_t(m)) continue;
      crpLossTally[item]++;
      addVar(40, 1, INT32_MAX);
      addVar(42, 1, kFundsLimit);
    }
  };
  for (int i = 0; i < CRP_ITEMS; i++) roll(i, haulUnits(i));
  for (int i = 1; i <= 32; i++) roll(i, q->stock[i - 1]);
  // The share of the funds lost is f over total. With m = 2 and two members total is 400 and f
  // runs from 160 to 199, so 40 to just under 50 percent goes. An empty squad has f equal to total
  // and loses everything.
  int64_t f = c > 0 ? int64_t(MTHrand(uint32_t(20 * m))) + 80 * m : 100 * m;
  int64_t total = (m + c) * 100;
  int64_t taken = int64_t(uint32_t(q->funds)) * (f < total ? f : total) / total;
  GSQsetVar(41, int32_t(taken));
  q->funds = uint32_t(int64_t(uint32_t(q->funds)) - taken);
  addVar(43, taken, kFundsLimit);
}

void settleHaul(Squad* q) {
  int64_t sale = 0;
  for (int i = 0; i < CRP_ITEMS; i++) {
    int h = haulUnits(i), lost = crpLossTally[i];
    crpHaul[i] = 0;
    // Losses use up the haul first and only the rest comes out of the squad's stock: 3 brought in
    // and 5 lost takes 2 from the stock. Only items 1 to 32 have such a stock.
    if (lost > h) {
      if (i >= 1 && i <= 32) {
        int s = q->stock[i - 1] - (lost - h);
        q->stock[i - 1] = uint16_t(s < 0 ? 0 : s);
      }
    } else if (h > lost) {
      uint16_t w = CRPwarehouse(i);
      // The count is the low 12 bits; the marks above it are kept. With 990 stored and 20 arriving
      // it stays at 999 and the 11 left over are sold at five times the price each.
      int64_t count = (w & 0xFFF) + (h - lost);
      if (count < 1000) {
        CRPsetWarehouse(i, uint16_t((w & 0xF000) | 0x8000 | count));
      } else {
        CRPsetWarehouse(i, uint16_t((w & 0x7000) | 0x8000 | 999));
        sale += (count - 999) * 5 * price(i);
      }
    }
  }
  GSQsetVar(45, int32_t(clampTo(sale, 0, INT32_MAX)));
  if (CorpsBlock* c = CRPcorps()) addLimited(c->funds, sale, INT32_MIN, kFundsLimit);
}

// ---- sub-op 21 ------------------------------------------------------------------

uint8_t* progress(int m) {
  CorpsBlock* c = CRPcorps();
  return c ? &c->progress[m] : nullptr;
}

// One turn of time for the running missions, those at 0 to 99. A speed of 10 adds 5 to 14. A
// mission reaching 100 is logged, counted as failed and left at exactly 100, which startAndSettle
// takes as the sign to show its end text.
void advance() {
  CorpsBlock* c = CRPcorps();
  if (!c) return;
  for (int m = 0; m < CRP_MISSIONS; m++) {
    if (c->progress[m] > 99) continue;
    MissionDef* d = CRPmission(m);
    if (!d) continue;
    int p = c->progress[m] + d->speed / 2 + int(MTHrand(d->speed));
    if (p < 100) {
      c->progress[m] = uint8_t(p);
      continue;
    }
    CRPlogMission(m, 6);
    addLimited(c->renown, d->renownLoss, -kFundsLimit, kFundsLimit);
    addLimited(c->failed, 1, INT32_MIN, kCountLimit);
    c->progress[m] = 100;
  }
}

// Runs a mission's start condition on the task: true when it lets the mission start
// (no script, or the work value left 0). *alive false when the task ended.
bool conditionHolds(ActTask* t, const MissionDef* d, bool* alive) {
  if (!d->condition) return true;
  uint32_t serial = ACTserial(t);
  // Cleared first, so a condition script that leaves the work value alone lets the mission start.
  // The caller's work value is lost.
  t->result = 0;
  GSQcall(t, d->condition);
  *alive = ACTserial(t) == serial;
  return *alive && t->result == 0;
}

// False when the task ended.
bool outbreak(ActTask* t) {
  CorpsBlock* c = CRPcorps();
  if (!c) return true;
  bool alive = true;
  // Missions outside the lottery start as soon as their condition holds, from 253 or 254. They are
  // handled first, so that they count as running when the free places are worked out below.
  for (int m = 0; m < CRP_MISSIONS; m++) {
    MissionDef* d = CRPmission(m);
    if (!d || (d->flags & kLottery) || (c->progress[m] != 253 && c->progress[m] != 254)) continue;
    bool go = conditionHolds(t, d, &alive);
    if (!alive) return false;
    if (go) c->progress[m] = 255;
  }
  int candidates[CRP_MISSIONS], weights[CRP_MISSIONS], k = 0, total = 0;
  int period = c->period;
  for (int m = 0; m < CRP_MISSIONS; m++) {
    MissionDef* d = CRPmission(m);
    // The lottery takes only missions at 254 that have a weight in the current period. The
    // condition script is called last, since it can end the task.
    if (!d || !(d->flags & kLottery) || c->progress[m] != 254 || period > 7 || !d->weights[period]) continue;
    bool go = conditionHolds(t, d, &alive);
    if (!alive) return false;
    if (!go) continue;
    candidates[k] = m, weights[k] = d->weights[period], total += weights[k], k++;
  }
  int running = 0;
  for (int m = 0; m < CRP_MISSIONS; m++) {
    MissionDef* d = CRPmission(m);
    int p = c->progress[m];
    if (d && !(d->flags & kNotCounted) && (p == 255 || p <= 99) && d->speed) running++;
  }
  // Four counted missions may run at once; the lottery fills free places only, and no more than
  // there are candidates.
  int n = running < 4 ? 4 - running : 0;
  if (n > k) n = k;
  if (n <= 0) return true;
  // Row n holds the limits for up to n starts. With two places a roll below 30 starts none, 30 to
  // 69 one, and 70 or more two. The 101s are out of reach of a roll below 100.
  static const int kBands[5][4] = {{}, {50, 101, 101, 101}, {30, 70, 101, 101}, {20, 50, 80, 101}, {12, 34, 66, 88}};
  int r = int(MTHrand(100)), start = 0;
  while (start < n && r >= kBands[n][start]) start++;
  for (int i = 0; i < start && total > 0; i++) {
    // Weighted draw without putting back: for weights 5 and 3 a draw of 6 passes the first (1
    // left) and falls on the second. The chosen one leaves both arrays and the total, so it cannot
    // be drawn again.
    int draw = int(MTHrand(uint32_t(total)));
    for (int j = 0; j < k; j++) {
      draw -= weights[j];
      if (draw >= 0) continue;
      c->progress[candidates[j]] = 255;
      total -= weights[j];
      for (int x = j; x + 1 < k; x++) candidates[x] = candidates[x + 1], weights[x] = weights[x + 1];
      k--;
      break;
    }
  }
  return true;
}

// True when a text was started (the turn is over).
bool startAndSettle(ActTask* t, int keep) {
  CorpsBlock* c = CRPcorps();
  if (!c) return false;
  for (int m = 0; m < CRP_MISSIONS; m++) {
    int p = c->progress[m];
    MissionDef* d = CRPmission(m);
    if (p == 100 || p == 101) {
      // Moved on to 102 before the text starts: when the command runs again after the text, this
      // mission is not announced twice.
      c->progress[m] = 102;
      if (d && d->endText) {
        // Tells the text which mission it is about.
        GSQsetVar(37, m);
        if (startText(t, d->endText)) return true;
      }
    } else if (p == 102) {
      // With keep set, a settled mission goes back to 254, where it can break out again.
      if (keep) c->progress[m] = 254;
    } else if (p == 255 && d) {
      // A range of 20 starts the mission at 10 to 29. The cap at 99 keeps a new mission from
      // counting as already run out.
      int v = int(MTHrand(d->range)) + d->range / 2;
      c->progress[m] = uint8_t(v > 99 ? 99 : v);
      if (!(d->flags & kNotCounted)) addLimited(c->incidents, 1, INT32_MIN, kCountLimit);
      if (d->startText) {
        GSQsetVar(37, m);
        if (startText(t, d->startText)) return true;
      }
    }
  }
  return false;
}

// The renown change is the mission's own figure plus variable 38. setProgress is false where the
// caller sets the progress itself.
void failMission(CorpsBlock* c, int m, const MissionDef* d, bool setProgress) {
  CRPlogMission(m, 4);
  addLimited(c->renown, int64_t(d->renownLoss) + GSQgetVar(38), -kFundsLimit, kFundsLimit);
  addLimited(c->failed, 1, INT32_MIN, kCountLimit);
  if (setProgress && !(d->flags & kNotCounted)) c->progress[m] = 101;
}

void endMission(CorpsBlock* c, int m, const MissionDef* d) {
  CRPlogMission(m, 3);
  // Only missions that are not counted change the renown here; the others are just logged.
  if (d->flags & kNotCounted) addLimited(c->renown, int64_t(d->renownLoss) + GSQgetVar(38), -kFundsLimit, kFundsLimit);
}

void outcome(const ActTask* t, int kind) {
  CorpsBlock* c = CRPcorps();
  if (!c) return;
  int lo, hi;
  range(t, CRP_MISSIONS - 1, &lo, &hi);
  for (int m = lo; m <= hi; m++) {
    MissionDef* d = CRPmission(m);
    int p = c->progress[m];
    // Puts back whatever has started or ended, and does so before the check for a definition, so
    // missions without one are covered too.
    if (kind == 7) {
      if (p < 128) c->progress[m] = 254;
      continue;
    }
    // Progress above 100 means settled or not begun, so a success that moved on to 102 is not
    // rewarded a second time.
    if (!d || p > 100) continue;
    switch (kind) {
      case 2: {
        CRPlogMission(m, 2);
        addLimited(c->renown, int64_t(d->renownWin) + GSQgetVar(38), -kFundsLimit, kFundsLimit);
        int32_t before = c->funds;
        addLimited(c->funds, int64_t(d->reward) + GSQgetVar(62), -kFundsLimit, kFundsLimit);
        // The change after clamping, not the reward itself: funds of 99999900 and a reward of 500
        // report 99.
        GSQsetVar(52, int32_t(c->funds) - before);
        if (!(d->flags & kNotCounted)) {
          addLimited(c->succeeded, 1, INT32_MIN, kCountLimit);
          c->progress[m] = 102;
        }
        break;
      }
      case 3: endMission(c, m, d); break;
      case 4: failMission(c, m, d, true); break;
      case 5:
        if (d->flags & kUndecidedFails)
          failMission(c, m, d, false);
        else
          endMission(c, m, d);
        if (!(d->flags & kNotCounted) && (d->flags & kUndecidedFails)) c->progress[m] = 101;
        break;
      default: break;
    }
  }
}

// True when a member-event text was started.
bool memberEvents(ActTask* t) {
  CorpsBlock* c = CRPcorps();
  if (!c) return false;
  for (int id = 1; id <= 16; id++) {
    if (!(c->status[id - 1] & kEventPending)) continue;
    // Cleared before the text starts, so the repeated command goes on to the next member. Without
    // a text the event is simply dropped.
    c->status[id - 1] = uint8_t(c->status[id - 1] & ~kEventPending);
    GSQsetVar(10, id);
    uint32_t entries = GSQbankEntries(4);
    if (startText(t, entries ? SPCread32(entries + 9 * 4) : 0)) return true;
  }
  return false;
}

}  // namespace

uint16_t CRPaddStock(int item, int n) {
  if (item < 0 || item >= CRP_ITEMS) return 0;
  uint16_t w = CRPwarehouse(item);
  // A warehouse word keeps the count in its low 12 bits and marks in the upper four. Adding sets
  // mark 0x8000 and stops at 999; taking stops at 0 and leaves the marks, so an item that has run
  // out keeps them.
  int count = w & 0xFFF;
  if (n > 0) {
    if (count + n < 999)
      w = uint16_t((w & 0xF000) | 0x8000 | (count + n));
    else
      w = uint16_t((w & 0x7000) | 0x8000 | 999);
  } else if (n < 0) {
    int64_t left = int64_t(count) + n;
    w = uint16_t((w & 0xF000) | (left < 0 ? 0 : left));
  }
  CRPsetWarehouse(item, w);
  return w;
}

void CRPlogMission(int mission, int kind) {
  CorpsBlock* c = CRPcorps();
  if (!c || !kind) return;
  // The newest entry comes first; the other 31 move down and the oldest drops out. The ranges
  // overlap, hence memmove.
  std::memmove(&c->log[1], &c->log[0], sizeof(MissionLog) * 31);
  c->log[0].mission = uint16_t(mission);
  c->log[0].kind = uint16_t(kind);
}

void CRPrecountSquads() {
  for (int s = 0; s < 4; s++) {
    Squad* q = CRPsquad(s);
    if (!q) continue;
    int count = 0, cost = 0;
    for (int p = 0; p < 4; p++) {
      if (!q->members[p]) continue;
      count++;
      // A position whose member record is missing still counts as filled but costs nothing.
      if (Member* m = CRPmember(q->members[p])) cost += CRPwage(m->level);
    }
    q->count = uint8_t(count);
    // The lead passes to the next filled position, going round: if 2 is empty, then 3, 0 and 1 are
    // tried. In an empty squad the leader stays as it is.
    if (q->leader > 3 || !q->members[q->leader]) {
      for (int i = 1; i <= 4; i++) {
        int p = (q->leader + i) & 3;
        if (q->members[p]) {
          q->leader = uint8_t(p);
          break;
        }
      }
    }
    q->cost = uint32_t(cost);
    // A squad without members cannot hold a mission.
    if (!count) q->mission = 0;
  }
}

void CRPresetManagement() {
  std::memset(crpHaul, 0, sizeof crpHaul);
  std::memset(crpLossTally, 0, sizeof crpLossTally);
}

void CRP_memberEdit(ActTask* t) {
  CrpInstr in;
  if (!CRPinstr(t, 8, &in)) return;
  int mode = in.b(2) & 0x7F;
  Member* members[16];
  int n = selectMembers(t, in, members);
  // A task word named by an operand byte; -1 when the byte is 0.
  auto word = [&](int byte) { return in.b(byte) ? taskWord(t, in.b(byte)) : -1; };
  // These modes are a 12-byte branch: the script jumps to the address in the third word as soon as
  // one selected member has the skill or item, and otherwise goes on behind the instruction.
  if (mode >= 16 && mode <= 19) {
    if (!CRPinstr(t, 12, &in)) return;
    int skill = taskWord(t, in.b(5)) & 0xFFFF;
    for (int i = 0; i < n; i++)
      if (hasSkill(members[i], mode, skill)) {
        t->ip = in.w(2);
        return;
      }
    t->ip = in.ip + 12;
    return;
  }
  for (int i = 0; i < n; i++) {
    Member* m = members[i];
    switch (mode) {
      // The mask keeps a task word of -1 apart from a missing operand: it arrives as 65535, while
      // only an operand byte of 0 gives the -1 that restores a slot's own skill.
      case 0: setSkills(m, 0, 2, word(4), in.b(5) ? word(5) & 0xFFFF : -1); break;
      case 1: setSkills(m, 2, 4, word(4), in.b(5) ? word(5) & 0xFFFF : -1); break;
      case 3: setEquipment(m, word(4), in.b(5) ? word(5) & 0xFFFF : -1); break;
      case 4: recover(m, LEget16(in.p + 4)); break;
      default: break;
    }
  }
  t->ip = in.ip + 8;
}

void CRP_squadOps(ActTask* t) {
  CrpInstr in;
  if (!CRPinstr(t, 4, &in)) return;
  int kind = in.b(2), s = in.b(3);
  // 4 means the current squad and 0 to 3 a squad by number; a higher value finds none, and the
  // command then only steps on.
  Squad* q = s == 4 ? CRPcurrentSquad() : s <= 3 ? CRPsquad(s) : nullptr;
  if (kind >= 16 && kind <= 19) {
    t->ip = in.ip + 4;
    if (!q) return;
    switch (kind) {
      case 16: {
        MissionDef* d = q->mission < CRP_MISSIONS ? CRPmission(q->mission) : nullptr;
        t->result = d ? d->value : 0;
        break;
      }
      case 17:
        // Releases the squad from a mission that is no longer running, at progress 100 or more.
        if (uint8_t* p = q->mission < CRP_MISSIONS ? progress(q->mission) : nullptr)
          if (*p >= 100) q->mission = 0;
        break;
      case 18: lossRoll(t, q); break;
      case 19: settleHaul(q); break;
    }
    return;
  }
  if (!CRPinstr(t, 8, &in)) return;
  t->ip = in.ip + 8;
  if (kind > 2 || !q) return;
  auto word = [&](int byte) { return in.b(byte) ? taskWord(t, in.b(byte)) : -1; };
  if (kind == 0) {
    placeMember(q, reinterpret_cast<const uint8_t*>(t)[in.b(5)], word(4));
  } else if (kind == 1) {
    int i = taskWord(t, in.b(4)), j = taskWord(t, in.b(5));
    if (i < 0 || i > 3 || j < 0 || j > 3) return;
    uint8_t x = q->members[i];
    q->members[i] = q->members[j];
    q->members[j] = x;
    // The lead stays with the person: when the leader changes places, the index follows.
    if (q->leader == i)
      q->leader = uint8_t(j);
    else if (q->leader == j)
      q->leader = uint8_t(i);
  } else {
    int leader = taskWord(t, in.b(4));
    if (leader >= 0 && leader <= 3) q->leader = uint8_t(leader);
  }
  // Count, cost and leader depend on the members, so they are worked out anew after each change of
  // places or lead.
  CRPrecountSquads();
}

void CRP_missions(ActTask* t) {
  CrpInstr in;
  if (!CRPinstr(t, 4, &in)) return;
  int kind = in.b(2), arg = in.b(3);
  CorpsBlock* c = CRPcorps();
  if (kind == 6 || kind == 16 || kind == 17) {
    if (!CRPinstr(t, 8, &in)) return;
    t->ip = in.ip + 8;
    // The low half of the byte gives the source of the first operand, the high half that of the
    // second: 0x21 reads a variable and then a task word.
    int a = source(t, arg & 0x0F, LEget16(in.p + 4)), b = source(t, arg >> 4, LEget16(in.p + 6));
    if (kind == 6)
      CRPsetLearnedBit(b, a, 1);
    else
      CRPaddStock(a, kind == 16 ? b : -b);
    return;
  }
  switch (kind) {
    case 0: advance(); break;
    case 1:
      // The task ended inside a condition script and its record may belong to another by now, so
      // ip must not be written.
      if (!outbreak(t)) return;
      break;
    case 2:
      if (startAndSettle(t, arg)) return;
      break;
    case 3:
      // The mission goes into both halves, so that the work value is a range of just this one:
      // mission 3 gives 0x00030003, ready for kinds 4 and 5.
      if (Squad* q = CRPcurrentSquad()) t->result = int32_t(uint32_t(q->mission) | uint32_t(q->mission) << 16);
      break;
    case 4: outcome(t, arg); break;
    case 5: {
      int lo, hi;
      range(t, CRP_MISSIONS - 1, &lo, &hi);
      for (int m = lo; c && m <= hi; m++)
        if (c->progress[m] >= 128) c->progress[m] = uint8_t(arg);
      break;
    }
    case 18:
    case 19: {
      int lo, hi;
      range(t, CRP_ITEMS - 1, &lo, &hi);
      // The argument's low four bits become the marks above the count: 1 gives 0x1000 and 8 gives
      // 0x8000. The count itself is not changed.
      uint16_t mark = uint16_t(arg << 12);
      for (int i = lo; i <= hi; i++)
        CRPsetWarehouse(i, kind == 18 ? uint16_t(CRPwarehouse(i) | mark) : uint16_t(CRPwarehouse(i) & ~mark));
      break;
    }
    case 32:
      if (memberEvents(t)) return;
      break;
    default: break;
  }
  t->ip = in.ip + 4;
}

}  // namespace kyr::tac
