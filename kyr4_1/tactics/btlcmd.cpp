/*
 * Runs the battle commands of the event scripts: GSQ_BATTLE picks a handler from the table that
 * BTLinstallCommands fills, the handler reads its operands through fetch, changes the shared
 * battle state and then moves the task's instruction pointer by a step, a jump or a call. An
 * encounter is armed first, then the battle entry is called, and that script takes up the pending
 * set-up. Set-up fills the combatant slots and their display tasks, later commands mark the fallen
 * and decide the outcome, and rewards follow. Write-back has to run before tear-down, which zeroes
 * the combatant records.
 */
#include "kyr4_1/tactics/btlcmd.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "engine/actgroup.h"
#include "engine/gsq.h"
#include "engine/gsqsys.h"
#include "engine/kyrtactics.h"
#include "engine/mth.h"
#include "engine/spc.h"
#include "kyr4_1/display/rdrpass.h"
#include "kyr4_1/tactics/appframe.h"
#include "kyr4_1/tactics/btl.h"
#include "kyr4_1/tactics/btlai.h"
#include "kyr4_1/tactics/btlevent.h"
#include "kyr4_1/tactics/btlplace.h"
#include "kyr4_1/tactics/btlrecov.h"
#include "kyr4_1/tactics/btlturn.h"
#include "kyr4_1/tactics/crp.h"
#include "kyr4_1/tactics/crpcmd.h"
#include "kyr4_1/tactics/crpmgmt.h"
#include "kyr4_1/tactics/tacstandin.h"
#include "platform/debug.h"

