/*
 * Runs windowed screens as per-frame state machines: an opener creates an actor with UIwindow, and
 * its exec function switches on the state word, draws in the low states and waits for keys in the
 * state where countUp stops. Screens nest by parent handle: a closing child writes the parent's
 * answer word, steps the parent's state, or both, and the parent reacts in its own exec. The
 * freeze mask is shared with other code, so it is saved before bits are added. Options change the
 * gm globals at once, while a confirmed load only sets gmLoadChoice and gmMode for others to act
 * on.
 */
#include "fernel2/field/uisys.h"

#include <cstdio>
#include <cstring>

#include "engine/act.h"
#include "engine/gsq.h"
#include "engine/spc.h"
#include "fernel2/field/cmdscr.h"
#include "fernel2/field/eff.h"
#include "fernel2/field/gmframe.h"
#include "fernel2/field/itm.h"
#include "fernel2/field/sav.h"
#include "fernel2/field/uiitem.h"
#include "fernel2/gfx/bltcube.h"
#include "fernel2/gfx/gm.h"
#include "fernel2/gfx/msq.h"
#include "fernel2/gfx/pad.h"
#include "fernel2/gfx/scr.h"
#include "fernel2/gfx/sfx.h"
#include "fernel2/gfx/utl.h"
#include "services/sound.h"

namespace {

// 1.0 in 16.16 fixed point, so 288 * ONE is a position of 288 whole pixels.
constexpr int32_t ONE = 0x10000;
constexpr uint32_t kWhite = 0xFFFFFF, kGrey = 0x7F7F7F;
constexpr Fixed16 kScreenDepth = 0x7FFF0006;
// Words of the screens (byte offsets).
constexpr int W_SEL = 664, W_CHILD = 668, W_KIND = 672, W_FILLED = 676, W_LEAVE = 680, W_KEPT = 684,
              W_CHANGED = 688, W_RESET = 692;

// Returns a reference into the shared game variables, so writing through it changes the game's
// state; n is not range checked.
int32_t& gv(int n) { return gsqGame.vars[n]; }
// UI_STATE is a byte offset while ACTwordRef counts 32-bit words, hence the division by 4 here and
// on the other UI_ and W_ offsets.
int32_t& state(ActRecord* a) { return ACTwordRef(a, UI_STATE / 4); }
bool pressed(uint16_t bits) { return (padPressed & bits) != 0; }
void se(uint32_t id) { SFXplaySE(id); }
// Steps the state by one per call and stops at top. States above top are left alone, which is how
// waiting states such as 5 in the menu or 4 in the lists hold until something sets them
// explicitly.
void countUp(ActRecord* a, int top) {
  if (state(a) < top) state(a)++;
}
ActRecord* parentOf(ActRecord* a) { return UIactor(a->parent); }
// A child closing: the parent's state moves by `step`, its answer set when given.
void tellParent(ActRecord* a, int step, bool answer = false, int32_t value = 0) {
  // The parent is looked up at the moment of use and may be absent, in which case the message is
  // dropped and the child can still close.
  if (ActRecord* p = parentOf(a)) {
    ACTwordRef(p, UI_STATE / 4) += step;
    if (answer) ACTwordRef(p, UI_ANSWER / 4) = value;
  }
}
void freezeAdd(ActRecord* a, uint32_t bits) {
  // The old mask must be stored before the bits go in, because the menu later restores exactly
  // this word after a confirmed load.
  ACTwordRef(a, UI_FREEZE / 4) = int32_t(actFreezeMask);
  actFreezeMask |= bits;
}
// Records whose low code byte is 0xFF carry their identity in separate fields, packed here under
// the top bit: kind 3, prefix 2 and suffix 5 give 0x80030205. Other records return their code
// unchanged.
uint32_t fullCode(const ItemRecord* r) {
  if ((r->code & 0xFF) != 0xFF) return r->code;
  return 0x80000000u | uint32_t(r->kind) << 16 | uint32_t(r->prefix) << 8 | r->suffix;
}

}  // namespace

// ---- main menu -----------------------------------------------------------------------------

