/*
 * Keeps tasks in a pool of fixed-size records mapped into script memory, each live record linked
 * into one doubly linked run list between two sentinels and each free one into a single chain.
 * Creating takes the head of the free chain and appends it before the list's tail; deleting zeroes
 * the record and pushes it back on the chain. The links are plain script-visible addresses, so
 * they are range-checked, and the use marks, serials and walk states are held outside the pool.
 * Deletes and moves report to the open walks before they relink. A build is chosen first, then
 * ACTinit lays out the pool, and only then do lists work.
 */
#include "engine/act.h"

#include <cstring>

#include "platform/debug.h"

const ActBuild ACT_BUILD_KYR = {"Kyr4_1", 468, 1000, 32, 400, 404, 408, 412, 4, 2, -1, true};
const ActBuild ACT_BUILD_FERNEL = {"Fernel2", 724, 4000, 8, 4, 8, 12, 16, 24, 4, 504, false};

uint32_t actPointerTable[256];

namespace {

constexpr int kMaxLists = 32;
// The use marks and serials are static arrays of this size, so ACTsetBuild turns away a build with
// more records.
constexpr uint32_t kMaxPool = 4000;
// The deepest legal nesting (16 script calls, 8 list runs and the frame's own walk) fits.
constexpr int kMaxWalks = 32;

// Kept apart from actB because every address calculation uses actB, which must match the layout of
// the mapped pool until ACTinit replaces both.
ActBuild actNext = ACT_BUILD_KYR;  // the build the next ACTinit sets up
ActBuild actB = ACT_BUILD_KYR;     // the build in use
uint8_t* actMem;                   // pool then sentinels, in the script space
uint32_t actMemSize;
// Address of the first free record, 0 when none is left.
uint32_t actFreeHead;
uint32_t actListFlagsWords[kMaxLists];
uint8_t actLive[kMaxPool];
// A number for each life of a record, so a task kept by address is told from a later
// task in the same record.
uint32_t actSerials[kMaxPool];
// ACTinit does not reset this counter, so a serial noted before a restart does not match the new
// tasks that follow it.
uint32_t actSerialNext;
int actLiveCount;

// State of one list walk. pending counts only while curDeleted is set, and list becomes -1 once
// the walk is over, although its slot stays open until ACTwalkEnd.
struct Walk {
  bool open;
  int list;
  uint32_t cur;      // record last returned, 0 before the first
  bool curDeleted;   // cur was deleted after it was returned
  uint32_t pending;  // where to go on when cur was deleted
  uint32_t steps;
};
Walk actWalks[kMaxWalks];

// An index at or past poolSize addresses a sentinel, which has the size of a record.
uint32_t recAddr(uint32_t index) { return SPC_TASK_BASE + index * actB.recordSize; }
uint8_t* recMem(uint32_t addr) { return actMem + (addr - SPC_TASK_BASE); }

// Link words lie in script-visible memory, so a script can write any value into them:
// a link that leaves the pool and its sentinels reads as 0 and is never written through.
bool inPool(uint32_t addr, uint32_t off) {
  // An address below the base wraps to a huge offset, and the 64-bit sum cannot wrap back into
  // range. With the 1064 records of the Kyr build the pool is 497952 bytes, so an address 100
  // bytes before its end with off 400 needs 498256 bytes and is refused.
  return actMem && uint64_t(uint32_t(addr - SPC_TASK_BASE)) + off + 4 <= actMemSize;
}
uint32_t rd(uint32_t addr, uint32_t off) {
  uint32_t v = 0;
  if (inPool(addr, off))
    std::memcpy(&v, recMem(addr) + off, 4);
  else
    plat::debugPrintf("ACTsystem : link %08X leaves the task pool\n", addr);
  return v;
}
void wr(uint32_t addr, uint32_t off, uint32_t v) {
  if (inPool(addr, off))
    std::memcpy(recMem(addr) + off, &v, 4);
  else
    plat::debugPrintf("ACTsystem : link %08X leaves the task pool\n", addr);
}

// Index of the pool record at addr, -1 when addr is not the start of one.
int poolIndex(uint32_t addr) {
  // Sentinels also yield -1, since their index is at least poolSize; callers rely on this to stop
  // at the end of a list and to protect sentinels from deletion.
  if (!actMem || addr < SPC_TASK_BASE) return -1;
  uint32_t off = addr - SPC_TASK_BASE;
  if (off % actB.recordSize) return -1;
  uint32_t i = off / actB.recordSize;
  return i < actB.poolSize ? int(i) : -1;
}

// Sentinels lie in pairs after the pool: with 1000 records, list 5 has its head at index 1010 and
// its tail at 1011.
uint32_t headOf(int list) { return recAddr(actB.poolSize + 2 * uint32_t(list)); }
uint32_t tailOf(int list) { return headOf(list) + actB.recordSize; }

bool listOk(int list) { return actMem && list >= 0 && uint32_t(list) < actB.listCount; }

void setList(uint32_t addr, int list) {
  // A 16-bit list field is written by itself so that the two bytes after it keep their values.
  if (actB.listBytes == 2) {
    uint16_t v = uint16_t(list);
    std::memcpy(recMem(addr) + actB.offList, &v, 2);
  } else {
    wr(addr, actB.offList, uint32_t(list));
  }
}
int getList(uint32_t addr) {
  if (actB.listBytes == 2) {
    uint16_t v;
    std::memcpy(&v, recMem(addr) + actB.offList, 2);
    return v;
  }
  return int(rd(addr, actB.offList));
}

// A record leaves its place: open walks that were to continue with it move on to its
// successor. A walk standing on a record that is only moved goes on from its new place.
void forgetInWalks(uint32_t addr, bool deleting) {
  // The successor is read from the record itself, so this must run before unlink or the zeroing.
  // If a walk stands on b in a b c d and b then c are deleted, pending becomes c and then d.
  uint32_t next = rd(addr, actB.offNext);
  for (Walk& w : actWalks) {
    if (!w.open) continue;
    if (w.curDeleted) {
      if (w.pending == addr) w.pending = next;
    } else if (w.cur == addr && deleting) {
      w.curDeleted = true;
      w.pending = next;
    }
  }
}

// The record's own links are left as they were; only its neighbours change.
void unlink(uint32_t addr) {
  uint32_t p = rd(addr, actB.offPrev), n = rd(addr, actB.offNext);
  wr(p, actB.offNext, n);
  wr(n, actB.offPrev, p);
}

void insertBefore(uint32_t addr, uint32_t at) {
  // The old predecessor must be fetched first, because the last write replaces it. Passing the
  // tail sentinel as at appends to the list.
  uint32_t p = rd(at, actB.offPrev);
  wr(addr, actB.offPrev, p);
  wr(addr, actB.offNext, at);
  wr(p, actB.offNext, addr);
  wr(at, actB.offPrev, addr);
}

void rebuildFreeChain() {
  actFreeHead = 0;
  // Going downwards and pushing at the front leaves the chain in ascending order: with four
  // records and record 1 live, it reads 0, 2, 3.
  for (uint32_t i = actB.poolSize; i-- > 0;) {
    if (actLive[i]) continue;
    wr(recAddr(i), actB.offFree, actFreeHead);
    actFreeHead = recAddr(i);
  }
}

// The common gate for pointers from callers: null, foreign memory, sentinels and free records all
// come out as 0.
uint32_t liveAddr(const void* record) {
  uint32_t a = ACTaddr(record);
  int i = poolIndex(a);
  return (i >= 0 && actLive[i]) ? a : 0;
}

}  // namespace