namespace kyr::tac {

// Script addresses. hFixed overrides only the pending set-up; hPending uses it once and then puts
// the default armed by hArm back. A pending value of 0 makes hPending step over.
uint32_t btlEntry, btlPendingSetup, btlDefaultSetup;
uint8_t btlEncounterNeeded;
uint16_t btlBootyItem;
int btlBootyCount;
uint16_t btlListed[BTL_SLOTS];
// A shared work word: set-up leaves display slot numbers and then a head count in it, and hListed
// reads it as the length of btlListed.
uint16_t btlWork;

void BTLclearCommands() {
  btlEntry = btlPendingSetup = btlDefaultSetup = 0;
  btlEncounterNeeded = 0;
  btlBootyItem = 0;
  btlBootyCount = 0;
  for (uint16_t& l : btlListed) l = 0;
  btlWork = 0;
  BTLclearRecovery();
}

// The name is built in one static buffer, so a result lasts only until the next call that formats
// a name. Id 7 gives seq\btl_007.crs; an id outside the range gives an empty name.
const char* BTLimageName(int id) {
  // The disc's names of the single battles' images are not known; one place holds them.
  static char name[32];
  if (id == 0) return "seq\\btl_sub.cfs";
  if (id < 1 || id >= BTL_IMAGES) return "";
  std::snprintf(name, sizeof name, "seq\\btl_%03d.crs", id);
  return name;
}

// Draws one row from a table of four-byte rows: a 16-bit value, an extra byte and a weight. none
// is the weight of drawing nothing. With none 10 and weights 30 and 60, a draw of 25 becomes 15
// and falls in the first row, 45 becomes 35, leaves 5 after the first row and falls in the second,
// and a draw below 10 is negative and picks no row. The result also goes to script variables 19
// and 20.
int CRPweightedPick(uint32_t table, int first, int limit, int none) {
  if (first < 0) first = 0;
  auto row = [&](int k) -> const uint8_t* { return SPCpeek(table + 4 * uint32_t(k), 4); };
  uint32_t sum = 0;
  // A negative limit means no fixed length: the table then ends at the first row with weight 0 or
  // at an address that cannot be read. The second loop must stop by the same rule, or the sum and
  // the walk would disagree.
  for (int k = first; limit < 0 || k < limit; k++) {
    const uint8_t* r = row(k);
    if (!r || !r[3]) break;
    sum += r[3];
  }
  int64_t d = int64_t(MTHrand(uint32_t(none) + sum)) - none;
  int value = 0, extra = 0;
  for (int k = first; d >= 0 && (limit < 0 || k < limit); k++) {
    const uint8_t* r = row(k);
    if (!r || !r[3]) break;
    d -= r[3];
    // The row that takes d below zero is the drawn one, and the negative d also ends the loop.
    if (d < 0) {
      value = GSQu16(r);
      extra = r[2];
    }
  }
  // Value and extra count only as a pair: if either is 0, both are reported as 0.
  if (!value || !extra) value = extra = 0;
  GSQsetVar(19, value);
  GSQsetVar(20, extra);
  return value;
}

// The outcome lives in byte 72 of the options block: 0 when the enemies are gone, 1 when the party
// is lost, 2 when it fled. Without a readable block it reads as 0 and BTLsetOutcome does nothing.
int BTLoutcome() {
  const uint8_t* p = appOptions ? SPCpeek(appOptions + 72, 1) : nullptr;
  return p ? *p : 0;
}

void BTLsetOutcome(int o) {
  if (uint8_t* p = appOptions ? SPCpeek(appOptions + 72, 1) : nullptr) *p = uint8_t(o);
}

// Scales the reward by the number s of members still in the fight. A reward of 100 becomes 3000,
// 1600, 1200 or 1000 for one to four members; any other count gives 0, and too large a product
// stops at UINT32_MAX.
uint32_t BTLscaleExp(int s, uint32_t e) {
  // The single-precision products 10 * 3.0, 1.6, 1.2 and 1 are exact for rewards
  // below 2^20; the integer factors keep every reward exact.
  static const uint32_t kFactor[5] = {0, 30, 16, 12, 10};
  if (s < 1 || s > 4) return 0;
  return uint32_t(std::min<uint64_t>(uint64_t(e) * kFactor[s], UINT32_MAX));
}

// A member above level h gets the reward reduced by the square of (h + 10) / (l + 10). With h 10,
// l 30 and e 1000 the ratio is 20/40, so 1000 becomes 500 and then 250. Each division rounds down,
// so merging them can change the result.
uint32_t BTLexpGain(int h, int l, uint32_t e) {
  if (h >= l) return e;
  uint64_t hh = uint64_t(h + 10), ll = uint64_t(l + 10);
  return uint32_t(hh * (hh * e / ll) / ll);
}

namespace {

// One fetched instruction. b(k) is its byte k and w(k) its 32-bit word k, with word 0 holding the
// command itself. step counts from the instruction's start, while jump takes an absolute address
// from an operand.
struct Op {
  ActTask* t;
  uint32_t ip;
  const uint8_t* p;
  uint8_t b(int k) const { return p[k]; }
  uint32_t w(int k) const { return GSQu32(p + 4 * k); }
  void step(uint32_t n) const { t->ip = ip + n; }
  void jump(int k = 1) const { t->ip = w(k); }
};

// Leaves the task's pointer where it is, so a handler may fetch again with a larger size once it
// knows the form. On false the handler must return without using op.
bool fetch(ActTask* t, uint32_t size, Op* op) {
  op->t = t;
  op->ip = t->ip;
  op->p = GSQinstr(t, size);
  return op->p != nullptr;
}

// Pushes the return address and continues at target; a full call stack refuses.
void call(const Op& op, uint32_t ret, uint32_t target) {
  ActTask* t = op.t;
  if (t->callDepth < 0 || t->callDepth >= 8) {
    plat::debugPrintf("GSQ_BATTLE : call at depth %d refused at %08X\n", t->callDepth, op.ip);
    // The sum comes out as ret, so a refused call goes on where the called script would have
    // returned.
    op.step(ret - op.ip);
    return;
  }
  t->callStack[t->callDepth++] = ret;
  t->ip = target;
}

// Flag 0x80 is the settled death. A combatant with only 0x40 is not dead here yet, and neither is
// an empty slot.
bool dead(const Combatant* c) { return c && (c->flags & 0x80); }

Combatant* actor() { return btlActor < BTL_SLOTS ? btlCombatants[btlActor] : nullptr; }

void hEmpty(ActTask* t) { t->ip += 4; }

void hEntry(ActTask* t) {
  Op op;
  if (!fetch(t, 8, &op)) return;
  btlEntry = op.w(1);
  op.step(8);
}

// Word 1 packs three values: the low 16 bits are the encounter base, the next 8 the count needed,
// the top 8 the index into the table. 0x02050030 gives base 48, count 5 and the entry 8 bytes into
// the table. If that entry cannot be read, the earlier arming stays as it was.
void hArm(ActTask* t) {
  Op op;
  if (!fetch(t, 12, &op)) return;
  uint32_t word = op.w(1), table = op.w(2) + 4 * ((word >> 24) & 0xFF);
  if (!SPCpeek(table, 4)) {
    plat::debugPrintf("GSQ_BATTLE : encounter table %08X outside the script space\n", table);
    op.step(12);
    return;
  }
  btlPendingSetup = btlDefaultSetup = SPCread32(table);
  btlEncounterBase = int(word & 0xFFFF);
  btlEncounterNeeded = uint8_t(word >> 16);
  btlEncounterCount = 0;
  op.step(12);
}

// Steps on while the count is below the number needed. Once it is reached, the count restarts and
// the battle entry is called, with the return going to the operand's address and not to the next
// instruction.
void hCheck(ActTask* t) {
  Op op;
  if (!fetch(t, 8, &op)) return;
  if (btlEncounterCount < btlEncounterNeeded) return op.step(8);
  btlEncounterCount = 0;
  btlNoFirstStrike = 0;
  call(op, op.w(1), btlEntry);
}

void hPending(ActTask* t) {
  Op op;
  if (!fetch(t, 4, &op)) return;
  if (!btlPendingSetup) return op.step(4);
  uint32_t setup = btlPendingSetup;
  // The default goes back in before the call, so a fixed battle's set-up serves one battle and the
  // next encounter uses the armed one again.
  btlPendingSetup = btlDefaultSetup;
  call(op, op.ip + 4, setup);
}

// Calls the battle entry at once, whatever the encounter count. Byte 2 indexes the table and byte
// 3 sets btlNoFirstStrike, which hFirstStrike compares later. hEntry must have stored the entry
// before this.
void hFixed(ActTask* t) {
  Op op;
  if (!fetch(t, 8, &op)) return;
  uint32_t table = op.w(1) + 4 * uint32_t(op.b(2));
  if (!SPCpeek(table, 4)) {
    plat::debugPrintf("GSQ_BATTLE : battle table %08X outside the script space\n", table);
    return op.step(8);
  }
  btlEncounterCount = 0;
  btlPendingSetup = SPCread32(table);
  btlNoFirstStrike = op.b(3);
  call(op, op.ip + 8, btlEntry);
}

void hUnable(ActTask* t) {
  Op op;
  if (!fetch(t, 8, &op)) return;
  Combatant* a = actor();
  // 0x80 is death and 0x02 is set by the inborn states that leave a combatant unable to act. An
  // empty actor slot does not jump.
  if (a && (a->flags & 0x83)) return op.jump();
  op.step(8);
}

// The jump is taken when neither the actor nor its target is dead; a death on either side falls
// through to the next instruction. Empty slots count as not dead.
void hDeadPair(ActTask* t) {
  Op op;
  if (!fetch(t, 8, &op)) return;
  Combatant* a = actor();
  Combatant* tg = a && a->target < BTL_SLOTS ? btlCombatants[a->target] : nullptr;
  if (dead(a) || dead(tg)) return op.step(8);
  op.jump();
}

void hFirstStrike(ActTask* t) {
  Op op;
  if (!fetch(t, 8, &op)) return;
  if (btlNoFirstStrike == op.b(2)) return op.jump();
  op.step(8);
}

void hOutcomeIs(ActTask* t) {
  Op op;
  if (!fetch(t, 8, &op)) return;
  if (BTLoutcome() == op.b(2)) return op.jump();
  op.step(8);
}

// Counts the party's combatants that are neither dead (0x80) nor fled (0x04) and scales the
// experience by that number. It changes btlRewards in place, so it belongs before hExperience and
// once per battle: a second run would scale again.
void hScale(ActTask* t) {
  Op op;
  if (!fetch(t, 4, &op)) return;
  int s = 0;
  for (int i = 0; i < 4; i++)
    if (Combatant* c = btlCombatants[i])
      if (!(c->flags & 0x84)) s++;
  // With nothing to reward or nobody left to receive it, item, gold and experience are all
  // dropped.
  if (btlRewards.count == 0 || s == 0) {
    btlBootyItem = 0;
    btlBootyCount = 0;
    btlRewards.exp = btlRewards.gold = 0;
  } else {
    btlRewards.exp = BTLscaleExp(s, btlRewards.exp);
  }
  op.step(4);
}

// Works on the squad's member records, not the battle slots. Each member who is not down gets the
// whole scaled reward, lowered only by its own level; nothing is divided among them here.
void hExperience(ActTask* t) {
  Op op;
  if (!fetch(t, 4, &op)) return;
  if (Squad* q = CRPcurrentSquad())
    for (int n = 0; n < 4; n++) {
      int id = q->members[n];
      if (!id || BTLmemberDown(id)) continue;
      Member* m = CRPmember(id);
      if (!m) continue;
      // The sum is made in 64 bits so that it cannot wrap before the limit is applied.
      uint64_t e = uint64_t(uint32_t(m->exp)) + BTLexpGain(int(btlRewards.highest), m->level, btlRewards.exp);
      m->exp = uint32_t(std::min<uint64_t>(e, BTL_EXP_LIMIT));
    }
  op.step(4);
}

void hAuto(ActTask* t) {
  Op op;
  if (!fetch(t, 4, &op)) return;
  if (btlActor < BTL_SLOTS && btlCombatants[btlActor]) BTLautoChoose(btlActor);
  op.step(4);
}

void hFieldScripts(ActTask* t) {
  Op op;
  if (!fetch(t, 8, &op)) return;
  btlFieldScripts = op.w(1);
  // When CRPrunEntry returns false, t must not be touched any more, not even to move its pointer.
  if (!CRPrunEntry(t, btlFieldScripts, 0)) return;  // the task was deleted
  op.step(8);
}

// A three-way branch: the second address when nobody is up, the first when some are down, and the
// next instruction when all are up. No squad, or an empty one, counts as nobody up.
void hSquadHealth(ActTask* t) {
  Op op;
  if (!fetch(t, 12, &op)) return;
  int up = 0, down = 0;
  if (Squad* q = CRPcurrentSquad())
    for (int n = 0; n < 4; n++)
      if (int id = q->members[n]) (BTLmemberDown(id) ? down : up)++;
  if (!up) return op.jump(2);
  if (down) return op.jump(1);
  op.step(12);
}

void hMorale(ActTask* t) {
  Op op;
  if (!fetch(t, 4, &op)) return;
  BTLmoraleTick();
  op.step(4);
}


// ---- the battle's state ------------------------------------------------------------

int callerSlot(ActTask* t) { return BTLtaskSlot(t); }

Combatant* own(ActTask* t) { return callerSlot(t) < BTL_SLOTS ? btlCombatants[callerSlot(t)] : nullptr; }

// The slots of the caller's target mode; 0 without a combatant.
int targetsOf(ActTask* t, int* out) {
  const Combatant* c = own(t);
  return c ? BTLtargetSet(callerSlot(t), c->targetMode, out) : 0;
}

// Flag 0x40 without 0x80: fallen, but not yet settled by markDead.
bool fallen(const Combatant* c) { return c && (c->flags & 0xC0) == 0x40; }

// Replaces the display bits instead of adding to them. The callers here use motion 4 for the dead,
// 5 for the winning party and 6 for those who flee.
void mark(Combatant* c, uint32_t bits, int motion) {
  c->startMark = 1;
  c->displayBits = bits;
  c->motion = uint8_t(motion);
}

// Settles a fallen combatant once: setting 0x80 makes fallen false, so a second call returns false
// and does not restart its display.
bool markDead(int slot) {
  Combatant* c = slot < BTL_SLOTS ? btlCombatants[slot] : nullptr;
  if (!fallen(c)) return false;
  mark(c, 0x41, 4);
  c->flags |= 0x80;
  BTLrefreshStatus(slot);
  return true;
}

// Byte 2 chooses whom to settle: 0 the caller's targets, 2 the actor and then all slots, 3 all
// slots, 4 the caller. Case 1 settles nobody and only asks whether a party member is alive. The
// script goes on when the answer is true and jumps otherwise.
void hFallen(ActTask* t) {
  Op op;
  if (!fetch(t, 8, &op)) return;
  bool marked = false;
  switch (op.b(2)) {
    case 0: {
      int set[BTL_SLOTS];
      // The |= calls markDead for every slot; a short-circuiting || would stop settling after the
      // first one found.
      for (int i = 0, n = targetsOf(t, set); i < n; i++) marked |= markDead(set[i]);
      break;
    }
    case 1:
      for (int i = 0; i < 4; i++)
        if (btlCombatants[i] && !dead(btlCombatants[i])) marked = true;
      break;
    case 2:
      markDead(btlActor);
      [[fallthrough]];
    case 3:
      for (int i = 0; i < BTL_SLOTS; i++) marked |= markDead(i);
      break;
    case 4: marked = markDead(callerSlot(t)); break;
    default: break;
  }
  if (marked) return op.step(8);
  op.jump();
}

void hFlee(ActTask* t) {
  Op op;
  if (!fetch(t, 8, &op)) return;
  bool fled = false;
  // Party slots come first, so a fleeing party member ends the loop before any enemy is marked.
  // Fleeing enemies are only given their motion, and the script goes on.
  for (int i = 0; i < BTL_SLOTS; i++) {
    Combatant* c = btlCombatants[i];
    if (!c || (c->flags & 0xC0) || !(c->flags & 0x04)) continue;
    if (i < 4) {
      fled = true;
      break;
    }
    mark(c, 0x1001, 6);
  }
  if (!fled) return op.step(8);
  // One fleeing member takes the whole party along: each one who is not dead gets the leaving
  // motion.
  for (int i = 0; i < 4; i++)
    if (btlCombatants[i] && !dead(btlCombatants[i])) mark(btlCombatants[i], 0x1001, 6);
  BTLsetOutcome(2);
  op.jump();
}

// Tests in a fixed order: party lost, party fled, enemies gone, so a lost party is never recorded
// as a win. Only 0x80 counts as dead, so hFallen should settle the fallen first, or someone with
// just 0x40 still keeps their side in the battle.
void hOutcome(ActTask* t) {
  Op op;
  if (!fetch(t, 8, &op)) return;
  bool partyLost = true, partyFled = false, enemiesGone = true;
  for (int i = 0; i < 4; i++)
    if (Combatant* c = btlCombatants[i]) {
      if (!dead(c)) partyLost = false;
      if (c->flags & 0x04) partyFled = true;
    }
  for (int i = 4; i < BTL_SLOTS; i++)
    if (Combatant* c = btlCombatants[i])
      if (!(c->flags & 0x84)) enemiesGone = false;
  if (partyLost) {
    for (int i = 4; i < BTL_SLOTS; i++)
      if (btlCombatants[i] && !dead(btlCombatants[i])) mark(btlCombatants[i], 0, 0);
    BTLsetOutcome(1);
    return op.jump();
  }
  if (partyFled) {
    BTLsetOutcome(2);
    return op.jump();
  }
  if (enemiesGone) {
    for (int i = 0; i < 4; i++)
      if (btlCombatants[i] && !dead(btlCombatants[i])) mark(btlCombatants[i], 0x21, 5);
    BTLsetOutcome(0);
    return op.jump();
  }
  // By now both sides have a combatant without 0x80, so this test is about the status snapshot,
  // not the combatants. Only when all of its slots carry 0x80 are the displays started.
  bool allDown = true;
  for (const CombatantStatus& s : btlStatus)
    if (!(s.flags & 0x80)) allDown = false;
  if (allDown) BTLstartDisplays();
  op.step(8);
}

// Byte 2 selects the action: 0 clears the mask on the caller, 1 clears it on the targets, 2 sets
// it on the targets with motion 3, and 3 sets it without touching the motion.
void hDisplayBits(ActTask* t) {
  Op op;
  if (!fetch(t, 8, &op)) return;
  uint32_t mask = op.w(1);
  int set[BTL_SLOTS], n = 0;
  if (op.b(2) == 0) {
    if (own(t)) set[n++] = callerSlot(t);
  } else {
    n = targetsOf(t, set);
  }
  for (int i = 0; i < n; i++) {
    Combatant* c = btlCombatants[set[i]];
    if (!c) continue;
    switch (op.b(2)) {
      case 0:
      case 1: c->displayBits = c->displayBits & ~mask; break;
      case 2:
        // This break leaves only the switch; dead or fled targets are skipped and the loop goes on
        // to the next.
        if (c->flags & 0x84) break;
        c->displayBits = c->displayBits | mask;
        c->motion = 3;
        break;
      case 3: c->displayBits = c->displayBits | mask; break;
      default: break;
    }
  }
  op.step(8);
}

void hListed(ActTask* t) {
  Op op;
  if (!fetch(t, 4, &op)) return;
  // The work word can hold more than a list length, for example a display slot number, so the
  // limit keeps the reads inside btlListed.
  int n = std::min<int>(btlWork, BTL_SLOTS);
  for (int i = 0; i < n; i++) {
    int slot = btlListed[i];
    Combatant* c = slot < BTL_SLOTS ? btlCombatants[slot] : nullptr;
    if (!c || dead(c)) continue;
    c->startMark = 1;
    c->motion = 0;
  }
  op.step(4);
}

// Two forms: with byte 2 equal to 2 a 12-byte branch, otherwise an 8-byte wait. The low bits of
// byte 3 pick the caller, its targets or all slots. Below 128 the condition holds while any of
// them has a mask bit set; from 128 on, while any of them has none. So 1 waits until all targets
// are clear, and 129 until each has a bit.
void hBitWait(ActTask* t) {
  Op op;
  if (!fetch(t, 8, &op) || (op.b(2) == 2 && !fetch(t, 12, &op))) return;
  uint32_t mask = op.w(1);
  int sel = op.b(3), set[BTL_SLOTS], n = 0;
  switch (sel & 0x7F) {
    case 0:
      if (sel == 0 || sel == 128) set[n++] = callerSlot(t);
      break;
    case 1:
      if (sel == 1 || sel == 129) n = targetsOf(t, set);
      break;
    case 2:
      if (sel == 2 || sel == 130)
        for (int i = 0; i < BTL_SLOTS; i++) set[n++] = i;
      break;
    default: break;
  }
  bool holds = false;
  for (int i = 0; i < n && !holds; i++) {
    const Combatant* c = set[i] < BTL_SLOTS ? btlCombatants[set[i]] : nullptr;
    if (!c) continue;
    holds = sel < 128 ? (c->displayBits & mask) != 0 : (c->displayBits & mask) == 0;
  }
  if (op.b(2) == 2) {
    if (holds) return op.jump(2);
    return op.step(12);
  }
  if (holds) {
    // The pointer stays on this instruction while the task yields, so the same test is made again
    // when the task next runs.
    gsqYield = 1;
    return;
  }
  op.step(8);
}

void hBooty(ActTask* t) {
  Op op;
  if (!fetch(t, 8, &op)) return;
  int item = btlBootyItem, count = btlBootyCount;
  // The haul holds at most 99 of an item: with 97 there and 5 won, 2 are reported. This command
  // only reports item and count in variables 19 and 20; it does not add them to the haul.
  if (item > 0 && item < CRP_ITEMS && crpHaul[item] + count > 99) count = 99 - crpHaul[item];
  if (item <= 0 || item >= CRP_ITEMS || count <= 0) item = 0, count = 0;
  GSQsetVar(19, item);
  GSQsetVar(20, count);
  uint32_t gold = btlRewards.gold;
  Squad* q = CRPcurrentSquad();
  if (q) {
    uint32_t funds = q->funds;
    // Funds stop at 99999: with 99900 in hand, a reward of 500 pays 99. The first test keeps the
    // unsigned subtraction from wrapping when funds are already at or over the limit.
    gold = funds >= 99999 ? 0 : std::min<uint32_t>(gold, 99999 - funds);
    q->funds = funds + gold;
  } else {
    gold = 0;
  }
  GSQsetVar(58, int32_t(gold));
  // Variable 58 is the gold of this battle, and 53 adds it to a running sum.
  GSQsetVar(53, GSQgetVar(53) + int32_t(gold));
  if (item || gold) return op.step(8);
  op.jump();
}

// Adds the leader's bonuses to a combatant, one for each bit set. At leader level 30 the three
// sizes are 41, 82 and 17. battleStats is copied from the raised stat, so both must already be
// loaded.
void leaderBonuses(Combatant* c, int bits, int level) {
  // Bit k of the leader's pinch high byte: stat index and bonus.
  const int l1 = level + 11, l2 = 2 * level + 22, l3 = level / 3 + 7;
  const struct {
    int bit, stat, add;
  } kBonus[8] = {{0x01, 0, l1}, {0x02, 1, l1}, {0x04, 2, l2}, {0x08, 3, l2},
                 {0x10, 4, l2}, {0x20, 5, l3}, {0x40, 6, l2}, {0x80, 7, l1}};
  for (const auto& b : kBonus)
    if (bits & b.bit) {
      c->stats[b.stat] = uint16_t(c->stats[b.stat] + b.add);
      c->battleStats[b.stat] = c->stats[b.stat];
    }
}

// The proficiency counter an equipped item trains, null for none.
U16* counterOf(Member* m, int e) {
  ItemDef* d = m->equip[e] ? CRPitem(m->equip[e]) : nullptr;
  // The counter is chosen by the item's own slot field, not by the equipment position e.
  return d && d->slot < 4 ? &m->proficiency[d->slot] : nullptr;
}

// A skill learned in this battle through an item's proficiency and never used is
// forgotten again.
void forgetUnused(Member* m) {
  for (int k = 2; k <= 5; k++) {
    if (m->uses[k] <= m->learnedUses[k]) continue;
    for (int e = 0; e < 4; e++) {
      U16* counter = counterOf(m, e);
      ItemDef* d = counter ? CRPitem(m->equip[e]) : nullptr;
      if (!d || *counter != 1001) continue;
      bool teaches = false;
      // Bit 0x8000 marks a skill the item teaches and the low 12 bits are its id: 0x8032 teaches
      // skill 50.
      for (int j = 0; j < 2; j++)
        if ((d->skills[j] & 0x8000) && (d->skills[j] & 0x0FFF) == m->skills[k]) teaches = true;
      if (!teaches) continue;
      // The learned bit must be cleared before skills[k] is zeroed, since the id is read from
      // there. The counter then goes back to 1000, where the item can teach again.
      CRPsetLearnedBit(m->skills[k], m->id, 0);
      m->skills[k] = 0;
      m->learned[k] = 0;
      m->uses[k] = 0;
      m->learnedUses[k] = 0;
      *counter = 1000;
      break;
    }
  }
  // A counter still at 1001 belongs to a skill that is kept, and 1002 closes it. This has to
  // follow the loop above, which looks for 1001.
  for (int e = 0; e < 4; e++)
    if (U16* counter = counterOf(m, e))
      if (*counter == 1001) *counter = 1002;
}

// ---- set-up and tear-down ------------------------------------------------------------

// A free pool record (its entry-table word 0, and no slot holds it); null when all
// ten are taken.
Combatant* freeRecord() {
  for (int i = 0; i < CRP_COMBATANT_POOL; i++) {
    Combatant* c = CRPcombatant(i);
    // The slot test is needed besides the script word: a member put in by command 6 may have no
    // entry table and still be in use.
    if (c && !c->script && BTLslotOf(c) < 0) return c;
  }
  return nullptr;
}

// Writes the same byte that enlist sets on a display task. Set-up and tear-down do this before
// running an image's entry on the command's own task.
void setCaller(ActTask* t, int slot) { t->bytes60[2] = uint8_t(slot); }

// Entry k of an image's table, skipped when the table or the entry is 0. Entry 0 runs at set-up
// and entry 1 at tear-down; entry 2 is where the display task starts.
void runEntry(ActTask* t, uint32_t table, int k) {
  uint32_t a = table ? SPCread32(table + 4 * uint32_t(k)) : 0;
  if (a) GSQcall(t, a);
}

// One state at set-up: kept (or set) unless the combatant is immune, shown with code
// show and battle event 9 on its display task.
void inbornState(Combatant* c, ActTask* d, uint16_t state, uint16_t immune, uint16_t inborn, int timer, int show,
                 bool unable) {
  uint16_t ab = c->abilityBits, st = c->states;
  // Immunity wins over both a state carried in and an inborn one: the state is cleared even if the
  // ability bits hold both.
  if ((ab & immune) || (!(st & state) && !(ab & inborn))) {
    c->states = uint16_t(st & ~state);
    return;
  }
  c->states = uint16_t(st | state);
  if (unable) c->flags |= 0x02;
  // Timer 0 always starts at 30; the others draw a length from 50 up.
  c->timers[timer] = uint8_t(timer == 0 ? 30 : 50 + MTHrand(50));
  c->showCode = uint8_t(show);
  BTLspawnEvent(d, 9);
  ACTleaveGroup(d);
}

// Most of these steps draw a random timer when they apply, so changing their order changes the
// random sequence of the battle. State 0x10 has no inborn bit: it can only be carried in, and
// ability bit 0x80 removes it.
void inbornStates(Combatant* c, ActTask* d) {
  c->timers[4] = 40;
  inbornState(c, d, 0x01, 0x08, 0x400, 0, 1, false);
  inbornState(c, d, 0x02, 0x10, 0x800, 1, 2, true);
  inbornState(c, d, 0x08, 0x20, 0x1000, 3, 4, false);
  inbornState(c, d, 0x04, 0x40, 0x2000, 2, 3, true);
  if ((c->states & 0x10) && !(c->abilityBits & 0x80)) {
    c->showCode = 5;
    BTLspawnEvent(d, 9);
    ACTleaveGroup(d);
  } else {
    c->states = uint16_t(c->states & ~0x10);
  }
}

// Loads the combatant's image into bank, creates its display task at entry 2 and
// registers both in slot; false (the record freed) when either fails.
ActTask* enlist(ActTask* caller, Combatant* c, int slot, int bank, int image, int variant) {
  uint32_t entries = 0;
  ActTask* d = nullptr;
  if (GSQloadBank(BTLimageName(image), &entries, bank) && entries) d = ACTcreate(&GSQrun, 9);
  if (!d) {
    plat::debugPrintf("GSQ_BATTLE : no display for slot %d (image %d)\n", slot, image);
    // Zeroing the record gives it back to the pool. The slot and its task entry are written only
    // after both image and task exist, so a failure leaves no half-registered combatant.
    std::memset(c, 0, sizeof(Combatant));
    return nullptr;
  }
  c->script = entries;
  c->task = ACTaddr(d);
  c->target = BTL_NONE;
  d->ip = SPCread32(entries + 8);
  d->bytes60[2] = uint8_t(slot);
  d->surfaceOffset = uint8_t(variant);
  btlCombatants[slot] = c;
  GSQsetSlotTask(BTL_DISPLAY_SLOT + slot, ACTaddr(d));
  (void)caller;
  return d;
}

// The stage position keeps its height in element 1, but the task vector has it last, hence the
// crossed indices. The vector is in 1/65536 units, so a position of 100 becomes 6553600.
void place(Combatant* c, ActTask* d, int slot, int ox, int ol, int oh) {
  c->stagePos[0] = int16_t(btlStagePositions[slot][0] + ox);
  c->stagePos[2] = int16_t(btlStagePositions[slot][1] + ol);
  c->stagePos[1] = int16_t(oh);
  d->vecA[0] = int32_t(c->stagePos[0]) * 65536;
  d->vecA[1] = int32_t(c->stagePos[2]) * 65536;
  d->vecA[2] = int32_t(c->stagePos[1]) * 65536;
  BTLstageToRender(d);
}

// Entry 0 runs first, and the texture number is read from the surface offset after it: party
// member 2 gets 63 if the entry leaves the offset alone. The status refresh comes last so that it
// follows the action and the inborn states.
void finish(ActTask* caller, Combatant* c, ActTask* d, int slot, int texture) {
  runEntry(caller, c->script, 0);
  if (rdr::RenderRecord* r = rdr::RDRtaskRecord(d)) {
    r->texture = uint16_t(texture + d->surfaceOffset);
    r->cel = 0;
  }
  BTLsetAction(c, 1);
  inbornStates(c, d);
  BTLrefreshStatus(slot);
}

// Command 20's table belongs to one battle: a set-up starts it empty.
void clearListed() {
  for (uint16_t& l : btlListed) l = 0;
}

void hParty(ActTask* t) {
  Op op;
  if (!fetch(t, 4, &op)) return;
  Squad* q = CRPcurrentSquad();
  Member* leader = q && q->leader < 4 ? CRPmember(q->members[q->leader]) : nullptr;
  clearListed();
  for (int n = 0; q && n < 4; n++) {
    Member* m = q->members[n] ? CRPmember(q->members[n]) : nullptr;
    // Empty or unreadable members and a used-up pool leave their slot empty; the rest keep their
    // squad position as slot number.
    Combatant* c = m ? freeRecord() : nullptr;
    if (!c) continue;
    BTLloadRecord(c, m, 108);
    if (leader) leaderBonuses(c, leader->pinchBits >> 8, leader->level);
    ActTask* d = enlist(t, c, n, 29 + n, m->id, n);
    if (!d) continue;
    place(c, d, n, 0, 0, 0);
    tacSides[0] = uint16_t(BTL_DISPLAY_SLOT + n);
    setCaller(t, n);
    finish(t, c, d, n, 61);
  }
  op.step(4);
}

// The instruction is 56 bytes: the command, the booty table's address and six 8-byte rows, each
// with a monster id and three signed 16-bit offsets. Id 0 leaves a slot empty, so slots 4 to 9 may
// have gaps.
void hEnemies(ActTask* t) {
  Op op;
  if (!fetch(t, 56, &op)) return;
  Squad* q = CRPcurrentSquad();
  Member* leader = q && q->leader < 4 ? CRPmember(q->members[q->leader]) : nullptr;
  uint32_t table = op.w(1);
  clearListed();
  int item = CRPweightedPick(table, -1, -1, 0);
  // Leader flag 0x40 gives a second draw when the first found nothing. The booty is read from
  // variables 19 and 20, which hold the last draw.
  if (!item && leader && (leader->fieldFlags & 0x40)) item = CRPweightedPick(table, -1, -1, 0);
  btlBootyItem = uint16_t(GSQgetVar(19));
  btlBootyCount = GSQgetVar(20);
  btlEnemyCount = 0;
  for (int n = 0; n < 6; n++) {
    const uint8_t* row = op.p + 8 + 8 * n;
    int id = row[0], slot = 4 + n;
    if (!id) continue;
    MonsterRow* m = CRPmonster(id);
    if (!m) {
      plat::debugPrintf("GSQ_BATTLE : monster %d outside the data image\n", id);
      continue;
    }
    Combatant* c = freeRecord();
    if (!c) continue;
    BTLloadRecord(c, m, 90);
    ActTask* d = enlist(t, c, slot, 33 + n, id, 0);
    if (!d) continue;
    // The cast makes the offsets signed: 0xFFF0 moves the combatant by -16.
    place(c, d, slot, int16_t(GSQu16(row + 2)), int16_t(GSQu16(row + 4)), int16_t(GSQu16(row + 6)));
    tacSides[1] = btlWork = uint16_t(BTL_DISPLAY_SLOT + slot);
    setCaller(t, slot);
    finish(t, c, d, slot, 67);
    btlEnemyCount++;
  }
  // The work word held a display slot during the loop and now becomes the number of combatants,
  // the squad's count plus the enemies actually set up.
  btlWork = uint16_t((q ? q->count : 0) + btlEnemyCount);
  op.step(56);
}

void hTearDown(ActTask* t) {
  Op op;
  if (!fetch(t, 4, &op)) return;
  for (int s = 0; s < BTL_SLOTS; s++) {
    Combatant* c = btlCombatants[s];
    if (!c) continue;
    if (!c->task) {  // a member put in by command 6: no display to remove
      std::memset(c, 0, sizeof(Combatant));
      btlCombatants[s] = nullptr;
      continue;
    }
    tacSides[0] = tacSides[1] = btlWork = uint16_t(BTL_DISPLAY_SLOT + s);
    setCaller(t, s);
    // Entry 1 must run while the record and the display task still exist; only then are they
    // cleared. The task is looked up before its slot entry is set to 0, or it could not be found
    // for deletion.
    runEntry(t, c->script, 1);
    std::memset(c, 0, sizeof(Combatant));
    btlCombatants[s] = nullptr;
    if (ActTask* d = GSQslotTask(BTL_DISPLAY_SLOT + s)) ACTdelete(d);
    GSQsetSlotTask(BTL_DISPLAY_SLOT + s, 0);
  }
  if (ActTask* d = BTLdirector()) ACTdelete(d);
  GSQsetSlotTask(BTL_DIRECTOR_SLOT, 0);
  op.step(4);
}

// The slot gets the member as a combatant of the pool, loaded from its record like a
// party member; a record the slot holds already is loaded again, keeping its image and
// display task. (A slot holds a 264-byte combatant whose fields from byte 108 on are
// the battle's: pointed at the 228-byte member record itself, the battle would write
// over the member's learned skills, base stats and equipment and, past its end, the
// next member's record.) Write-back returns it to the member like any party combatant.
void hMemberSlot(ActTask* t) {
  Op op;
  if (!fetch(t, 4, &op)) return;
  // Moving on first means a refused slot or member also continues with the next instruction.
  op.step(4);
  int slot = op.b(2), id = op.b(3);
  Member* m = id >= 1 && id <= 33 ? CRPmember(id) : nullptr;
  Combatant* c = slot < BTL_SLOTS && m ? btlCombatants[slot] : nullptr;
  if (slot < BTL_SLOTS && m && !c) c = freeRecord();
  if (!c) {
    plat::debugPrintf("GSQ_BATTLE : slot %d member %d refused\n", slot, id);
    return;
  }
  // Loading overwrites the record, so the display's links are saved around it. Without a display
  // the task stays 0, which tells tear-down to clear the record and nothing else.
  uint32_t script = c->script, task = c->task;
  BTLloadRecord(c, m, 108);
  if (task) c->script = script;
  c->task = task;
  c->target = BTL_NONE;
  btlCombatants[slot] = c;
  BTLrefreshStatus(slot);
}

void hWriteBack(ActTask* t) {
  Op op;
  if (!fetch(t, 4, &op)) return;
  Squad* q = CRPcurrentSquad();
  CorpsBlock* corps = CRPcorps();
  for (int n = 0; q && n < 4; n++) {
    Combatant* c = btlCombatants[n];
    Member* m = c ? CRPmember(c->id) : nullptr;
    if (!m || c->kind != 1) continue;
    // States are cleared before the copy so that the battle's states are not carried into it.
    c->states = 0;
    std::memcpy(m, c, 48);
    // Together the two copies cover bytes 0 to 47 and 84 to 107; bytes 48 to 83 of the member are
    // not copied over. forgetUnused changes the member record and therefore comes after them.
    std::memcpy(reinterpret_cast<uint8_t*>(m) + 84, reinterpret_cast<uint8_t*>(c) + 84, 24);
    forgetUnused(m);
    for (int e = 0; e < 4; e++)
      if (m->equip[e] && m->proficiency[e] == 1001) m->proficiency[e] = 1002;
    // A death is also noted in the corps, at index id - 1, for member ids 1 to 16 only.
    if ((c->flags & 0x80) && corps && m->id >= 1 && m->id <= 16) corps->status[m->id - 1] |= 0x02;
  }
  op.step(4);
}

// Effects: kinds 0 (the current step's event) and 1 (the operand's event) spawn on the
// caller, 2-4 start or end effect tasks; kinds 5 on do nothing.
void hEffects(ActTask* t) {
  Op op;
  if (!fetch(t, 4, &op)) return;
  int kind = op.b(2);
  // Kind 1 carries an event number in a second word, so it is the one form of 8 bytes and needs
  // the larger fetch.
  if (kind == 1) {
    if (!fetch(t, 8, &op)) return;
    BTLspawnEvent(t, int(op.w(1) & 0xFFFF));
    return op.step(8);
  }
  op.step(4);
  if (kind == 0) {
    if (SkillStep* st = BTLcurrentStep(actor()))
      if (st->event) BTLspawnEvent(t, st->event);
  } else if (kind >= 2 && kind <= 4) {
    BTLeffectCommand(t, kind, op.b(3));
  }
}

void hPlanRecovery(ActTask* t) {
  Op op;
  if (!fetch(t, 8, &op)) return;
  if (BTLplanRecovery()) return op.step(8);
  op.jump();
}

void hCommitRecovery(ActTask* t) {
  Op op;
  if (!fetch(t, 4, &op)) return;
  BTLcommitRecovery();
  op.step(4);
}

GsqHandler kTable[BTL_COMMANDS];

}  // namespace

void GSQ_BATTLE(ActTask* task) {
  const uint8_t* p = GSQinstr(task, 4);
  if (!p) return;
  // The mask keeps the low six bits of the sub-op, so 0x45 runs entry 5. An empty entry is
  // reported and stepped over as a 4-byte instruction.
  GsqHandler h = kTable[p[1] & 63];
  if (!h) {
    plat::debugPrintf("GSQ_BATTLE : sub-op %u not built, stepped over\n", unsigned(p[1]));
    task->ip += 4;
    return;
  }
  h(task);
}

// The index is the sub-op number written in the scripts, so moving an entry changes what existing
// scripts do. The table is emptied first, then filled and registered as a whole.
void BTLinstallCommands() {
  for (GsqHandler& h : kTable) h = nullptr;
  kTable[0] = hEntry;
  kTable[1] = hArm;
  kTable[2] = hCheck;
  kTable[3] = hPending;
  kTable[4] = hFixed;
  kTable[5] = hTearDown;
  kTable[6] = hMemberSlot;
  kTable[7] = hParty;
  kTable[8] = hEnemies;
  kTable[9] = hWriteBack;
  kTable[10] = hUnable;
  kTable[11] = hFallen;
  kTable[12] = hDeadPair;
  kTable[13] = hFlee;
  kTable[14] = hOutcome;
  kTable[15] = hFirstStrike;
  kTable[16] = hOutcomeIs;
  kTable[17] = hScale;
  kTable[18] = hExperience;
  kTable[19] = hDisplayBits;
  kTable[20] = hListed;
  kTable[21] = hEffects;
  kTable[22] = hBitWait;
  kTable[23] = hAuto;
  kTable[24] = hFieldScripts;
  kTable[25] = hBooty;
  kTable[26] = hPlanRecovery;
  kTable[27] = hCommitRecovery;
  kTable[28] = hSquadHealth;
  kTable[29] = hMorale;
  // These numbers are stepped over silently, without the message an empty entry would print. From
  // 48 on, BTLplaceCommand takes them all.
  for (int i = 30; i < 48; i++) kTable[i] = hEmpty;
  for (int i = 48; i < BTL_COMMANDS; i++) kTable[i] = BTLplaceCommand;
  GSQsetGroup(GSQ_BATTLE_GROUP, kTable, BTL_COMMANDS);
}

}  // namespace kyr::tac
