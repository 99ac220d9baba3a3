/*
 * Builds the tactics panels' scrolling lists and answers which entry the list cursor stands on. A
 * build step filters its source into the shared scratch list; a draw step then renders the visible
 * page through drawList, and a query step reads the entry under the cursor. Draw and query both
 * rebuild first, because the lists share one scratch array and the next build overwrites it. The
 * state values in v name the squad, member, slot or filter, and v[18] to v[23] the list and arrow
 * windows. A query answers 0 when the cursor is past the entries.
 */
#include "kyr4_1/tactics/pnllist.h"

#include "kyr4_1/tactics/appframe.h"
#include "kyr4_1/tactics/crp.h"
#include "kyr4_1/tactics/crpmgmt.h"
#include "kyr4_1/tactics/pnlframe.h"
#include "kyr4_1/tactics/wnd.h"

namespace kyr::tac {

PnlListEntry pnlScratch[PNL_SCRATCH];
int pnlScratchCount = 0;

namespace {

constexpr int32_t kExtra1 = -1, kExtra2 = -2;  // the extra rows' ids (and their answers)
// The sign bit marks a row that is listed but not selectable, while the low bits keep its id:
// blocked item 40 answers 0x80000028.
constexpr int32_t kBlocked = int32_t(0x80000000u);
constexpr const char* kSlashSet = "_0_1_2_3_4_5_6_7_8_9_ _-_ _/";
constexpr const char* kPercentSet = "_0_1_2_3_4_5_6_7_8_9_ _-_ _%";

void add(int32_t id, int32_t aux = 0, int32_t aux2 = 0) {
  if (pnlScratchCount < PNL_SCRATCH) pnlScratch[pnlScratchCount++] = PnlListEntry{id, aux, aux2};
}

uint32_t groupText(int item) {
  ItemRow* r = CRPitemRow(item);
  return r ? uint32_t(r->group) : 0;
}

// Group first, then item number, so distinct items never compare equal and the unstable sort still
// gives one fixed order.
bool before(int32_t a, int32_t b) {
  uint32_t ga = groupText(a), gb = groupText(b);
  return ga != gb ? ga < gb : a < b;
}

// Items passing keep, sorted, into the scratch list.
template <class Keep>
void sortedItems(int first, int last, Keep keep) {
  // The buffer is static, so keep must not call sortedItems itself.
  static int32_t items[PNL_SCRATCH];
  int n = 0;
  for (int i = first; i <= last && n < PNL_SCRATCH; i++)
    if (keep(i)) items[n++] = i;
  PNLsortItems(items, n);
  for (int i = 0; i < n; i++) add(items[i]);
}

// The low 12 bits hold the number in stock; the builders below test 0x8000 and 0x4000 as flags, so
// 0x8005 is 5 pieces.
int count(int item) { return CRPwarehouse(item) & 0xFFF; }
int price(int item) {
  ItemDef* d = CRPitem(item);
  return d ? uint16_t(d->price) : 0;
}
// Member 1 is bit 0 and member 16 is 0x8000; other ids give 0, which matches no mask.
int memberBit(int id) { return id >= 1 && id <= 16 ? 1 << (id - 1) : 0; }

// How many members 1-16 have the item equipped (in slot, or any slot for slot < 0).
int equippedCount(int item, int slot) {
  // Slots are counted, not members: one member wearing the item in two slots adds 2.
  int n = 0;
  for (int id = 1; id <= 16; id++)
    if (Member* m = CRPmember(id))
      for (int s = 0; s < 4; s++)
        if (m->equip[s] == item && (slot < 0 || s == slot)) n++;
  return n;
}

// Everything of the item: the warehouse with the members' slots, or with the squads'
// stock for items 1-32.
int totalOwned(int item) {
  int n = count(item);
  if (item > 32) return n + equippedCount(item, -1);
  // Stock is indexed from item 1, so item 0 skips the squads and has only its warehouse count.
  for (int q = 0; q < 4 && item >= 1; q++)
    if (Squad* s = CRPsquad(q)) n += s->stock[item - 1];
  return n;
}

Squad* squadOf(int n) {
  // 0 to 3 pick a squad directly and 4 means the current one; others give null.
  if (n < 0 || n > 4) return nullptr;
  return n == 4 ? CRPcurrentSquad() : CRPsquad(n);
}
int squadNo(int n) { return n == 4 ? CRPcurrentSquadNo() : n; }

// The list frame: the list record and window in step with n entries, the header and
// the arrows; the rows of the page are drawn by row.
struct ListView {
  PnlFrame f;
  int scroll, page;
};

bool beginList(ListView& lv, ActTask* task, const int16_t* v, bool windowFlags) {
  if (!PNLbegin(lv.f, task, PNL_LIST_CELL)) return false;
  int n = pnlScratchCount;
  WndList* l = WNDgetList(v[18], v[19]);
  if (l) {
    // The new count must be in the record before WNDclampList runs, and scroll is read only
    // afterwards, so that the page drawn starts from the clamped position.
    l->pairs[WND_COUNT][1] = int16_t(n);
    WNDclampList(l);
  }
  lv.scroll = l ? l->pairs[WND_SCROLL][1] : 0;
  lv.page = l ? l->pairs[WND_PAGE][1] : 0;
  if (WndWindow* w = WNDfindPattern(v[18], v[19])) {
    int rows = n - lv.scroll;
    // The window holds only the rows filled on this page: 12 entries scrolled by 10 leave 2.
    w->rows = int16_t(rows < 0 ? 0 : rows > PNL_LIST_ROWS ? PNL_LIST_ROWS : rows);
    if (windowFlags) w->flags = n > 0 ? uint16_t(w->flags | 0xA000) : uint16_t(w->flags & ~0xA000);
  }
  PNLnumber(lv.f, 169, 12, 1, PNL_WHITE, lv.scroll + 1, 3, "_0_1_2_3_4_5_6_7_8_9_ _-_ _-");
  // The page's last entry stops at the count: scroll 8, page 8 and 12 entries read 9, 12 and 12
  // across the header.
  PNLnumber(lv.f, 209, 12, 1, PNL_WHITE, n < lv.scroll + lv.page ? n : lv.scroll + lv.page, 3, kSlashSet);
  PNLnumber(lv.f, 249, 12, 1, PNL_WHITE, n, 3);
  // A list longer than one page shows both arrows even at its first or last entry.
  bool up = lv.scroll > 0 || n > PNL_LIST_ROWS, down = lv.scroll + PNL_LIST_ROWS < n || n > PNL_LIST_ROWS;
  if (up) PNLprint(lv.f, 134, 12, 0, PNL_WHITE, "@U");
  if (down) PNLprint(lv.f, 134, 432, 0, PNL_WHITE, "@D");
  if (WndWindow* w = WNDfindPattern(v[20], v[21])) w->flags = up ? w->flags | WND_OPEN : w->flags & ~WND_OPEN;
  if (WndWindow* w = WNDfindPattern(v[22], v[23])) w->flags = down ? w->flags | WND_OPEN : w->flags & ~WND_OPEN;
  return true;
}

template <class Row>
void drawList(ActTask* task, const int16_t* v, bool windowFlags, Row row) {
  ListView lv;
  if (!beginList(lv, task, v, windowFlags)) return;
  // i counts over the whole list, while row gets its place on the page; a negative scroll leaves
  // blank rows at the top.
  for (int i = lv.scroll; i < pnlScratchCount && i < lv.scroll + PNL_LIST_ROWS; i++)
    if (i >= 0) row(lv.f, i - lv.scroll, pnlScratch[i]);
  PNLend(lv.f);
}

// The entry under the list cursor, null past the entries.
const PnlListEntry* underCursor(const int16_t* v) {
  WndList* l = WNDgetList(v[18], v[19]);
  // The cursor is an index into the whole list, not the page; a missing list record reads as -1
  // and so as no entry.
  int y = l ? l->pairs[WND_CURSOR][1] : -1;
  return y >= 0 && y < pnlScratchCount ? &pnlScratch[y] : nullptr;
}

void itemIcon(PnlFrame& f, int r, int item, int x = 11, int y = 37) {
  if (ItemRow* row = CRPitemRow(item)) PNLcel(f, x, y + 50 * r, PNL_PICTURES, int(uint32_t(row->icon)) + 35);
}
void itemName(PnlFrame& f, int r, int item, uint32_t color, int x = 29, int y = 35) {
  if (ItemRow* row = CRPitemRow(item)) PNLtext(f, x, y + 50 * r, 0, color, row->name);
}
// The item a skill or ability comes from, on the entry's second line (0: none).
void sourceItem(PnlFrame& f, int r, int item) {
  if (!item) return;
  itemIcon(f, r, item, 31, 61);
  itemName(f, r, item, PNL_WHITE, 49, 59);
}
void skillIcon(PnlFrame& f, int r, int skill) {
  if (SkillRow* row = CRPskillRow(1, skill)) PNLcel(f, 11, 37 + 50 * r, PNL_PICTURES, int(uint32_t(row->word12)) + 35);
}
void skillName(PnlFrame& f, int r, int skill, uint32_t color) {
  if (SkillRow* row = CRPskillRow(1, skill)) PNLtext(f, 29, 35 + 50 * r, 0, color, row->name);
}
void uses(PnlFrame& f, int r, int n) {
  if (n == 255)
    PNLprint(f, 259, 35 + 50 * r, 1, PNL_WHITE, "∞");
  else
    PNLnumber(f, 249, 35 + 50 * r, 1, PNL_WHITE, n, 3);
}

Member* memberOf(int id) { return id >= 0 && id < CRP_MEMBER_RECORDS ? CRPmember(id) : nullptr; }

// The skill numbers an item grants (bit 15 clear, a non-zero id); their number.
int grantedSkills(int item, int out[2]) {
  // Only items above 32 are looked up, since 1 to 32 are the stock items and grant nothing.
  ItemDef* d = item > 32 ? CRPitem(item) : nullptr;
  int n = 0;
  // Accepted numbers are packed from out[0]: 0x8030 is skipped, 0x1030 gives 48.
  for (int i = 0; d && i < 2; i++)
    if (!(d->skills[i] & 0x8000) && (d->skills[i] & 0xFFF)) out[n++] = d->skills[i] & 0xFFF;
  return n;
}

}  // namespace

void PNLsortItems(int32_t* items, int n) {
  // Shell sort: the gap grows 1, 4, 13 and so on until it reaches a third of n, then shrinks by
  // thirds to 1. For 20 items it starts at 13, then 4, then 1.
  int h = 1;
  while (h < n / 3) h = 3 * h + 1;
  for (; h >= 1; h /= 3)
    for (int i = h; i < n; i++) {
      int32_t x = items[i];
      int j = i;
      for (; j >= h && before(x, items[j - h]); j -= h) items[j] = items[j - h];
      items[j] = x;
    }
}

// ---- member skills ---------------------------------------------------------------------

namespace {

void buildMemberSkills(const int16_t* v) {
  pnlScratchCount = 0;
  Member* m = memberOf(v[4]);
  if (!m) return;
  for (int i = 0; i < 6; i++)
    if (m->skills[i]) add(m->skills[i], m->uses[i], 0);
  // Granted skills take uses[6] to uses[9] in the order they are found, not by equipment slot: if
  // the first item grants two, the second item's first skill reads uses[8]. Grants after the
  // fourth show 0.
  int slot = 6;
  for (int k = 0; k < 4; k++) {
    int s[2], n = grantedSkills(m->equip[k], s);
    for (int i = 0; i < n; i++, slot++) add(s[i], slot < 10 ? m->uses[slot] : 0, m->equip[k]);
  }
}

}  // namespace

void PNLdrawMemberSkills(ActTask* task, const int16_t* v) {
  buildMemberSkills(v);
  drawList(task, v, false, [](PnlFrame& f, int r, const PnlListEntry& e) {
    skillIcon(f, r, e.id & 0xFFF);
    skillName(f, r, e.id & 0xFFF, e.aux == 0 ? PNL_GREY : e.aux == 255 ? PNL_YELLOW : PNL_WHITE);
    uses(f, r, e.aux);
    sourceItem(f, r, e.aux2);
  });
}

int32_t PNLqueryMemberSkills(ActTask*, const int16_t* v) {
  buildMemberSkills(v);
  const PnlListEntry* e = underCursor(v);
  return e ? e->id & 0xFFF : 0;
}

// ---- abilities -----------------------------------------------------------------------

namespace {

void buildAbilities(const int16_t* v) {
  pnlScratchCount = 0;
  Member* m = memberOf(v[4]);
  if (!m) return;
  // Row 0 holds the member's own six words with source 0, for which sourceItem draws nothing; the
  // equipped items follow.
  uint16_t words[5][6] = {{m->baseAttackBits, m->baseSlayerBits, m->basePinchBits, m->baseAbilityBits,
                           m->baseFieldFlags, m->baseFlags2}};
  int sources[5] = {0}, n = 1;
  for (int k = 0; k < 4; k++) {
    ItemDef* d = m->equip[k] > 32 ? CRPitem(m->equip[k]) : nullptr;
    if (!d) continue;
    // Six words are read in sequence from attackBits, so ItemDef must keep them adjacent and in
    // the same order as the member's words above.
    const U16* w = &d->attackBits;
    for (int i = 0; i < 6; i++) words[n][i] = w[i];
    sources[n++] = m->equip[k];
  }
  for (int row = 0; row < 256; row++) {
    // Each table row is 12 bytes, with the text's address first and the test word at 8. A word of
    // 0x00040002 tests mask 4 against word number 2.
    uint32_t word = PNLword(appTables[6], 12 * uint32_t(row) + 8);
    if (!appTables[6] || !PNLword(appTables[6], 12 * uint32_t(row))) break;  // the table ends at an empty row
    int number = int(word & 0xFFFF), mask = int(word >> 16);
    if (number < 0 || number > 5) continue;
    // Each source with the bit adds its own row, so one ability can be listed several times.
    for (int s = 0; s < n; s++)
      if (words[s][number] & mask) add(row, sources[s]);
  }
}

}  // namespace

void PNLdrawAbilities(ActTask* task, const int16_t* v) {
  buildAbilities(v);
  drawList(task, v, true, [](PnlFrame& f, int r, const PnlListEntry& e) {
    PNLtext(f, 9, 35 + 50 * r, 0, PNL_WHITE, PNLword(appTables[6], 12 * uint32_t(e.id)));
    sourceItem(f, r, e.aux);
  });
}

int32_t PNLqueryAbilities(ActTask*, const int16_t* v) {
  buildAbilities(v);
  const PnlListEntry* e = underCursor(v);
  return e ? e->id : 0;
}

// ---- squad items and haul --------------------------------------------------------------

namespace {

void buildSquadItems(const int16_t* v) {
  pnlScratchCount = 0;
  Squad* q = squadOf(v[1]);
  if (!q) return;
  for (int i = 1; i <= 32; i++)
    if (q->stock[i - 1]) add(i, q->stock[i - 1], 0);
  static int32_t items[CRP_ITEMS];
  int n = 0;
  for (int i = 0; i < CRP_ITEMS; i++)
    if (crpHaul[i] > 0) items[n++] = i;
  // Sorting puts items of one group next to each other, which the merge below depends on.
  PNLsortItems(items, n);
  for (int i = 0; i < n;) {
    // The lowest item number stands for its group and carries the sum: hauls of 2 for item 40 and
    // 3 for item 41 in one group become a single entry, 40 with 5.
    int first = items[i], sum = 0;
    uint32_t g = groupText(first);
    for (; i < n && groupText(items[i]) == g; i++) sum += crpHaul[items[i]];
    add(first, sum, 1);
  }
}

}  // namespace

void PNLdrawSquadItems(ActTask* task, const int16_t* v) {
  buildSquadItems(v);
  drawList(task, v, true, [](PnlFrame& f, int r, const PnlListEntry& e) {
    itemIcon(f, r, e.id);
    if (e.aux2) {
      // A haul entry covers a whole group, so it shows the group's text instead of the item's
      // name.
      PNLtext(f, 29, 35 + 50 * r, 0, PNL_YELLOW, groupText(e.id));
      PNLnumber(f, 239, 59 + 50 * r, 1, PNL_WHITE, e.aux, 4);
    } else {
      itemName(f, r, e.id, PNL_WHITE);
      PNLnumber(f, 249, 59 + 50 * r, 1, PNL_WHITE, e.aux, 3);
    }
  });
}

int32_t PNLquerySquadItems(ActTask*, const int16_t* v) {
  buildSquadItems(v);
  const PnlListEntry* e = underCursor(v);
  // The sign tells the two kinds apart: 5 is squad stock, -40 a haul entry.
  return !e ? 0 : e->aux2 ? -e->id : e->id;
}

// ---- missions --------------------------------------------------------------------------

namespace {

// The first squad with members on mission m, -1 when none.
int assigned(int m) {
  // A squad without members is passed over even if its mission field still names m.
  for (int q = 0; q < 4; q++)
    if (Squad* s = CRPsquad(q); s && s->count && s->mission == m) return q;
  return -1;
}

void buildMissions(const int16_t* v) {
  pnlScratchCount = 0;
  CorpsBlock* c = CRPcorps();
  int filter = v[0];
  if (!c) return;
  for (int m = 0; m < CRP_MISSIONS; m++) {
    if (c->progress[m] > 127) continue;
    MissionDef* d = CRPmission(m);
    bool flagged = d && (d->flags & 4);
    if ((filter == 0 && flagged) || (filter == 1 && !flagged)) continue;
    add(m);
  }
  if (filter == 0) add(kExtra2), add(kExtra1);
}

}  // namespace

void PNLdrawMissions(ActTask* task, const int16_t* v) {
  buildMissions(v);
  int filter = v[0];
  CorpsBlock* c = CRPcorps();
  drawList(task, v, true, [&](PnlFrame& f, int r, const PnlListEntry& e) {
    int y = 35 + 50 * r, y2 = 59 + 50 * r;
    if (e.id == kExtra2) return PNLprint(f, 9, y, 0, 0x10F040, "探索・訓練");
    if (e.id == kExtra1) return PNLprint(f, 9, y, 0, PNL_YELLOW, "任務解除");
    int p = c ? c->progress[e.id] : 0;
    // Except with filter 1, the damage sets the colour: white below 50, yellow from 50 to 79, red
    // from 80.
    uint32_t color = filter == 1 || p < 50 ? PNL_WHITE : p < 80 ? PNL_YELLOW : PNL_RED;
    if (MissionRow* row = CRPmissionRow(e.id)) PNLtext(f, 9, y, 0, color, row->name);
    PNLprint(f, 19, y2, 0, PNL_WHITE, "担当：");
    int q = assigned(e.id);
    if (q >= 0) {
      PNLprint(f, 79, y2, 0, PNL_WHITE, "第");
      // Only the first piece is placed; the squad number, counted from 1, and the suffix follow
      // the moving cursor.
      PNLnumberOn(f, 1, PNL_WHITE, q + 1, 1);
      PNLprintOn(f, 0, PNL_WHITE, "部隊");
    } else {
      PNLprint(f, 79, y2, 0, PNL_WHITE, "なし");
    }
    if (filter == 0) {
      PNLprint(f, 199, y2, 0, PNL_WHITE, "被害");
      PNLnumber(f, 239, y2, 1, PNL_WHITE, p, 3, kPercentSet);
    }
  });
}

int32_t PNLqueryMissions(ActTask*, const int16_t* v) {
  buildMissions(v);
  const PnlListEntry* e = underCursor(v);
  // The 任務解除 row answers 0, the same as no entry.
  if (!e || e->id == kExtra1) return 0;
  if (e->id == kExtra2) return -2;
  int q = assigned(e->id);
  // The low 16 bits are the mission and the bits above them the squad on it, 0xFF for none:
  // mission 5 is 0xFF0005 when free, 0x20005 with squad 2, and -1 when the asking squad already
  // has it.
  if (q < 0) return e->id + 0xFF0000;
  if (q == squadNo(v[1])) return -1;
  return e->id + (q << 16);
}

// ---- equipment choice ------------------------------------------------------------------

namespace {

void buildEquipChoice(const int16_t* v) {
  pnlScratchCount = 0;
  int bit = memberBit(v[4]), slot = v[8];
  if (!memberOf(v[4])) return;
  sortedItems(33, CRP_ITEMS - 1, [&](int i) {
    // An item needs its 0x8000 flag, the wanted slot and the member's bit in its mask; stock is
    // not required, so items with none in the warehouse are still listed.
    ItemDef* d = (CRPwarehouse(i) & 0x8000) ? CRPitem(i) : nullptr;
    return d && d->slot == slot && (uint16_t(d->mask) & bit);
  });
  // Added after the sort, so the 装備解除 row stays at the end, and is there even when no item fits.
  add(kExtra1);
}

}  // namespace

void PNLdrawEquipChoice(ActTask* task, const int16_t* v) {
  buildEquipChoice(v);
  int slot = v[8];
  drawList(task, v, true, [&](PnlFrame& f, int r, const PnlListEntry& e) {
    if (e.id == kExtra1) return PNLprint(f, 29, 35 + 50 * r, 0, PNL_WHITE, "装備解除");
    int n = count(e.id);
    itemIcon(f, r, e.id);
    itemName(f, r, e.id, n ? PNL_WHITE : PNL_GREY);
    PNLnumber(f, 189, 59 + 50 * r, 1, PNL_WHITE, n, 4, kSlashSet);
    PNLnumber(f, 239, 59 + 50 * r, 1, PNL_WHITE, n + equippedCount(e.id, slot), 4);
  });
}

int32_t PNLqueryEquipChoice(ActTask*, const int16_t* v) {
  buildEquipChoice(v);
  const PnlListEntry* e = underCursor(v);
  if (!e) return 0;
  if (e->id == kExtra1) return -1;
  return count(e->id) ? e->id : e->id | kBlocked;
}

// ---- skills to learn -------------------------------------------------------------------

namespace {

void buildLearn(const int16_t* v) {
  pnlScratchCount = 0;
  int bit = memberBit(v[4]);
  if (!memberOf(v[4])) return;
  for (int s = 48; s <= 239; s++)
    if (CRPlearnedBits(s) & bit) add(s);
  add(kExtra1);
}

bool hasSkill(const Member* m, int s) {
  // Only entries 2 to 5 of learned are compared; entries 0 and 1 play no part.
  for (int i = 2; i < 6; i++)
    if (m->learned[i] == s) return true;
  return false;
}
int skillUses(int s) {
  SkillDef* d = CRPskill(1, s);
  return d ? d->uses : 0;
}

}  // namespace

void PNLdrawLearn(ActTask* task, const int16_t* v) {
  buildLearn(v);
  Member* m = memberOf(v[4]);
  drawList(task, v, true, [&](PnlFrame& f, int r, const PnlListEntry& e) {
    if (e.id == kExtra1) return PNLprint(f, 29, 35 + 50 * r, 0, PNL_WHITE, "装備解除");
    int n = skillUses(e.id);
    skillIcon(f, r, e.id);
    skillName(f, r, e.id, m && hasSkill(m, e.id) ? PNL_GREY : n == 255 ? PNL_YELLOW : PNL_WHITE);
    uses(f, r, n);
  });
}

int32_t PNLqueryLearn(ActTask*, const int16_t* v) {
  buildLearn(v);
  const PnlListEntry* e = underCursor(v);
  Member* m = memberOf(v[4]);
  if (!e || !m) return 0;
  if (e->id == kExtra1) return -1;
  return !hasSkill(m, e->id) && skillUses(e->id) ? e->id : e->id | kBlocked;
}

// ---- members ---------------------------------------------------------------------------

namespace {

void buildMembers() {
  pnlScratchCount = 0;
  CorpsBlock* c = CRPcorps();
  // A zero status leaves the member out; status is indexed from 0 and members from 1.
  for (int id = 1; c && id <= 16; id++)
    if (c->status[id - 1]) add(id);
}

// The squad (0-3) the member belongs to, -1 for none.
int squadOfMember(int id, int* position) {
  for (int q = 0; q < 4; q++)
    if (Squad* s = CRPsquad(q))
      for (int p = 0; p < 4; p++)
        if (s->members[p] == id) {
          *position = p;
          return q;
        }
  return -1;
}

bool down(int id) {
  CorpsBlock* c = CRPcorps();
  return c && (c->status[id - 1] & 0x02);
}

void drawMembers(ActTask* task, const int16_t* v, bool forSquad) {
  buildMembers();
  int current = CRPcurrentSquadNo();
  drawList(task, v, true, [&](PnlFrame& f, int r, const PnlListEntry& e) {
    Member* m = CRPmember(e.id);
    if (!m) return;
    int y = 35 + 50 * r, y2 = 59 + 50 * r, position = 0, q = squadOfMember(e.id, &position);
    PNLcel(f, 15, 33 + 50 * r, PNL_PICTURES, e.id + 17);
    // The squad list also greys members already in the current squad, which PNLquerySquadMembers
    // blocks in the same way.
    bool grey = down(e.id) || (forSquad && q >= 0 && q == current);
    PNLtext(f, 74, y, 0, grey ? PNL_GREY : PNL_WHITE, PNLtableText(4, e.id));
    PNLprint(f, 234, y, 1, PNL_WHITE, "_L_V");
    PNLnumber(f, 254, y, 1, PNL_WHITE, m->level, 2);
    if (q >= 0) {
      PNLcel(f, 68, 61 + 50 * r, PNL_PICTURES, 87 + q);
      // leader is a place in the squad, not a member id, hence the comparison with position.
      if (Squad* s = CRPsquad(q); s && s->leader == position) PNLcel(f, 86, 61 + 50 * r, PNL_PICTURES, 86);
    }
    PNLprint(f, 106, y2, 1, PNL_WHITE, "_H_P");
    PNLnumber(f, 130, y2, 1, PNL_WHITE, int32_t(uint32_t(m->maxHp)), 4);
    PNLprint(f, 180, y2, 0, PNL_WHITE, "費用");
    PNLnumber(f, 224, y2, 1, PNL_WHITE, CRPwage(m->level), 5);
  });
}

}  // namespace

void PNLdrawSquadMembers(ActTask* task, const int16_t* v) { drawMembers(task, v, true); }
void PNLdrawMembers(ActTask* task, const int16_t* v) { drawMembers(task, v, false); }

int32_t PNLquerySquadMembers(ActTask*, const int16_t* v) {
  buildMembers();
  const PnlListEntry* e = underCursor(v);
  if (!e) return 0;
  int position = 0, q = squadOfMember(e->id, &position);
  // The extra bit tells the caller why: member 3 is 0x81000003 when in the current squad,
  // 0x80000003 when only down. The squad test comes first.
  if (q >= 0 && q == CRPcurrentSquadNo()) return e->id | kBlocked | 0x01000000;
  return down(e->id) ? e->id | kBlocked : e->id;
}

int32_t PNLqueryMembers(ActTask*, const int16_t* v) {
  buildMembers();
  const PnlListEntry* e = underCursor(v);
  return e ? e->id : 0;
}

// ---- the item lists: consumables, shop, selling, owned equipment ------------------------

namespace {

enum ItemList { CONSUMABLES, SHOP, SELLING, OWNED };

void buildItems(ItemList kind, const int16_t* v) {
  pnlScratchCount = 0;
  Squad* q = squadOf(v[1]);
  switch (kind) {
    case CONSUMABLES:
      sortedItems(1, 32, [&](int i) { return count(i) || (q && q->stock[i - 1]); });
      break;
    case SHOP: sortedItems(0, CRP_ITEMS - 1, [](int i) { return (CRPwarehouse(i) & 0x4000) != 0; }); break;
    // Both a stock and a price are needed, so items priced 0 do not appear for selling.
    case SELLING: sortedItems(1, CRP_ITEMS - 1, [](int i) { return count(i) && price(i); }); break;
    case OWNED: sortedItems(0, CRP_ITEMS - 1, [](int i) { return (CRPwarehouse(i) & 0x8000) != 0; }); break;
  }
}

bool affordable(int item) {
  CorpsBlock* c = CRPcorps();
  // The cost is ten times the stored price, so 30 needs funds of 300; a price of 0 counts as not
  // affordable.
  return price(item) && c && int64_t(price(item)) * 10 <= c->funds;
}

void drawItems(ItemList kind, ActTask* task, const int16_t* v) {
  buildItems(kind, v);
  Squad* q = squadOf(v[1]);
  drawList(task, v, true, [&](PnlFrame& f, int r, const PnlListEntry& e) {
    int y2 = 59 + 50 * r, total = totalOwned(e.id);
    // queryItems blocks on these same two conditions; change both together or a grey row becomes
    // selectable.
    uint32_t color = (kind == SHOP && !affordable(e.id)) || (kind == OWNED && !total) ? PNL_GREY : PNL_WHITE;
    itemIcon(f, r, e.id);
    itemName(f, r, e.id, color);
    if (kind != CONSUMABLES) {
      PNLprint(f, 29, y2, 0, PNL_WHITE, "価格");
      // Selling shows half the buying cost: a stored price of 30 reads 150 there and 300 in the
      // shop.
      PNLnumber(f, 69, y2, 1, PNL_WHITE, price(e.id) * (kind == SELLING ? 5 : 10), 6);
    }
    int held = kind == CONSUMABLES ? (q && e.id >= 1 && e.id <= 32 ? q->stock[e.id - 1] : 0) : count(e.id);
    PNLnumber(f, 189, y2, 1, PNL_WHITE, held, 4);
    PNLprint(f, 229, y2, 1, PNL_WHITE, "_/");
    PNLnumber(f, 239, y2, 1, PNL_WHITE, total, 4);
  });
}

int32_t queryItems(ItemList kind, const int16_t* v) {
  buildItems(kind, v);
  const PnlListEntry* e = underCursor(v);
  if (!e) return 0;
  if ((kind == SHOP && !affordable(e->id)) || (kind == OWNED && !totalOwned(e->id))) return e->id | kBlocked;
  return e->id;
}

}  // namespace

void PNLdrawConsumables(ActTask* task, const int16_t* v) { drawItems(CONSUMABLES, task, v); }
int32_t PNLqueryConsumables(ActTask*, const int16_t* v) { return queryItems(CONSUMABLES, v); }
void PNLdrawShop(ActTask* task, const int16_t* v) { drawItems(SHOP, task, v); }
int32_t PNLqueryShop(ActTask*, const int16_t* v) { return queryItems(SHOP, v); }
void PNLdrawSelling(ActTask* task, const int16_t* v) { drawItems(SELLING, task, v); }
int32_t PNLquerySelling(ActTask*, const int16_t* v) { return queryItems(SELLING, v); }
void PNLdrawOwned(ActTask* task, const int16_t* v) { drawItems(OWNED, task, v); }
int32_t PNLqueryOwned(ActTask*, const int16_t* v) { return queryItems(OWNED, v); }

// ---- items gained and lost ---------------------------------------------------------------

namespace {

// Negative tallies read as 0, so they neither list an item nor affect its colour.
int haul(int i) { return crpHaul[i] > 0 ? crpHaul[i] : 0; }
int lost(int i) { return crpLossTally[i] > 0 ? crpLossTally[i] : 0; }

void buildGains() {
  pnlScratchCount = 0;
  sortedItems(0, CRP_ITEMS - 1, [](int i) { return haul(i) || lost(i); });
}

}  // namespace

void PNLdrawGains(ActTask* task, const int16_t* v) {
  buildGains();
  Squad* q = squadOf(v[1]);
  drawList(task, v, true, [&](PnlFrame& f, int r, const PnlListEntry& e) {
    int y2 = 59 + 50 * r, h = haul(e.id), l = lost(e.id);
    itemIcon(f, r, e.id);
    // White means nothing lost, yellow a loss smaller than the haul, red one that equals or
    // exceeds it: haul 5 and loss 2 is yellow, haul 2 and loss 2 red.
    itemName(f, r, e.id, !l ? PNL_WHITE : l < h ? PNL_YELLOW : PNL_RED);
    // Only items 1 to 32 have squad stock; the plus sign then follows that number at the cursor.
    if (e.id >= 1 && e.id <= 32) {
      PNLnumber(f, 139, y2, 1, PNL_WHITE, q ? q->stock[e.id - 1] : 0, 4);
      PNLprintOn(f, 1, PNL_GREEN, "_+");
    }
    PNLnumber(f, 189, y2, 1, PNL_GREEN, h, 4);
    if (l) {
      PNLprint(f, 229, y2, 1, PNL_RED, "_-");
      PNLnumberOn(f, 1, PNL_RED, l, 4);
    }
  });
}

int32_t PNLqueryGains(ActTask*, const int16_t* v) {
  buildGains();
  const PnlListEntry* e = underCursor(v);
  return e ? e->id : 0;
}

}  // namespace kyr::tac