ActRecord* UImainMenu() {
  ActRecord* m = UIwindow(UImainMenuExec, 4, 6, 24, 24, 0x7FFF0001);
  if (!m) return nullptr;
  m->msg[MSQ_ORIGINY] += 2, m->msg[MSQ_MARGINY] += 2, m->msg[MSQ_CURY] += 2;
  // The freeze bits this menu adds in state 0 and removes when it is cancelled.
  ACTwordRef(m, UI_BITS / 4) = 255;
  return m;
}

// State 0 freezes, 2 draws, 4 reads keys, 5 waits for a child and 6 reads a child's answer. Status
// and options step the state by -1 on closing, from 5 back to 4; the load list steps it by +1, to
// 6.
void UImainMenuExec(ActRecord* m) {
  ACTwordRef(m, UI_FRAME / 4)++;
  if (gmDebugDisplay) {
    UTLprint(0, 160, "MENU active.");
    UTLprintHex2(0, 170, uint32_t(state(m)));
  }
  int32_t& sel = ACTwordRef(m, W_SEL / 4);
  uint32_t bits = uint32_t(ACTwordRef(m, UI_BITS / 4));
  switch (state(m)) {
    case 0:
      freezeAdd(m, bits);
      sel = 0;
      break;
    case 2: {
      static const char* const kItems[4] = {"ステータス", "持物整理", "オプション", "ロード"};
      MSQclearWindow(m);
      // The selection shows only as colour, so moving it means drawing all four rows again.
      for (int i = 0; i < 4; i++) UItext(m, 16, 20 * i, kItems[i], i == sel ? kWhite : kGrey);
      break;
    }
    case 4:
      if (pressed(UI_UP)) {
        // Adding 3 modulo 4 moves up by one without going negative: 0 becomes 3. State 1 is raised
        // to 2 by countUp in this same frame, so the redraw comes on the next one.
        sel = (sel + 3) % 4, state(m) = 1, se(UI_SE_MOVE);
      } else if (pressed(UI_DOWN)) {
        sel = (sel + 1) % 4, state(m) = 1, se(UI_SE_MOVE);
      } else if (pressed(UI_X | UI_ESC)) {
        se(UI_SE_CANCEL);
        // Setting the bits and then flipping them clears them whatever they were, and leaves the
        // other bits of the current mask alone: 0x1FF with bits 0xFF becomes 0x100.
        actFreezeMask = (actFreezeMask | bits) ^ bits;
        UIclose(m);
        return;
      } else if (pressed(UI_Z)) {
        se(UI_SE_OK);
        ActRecord* child = sel == 0 ? UIstatus() : sel == 1 ? UIarrange() : sel == 2 ? UIoptions(bltEnabled)
                                                                                     : UIloadList();
        // The arrange grid (sel 1) gets no parent and so is not handled through tellParent; state
        // 5 polls its own state word instead.
        if (child && sel != 1) child->parent = ACTaddr(m);
        if (child && sel == 3) ACTwordRef(child, UI_ANSWER / 4) = -1;
        ACTwordRef(m, W_CHILD / 4) = int32_t(child ? ACTaddr(child) : 0);
        // A screen that could not open leaves the menu choosing.
        state(m) = child ? 5 : 4;
      } else {
        UIcursor(m, UIx(m), UIy(m) + 20 * sel + 4);
      }
      break;
    // Only the arrange grid needs work here. When it reaches 99 the menu answers with 102 and
    // redraws itself from state 1; a grid that has already gone is treated the same way. The other
    // children move this state themselves.
    case 5: {
      ActRecord* child = UIactor(uint32_t(ACTwordRef(m, W_CHILD / 4)));
      if (sel == 1 && child && ACTwordRef(child, UIG_STATE / 4) == 99) {
        ACTwordRef(child, UIG_STATE / 4) = 102;
        state(m) = 1;
      } else if (sel == 1 && !child) {
        state(m) = 1;
      }
      break;
    }
    case 6:
      // A nonzero answer means a load was confirmed, so the menu puts back the whole mask saved in
      // state 0 and closes. Zero means the list was cancelled, and the menu goes on choosing.
      if (ACTwordRef(m, UI_ANSWER / 4) != 0) {
        actFreezeMask = uint32_t(ACTwordRef(m, UI_FREEZE / 4));
        UIclose(m);
        return;
      }
      state(m) = 4;
      break;
    default: break;
  }
  countUp(m, 4);
  UIframeAt(m, 2, -16, -16);
}