void ACTsetBuild(const ActBuild& build) {
  // A refused build leaves the earlier choice in place for the next ACTinit.
  if (build.poolSize > kMaxPool || build.listCount > uint32_t(kMaxLists)) {
    plat::debugPrintf("ACTsetBuild : %s is larger than the tables\n", build.name);
    return;
  }
  actNext = build;
}

const ActBuild& ACTbuild() { return actB; }

void ACTinit() {
  uint32_t size = (actNext.poolSize + 2 * actNext.listCount) * actNext.recordSize;
  bool same = actB.name == actNext.name && actB.recordSize == actNext.recordSize &&
              actB.poolSize == actNext.poolSize && actB.listCount == actNext.listCount;
  // The mapping is reused only if the layout is unchanged and the script space still shows the
  // same memory there. Otherwise the old one is unmapped, if it is still ours, and actB is
  // switched before any address is computed for the new pool.
  if (!actMem || !same || SPCpeek(SPC_TASK_BASE, actMemSize) != actMem) {
    if (actMem && SPCpeek(SPC_TASK_BASE, actMemSize) == actMem) SPCunmap(SPC_TASK_BASE);
    actB = actNext;
    actMem = SPCmap(SPC_TASK_BASE, size, "task pool");
    actMemSize = size;
    if (!actMem) {
      plat::debugOut("ACTinit : cannot map the task pool\n");
      return;
    }
  }
  std::memset(actMem, 0, size);
  for (uint32_t i = 0; i < actB.poolSize; i++)
    wr(recAddr(i), actB.offFree, i + 1 < actB.poolSize ? recAddr(i + 1) : 0);
  actFreeHead = actB.poolSize ? recAddr(0) : 0;
  // An empty list is a head and a tail that point at each other; the outer links of both stay 0.
  for (uint32_t l = 0; l < actB.listCount; l++) {
    wr(headOf(int(l)), actB.offNext, tailOf(int(l)));
    wr(tailOf(int(l)), actB.offPrev, headOf(int(l)));
    actListFlagsWords[l] = ACT_VISIBLE;
  }
  std::memset(actLive, 0, sizeof actLive);
  std::memset(actSerials, 0, sizeof actSerials);
  actLiveCount = 0;
  // Walks open across a restart are ended but keep their slots. Freeing a slot here would let a
  // new walk take it, and the old owner's ACTwalkEnd would then close the wrong one.
  for (Walk& w : actWalks) w.pending = 0, w.curDeleted = true, w.list = -1;
  if (!actB.nopDefault) std::memset(actPointerTable, 0, sizeof actPointerTable);
}

