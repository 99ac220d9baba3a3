#include "menu/mnuflow.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/inp.h"
#include "menu/ins.h"
#include "menu/insdlg.h"
#include "menu/insprog.h"
#include "menu/mnulist.h"
#include "menu/mnustate.h"
#include "menu/ttl.h"
#include "platform/drives.h"
#include "platform/msgbox.h"
#include "platform/window.h"
#include "services/drive.h"
#include "services/reg.h"

namespace {

const char kUninstallerCaption[] = "Gramport ｱﾝｲﾝｽﾄｰﾗｰ";
const char kInsertDisk[] = "ゲームをインストールしたディスクをドライブにセットしてください。";
const char kForgetRecord[] = "ゲームのインストール情報を消去しますか？";
const char kHardDiskMissing[] = "ハードディスクにインストールされたゲームが見つかりません。インストール情報を消去します。";

constexpr uint32_t kQuestion = plat::MB_OKCANCEL | plat::MB_ICONQUESTION | plat::MB_SYSTEMMODAL;

bool ask(const char* caption, const std::string& text) {
  return plat::messageBox(caption, text, kQuestion) == plat::IDOK;
}

std::string format1(const char* fmt, const char* a) {
  char text[1024];
  std::snprintf(text, sizeof text, fmt, a);
  return text;
}

std::string systemRoot() { return plat::windowsDir().substr(0, 1) + ":\\"; }

// The base of a recorded folder: what stands before its first "Talvero" (none: the
// system drive's root).
std::string baseOf(const char* path) {
  const char* at = path && path[0] ? std::strstr(path, kInsMaker) : nullptr;
  if (!at || at == path) return systemRoot();
  return std::string(path, size_t(at - path));
}

void setText(char* out, const std::string& s) { std::snprintf(out, 260, "%s", s.c_str()); }

SetupRequest requestFor(int row) {
  const TitleRecord& t = TTLtitles()[row];
  SetupRequest r{};
  r.title = t.title;
  r.installFolder = t.installFolder;
  r.saveFolder = t.saveFolder;
  r.row = row;
  r.installed = t.instPath[0] != 0;
  std::snprintf(r.instPath, sizeof r.instPath, "%s", t.instPath);
  return r;
}

std::string cdSource(const TitleRecord& t) { return INScdRoot() + t.cdFolder; }

// Only the records go: the save folder's stays unless its deletion was chosen.
void forgetRecord(const TitleRecord& t, bool deleteSave) {
  REGdeleteTitle(t.titleId);
  if (!deleteSave && t.savePath[0]) REGsetSavePath(t.titleId, t.savePath);
}

// A missing install folder: 1 when it is there (at last), 0 when the records were
// forgotten instead (the flow goes on without it), -1 when the user stopped.
int findInstall(const TitleRecord& t, bool deleteSave) {
  if (SYSisFolder(t.instPath)) return 1;
  if (SYSdriveKind(t.instPath) == DRIVE_KIND_HARD) {
    if (!ask(kUninstallerCaption, kHardDiskMissing)) return -1;
    forgetRecord(t, deleteSave);
    return 0;
  }
  while (!SYSisFolder(t.instPath)) {
    if (ask(kUninstallerCaption, kInsertDisk)) continue;
    if (!ask(kUninstallerCaption, kForgetRecord)) return -1;
    forgetRecord(t, deleteSave);
    return 0;
  }
  return 1;
}

void pauseLists(int op) {
  TSKcontrol(op, MNU_LIST_GAMES);
  TSKcontrol(op, MNU_LIST_SYSTEM);
}

}  // namespace

int MNUinstallTitle(int row) {
  TitleRecord& t = TTLtitles()[row];
  if ((t.titleFlags & TITLE_DOSONLY) && !MNUmachineDialog(MNUstate().machineType)) return 0;
  SetupRequest r = requestFor(row);
  bool hadSave = t.savePath[0] != 0;
  if (hadSave) {
    setText(r.base, baseOf(t.savePath));
    r.optionEnabled = 0, r.option = 1;
  } else {
    setText(r.base, systemRoot());
    if (t.titleFlags & TITLE_NEEDSAVE) {
      r.optionEnabled = 0, r.option = 1;
    } else {
      r.optionEnabled = r.option = (t.titleFlags & TITLE_SAVEDATA) != 0;
    }
  }
  setText(r.path, cdSource(t));
  if (!INSinstallDialog(&r)) return 0;
  INSprogressOpen(t.title);
  int installed = INSinstallFiles(row, r.base);
  // Only an install that happened is shown finished: one the user declined (or one
  // whose failure its box told) closes the window at once, back to the title's page.
  if (installed) {
    if (r.option && !hadSave) INSmakeSaveFolder(row, r.base, 0);
    INSprogressFinish();
  }
  INSprogressCloseDetail();
  return installed;
}

int MNUuninstallTitle(int row) {
  TitleRecord& t = TTLtitles()[row];
  SetupRequest r = requestFor(row);
  r.optionEnabled = r.option = t.savePath[0] != 0;
  if (!INSuninstallDialog(&r)) return 0;
  if (findInstall(t, r.option != 0) != 1) return 0;
  INSuninstallFiles(row, r.option);
  plat::messageBox(kUninstallerCaption, format1("「%s」をアンインストールしました。", t.title), plat::MB_OK | plat::MB_SYSTEMMODAL);
  return 1;
}