// ---- status ----------------------------------------------------------------------------------

namespace {

const char kNone[] = "                   －　－　－";

// Formats one equipment slot. Slots 2 and 3 are tested before the item's category, so they fix the
// layout themselves: a weapon in slot 3 shows only its name. An index outside the records, such as
// -1, or a record with code 0 gives the empty line.
void slotLine(int slot, char* out, size_t size) {
  int32_t index = gv(GV_EQUIP_SLOTS + slot);
  const ItemRecord* r = index >= 0 && index < ITM_RECORDS ? ITMrecord(index) : nullptr;
  if (!r || r->code == 0) {
    std::snprintf(out, size, "%s", kNone);
    return;
  }
  char name[128] = {};
  ITMgeneratedName(fullCode(r), name, sizeof name);
  uint32_t cat = r->code & 0xFF00;
  // A maximum of 0xFFFF marks an item without wear, shown as dashes. Otherwise durability is
  // stored in tenths of the shown unit: 50 of 100 prints as 5/10.
  bool unbroken = r->maxDur == 0xFFFF;
  if (slot == 2) {
    if (unbroken) std::snprintf(out, size, "AC  %2d  DUR --/--  %s", r->attack, name);
    else std::snprintf(out, size, "AC  %2d  DUR %2d/%2d  %s", r->attack, r->dur / 10, r->maxDur / 10, name);
  } else if (slot == 3 || cat == 0x700 || (cat == 0x800 && r->code != 0x802 && r->code != 0x806)) {
    std::snprintf(out, size, "                   %s", name);
  } else if (cat >= 0x100 && cat <= 0x300) {
    if (unbroken) std::snprintf(out, size, "AT  %2d  DUR --/--  %s", r->attack, name);
    else std::snprintf(out, size, "AT  %2d  DUR %2d/%2d  %s", r->attack, r->dur / 10, r->maxDur / 10, name);
  } else if (cat == 0x400) {
    if (unbroken) std::snprintf(out, size, "        DUR --/--  %s", name);
    else std::snprintf(out, size, "        DUR %2d/%2d  %s", r->dur / 10, r->maxDur / 10, name);
  } else if (cat == 0x800) {
    // Within category 0x800 only codes 0x802 and 0x806 arrive here, since the earlier branch takes
    // the others; for these two, dur is printed as an amount left.
    std::snprintf(out, size, "           LEFT%2d  %s", r->dur, name);
  } else if (cat == 0x900) {
    std::snprintf(out, size, "       %5d GOLD  %s", r->value, name);
  } else {
    std::snprintf(out, size, "%s", kNone);
  }
}

}  // namespace

ActRecord* UIstatus() { return UIwindow(UIstatusExec, 6, 2, 160, 32, kScreenDepth); }

void UIstatusLine(int n, char* out, size_t size) {
  // Play time is counted at 60 per second, so 216000 is one hour and prints as 01:00:00. Being
  // unsigned, it prints correctly with the %u formats.
  uint32_t t = uint32_t(gv(56));
  switch (n) {
    case 0:
      std::snprintf(out, size, "HP %3d/%3d      EXP %8d      LV       %3d", gv(22), gv(20), gv(28), gv(27));
      return;
    case 1:
      std::snprintf(out, size, "MP %3d/%3d      NEXT %7d      GOLD %7u", gv(25), gv(23), gv(29), ITMgoldTotal());
      return;
    case 2:
      std::snprintf(out, size, "炎 %2d%%   氷 %2d%%   雷 %2d%%              %02u:%02u:%02u", gv(44), gv(45), gv(46),
                    t / 216000, (t / 3600) % 60, (t / 60) % 60);
      return;
    default: slotLine(n - 3, out, size); return;
  }
}

