#pragma once
// The corps group's tools for the scripts (sub-ops 28-33, 35, 36): arithmetic on a
// task's corner colours, copying a task's display state, a keyed store of 16-bit
// arrays with frame animation from it, free model, animation and texture slots, the
// shop, the accounting of funds, dispatch costs and wages, the full-screen fade, the
// wait for the next frame-clock tick and a vector turned within a random cone.
#include <cstdint>

#include "engine/act.h"

namespace kyr::tac {

// The keyed store: 64 records over a pool of 512 values.
constexpr int CRP_STORE_RECORDS = 64, CRP_STORE_VALUES = 512;
struct CrpStoreRecord {
  int32_t inUse, key, start, length;
};
struct CrpStore {
  CrpStoreRecord records[CRP_STORE_RECORDS];
  uint16_t pool[CRP_STORE_VALUES];
  int32_t used;
};
extern CrpStore crpStore;
void CRPclearStore();
// The record of a key, null when none holds it.
CrpStoreRecord* CRPstoreFind(int32_t key);
// The record the key holds, or the first free one taken for length values; null when
// neither (no free record, or the pool cannot hold them).
CrpStoreRecord* CRPstoreAlloc(int32_t key, int32_t length);
void CRPstoreFree(int32_t key);

// The fade task (null when there is none) and whether a fade runs.
ActTask* CRPfadeTask();
bool CRPfadeRunning();
int CRPfadeExec(ActTask* task);

// The shop's price of an item (u16 at 2 of its definition): -1 without a definition
// (items outside the table too), 0 for none.
int CRPitemPrice(int item);

void CRP_colourMath(ActTask* task);
void CRP_copyDisplay(ActTask* task);
void CRP_store(ActTask* task);
void CRP_shop(ActTask* task);
void CRP_accounting(ActTask* task);
void CRP_fade(ActTask* task);
void CRP_tickWait(ActTask* task);
void CRP_cone(ActTask* task);

// The store emptied and the fade task forgotten (a fresh run).
void CRPresetTools();

}  // namespace kyr::tac
