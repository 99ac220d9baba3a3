/*
 * Runs modal dialogs from templates, keeping their controls as plain data and talking to each
 * dialog procedure through Windows-style messages. dialogBox builds the dialog, sends
 * WM_INITDIALOG and passes it to the backend, which can call runScripted to feed it queued
 * answers. User actions change the control first and then send WM_COMMAND, so the procedure reads
 * the new state. endDialog only sets a flag that the running loop notices. The answer queue, the
 * list of shown dialogs and the stack of open ones are globals shared by all of this, without a
 * lock.
 */
#include "platform/dialog.h"
#include "platform/backendops.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <memory>

#include "platform/backend.h"
#include "platform/debug.h"
#include "platform/text.h"

namespace plat {

namespace {

// One parsed line of the answer queue; parseAnswer fills it and answerFromQueue applies it.
struct Answer {
  int dialog;
  std::string action;  // click, select, key, close, set, check, dblclick
  int a = 0, b = 0;    // control id and entry (check: the state); for key: 1 enter, 2 esc
  std::string text;    // the answer as recorded
  std::string value;   // set: the text, code page 932
};

std::deque<Answer> gAnswers;
std::vector<ShownDialog> gShown;
bool gLog = false;
// Counts up from 1 for each dialog, so a handle kept after its dialog has ended is not mistaken
// for a later dialog's.
uint32_t gNextHandle = 1;
// Borrowed pointers: dialogBox owns each dialog and keeps it listed here only while it runs.
std::vector<dialogrun::Dialog*> gOpen;  // nested dialogs, innermost last

// Gives null for an unknown or finished dialog, which turns the calls below into no-ops or default
// results.
dialogrun::Dialog* find(Hdlg d) {
  for (dialogrun::Dialog* x : gOpen)
    if (x->handle == d) return x;
  return nullptr;
}
// The first control with the id wins when several share it. The pointer goes into the dialog's
// vector, so nothing may add or remove controls while the dialog runs.
dialogrun::Ctl* ctl(Hdlg d, int id) {
  dialogrun::Dialog* x = find(d);
  if (!x) return nullptr;
  for (dialogrun::Ctl& c : x->controls)
    if (c.t.id == id) return &c;
  return nullptr;
}

// Copies the state of every control, so later changes do not alter earlier snapshots. The
// transcript is narrower: it leaves out controls with id 0, group boxes and pictures.
void record(dialogrun::Dialog& x, const std::string& answer) {
  DlgSnapshot s;
  s.answer = answer;
  s.visible = x.visible;
  s.clientWidth = x.clientWidth;
  s.clientHeight = x.clientHeight;
  for (const dialogrun::Ctl& c : x.controls)
    s.controls.push_back(
        {c.t.id, c.text, c.checked, c.enabled, c.selection, c.entries, c.x, c.y, c.width, c.height});
  gShown[x.record].snapshots.push_back(std::move(s));
  if (gLog) {
    // One line a control with an id: its kind's state and its text; a list's lines below it.
    std::string out = "dialog " + std::to_string(x.t.id) + ": " + answer + "\n";
    for (const dialogrun::Ctl& c : x.controls) {
      if (c.t.id == 0 || c.t.kind == DlgKind::GroupBox || c.t.kind == DlgKind::Picture) continue;
      std::string line = "  " + std::to_string(c.t.id);
      if (c.t.kind == DlgKind::Radio || c.t.kind == DlgKind::CheckBox) line += c.checked ? " on" : " off";
      if (c.t.kind == DlgKind::ComboBox || c.t.kind == DlgKind::ListBox)
        line += " sel " + std::to_string(c.selection);
      if (!c.enabled) line += " disabled";
      if (c.t.kind != DlgKind::ComboBox && c.t.kind != DlgKind::ListBox) line += " \"" + cp932ToUtf8(c.text) + "\"";
      out += line + "\n";
      if (c.t.kind == DlgKind::ComboBox || c.t.kind == DlgKind::ListBox)
        for (size_t i = 0; i < c.entries.size(); i++)
          out += "    " + std::to_string(i) + " \"" + cp932ToUtf8(c.entries[i]) + "\"\n";
    }
    std::fputs(out.c_str(), stderr);
  }
}

}  // namespace

namespace dialogrun {

// Packs the message as Windows does, notification in the high half and control id in the low:
// notification 1 for id 1001 gives 0x000103E9.
void command(Dialog& x, int id, uint32_t notification) {
  x.proc(x.handle, WM_COMMAND, WParam(notification << 16 | uint32_t(id & 0xFFFF)), 0);
}

// Without a default button Enter sends id 1, the standard id of OK.
int defaultButton(const Dialog& x) {
  for (const Ctl& c : x.controls)
    if (c.t.kind == DlgKind::DefButton) return c.t.id;
  return 1;
}

void click(Dialog& x, Ctl& c) {
  if (!c.enabled || c.t.kind == DlgKind::GroupBox || c.t.kind == DlgKind::Picture) return;
  // Toggled before the command goes out, so the procedure already reads the new state with
  // isDlgButtonChecked.
  if (c.t.kind == DlgKind::CheckBox) c.checked = !c.checked;
  // A click means one step up, applied to the control listed just before this one. With a range of
  // 1 to 10, "9" becomes "10" and stays there on the next click; text that is no number counts as
  // 0. No BN_CLICKED is sent: the procedure hears of the step through the EN_CHANGE of an edit
  // buddy.
  if (c.t.kind == DlgKind::UpDown) {
    size_t i = size_t(&c - x.controls.data());
    if (i == 0) return;
    Ctl& buddy = x.controls[i - 1];
    long long v = std::strtoll(buddy.text.c_str(), nullptr, 10) + 1;
    if (v > c.high) v = c.high;
    if (v < c.low) v = c.low;
    setText(x, buddy, std::to_string(v));
    return;
  }
  if (c.t.kind == DlgKind::Radio) {
    // An automatic radio button unchecks the others of its group.
    size_t i = size_t(&c - x.controls.data());
    // A group runs from a radio button flagged as group start, or the first after another kind of
    // control, up to the next such border. With A (start), B, C (start), D, a click on B spans A
    // to B: A is cleared, B is set, and C and D keep their state.
    size_t first = i, last = i;
    while (first > 0 && !x.controls[first].t.group && x.controls[first - 1].t.kind == DlgKind::Radio) first--;
    while (last + 1 < x.controls.size() && x.controls[last + 1].t.kind == DlgKind::Radio &&
           !x.controls[last + 1].t.group)
      last++;
    for (size_t k = first; k <= last; k++) x.controls[k].checked = k == i;
  }
  command(x, c.t.id, BN_CLICKED);
}

// Stands for the user's choice and so notifies the procedure, unlike comboSetCurSel. A disabled
// box or an index outside the entries changes nothing and sends nothing.
void select(Dialog& x, Ctl& c, int index) {
  if (!c.enabled || c.t.kind != DlgKind::ComboBox || index < 0 || index >= int(c.entries.size())) return;
  c.selection = index;
  command(x, c.t.id, CBN_SELCHANGE);
}

// Starts from a grey canvas each time, so the procedure has to draw everything again. The painting
// flag lets dialogDrawBitmap write only during WM_PAINT. Dirty is cleared after the message, so an
// invalidation made while painting does not cause another round.
void paint(Dialog& x) {
  x.canvas.assign(size_t(x.clientWidth) * size_t(x.clientHeight) * 3, 0xC0);
  x.painting = true;
  x.proc(x.handle, WM_PAINT, 0, 0);
  x.painting = false;
  x.dirty = false;
  gShown[x.record].picture = DlgBitmap{x.clientWidth, x.clientHeight, x.canvas};
}

// Shared by scripted input and by setDlgItemText, so an edit control sends EN_CHANGE in both
// cases. A procedure that sets the same edit's text while handling EN_CHANGE is called again from
// inside itself and needs its own way to stop.
void setText(Dialog& x, Ctl& c, const std::string& text) {
  c.text = text;
  if (c.limit > 0 && int(c.text.size()) > c.limit) {
    // Cut at the limit, never inside a two-byte character.
    size_t keep = 0;
    // Steps by whole characters and remembers the last end that fits: for two two-byte characters
    // and a limit of 3, the first ends at 2, the second would end at 4, so 2 bytes are kept.
    for (size_t i = 0; i < c.text.size();) {
      size_t n = isLeadByte(uint8_t(c.text[i])) && i + 1 < c.text.size() ? 2 : 1;
      if (i + n > size_t(c.limit)) break;
      i += n;
      keep = i;
    }
    c.text.resize(keep);
  }
  // The new text may be shorter than the old one, so both ends of the selection are pulled back
  // inside it.
  c.caret = std::min(c.caret, c.text.size());
  c.anchor = std::min(c.anchor, c.text.size());
  x.dirty = true;
  if (c.t.kind == DlgKind::Edit) command(x, c.t.id, EN_CHANGE);
}

// The line is selected before the notification, so the procedure can find it with listGetCurSel.
void doubleClick(Dialog& x, Ctl& c, int line) {
  if (!c.enabled || c.t.kind != DlgKind::ListBox || line < 0 || line >= int(c.entries.size())) return;
  c.selection = line;
  command(x, c.t.id, LBN_DBLCLK);
}

// Only the front answer is considered. One meant for another dialog stays there and holds back all
// behind it until that dialog takes it, so answers must be queued in the order the dialogs will
// ask.
bool answerFromQueue(Dialog& x) {
  if (gAnswers.empty() || gAnswers.front().dialog != x.t.id) return false;
  Answer a = gAnswers.front();
  // Removed before it is applied: a click may open a nested dialog, which then takes the following
  // answers from this same queue.
  gAnswers.pop_front();
  Ctl* c = ctl(x.handle, a.a);
  if (a.action == "click") {
    if (c) click(x, *c);
  } else if (a.action == "select") {
    if (c) select(x, *c, a.b);
  } else if (a.action == "key") {
    command(x, a.a == 1 ? defaultButton(x) : IDCANCEL_COMMAND, BN_CLICKED);
  } else if (a.action == "set") {
    if (c && c->enabled) setText(x, *c, a.value);
  } else if (a.action == "check") {
    // Clicks only when the state differs, so asking for the state a check box already has sends no
    // BN_CLICKED.
    if (c && c->enabled && c->checked != (a.b != 0)) click(x, *c);
  } else if (a.action == "dblclick") {
    if (c) doubleClick(x, *c, a.b);
  } else {
    command(x, IDCANCEL_COMMAND, BN_CLICKED);
  }
  if (a.action != "key" && a.action != "close" && (!c || !c->enabled))
    debugOut("dialogBox : " + std::to_string(x.t.id) + " has no enabled control " + std::to_string(a.a) + "\n");
  // Recorded after the procedure has reacted, so the snapshot shows the effect of the answer. An
  // answer for a missing control is used up and recorded as well.
  record(x, a.text);
  return true;
}

// Keeps the canvas as it stands, without sending WM_PAINT as paint does.
void shown(Dialog& x, bool onScreen) {
  gShown[x.record].onScreen = onScreen;
  gShown[x.record].picture = DlgBitmap{x.clientWidth, x.clientHeight, x.canvas};
}

}  // namespace dialogrun

namespace {

// Takes one answer for the dialog; false when the queue holds none for it (the
// dialog then takes Enter).
bool takeAnswer(dialogrun::Dialog& x) {
  if (dialogrun::answerFromQueue(x)) return true;
  // Such a template is cancelled instead of confirmed when no answer is waiting for it.
  if (x.t.cancelUnanswered) {
    dialogrun::command(x, dialogrun::IDCANCEL_COMMAND, BN_CLICKED);
    record(x, "key esc (no answer)");
    return false;
  }
  dialogrun::command(x, dialogrun::defaultButton(x), BN_CLICKED);
  record(x, "key enter (no answer)");
  return false;
}

void runHeadless(dialogrun::Dialog& x) {
  // A procedure that never ends its dialog is ended after Enter and Esc went unheard.
  int unanswered = 0;
  // With no answers and a deaf procedure, the first pass sends Enter, the second Enter and then
  // Cancel, and the third Enter once more before the dialog is closed with 0. The count is not
  // reset by answers that come in between.
  while (!x.ended) {
    if (x.dirty && x.visible) dialogrun::paint(x);
    if (!takeAnswer(x)) {
      if (++unanswered == 2) dialogrun::command(x, dialogrun::IDCANCEL_COMMAND, BN_CLICKED);
      if (unanswered > 2 && !x.ended) {
        debugOut("dialogBox : " + std::to_string(x.t.id) + " ended nothing, closed with 0\n");
        x.ended = true;
        x.result = 0;
      }
    }
    // Painted again at once so the kept picture shows what the answer changed; a dialog that has
    // ended keeps its last picture.
    if (x.dirty && x.visible && !x.ended) dialogrun::paint(x);
  }
}

}  // namespace

void dialogrun::runScripted(Dialog& x) { runHeadless(x); }

// Blocks until the dialog has ended and returns the value given to endDialog, or -1 without a
// procedure. A procedure may call it again for a nested dialog.
intptr_t dialogBox(const DlgTemplate& t, Hwnd owner, DlgProc proc) {
  if (!proc) return -1;
  auto x = std::make_unique<dialogrun::Dialog>();
  x->t = t;
  x->proc = proc;
  x->handle = Hdlg(gNextHandle++);
  // Dialog units become pixels at 3 to 2, rounded down: 101 units give 151 pixels. dialogUnitsX
  // and dialogUnitsY must keep the same ratio, or items placed through them would not line up with
  // the template's.
  x->clientWidth = t.width * 3 / 2;
  x->clientHeight = t.height * 3 / 2;
  for (const DlgControl& c : t.controls) {
    dialogrun::Ctl k;
    k.t = c;
    k.text = c.text;
    k.x = c.x * 3 / 2, k.y = c.y * 3 / 2, k.width = c.width * 3 / 2, k.height = c.height * 3 / 2;
    x->controls.push_back(k);
  }
  // An index and not a pointer, because nested dialogs append to gShown and may move its elements.
  x->record = gShown.size();
  gShown.push_back(ShownDialog{t.id, t.caption, {}, {}, 0, false, owner, false});
  // Has to happen before WM_INITDIALOG: the procedure fills its controls through the handle, and
  // find looks only in this list.
  gOpen.push_back(x.get());
  if (gLog) std::fprintf(stderr, "dialog %d \"%s\" shown\n", t.id, cp932ToUtf8(t.caption).c_str());
  proc(x->handle, WM_INITDIALOG, 0, 0);
  record(*x, "init");
  x->dirty = true;
  // A procedure may end its dialog during WM_INITDIALOG; the backend then never runs it, though
  // the init snapshot is kept.
  if (!x->ended) backendOps().runDialog(*x);
  gShown[x->record].result = x->result;
  if (gLog) std::fprintf(stderr, "dialog %d ended with %ld\n", t.id, long(x->result));
  gOpen.pop_back();
  return x->result;
}

// Only marks the dialog. Its controls stay usable for the rest of the current message, and a
// second call replaces the result.
void endDialog(Hdlg d, intptr_t result) {
  if (dialogrun::Dialog* x = find(d)) {
    x->ended = true;
    x->result = result;
  }
}
int dialogId(Hdlg d) {
  dialogrun::Dialog* x = find(d);
  return x ? x->t.id : 0;
}
int dialogUnitsX(Hdlg, int units) { return units * 3 / 2; }
int dialogUnitsY(Hdlg, int units) { return units * 3 / 2; }

// Works on a range of ids and ignores group borders; ids without a control are skipped. A check
// value outside the range clears them all, and no notification is sent.
void checkRadioButton(Hdlg d, int first, int last, int check) {
  for (int id = first; id <= last; id++)
    if (dialogrun::Ctl* c = ctl(d, id)) c->checked = id == check;
}
void checkDlgButton(Hdlg d, int id, bool on) {
  if (dialogrun::Ctl* c = ctl(d, id)) c->checked = on;
}
bool isDlgButtonChecked(Hdlg d, int id) {
  dialogrun::Ctl* c = ctl(d, id);
  return c && c->checked;
}
void comboAddString(Hdlg d, int id, const std::string& text) {
  if (dialogrun::Ctl* c = ctl(d, id)) c->entries.push_back(text);
}
void comboSetCurSel(Hdlg d, int id, int index) {
  // An index outside the entries, -1 among them, clears the selection.
  if (dialogrun::Ctl* c = ctl(d, id)) c->selection = index >= 0 && index < int(c->entries.size()) ? index : -1;
}
int comboGetCurSel(Hdlg d, int id) {
  dialogrun::Ctl* c = ctl(d, id);
  return c ? c->selection : -1;
}
void enableDlgItem(Hdlg d, int id, bool on) {
  if (dialogrun::Ctl* c = ctl(d, id)) c->enabled = on;
}
void setDlgItemText(Hdlg d, int id, const std::string& text) {
  // Needs no null test of its own: ctl finds a control only when find has found the dialog.
  dialogrun::Dialog* x = find(d);
  if (dialogrun::Ctl* c = ctl(d, id)) dialogrun::setText(*x, *c, text);
}
std::string getDlgItemText(Hdlg d, int id) {
  dialogrun::Ctl* c = ctl(d, id);
  return c ? c->text : std::string();
}
// Applies from the next setText on; text already there is not cut. Zero or less removes the limit.
void editLimitText(Hdlg d, int id, int bytes) {
  if (dialogrun::Ctl* c = ctl(d, id)) c->limit = bytes > 0 ? bytes : 0;
}
void listReset(Hdlg d, int id) {
  if (dialogrun::Ctl* c = ctl(d, id)) c->entries.clear(), c->selection = -1, c->top = 0;
  if (dialogrun::Dialog* x = find(d)) x->dirty = true;
}
void listAddString(Hdlg d, int id, const std::string& text) {
  if (dialogrun::Ctl* c = ctl(d, id)) c->entries.push_back(text);
  if (dialogrun::Dialog* x = find(d)) x->dirty = true;
}
int listCount(Hdlg d, int id) {
  dialogrun::Ctl* c = ctl(d, id);
  return c ? int(c->entries.size()) : 0;
}
std::string listGetText(Hdlg d, int id, int line) {
  dialogrun::Ctl* c = ctl(d, id);
  return c && line >= 0 && line < int(c->entries.size()) ? c->entries[size_t(line)] : std::string();
}
int listGetCurSel(Hdlg d, int id) {
  dialogrun::Ctl* c = ctl(d, id);
  return c ? c->selection : -1;
}
// The request is noted even when the dialog has no window, so a scripted run can still show that
// it was made.
void dialogToForeground(Hdlg d) {
  if (dialogrun::Dialog* x = find(d)) {
    gShown[x->record].foreground = true;
    if (x->window) backendOps().raiseDialogWindow(*x);
  }
}

bool isDlgItemEnabled(Hdlg d, int id) {
  dialogrun::Ctl* c = ctl(d, id);
  return c && c->enabled;
}
// Accepts leading spaces, a minus when signed, and then digits up to the very end: " 12" gives 12,
// while "12 ", "+5" and an empty text fail with 0. Since 0 is also a valid value, only ok tells
// the two apart.
uint32_t getDlgItemInt(Hdlg d, int id, bool* ok, bool isSigned) {
  std::string t = getDlgItemText(d, id);
  size_t i = 0;
  while (i < t.size() && t[i] == ' ') i++;
  bool negative = isSigned && i < t.size() && t[i] == '-';
  if (negative) i++;
  size_t first = i;
  uint64_t n = 0;
  // Stops as soon as the value passes 32 bits, so the 64-bit sum cannot overflow however long the
  // text is; the range test below then refuses it.
  for (; i < t.size() && t[i] >= '0' && t[i] <= '9' && n <= 0xFFFFFFFFull; i++) n = n * 10 + uint64_t(t[i] - '0');
  bool good = i > first && i == t.size() && n <= (isSigned ? (negative ? 0x80000000ull : 0x7FFFFFFFull) : 0xFFFFFFFFull);
  if (ok) *ok = good;
  if (!good) return 0;
  // Negated as unsigned, which is defined even for 0x80000000: "-5" returns 0xFFFFFFFB and
  // "-2147483648" returns 0x80000000.
  return negative ? 0u - uint32_t(n) : uint32_t(n);
}

// The same bits read differently by sign: 0xFFFFFFFF becomes "-1" or "4294967295". The text goes
// through setDlgItemText, so the limit and EN_CHANGE apply.
void setDlgItemInt(Hdlg d, int id, uint32_t value, bool isSigned) {
  setDlgItemText(d, id, isSigned ? std::to_string(int32_t(value)) : std::to_string(value));
}

// The range is used at the next click; a number already in the buddy is not pulled into it.
void upDownSetRange(Hdlg d, int id, int low, int high) {
  if (dialogrun::Ctl* c = ctl(d, id)) c->low = low, c->high = high;
}
// Takes pixels, not dialog units; convert template measures with dialogUnitsX and dialogUnitsY
// first.
void moveDlgItem(Hdlg d, int id, int x, int y, int width, int height) {
  if (dialogrun::Ctl* c = ctl(d, id)) c->x = x, c->y = y, c->width = width, c->height = height;
}
// At least one pixel each way, so the canvas is never empty. Paint allocates it anew at the new
// size.
void setDialogClientSize(Hdlg d, int width, int height) {
  if (dialogrun::Dialog* x = find(d)) {
    x->clientWidth = width > 0 ? width : 1;
    x->clientHeight = height > 0 ? height : 1;
    x->dirty = true;
  }
}
void showDialog(Hdlg d, bool shown) {
  if (dialogrun::Dialog* x = find(d)) {
    // Hidden dialogs are not painted, so one that appears needs a fresh picture; showing a visible
    // one again does not.
    if (shown && !x->visible) x->dirty = true;
    x->visible = shown;
    if (x->window) backendOps().showDialogWindow(*x);
  }
}
bool isDialogVisible(Hdlg d) {
  dialogrun::Dialog* x = find(d);
  return x && x->visible;
}
void invalidateDialog(Hdlg d) {
  if (dialogrun::Dialog* x = find(d)) x->dirty = true;
}

// Works only while paint is sending WM_PAINT, and refuses a bitmap whose buffer is too short for
// its size. Pixels outside the client area are dropped one by one: with x0 = -2 and a width of 4,
// columns 2 and 3 land in canvas columns 0 and 1.
void dialogDrawBitmap(Hdlg d, const DlgBitmap& b, int x0, int y0) {
  dialogrun::Dialog* x = find(d);
  if (!x || !x->painting || b.rgb.size() < size_t(b.width) * size_t(b.height) * 3) return;
  for (int y = 0; y < b.height; y++) {
    int ty = y0 + y;
    if (ty < 0 || ty >= x->clientHeight) continue;
    for (int i = 0; i < b.width; i++) {
      int tx = x0 + i;
      if (tx < 0 || tx >= x->clientWidth) continue;
      const uint8_t* s = &b.rgb[(size_t(y) * size_t(b.width) + size_t(i)) * 3];
      uint8_t* p = &x->canvas[(size_t(ty) * size_t(x->clientWidth) + size_t(tx)) * 3];
      p[0] = s[0], p[1] = s[1], p[2] = s[2];
    }
  }
}

const DlgControlState* DlgSnapshot::control(int id) const {
  for (const DlgControlState& c : controls)
    if (c.id == id) return &c;
  return nullptr;
}

namespace {
// Reads a line of the form dialog id, action, arguments. On failure the Answer may be half filled,
// so callers must drop it.
bool parseAnswer(const std::string& answer, Answer& a) {
  std::vector<std::string> w = splitCp932(answer, " \t");
  // Empty pieces are dropped, so several blanks between words count as one.
  std::vector<std::string> words;
  for (const std::string& s : w)
    if (!s.empty()) words.push_back(s);
  auto number = [](const std::string& s, int* out) {
    char* end = nullptr;
    long v = std::strtol(s.c_str(), &end, 10);
    // Trailing characters make a word no number: "12x" is refused.
    if (s.empty() || *end) return false;
    *out = int(v);
    return true;
  };
  if (words.size() < 2 || !number(words[0], &a.dialog)) return false;
  a.action = asciiLower(words[1]);
  if (a.action == "set") {
    // The text is the rest of the line after the control's id, blanks and all.
    if (words.size() < 3 || !number(words[2], &a.a)) return false;
    // The id is searched after the action, so that in "7 set 7 x" the dialog's 7 is not taken for
    // the control's. One blank is skipped and the rest is kept: "5 set 7  a b" sets " a b", and "5
    // set 7" sets an empty text.
    size_t at = answer.find(words[2], answer.find(words[1]) + words[1].size()) + words[2].size();
    if (at < answer.size()) at++;
    a.value = utf8ToCp932(answer.substr(at));
    a.text = "set " + words[2] + " " + answer.substr(at);
    return true;
  }
  bool ok = false;
  if (a.action == "click") {
    ok = words.size() == 3 && number(words[2], &a.a);
  } else if (a.action == "select") {
    ok = words.size() == 4 && number(words[2], &a.a) && number(words[3], &a.b);
  } else if (a.action == "key" && words.size() == 3) {
    std::string k = asciiLower(words[2]);
    a.a = k == "enter" ? 1 : k == "esc" ? 2 : 0;
    ok = a.a != 0;
  } else if (a.action == "close") {
    ok = words.size() == 2;
  } else if (a.action == "check") {
    ok = words.size() == 4 && number(words[2], &a.a) && number(words[3], &a.b) && (a.b == 0 || a.b == 1);
  } else if (a.action == "dblclick") {
    ok = words.size() == 4 && number(words[2], &a.a) && number(words[3], &a.b);
  }
  if (!ok) return false;
  // The recorded form leaves out the dialog id and evens out blanks and case: "5  CLICK 7" becomes
  // "click 7".
  for (size_t i = 1; i < words.size(); i++) a.text += (i > 1 ? " " : "") + words[i];
  a.text = asciiLower(a.text);
  return true;
}
}  // namespace

// Checks the wording only; whether the dialog or control exists shows when the answer is applied.
bool validDialogAnswer(const std::string& answer) {
  Answer a;
  return parseAnswer(answer, a);
}

bool addDialogAnswer(const std::string& answer) {
  Answer a;
  if (!parseAnswer(answer, a)) return false;
  gAnswers.push_back(a);
  return true;
}
void dropDialogAnswers() { gAnswers.clear(); }
const std::vector<ShownDialog>& dialogsShown() { return gShown; }
// Call it only while no dialog is open: a running one reaches its entry by index.
void clearDialogsShown() { gShown.clear(); }
void setDialogTranscript(bool on) { gLog = on; }

}  // namespace plat