// Draws one line per frame in states 1 to 7, then counts on to 16 before it accepts a key, so a
// press during the build-up does nothing.
void UIstatusExec(ActRecord* w) {
  char line[192];
  int s = state(w);
  static const int32_t kDy[7] = {0, 22, 56, 88, 110, 132, 154};
  if (s == 1) MSQclearWindow(w);
  if (s >= 1 && s <= 7) {
    UIstatusLine(s - 1, line, sizeof line);
    UItext(w, 0, kDy[s - 1], line, w->msg[MSQ_COLOR]);
  } else if (s == 16 && pressed(UI_Z | UI_X | UI_ENTER)) {
    // Takes the menu from its waiting state 5 back to 4. This has to come before UIclose, while
    // the actor is certain to hold its parent handle.
    tellParent(w, -1);
    UIclose(w);
    return;
  }
  countUp(w, 16);
  UIframeAt(w, 5, -16, -16);
  UIframeAt(w, 7, 112, -16);
  UIframeAt(w, 6, 272, -16);
}

// ---- the lists -------------------------------------------------------------------------------

namespace {

// Kept in the window's W_KIND word, which lets the three lists share one exec body.
enum ListKind { LOAD, CLEARED, SAVE };

ActRecord* list(ActExecFn exec, ListKind kind) {
  ActRecord* w = UIwindow(exec, 0, 0, 80, kind == SAVE ? 96 : 128, kScreenDepth);
  if (w) ACTwordRef(w, W_KIND / 4) = kind;
  return w;
}

// States 1 and 2 build the rows, 3 reads keys, 4 waits for the confirmation and 5 runs the delay
// before a load. countUp stops at 3, so 4 and 5 are entered only by assignment.
void listExec(ActRecord* w) {
  ListKind kind = ListKind(ACTwordRef(w, W_KIND / 4));
  int32_t& sel = ACTwordRef(w, W_SEL / 4);
  switch (state(w)) {
    case 1: MSQclearWindow(w); break;
    case 2:
      // One bit per slot that holds data, rebuilt with the rows: only slot 1 filled gives 2. State
      // 3 tests it to refuse loading an empty slot.
      ACTwordRef(w, W_FILLED / 4) = 0;
      for (int n = 0; n < 3; n++) {
        SavHeader h{};
        int got = kind == CLEARED ? SAVclearedHeader(n, &h) : SAVslotHeader(n, &h);
        char line[96];
        if (!got) {
          std::snprintf(line, sizeof line, "%s", kind == CLEARED ? " クリアデータではありません" : " データがありません");
        } else {
          ACTwordRef(w, W_FILLED / 4) |= 1 << n;
          // The zeroed buffer supplies the terminator, so h.text need not have one; the buffer
          // must stay longer than h.text.
          char place[25] = {};
          std::memcpy(place, h.text, sizeof h.text);
          std::snprintf(line, sizeof line, " %2d/%2d %2d:%02d LV %03d %s", h.month, h.day, h.hour, h.minute, h.level,
                        place);
        }
        UItext(w, 0, 40 * n, line, n == sel ? kWhite : kGrey);
      }
      break;
    case 3:
      ACTwordRef(w, UI_FRAME / 4)++;
      if (pressed(UI_Z | UI_ENTER)) {
        se(UI_SE_OK);
        // Saving accepts an empty slot, while loading an empty one ends with the sound alone.
        if (kind == SAVE || (ACTwordRef(w, W_FILLED / 4) & (1 << sel))) {
          if (ActRecord* c = UIconfirm(kind == SAVE ? 1 : 0)) c->parent = ACTaddr(w);
          // -1 stands for no answer yet. Without it state 4 could take an old 0 or 1 for the
          // player's choice.
          ACTwordRef(w, UI_ANSWER / 4) = -1;
          state(w) = 4;
        }
      } else if (pressed(UI_X)) {
        se(UI_SE_CANCEL);
        tellParent(w, 1, true, 0);
        UIclose(w);
        return;
      } else if (pressed(UI_UP)) {
        se(UI_SE_MOVE);
        // Adding 2 modulo 3 steps up by one with wrap, so 0 goes to 2.
        sel = (sel + 2) % 3, state(w) = 1;
      } else if (pressed(UI_DOWN)) {
        se(UI_SE_MOVE);
        sel = (sel + 1) % 3, state(w) = 1;
      }
      UIcursor(w, UIx(w), UIy(w) + 4 + 40 * sel);
      break;
    case 4: {
      int32_t answer = ACTwordRef(w, UI_ANSWER / 4);
      if (answer == -1) break;
      if (kind == SAVE) {
        // The parent hears of a save only once it is on the disk.
        int ok = answer == 1 ? SAVwriteSlot(sel) : 0;
        tellParent(w, 1, true, ok ? 1 : 0);
        UIclose(w);
        return;
      }
      if (answer == 0) {
        // Declining a load returns to the same selected slot. The parent's answer is cleared but
        // its state is not moved, so it keeps waiting for this list.
        if (ActRecord* p = parentOf(w)) ACTwordRef(p, UI_ANSWER / 4) = 0;
        state(w) = 3;
        break;
      }
      MSQclearWindow(w);
      // The parent is told at once and may close during the delay that follows, so state 5 does
      // not use it.
      tellParent(w, 1, true, 1);
      ACTwordRef(w, UI_FRAME / 4) = 0;
      SCRfade(ONE, 0, 15, 0);
      if (cmdWipe && ACTisLive(cmdWipe))
        ACTwordRef(cmdWipe, SCRW_COUNTER / 4) = 25, ACTwordRef(cmdWipe, SCRW_PHASE / 4) = 1;
      actFreezeMask = 15;
      state(w) = 5;
      break;
    }
    case 5:
      w->flags &= ~ACT_DRAWN;
      // Holds the hidden window for 22 frames after the fade starts, then hands over the load.
      if (++ACTwordRef(w, W_LEAVE / 4) >= 22) {
        MSQclearWindow(w);
        // Ordinary slots become choices 0 to 2 and cleared data 16 to 18, so one number carries
        // both the slot and its source.
        gmLoadChoice = uint32_t(sel + (kind == CLEARED ? 16 : 0));
        gmMode = GM_MODE_CONTINUE;
        ACTdelete(w);
        return;
      }
      break;
    default: break;
  }
  countUp(w, 3);
  if (state(w) < 5) UIframeAt(w, 0, -16, -16);
}

}  // namespace