void* ACTcreateId(uint32_t execId, int list) {
  if (!listOk(list)) {
    plat::debugPrintf("ACTcreate : no list %d\n", list);
    return nullptr;
  }
  int idx = poolIndex(actFreeHead);
  // The free links lie in script-visible memory too: when they no longer lead to a free
  // record, or end while records are still free, the use marks rebuild the chain.
  if (actFreeHead ? idx < 0 || actLive[idx] : actLiveCount < int(actB.poolSize)) {
    plat::debugOut("ACTcreate : the free list was overwritten\n");
    rebuildFreeChain();
    idx = poolIndex(actFreeHead);
  }
  if (idx < 0) return nullptr;
  if (execId == 0 && actB.nopDefault) execId = SPCfuncId(&ACTnop);
  uint32_t a = actFreeHead;
  // The next free link must be read before the record's own link is cleared below.
  actFreeHead = rd(a, actB.offFree);
  actLive[idx] = 1;
  // Zero is skipped on wraparound because ACTserial returns it for records that are not live.
  if (++actSerialNext == 0) actSerialNext = 1;
  actSerials[idx] = actSerialNext;
  actLiveCount++;
  wr(a, actB.offExec, execId);
  wr(a, actB.offFree, 0);
  setList(a, list);
  if (actB.offDraw >= 0) wr(a, uint32_t(actB.offDraw), 0);
  insertBefore(a, tailOf(list));
  return recMem(a);
}

