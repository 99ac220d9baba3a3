/*
 * Keeps one open draft action beside a queue of committed ones, with hold counters that tell who
 * is still busy. Registering opens the draft, results are added to it, and a commit moves its data
 * and holds to the committed side while a cancel discards it. Readers walk the committed entries,
 * release holds and drop what was read. The event functions share one record table and one global
 * lock; while a launch has that lock nonzero, no further condition script is called.
 */
#include "kyr4_1/tactics/btlqueue.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "engine/gsq.h"
#include "kyr4_1/tactics/btl.h"
#include "platform/msgbox.h"

namespace kyr::tac {

BattleEvent btlEvents[BTL_EVENTS];
uint32_t btlEventLock;
int btlSuspended;
void (*btlTrace)(const char* line);

namespace {

// Entries from read up to committed are still to be shown; provisional equals committed, or is one
// above it while a draft is open. Infos and results are stored per actor, not per entry, so a
// second commit by the same actor replaces the first.
struct Queue {
  uint8_t slots[BTL_QUEUE + 1];
  int committed, provisional, read;
  uint8_t held[BTL_SLOTS], pending[BTL_SLOTS];
  ActionInfo info[BTL_SLOTS], draft[BTL_SLOTS];
  ActionResult results[BTL_SLOTS][BTL_RESULT_AREA], draftResults[BTL_SLOTS][BTL_RESULT_AREA];
};
Queue q;

int fault(const char* text) {
  plat::messageBox("Error", text, plat::MB_OK | plat::MB_ICONHAND);
  return 0;
}

// Clamps instead of wrapping: four unreleased actions of one actor sum to 4 * 64 = 256 and are
// kept as 255, not 0.
uint8_t add8(uint8_t v, int d) {
  int n = v + d;
  return uint8_t(n < 0 ? 0 : n > 255 ? 255 : n);
}

int draftActor() { return q.slots[q.committed]; }

// A living combatant: one whose flags lack dead and gone.
bool alive(int slot) {
  const Combatant* c = btlCombatants[slot];
  return c && !(c->flags & 0x84);
}

}  // namespace

void BTLtracef(const char* fmt, ...) {
  if (!btlTrace) return;
  char line[256];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(line, sizeof line, fmt, ap);
  va_end(ap);
  btlTrace(line);
}

int BTLholdBits(int slot, uint16_t action, uint16_t item) {
  if (action == BTL_ITEM_ACTION) {
    const ItemUseDef* d = CRPitemUse(item);
    return d ? d->hold : 0;
  }
  const Combatant* c = slot >= 0 && slot < BTL_SLOTS ? btlCombatants[slot] : nullptr;
  const SkillDef* d = c ? CRPskill(c->kind, action) : nullptr;
  return d ? d->hold : 0;
}

int BTLregisterAction(int actor, uint16_t action, uint16_t item) {
  if (q.provisional != q.committed) return fault("行動情報仮登録中");
  // Nine entries fit: at 8 the ninth still goes in, at 9 the test 9 + 1 >= 10 refuses.
  if (q.provisional + 1 >= 10) return fault("行動情報キューオーバーフロー");
  if (actor < 0 || actor >= BTL_SLOTS) return 0;
  q.slots[q.provisional++] = uint8_t(actor);
  q.draft[actor] = ActionInfo{uint8_t(actor), 0, action, item};
  q.draftResults[actor][0].step = BTL_END_STEP;
  std::memset(q.pending, 0, sizeof q.pending);
  q.pending[actor] = 64;
  // Bit 0x01 counts every slot as involved while the draft is open, so BTLisBusy then waits for
  // all held living combatants; the commit takes this 1 off again.
  if (BTLholdBits(actor, action, item) & 0x01)
    for (auto& p : q.pending) p = add8(p, 1);
  BTLtracef("action actor %d action %u item %u", actor, action, item);
  return 1;
}

int BTLaddResult(const ActionResult& r) {
  if (q.provisional == q.committed) return fault("行動基本情報未登録");
  int a = draftActor();
  int c = q.draft[a].count;
  // The eighteenth result, at index 17, is the last accepted; its end mark goes to index 18, still
  // inside the area.
  if (c + 1 >= 19) return fault("行動計算情報バッファオーバーフロー");
  q.draftResults[a][c] = r;
  q.draft[a].count = uint8_t(c + 1);
  q.draftResults[a][c + 1].step = BTL_END_STEP;
  if (r.target < BTL_SLOTS) q.pending[r.target] = add8(q.pending[r.target], 1);
  return 1;
}

void BTLcancelAction() {
  if (q.provisional == q.committed) return;
  BTLtracef("cancel actor %d", draftActor());
  q.provisional = q.committed;
  std::memset(q.pending, 0, sizeof q.pending);
}

int BTLcommitAction() {
  if (q.provisional == q.committed) return 0;
  int a = draftActor();
  const ActionInfo& d = q.draft[a];
  int bits = BTLholdBits(a, d.action, d.item);
  if (bits & 0x01)
    for (auto& p : q.pending)
      if (p) p--;
  // Unlike bit 0x01, this 1 is added only now and goes into held, so every slot stays held after
  // the commit until it is released.
  if (bits & 0x02)
    for (auto& p : q.pending) p = add8(p, 1);
  for (int i = 0; i < d.count; i++) {
    const ActionResult& r = q.draftResults[a][i];
    BTLtracef("result actor %d step %u target %u amount %d flags 0x%02X states 0x%04X hp %u code %d", a,
              r.step, r.target, r.amount, r.flags, r.states, r.hp, r.stateCode);
  }
  q.info[a] = d;
  std::memcpy(q.results[a], q.draftResults[a], sizeof q.results[a]);
  // Adds to what earlier actions left: a target with 2 unreleased results and 3 new ones is held
  // at 5.
  for (int s = 0; s < BTL_SLOTS; s++) q.held[s] = add8(q.held[s], q.pending[s]);
  q.committed = q.provisional;
  BTLtracef("commit actor %d", a);
  return 1;
}

int BTLisBusy() {
  bool draft = q.provisional != q.committed;
  // An open draft waits only for combatants it involves; without one, any held combatant counts.
  // Dead ones and empty slots do not block, whatever their counter.
  for (int s = 0; s < BTL_SLOTS; s++)
    if (q.held[s] && (!draft || q.pending[s]) && alive(s)) return 1;
  return 0;
}

void BTLreleaseHolds(uint32_t mask, int amount) {
  for (int s = 0; s < BTL_SLOTS; s++)
    if (mask & (1u << s)) q.held[s] = add8(q.held[s], -amount);
}

const ActionInfo* BTLcommittedAction(int slot) {
  return slot >= 0 && slot < BTL_SLOTS ? &q.info[slot] : nullptr;
}

const ActionResult* BTLfirstResult(int slot, int step) {
  if (slot < 0 || slot >= BTL_SLOTS) return nullptr;
  for (const ActionResult* r = q.results[slot]; r->step != BTL_END_STEP && r < q.results[slot] + BTL_RESULTS; r++)
    if (r->step == step) return r;
  return nullptr;
}

// Results of one step must lie side by side, since the walk stops at the first different step, the
// end mark included.
const ActionResult* BTLnextResult(const ActionResult* r) {
  if (!r || r->step == BTL_END_STEP) return nullptr;
  const ActionResult* n = r + 1;
  return n->step == r->step ? n : nullptr;
}

int BTLnextQueued() { return q.read < q.committed ? q.slots[q.read] : BTL_NONE; }

void BTLadvanceQueued() {
  if (q.read < q.provisional) q.read++;
}

void BTLdropShown() {
  int n = q.read;
  // Unread entries and the draft's entry move to the front. With read 1, committed 1 and
  // provisional 2 the indices become 0, 0 and 1, and the commit below then makes committed 1.
  std::memmove(q.slots, q.slots + n, sizeof q.slots - size_t(n));
  q.committed -= n;
  q.provisional -= n;
  q.read = 0;
  BTLcommitAction();
}

void BTLresetQueue() {
  q.read = q.committed = q.provisional = 0;
  // The pending counters are left alone; the next registration clears them.
  std::memset(q.held, 0, sizeof q.held);
}

int BTLhasProvisional() { return q.provisional != q.committed; }
int BTLqueueLength() { return q.committed; }
int BTLqueueRead() { return q.read; }
uint8_t BTLheld(int slot) { return slot >= 0 && slot < BTL_SLOTS ? q.held[slot] : 0; }
uint8_t BTLprovisionalHeld(int slot) { return slot >= 0 && slot < BTL_SLOTS ? q.pending[slot] : 0; }

// ---- battle events ------------------------------------------------------------------

void BTLclearEvents() {
  std::memset(btlEvents, 0, sizeof btlEvents);
  btlEventLock = 0;
  btlSuspended = 0;
}

void BTLdeleteEvents() {
  // Tasks go first, because clearing the records loses the addresses they are found by.
  for (auto& e : btlEvents)
    if (ActTask* t = ACTtask(e.task)) ACTdelete(t);
  BTLclearEvents();
}

int BTLaddEvent(uint32_t address) {
  for (auto& e : btlEvents)
    if (!e.address) {
      e = BattleEvent{address, 0, 0};
      BTLtracef("event add 0x%X", address);
      return 1;
    }
  return fault("戦闘イベントオーバーフロー");
}

void BTLremoveEvent(uint32_t address, int deleteTask) {
  if (!address) return;
  for (auto& e : btlEvents)
    if (e.address == address) {
      if (deleteTask)
        if (ActTask* t = ACTtask(e.task)) ACTdelete(t);
      if (e.lock) btlEventLock = 0;
      e = BattleEvent{};
      return;
    }
}

void BTLcheckEvents() {
  static ActTask scratch;
  for (auto& e : btlEvents) {
    // Tested again before each record: a condition script that launches a locking event keeps the
    // later ones from being called.
    if (btlEventLock) return;
    if (!e.address) continue;
    std::memset(&scratch, 0, sizeof scratch);
    GSQcall(&scratch, e.address);
  }
}

ActTask* BTLlaunchEvent(uint32_t address, uint32_t script, uint32_t lock) {
  BattleEvent* e = nullptr;
  for (auto& r : btlEvents)
    if (address && r.address == address) e = &r;
  if (!e) {
    fault("戦闘イベント未定義");
    return nullptr;
  }
  // Created only once the record is found, and the lock is set last, so either failure leaves the
  // lock as it was.
  ActTask* t = ACTcreate(GSQrun, BTL_EVENT_LIST);
  if (!t) {
    fault("戦闘イベントACT生成失敗");
    return nullptr;
  }
  t->ip = script;
  e->task = ACTaddr(t);
  e->lock = lock;
  btlEventLock = lock;
  BTLtracef("event launch 0x%X", address);
  return t;
}

void BTLsetSuspended(int value) { btlSuspended = value; }

void BTLendEvent(ActTask* task) {
  uint32_t a = ACTaddr(task);
  // The test of a matters because idle records hold task 0. The address stays, so the event can be
  // launched again.
  for (auto& e : btlEvents)
    if (a && e.task == a) {
      e.task = 0;
      e.lock = 0;
      BTLtracef("event end 0x%X", e.address);
    }
  btlEventLock = 0;
}

int BTLeventRunning() {
  for (auto& e : btlEvents)
    if (ACTtask(e.task)) return 1;
  return 0;
}

}  // namespace kyr::tac
