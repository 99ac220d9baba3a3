/*
 * Turns a panel id into a drawn status panel or into a number that answers a query. PNLdraw and
 * PNLquery look the id up in one catalogue and hand its routine the state values stored under the
 * same id, so callers fill those values first. A draw routine opens a text cell with PNLbegin,
 * gives up if that fails, and otherwise leaves through PNLend even when it refuses a record
 * number. Queries draw nothing: they work out their answer from the state values, a list cursor
 * and the corps records. Row positions on screen and cursor rows in the queries count the same
 * way, so the two must change together.
 */
#include "kyr4_1/tactics/pnl.h"

#include <cstdio>
#include <cstring>

#include "engine/spc.h"
#include "platform/debug.h"
#include "platform/lebytes.h"
#include "kyr4_1/display/msq.h"
#include "kyr4_1/tactics/appframe.h"
#include "kyr4_1/tactics/crp.h"
#include "kyr4_1/tactics/crpdisp.h"
#include "kyr4_1/tactics/pnllist.h"
#include "kyr4_1/tactics/pnlset.h"
#include "kyr4_1/tactics/wnd.h"
#include "kyr4_1/tactics/wndgauge.h"

namespace kyr::tac {

namespace {

// Several ids may share a routine and still show different records, because the values passed in
// belong to the id and not to the routine. Ids must stay unique, since the search stops at the
// first match.
const PnlEntry kCatalogue[] = {
    {17, PNLdrawGains, PNLqueryGains},
    {33, PNLdrawSquad, nullptr},
    {82, PNLdrawSquad, nullptr},
    {34, PNLdrawMember, PNLqueryMember},
    {86, PNLdrawMember, PNLqueryMember},
    {114, PNLdrawMember, PNLqueryMember},
    {36, PNLdrawItem, nullptr},
    {89, PNLdrawItem, nullptr},
    {117, PNLdrawItem, nullptr},
    {37, PNLdrawMemberSkills, PNLqueryMemberSkills},
    {38, PNLdrawAbilities, PNLqueryAbilities},
    {93, PNLdrawAbilities, PNLqueryAbilities},
    {121, PNLdrawAbilities, PNLqueryAbilities},
    {39, PNLdrawSquadItems, PNLquerySquadItems},
    {40, PNLdrawMission, nullptr},
    {85, PNLdrawMission, nullptr},
    {80, PNLdrawAllSquads, nullptr},
    {81, PNLdrawCommands, PNLqueryCommands},
    {84, PNLdrawMissions, PNLqueryMissions},
    {88, PNLdrawEquipChoice, PNLqueryEquipChoice},
    {116, PNLdrawEquipChoice, PNLqueryEquipChoice},
    {91, PNLdrawLearn, PNLqueryLearn},
    {119, PNLdrawLearn, PNLqueryLearn},
    {94, PNLdrawSquadMembers, PNLquerySquadMembers},
    {95, PNLdrawDial, PNLqueryDial},
    {97, PNLdrawDial, PNLqueryDial},
    {130, PNLdrawDial, PNLqueryDial},
    {132, PNLdrawDial, PNLqueryDial},
    {96, PNLdrawConsumables, PNLqueryConsumables},
    {122, PNLdrawMembers, PNLqueryMembers},
    {123, PNLdrawOwned, PNLqueryOwned},
    {129, PNLdrawShop, PNLqueryShop},
    {131, PNLdrawSelling, PNLquerySelling},
    {255, PNLdrawHelp, nullptr},
    {18, PNLdrawGameSettings, nullptr},
    {19, PNLdrawLoadSlots, PNLquerySaveSlots},
    {20, PNLdrawSaveSlots, PNLquerySaveSlots},
    {21, PNLdrawFinance, nullptr},
    {41, PNLdrawTactics1, nullptr},
    {98, PNLdrawTactics1, nullptr},
    {42, PNLdrawTactics2, nullptr},
    {99, PNLdrawTactics2, nullptr},
    {48, PNLdrawCorpsTactics, nullptr},
    {112, PNLdrawCorpsStatus, nullptr},
};

// Without a state record the routines get a shared block of zeros, so they can index v without a
// null check and then work on record number 0.
const int16_t* stateValues(int id) {
  static const int16_t zero[WND_STATE_VALUES] = {};
  WndState* s = WNDgetState(id);
  return s ? s->v : zero;
}

// The eight statistic rows: derived stat and item modifier index of each label.
const char* const kStatLabel[8] = {"攻撃", "防御", "魔力", "抵抗", "技量", "回避", "敏捷", "運"};
// Maps a row to its index in both Member stats and ItemDef mods. Rows 1 and 2 are swapped against
// the record, as are rows 5 and 6: the second label, 防御, reads index 2. Reordering the labels
// means reordering this table too.
const int kStatIndex[8] = {0, 2, 1, 3, 4, 6, 5, 7};
// Indexed directly by element number, which is also the bit number in attackBits and the index
// into pnlElementColor.
const char* const kElementLabel[8] = {"　炎", "　氷", "　雷", "　風", "物理", "精神", "神聖", "暗黒"};

uint32_t iconOf(const ItemRow* r) { return r ? uint32_t(r->icon) : 0; }

}  // namespace

const PnlEntry* PNLentry(int id) {
  for (const PnlEntry& e : kCatalogue)
    if (e.id == id) return &e;
  return nullptr;
}

ActTask* PNLtask(int id, ActTask* running) {
  for (int i = 0; i < 64; i++) {
    WndWindow* w = WNDfind(i);
    if (w && w->kind == id && w->sub == 0) {
      if (ActTask* o = WNDowner(w)) return o;
      // The first matching window decides. If it has no owner, later windows are not tried and the
      // running task is used.
      break;
    }
  }
  return running;
}

void PNLdraw(int id, ActTask* task) {
  const PnlEntry* e = PNLentry(id);
  if (e && e->draw && task) e->draw(task, stateValues(id));
}

int32_t PNLquery(int id, ActTask* task, bool* answered) {
  const PnlEntry* e = PNLentry(id);
  // Lets a caller tell an answer of 0 from a panel that has no query. Unlike PNLdraw, a null task
  // is passed on here.
  if (answered) *answered = e && e->query;
  return e && e->query ? e->query(task, stateValues(id)) : 0;
}

// ---- squads ------------------------------------------------------------------------

namespace {

// Indexed by formation position: 0 is at the bottom, 1 left, 2 right, 3 at the top. kLabel holds
// the place of the level text for the same position.
const int kFace[4][2] = {{124, 132}, {72, 104}, {176, 104}, {124, 76}};
const int kLabel[4][2] = {{188, 179}, {32, 151}, {240, 109}, {84, 81}};

// Squad 0-3, or the current one for 4 (the mend: 5 and above are refused).
Squad* squadOf(int n) {
  if (n < 0 || n > 4) return nullptr;
  return n == 4 ? CRPcurrentSquad() : CRPsquad(n);
}

// Returns false only if the frame could not be opened; a refused squad number still clears its
// cell and counts as drawn. Squads 0-3 go to cells 8-11 and the current squad, n = 4, to cell 12.
bool drawSquad(ActTask* task, int n) {
  PnlFrame f;
  if (!PNLbegin(f, task, 8 + n)) return false;
  Squad* q = squadOf(n);
  if (q) {
    PNLprint(f, 8, 8, 0, PNL_WHITE, "第");
    PNLnumber(f, 28, 8, 1, PNL_WHITE, n + 1, 1);
    PNLprint(f, 38, 8, 0, PNL_WHITE, "部隊");
    PNLprint(f, 148, 8, 0, PNL_WHITE, "所持金");
    PNLnumber(f, 218, 8, 1, PNL_WHITE, int32_t(uint32_t(q->funds)), 5);
    if (q->count) {
      PNLprint(f, 8, 28, 0, PNL_WHITE, "派遣費");
      PNLnumber(f, 78, 28, 1, PNL_WHITE, int32_t(uint32_t(q->cost)), 5);
      PNLprint(f, 148, 28, 0, PNL_WHITE, "報酬");
      if (MissionDef* d = q->mission < CRP_MISSIONS ? CRPmission(q->mission) : nullptr)
        PNLnumber(f, 218, 28, 1, PNL_WHITE, d->reward, 5);
      if (MissionRow* r = q->mission < CRP_MISSIONS ? CRPmissionRow(q->mission) : nullptr)
        PNLtext(f, 8, 48, 0, PNL_WHITE, r->name);
    }
    // The frames come before the faces and are drawn for all four positions, also when the squad
    // is empty. Position 0 at 124,132 gives a frame at 108,172.
    for (const auto& p : kFace) PNLcel(f, p[0] - 16, p[1] + 40, PNL_PICTURES, 34);
    // Runs from the top position down to the bottom one, so position 0 is drawn last. A member
    // number of 0 is an empty place.
    for (int pos = 3; pos >= 0; pos--) {
      int id = q->members[pos];
      Member* m = id ? CRPmember(id) : nullptr;
      if (!m) continue;
      PNLcel(f, kFace[pos][0], kFace[pos][1], PNL_PICTURES, id);
      // The leader is stored as a position, not as a member number.
      if (pos == q->leader) PNLcel(f, kLabel[pos][0] - 18, kLabel[pos][1] + 2, PNL_PICTURES, 86);
      PNLprint(f, kLabel[pos][0], kLabel[pos][1], 1, PNL_WHITE, "_L_V");
      PNLnumber(f, kLabel[pos][0] + 20, kLabel[pos][1], 1, PNL_WHITE, m->level, 2);
    }
  }
  PNLend(f);
  return true;
}

}  // namespace

void PNLdrawSquad(ActTask* task, const int16_t* v) { drawSquad(task, v[1]); }

void PNLdrawAllSquads(ActTask* task, const int16_t*) {
  bool drawn = false;
  // The |= does not short-circuit, so all four squads are drawn even after the first one succeeds.
  for (int n = 0; n < 4; n++) drawn |= drawSquad(task, n);
  if (!drawn) return;
  // The high half is the layer, the low half the cell. The task ends up showing cell 2 rather than
  // the cell of a single squad.
  task->cel = uint32_t(kTextLayer) << 16 | 2;
  PnlCall c{};
  c.kind = PNL_CELL, c.value = 2;
  PNLtell(c);
}

// ---- a member ------------------------------------------------------------------------

namespace {

// Draws row k of the skill list, 20 pixels per row from y = 364. A use count of 255 means
// unlimited and is shown as ∞ with a yellow name. A count of 0 turns the name grey only if
// greyWhenSpent is set, as it is for a member's skills but not for an item's.
void skillLine(PnlFrame& f, int k, int skill, int uses, bool greyWhenSpent) {
  SkillRow* r = CRPskillRow(1, skill);
  if (!r) return;
  int y = 364 + 20 * k;
  PNLcel(f, 14, y + 2, PNL_PICTURES, int(uint32_t(r->word12)) + 35);
  uint32_t color = uses == 255 ? PNL_YELLOW : uses == 0 && greyWhenSpent ? PNL_GREY : PNL_WHITE;
  PNLtext(f, 32, y, 0, color, r->name);
  if (uses == 255)
    PNLprint(f, 254, y, 1, PNL_WHITE, "∞");
  else
    PNLnumber(f, 244, y, 1, PNL_WHITE, uses, 3);
}

// Expects the values already in row order, so the caller applies kStatIndex first.
void statRows(PnlFrame& f, const uint16_t* shown) {
  for (int k = 0; k < 8; k++) {
    PNLprint(f, 12, 164 + 20 * k, 0, PNL_WHITE, kStatLabel[k]);
    PNLnumber(f, 72, 164 + 20 * k, 1, PNL_WHITE, shown[k], 3);
  }
}

}  // namespace

void PNLdrawMember(ActTask* task, const int16_t* v) {
  PnlFrame f;
  if (!PNLbegin(f, task, 4)) return;
  // v[4] is the member and v[0] the view: 1 lists skills, 3 compares equipment, the others list
  // equipment. Only view 3 reads v[6], the item to try on, and v[8], the slot to empty when the
  // item is -1.
  int id = v[4], view = v[0], item = v[6], slot = v[8];
  Member* m = id >= 0 && id < CRP_MEMBER_RECORDS ? CRPmember(id) : nullptr;
  // The comparison's item and slot are record numbers too.
  bool badCompare = view == 3 && (item == -1 ? slot < 0 || slot > 3 : item < 0 || item >= CRP_ITEMS);
  if (!m || badCompare) return PNLend(f);
  PNLtext(f, 12, 24, 0, PNL_WHITE, PNLtableText(4, id));
  PNLcel(f, 184, 24, PNL_PORTRAITS, id);
  PNLprint(f, 12, 64, 1, PNL_WHITE, "_L_V");
  PNLnumber(f, 72, 64, 1, PNL_WHITE, m->level, 4);
  PNLprint(f, 12, 84, 1, PNL_WHITE, "_H_P");
  PNLnumber(f, 72, 84, 1, PNL_WHITE, int32_t(uint32_t(m->hp)), 4);
  PNLprint(f, 112, 84, 1, PNL_WHITE, "_/");
  PNLnumber(f, 122, 84, 1, PNL_WHITE, int32_t(uint32_t(m->maxHp)), 4);
  PNLprint(f, 12, 104, 1, PNL_WHITE, "_E_X_P");
  PNLnumber(f, 82, 104, 1, PNL_WHITE, int32_t(uint32_t(m->exp)), 8);
  // Level 99 has no further threshold, so the line is left out.
  if (m->level < 99) {
    // What is still missing to the next level's threshold.
    PNLprint(f, 12, 124, 1, PNL_WHITE, "_N_E_X_T");
    PNLnumber(f, 82, 124, 1, PNL_WHITE, int32_t(CRPexpEntry(m->level + 1) - uint32_t(m->exp)), 8);
  }
  uint16_t now[8];
  for (int k = 0; k < 8; k++) now[k] = m->stats[kStatIndex[k]];
  statRows(f, now);
  for (int k = 0; k < 8; k++) PNLprint(f, 152, 164 + 20 * k, 0, pnlElementColor[k], kElementLabel[k]);
  if (view == 3) {
    // The change is tried on a copy so that looking at a comparison leaves the real member as it
    // was.
    Member copy = *m;
    if (item == -1) {
      copy.equip[slot] = 0;
    } else if (item >= 33) {
      // Items below 33 leave the copy's equipment alone, so they produce no arrows. Others replace
      // whatever is in the slot named by their own record, not the one in v[8].
      ItemDef* d = CRPitem(item);
      if (d && d->slot < 4) copy.equip[d->slot] = uint16_t(item);
    }
    // Must follow the equipment change, because the statistics and elements compared below are
    // derived from it. The member's own statistics must be up to date as well, or arrows would
    // appear for differences the item did not cause.
    CRPrecomputeMember(&copy);
    for (int k = 0; k < 8; k++) {
      int was = now[k], is = copy.stats[kStatIndex[k]];
      // Swapping a sword of power 5 and defence -2 for an axe of power 9 and magic -4 gives green
      // arrows for power and defence and a red one for magic; the other rows get none.
      if (is == was) continue;
      uint32_t color = is > was ? PNL_GREEN : PNL_RED;
      PNLprint(f, 102, 164 + 20 * k, 1, color, "→");
      PNLnumber(f, 122, 164 + 20 * k, 1, color, is, 3);
    }
    // The last argument makes the bars move on from where they stand towards the compared values;
    // the other views pass false and set them directly.
    for (int k = 0; k < 8; k++) PNLelementBar(task, k, k, copy.elements[k], true);
  } else {
    for (int k = 0; k < 8; k++) PNLelementBar(task, k, k, m->elements[k], false);
  }
  if (view == 1) {
    PNLprint(f, 12, 344, 0, PNL_WHITE, "魔法・技");
    // Places 2-5 of learned fill rows 0-3. An empty place leaves its row blank instead of closing
    // the gap, because PNLqueryMember turns cursor row y back into place 2 + y.
    for (int k = 0; k < 4; k++)
      if (m->learned[2 + k]) skillLine(f, k, m->learned[2 + k], m->learnedUses[2 + k], true);
  } else {
    PNLprint(f, 12, 344, 0, PNL_WHITE, "装備");
    // Row k is always slot k, with a blank row for an empty slot, to match the cursor in
    // PNLqueryMember.
    for (int k = 0; k < 4; k++) {
      ItemRow* r = m->equip[k] ? CRPitemRow(m->equip[k]) : nullptr;
      if (!r) continue;
      PNLcel(f, 14, 366 + 20 * k, PNL_PICTURES, int(iconOf(r)) + 35);
      PNLtext(f, 32, 364 + 20 * k, 0, PNL_WHITE, r->name);
    }
  }
  PNLend(f);
}

int32_t PNLqueryMember(ActTask*, const int16_t* v) {
  WndList* l = WNDgetList(v[18], v[19]);
  if (!l) return 0;
  // Clamping comes before the cursor is read, so the answer belongs to a row the list really has.
  // The row is still checked against 0-3, as the member has just four places per view.
  WNDclampList(l);
  int id = v[4], view = v[0], y = l->pairs[WND_CURSOR][1];
  Member* m = id >= 0 && id < CRP_MEMBER_RECORDS ? CRPmember(id) : nullptr;
  if (!m) return 0;
  if (view == 0) return y >= 0 && y < 4 ? m->equip[y] : 0;
  if (view == 1) return y >= 0 && y < 4 ? m->learned[2 + y] : 0;
  return 0;
}

// ---- an item ---------------------------------------------------------------------------

void PNLdrawItem(ActTask* task, const int16_t* v) {
  PnlFrame f;
  if (!PNLbegin(f, task, 4)) return;
  int item = v[6];
  ItemRow* r = item >= 0 && item < CRP_ITEMS ? CRPitemRow(item) : nullptr;
  if (!r) return PNLend(f);
  ItemDef* d = CRPitem(item);
  PNLcel(f, 14, 26, PNL_PICTURES, int(iconOf(r)) + 35);
  PNLtext(f, 32, 24, 0, PNL_WHITE, r->name);
  if (d) PNLtext(f, 52, 44, 0, PNL_WHITE, PNLtableText(1, d->slot));
  PNLprint(f, 12, 64, 0, PNL_WHITE, "攻撃属性");
  // Four names to a line: attackBits 0x21 has bits 0 and 5 set, which land at 32,84 and 92,104.
  for (int b = 0; d && b < 8; b++)
    if (uint16_t(d->attackBits) & (1u << b))
      PNLprint(f, 32 + 60 * (b % 4), 84 + 20 * (b / 4), 0, pnlElementColor[b], kElementLabel[b]);
  for (int k = 0; k < 8; k++) {
    int mod = d ? d->mods[kStatIndex[k]] : 0;
    uint32_t color = mod > 0 ? PNL_GREEN : mod < 0 ? PNL_RED : PNL_WHITE;
    PNLprint(f, 12, 164 + 20 * k, 0, color, kStatLabel[k]);
    // This digit set supplies a plus sign as well, so 5 is printed as +5. A modifier of 0 keeps
    // its white label but gets no number.
    if (mod) PNLnumber(f, 62, 164 + 20 * k, 1, color, mod, 4, "_0_1_2_3_4_5_6_7_8_9_ _-_+");
  }
  for (int k = 0; k < 8; k++) {
    PNLprint(f, 152, 164 + 20 * k, 0, pnlElementColor[k], kElementLabel[k]);
    // Uses bars 8-15, while the member panel uses 0-7, so the two panels do not drive the same
    // gauges.
    PNLelementBar(task, 8 + k, k, d ? d->elements[k] : 0, false);
  }
  PNLprint(f, 12, 344, 0, PNL_WHITE, "魔法・技");
  for (int i = 0, k = 0; d && i < 2; i++) {
    uint16_t s = d->skills[i];
    // Entries with the top bit set are not listed, nor are those whose low 12 bits are 0. Only a
    // listed skill advances k, so the rows close up, while its uses still come from gains[i].
    if ((s & 0x8000) || !(s & 0xFFF)) continue;
    skillLine(f, k++, s & 0xFFF, d->gains[i], false);
  }
  PNLend(f);
}

// ---- a mission ----------------------------------------------------------------------

namespace {

// 49 is still white, 50 to 79 yellow, and 80 upwards red.
uint32_t percentColor(int p) { return p < 50 ? PNL_WHITE : p < 80 ? PNL_YELLOW : PNL_RED; }

}  // namespace

void PNLdrawMission(ActTask* task, const int16_t* v) {
  PnlFrame f;
  if (!PNLbegin(f, task, 46)) return;
  int n = v[10];
  MissionRow* r = n >= 0 && n < CRP_MISSIONS ? CRPmissionRow(n) : nullptr;
  CorpsBlock* c = CRPcorps();
  if (!r || !c) return PNLend(f);
  PNLtext(f, 20, 20, 0, PNL_WHITE, r->name);
  // The text runs in a message slot and task of its own. If either is not to be had, the text is
  // left out and the rest of the panel is still drawn.
  PNLrunText(f, 40, 40, r->text);
  MissionDef* d = CRPmission(n);
  // Flag 4 reduces the panel to name and text.
  if (d && !(d->flags & 4)) {
    int p = c->progress[n];
    PNLprint(f, 20, 140, 0, PNL_WHITE, "被害状況");
    // The character set ends in a percent sign that is printed after the number; its plus place is
    // blank, so positive values carry no sign.
    PNLnumber(f, 120, 140, 1, percentColor(p), p, 3, "_0_1_2_3_4_5_6_7_8_9_ _-_ _%");
    PNLprint(f, 20, 160, 0, PNL_WHITE, "依頼者");
    PNLtext(f, 120, 160, 0, PNL_WHITE, r->client);
    const char* label[3] = {"危険度", "緊急度", "冒険度"};
    const int bytes[3] = {d->level, d->speed, d->adventure};
    static const char* const stars[6] = {"", "☆", "☆☆", "☆☆☆", "☆☆☆☆", "☆☆☆☆☆"};
    for (int i = 0; i < 3; i++) {
      PNLprint(f, 20, 180 + 20 * i, 0, PNL_WHITE, label[i]);
      // Both divisions round up: 45 gives rating 5 and three white stars, 70 gives rating 7 and
      // four yellow ones, 81 gives rating 9 and five red ones. 0 gives no stars. The limit below
      // also keeps the index inside the stars table.
      int rating = (bytes[i] + 9) / 10, count = (rating + 1) / 2;
      if (count > 5) count = 5;  // the ratings end at five stars
      if (count)
        PNLprint(f, 120, 180 + 20 * i, 0, rating < 7 ? PNL_WHITE : rating < 9 ? PNL_YELLOW : PNL_RED, stars[count]);
    }
    PNLprint(f, 20, 240, 0, PNL_WHITE, "報酬");
    PNLnumber(f, 120, 240, 1, PNL_WHITE, d->reward, 6, "_0_1_2_3_4_5_6_7_8_9_ _-_ _G");
  }
  PNLend(f);
}

// ---- squad commands --------------------------------------------------------------------

namespace {

const char* const kCommands[10] = {"任務を選ぶ", "メンバーを見る", "メンバーを入れる", "メンバーをはずす", "リーダーを選ぶ",
                                   "フォーメーション", "資金補給", "物資補給", "移動指示", "戦闘指示"};
// Numbers are rows of kCommands. Drawing and query share this test, so the rows shown dark are the
// ones the query refuses; reordering the commands means changing it.
bool needsMembers(int k) { return k == 0 || k == 1 || k == 3 || k == 4 || k == 5; }

}  // namespace

void PNLdrawCommands(ActTask* task, const int16_t* v) {
  PnlFrame f;
  if (!PNLbegin(f, task, 25)) return;
  Squad* q = squadOf(v[1]);
  if (!q) return PNLend(f);
  for (int k = 0; k < 10; k++)
    PNLprint(f, 10, 8 + 20 * k, 0, needsMembers(k) && !q->count ? PNL_DARK : PNL_WHITE, kCommands[k]);
  PNLend(f);
}

int32_t PNLqueryCommands(ActTask*, const int16_t* v) {
  WndList* l = WNDgetList(v[18], v[19]);
  Squad* q = squadOf(v[1]);
  if (!l || !q) return 0;
  // 1 means the chosen command is refused because the squad has no members. 0 means it may go
  // ahead, and is also the answer without a list or squad.
  return needsMembers(l->pairs[WND_CURSOR][1]) && !q->count ? 1 : 0;
}

// ---- help ------------------------------------------------------------------------------

namespace {

// Gives -1 without a current squad or for a position outside 0-3.
int memberAt(int position) {
  Squad* q = CRPcurrentSquad();
  return q && position >= 0 && position <= 3 ? q->members[position] : -1;
}

// Returns the address of a text in script space, or 0 for none. cls selects the table, and index
// is a record number there, except in class 8, where it is a position in the current squad.
uint32_t helpText(int cls, int index) {
  switch (cls) {
    case 0: return PNLtableText(5, index);
    case 8: {
      int id = memberAt(index);
      return id >= 0 ? PNLtableText(5, id) : 0;
    }
    case 16:
    case 24: {
      SkillRow* r = index >= 0 && index < 256 ? CRPskillRow(cls == 16 ? 1 : 2, index) : nullptr;
      return r ? uint32_t(r->help) : 0;
    }
    // Rows are 12 bytes long with the text address at offset 4, so index 3 reads at byte 40.
    case 72: return index >= 0 && index < 256 ? PNLword(appTables[6], 12 * uint32_t(index) + 4) : 0;
    case 80: {
      MissionRow* r = index >= 0 && index < CRP_MISSIONS ? CRPmissionRow(index) : nullptr;
      return r ? uint32_t(r->text) : 0;
    }
  }
  return 0;
}

void helpPicture(PnlFrame& f, int cls, int value, int x) {
  // 0 means no picture in every class, so it is tested before the value is taken as a record or
  // position.
  if (!value) return;
  if (cls == 0) {
    PNLcel(f, x, 12, PNL_PORTRAITS, value);
  } else if (cls == 8) {
    int id = memberAt(value);
    if (id >= 0) PNLcel(f, x, 12, PNL_PORTRAITS, id);
  } else if (cls == 16 || cls == 24 || cls == 64 || cls == 72) {
    PNLcel(f, x, 12, PNL_OTHER, value);
  }
}

}  // namespace

void PNLdrawHelp(ActTask* task, const int16_t* v) {
  int left = v[8], right = v[9];
  // The top bit of v[0] overrides the pictures. Otherwise a right picture selects cell 40, with or
  // without a left one, a left picture alone 41, and none 42.
  int cell = (v[0] & 0x8000) ? 43 : right ? 40 : left ? 41 : 42;
  PnlFrame f;
  if (!PNLbegin(f, task, cell)) return;
  int cls = v[0] & 0xF8;
  helpPicture(f, cls, left, 8);
  helpPicture(f, cls, right, 496);
  // The class number is v[0] without its low three bits, so this limit lets through classes up to
  // 80. The text starts further right when there is a picture.
  if (((v[0] >> 3) & 31) <= 10) PNLrunText(f, left || right ? 116 : 12, 24, helpText(cls, v[10]));
  PNLend(f);
}

// ---- the number dial -------------------------------------------------------------------

void PNLdrawDial(ActTask* task, const int16_t* v) {
  PnlFrame f;
  if (!PNLbegin(f, task, 44)) return;
  int digits = v[12];
  // Nine digits is the most for which every digit pattern fits in 32 bits.
  if (digits < 1 || digits > 9) return PNLend(f);
  int32_t value = PNLpair(v, 10);
  PNLprint(f, 7, 7, 1, PNL_WHITE, "_(");
  PNLnumberOn(f, 1, PNL_WHITE, PNLpair(v, 13), 0);
  PNLprintOn(f, 1, PNL_WHITE, "_-");
  PNLnumberOn(f, 1, PNL_WHITE, PNLpair(v, 15), 0);
  PNLprintOn(f, 1, PNL_WHITE, "_)");
  // Widened first, because the lowest 32-bit value has no positive counterpart in 32 bits.
  int64_t rest = value < 0 ? -int64_t(value) : value;
  // Goes from the units leftwards, 20 pixels a digit. Leading zeros are left blank but keep their
  // marks above and below: 95 on three digits puts 5 at x = 122, 9 at 102 and nothing at 82.
  for (int i = 0; i < digits; i++) {
    PNLprint(f, 117 - 20 * i, 22, 0, PNL_WHITE, "#U");
    if (rest || i == 0) PNLnumber(f, 122 - 20 * i, 42, 1, PNL_WHITE, int32_t(rest % 10), 1);
    PNLprint(f, 117 - 20 * i, 62, 0, PNL_WHITE, "#D");
    rest /= 10;
  }
  PNLcel(f, 77, 77, PNL_PICTURES, 133);
  PNLend(f);
}

// Turns one digit without carrying into its neighbours, then brings the result back into the
// range. With range 1-150 and three digits, 95 with its middle digit raised by 1 becomes 5, not
// 105. Bad digit counts or positions return the value unchanged.
int32_t PNLdialValue(int32_t value, int digits, int32_t minimum, int32_t maximum, int delta, int position) {
  if (digits < 1 || digits > 9 || position < 0 || position >= digits) return value;
  int64_t p = 1;
  for (int i = 0; i < digits - position - 1; i++) p *= 10;
  int64_t d = (value / p) % 10, base = value - d * p;
  // The second remainder is needed because % keeps the sign in C++: 4 - 5 gives -1, which becomes
  // 9.
  int64_t nd = ((d + delta) % 10 + 10) % 10, result = base + p * nd;
  if (result > maximum) {
    if (delta > 0) return maximum;
    // On a fall, the wrapped digit is undone by borrowing from the next higher place: 145 with its
    // middle digit lowered by 5 gives 195, then 95. If base < p there is nothing above to borrow
    // from, so 45 with its hundreds lowered by 1 gives 945 and ends at the minimum.
    return base < p || result - 10 * p < minimum ? minimum : int32_t(result - 10 * p);
  }
  if (result < minimum) {
    if (delta <= 0) return minimum;
    // The mirror case on a rise. In a range of 1-150, 10 with its middle digit raised by 9 gives
    // 0, and with no higher digit the result is the maximum. Otherwise one is added to the next
    // place, capped at the maximum.
    if (base < p) return maximum;
    return int32_t(result + 10 * p < maximum ? result + 10 * p : maximum);
  }
  return int32_t(result);
}

int32_t PNLqueryDial(ActTask*, const int16_t* v) {
  // Here v[18] and v[19] are the change and the digit position, not a list as in the other
  // queries. The new value is only returned; the state record keeps the old one.
  return PNLdialValue(PNLpair(v, 10), v[12], PNLpair(v, 13), PNLpair(v, 15), v[18], v[19]);
}

}  // namespace kyr::tac
