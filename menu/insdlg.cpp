/*
 * Builds the installer's modal dialogs from templates in code and runs each with its own
 * procedure. The input and output travel through file-level pointers: run() sets gRequest for the
 * dialogs about one title, and INSbatchDialog sets the gBatch variables. Four of the dialogs share
 * a folder chooser, whose state is gChooser and whose commands are offered to chooserCommand
 * first. Results are written back only when the user confirms with a button; the return value
 * tells which way the dialog ended, with 0 for Cancel.
 */
#include "menu/insdlg.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/inp.h"
#include "menu/insprog.h"
#include "menu/instree.h"
#include "menu/mnustate.h"
#include "platform/dialog.h"
#include "platform/files.h"
#include "platform/msgbox.h"
#include "platform/text.h"
#include "services/drive.h"
#include "services/wav.h"

using namespace plat;

const char* const kDlgInstallerCaption = "Gramport Installer";

namespace {

// The five utility buttons and the batch boxes are addressed by adding an index to the first id,
// so each run of ids must stay consecutive.
enum : int {
  ID_TEXT = 1013,
  ID_BASE = 1010,
  ID_OPTION = 1011,  // a check box, or dialog 106's current save folder
  ID_PREVIEW = 1012,
  ID_LIST = 1016,
  ID_FREE = 1022,
  ID_NEEDED = 1023,
  ID_CLEAR = 1017,
  ID_DELETE = 1018,
  ID_BACKUP = 1019,
  ID_RESTORE = 1020,
  ID_MOVE = 1021,
  ID_BATCH_FIRST = 1024,
  ID_BATCH_LAST = 1034,
};
// 1034 - 1024 + 1 = 11 boxes; batch requests beyond the eleventh are not shown and not acted on.
constexpr int kBatchBoxes = ID_BATCH_LAST - ID_BATCH_FIRST + 1;

const char kNoDisk[] = "ディスクがセットされていません。";
const char kTooSmall[] = "このドライブは、インストールに必要な容量が足りません。";
const char kNoSpace[] = "このドライブは、容量が足りません。";
const char kInUse[] = "指定されたフォルダは、ゲームで使われています。違うフォルダを指定してください。";
// %d takes an int, so these go through INSkbyteText, which clamps the 64-bit figure first.
const char kFreeText[] = "空き容量  %10d kbyte";
const char kNeededText[] = "必要容量  %10d kbyte";

// The folder chooser of the running dialog (one runs at a time).
struct Chooser {
  std::string base;
  char drive = 0;  // whose figures are shown
  int diskOk = 0;
  // In the batch dialog freeKB includes the space that titles about to be uninstalled give back.
  uint64_t freeKB = 0, neededKB = 0;
  uint32_t cluster = 0;
  bool savePreview = false;  // the preview goes down to the save folder
};
Chooser gChooser;
// Null for the dialogs that have no single request, which is why the chooser's functions test it
// before use.
SetupRequest* gRequest = nullptr;
SetupRequest* gBatch = nullptr;
int gBatchCount = 0;

void info(const char* caption, const char* text) {
  messageBox(caption, text, MB_OK | MB_ICONASTERISK | MB_SYSTEMMODAL);
}

// OK buttons play the click, Cancel buttons the second sound, before the dialog ends.
void finish(Hdlg d, intptr_t result, bool ok) {
  WAVplay(0, ok ? 0 : 1);
  endDialog(d, result);
}

Hwnd owner() { return INSprogressBusy() ? INSprogressWindow() : MNUstate().window; }

// The format is the text control's own template text, so that text must hold one %s and no other
// conversion. A null argument is shown as an empty string.
std::string format1(const char* fmt, const char* a) {
  char text[1024];
  std::snprintf(text, sizeof text, fmt, a ? a : "");
  return text;
}

// The target must have room for 260 bytes; this matches the edit control's limit of 259 plus the
// terminator.
void copyBase(char* out, const std::string& base) {
  std::snprintf(out, 260, "%s", base.c_str());
}

std::string driveLine(char letter) {
  // The letter must be an upper-case A to Z, as it is the index into the table.
  int kind = sysDriveKind[letter - 'A'];
  std::string head = std::string("<") + letter + ":";
  if (kind == DRIVE_KIND_HARD) return head + " Hard disk>";
  if (kind == DRIVE_KIND_REMOVABLE || kind == DRIVE_KIND_NOMEDIA) return head + " Removable disk>";
  // Other kinds of drive give an empty line, which the caller leaves out of the list.
  // INSchooserPick relies on the form built here: "<", the letter, ":".
  return {};
}

// The base's folder names after its drive root.
std::vector<std::string> levels(const std::string& base) {
  std::vector<std::string> out;
  if (base.size() < 3) return out;
  for (const std::string& s : splitCp932(base.substr(3), "\\"))
    if (!s.empty()) out.push_back(s);
  return out;
}

bool hasDrive(const std::string& base) {
  // The cast matters: CP932 lead bytes are negative as plain char, and isalpha is undefined for
  // those.
  return base.size() >= 2 && std::isalpha((unsigned char)base[0]) && base[1] == ':';
}

// --- the chooser's controls ---

void showPreview(Hdlg d) {
  // The preview is more than display: saveUtilityProc compares its text with the current save
  // folder. With no request, as in the batch dialog, it stops at the product folder.
  const SetupRequest* r = gRequest;
  std::string p = INSproductFolder(gChooser.base.c_str());
  if (r && r->installFolder) p += std::string("\\") + r->installFolder;
  if (r && gChooser.savePreview && r->saveFolder) p += std::string("\\") + r->saveFolder;
  setDlgItemText(d, ID_PREVIEW, p);
}

void showFigures(Hdlg d) {
  int id = dialogId(d);
  // Remembers whose figures are shown, so that typing in the path does not work them out again for
  // the same drive.
  gChooser.drive = char(std::toupper((unsigned char)(gChooser.base.empty() ? 0 : gChooser.base[0])));
  gChooser.freeKB = INSfreeKB(gChooser.base.c_str(), &gChooser.diskOk, &gChooser.cluster);
  uint64_t shownFree = gChooser.freeKB;
  if (id == 102 && gRequest) {
    // The size depends on the target's cluster size, so it has to be worked out anew for each
    // drive.
    gChooser.neededKB = SYSfolderSize(gRequest->path, gChooser.cluster) / 1024;
  } else if (id == 107) {
    // Needed: the checked titles still to install; free grows by the installed
    // titles left unchecked on this drive, which go first.
    uint64_t needed = 0, freed = 0;
    // For example, with 5000 KB free, 8000 KB needed and 4000 KB given back by an unchecked title
    // on this drive, 9000 KB is shown as free and the check passes. A title on another drive gives
    // nothing back here.
    for (int i = 0; i < gBatchCount && i < kBatchBoxes; i++) {
      const SetupRequest& r = gBatch[i];
      bool checked = isDlgButtonChecked(d, ID_BATCH_FIRST + i);
      if (checked && !r.installed) needed += SYSfolderSize(r.path, gChooser.cluster);
      if (!checked && r.installed && std::toupper((unsigned char)r.instPath[0]) == gChooser.drive)
        freed += SYSfolderSize(r.instPath, gChooser.cluster);
    }
    gChooser.neededKB = needed / 1024;
    shownFree += freed / 1024;
  }
  // Stored as shown, so that diskChecks decides on the same figure the user sees.
  gChooser.freeKB = shownFree;
  setDlgItemText(d, ID_FREE, INSkbyteText(kFreeText, gChooser.freeKB));
  if (id == 102 || id == 107) setDlgItemText(d, ID_NEEDED, INSkbyteText(kNeededText, gChooser.neededKB));
}

void showList(Hdlg d) {
  listReset(d, ID_LIST);
  for (const std::string& line : INSchooserLines(gChooser.base.c_str())) listAddString(d, ID_LIST, line);
}

void setBase(Hdlg d, const std::string& base) {
  // Set before the controls, as the list and the preview are both built from it.
  gChooser.base = base;
  showList(d);
  setDlgItemText(d, ID_BASE, base);  // EN_CHANGE: the preview
  showPreview(d);
}

void openChooser(Hdlg d, const char* base, bool savePreview) {
  // The state is global, so what the last dialog left must go first; savePreview is set after that
  // for the same reason.
  gChooser = Chooser{};
  gChooser.savePreview = savePreview;
  // Leaves room for the terminator in the 260-byte buffers that copyBase fills.
  editLimitText(d, ID_BASE, 259);
  setBase(d, base);
  showFigures(d);
}

// The chooser's own notifications; true when the command was one of them.
bool chooserCommand(Hdlg d, int id, uint32_t code) {
  if (id == ID_LIST && code == LBN_DBLCLK) {
    std::string line = listGetText(d, ID_LIST, listGetCurSel(d, ID_LIST));
    // No line selected: the double click is used up without changing anything.
    if (line.empty()) return true;
    setBase(d, INSchooserPick(gChooser.base, line));
    // A folder line stays on the same drive, so the figures still hold; only a drive line needs
    // them again.
    if (line[0] == '<') showFigures(d);
    return true;
  }
  if (id == ID_BASE && code == EN_CHANGE) {
    // Typing updates the preview but not the list, which is rebuilt only when a line is picked.
    gChooser.base = getDlgItemText(d, ID_BASE);
    showPreview(d);
    // Without the drive comparison, every keystroke would measure the title's folder again. A
    // half-typed path without a drive is left alone.
    if (hasDrive(gChooser.base) && std::toupper((unsigned char)gChooser.base[0]) != gChooser.drive) showFigures(d);
    return true;
  }
  return false;
}

// The checks before a folder is taken: a disk, and space (all of needed, or any).
bool diskChecks(const char* caption, bool needAll) {
  if (!gChooser.diskOk) {
    info(caption, kNoDisk);
    return false;
  }
  // With needAll an exact fit passes. Otherwise 1 KB free is enough, because the save dialogs work
  // out no needed figure.
  if (needAll ? gChooser.freeKB < gChooser.neededKB : gChooser.freeKB == 0) {
    info(caption, needAll ? kTooSmall : kNoSpace);
    return false;
  }
  return true;
}

void begin(Hdlg d) { dialogToForeground(d); }

// --- the dialogs ---

intptr_t installProc(Hdlg d, uint32_t message, WParam wParam, LParam) {
  if (message == WM_INITDIALOG) {
    begin(d);
    // The template's text carries the %s; it is read back from the control, filled with the title
    // and set again.
    setDlgItemText(d, ID_TEXT, format1(getDlgItemText(d, ID_TEXT).c_str(), gRequest->title));
    enableDlgItem(d, ID_OPTION, gRequest->optionEnabled != 0);
    checkDlgButton(d, ID_OPTION, gRequest->option != 0);
    openChooser(d, gRequest->base, false);
    return 1;
  }
  if (message != WM_COMMAND) return 0;
  int id = int(wParam & 0xFFFF);
  uint32_t code = uint32_t(wParam >> 16);
  // The chooser sees each command first; the code below gets only what it did not take.
  if (chooserCommand(d, id, code)) return 1;
  if (id == 1) {
    // A failed check has already shown its box; returning without ending the dialog lets the user
    // choose another folder.
    if (!diskChecks(kDlgInstallerCaption, true)) return 1;
    // The request is written only here, so after Cancel it still holds the caller's values.
    gRequest->option = isDlgButtonChecked(d, ID_OPTION);
    copyBase(gRequest->base, gChooser.base);
    finish(d, 1, true);
  } else if (id == 2) {
    finish(d, 0, false);
  }
  return 1;
}

intptr_t uninstallProc(Hdlg d, uint32_t message, WParam wParam, LParam) {
  if (message == WM_INITDIALOG) {
    begin(d);
    setDlgItemText(d, ID_TEXT, format1(getDlgItemText(d, ID_TEXT).c_str(), gRequest->title));
    // The caller decides whether the save folder's check box can be changed at all; its state
    // comes in and goes out through option.
    enableDlgItem(d, ID_OPTION, gRequest->optionEnabled != 0);
    checkDlgButton(d, ID_OPTION, gRequest->option != 0);
    return 1;
  }
  if (message != WM_COMMAND) return 0;
  int id = int(wParam & 0xFFFF);
  if (id == 1) {
    gRequest->option = isDlgButtonChecked(d, ID_OPTION);
    finish(d, 1, true);
  } else if (id == 2) {
    finish(d, 0, false);
  }
  return 1;
}

intptr_t saveFolderProc(Hdlg d, uint32_t message, WParam wParam, LParam) {
  if (message == WM_INITDIALOG) {
    begin(d);
    setDlgItemText(d, ID_TEXT, format1(getDlgItemText(d, ID_TEXT).c_str(), gRequest->title));
    // The preview goes down to the save folder here, since that is the folder to be made.
    openChooser(d, gRequest->base, true);
    return 1;
  }
  if (message != WM_COMMAND) return 0;
  int id = int(wParam & 0xFFFF);
  if (chooserCommand(d, id, uint32_t(wParam >> 16))) return 1;
  if (id == 1) {
    if (!diskChecks("Gramport Save Folder Make", false)) return 1;
    copyBase(gRequest->base, gChooser.base);
    finish(d, 1, true);
  } else if (id == 2) {
    finish(d, 0, false);
  }
  return 1;
}

intptr_t saveUtilityProc(Hdlg d, uint32_t message, WParam wParam, LParam) {
  if (message == WM_INITDIALOG) {
    begin(d);
    setDlgItemText(d, ID_TEXT, gRequest->title ? gRequest->title : "");
    // Shows the current save folder; in this dialog the id belongs to a static text, not a check
    // box.
    setDlgItemText(d, ID_OPTION, gRequest->path);
    openChooser(d, gRequest->base, true);
    return 1;
  }
  if (message != WM_COMMAND) return 0;
  int id = int(wParam & 0xFFFF);
  if (chooserCommand(d, id, uint32_t(wParam >> 16))) return 1;
  switch (id) {
    case ID_CLEAR:
    // These two act on the current save folder, so neither the chosen base nor its disk matters.
    // The button's id is the dialog's result.
    case ID_DELETE: finish(d, id, true); break;
    case ID_BACKUP:
    case ID_RESTORE:
    case ID_MOVE: {
      const char* caption = "Gramport Save Folder Utility";
      if (!diskChecks(caption, false)) break;
      // The preview is where the save folder would lie under the chosen base. When it equals the
      // current one, apart from case, source and target would be the same folder, so the dialog
      // stays open after the message.
      if (equalNoCase(getDlgItemText(d, ID_PREVIEW), gRequest->path)) {
        info(caption, kInUse);
        break;
      }
      copyBase(gRequest->base, gChooser.base);
      finish(d, id, true);
      break;
    }
    // Both buttons end with 0 and differ only in the sound, because the work is started by the
    // five buttons above.
    case 1: finish(d, 0, true); break;
    case 2: finish(d, 0, false); break;
    default: break;
  }
  return 1;
}

// The caller's buffer of at least 260 bytes: the starting base on the way in, the chosen one after
// OK.
char* gBatchBase = nullptr;

intptr_t batchProc(Hdlg d, uint32_t message, WParam wParam, LParam) {
  if (message == WM_INITDIALOG) {
    begin(d);
    for (int i = 0; i < kBatchBoxes; i++) {
      int box = ID_BATCH_FIRST + i;
      if (i < gBatchCount) {
        const SetupRequest& r = gBatch[i];
        setDlgItemText(d, box, format1(r.installed ? "済 %s" : "未 %s", r.title));
        // A box starts out checked when its title is installed, so an untouched dialog asks for no
        // change.
        checkDlgButton(d, box, r.installed != 0);
      } else {
        // Boxes without a title are emptied, cleared and disabled, so they cannot add to the
        // figures.
        setDlgItemText(d, box, "");
        enableDlgItem(d, box, false);
        checkDlgButton(d, box, false);
      }
    }
    // Comes after the boxes are set, because showFigures reads their checks.
    openChooser(d, gBatchBase, false);
    return 1;
  }
  if (message != WM_COMMAND) return 0;
  int id = int(wParam & 0xFFFF);
  if (chooserCommand(d, id, uint32_t(wParam >> 16))) return 1;
  if (id >= ID_BATCH_FIRST && id <= ID_BATCH_LAST) {
    // Each check or uncheck changes what is needed or given back, so the figures are worked out
    // again.
    showFigures(d);
  } else if (id == 1) {
    if (!diskChecks(kDlgInstallerCaption, true)) return 1;
    bool any = false;
    for (int i = 0; i < gBatchCount && i < kBatchBoxes; i++) {
      // The action is a difference, not a direction: checked but not installed means install,
      // installed but unchecked means uninstall, and the other two combinations need nothing.
      gBatch[i].action = isDlgButtonChecked(d, ID_BATCH_FIRST + i) != (gBatch[i].installed != 0);
      any = any || gBatch[i].action;
    }
    // Nothing changed ends as Cancel does.
    if (!any) {
      finish(d, 0, false);
      return 1;
    }
    copyBase(gBatchBase, gChooser.base);
    finish(d, 1, true);
  } else if (id == 2) {
    finish(d, 0, false);
  }
  return 1;
}

// Both arrays are indexed in a fixed order, the boxes as ddMode, diMouse, diKeyboard, diJoypad and
// the edits as xLow, xHi, yLow, yHi. The template, the filling and the reading all rely on it.
const int kInputBoxes[4] = {1000, 1001, 1002, 1003};
const int kInputEdits[4] = {1004, 1005, 1006, 1007};

intptr_t inputProc(Hdlg d, uint32_t message, WParam wParam, LParam) {
  // Works on the live settings; there is no request to copy back.
  InpSettings& s = inpSettings;
  if (message == WM_INITDIALOG) {
    begin(d);
    checkDlgButton(d, 1000, s.ddMode != 0);
    checkDlgButton(d, 1001, s.diMouse != 0);
    checkDlgButton(d, 1002, s.diKeyboard != 0);
    checkDlgButton(d, 1003, s.diJoypad != 0);
    const uint32_t values[4] = {s.xLow, s.xHi, s.yLow, s.yHi};
    for (int i = 0; i < 4; i++) {
      editLimitText(d, kInputEdits[i], 20);
      setDlgItemText(d, kInputEdits[i], std::to_string(values[i]));
    }
    return 1;
  }
  if (message != WM_COMMAND) return 0;
  int id = int(wParam & 0xFFFF);
  if (id == 1) {
    // Text that is no number reads 0; out of range stays open without a word.
    long long v[4];
    // The edits take up to 20 characters, which can exceed a long long. strtoll then gives the
    // largest or smallest value, and the range check below refuses it.
    for (int i = 0; i < 4; i++) v[i] = std::strtoll(getDlgItemText(d, kInputEdits[i]).c_str(), nullptr, 10);
    for (long long x : v)
      if (x < 0 || x > 65535) return 1;
    // Low and high may be equal. All checks come before the first assignment, so refused input
    // leaves the settings untouched.
    if (v[1] < v[0] || v[3] < v[2]) return 1;
    s.xLow = uint32_t(v[0]), s.xHi = uint32_t(v[1]), s.yLow = uint32_t(v[2]), s.yHi = uint32_t(v[3]);
    s.ddMode = isDlgButtonChecked(d, kInputBoxes[0]);
    s.diMouse = isDlgButtonChecked(d, kInputBoxes[1]);
    s.diKeyboard = isDlgButtonChecked(d, kInputBoxes[2]);
    s.diJoypad = isDlgButtonChecked(d, kInputBoxes[3]);
    finish(d, 1, true);
  } else if (id == 2) {
    finish(d, 0, false);
  }
  return 1;
}

// A plain confirmation: the wording comes from the template, the answer is 1 or 0.
intptr_t machineProc(Hdlg d, uint32_t message, WParam wParam, LParam) {
  if (message == WM_INITDIALOG) {
    begin(d);
    return 1;
  }
  if (message != WM_COMMAND) return 0;
  int id = int(wParam & 0xFFFF);
  if (id == 1) finish(d, 1, true);
  if (id == 2) finish(d, 0, false);
  return 1;
}

// --- the templates (our layout; ids, captions and texts as the program's own) ---

const char kFace[] = "ＭＳ Ｐゴシック";

// The ids 1 and 2 are what the dialog procedures test for OK and Cancel.
DlgControl ok(const char* text, int x, int y) { return {1, DlgKind::DefButton, text, x, y, 60, 16}; }
DlgControl cancel(int x, int y) { return {2, DlgKind::Button, "ｷｬﾝｾﾙ", x, y, 60, 16}; }

// The chooser below the dialog's text, at y.
void addChooser(std::vector<DlgControl>& c, int y, bool needed) {
  // Labels have the id 0, as no code addresses them.
  c.push_back({0, DlgKind::Static, "インストール先", 8, y, 200, 10});
  c.push_back({ID_BASE, DlgKind::Edit, "", 8, y + 12, 200, 14});
  c.push_back({ID_LIST, DlgKind::ListBox, "", 8, y + 30, 200, 90});
  c.push_back({ID_PREVIEW, DlgKind::Static, "", 8, y + 124, 300, 10});
  // Wanted for the dialogs 102 and 107 only, the same two for which showFigures fills it in.
  if (needed) c.push_back({ID_NEEDED, DlgKind::Static, "", 214, y + 30, 110, 10});
  c.push_back({ID_FREE, DlgKind::Static, "", 214, y + 44, 110, 10});
}

DlgTemplate installTemplate() {
  // The id is not just a label: showFigures chooses how to work out the needed space by it.
  DlgTemplate t{102, kDlgInstallerCaption, 330, 230, kFace, 9, {}};
  t.controls.push_back({ID_TEXT, DlgKind::Static,
                        "「%s」をインストールします。インストール先を変更しないときは、そのまま「ｲﾝｽﾄｰﾙ開始」をクリック"
                        "してください。「(Java)」表記の付いたゲームのインストール先のフォルダには半角英数のみで名称を付け"
                        "て下さい。よく意味がわからない場合はインストール先を変更しないで下さい。",
                        8, 6, 314, 40});
  addChooser(t.controls, 50, true);
  t.controls.push_back({ID_OPTION, DlgKind::CheckBox, "ｾｰﾌﾞ領域を作る", 214, 110, 110, 12});
  t.controls.push_back(ok("ｲﾝｽﾄｰﾙ開始", 194, 206));
  t.controls.push_back(cancel(262, 206));
  return t;
}

DlgTemplate uninstallTemplate() {
  DlgTemplate t{103, "Gramport Uninstall", 220, 80, kFace, 9, {}};
  t.controls.push_back({ID_TEXT, DlgKind::Static, "「%s」をアンインストールします。", 8, 6, 204, 24});
  t.controls.push_back({ID_OPTION, DlgKind::CheckBox, "ｾｰﾌﾞ領域の消去", 8, 34, 120, 12});
  t.controls.push_back(ok("OK", 84, 58));
  t.controls.push_back(cancel(152, 58));
  return t;
}

DlgTemplate saveFolderTemplate() {
  DlgTemplate t{105, "Gramport Save Folder Make", 330, 220, kFace, 9, {}};
  t.controls.push_back({ID_TEXT, DlgKind::Static,
                        "「%s」のセーブデータを保存する領域を作成します。セーブ領域を作成する場所を変更しないときは、そのま"
                        "ま「作成」をクリックしてください。",
                        8, 6, 314, 30});
  addChooser(t.controls, 40, false);
  t.controls.push_back(ok("作成", 194, 196));
  t.controls.push_back(cancel(262, 196));
  return t;
}

DlgTemplate saveUtilityTemplate() {
  DlgTemplate t{106, "Gramport Save Data Utility", 330, 240, kFace, 9, {}};
  t.controls.push_back({ID_TEXT, DlgKind::Static, "", 8, 6, 314, 10});
  t.controls.push_back({ID_OPTION, DlgKind::Static, "", 8, 20, 314, 10});
  addChooser(t.controls, 36, false);
  const char* names[] = {"初期化", "削除", "退避", "復元", "移動"};
  // Relies on the order clear, delete, backup, restore, move being the same in the names and the
  // ids: i = 4 gives 1021, ID_MOVE, at x = 256.
  for (int i = 0; i < 5; i++) t.controls.push_back({ID_CLEAR + i, DlgKind::Button, names[i], 8 + 62 * i, 196, 58, 16});
  t.controls.push_back(ok("終了", 194, 218));
  t.controls.push_back(cancel(262, 218));
  return t;
}

DlgTemplate batchTemplate() {
  DlgTemplate t{107, "Gramport Setup", 330, 330, kFace, 9, {}};
  t.controls.push_back({ID_TEXT, DlgKind::Static,
                        "インストールされていないゲームをチェックすると、インストールされます。インストールされているゲーム"
                        "のチェックをはずすと、アンインストールされます。ゲームをアンインストールすると、そのゲームのセーブ"
                        "領域は削除されます。「(Java)」表記の付いたゲームのインストール先のフォルダには半角英数のみで名称を"
                        "付けて下さい。よく意味がわからない場合はインストール先を変更しないで下さい。",
                        8, 6, 314, 50});
  // Two columns filled row by row: the eleventh box, i = 10, lands at x = 8, y = 130, just above
  // the chooser at 146.
  for (int i = 0; i < kBatchBoxes; i++)
    t.controls.push_back({ID_BATCH_FIRST + i, DlgKind::CheckBox, "", 8 + 160 * (i % 2), 60 + 14 * (i / 2), 156, 12});
  addChooser(t.controls, 146, true);
  t.controls.push_back(ok("実行", 194, 306));
  t.controls.push_back(cancel(262, 306));
  return t;
}

DlgTemplate inputTemplate() {
  DlgTemplate t{108, "Gramport configulation", 220, 150, kFace, 9, {}};
  const char* boxes[] = {"VRAMを使用する", "マウスを許可", "キーボードを許可", "ジョイパッドを許可"};
  for (int i = 0; i < 4; i++) t.controls.push_back({kInputBoxes[i], DlgKind::CheckBox, boxes[i], 8, 6 + 14 * i, 200, 12});
  const char* labels[] = {"X Low", "X High", "Y Low", "Y High"};
  // Two pairs side by side: X in the first row, Y in the second, each with low on the left. The
  // edits sit 40 to the right of their labels.
  for (int i = 0; i < 4; i++) {
    t.controls.push_back({0, DlgKind::Static, labels[i], 8 + 104 * (i % 2), 66 + 18 * (i / 2), 40, 12});
    t.controls.push_back({kInputEdits[i], DlgKind::Edit, "", 48 + 104 * (i % 2), 64 + 18 * (i / 2), 60, 14});
  }
  t.controls.push_back(ok("設定", 84, 126));
  t.controls.push_back(cancel(152, 126));
  return t;
}

DlgTemplate machineTemplate(int id) {
  // 116 and 117 name the machine in a shared sentence; 118 asks the user to check which machine it
  // is.
  const char* machine = id == 116 ? "NEC PC-98" : id == 117 ? "PC/AT" : "";
  std::string text = id == 118 ? std::string("このｹﾞｰﾑは、MS-DOSﾓｰﾄﾞでのみ動作します。お使いの機種を確認してから"
                                             "インストールしてください。")
                               : std::string("このｹﾞｰﾑは、MS-DOSﾓｰﾄﾞでのみ動作します。") + machine +
                                     "用としてインストールします。";
  DlgTemplate t{id, "ｲﾝｽﾄｰﾙ確認", 220, 80, kFace, 9, {}};
  t.controls.push_back({0, DlgKind::Static, text, 8, 6, 204, 40});
  t.controls.push_back(ok("OK", 84, 58));
  t.controls.push_back(cancel(152, 58));
  return t;
}

int run(const DlgTemplate& t, SetupRequest* request, DlgProc proc) {
  // Set only while the dialog runs. It is cleared rather than restored afterwards, so one of these
  // dialogs must not be opened from inside another.
  gRequest = request;
  int r = int(dialogBox(t, owner(), proc));
  gRequest = nullptr;
  return r;
}

}  // namespace