ActTask* ACTcreate(ActExec exec, int list) {
  if (actB.recordSize != sizeof(ActTask)) {
    plat::debugOut("ACTcreate : the pool does not hold ActTask records\n");
    return nullptr;
  }
  return static_cast<ActTask*>(ACTcreateId(SPCfuncId(exec), list));
}

// The most recently deleted record is the first to be reused. The neighbours are saved before the
// zeroing and written back, so the old prev and next stay readable until the record is taken
// again.
void ACTdelete(void* record) {
  if (!record) return;
  uint32_t a = liveAddr(record);
  if (!a) return;
  forgetInWalks(a, true);
  uint32_t p = rd(a, actB.offPrev), n = rd(a, actB.offNext);
  unlink(a);
  std::memset(recMem(a), 0, actB.recordSize);
  wr(a, actB.offFree, actFreeHead);
  actFreeHead = a;
  wr(a, actB.offPrev, p);
  wr(a, actB.offNext, n);
  actLive[poolIndex(a)] = 0;
  actLiveCount--;
}

// Each successful begin needs its ACTwalkEnd, or the slot stays taken. The -1 of a failed begin
// may be passed on: ACTwalkNext answers null and ACTwalkEnd ignores it.
int ACTwalkBegin(int list) {
  if (!listOk(list)) return -1;
  for (int i = 0; i < kMaxWalks; i++) {
    if (actWalks[i].open) continue;
    actWalks[i] = Walk{true, list, 0, false, 0, 0};
    return i;
  }
  plat::debugOut("ACTwalkBegin : too many walks\n");
  return -1;
}

// The successor is looked up only now, after the caller has finished with the last record, so
// changes made in between count.
void* ACTwalkNext(int walk) {
  if (walk < 0 || walk >= kMaxWalks || !actWalks[walk].open) return nullptr;
  Walk& w = actWalks[walk];
  if (w.list < 0) return nullptr;
  uint32_t tail = tailOf(w.list);
  uint32_t cand;
  if (w.cur == 0) {
    cand = rd(headOf(w.list), actB.offNext);
  } else if (w.curDeleted) {
    cand = w.pending;
  } else {
    cand = rd(w.cur, actB.offNext);
  }
  int i = poolIndex(cand);
  // Besides the tail, a walk stops at a free record, a record of another list or a link outside
  // the pool. The step limit ends a ring of links, which would otherwise loop forever.
  if (cand == tail || i < 0 || !actLive[i] || getList(cand) != w.list ||
      ++w.steps > actB.poolSize + 1) {
    if (cand != tail) plat::debugPrintf("ACTwalkNext : list %d ends at a bad link %08X\n", w.list, cand);
    // Once ended, the walk stays ended, even if a task is appended afterwards.
    w.list = -1;
    return nullptr;
  }
  w.cur = cand;
  w.curDeleted = false;
  return recMem(cand);
}

void ACTwalkEnd(int walk) {
  if (walk >= 0 && walk < kMaxWalks) actWalks[walk].open = false;
}

void ACTexecAll() {
  if (!actMem || actB.recordSize != sizeof(ActTask)) return;
  for (uint32_t l = 0; l < actB.listCount; l++) {
    // The list's pause is tested once, before its walk, so a callback pausing its own list takes
    // effect next frame. A task's own flag is tested when the walk reaches it.
    if (actListFlagsWords[l] & ACT_PAUSE) continue;
    int w = ACTwalkBegin(int(l));
    while (auto* t = static_cast<ActTask*>(ACTwalkNext(w))) {
      if (t->flags & ACT_PAUSE) continue;
      if (ActExec f = SPCfunc<ActExec>(t->exec)) f(t);
    }
    ACTwalkEnd(w);
  }
}

void ACTdeleteList(int list) {
  // Deleting the current record is fine here, since ACTdelete leaves its successor in the walk.
  int w = ACTwalkBegin(list);
  while (void* r = ACTwalkNext(w)) ACTdelete(r);
  ACTwalkEnd(w);
}

