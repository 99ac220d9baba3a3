#pragma once
// Modal dialogs made from a template (caption, size in dialog units, font; controls
// with id, kind, text, rectangle, group start and flags) and run with a dialog
// procedure that gets WM_INITDIALOG, WM_COMMAND (id in the low word, notification in
// the high word) and WM_PAINT. Enter gives the default button's command, Esc and
// closing give command 2 (IDCANCEL).
//
// Headless, answers come in order from --dialog "ID ACTION" (platform/program.h) or
// from the queue a test fills: "111 click 1011", "112 select 1001 1", "112 key enter",
// "112 key esc", "112 close", "102 set 1010 C:\GAMES" (the rest of the line, UTF-8,
// stored as code page 932), "102 check 1011 0", "102 dblclick 1016 3" (a list line).
// An answer for another dialog stays queued; a dialog with no answer of its own takes
// Enter once and then command 2, so no run hangs. Every dialog shown is recorded with
// its controls' states after every answer and the picture painted, and in a program
// run logged on standard error (each control's text and state, a list's lines). On the real backend a dialog is an
// SDL window of its own drawing its controls in the face the template names; queued
// answers for it are taken there too, one each time it has been drawn.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/window.h"

namespace plat {

enum : uint32_t { WM_INITDIALOG = 0x0110, WM_COMMAND = 0x0111 };
// Notifications in WM_COMMAND's high word.
enum : uint32_t { BN_CLICKED = 0, CBN_SELCHANGE = 1, LBN_DBLCLK = 2, EN_CHANGE = 0x300 };

// UpDown: arrows that step the integer of the control just before it (its buddy)
// within the range upDownSetRange gives; a click ("ID click N") steps up.
enum class DlgKind { Button, DefButton, GroupBox, Picture, ComboBox, Radio, CheckBox, Static, Edit, ListBox, UpDown };
// Control flags: an edit of several lines.
enum : uint32_t { ES_MULTILINE = 0x0004 };

struct DlgControl {
  int id;
  DlgKind kind;
  std::string text;  // code page 932
  int x, y, width, height;  // dialog units
  bool group = false;       // starts a group of radio buttons
  uint32_t flags = 0;
};

struct DlgTemplate {
  int id;  // the resource number
  std::string caption;
  int width, height;  // dialog units
  std::string font;   // face, code page 932
  int fontSize;       // points
  std::vector<DlgControl> controls;
  // Headless without an answer of its own the dialog takes Esc rather than Enter
  // (a chooser whose unattended answer is Cancel).
  bool cancelUnanswered = false;
};

// A dialog handle: 0 is none; handles are never reused within a run.
enum class Hdlg : uint32_t { None = 0 };
using DlgProc = intptr_t (*)(Hdlg dialog, uint32_t message, WParam wParam, LParam lParam);

// Runs the dialog modally: WM_INITDIALOG, then answers (or the user) until
// endDialog; returns endDialog's result. The owner is kept for the record.
intptr_t dialogBox(const DlgTemplate& t, Hwnd owner, DlgProc proc);
void endDialog(Hdlg d, intptr_t result);
int dialogId(Hdlg d);

// Dialog units to pixels by the template's font (a unit is a quarter of the average
// character width across, an eighth of its height down).
int dialogUnitsX(Hdlg d, int units);
int dialogUnitsY(Hdlg d, int units);

// Controls. Unknown ids are ignored (reads give 0).
void checkRadioButton(Hdlg d, int first, int last, int check);
void checkDlgButton(Hdlg d, int id, bool on);
bool isDlgButtonChecked(Hdlg d, int id);
void comboAddString(Hdlg d, int id, const std::string& text);
void comboSetCurSel(Hdlg d, int id, int index);  // -1: none
int comboGetCurSel(Hdlg d, int id);
void enableDlgItem(Hdlg d, int id, bool on);
// A control's text (code page 932): statics, edits, buttons. Setting an edit's text
// sends EN_CHANGE, as on Windows.
void setDlgItemText(Hdlg d, int id, const std::string& text);
std::string getDlgItemText(Hdlg d, int id);
// GetDlgItemInt and SetDlgItemInt: the text's number (blanks first; unsigned: digits
// only) and whether it was one (0 when not); the number written in decimal.
uint32_t getDlgItemInt(Hdlg d, int id, bool* ok, bool isSigned);
void setDlgItemInt(Hdlg d, int id, uint32_t value, bool isSigned);
// The longest text an edit takes, in bytes (typed or set text is cut there; 0: no limit).
void editLimitText(Hdlg d, int id, int bytes);
// List boxes: lines in the order added; the double-click notification (LBN_DBLCLK)
// comes with the clicked line selected.
void listReset(Hdlg d, int id);
void listAddString(Hdlg d, int id, const std::string& text);
int listCount(Hdlg d, int id);
std::string listGetText(Hdlg d, int id, int line);
int listGetCurSel(Hdlg d, int id);
// Brings the dialog's window to the foreground (recorded headless).
void dialogToForeground(Hdlg d);
bool isDlgItemEnabled(Hdlg d, int id);
// An up-down control's range; its buddy shows the integer, kept within it.
void upDownSetRange(Hdlg d, int id, int low, int high);
// Places a control in pixels of the client area.
void moveDlgItem(Hdlg d, int id, int x, int y, int width, int height);
// The client area's size in pixels, the position kept.
void setDialogClientSize(Hdlg d, int width, int height);
void showDialog(Hdlg d, bool shown);
bool isDialogVisible(Hdlg d);
// Asks for a WM_PAINT.
void invalidateDialog(Hdlg d);

// A picture to paint: 24-bit pixels, top row first.
struct DlgBitmap {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;
};
// Inside WM_PAINT: copies the bitmap at x, y of the client area (clipped).
void dialogDrawBitmap(Hdlg d, const DlgBitmap& b, int x, int y);

// What a recorded dialog shows of one control.
struct DlgControlState {
  int id;
  std::string text;
  bool checked, enabled;
  int selection;
  std::vector<std::string> entries;
  int x, y, width, height;  // pixels
};
struct DlgSnapshot {
  std::string answer;  // "init" or the answer just taken
  bool visible;
  int clientWidth, clientHeight;
  std::vector<DlgControlState> controls;
  const DlgControlState* control(int id) const;
};
struct ShownDialog {
  int id;
  std::string caption;
  std::vector<DlgSnapshot> snapshots;
  DlgBitmap picture;  // the client area after the last paint (empty: never painted)
  intptr_t result;
  bool onScreen;  // drawn in a window of the real backend
  Hwnd owner;
  bool foreground;  // the dialog brought itself to the foreground
};

// The answers the dialogs take in turn, as a scripted run or a test gives them
// ("112 select 1001 1"): adding one (false when it is malformed), whether a text is
// such an answer (nothing added), and dropping those not taken.
bool addDialogAnswer(const std::string& answer);
bool validDialogAnswer(const std::string& answer);
void dropDialogAnswers();
// The dialogs shown so far, and their clearing.
const std::vector<ShownDialog>& dialogsShown();
void clearDialogsShown();
// Every dialog and answer logged on standard error (a program run).
void setDialogTranscript(bool on);

}  // namespace plat