std::vector<std::string> INSchooserLines(const char* basePath) {
  std::string base = basePath ? basePath : "";
  std::vector<std::string> lines;
  // Without a drive in the base all letters up to Z are listed here, and the second drive loop at
  // the end is skipped.
  char own = hasDrive(base) ? char(std::toupper((unsigned char)base[0])) : 'Z';
  for (char c = 'A'; c <= own; c++)
    if (std::string l = driveLine(c); !l.empty()) lines.push_back(l);
  if (hasDrive(base)) {
    std::vector<std::string> names = levels(base);
    // The indent carries the depth that INSchooserPick reads back: level i has 2 * i + 1 leading
    // spaces. For C:\Games\X the lines are " -Games" and "   -X", and subfolders follow with five
    // spaces and a "+".
    for (size_t i = 0; i < names.size(); i++) lines.push_back(std::string(2 * i, ' ') + " -" + names[i]);
    std::vector<FindData> found;
    // The backslash is added only when missing, as a drive root already ends in one.
    std::string pattern = base + (base.back() == '\\' ? "" : "\\") + "*.*";
    // Listed sorted by name without regard to case.
    if (findFiles(pattern, found))
      for (const FindData& f : found)
        if ((f.attributes & FILE_ATTRIBUTE_DIRECTORY) && !f.name.empty() && f.name[0] != '.')
          lines.push_back(std::string(2 * names.size(), ' ') + " +" + f.name);
  }
  // The drives after the base's own follow its folders, so the tree appears opened under its
  // drive.
  for (char c = char(own + 1); hasDrive(base) && c <= 'Z'; c++)
    if (std::string l = driveLine(c); !l.empty()) lines.push_back(l);
  return lines;
}

