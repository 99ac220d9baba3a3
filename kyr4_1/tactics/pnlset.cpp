/*
 * Draws the settings meters, the save-slot page, the corps summary and the finance report, each
 * opened by PNLbegin and closed by PNLend. Settings panels go through meterRows, which asks
 * WNDreadSetting for each row and hands the answer to PNLmeter. The slot pages and their query
 * share slotUsed, so a slot drawn as empty is also answered as empty. The summary and the report
 * both go through roll for the members, and the report also writes its results into script
 * variables, so drawing it changes state.
 */
#include "kyr4_1/tactics/pnlset.h"

#include "engine/gsq.h"
#include "engine/svd.h"
#include "kyr4_1/tactics/crp.h"
#include "kyr4_1/tactics/pnlframe.h"
#include "kyr4_1/tactics/wnd.h"
#include "kyr4_1/tactics/wndcmd.h"

namespace kyr::tac {

const char PNL_CORPS_TITLE[] = "傭兵団本部";

// Five dots, 20 apart, lit up to and including the value: 0 lights one, 2 lights three, 4 or more
// lights all, and a negative value lights none.
void PNLmeter(PnlFrame& f, int y, int value) {
  for (int k = 0; k < 5; k++) PNLcel(f, 100 + 20 * k, y, PNL_PICTURES, value >= 0 && k <= value ? 84 : 83);
}

namespace {

struct SettingRow {
  const char *label, *left, *right;
};

// Rows of meters; a row whose setting cannot be read draws its words over empty dots.
void meterRows(ActTask* task, int id, const SettingRow* rows, int n, int squad) {
  PnlFrame f;
  if (!PNLbegin(f, task, 47)) return;
  for (int k = 0; k < n; k++) {
    PNLprint(f, 18, 18 + 40 * k, 0, PNL_WHITE, rows[k].label);
    PNLprint(f, 38, 38 + 40 * k, 0, PNL_WHITE, rows[k].left);
    PNLprint(f, 218, 38 + 40 * k, 0, PNL_WHITE, rows[k].right);
    // Set again for each row, so a failed read leaves -1 and an unlit meter instead of the
    // previous row's value.
    int value = -1;
    // The row index is also the setting number, so the order of a SettingRow table decides which
    // setting each label shows and must not be changed on its own.
    WNDreadSetting(id, k, squad, &value);
    PNLmeter(f, 40 + 40 * k, value);
  }
  PNLend(f);
}

// A squad value names squads 0-3 and 4 the current one; others name none, and their
// panel shows its cleared cell.
bool squadNamed(int v) {
  // The range is tested first so that CRPsquad is asked for 0 to 3 only. With 4, there may be no
  // current squad, and that counts as unnamed too.
  if (v < 0 || v > 4) return false;
  return (v == 4 ? CRPcurrentSquad() : CRPsquad(v)) != nullptr;
}

void tactics(ActTask* task, int id, const SettingRow* rows, int squad) {
  // Panel 48 is for the corps as a whole and passes 0 just to fill the argument, so it must not
  // depend on squad 0 existing.
  if (id != 48 && !squadNamed(squad)) {
    PnlFrame f;
    if (PNLbegin(f, task, 47)) PNLend(f);
    return;
  }
  meterRows(task, id, rows, 4, squad);
}

const SettingRow kGame[5] = {{"移動速度", "遅い", "速い"},
                             {"戦闘速度", "遅い", "速い"},
                             {"メッセージ速度", "遅い", "速い"},
                             {"ＢＧＭ演奏", "小", "大"},
                             {"効果音", "小", "大"}};
const SettingRow kTactics1[4] = {{"回復技・魔法", "節約", "活用"},
                                 {"アイテム", "節約", "活用"},
                                 {"行動", "慎重", "迅速"},
                                 {"方針", "探索", "進撃"}};
const SettingRow kTactics2[4] = {{"攻撃技・魔法", "節約", "活用"},
                                 {"補助技・魔法", "節約", "活用"},
                                 {"回復技・魔法", "節約", "活用"},
                                 {"アイテム", "節約", "活用"}};

// ---- save slots ------------------------------------------------------------------------

const char kStampDigits[] = "_0_1_2_3_4_5_6_7_8_9_0_0_0";
// Even places are numbers and odd places separators, which is why the steps alternate between 20
// and 10.
const int kStampX[5] = {194, 214, 224, 244, 254};

// Whether a slot holds a game: the month of its stamp is not 0.
bool slotUsed(int slot, int stamp[6]) {
  // The read has to come first, because SVDgetStamp takes only a field number and answers for the
  // slot last read. Fields 0 to 2 are the date and 3 to 5 the time.
  SVDread(slot);
  for (int k = 0; k < 6; k++) stamp[k] = SVDgetStamp(k);
  return stamp[1] != 0;
}

// The three values go to places 0, 2 and 4 through k / 2. Without values the separators are still
// drawn, between dashes.
void stampLine(PnlFrame& f, int y, uint32_t color, const char* label, const char* sep, const int* values) {
  PNLprint(f, 144, y, 1, color, label);
  for (int k = 0; k < 5; k++) {
    if (k % 2) {
      PNLprint(f, kStampX[k], y, 1, color, sep);
    } else if (values) {
      PNLnumber(f, kStampX[k], y, 1, color, values[k / 2], -2, kStampDigits);
    } else {
      PNLprint(f, kStampX[k], y, 1, color, "_-_-");
    }
  }
}

void drawSlots(ActTask* task, bool loading) {
  PnlFrame f;
  if (!PNLbegin(f, task, 5)) return;
  for (int r = 0; r < PNL_SAVE_SLOTS; r++) {
    int stamp[6];
    bool used = slotUsed(r + 1, stamp);
    // An empty slot is greyed only when loading, since saving into it is possible.
    uint32_t color = used || !loading ? PNL_WHITE : PNL_GREY;
    int y = 35 + 50 * r;
    PNLprint(f, 14, y, 0, color, "記録");
    PNLnumber(f, 54, y, 1, color, r + 1, 1);
    stampLine(f, y, color, "_D_a_t_e", "_/", used ? stamp : nullptr);
    stampLine(f, y + 24, color, "_T_i_m_e", "_:", used ? stamp + 3 : nullptr);
  }
  PNLend(f);
}

// ---- the corps -------------------------------------------------------------------------

constexpr uint32_t kRed = 0xFF0000, kYellow = 0xFFFF00;
const char kFundsDigits[] = "_0_1_2_3_4_5_6_7_8_9_ _-_ _G";
const char kRenownDigits[] = "_0_1_2_3_4_5_6_7_8_9_ _-_+";
const char kFinanceDigits[] = "_0_1_2_3_4_5_6_7_8_9_ _-_+_G";

uint32_t signColor(int32_t v) { return v < 0 ? kRed : PNL_WHITE; }

// The members in the corps: their number, the down ones, and their wages.
struct Roll {
  int count, down;
  int32_t wages;
};
Roll roll(const CorpsBlock& c) {
  Roll r{0, 0, 0};
  for (int id = 1; id <= 16; id++) {
    if (!c.status[id - 1]) continue;
    r.count++;
    if (c.status[id - 1] & 0x02) r.down++;
    // Integer division rounds down to a multiple of ten: level 3 gives 13 * 13 = 169, so 160. Down
    // members are paid as well.
    if (const Member* m = CRPmember(id)) r.wages += (m->level + 10) * (m->level + 10) / 10 * 10;
  }
  return r;
}

}  // namespace

void PNLdrawGameSettings(ActTask* task, const int16_t*) { meterRows(task, 18, kGame, 5, 0); }
void PNLdrawTactics1(ActTask* task, const int16_t* v) { tactics(task, 41, kTactics1, v[1]); }
void PNLdrawTactics2(ActTask* task, const int16_t* v) { tactics(task, 42, kTactics2, v[1]); }
void PNLdrawCorpsTactics(ActTask* task, const int16_t*) { tactics(task, 48, kTactics2, 0); }

void PNLdrawLoadSlots(ActTask* task, const int16_t*) { drawSlots(task, true); }
void PNLdrawSaveSlots(ActTask* task, const int16_t*) { drawSlots(task, false); }

int32_t PNLquerySaveSlots(ActTask*, const int16_t* v) {
  WndList* l = WNDgetList(v[18], v[19]);
  int row = l ? l->pairs[WND_CURSOR][1] : -1;
  if (row < 0 || row >= PNL_SAVE_SLOTS) return 0;
  int stamp[6];
  // Slots count from 1, so 0 stays free to mean no slot. With the cursor on row 2 the answer is 3
  // for a used slot and 3 with bit 31 set for an empty one.
  return slotUsed(row + 1, stamp) ? row + 1 : int32_t(uint32_t(row + 1) | 0x80000000u);
}

void PNLdrawCorpsStatus(ActTask* task, const int16_t*) {
  PnlFrame f;
  if (!PNLbegin(f, task, 12)) return;
  if (const CorpsBlock* c = CRPcorps()) {
    PNLprint(f, 20, 20, 0, PNL_WHITE, PNL_CORPS_TITLE);
    int32_t funds = c->funds, renown = c->renown;
    PNLprint(f, 30, 50, 0, signColor(funds), "総資金");
    PNLnumber(f, 120, 50, 1, signColor(funds), funds, 9, kFundsDigits);
    PNLprint(f, 30, 70, 0, signColor(renown), "名声");
    PNLnumber(f, 120, 70, 1, signColor(renown), renown, 9, kRenownDigits);
    const char* const labels[3] = {"事件数", "成功数", "失敗数"};
    const int32_t counts[3] = {c->incidents, c->succeeded, c->failed};
    for (int i = 0; i < 3; i++) {
      PNLprint(f, 30, 100 + 20 * i, 0, PNL_WHITE, labels[i]);
      PNLnumber(f, 120, 100 + 20 * i, 1, PNL_WHITE, counts[i], 9);
    }
    Roll r = roll(*c);
    PNLprint(f, 30, 170, 0, PNL_WHITE, "傭兵数");
    PNLnumber(f, 120, 170, 1, PNL_WHITE, r.count, 9);
    PNLprint(f, 30, 190, 0, PNL_WHITE, "負傷者数");
    PNLnumber(f, 120, 190, 1, PNL_WHITE, r.down, 9);
  }
  PNLend(f);
}

void PNLdrawFinance(ActTask* task, const int16_t*) {
  // The figures are left for the scripts even when nothing can be drawn.
  PnlFrame f;
  PNLbegin(f, task, 12);
  auto line = [&](int y, const char* label, uint32_t labelColor, int32_t value) {
    PNLprint(f, 40, y, 0, labelColor, label);
    PNLnumber(f, 140, y, 1, signColor(value), value, 9, kFinanceDigits);
  };
  PNLprint(f, 100, 20, 0, kYellow, "収支報告");
  const struct {
    const char* label;
    int var;
  } figures[5] = {{"援助金", 59}, {"諸経費", 54}, {"派遣費用", 55}, {"戦利金", 57}, {"報酬", 56}};
  int32_t sum = 0;
  for (int i = 0; i < 5; i++) {
    int32_t v = GSQgetVar(uint32_t(figures[i].var));
    // Added as unsigned so that an overflow wraps instead of being undefined. The figures are
    // simply summed, so a cost lowers the balance only if its variable is negative.
    sum = int32_t(uint32_t(sum) + uint32_t(v));
    line(50 + 20 * i, figures[i].label, PNL_WHITE, v);
  }
  GSQsetVar(PNL_VAR_BALANCE, sum);
  line(160, "合計", kYellow, sum);
  const CorpsBlock* c = CRPcorps();
  // Two amounts are kept apart: funds is the corps' own money, total adds what the squads carry.
  // With 1000 in the corps and squads holding 200 and 50, the panel shows 1250 while
  // PNL_VAR_CORPS_FUNDS gets 1000.
  int32_t funds = c ? int32_t(c->funds) : 0, total = funds;
  for (int n = 0; n < 4; n++)
    if (const Squad* q = CRPsquad(n)) total += int32_t(uint32_t(q->funds));
  line(190, "総資金", PNL_WHITE, total);
  GSQsetVar(PNL_VAR_CORPS_FUNDS, funds);
  // The worth is the shown total plus one round of wages for the whole roll, and without a corps
  // block the wages count as 0.
  GSQsetVar(PNL_VAR_WORTH, total + (c ? roll(*c).wages : 0));
  PNLend(f);
}

}  // namespace kyr::tac
