/*
 * Runs a battle turn by turn: gauges fill until one combatant may act, its action is worked out at
 * once into queued results, and tasks then play those results on screen. Two sets of figures are
 * kept apart: btlStatus is what the calculations go by, while btlCombatants holds what is shown
 * and catches up only when a display applies a result. BTLstart must come first; BTLtickGauges
 * then names the actor for BTLexecuteAction, and BTLstartDisplays turns the committed queue into
 * display tasks and a camera request. Holds placed on the slots tie the halves together and are
 * given back as the displays finish.
 */
#include "kyr4_1/tactics/btlturn.h"

#include <cstddef>
#include <cstdio>
#include <cstring>

#include "engine/actgroup.h"
#include "engine/gsq.h"
#include "engine/gsqsys.h"
#include "engine/mth.h"
#include "engine/spc.h"
#include "kyr4_1/display/cam.h"
#include "kyr4_1/tactics/appframe.h"
#include "kyr4_1/tactics/btlevent.h"
#include "kyr4_1/tactics/btlqueue.h"
#include "kyr4_1/tactics/wnd.h"
#include "kyr4_1/tactics/wndgauge.h"

namespace kyr::tac {

using namespace kyr::cam;

// BtlDirector and BtlDisplay are laid over the task's bytes by a cast, so their offsets and sizes
// must not move.
static_assert(offsetof(ActTask, bytes224) == 224);
static_assert(sizeof(BtlDirector) == 56 && sizeof(BtlDisplay) == 8);

namespace {
constexpr float N = 0.4363f, M = 0.5236f, F = 0.6109f;
constexpr float X4 = 1.3333f, Z5 = 1.6667f, Z11 = 3.6667f, Z8 = 2.6667f;
struct Group {
  float x, z, a1[3], a2[3], d0;
};
// One line a group of three rows (near, middle, far); y 0.5, 0, -0.5, distances d0, 20, 26.
constexpr Group kGroups[13] = {
    {-X4, -Z5, {N, M, F}, {0.8727f, 0.9599f, 1.0472f}, 14},
    {X4, -Z5, {N, M, F}, {0.3491f, 0.4363f, 0.5236f}, 16},
    {-X4, -Z11, {N, M, F}, {0.6109f, 0.6981f, 0.7854f}, 14},
    {X4, -Z11, {N, M, F}, {0.2618f, 0.3491f, 0.4363f}, 16},
    {2, Z5, {0.2618f, N, F}, {0.5236f, 0.6109f, 0.6981f}, 16},
    {0, Z5, {0.2618f, N, F}, {0.5236f, 0.6109f, 0.6981f}, 16},
    {-2, Z5, {0.2618f, N, F}, {0.0873f, 0.1745f, 0.2618f}, 16},
    {2, Z11, {0.1745f, 0.3927f, F}, {0.4363f, 0.5236f, 0.6109f}, 16},
    {0, Z11, {0.1745f, 0.3927f, F}, {0.2618f, 0.3491f, 0.4363f}, 16},
    {-2, Z11, {0.1745f, 0.3927f, F}, {0.1745f, 0.2618f, 0.3491f}, 16},
    {0, -Z8, {N, M, F}, {0.5236f, 0.7854f, 0.8727f}, 14},
    {0, Z8, {0.2618f, N, F}, {0.4363f, 0.6981f, 0.8727f}, 16},
    {0, 0, {N, M, F}, {0.6981f, 0.7854f, 0.8727f}, 14},
};
struct Rows {
  BtlCameraRow r[BTL_CAMERA_ROWS];
};
// Row 3 * group + view is the layout BTLdirectorTask counts on: groups 0 to 9 are the combatant
// slots, 10 the party's side, 11 the enemies' and 12 the middle. For example, group 1 with view 0
// becomes row 3 at distance 16.
constexpr Rows makeRows() {
  Rows o{};
  const float ys[3] = {0.5f, 0, -0.5f};
  for (int g = 0; g < 13; g++)
    for (int v = 0; v < 3; v++) {
      float d = v == 0 ? kGroups[g].d0 : v == 1 ? 20.0f : 26.0f;
      o.r[3 * g + v] = {kGroups[g].x, ys[v], kGroups[g].z, kGroups[g].a1[v], kGroups[g].a2[v], 0, d};
    }
  return o;
}
constexpr Rows kRows = makeRows();
}  // namespace

// The list has to name all 39 rows by hand; a missing entry would compile and silently leave a
// zero row at the end.
const BtlCameraRow btlCameraRows[BTL_CAMERA_ROWS] = {
#define R(i) kRows.r[i]
    R(0),  R(1),  R(2),  R(3),  R(4),  R(5),  R(6),  R(7),  R(8),  R(9),  R(10), R(11), R(12),
    R(13), R(14), R(15), R(16), R(17), R(18), R(19), R(20), R(21), R(22), R(23), R(24), R(25),
    R(26), R(27), R(28), R(29), R(30), R(31), R(32), R(33), R(34), R(35), R(36), R(37), R(38),
#undef R
};

const int16_t btlStagePositions[13][2] = {{80, -64},   {80, 64},   {176, -64}, {176, 64},  {-80, 96},
                                          {-80, 0},    {-80, -96}, {-176, 96}, {-176, 0},  {-176, -96},
                                          {128, 0},    {-128, 0},  {0, 0}};

uint8_t btlActor;
int btlTie;
int btlNoFirstStrike;
int btlEnemyCount;
int32_t btlLastEvent = -1;
int btlTurn;
int btlEncounterBase;
uint32_t btlEncounterCount;

namespace {

bool present(int s) { return btlCombatants[s] != nullptr; }
// Not dead and not gone.
bool living(int s) { return btlCombatants[s] && !(btlCombatants[s]->flags & 0x84); }
// Tests slots from up to but not including to, so 0, 4 is the party and 4, BTL_SLOTS the enemies.
bool anyLiving(int from, int to) {
  for (int s = from; s < to; s++)
    if (living(s)) return true;
  return false;
}

// snprintf returns the length it wanted, so k can pass n on a full buffer; the loop test on k then
// stops before n - k would wrap.
void traceGauges(char* out, size_t n) {
  size_t k = 0;
  out[0] = 0;
  for (int s = 0; s < BTL_SLOTS && k < n; s++) {
    if (present(s))
      k += size_t(std::snprintf(out + k, n - k, " %u", unsigned(uint16_t(btlCombatants[s]->gauge))));
    else
      k += size_t(std::snprintf(out + k, n - k, " -"));
  }
}

// The gauge is stored signed but counted as 16 unsigned bits, so the sum is made unsigned and
// readers must cast to uint16_t before comparing.
void addGauge(Combatant* c, int amount) { c->gauge = int16_t(uint16_t(uint16_t(c->gauge) + amount)); }

Combatant* leader() {
  Squad* q = CRPcurrentSquad();
  return q && q->leader < 4 ? btlCombatants[q->leader] : nullptr;
}
// Unlike leader(), this gives the squad's raw value, which may be 4 or more; check it before using
// it as an index.
int leaderSlot() {
  Squad* q = CRPcurrentSquad();
  return q ? q->leader : BTL_NONE;
}

// The live values set aside while a calculation borrows the combatant record.
struct Live {
  uint32_t hp;
  uint8_t flags;
  uint16_t states;
  uint8_t showCode;
};

// Saves the shown values and puts the btlStatus ones in their place, so the formulas see the
// effects of actions not yet played. Every keep needs a restore, or the screen would jump ahead of
// the displays. showCode has no status copy and is only saved.
void keep(int s, Live* l) {
  Combatant* c = btlCombatants[s];
  *l = Live{c->hp, c->flags, c->states, c->showCode};
  c->hp = btlStatus[s].hp;
  c->flags = btlStatus[s].flags;
  c->states = btlStatus[s].states;
}
void restore(int s, const Live& l) {
  Combatant* c = btlCombatants[s];
  c->hp = l.hp;
  c->flags = l.flags;
  c->states = l.states;
  c->showCode = l.showCode;
}

ActionResult resultOf(int step, int target) {
  const Combatant* c = btlCombatants[target];
  ActionResult r{};
  r.step = uint8_t(step);
  r.target = uint8_t(target);
  r.flags = c->flags;
  r.display08 = uint8_t(c->displayBits & 0x08);
  r.motion = c->motion;
  r.showCode = c->showCode;
  r.resultKind = int16_t(c->resultKind);
  r.result2 = c->result2;
  r.stateCode = c->stateCode;
  r.amount = int16_t(c->amount);
  r.states = c->states;
  r.hp = c->hp;
  return r;
}

// Called by BTLperformAction for each result. The snapshot is taken first; then motion and all
// display bits but 0x08 are cleared, so that the calculation starts no animation on the live
// combatant.
void storeResult(int step, int target, void*) {
  BTLaddResult(resultOf(step, target));
  Combatant* c = btlCombatants[target];
  c->displayBits = c->displayBits & 0x08;
  c->motion = 0;
}

ActTask* displayTask(int slot) { return slot >= 0 && slot < BTL_SLOTS ? GSQslotTask(BTL_DISPLAY_SLOT + slot) : nullptr; }

// The view code, camera delay and hold of an action's definition.
struct View {
  int code, delay, hold;
};
// An unknown item or skill gives view code 0, which the director takes as no camera move.
View viewOf(int slot, uint16_t action, uint16_t item) {
  if (action == BTL_ITEM_ACTION) {
    const ItemUseDef* d = CRPitemUse(item);
    return d ? View{d->view, d->delay, d->holdTime} : View{0, 0, 0};
  }
  const Combatant* c = btlCombatants[slot];
  const SkillDef* d = c ? CRPskill(c->kind, action) : nullptr;
  return d ? View{d->view, d->delay, d->holdTime} : View{0, 0, 0};
}

// The holds one action placed: the actor's 64, one per result, and hold bit 0x02's 1
// on every slot.
void releaseAction(int actor) {
  // Does in one go what BTLdisplayTask and finish do bit by bit, for actions that will never be
  // played. Holds left behind would keep their slots blocked.
  const ActionInfo* a = BTLcommittedAction(actor);
  if (!a) return;
  for (int s = 0; s < BTL_END_STEP; s++)
    for (const ActionResult* r = BTLfirstResult(actor, s); r; r = BTLnextResult(r)) BTLreleaseHolds(1u << r->target, 1);
  if (BTLholdBits(actor, a->action, a->item) & 0x02) BTLreleaseHolds(0x3FF, 1);
  BTLreleaseHolds(1u << actor, 64);
}

}  // namespace

BtlDirector* BTLdirectorOf(ActTask* t) { return reinterpret_cast<BtlDirector*>(t->bytes224); }
BtlDisplay* BTLdisplayOf(ActTask* t) { return reinterpret_cast<BtlDisplay*>(t->bytes224); }

ActTask* BTLdirector() {
  ActTask* t = GSQslotTask(BTL_DIRECTOR_SLOT);
  // The slot may hold some other task, whose bytes must not be read as director fields, so the
  // exec function is checked too.
  return t && t->exec == SPCfuncId(&BTLdirectorTask) ? t : nullptr;
}

// ---- figures ----------------------------------------------------------------------

uint16_t BTLregenAmount(int r, int modifier, uint32_t maxHp) {
  int64_t mag = r < 0 ? -int64_t(r) : r;
  int64_t x = (int64_t(modifier) + 100) * mag * int64_t(maxHp) / 100;
  if (x <= 0) return 0;
  return uint16_t((x - 1) / 1000 + 1);
}

// A twentieth of maxHp rounded up: 1000 gives 50, 1001 gives 51. The 64-bit sum cannot wrap.
uint16_t BTLpoisonAmount(uint32_t maxHp) { return uint16_t((uint64_t(maxHp) + 19) / 20); }

// Alertness 50 is neutral. Each point above adds 15 and each point below takes 45: 60 gives +150,
// 40 gives -450. The result is clamped to 16 bits.
uint16_t BTLencounterThreshold(int base, int fieldFlags, int a) {
  int64_t t = base;
  if (fieldFlags & 0x04) t += 750;
  if (fieldFlags & 0x08) t -= 2250;
  if (a > 50) t += 15 * a - 750;
  if (a < 50) t += 45 * a - 2250;
  return uint16_t(t < 0 ? 0 : t > 65535 ? 65535 : t);
}

// Four is the most it returns, for larger numbers too; negative values count as one digit.
int BTLnumberDigits(int v) { return v < 10 ? 1 : v < 100 ? 2 : v < 1000 ? 3 : 4; }

// Without a squad the neutral alertness 50 and no flags apply. The counter rises when the roll
// reaches the threshold, so a higher threshold means fewer counts. The raw roll is returned, not
// the outcome.
uint32_t BTLencounterRoll() {
  Squad* q = CRPcurrentSquad();
  int flags = 0, alert = 50;
  if (q) {
    alert = q->alertness;
    uint8_t id = q->leader < 4 ? q->members[q->leader] : 0;
    if (const Member* m = id ? CRPmember(id) : nullptr) flags = m->fieldFlags;
  }
  uint16_t t = BTLencounterThreshold(btlEncounterBase, flags, alert);
  uint32_t r = MTHrand(10000);
  if (r >= t) btlEncounterCount++;
  return r;
}

// ---- start and gauge -------------------------------------------------------------------

void BTLstart() {
  uint32_t dir = SPCfuncId(&BTLdirectorTask);
  // Clears directors left on any of the 32 task lists, so that two never steer the camera at once.
  for (int l = 0; l < 32; l++) {
    int w = ACTwalkBegin(l);
    while (auto* t = static_cast<ActTask*>(ACTwalkNext(w)))
      if (t->exec == dir) ACTdelete(t);
    ACTwalkEnd(w);
  }
  ActTask* d = ACTcreate(&BTLdirectorTask, BTL_DIRECTOR_LIST);
  if (d) {
    BtlDirector* b = BTLdirectorOf(d);
    std::memset(b, 0, sizeof *b);
    b->camera = 1;
    // Default camera moves of 16 eased frames out and back. BTLstartDisplays fills only the first
    // two request fields and relies on these.
    b->request[2] = -16;
    b->request[3] = -16;
  }
  GSQsetSlotTask(BTL_DIRECTOR_SLOT, ACTaddr(d));
  btlRewards = BtlRewards{};
  CorpsBlock* corps = CRPcorps();
  if (Squad* q = CRPcurrentSquad()) std::memcpy(corps->orders, q->orders, 4);
  corps->moraleMode = 0;
  corps->moraleBonus = 0;
  corps->morale = 0;
  corps->word66 = 0;
  BTLrefreshAllStatus();
  for (int s = 0; s < BTL_SLOTS; s++)
    if (Combatant* c = btlCombatants[s]) {
      // Two draws per combatant, in separate statements to fix their order. With a stat of 100 the
      // starting gauge lies between 0 and 396.
      uint32_t r1 = MTHrand(c->stats[7]);
      uint32_t r2 = MTHrand(c->stats[7]);
      c->gauge = int16_t(uint16_t(2 * (r1 + r2)));
    }
  const char* first = "none";
  // The leader's stat and the enemies' average are shares of a draw that has 2000 added for
  // neither side. With 100 each, a draw from 2200 gives the party 0 to 99, the enemies 100 to 199
  // and nobody the rest. Ability bit 0x01 makes the leader's share five times as large, bit 0x02
  // the enemies'.
  if (!btlNoFirstStrike) {
    Combatant* l = leader();
    int64_t s = l ? l->stats[7] : 0;
    uint16_t ab = l ? uint16_t(l->abilityBits) : 0;
    if (ab & 0x01) s *= 5;
    int64_t sum = 0;
    for (int k = 4; k < BTL_SLOTS; k++)
      if (living(k)) sum += btlCombatants[k]->stats[7];
    int64_t e = btlEnemyCount > 0 ? sum / btlEnemyCount : 0;
    int64_t f = s + ((ab & 0x02) ? e * 5 : e);
    int64_t g = MTHrand(uint32_t(f + 2000));
    int from = -1;
    if (g < s) from = 0, first = "party";
    else if (g < f) from = 4, first = "enemy";
    // The whole winning side gets a full gauge on top of its random start, so its living members
    // are all ready at the first tick.
    if (from >= 0)
      for (int k = from; k < from + (from ? 6 : 4); k++)
        if (living(k)) addGauge(btlCombatants[k], BTL_GAUGE_FULL);
  }
  char g[96];
  traceGauges(g, sizeof g);
  BTLtracef("start first %s gauges%s", first, g);
  btlLastEvent = -1;
  btlTurn = 0;
  btlTie = 0;
  BTLresetQueue();
}

// Returns 1 when an actor was picked into btlActor, else 0.
int BTLtickGauges() {
  if (btlSuspended) return 0;
  // After a tie neither gauges nor timers move, so the others at the same value get their turn
  // before time goes on.
  if (!btlTie)
    for (int s = 0; s < BTL_SLOTS; s++) {
      Combatant* c = btlCombatants[s];
      if (!c) continue;
      if (c->flags & 0x84) {
        c->gauge = 0;
        continue;
      }
      // States 0x02 and 0x04 stop the gauge, but the timers below still run, or those states would
      // never end.
      if (!(c->states & 0x06)) {
        int64_t a = (int64_t(c->mods[5]) + 100) * c->battleStats[5] / 100;
        if (c->battlePinchBits & 0x20) a = a * btlStatus[s].ratio / 100;
        addGauge(c, int(a));
      }
      // 0 means run out and waits for BTLtickStates to act on it; 255 is never counted down.
      for (auto& t : c->timers)
        if (t != 0 && t != 255) t--;
    }
  // Collects the slots that share the highest full gauge. With 3100, 3050 and 3100 the first and
  // third tie; the one drawn drops to 100, and on the next tick the other stands alone at the top
  // and acts.
  int top = -1, tied[BTL_SLOTS], n = 0;
  for (int s = 0; s < BTL_SLOTS; s++) {
    if (!btlCombatants[s]) continue;
    int g = uint16_t(btlCombatants[s]->gauge);
    if (g < BTL_GAUGE_FULL || g < top) continue;
    if (g > top) top = g, n = 0;
    tied[n++] = s;
  }
  btlTie = n > 1;
  if (!n) return 0;
  int w = tied[MTHrand(uint32_t(n))];
  addGauge(btlCombatants[w], -BTL_GAUGE_FULL);
  btlActor = uint8_t(w);
  char g[96];
  traceGauges(g, sizeof g);
  BTLtracef("turn %d actor %d gauges%s", ++btlTurn, w, g);
  return 1;
}

int BTLterm() { return 1; }

// Works out regeneration, poison and expiring states for each slot as a small action of its own,
// so they go through the same queue as real ones. Returns 1 if the battle is busy after a result,
// leaving that action uncommitted and the later slots for another call.
int BTLtickStates() {
  if (btlSuspended) return 0;
  for (int s = 0; s < BTL_SLOTS; s++) {
    Combatant* c = btlCombatants[s];
    if (!c || (btlStatus[s].flags & 0xC4)) continue;
    Live live;
    keep(s, &live);
    c->amount = 0;
    c->motion = 0;
    bool amount = false, expired = false;
    // Regeneration comes due every 40 ticks, and the timer restarts even when the amount is 0. The
    // amount has no sign, so flag 0x08 tells a gain from a loss.
    if (c->timers[4] == 0) {
      int r = int16_t(c->battleStats[8]);
      uint16_t v = r ? BTLregenAmount(r, c->mods[8], c->maxHp) : 0;
      if (v) {
        c->amount = v;
        if (r > 0) c->flags = uint8_t((c->flags | 0x08) & ~0x20);
        else c->flags &= uint8_t(~0x28);
        c->displayBits = c->displayBits | 0x08;
        c->resultKind = 0;
        c->motion = 3;
        amount = true;
      }
      c->timers[4] = 40;
    }
    // Poison comes due every 30 ticks. There is one amount field, so if regeneration falls on the
    // same tick the poison figure takes its place.
    if ((c->states & 0x01) && c->timers[0] == 0) {
      c->resultKind = 0;
      c->amount = BTLpoisonAmount(c->maxHp);
      c->flags &= uint8_t(~0x28);
      c->displayBits = c->displayBits | 0x08;
      c->motion = 3;
      c->timers[0] = 30;
      amount = true;
    }
    // Pairs each timed state bit with its timer. Poison (0x01) and bit 0x10 are not listed, so
    // they do not run out here.
    static const struct {
      uint16_t bit;
      uint8_t timer;
    } kTimed[] = {{0x02, 1},  {0x04, 2},  {0x08, 3},  {0x20, 5},   {0x40, 6},    {0x80, 7},
                  {0x100, 8}, {0x200, 9}, {0x400, 10}, {0x800, 11}, {0x1000, 12}};
    for (const auto& k : kTimed) {
      if (!(c->states & k.bit) || c->timers[k.timer]) continue;
      c->states = uint16_t(c->states & ~k.bit);
      expired = true;
      if (k.bit == 0x02 || k.bit == 0x04) c->flags &= uint8_t(~0x02);
      // Timers 5 to 10 guard battle stats 0 to 5: when timer 7 ends, battle stat 2 goes back to
      // its base value.
      if (k.timer >= 5 && k.timer <= 10) c->battleStats[k.timer - 5] = c->stats[k.timer - 5];
      // The bit goes back to what abilityBits says, whether the state had set it or cleared it.
      if (k.timer == 11 || k.timer == 12) {
        uint16_t b = uint16_t(k.timer == 11 ? 1 : 2);
        c->battleAbilityBits = uint16_t((c->battleAbilityBits & ~b) | (c->abilityBits & b));
      }
    }
    if ((amount || expired) && !BTLregisterAction(s, 0, 0)) {
      // Another registration is open (the box was shown): no event for this slot.
      restore(s, live);
      continue;
    }
    if (amount || expired) {
      if (amount) BTLapplyAmount(c, c);
      ActionResult r = resultOf(0, s);
      BTLaddResult(r);
      BTLtracef("status slot %d amount %d flags 0x%02X states 0x%04X hp %u", s, r.amount, r.flags, r.states, r.hp);
      // Has to come before restore, while the record still holds the new values; afterwards
      // btlStatus would take the old ones.
      BTLrefreshStatus(s);
      restore(s, live);
      c->displayBits = c->displayBits & 0x08;
      c->motion = 0;
      c->step = 0;
      if (BTLisBusy()) return 1;
      BTLcommitAction();
      continue;
    }
    restore(s, live);
  }
  return 0;
}

// ---- execution ----------------------------------------------------------------------

void BTLrunEntry(int slot, int entry) {
  Combatant* c = slot >= 0 && slot < BTL_SLOTS ? btlCombatants[slot] : nullptr;
  ActTask* t = displayTask(slot);
  if (!c || !t || !c->script) return;
  // The script image starts with a table of 32-bit addresses, so entry 3 is read at offset 12;
  // zero means no such entry.
  uint32_t a = SPCread32(c->script + 4 * uint32_t(entry));
  if (a) GSQcall(t, a);
}

// Returns 0 when the actor has lost its turn or its action was committed, and 1 when it was held,
// refused, without results or left uncommitted because the battle is busy.
int BTLexecuteAction() {
  int s = btlActor;
  Combatant* a = s < BTL_SLOTS ? btlCombatants[s] : nullptr;
  if (!a || (btlStatus[s].flags & 0xC4) || (btlStatus[s].states & 0x06)) {
    BTLtracef("lost actor %d", s);
    return 0;
  }
  // The actor's own hold counts 64, so this means its last action is still playing. It gets 900 of
  // the 3000 gauge points back, and btlTie keeps the gauges still for the next tick.
  if (BTLheld(s) >= 64) {
    btlTie = 1;
    addGauge(a, 900);
    return 1;
  }
  // Runs before action, item and target are read, so that the turn-start script can still change
  // them.
  BTLrunEntry(s, 3);
  // In states 0x08 and 0x10 an enemy is limited to its first skill marked 255, the mark for uses
  // that are not counted down.
  if (s >= 4 && (a->states & 0x18))
    for (int k = 0; k < 10; k++)
      if (a->uses[k] == 255) {
        a->action = a->skills[k];
        a->item = 0;
        break;
      }
  bool flee = false;
  // The leader flees on low morale: 30 gives a 40 in 100 chance, 50 or more none. The other
  // members draw nothing and flee only when the leader is out of the fight.
  if (s < 4 && anyLiving(4, BTL_SLOTS)) {
    if (s == leaderSlot()) {
      int m = CRPcorps()->morale;
      flee = int(MTHrand(100)) < (50 - m) * 2;
    } else {
      int l = leaderSlot();
      flee = l >= 4 || !living(l);
    }
    if (flee) a->target = 0;
  } else if (s >= 4 && anyLiving(0, 4)) {
    // Enemies stay while their living side's spirit, less the actor's command, is high. A sum of
    // 120 and command 60 leave 60, so draws 61 to 99 make it flee.
    int sum = 0;
    for (int k = 4; k < BTL_SLOTS; k++)
      if (living(k)) sum += btlCombatants[k]->spirit;
    flee = sum - a->command < int(MTHrand(100));
    if (flee) a->target = 4;
  }
  if (flee) {
    a->action = 6;
    a->item = 0;
    BTLtracef("flee actor %d", s);
  }
  btlSimulating = 0;
  BTLresetModifiers(a);
  a->step = 0;
  BTLapplyActionModifiers(a);
  BTLstepTargetMode(a);
  if (s >= 4 || (a->states & 0x18)) BTLchooseTarget(s);
  a->flags &= uint8_t(~0x38);
  Live live[BTL_SLOTS];
  // Every present slot is swapped, because an action may touch any of them. All are restored
  // before the checks that follow, so no way out leaves calculated values on show.
  for (int k = 0; k < BTL_SLOTS; k++)
    if (present(k)) keep(k, &live[k]);
  int ok = BTLregisterAction(s, a->action, a->action == BTL_ITEM_ACTION ? a->item : 0);
  int n = ok ? BTLperformAction(s, storeResult, nullptr) : 0;
  for (int k = 0; k < BTL_SLOTS; k++)
    if (present(k)) restore(k, live[k]);
  if (!ok) return 1;
  if (!n) {
    BTLcancelAction();
    return 1;
  }
  if (BTLisBusy()) return 1;
  BTLcommitAction();
  return 0;
}

// ---- displays ----------------------------------------------------------------------

void BTLstartDisplays() {
  int n = 0, last = BTL_NONE;
  for (int slot; (slot = BTLnextQueued()) != BTL_NONE; BTLadvanceQueued()) {
    ActTask* t = ACTcreate(&BTLdisplayTask, BTL_ACTION_LIST);
    if (!t) {
      // Nothing will show this action: its holds go now so that the battle goes on.
      releaseAction(slot);
      continue;
    }
    BtlDisplay* d = BTLdisplayOf(t);
    std::memset(d, 0, sizeof *d);
    d->actor = uint8_t(slot);
    d->delay = int16_t(10 * n);
    n++;
    last = slot;
  }
  ActTask* dt = BTLdirector();
  if (!n || !dt) return;
  const ActionInfo* a = BTLcommittedAction(last);
  View v = viewOf(last, a->action, a->item);
  BtlDirector* d = BTLdirectorOf(dt);
  d->request[0] = int16_t(v.delay + 10 * (n - 1));
  d->request[1] = int16_t(v.hold + 10 * (n - 1));
  d->actor = uint8_t(last);
  d->state = 130;
}

namespace {

bool targetsAny(int actor, int step, uint32_t bits) {
  for (const ActionResult* r = BTLfirstResult(actor, step); r; r = BTLnextResult(r)) {
    const Combatant* c = btlCombatants[r->target];
    if (c && (c->displayBits & bits)) return true;
  }
  return false;
}

// The first step from s on that has results, -1 for none.
int stepFrom(int actor, int s) {
  // Steps may have gaps. The search ends at 255 because BtlDisplay keeps the step in a byte.
  for (; s < 255; s++)
    if (BTLfirstResult(actor, s)) return s;
  return -1;
}

// Here the stored results become the values on show. The fields are set before the hit script
// runs, so that it finds the new ones.
void applyResults(ActTask*, int actor, int step) {
  const ActionInfo* info = BTLcommittedAction(actor);
  for (const ActionResult* r = BTLfirstResult(actor, step); r; r = BTLnextResult(r)) {
    Combatant* c = btlCombatants[r->target];
    if (!c) continue;
    c->hp = r->hp;
    c->flags = r->flags;
    c->states = r->states;
    c->showCode = r->showCode;
    c->displayBits = c->displayBits | r->display08;
    // A death skips the hit script and event; bit 0x1000 makes state 80 wait until it is cleared.
    if (c->flags & 0x04) {
      c->motion = 6;
      c->displayBits = c->displayBits | 0x1001;
      if (r->target < 4 && appOptions) SPCwrite8(appOptions + 72, 2);
      continue;
    }
    c->motion = 3;
    c->shownAction = int16_t(info->action);
    c->resultKind = uint16_t(r->resultKind);
    c->result2 = r->result2;
    c->stateCode = r->stateCode;
    c->amount = uint16_t(r->amount);
    BTLrunEntry(r->target, 4);
    // No event is spawned for code 255, so bit 0x08 is dropped as well, or state 80 would wait on
    // it.
    if (r->stateCode == 255) c->displayBits = c->displayBits & ~0x08u;
    else if (ActTask* dt = displayTask(r->target)) BTLspawnEvent(dt, 7);
  }
}

// Each equipped item's taught entries (top bit set) add their gain to the proficiency
// counter the item names, up to 1000.
void train(Combatant* a) {
  const Member* m = a->kind == 1 ? CRPmember(a->id) : nullptr;
  if (!m) return;
  for (int k = 0; k < 4; k++) {
    const ItemDef* d = m->equip[k] ? CRPitem(m->equip[k]) : nullptr;
    if (!d || d->slot >= 4) continue;
    for (int e = 0; e < 2; e++) {
      int p = a->proficiency[d->slot];
      if (!(d->skills[e] & 0x8000) || p >= 1000) continue;
      // The gain stops at the cap: 995 plus 10 becomes 1000.
      a->proficiency[d->slot] = uint16_t(p + d->gains[e] > 1000 ? 1000 : p + d->gains[e]);
    }
  }
}

// The costs are paid here, at the end of the display, not when the action is worked out. Holds on
// the targets were already given back step by step.
void finish(ActTask* t, int actor) {
  Combatant* a = btlCombatants[actor];
  const ActionInfo* info = BTLcommittedAction(actor);
  if (BTLholdBits(actor, info->action, info->item) & 0x02) BTLreleaseHolds(0x3FF, 1);
  BTLreleaseHolds(1u << actor, 64);
  if (a && actor < 4) {
    if (info->action == BTL_ITEM_ACTION) {
      Squad* q = CRPcurrentSquad();
      if (q && info->item >= 1 && info->item <= 32 && q->stock[info->item - 1]) q->stock[info->item - 1] = uint16_t(q->stock[info->item - 1] - 1);
    } else {
      for (int k = 0; k < 10; k++)
        if (a->skills[k] == info->action) {
          // 255 marks a skill that is never used up, and 0 must not wrap round to it.
          if (a->uses[k] != 0 && a->uses[k] != 255) a->uses[k]--;
          break;
        }
    }
    train(a);
    int living4[6], n = 0;
    for (int k = 4; k < BTL_SLOTS; k++)
      if (living(k)) living4[n++] = k;
    // Six draws among the living enemies, repeats allowed, each adding 1 up to 255. An id of 192
    // or more uses up its draw without counting; index 191 only keeps the reference in range.
    for (int i = 0; i < 6 && n; i++) {
      uint8_t id = btlCombatants[living4[MTHrand(uint32_t(n))]]->id;
      uint8_t& q = CRPcorps()->acquaintance[id < 192 ? id : 191];
      if (id < 192 && q < 255) q++;
    }
  }
  if (a) {
    a->motion = 0;
    a->startMark = 1;
  }
  ACTleaveGroup(t);
  ACTdelete(t);
}

}  // namespace

// A state machine that falls through every wait already over and returns at the first one still
// open. Several steps can therefore pass in one tick.
int BTLdisplayTask(ActTask* t) {
  BtlDisplay* d = BTLdisplayOf(t);
  int actor = d->actor;
  Combatant* a = actor < BTL_SLOTS ? btlCombatants[actor] : nullptr;
  const ActionInfo* info = BTLcommittedAction(actor);
  if (d->state == 0 && (!a || (a->flags & 0x84))) {
    releaseAction(actor);
    ACTdelete(t);
    return 0;
  }
  // A battle torn down while its last action still played (its actor gone from the
  // battle no longer holds it up): nothing is left to show.
  if (!a) {
    ACTdelete(t);
    return 0;
  }
  for (;;) switch (d->state) {
      case 0:
        if (info->action) BTLspawnEvent(t, 15);
        d->state = 1;
        [[fallthrough]];
      case 1:
        if (d->delay > 0) {
          d->delay--;
          return 0;
        }
        d->state = 2;
        [[fallthrough]];
      case 2:
        d->counter = 30;
        d->state = 3;
        [[fallthrough]];
      case 3:
        // Gives the actor up to 30 ticks to end an earlier motion, then goes on regardless.
        if (d->counter > 0 && (a->displayBits & 0x01)) {
          d->counter--;
          return 0;
        }
        d->state = 16;
        d->step = 0;
        [[fallthrough]];
      case 16: {
        int s = stepFrom(actor, d->step);
        if (s < 0) {
          finish(t, actor);
          return 0;
        }
        d->step = uint8_t(s);
        const ActionResult* r = BTLfirstResult(actor, s);
        a->target = r->target;
        bool item = info->action == BTL_ITEM_ACTION;
        const SkillStep* st = item ? nullptr : CRPskillStep(a->kind, info->action, s);
        int motion = item ? 14 : st ? st->motion : 0;
        if (motion) {
          a->motion = uint8_t(motion);
          // Bit 0x02 holds back the results (state 48) and bit 0x01 the end of the step (state
          // 128); both must be cleared for the action to move on.
          a->displayBits = a->displayBits | 3;
        } else {
          if (st && st->event) BTLspawnEvent(t, st->event);
          ACTleaveGroup(t);
        }
        d->state = 32;
        return 0;
      }
      case 32:
        if (ACTisGroupBusy(t)) return 0;
        d->state = 48;
        [[fallthrough]];
      case 48:
        if (a->displayBits & 0x02) return 0;
        d->state = 66;
        d->counter = 30;
        [[fallthrough]];
      case 66:
        if (d->counter > 0 && targetsAny(actor, d->step, 0x01)) {
          d->counter--;
          return 0;
        }
        applyResults(t, actor, d->step);
        d->state = 80;
        [[fallthrough]];
      case 80:
        // Unlike the waits around it this one has no time limit: each target has to clear bits
        // 0x1000 and 0x08.
        if (targetsAny(actor, d->step, 0x1008)) return 0;
        d->state = 98;
        d->counter = 30;
        [[fallthrough]];
      case 98:
        if (d->counter > 0 && !ACTnoGroupActive()) {
          d->counter--;
          return 0;
        }
        d->state = 128;
        [[fallthrough]];
      case 128:
        if (a->displayBits & 0x01) return 0;
        // The targets are released before step moves on, since their results are looked up by it.
        for (const ActionResult* r = BTLfirstResult(actor, d->step); r; r = BTLnextResult(r))
          BTLreleaseHolds(1u << r->target, 1);
        d->step++;
        d->state = 16;
        break;
      default:
        finish(t, actor);
        return 0;
    }
}

// ---- camera director -------------------------------------------------------------------

int BTLdirectorTask(ActTask* t) {
  BtlDirector* d = BTLdirectorOf(t);
  const BtlCameraRow* row = nullptr;
  switch (d->state) {
    case 128:
      d->state = 16;
      return 0;
    case 129:
      break;
    case 130: {
      int actor = d->actor < BTL_SLOTS ? d->actor : 0;
      const ActionInfo* a = BTLcommittedAction(actor);
      int code = viewOf(actor, a->action, a->item).code;
      int v = code & 15, k = -1;
      int s = stepFrom(actor, 0);
      const ActionResult* first = s < 0 ? nullptr : BTLfirstResult(actor, s);
      // The high digit of the code picks the group, the low one the view. Code 0x21 with first
      // target 6 gives row 19; 0x30 shows the actor's own side and 0x40 the other.
      if (v < 3) switch (code >> 4) {
          case 1: k = 3 * actor + v; break;
          case 2: k = first ? 3 * first->target + v : -1; break;
          case 3: k = (actor < 4 ? 30 : 33) + v; break;
          case 4: k = (actor < 4 ? 33 : 30) + v; break;
          case 5: k = 36 + v; break;
        }
      // No usable view: goes back to the idle state and leaves the camera alone.
      if (k < 0) {
        d->state = d->saved;
        return 0;
      }
      row = &btlCameraRows[k];
      break;
    }
    case 131:
      row = &btlCameraRows[d->row < BTL_CAMERA_ROWS ? d->row : 0];
      break;
    case 16:
    case 17:
      if (d->work[0]-- > 0) return 0;
      d->state = 32;
      return 0;
    case 32: {
      const float* p = d->pose;
      int f = d->work[2];
      CAMmoveTo(d->camera, p[0], p[1], p[2], p[3], p[4], p[5], p[6], f < 0 ? -f : f, f < 0 ? CAM_EASED : CAM_LINEAR);
      d->state = 48;
      return 0;
    }
    case 48:
    case 49:
      if (d->work[1]-- > 0) return 0;
      d->state = 64;
      return 0;
    case 64: {
      int f = d->work[3];
      CAMmoveToBase(d->camera, f < 0 ? -f : f, f < 0 ? CAM_EASED : CAM_LINEAR);
      d->state = 0;
      return 0;
    }
    default:
      d->saved = d->state;
      return 0;
  }
  if (row) {
    const float p[7] = {row->x, row->y, row->z, row->a1, row->a2, row->a3, row->distance};
    std::memcpy(d->pose, p, sizeof p);
  }
  // The timers count down in work, so request keeps its values for the next time.
  std::memcpy(d->work, d->request, sizeof d->work);
  d->state = 16;
  return 0;
}

// ---- morale ----------------------------------------------------------------------------

int CRPmorale(int fallback) {
  CorpsBlock* corps = CRPcorps();
  int64_t sum = 0;
  int n = 0;
  for (int s = 0; s < 4; s++)
    if (const Combatant* c = btlCombatants[s]) {
      // At full health a member adds exactly spirit plus half its level, and less when hurt: 60 at
      // 500 of 1000 hit points gives 48. The fallen add 0 but still count in the average.
      int64_t div = int64_t(c->maxHp) + int64_t(c->hp) * 3;
      if (div) sum += int64_t(c->hp) * (c->spirit + c->level / 2) * 4 / div;
      n++;
    }
  int64_t b = n ? sum / n : 0;
  Combatant* l = leader();
  if (!n || !l || (l->flags & 0x84)) {
    corps->morale = 0;
    corps->moraleMode = 1;
    return 0;
  }
  int64_t c = l->command, B = int16_t(corps->moraleBonus);
  // With command 80, average 60 and bonus 1000, mode 0 gives 80 * 70 / 100 = 56 and mode 1 gives
  // 15 + 10 = 25.
  auto mode0 = [&] { return c * (b + B / 100) / 100; };
  auto mode1 = [&] { return b / 4 + B / 100; };
  int64_t m;
  switch (int16_t(corps->moraleMode)) {
    case 0: m = mode0(); break;
    case 1: m = mode1(); break;
    // 128 and 129 ask for a switch to mode 0 or 1. The old mode's value is returned once more and
    // the bonus is recomputed from it. Going to mode 1 from 56 with average 60 sets the bonus to
    // 4100, and 15 + 41 is 56 again.
    case 128:
      m = mode1();
      corps->moraleMode = 0;
      corps->moraleBonus = int16_t((m - b) * 100);
      break;
    case 129:
      m = mode0();
      corps->moraleMode = 1;
      corps->moraleBonus = int16_t((m - b / 4) * 100);
      break;
    default: m = fallback; break;
  }
  corps->morale = int16_t(m);
  return int(int16_t(m));
}

// Runs from red at 0 through yellow at 50 and green at 100 to blue at 200, blending between
// neighbours; 25 is half red, half yellow.
uint32_t BTLmoraleColor(int v) {
  if (v < 50) {
    float w = float(50 - v) * 0.02f;
    return WNDblendColor(0xFF0000, w, 0xFFFF00, 1 - w);
  }
  if (v < 100) {
    float w = float(100 - v) * 0.02f;
    return WNDblendColor(0xFFFF00, w, 0x00FF00, 1 - w);
  }
  float w = float(200 - v) * 0.01f;
  return WNDblendColor(0x00FF00, w, 0x0000FF, 1 - w);
}

void BTLmoraleTick() {
  if (btlSuspended) return;
  CorpsBlock* corps = CRPcorps();
  int16_t B = corps->moraleBonus;
  if (gsqPadPressed & 0x100) {
    int d = appOptions ? SPCread8(appOptions + 60) : 0;
    // A larger option value weakens each press: 0 gives +597 or -224, 4 gives +199 or -74.
    int f = d + (d > 2 ? d : 2) + 1;
    B = int16_t(B + (corps->moraleMode == 0 ? 1792 / f : -672 / f));
  }
  // Turns mode 0 into 129 and mode 1 into 128, the switch requests that CRPmorale carries out
  // below in the same tick.
  if (gsqPadPressed & 0x400) corps->moraleMode = int16_t((~corps->moraleMode & 1) | 0x80);
  // The bonus drifts towards zero, faster from above than from below. It can overshoot, as from 2
  // to -14, but CRPmorale divides by 100, so that does not show.
  if (B > 9000) B = int16_t(B - 64);
  else if (B > 5000) B = int16_t(B - 44);
  else if (B > 1000) B = int16_t(B - 28);
  else if (B > 1) B = int16_t(B - 16);
  else if (B < -9000) B = int16_t(B + 20);
  else if (B < -5000) B = int16_t(B + 12);
  else if (B < -1000) B = int16_t(B + 8);
  else if (B < -1) B = int16_t(B + 4);
  // Stored before CRPmorale, which reads it and may replace it on a switch.
  corps->moraleBonus = B;
  int v = CRPmorale(corps->morale);
  WndGauge& g = wndGauges[46];
  int lim = v < 0 ? 0 : v > 200 ? 200 : v;
  for (auto& ch : g.ch) {
    ch.mode = 3;
    ch.target = lim;
  }
  uint32_t c = BTLmoraleColor(v);
  uint32_t dark = WNDblendColor(c, 0.75f, 0, 0), light = WNDblendColor(c, 1, 0xFFFFFF, 0.25f);
  const uint32_t corners[4] = {dark, light, c, dark};
  std::memcpy(g.empty, corners, sizeof corners);
  std::memcpy(g.full, corners, sizeof corners);
}

}  // namespace kyr::tac