std::string INSchooserPick(const std::string& base, const std::string& line) {
  // A drive line replaces the whole base with that drive's root.
  if (line.size() >= 3 && line[0] == '<' && line[2] == ':') return std::string(1, line[1]) + ":\\";
  size_t n = 0;
  while (n < line.size() && line[n] == ' ') n++;
  // A line without an indent or without a name is no folder line; the base stays as it is.
  if (n == 0 || n + 1 >= line.size()) return base;
  std::string name = line.substr(n + 1);
  // Cut after the (n / 2 + 1)-th backslash; a cut past the last one goes below the base.
  size_t want = n / 2 + 1, seen = 0;
  // Steps over two-byte characters whole, so a second byte with the backslash's value is not
  // counted as a separator.
  for (size_t i = 0; i < base.size(); i += isLeadByte(uint8_t(base[i])) ? 2 : 1)
    if (base[i] == '\\' && ++seen == want) return base.substr(0, i + 1) + name;
  return base + (!base.empty() && base.back() == '\\' ? "" : "\\") + name;
}

std::string INSkbyteText(const char* label, uint64_t kb) {
  char text[64];
  // Clamped because the labels print an int; larger drives show 2147483647.
  std::snprintf(text, sizeof text, label, int(kb > 2147483647u ? 2147483647u : kb));
  return text;
}

