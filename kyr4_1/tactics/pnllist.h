#pragma once
// The list panels of the corps management: each builds its ordered entries from the
// records, keeps its list record and list window in step, and draws the eight entries
// of the current page into text cell 5, two text lines an entry, under a header of the
// page's first and last entry and the count. Each has a query for the entry under the
// list cursor: an entry number, one with bit 31 set for an entry that cannot be
// chosen, -1 or -2 for the extra rows, 0 past the entries.
#include <cstdint>

#include "engine/act.h"

namespace kyr::tac {

constexpr int PNL_LIST_CELL = 5, PNL_LIST_ROWS = 8, PNL_SCRATCH = 544;

// One entry of the scratch list: what it names and what its row shows.
struct PnlListEntry {
  int32_t id;   // item, skill, mission, member or ability row; below 0 an extra row
  int32_t aux;  // uses, a summed count, an item source
  int32_t aux2;
};
extern PnlListEntry pnlScratch[PNL_SCRATCH];
extern int pnlScratchCount;

// Items sorted by the script address of their group text, ties by item number (the
// Shell sort with gaps 1, 4, 13, ...).
void PNLsortItems(int32_t* items, int n);

void PNLdrawGains(ActTask* task, const int16_t* v);
int32_t PNLqueryGains(ActTask* task, const int16_t* v);
void PNLdrawMemberSkills(ActTask* task, const int16_t* v);
int32_t PNLqueryMemberSkills(ActTask* task, const int16_t* v);
void PNLdrawAbilities(ActTask* task, const int16_t* v);
int32_t PNLqueryAbilities(ActTask* task, const int16_t* v);
void PNLdrawSquadItems(ActTask* task, const int16_t* v);
int32_t PNLquerySquadItems(ActTask* task, const int16_t* v);
void PNLdrawMissions(ActTask* task, const int16_t* v);
int32_t PNLqueryMissions(ActTask* task, const int16_t* v);
void PNLdrawEquipChoice(ActTask* task, const int16_t* v);
int32_t PNLqueryEquipChoice(ActTask* task, const int16_t* v);
void PNLdrawLearn(ActTask* task, const int16_t* v);
int32_t PNLqueryLearn(ActTask* task, const int16_t* v);
void PNLdrawSquadMembers(ActTask* task, const int16_t* v);
int32_t PNLquerySquadMembers(ActTask* task, const int16_t* v);
void PNLdrawMembers(ActTask* task, const int16_t* v);
int32_t PNLqueryMembers(ActTask* task, const int16_t* v);
void PNLdrawConsumables(ActTask* task, const int16_t* v);
int32_t PNLqueryConsumables(ActTask* task, const int16_t* v);
void PNLdrawShop(ActTask* task, const int16_t* v);
int32_t PNLqueryShop(ActTask* task, const int16_t* v);
void PNLdrawSelling(ActTask* task, const int16_t* v);
int32_t PNLquerySelling(ActTask* task, const int16_t* v);
void PNLdrawOwned(ActTask* task, const int16_t* v);
int32_t PNLqueryOwned(ActTask* task, const int16_t* v);

}  // namespace kyr::tac