// A running dialog as both backends' loops see it (the table's runDialog): its
// controls' state, and the calls that answer it as a user or a queued answer would.
// The programs use only the calls above.
namespace plat::dialogrun {

constexpr int IDCANCEL_COMMAND = 2;

struct Ctl {
  DlgControl t;
  std::string text;  // what it shows now (the template's text to begin with)
  int limit = 0;     // an edit's longest text in bytes (0: none)
  int top = 0;       // a list box's first line shown
  bool checked = false, enabled = true;
  int selection = -1;
  int low = 0, high = 100;  // an up-down's range
  std::vector<std::string> entries;
  int x = 0, y = 0, width = 0, height = 0;  // pixels
  // The real backend's editing and list state: an edit's caret and the other end of
  // its selection (byte offsets), its first line or pixel shown; a combo box's list.
  size_t caret = 0, anchor = 0;
  int scroll = 0;
  bool dropped = false;
  int hot = -1, listTop = 0;
};

struct Dialog {
  DlgTemplate t;
  DlgProc proc = nullptr;
  Hdlg handle = Hdlg::None;
  std::vector<Ctl> controls;
  int clientWidth = 0, clientHeight = 0;
  bool visible = true, dirty = true, painting = false, ended = false;
  intptr_t result = 0;
  size_t record = 0;
  std::vector<uint8_t> canvas;  // the client area, 24-bit
  void* window = nullptr;       // the real backend's window while it runs
};

void command(Dialog& x, int id, uint32_t notification);
int defaultButton(const Dialog& x);
void click(Dialog& x, Ctl& c);
void select(Dialog& x, Ctl& c, int index);
// An edit's new text (cut at its limit) and EN_CHANGE.
void setText(Dialog& x, Ctl& c, const std::string& text);
// A list line double-clicked: selected, then LBN_DBLCLK.
void doubleClick(Dialog& x, Ctl& c, int line);
// The procedure's WM_PAINT onto a fresh canvas, kept as the dialog's picture.
void paint(Dialog& x);
// Takes the queued answer when it names this dialog (recorded); false when none does.
bool answerFromQueue(Dialog& x);
// The real backend drew the dialog: what it shows becomes the recorded picture.
void shown(Dialog& x, bool onScreen);
// The real backend shows or hides the dialog's window at once (a nested dialog
// hides its parent while the parent's loop waits).
void showReal(Dialog& x);
void raiseReal(Dialog& x);
// The real backend's loop: a window of its own until the dialog ends.
void runReal(Dialog& x);
// Draws the controls over the canvas as the real backend's window shows them, the
// focus on the control given (a picture of them for a test); only the real backend
// has it.
void drawRealControls(Dialog& x, const Ctl* focus);
// The headless backend's loop: the queued answers, then Enter and Esc.
void runScripted(Dialog& x);

}  // namespace plat::dialogrun
