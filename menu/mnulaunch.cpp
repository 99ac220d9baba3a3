#include "menu/mnulaunch.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "menu/mnulist.h"
#include "menu/mnustate.h"
#include "menu/ttl.h"
#include "platform/clock.h"
#include "platform/drives.h"
#include "platform/msgbox.h"
#include "platform/process.h"
#include "platform/quitsignal.h"
#include "platform/window.h"
#include "services/drive.h"
#include "services/exec.h"
#include "services/lang.h"
#include "services/msd.h"
#include "services/reg.h"
#include "services/sound.h"
#include "services/wav.h"

namespace {

constexpr uint32_t kAsk = plat::MB_OKCANCEL | plat::MB_ICONQUESTION;
constexpr uint32_t kWarn = plat::MB_OK | plat::MB_ICONEXCLAMATION;
constexpr uint32_t kNote = plat::MB_OK;

const char* const kNoBrowser =
    "ＨＴＭＬを見るためのブラウザがインストールされていません。メニューを終了させてから、ブラウザをインストールしてください。";
const char* const kRemovableSave =
    "リムーバブルメディアにセーブフォルダが登録されています。セーブ用のディスクをドライブにセットしてください。ディスクがセット"
    "されていないとセーブできません。";
const char* const kNoSaveInstalled =
    "セーブフォルダが登録されていません。このままでもセーブは可能ですが、セーブデータユーティリティが使用できません。このまま"
    "起動しますか？";

int box(const char* text, uint32_t style) { return plat::messageBox(kMnuTitle, text, style | plat::MB_SYSTEMMODAL); }
bool asked(const char* text) { return box(text, kAsk) == plat::IDOK; }

// The CD drive's root: the first three characters of the menu folder.
std::string cdRoot() { return std::string(MNUstate().menuFolder).substr(0, 3); }

bool onHardDisk(const char* path) { return SYSdriveKind(path) == DRIVE_KIND_HARD; }

bool sameLetter(char a, char b) {
  auto up = [](char c) { return c >= 'a' && c <= 'z' ? char(c - 32) : c; };
  return up(a) == up(b);
}

// Runs a program through the system service: the path in a buffer of its own, the
// arguments (null for none) one text. False when it could not be started: the caller
// tells so once its window and page are back, so the box stands over the menu.
bool run(const std::string& path, const char* args) {
  char buffer[260];
  std::snprintf(buffer, sizeof buffer, "%s", path.c_str());
  return SYSexecWait(buffer, sizeof buffer, args) != 0;
}

void stopSound() {
  MIDstop();
  MSDterm();
}

void reopenSound() {
  MnuState& s = MNUstate();
  // A program that ended because the menu is asked to end (a signal) leaves the
  // sound closed: the menu ends next, within its time.
  if (plat::quitSignal()) return;
  MSDinit(uintptr_t(s.window), MSD_MIDI | MSD_WAVE);
  s.clickBank = WAVloadBank(0, "GPmenu.wlk");
  s.songStarted = MIDplayFile(0, "GPmenu.mlk", 0);
}

void showWindow(bool on) { plat::showWindow(MNUstate().window, on ? plat::SW_SHOW : plat::SW_HIDE); }

// A page of the disc in the browser, the top page put away meanwhile.
void openPage(const char* page) {
  const MnuState& s = MNUstate();
  std::string path = cdRoot() + page;
  if (!s.browserPath[0]) {
    box(kNoBrowser, kNote);
    return;
  }
  showWindow(false);
  MNUhideList(MNU_LIST_GAMES);
  MNUhideList(MNU_LIST_SYSTEM);
  stopSound();
  bool started = run(s.browserPath, path.c_str());
  reopenSound();
  MNUshowList(MNU_LIST_GAMES);
  MNUshowList(MNU_LIST_SYSTEM);
  showWindow(true);
  if (!started) MNUtellStartFailure();
}

// The Java runtime's check: false when the user declined its installation.
bool javaRuntimeReady() {
  if (SYSfileExists((plat::systemDir() + "\\Wininet.dll").c_str())) return true;
  if (!asked("このゲームを実行するのに必要なランタイムファイルが見つかりません。今すぐインストールしますか？")) return false;
  uint32_t language = SYSgetLanguage();
  uint8_t byte;
  if (REGgetSysByte("Language", &byte)) language = byte;
  // An installer that could not start installed nothing: its box says so instead.
  if (run(std::string(MNUstate().menuFolder) + "\\activex\\" + (language == 17 ? "jawint.exe" : "wintdist.exe"), ""))
    box("ランタイムファイルをインストールしました。", kNote);
  else
    MNUtellStartFailure();
  return true;
}

// The program's path with its checks and questions; empty when the launch stops.
std::string chooseProgram(const TitleRecord& t) {
  bool hasSave = t.savePath[0] != 0;
  bool saveOnHard = hasSave && onHardDisk(t.savePath);
  bool saves = t.titleFlags & TITLE_SAVEDATA;
  if (!t.instPath[0]) {
    std::string path = cdRoot() + t.cdFolder + "\\" + t.program;
    if (saves && hasSave && !saveOnHard) box(kRemovableSave, kWarn);
    if (saves && !hasSave &&
        !asked("セーブフォルダが登録されていません。ゲーム中にセーブしない場合は、このまま起動できます。ゲーム中にセーブできるよう"
               "にするには、ここで「ｷｬﾝｾﾙ」して、先にセーブフォルダを登録してください。このまま起動しますか？"))
      return {};
    return path;
  }
  std::string path = std::string(t.instPath) + "\\" + t.program;
  switch (SYSdriveKind(t.instPath)) {
    case DRIVE_KIND_HARD:
      if (!SYSfileExists(path.c_str())) {
        box("ハードディスクにインストールされたゲームが見つかりません。ゲームをインストールしたフォルダを削除した場合は、一度"
            "アンインストールしてから再度インストールしてください。",
            kWarn);
        return {};
      }
      if (saves && hasSave && !saveOnHard) box(kRemovableSave, kWarn);
      if (saves && !hasSave && !asked(kNoSaveInstalled)) return {};
      return path;
    case DRIVE_KIND_REMOVABLE:
      while (!SYSfileExists(path.c_str()))
        if (!asked("ゲームをインストールしたディスクをドライブにセットしてください。ディスクをセットしたら「ＯＫ」をクリックして"
                   "ください。"))
          return {};
      if (saves && hasSave && !saveOnHard && !sameLetter(t.savePath[0], t.instPath[0])) box(kRemovableSave, kWarn);
      if (saves && !hasSave && !asked(kNoSaveInstalled)) return {};
      return path;
    default: return path;
  }
}

}  // namespace