ActRecord* UIloadList() { return list(UIloadListExec, LOAD); }
void UIloadListExec(ActRecord* a) { listExec(a); }
ActRecord* UIclearedList() { return list(UIclearedListExec, CLEARED); }
void UIclearedListExec(ActRecord* a) { listExec(a); }
ActRecord* UIsaveList() { return list(UIsaveListExec, SAVE); }
void UIsaveListExec(ActRecord* a) { listExec(a); }

// ---- confirmation ------------------------------------------------------------------------------

ActRecord* UIconfirm(int mode) {
  ActRecord* w = UIwindow(UIconfirmExec, 2, 0, 80, 288, kScreenDepth);
  if (w) ACTwordRef(w, W_KIND / 4) = mode;
  return w;
}

// Asks a yes/no question and passes the answer up. It leaves the parent's state alone, because the
// list in state 4 watches only its answer word.
void UIconfirmExec(ActRecord* w) {
  if (state(w) == 1) {
    MSQclearWindow(w);
  } else if (state(w) == 2) {
    UItext(w, 0, 0, ACTwordRef(w, W_KIND / 4) ? "データを保存します" : "データを読み込みます",
           w->msg[MSQ_COLOR]);
    UItext(w, 0, 40, "よろしいですか？", w->msg[MSQ_COLOR]);
    static const char kNo[] = "いいえ", kYes[] = "はい";
    // The choice list takes a count byte followed by that many terminated strings, which is why
    // sizeof, with its final zero, is used for both copies. "No" comes first, so it is answer 0
    // and "yes" is answer 1.
    uint8_t text[1 + sizeof kNo + sizeof kYes] = {2};
    std::memcpy(text + 1, kNo, sizeof kNo);
    std::memcpy(text + 1 + sizeof kNo, kYes, sizeof kYes);
    if (ActRecord* c = UIchoiceList(text, sizeof text)) {
      c->parent = ACTaddr(w);
      c->chr = (c->chr & 0xFFFF0000u) | 3;
      int32_t ox, oy;
      MSQcellOrigin(3, &ox, &oy);
      // Text positions are stored as x, y pairs, so stepping by 2 moves all the pairs between
      // margin and cursor to the origin of cell 3, matching the chr set above.
      for (int k = MSQ_MARGINX; k <= MSQ_CURY; k += 2) c->msg[k] = uint32_t(ox), c->msg[k + 1] = uint32_t(oy);
      c->scrY = 288 * ONE;
    }
    ACTwordRef(w, UI_ANSWER / 4) = -1;
  } else if (state(w) == 3 && ACTwordRef(w, UI_ANSWER / 4) != -1) {
    if (ActRecord* p = parentOf(w)) ACTwordRef(p, UI_ANSWER / 4) = ACTwordRef(w, UI_ANSWER / 4);
    UIclose(w);
    return;
  }
  countUp(w, 3);
  UIframeAt(w, 4, -16, -16);
}