int MNUmakeSaveFolder(int row) {
  TitleRecord& t = TTLtitles()[row];
  SetupRequest r = requestFor(row);
  setText(r.base, baseOf(t.instPath));
  if (INSsaveFolderDialog(&r) != 1) return 0;
  return INSmakeSaveFolder(row, r.base, 1);
}

int MNUsaveUtility(int row) {
  TitleRecord& t = TTLtitles()[row];
  SetupRequest r = requestFor(row);
  setText(r.base, baseOf(t.instPath));
  for (;;) {
    setText(r.path, t.savePath);
    switch (INSsaveUtilityDialog(&r)) {
      case 0: return 1;
      case 1017: INSclearSaveData(row); break;
      case 1018:
        if (INSdeleteSaveFolder(row)) return 1;
        break;
      case 1019: INSbackupSave(row, r.base); break;
      case 1020: INSrestoreSave(row, r.base); break;
      case 1021:
        INSmoveSave(row, r.base);
        setText(r.base, baseOf(t.instPath));
        break;
      default: return 1;
    }
  }
}

int MNUbatchSetup() {
  std::vector<SetupRequest> requests;
  for (int row = 0; row < kTtlTitles && TTLtitles()[row].title; row++) {
    const TitleRecord& t = TTLtitles()[row];
    if (!(t.titleFlags & (TITLE_INSTALL | TITLE_DOSONLY))) continue;
    SetupRequest r = requestFor(row);
    setText(r.path, cdSource(t));
    requests.push_back(r);
  }
  char base[260];
  setText(base, systemRoot());
  int option = 0;
  if (!INSbatchDialog(requests.data(), int(requests.size()), base, &option)) return 0;
  std::vector<int> installs;
  for (const SetupRequest& r : requests) {
    if (!r.action) continue;
    if (!r.installed) {
      installs.push_back(r.row);
      continue;
    }
    int found = findInstall(TTLtitles()[r.row], true);
    if (found < 0) return 0;
    if (found == 1) INSuninstallFiles(r.row, 1);
  }
  if (installs.empty()) {
    plat::messageBox(kUninstallerCaption, "アンインストールが終了しました。", plat::MB_OK | plat::MB_SYSTEMMODAL);
    return 1;
  }
  std::vector<std::string> made;
  if (!INSensureBase(base, &made)) return 0;
  uint64_t total = 0;
  for (int row : installs) total += SYSfolderSize(cdSource(TTLtitles()[row]).c_str(), 0);
  INSsetProgressTotal(total);
  MNUhideList(MNU_LIST_GAMES);
  MNUhideList(MNU_LIST_SYSTEM);
  INSprogressOpen(kInsProduct);
  int installed = 0;
  for (int row : installs) {
    TitleRecord& t = TTLtitles()[row];
    bool hadSave = t.savePath[0] != 0;
    plat::setWindowText(INSprogressWindow(), format1("「%s」をインストール中です", t.title));
    if (!INSinstallBatch(row, base)) continue;
    installed++;
    // The base's levels made above are noted once, with the first title in it.
    INSrecordMadeBase(made);
    made.clear();
    // A save folder only for a title that had none, as the single install does.
    if (!hadSave && (t.titleFlags & (TITLE_SAVEDATA | TITLE_NEEDSAVE))) INSmakeSaveFolder(row, base, 0);
  }
  plat::setWindowText(INSprogressWindow(), kInsProduct);
  // As the single install: a batch none of whose installs happened (each failure told
  // in its own box) closes the window at once, with no word of an end.
  if (installed) INSprogressFinish();
  INSprogressCloseTop();
  if (!installed) return 0;
  plat::messageBox("Gramport ｾｯﾄｱｯﾌﾟ", format1("「%s」のセットアップが終了しました。", kInsProduct),
                   plat::MB_OK | plat::MB_SYSTEMMODAL);
  return 1;
}

void MNUsaveInputSettings() {
  const InpSettings& s = inpSettings;
  REGsetSysByte("DI_KEYBOARD", s.diKeyboard);
  REGsetSysByte("DI_MOUSE", s.diMouse);
  REGsetSysByte("DI_JOYPAD", s.diJoypad);
  REGsetSysDword("DI_XLOW", s.xLow);
  REGsetSysDword("DI_XHI", s.xHi);
  REGsetSysDword("DI_YLOW", s.yLow);
  REGsetSysDword("DI_YHI", s.yHi);
  REGsetSysByte("DDmode", s.ddMode ? 0 : 2);
}

int MNUinputSettings() {
  pauseLists(TSKC_PAUSE);
  int r = MNUinputDialog();
  // Cancel too writes the settings, as they stand.
  MNUsaveInputSettings();
  pauseLists(TSKC_RESUME);
  plat::Hwnd w = MNUstate().window;
  plat::setFocus(w);
  plat::setForegroundWindow(w);
  plat::bringWindowToTop(w);
  return r;
}
