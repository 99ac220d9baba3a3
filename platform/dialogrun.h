#pragma once
// Inside the dialog module: a running dialog as both backends see it.
#include <string>
#include <vector>

#include "platform/dialog.h"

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

}  // namespace plat::dialogrun