uint64_t INSfreeKB(const char* path, int* ok, uint32_t* cluster) {
  uint32_t spc = 0, bps = 0, fc = 0;
  int r = SYSdiskFree(path, &spc, &bps, &fc);
  if (ok) *ok = r;
  if (cluster) *cluster = spc * bps;
  // The cast comes first so that the whole product is 64-bit: 2000000 clusters of 8 * 512 bytes
  // are 8192000000 bytes, too many for 32 bits, and give 8000000 KB.
  return uint64_t(fc) * spc * bps / 1024;
}

int MNUmachineDialog(int machineType) {
  // Any machine type other than the two known ones gets dialog 118.
  int id = machineType == MNU_MACHINE_PC98 ? 116 : machineType == MNU_MACHINE_PCAT ? 117 : 118;
  return run(machineTemplate(id), nullptr, machineProc);
}
int INSinstallDialog(SetupRequest* r) { return run(installTemplate(), r, installProc); }
int INSuninstallDialog(SetupRequest* r) { return run(uninstallTemplate(), r, uninstallProc); }
int INSsaveFolderDialog(SetupRequest* r) { return run(saveFolderTemplate(), r, saveFolderProc); }
int INSsaveUtilityDialog(SetupRequest* r) { return run(saveUtilityTemplate(), r, saveUtilityProc); }

int INSbatchDialog(SetupRequest* requests, int count, char* base, int* option) {
  // Set before the dialog starts, since batchProc reads them while it fills the boxes, and cleared
  // afterwards so that no pointer to the caller's data remains.
  gBatch = requests;
  gBatchCount = count;
  gBatchBase = base;
  int r = run(batchTemplate(), nullptr, batchProc);
  // This dialog has no option box, so the caller gets 0 whatever was passed in.
  if (option) *option = 0;
  gBatch = nullptr;
  gBatchCount = 0;
  gBatchBase = nullptr;
  return r;
}

int MNUinputDialog() { return run(inputTemplate(), nullptr, inputProc); }