// ---- options -------------------------------------------------------------------------------------

namespace {

const char* const kLabels[8] = {"ＢＧＭ音量", "ＳＥ音量", "描画スキップ", "画面効果",
                                "基本描画間隔", "基本処理速度", "HPゲージ描画", "初期化"};
const char* const kHelp[8][4] = {
    {"ＢＧＭ(音楽)の音量を変更します。", "最大にしても聞こえづらい場合は、", "GPMENUやプロバティも調整して下さい。",
     "ＯＦＦにする事で処理を軽く出来ます。"},
    {"ＳＥ(効果音)の音量を変更します。", "最大にしても聞こえづらい場合は、", "GPMENUやプロバティも調整して下さい。", " "},
    {"処理落ちした際のコマ落ちの最大数の", "設定をします。", "コマを落とすことによりゲームの速度を",
     "ある程度保てます。"},
    {"画面効果のレベルを設定します。", "HIGHにすれば通常通りの表示になります。",
     "LOWにすることで半透明などの効果を切り、", "処理落ちを軽減します。"},
    {"画面の更新間隔を変更します。", "1INTでは通常通りの表示を行い、", "2INTでは１コマおきに画面を更新し微妙な",
     "処理落ちによるガタツキを緩和します。"},
    {"処理速度を通常の16msから変更します。", "数値が大きいほど１コマの時間が長くなり",
     "全体的にスローがかかった状態になります。", "速いPCの場合に効果的です。"},
    {"下に白い四角形が見えない場合はTYPE2を", "見えている場合はTYPE1を選択して下さい。",
     "HPバーが見えないなどのトラブルが", "あった場合はTYPE2を設定してください。"},
    {"すべての設定を初期状態に戻します。", "「する」を選んだ状態でＺキーを押すと", "初期化します。", " "},
};

// Steps by 12, with snaps at both ends: going down 19 becomes 7 and then 0 with the sound off,
// going up 108 becomes 120 and then 127. Music that was off is resumed only after its flag is set.
void volumeStep(int32_t& volume, uint32_t& on, int dir, bool music) {
  if (dir < 0) {
    volume -= 12;
    if (volume < 12) volume = 0, on = 0;
  } else {
    if (music && !on) on = 1, SFXresumeBgm();
    volume += 12;
    if (volume > 119) volume = 127;
    on = 1;
  }
}

// Rows 2 and 3 stop at their limits, row 5 wraps and the on/off rows toggle in either direction.
// Casting dir -1 to unsigned still subtracts one, because the sum wraps.
void changeRow(ActRecord* w, int row, int dir) {
  switch (row) {
    case 0:
      volumeStep(gmBgmVolume, gmBgmOn, dir, true);
      MIDsetVolume(gmBgmVolume);
      break;
    case 1:
      volumeStep(gmSeVolume, gmSeOn, dir, false);
      se(UI_SE_CANCEL);
      break;
    case 2:
      if ((dir < 0 && gmSkipLimit > 1) || (dir > 0 && gmSkipLimit < 5)) gmSkipLimit += uint32_t(dir);
      break;
    case 3:
      if ((dir < 0 && gmEffectsLevel > 0) || (dir > 0 && gmEffectsLevel < 2)) gmEffectsLevel += uint32_t(dir);
      // Only LOW keeps translucency off. The value waits here and reaches bltEnabled when the
      // screen is left.
      ACTwordRef(w, W_KEPT / 4) = gmEffectsLevel != 0;
      break;
    case 4: gmTwoInt ^= 1; break;
    // The added 5 keeps a left step from 0 above zero: (0 + 5 - 1) % 5 is 4.
    case 5: gmSpeedOption = (gmSpeedOption + 5 + uint32_t(dir)) % 5; break;
    case 6: gmGaugeType ^= 1; break;
    case 7: ACTwordRef(w, W_RESET / 4) ^= 1; break;
    default: break;
  }
}

void closeOptions(ActRecord* w) {
  if (ACTwordRef(w, W_CHANGED / 4)) SAVwriteSystem();
  tellParent(w, -1);
  UIclose(w);
}

// Runs again on every frame in which state 4 sees no move or exit key, so the window is given
// EFFexpire and a timer of 1 instead of being closed by hand.
void helpWindow(int row) {
  ActRecord* h = UIwindow(EFFexpire, 2, 1, 80, 336, kScreenDepth);
  if (!h) return;
  ACTwordRef(h, EFF_TIMER) = 1;
  MSQclearCell(2);
  for (int i = 0; i < 4; i++)
    UTLdrawText(MSQ_TEXT_SURFACE, int32_t(h->msg[MSQ_ORIGINX]), int32_t(h->msg[MSQ_ORIGINY]) + 18 * i, 1,
                h->msg[MSQ_COLOR], kHelp[row][i]);
  // Each entry is a sheet number with its x and y; the four pieces lie 128 apart across and 64
  // down.
  static const int kFrames[4][3] = {{48, 64, 320}, {49, 192, 320}, {54, 64, 384}, {55, 192, 384}};
  for (const auto& f : kFrames) UIsprite(ChrNo(UI_SHEET << 16 | f[0]), 0x4010002, f[1], f[2], 0x7FFF0005);
  // The gauge row adds a filled bar drawn by UIgaugeTestDraw; the help text asks the player
  // whether it can be seen and names the type to choose.
  if (row == 6) {
    ActRecord* t = UIsprite(0, 0x4010002, 80, 408, kScreenDepth);
    if (t) {
      t->draw = SPCfuncId(UIgaugeTestDraw);
      t->drawRect[0] = 0, t->drawRect[1] = 0, t->drawRect[2] = 224, t->drawRect[3] = 18;
    }
  }
}

}  // namespace