void ACTlistControl(int op, int list) {
  if (!listOk(list)) {
    plat::debugPrintf("ACTlistControl : no list %d\n", list);
    return;
  }
  uint32_t& f = actListFlagsWords[list];
  switch (op) {
    case 0: ACTdeleteList(list); break;
    case 1: f |= ACT_PAUSE; break;
    case 2: f &= ~ACT_PAUSE; break;
    case 3: f &= ~ACT_VISIBLE; break;
    case 4: f |= ACT_VISIBLE; break;
    default: break;
  }
}

int ACTcount() { return actLiveCount; }

int ACTnop(ActTask*) { return 0; }

uint32_t ACTlistFlags(int list) { return listOk(list) ? actListFlagsWords[list] : 0; }
void ACTsetListFlags(int list, uint32_t flags) {
  if (listOk(list)) actListFlagsWords[list] = flags;
}

uint32_t ACTaddr(const void* record) {
  if (!actMem || !record) return 0;
  auto* p = static_cast<const uint8_t*>(record);
  // The range ends before the sentinels, and a pointer into the middle of a record also gives 0.
  if (p < actMem || p >= actMem + size_t(actB.poolSize) * actB.recordSize) return 0;
  size_t off = size_t(p - actMem);
  return off % actB.recordSize ? 0 : SPC_TASK_BASE + uint32_t(off);
}

void* ACTrecord(uint32_t addr) {
  return poolIndex(addr) >= 0 ? recMem(addr) : nullptr;
}

int ACTisLive(const void* record) { return liveAddr(record) ? 1 : 0; }

uint32_t ACTserial(const void* record) {
  uint32_t a = liveAddr(record);
  return a ? actSerials[poolIndex(a)] : 0;
}

ActTask* ACTtask(uint32_t addr) {
  if (actB.recordSize != sizeof(ActTask)) return nullptr;
  int i = poolIndex(addr);
  return (i >= 0 && actLive[i]) ? reinterpret_cast<ActTask*>(recMem(addr)) : nullptr;
}

uint32_t ACTheadAddr(int list) { return listOk(list) ? headOf(list) : 0; }
uint32_t ACTtailAddr(int list) { return listOk(list) ? tailOf(list) : 0; }

int ACTlistOf(const void* record) {
  uint32_t a = liveAddr(record);
  return a ? getList(a) : -1;
}

namespace {
// Puts the record in front of before, which may be the tail sentinel. The list word is not
// changed, so callers must make sure both are in the same list.
int moveTo(void* record, uint32_t before) {
  uint32_t a = liveAddr(record);
  if (!a || a == before) return 0;
  forgetInWalks(a, false);
  unlink(a);
  insertBefore(a, before);
  return 1;
}
}  // namespace

int ACTmoveToHead(void* record) {
  int l = ACTlistOf(record);
  if (l < 0) return 0;
  uint32_t first = rd(headOf(l), actB.offNext);
  return first == ACTaddr(record) ? 1 : moveTo(record, first);
}

int ACTmoveToTail(void* record) {
  int l = ACTlistOf(record);
  return l < 0 ? 0 : moveTo(record, tailOf(l));
}

int ACTmoveBefore(void* record, void* other) {
  int l = ACTlistOf(record);
  // ACTlistOf gives -1 for anything not live, so this also refuses a dead other.
  if (l < 0 || ACTlistOf(other) != l) return 0;
  return moveTo(record, ACTaddr(other));
}

int ACTmoveAfter(void* record, void* other) {
  int l = ACTlistOf(record);
  if (l < 0 || ACTlistOf(other) != l || record == other) return 0;
  uint32_t after = rd(ACTaddr(other), actB.offNext);
  // Already in place counts as done; moveTo would return 0 here because the record would be its
  // own target.
  if (after == ACTaddr(record)) return 1;
  return moveTo(record, after);
}
