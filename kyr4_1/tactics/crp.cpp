/*
 * Turns record numbers into typed pointers inside the script address space, and works out the
 * figures that follow from those records. CRPmapRecords provides the cleared region for corps,
 * squads and combatants, CRPsetMemberTable names the member table with the monster rows behind it,
 * and appTables leads to items, skills and missions. Lookups check the number, form an address and
 * resolve it through SPCpeek, so a failed one gives null or 0 that callers must test. Changing
 * equipment writes the slot, grants skills anew and then rebuilds the member's totals from the
 * base values.
 */
#include "kyr4_1/tactics/crp.h"

#include <cstring>

#include "engine/kyrtactics.h"
#include "engine/spc.h"
#include "kyr4_1/display/msq.h"
#include "kyr4_1/tactics/apptab.h"
#include "kyr4_1/tactics/wnd.h"
#include "platform/debug.h"

namespace kyr::tac {

namespace {

uint32_t gMemberTable;  // 0: no table
// Held in 64 bits, as a region reaching the top of the 32-bit space ends at 0x100000000.
uint64_t gDataEnd;      // monster rows end before it

// Asks SPCpeek for the full size of T, so a record that is only partly mapped does not resolve.
// Address 0 means none.
template <class T>
T* record(uint32_t addr) {
  return addr ? reinterpret_cast<T*>(SPCpeek(addr, sizeof(T))) : nullptr;
}

// A record a pointer field names: null when the field is 0 or does not resolve.
template <class T>
T* pointed(const char* fn, uint32_t addr, int number) {
  T* r = record<T>(addr);
  // A 0 field is an ordinary empty entry and stays silent; only a nonzero address that fails to
  // resolve is printed.
  if (!r && addr) plat::debugPrintf("%s : %d points at %08X, outside the script space\n", fn, number, addr);
  return r;
}

// Both ends are allowed values.
bool inRange(const char* fn, int n, int lo, int hi) {
  if (n >= lo && n <= hi) return true;
  plat::debugPrintf("%s : %d out of range\n", fn, n);
  return false;
}

uint32_t table(int k) { return appTables[k]; }

// The low 12 bits are the skill number and bit 0x8000 rules the entry out: 0x0005 grants skill 5,
// 0x8005 and 0x1000 grant nothing.
bool grantsSkill(uint16_t entry) { return !(entry & 0x8000) && (entry & 0x0FFF); }

// The definitions of the items in the member's equipment slots (null for an empty or
// unknown slot).
void equipped(const Member* m, const ItemDef* out[4]) {
  for (int s = 0; s < 4; s++) {
    int item = m->equip[s];
    // Equipment numbers start at 33, the same limit as in CRPequipSlotOf; lower ones count as an
    // empty slot.
    out[s] = item >= 33 ? CRPitem(item) : nullptr;
  }
}

}  // namespace

int CRPmapRecords() {
  // Maps the region only when it is not there yet, but the clearing below runs every time, so a
  // second call wipes all records in it.
  if (!SPCpeek(CRP_BASE, CRP_REGION_SIZE) && !SPCmap(CRP_BASE, CRP_REGION_SIZE, "tactical records")) return 0;
  std::memset(SPCpeek(CRP_BASE, CRP_REGION_SIZE), 0, CRP_REGION_SIZE);
  tacSaveBlocks.options = CRP_OPTIONS;
  tacSaveBlocks.corps = CRP_CORPS;
  tacSaveBlocks.squads = CRP_SQUADS;
  tacSaveBlocks.automap = CRP_AUTOMAP;
  return 1;
}

int CRPsetMemberTable(uint32_t tableAddr, uint32_t dataEnd) {
  // Forgotten first, so that a failed call leaves no member table at all instead of the previous
  // one.
  gMemberTable = 0;
  tacSaveBlocks.members = 0;
  uint32_t base, size;
  if (!tableAddr || !SPCpeek(tableAddr, CRP_MEMBER_RECORDS * sizeof(Member)) || !SPCregion(tableAddr, &base, &size)) {
    plat::debugPrintf("CRPsetMemberTable : the member table %08X is not in the script space\n", tableAddr);
    return 0;
  }
  gMemberTable = tableAddr;
  uint64_t regionEnd = uint64_t(base) + size;
  // The given end counts only if it lies between the table and the end of its region; otherwise
  // monster rows may run up to the region's end.
  gDataEnd = dataEnd > tableAddr && dataEnd < regionEnd ? dataEnd : regionEnd;
  // Record 0 is left out of the saved block, which starts at member 1.
  tacSaveBlocks.members = tableAddr + sizeof(Member);
  return 1;
}

void CRPforgetTables() {
  gMemberTable = 0;
  gDataEnd = 0;
  tacSaveBlocks.members = 0;
}

// The message module has its own copies of these counts; a mismatch must stop the build, since
// both sides index the same tables.
static_assert(msq::kMemberRecords == CRP_MEMBER_RECORDS && msq::kItemRows == CRP_ITEMS &&
              msq::kMissionRows == CRP_MISSIONS);

void CRPregisterMessageQueries() {
  msq::MsqTactics q;
  q.squadNo = CRPcurrentSquadNo;
  // Position 4 stands for the leader and is replaced by the leader's real place. The result is -1
  // without a current squad and 0 for a place outside 0 to 3.
  q.squadMember = [](int pos) -> int {
    Squad* s = CRPcurrentSquad();
    if (!s) return -1;
    if (pos == 4) pos = s->leader;
    return pos >= 0 && pos <= 3 ? s->members[pos] : 0;
  };
  q.squadAddr = CRPsquadAddr;
  q.memberAddr = CRPmemberAddr;
  q.memberStatus = [](int id) -> uint8_t {
    CorpsBlock* c = CRPcorps();
    return c && id >= 1 && id <= 16 ? c->status[id - 1] : 0;
  };
  q.squadGrade = CRPgetSquadGrade;
  q.windowValue = WNDgetStateValue;
  q.table = [](int k) -> uint32_t { return k >= 0 && k < 9 ? appTables[k] : 0; };
  msq::MSQsetTactics(q);
}

Member* CRPmember(int id) { return record<Member>(CRPmemberAddr(id)); }

uint32_t CRPmemberAddr(int id) {
  if (!gMemberTable || !inRange("CRPmember", id, 0, CRP_MEMBER_RECORDS - 1)) return 0;
  return gMemberTable + uint32_t(id) * sizeof(Member);
}

MonsterRow* CRPmonster(int id) { return record<MonsterRow>(CRPmonsterAddr(id)); }

uint32_t CRPmonsterAddr(int id) {
  if (!gMemberTable || id < 0) return 0;
  // Monster rows follow directly after the last member record. The sum is made in 64 bits so that
  // a large number cannot wrap round to a low address and pass the end check.
  uint64_t at = uint64_t(gMemberTable) + CRP_MEMBER_RECORDS * sizeof(Member) + uint64_t(id) * sizeof(MonsterRow);
  if (at + sizeof(MonsterRow) > gDataEnd || !SPCpeek(uint32_t(at), sizeof(MonsterRow))) {
    plat::debugPrintf("CRPmonster : no monster row %d in the data image\n", id);
    return 0;
  }
  return uint32_t(at);
}

CorpsBlock* CRPcorps() { return record<CorpsBlock>(CRP_CORPS); }

Squad* CRPsquad(int n) { return record<Squad>(CRPsquadAddr(n)); }
uint32_t CRPsquadAddr(int n) { return inRange("CRPsquad", n, 0, 3) ? CRP_SQUADS + uint32_t(n) * sizeof(Squad) : 0; }

Combatant* CRPcombatant(int n) { return record<Combatant>(CRPcombatantAddr(n)); }
uint32_t CRPcombatantAddr(int n) {
  return inRange("CRPcombatant", n, 0, CRP_COMBATANT_POOL - 1) ? CRP_COMBATANTS + uint32_t(n) * sizeof(Combatant)
                                                                : 0;
}

ActTask* CRPcombatantTask(const Combatant* c) { return c && c->task ? ACTtask(c->task) : nullptr; }

MissionRow* CRPmissionRow(int mission) {
  if (!inRange("CRPmission", mission, 0, CRP_MISSIONS - 1)) return nullptr;
  return pointed<MissionRow>("CRPmission", table(7) ? table(7) + uint32_t(mission) * sizeof(MissionRow) : 0, mission);
}
MissionDef* CRPmission(int mission) {
  MissionRow* r = CRPmissionRow(mission);
  return r ? pointed<MissionDef>("CRPmission", r->def, mission) : nullptr;
}

ItemRow* CRPitemRow(int item) {
  if (!inRange("CRPitem", item, 0, CRP_ITEMS - 1)) return nullptr;
  return pointed<ItemRow>("CRPitem", table(0) ? table(0) + uint32_t(item) * sizeof(ItemRow) : 0, item);
}
ItemDef* CRPitem(int item) {
  ItemRow* r = CRPitemRow(item);
  return r ? pointed<ItemDef>("CRPitem", r->def, item) : nullptr;
}
// Reads the same def field as CRPitem but as a different layout, so the caller must pick the one
// that suits the item.
ItemUseDef* CRPitemUse(int item) {
  ItemRow* r = CRPitemRow(item);
  return r ? pointed<ItemUseDef>("CRPitem", r->def, item) : nullptr;
}

// Kind 1 or 2 selects one of two tables, and the limit 0xFFF matches the 12-bit skill number of an
// equipment entry.
SkillRow* CRPskillRow(int kind, int skill) {
  if (!inRange("CRPskill", kind, 1, 2) || !inRange("CRPskill", skill, 0, 0xFFF)) return nullptr;
  ClassSkills* c = pointed<ClassSkills>("CRPskill", table(2), kind);
  if (!c) return nullptr;
  uint32_t t = c->tables[kind - 1];
  return pointed<SkillRow>("CRPskill", t ? t + uint32_t(skill) * sizeof(SkillRow) : 0, skill);
}
SkillDef* CRPskill(int kind, int skill) {
  SkillRow* r = CRPskillRow(kind, skill);
  return r ? pointed<SkillDef>("CRPskill", r->def, skill) : nullptr;
}
SkillStep* CRPskillStep(int kind, int skill, int step) {
  SkillRow* r = CRPskillRow(kind, skill);
  if (!r || !r->def || !inRange("CRPskillStep", step, 0, 255)) return nullptr;
  // The steps lie directly behind the skill's definition, so step 2 is at def + sizeof(SkillDef) +
  // 2 * sizeof(SkillStep). The skill's own step count is not consulted; the caller has to stay
  // within it.
  return pointed<SkillStep>("CRPskillStep", r->def + uint32_t(sizeof(SkillDef) + step * sizeof(SkillStep)), skill);
}

int CRPcurrentSquadNo() {
  CorpsBlock* c = CRPcorps();
  if (!c || c->position < 0 || c->position > 7) return -1;
  // A value above 3 means that no squad stands at this position.
  int n = c->squadAt[c->position];
  return n <= 3 ? n : -1;
}
Squad* CRPcurrentSquad() {
  int n = CRPcurrentSquadNo();
  return n < 0 ? nullptr : CRPsquad(n);
}

uint16_t CRPwarehouse(int item) {
  CorpsBlock* c = CRPcorps();
  return c && inRange("CRPwarehouse", item, 0, CRP_ITEMS - 1) ? uint16_t(c->warehouse[item]) : 0;
}
void CRPsetWarehouse(int item, uint16_t word) {
  CorpsBlock* c = CRPcorps();
  if (c && inRange("CRPwarehouse", item, 0, CRP_ITEMS - 1)) c->warehouse[item] = word;
}

// The table has a place for skill ids 48-239 only: lower ones would fall on the
// mission log, higher ones on the warehouse.
uint16_t CRPlearnedBits(int skill) {
  CorpsBlock* c = CRPcorps();
  return c && skill >= 48 && skill <= 239 ? uint16_t(c->learned[skill - 48]) : 0;
}
void CRPsetLearnedBit(int skill, int member, int on) {
  CorpsBlock* c = CRPcorps();
  if (!c || skill < 48 || skill > 239 || member < 1 || member > 16) return;
  // Member 1 has bit 0 and member 16 has bit 15, which fills the 16-bit word.
  uint16_t bit = uint16_t(1u << (member - 1));
  c->learned[skill - 48] = uint16_t(on ? c->learned[skill - 48] | bit : c->learned[skill - 48] & ~bit);
}

// Granted skills live in places 6 to 9, and the first one holding 0 is taken. With all four in use
// the skill is dropped without a message.
void CRPaddGrantedSkill(Member* m, int skill, int uses) {
  if (!m) return;
  for (int k = 6; k < 10; k++) {
    if (m->skills[k]) continue;
    m->skills[k] = uint16_t(skill);
    m->uses[k] = uint8_t(uses);
    return;
  }
}

void CRPclearGrantedSkills(Member* m) {
  if (!m) return;
  for (int k = 6; k < 10; k++) {
    m->skills[k] = 0;
    m->uses[k] = 0;
  }
}

// Returns 4, one past the last slot, for whatever this member cannot wear; the mask has bit id - 1
// for each of members 1 to 16.
int CRPequipSlotOf(const Member* m, int item) {
  if (!m || item < 33 || item >= CRP_ITEMS) return 4;
  const ItemDef* d = CRPitem(item);
  int id = m->id;
  if (!d || id < 1 || id > 16 || !(d->mask & (1u << (id - 1))) || d->slot > 3) return 4;
  return d->slot;
}

// Success is a result equal to the slot asked for. Any other result is the item's own slot, or 4,
// and the member is unchanged. Item 0 empties the slot.
int CRPequip(Member* m, int item, int slot) {
  if (!m || slot < 0 || slot > 3) return 4;
  if (item) {
    int s = CRPequipSlotOf(m, item);
    if (s != slot) return s;
  }
  const ItemDef* items[4];
  equipped(m, items);
  // Checked while the old item is still in its slot, or the skills it granted would stay behind.
  // All granted places are cleared together and filled again below from the whole set, which also
  // puts their uses back to the items' gains.
  for (const ItemDef* d : items)
    if (d && (grantsSkill(d->skills[0]) || grantsSkill(d->skills[1]))) CRPclearGrantedSkills(m);
  m->attackBits = m->baseAttackBits;
  m->slayerBits = m->baseSlayerBits;
  m->pinchBits = m->basePinchBits;
  m->abilityBits = m->baseAbilityBits;
  m->fieldFlags = m->baseFieldFlags;
  m->flags2 = m->baseFlags2;
  m->equip[slot] = uint16_t(item);
  equipped(m, items);
  for (const ItemDef* d : items) {
    if (!d) continue;
    for (int j = 0; j < 2; j++)
      if (grantsSkill(d->skills[j])) CRPaddGrantedSkill(m, d->skills[j] & 0x0FFF, d->gains[j]);
  }
  CRPrecomputeMember(m);
  return slot;
}

// Starts from the base values each time and not from the current totals, so repeated calls do not
// add the equipment twice.
void CRPrecomputeMember(Member* m) {
  if (!m) return;
  const ItemDef* items[4];
  equipped(m, items);
  uint16_t words[6] = {m->baseAttackBits, m->baseSlayerBits, m->basePinchBits,
                       m->baseAbilityBits, m->baseFieldFlags, m->baseFlags2};
  for (int i = 0; i < CRP_STATS; i++) {
    int v = m->baseStats[i];
    for (const ItemDef* d : items)
      if (d) v += CRP_EQUIP_STAT_BONUS + d->mods[i];
    m->stats[i] = uint16_t(v < 0 ? 0 : v > 0xFFFF ? 0xFFFF : v);
  }
  for (int e = 0; e < CRP_ELEMENTS; e++) {
    CrpCombine c{};
    CRPcombineAdd(c, m->baseElements[e]);
    for (const ItemDef* d : items)
      if (d) CRPcombineAdd(c, d->elements[e]);
    m->elements[e] = int8_t(CRPcombineResult(c));
  }
  for (const ItemDef* d : items) {
    if (!d) continue;
    const uint16_t add[6] = {d->attackBits, d->slayerBits, d->pinchBits, d->abilityBits, d->fieldFlags, d->flags2};
    for (int i = 0; i < 6; i++) words[i] |= add[i];
  }
  m->attackBits = words[0];
  m->slayerBits = words[1];
  m->pinchBits = words[2];
  m->abilityBits = words[3];
  m->fieldFlags = words[4];
  m->flags2 = words[5];
}

// Gains and losses build up apart, and each new value covers only its share of what is left up to
// 127. Two values of 64 give 64 + 64 - 64 * 64 / 127 = 96, and a further -64 goes to down, for a
// result of 96 - 64 = 32.
void CRPcombineAdd(CrpCombine& c, int value) {
  if (value > 127) value = 127;
  if (value < -127) value = -127;
  if (value > 0) c.up = c.up + value - value * c.up / 127;
  if (value < 0) c.down = c.down - value + value * c.down / 127;
}

int CRPcombineResult(const CrpCombine& c) {
  int r = c.up - c.down;
  return r < -127 ? -127 : r > 127 ? 127 : r;
}

int CRPcombine(const int* values, int n) {
  CrpCombine c{};
  for (int i = 0; i < n; i++) CRPcombineAdd(c, values[i]);
  return CRPcombineResult(c);
}

// Rounds down to a multiple of ten: level 5 gives 15 * 15 = 225, then 22 * 10 = 220.
int CRPwage(int level) { return (level + 10) * (level + 10) / 10 * 10; }

// Weighs the mission against the squad, whose figure grows with its size and shrinks with the
// spread of its levels. Levels 10, 12, 12 and 14 give 48 * 5 / 4 + 10 - 14 = 56; mission level 30
// gives 5400, which lies between 80 * 56 and 120 * 56, so the grade is 2.
int CRPgrade(int missionLevel, const int* levels, int n, int* fOut, int* gOut) {
  int lo = 100, hi = 0, s = 0;
  for (int i = 0; i < n; i++) {
    if (levels[i] < lo) lo = levels[i];
    if (levels[i] > hi) hi = levels[i];
    s += levels[i];
  }
  // With no members the average is skipped, and the starting lo of 100 and hi of 0 make the figure
  // 100.
  int f = (n > 0 ? s * (n + 1) / n : 0) + lo - hi;
  int g = missionLevel * 180;
  if (fOut) *fOut = f;
  if (gOut) *gOut = g;
  if (g < 50 * f) return 0;
  if (g < 80 * f) return 1;
  if (g < 120 * f) return 2;
  if (g < 150 * f) return 3;
  return 4;
}

int CRPgetSquadGrade() {
  int levels[4], n = 0, missionLevel = 0;
  if (Squad* q = CRPcurrentSquad()) {
    for (int p = 0; p < 4; p++) {
      Member* m = q->members[p] ? CRPmember(q->members[p]) : nullptr;
      // Packed without gaps, so empty places do not pull down the lowest level.
      if (m) levels[n++] = m->level;
    }
    if (MissionDef* d = CRPmission(q->mission)) missionLevel = d->level;
  }
  return CRPgrade(missionLevel, levels, n, nullptr, nullptr);
}

void BTLstageToRender(ActTask* task) {
  if (!task) return;
  int32_t x = task->vecA[0], lateral = task->vecA[1], height = task->vecA[2];
  task->pos[0] = lateral / 48;
  task->pos[1] = height / 48;
  // Negated in 64 bits, as the lowest 32-bit value has no positive counterpart. Stage {96, -48,
  // 480} becomes render position {-1, 10, -2}.
  task->pos[2] = int32_t(-int64_t(x) / 48);
}

}  // namespace kyr::tac