const char* UIoptionLabel(int row) { return row >= 0 && row < 8 ? kLabels[row] : ""; }

void UIoptionValue(int row, uint32_t resetChoice, char* out, size_t size) {
  static const char* const kLevels[3] = {"LOW", "MID", "HIGH"};
  auto volume = [&](int32_t v) {
    // Whole steps of 12 are shown, so 127 and 120 both read 10 and 115 reads 9.
    if (v == 0) std::snprintf(out, size, "OFF");
    else std::snprintf(out, size, "%d", v / 12);
  };
  switch (row) {
    case 0: return volume(gmBgmVolume);
    case 1: return volume(gmSeVolume);
    case 2:
      if (gmSkipLimit == 1) std::snprintf(out, size, "OFF");
      else std::snprintf(out, size, "%u", gmSkipLimit);
      return;
    case 3: std::snprintf(out, size, "%s", kLevels[gmEffectsLevel > 2 ? 2 : gmEffectsLevel]); return;
    case 4: std::snprintf(out, size, "%s", gmTwoInt ? "2INT" : "1INT"); return;
    // Settings 0 to 4 read 16, 20, 24, 28 and 32 ms.
    case 5: std::snprintf(out, size, "%ums", 16 + 4 * (gmSpeedOption % 5)); return;
    case 6: std::snprintf(out, size, "%s", gmGaugeType ? "TYPE2" : "TYPE1"); return;
    case 7: std::snprintf(out, size, "%s", resetChoice ? "する" : "しない"); return;
    default: std::snprintf(out, size, "%s", ""); return;
  }
}