void MNUtellStartFailure() {
  // In the language of the box's buttons: the user's.
  bool japanese = SYSgetLanguage() == 17;
  std::string head = japanese ? "プログラムを起動できませんでした。\n" : "The program could not be started.\n";
  box((head + plat::lastStartError(japanese)).c_str(), kWarn);
}

void MNUlaunchTitle(int row) {
  const TitleRecord& t = TTLtitles()[row];
  MnuState& s = MNUstate();
  if (t.titleFlags & TITLE_DOSONLY) {
    box("このｹﾞｰﾑは、Windows上からは動作させることが出来ません。MS-DOSﾓｰﾄﾞで再起動してから動かして下さい。具体的な方法は、"
        "ﾏﾆｭｱﾙ上の説明ﾍﾟｰｼﾞをご覧ください。",
        kWarn);
    return;
  }
  if ((t.titleFlags & TITLE_JAVA) && !javaRuntimeReady()) return;
  std::string path = chooseProgram(t);
  if (path.empty()) return;
  showWindow(false);
  MNUhideList(MNU_LIST_PICTURE);
  MNUhideList(MNU_LIST_DETAIL);
  MNUhideList(MNU_LIST_ZONES);
  bool started = true;
  if (t.titleFlags & TITLE_HTML) {
    if (s.browserPath[0]) {
      stopSound();
      started = run(s.browserPath, path.c_str());
      reopenSound();
    } else {
      box(kNoBrowser, kNote);
    }
  } else {
    stopSound();
    plat::WinRect r = plat::windowRect(s.window);
    started = run(path, nullptr);
    plat::moveWindow(s.window, r.left, r.top, r.right - r.left, r.bottom - r.top, true);
    reopenSound();
  }
  MNUshowList(MNU_LIST_PICTURE);
  MNUshowList(MNU_LIST_DETAIL);
  MNUshowList(MNU_LIST_ZONES);
  showWindow(true);
  if (!started) MNUtellStartFailure();
}

void MNUopenHtmlTop() { openPage(kTtlHtmlTop); }
void MNUopenIntroHtml() { openPage(kTtlIntro); }

void MNUrunChecker() {
  MnuState& s = MNUstate();
  plat::enableWindow(s.window, false);
  TSKcontrol(TSKC_PAUSE, MNU_LIST_GAMES);
  TSKcontrol(TSKC_PAUSE, MNU_LIST_SYSTEM);
  stopSound();
  bool started = run(cdRoot() + "gpmenu" + "\\Gpschk.exe", nullptr);
  // Half a second after it ended before the sound comes back.
  plat::sleepMs(500);
  reopenSound();
  TSKcontrol(TSKC_RESUME, MNU_LIST_GAMES);
  TSKcontrol(TSKC_RESUME, MNU_LIST_SYSTEM);
  plat::enableWindow(s.window, true);
  plat::setFocus(s.window);
  plat::setForegroundWindow(s.window);
  plat::bringWindowToTop(s.window);
  if (!started) MNUtellStartFailure();
}