ActRecord* UIoptions(uint32_t translucency) {
  // Reads the stored settings before the window exists, so values put into the gm globals before
  // this call may be replaced.
  SAVloadSystem();
  ActRecord* w = UIwindow(UIoptionsExec, 6, 6, 80, 128, kScreenDepth);
  if (!w) return nullptr;
  ACTwordRef(w, W_KEPT / 4) = int32_t(translucency);
  return w;
}

void UIoptionsExec(ActRecord* w) {
  ACTwordRef(w, UI_FRAME / 4)++;
  int32_t& row = ACTwordRef(w, W_SEL / 4);
  switch (state(w)) {
    case 0:
      freezeAdd(w, uint32_t(ACTwordRef(w, UI_BITS / 4)));
      row = 0;
      break;
    case 2:
      MSQclearWindow(w);
      for (int i = 0; i < 8; i++) {
        char value[32];
        UIoptionValue(i, uint32_t(ACTwordRef(w, W_RESET / 4)), value, sizeof value);
        uint32_t c = i == row ? kWhite : kGrey;
        UItext(w, 24, 20 * i, kLabels[i], c);
        UItext(w, 168, 20 * i, value, c);
      }
      break;
    case 4:
      if (pressed(UI_UP)) {
        se(UI_SE_MOVE);
        row = (row + 7) % 8, state(w) = 1;
        break;
      }
      if (pressed(UI_DOWN)) {
        se(UI_SE_MOVE);
        row = (row + 1) % 8, state(w) = 1;
        break;
      }
      if (pressed(UI_X)) {
        se(UI_SE_CANCEL);
        // Leaving with X does not undo the changed rows, which took effect as they were stepped;
        // it only ignores a chosen reset.
        bltEnabled = uint32_t(ACTwordRef(w, W_KEPT / 4));
        return closeOptions(w);
      }
      if (pressed(UI_Z)) {
        se(UI_SE_CANCEL);
        // W_RESET can only be set through changeRow, and that path also sets W_CHANGED, so
        // closeOptions writes the defaults to the file.
        if (ACTwordRef(w, W_RESET / 4)) {
          gmBgmOn = 1, gmBgmVolume = 127, gmSeVolume = 127, gmSeOn = 1, gmSkipLimit = 5, gmEffectsLevel = 2;
          bltEnabled = 1, gmTwoInt = 0, gmSpeedOption = 0, gmGaugeType = 0;
          MIDsetVolume(127);
          SFXresumeBgm();
        } else {
          bltEnabled = uint32_t(ACTwordRef(w, W_KEPT / 4));
        }
        return closeOptions(w);
      }
      helpWindow(row);
      if (padPressed & (UI_LEFT | UI_RIGHT)) {
        changeRow(w, row, (padPressed & UI_LEFT) ? -1 : 1);
        // Set for a left or right press even when the row was already at its limit, so such a
        // press also causes a write on leaving.
        ACTwordRef(w, W_CHANGED / 4) = 1;
        state(w) = 1;
      }
      UIcursor(w, UIx(w) + 4, UIy(w) + 2 + 20 * row);
      break;
    default: break;
  }
  countUp(w, 4);
  UIframeAt(w, 5, -16, -16);
  UIframeAt(w, 6, 112, -16);
}

uint32_t UIgaugeTestDraw(ActRecord* a) {
  // scrX and scrY are 16.16, so the shift gives whole pixels before the rectangle's offset is
  // added.
  DglRect r{(a->scrX >> 16) + a->drawRect[0], (a->scrY >> 16) + a->drawRect[1], a->drawRect[2], a->drawRect[3]};
  return uint32_t(UTLfill(DGL_BACK, &r, bltCube[0x7FFF]));
}
