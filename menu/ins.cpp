/*
 * Installs and removes titles, and creates, clears, backs up, restores, moves and deletes their
 * save folders. The operations take a row of the title table, change folders through INScopyTree
 * and INSdeleteTree, and bring the registry and the table into step where a location changes.
 * Questions and results go through message boxes, and a Cancel ends an operation before its
 * folders are touched. KeepFolder puts the current folder back however an operation ends.
 */
#include "menu/ins.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "menu/insbusy.h"
#include "menu/insprog.h"
#include "menu/mnustate.h"
#include "platform/debug.h"
#include "platform/drives.h"
#include "platform/files.h"
#include "platform/msgbox.h"
#include "platform/text.h"
#include "services/drive.h"
#include "services/reg.h"

const char* const kInsCaption = "Gramport ｲﾝｽﾄｰﾗｰ";
const char* const kInsSaveMakeCaption = "Gramport ｾｰﾌﾞ領域作成";
const char* const kInsUtilityCaption = "Gramport ｾｰﾌﾞﾃﾞｰﾀ ﾕｰﾃｨﾘﾃｨ";

namespace {

constexpr uint32_t kQuestion = plat::MB_OKCANCEL | plat::MB_ICONQUESTION | plat::MB_SYSTEMMODAL;
constexpr uint32_t kInformation = plat::MB_OK | plat::MB_ICONASTERISK | plat::MB_SYSTEMMODAL;
constexpr uint32_t kWarning = plat::MB_OK | plat::MB_ICONEXCLAMATION | plat::MB_SYSTEMMODAL;
constexpr uint32_t kPlain = plat::MB_OK | plat::MB_SYSTEMMODAL;

const char kAskCreate[] = "「%s」は存在しません。作成しますか？";
const char kNotHardDisk[] = "セーブ領域は、ハードディスク以外には作成できません。";
const char kNoFolder[] = "指定したフォルダは存在しません。";
const char kInUse[] = "指定されたフォルダは、ゲームで使われています。違うフォルダを指定してください。";

// Bytes expected and bytes handled so far. They outlive a single copy, so a batch can set one
// total and let the count run on over several titles.
uint64_t gTotal = 0;
uint64_t gDone = 0;

// Copies one folder and calls itself for subfolders, merging into a target that already exists. A
// failed entry makes the result 0 but the remaining entries are still tried, so a caller seeing 0
// may find a partly filled target.
int copyLevel(const std::string& target, const std::string& source, bool progress) {
  if (!plat::createFolder(target) && !SYSisFolder(target.c_str())) {
    plat::debugOut("INScopyTree : cannot make " + target);
    return 0;
  }
  std::vector<plat::FindData> found;
  if (!plat::findFiles(source + "\\*.*", found)) {
    plat::debugOut("INScopyTree : cannot list " + source);
    return 0;
  }
  int ok = 1;
  for (size_t i = 0; i < found.size(); i++) {
    const plat::FindData& f = found[i];
    std::string from = source + "\\" + f.name, to = target + "\\" + f.name;
    if (f.attributes & plat::FILE_ATTRIBUTE_DIRECTORY) {
      // Folder names beginning with a dot are passed over; following "." or ".." would recurse
      // without end.
      if (f.name[0] != '.' && !copyLevel(to, from, progress)) ok = 0;
    } else {
      // A link is copied as the file it names (a copy never leaves its drive through
      // one); a link to a folder cannot be copied and counts as a failure.
      if (progress) {
        gDone += f.size;
        INSprogressSetValue(INSprogressPermille(gDone, gTotal));
        INSprogressUpdate();
      }
      if (plat::copyFile(from, to, false)) {
        // Installed files are the user's to change, whatever the disc's were.
        plat::setFileAttributes(to, 0);
      } else {
        plat::debugOut("INScopyTree : " + from + " not copied");
        ok = 0;
      }
    }
    if (i > 0) INSpumpMessages(1);
  }
  return ok;
}

// The current folder as the operation found it, made current again at its end.
struct KeepFolder {
  std::string folder = plat::currentDir();
  ~KeepFolder() { plat::setCurrentDir(folder); }
};

const char kInstallFailed[] = "「%s」のインストールに失敗しました。";

int box(const char* caption, uint32_t style, const char* fmt, const char* a = "", const char* b = "") {
  char text[1024];
  // Paths and titles go in as arguments, so a percent sign in one is not read as a format. Text
  // beyond 1023 bytes is cut off.
  std::snprintf(text, sizeof text, fmt, a, b);
  return plat::messageBox(caption, text, style);
}

// A base folder as it is checked and created: a trailing backslash goes unless it
// follows the drive's colon.
std::string checkedBase(const char* base) {
  std::string b = base;
  // "C:\" keeps its backslash, since "C:" alone means the drive's current folder; "C:\GAMES\"
  // becomes "C:\GAMES".
  if (b.size() > 1 && b[b.size() - 2] == ':') return b;
  return INSwithoutBackslash(b);
}

// The levels of a folder that are missing, from the top one down to the folder itself
// (none when it is there).
std::vector<std::string> missingLevels(const std::string& folder) {
  std::vector<std::string> levels;
  // A path of three characters is a drive root, which ends the climb. With only C:\A present,
  // C:\A\B\C gives C:\A\B, then C:\A\B\C, as each parent is put in front.
  for (std::string p = INSwithoutBackslash(folder); p.size() >= 4 && !SYSisFolder(p.c_str()); p = INSparentFolder(p))
    levels.insert(levels.begin(), p);
  return levels;
}

// Missing: ask, and create it on OK with every missing level (those made in *made).
// False on Cancel.
bool ensureBase(const char* base, const char* caption, std::vector<std::string>* made = nullptr) {
  std::string b = checkedBase(base);
  if (made) made->clear();
  if (SYSenterPath(b.c_str())) return true;
  if (box(caption, kQuestion, kAskCreate, b.c_str()) != plat::IDOK) return false;
  // Listed before SYSmakePath, because afterwards the new levels could not be told from old ones.
  // If the creation fails, *made stays empty.
  std::vector<std::string> missing = missingLevels(b);
  if (SYSmakePath(b.c_str()) && made) *made = missing;
  return true;
}

// Whether one folder is the other or lies inside it, as the host sees them: a copy
// between them would recurse or delete its only source.
bool nested(const std::string& a, const std::string& b) {
  std::string ha = plat::asciiLower(plat::resolvePath(a)), hb = plat::asciiLower(plat::resolvePath(b));
  if (ha.empty() || hb.empty()) return false;
  // The added slash makes a match end at a whole folder name: /c/save/x is inside /c/save, but
  // /c/save2 is not. Both directions are tested, on lower-cased paths.
  return ha == hb || ha.compare(0, hb.size() + 1, hb + "/") == 0 || hb.compare(0, ha.size() + 1, ha + "/") == 0;
}

bool refuseNested(const TitleRecord& t, const std::string& folder) {
  if (!nested(folder, t.savePath)) return false;
  box(kInsUtilityCaption, kWarning, kInUse);
  return true;
}

// Titles that still have InstPath or SavePath in the registry (the table is left as it is).
int recordsLeft() {
  int n = 0;
  for (const TitleRecord* t = TTLtitles(); t < TTLtitles() + kTtlTitles && t->title; t++) {
    if (!t->titleId) continue;
    char buf[256];
    uint32_t size = sizeof buf;
    if (REGgetInstPath(t->titleId, buf, &size) == 1) n++;
    size = sizeof buf;
    if (REGgetSavePath(t->titleId, buf, &size) == 1) n++;
  }
  return n;
}

// Makes the title's folder, fills it from the disc, then adds the shortcut and registry path, so a
// failed copy leaves no new record. setTotal measures this title alone for the progress bar;
// dosShortcutRule leaves out the shortcut of a TITLE_DOSONLY title.
int installTitle(int row, const char* base, bool setTotal, bool dosShortcutRule) {
  TitleRecord& t = TTLtitles()[row];
  std::string folder = INStitleFolder(t, base);
  // Asked before the folder is made: after a failed copy only a folder that was not there before
  // is taken away.
  bool existed = SYSisFolder(folder.c_str());
  // A base that names no folder of a drive fails here like a missing one.
  if (!SYSmakePath(folder.c_str())) {
    box(kInsCaption, kWarning, kInstallFailed, t.title);
    return 0;
  }
  std::string source = INScdRoot() + t.cdFolder;
  if (setTotal) INSsetProgressTotal(SYSfolderSize(source.c_str(), 0));
  if (!INScopyTree(folder.c_str(), source.c_str(), 1)) {
    if (!existed) {
      INSdeleteMadeTitleFolder(t, folder.c_str());
      INSremoveLevelsAbove(folder, 2);
    }
    box(kInsCaption, kWarning, kInstallFailed, t.title);
    return 0;
  }
  if (!(dosShortcutRule && (t.titleFlags & TITLE_DOSONLY))) INSaddShortcut(folder.c_str(), t.program, kInsGroup, t.title);
  REGsetInstPath(t.titleId, folder.c_str());
  if (TTLinstalledCount() == 0) {
    std::string product = INSproductFolder(base);
    std::string uninst = product + "\\gpuninst.exe";
    plat::copyFile(INScdRoot() + "gpmenu\\gpuninst.exe", uninst, false);
    plat::setFileAttributes(uninst, 0);
    REGsetUninstall(uninst.c_str());
    INSaddShortcut(product.c_str(), "gpuninst.exe", kInsGroup, kInsUninstallerName);
  }
  return 1;
}

}  // namespace

void INSsetProgressTotal(uint64_t total) {
  gTotal = total;
  gDone = 0;
}
uint64_t INSprogressDone() { return gDone; }

uint32_t INSprogressPermille(uint64_t done, uint64_t total) {
  // An empty total reads as finished, which also avoids dividing by zero. Otherwise 1 of 3 bytes
  // gives 1000 / 3 = 333, and a count past the total stays at 1000.
  if (total == 0) return 1000;
  uint64_t v = done >= total ? 1000 : done * 1000 / total;
  return uint32_t(v > 1000 ? 1000 : v);
}

// Takes only the drive letter, from the menu folder or else the current one: D:\gpmenu gives D:\.
// The trailing backslash lets callers append a folder name directly.
std::string INScdRoot() {
  std::string menu = MNUstate().menuFolder;
  if (menu.empty()) menu = plat::currentDir();
  return menu.substr(0, 1) + ":\\";
}

int INScopyTree(const char* target, const char* source, int progress) {
  INSbeginBusy();
  int ok = copyLevel(target, source, progress != 0);
  INSendBusy();
  return ok;
}

int INSinstallFiles(int row, const char* base) {
  KeepFolder keep;
  std::vector<std::string> made;
  if (!ensureBase(base, kInsCaption, &made)) return 0;
  if (!installTitle(row, base, true, true)) return 0;
  INSrecordMadeBase(made);
  return 1;
}

bool INSensureBase(const char* base, std::vector<std::string>* made) {
  KeepFolder keep;
  return ensureBase(base, kInsCaption, made);
}

void INSrecordMadeBase(const std::vector<std::string>& levels) {
  for (const std::string& l : levels) REGsetMadeBase(l.c_str());
}

// Neither asks about the base nor sets a total; INSensureBase and INSsetProgressTotal do that
// beforehand, and INSrecordMadeBase notes the new levels. DOS-only titles get their shortcut here
// too.
int INSinstallBatch(int row, const char* base) {
  KeepFolder keep;
  return installTitle(row, base, false, false);
}

// Removes the title's files, shortcut and registry entry, then the save folder if asked, and last
// the shared product tree when nothing remains. Paths come from the table, so they outlast the
// registry entry.
int INSuninstallFiles(int row, int deleteSave) {
  KeepFolder keep;
  TitleRecord& t = TTLtitles()[row];
  bool keepSave = !deleteSave && t.savePath[0];
  // The levels above the title and save folders that may go, asked while the records last.
  int instLevels = INSlevelsAbove(t.instPath, 2), saveLevels = INSlevelsAbove(t.savePath, 3);
  // A kept save folder is marked read-only while the install tree is deleted; the mark is cleared
  // below once its path is back in the registry.
  if (keepSave) plat::setFileAttributes(t.savePath, plat::FILE_ATTRIBUTE_READONLY);
  INSdeleteTree(t.instPath);
  INSdeleteShortcut(kInsGroup, t.title);
  INSremoveLevelsAbove(t.instPath, 2);
  // Read before the entry is deleted, less this title. For a single title with a save, deleting
  // both ends at 0 and 0; keeping the save ends at 0 and 1, and the product tree stays.
  int installed = TTLinstalledCount() - 1, saves = TTLsaveCount();
  REGdeleteTitle(t.titleId);
  if (keepSave) {
    REGsetSavePath(t.titleId, t.savePath);
    plat::setFileAttributes(t.savePath, 0);
  }
  if (deleteSave && t.savePath[0]) {
    saves--;
    INSdeleteTree(t.savePath);
    INSremoveLevelsAbove(t.savePath, saveLevels);
  }
  TTLsetCounts(installed, saves);
  // The counters may be stale (a record written by another program since): the
  // product tree goes only when the registry holds nothing more of the disc.
  if (installed + saves == 0 && recordsLeft() == 0 && t.instPath[0]) {
    INSdeleteTree(INSparentFolder(t.instPath).c_str());
    INSdeleteShortcut(kInsGroup, kInsUninstallerName);
    REGdeleteUninstall();
  }
  // The parent is already one level up, so one level fewer is left to try.
  if (t.instPath[0]) INSremoveLevelsAbove(INSparentFolder(t.instPath), instLevels - 1);
  return 1;
}

int INSmakeSaveFolder(int row, const char* base, int showDone) {
  KeepFolder keep;
  TitleRecord& t = TTLtitles()[row];
  if (SYSdriveKind(base) != DRIVE_KIND_HARD) {
    box(kInsSaveMakeCaption, kInformation, kNotHardDisk);
    return 0;
  }
  std::vector<std::string> made;
  if (!ensureBase(base, kInsSaveMakeCaption, &made)) return 0;
  std::string folder = INSsaveFolder(t, base);
  bool existed = SYSisFolder(folder.c_str());
  SYSmakePath(folder.c_str());
  std::string cdSave = INScdRoot() + t.cdFolder + "\\" + t.saveFolder;
  // The disc's starting save data goes only into a new folder, so saves already there are not
  // overwritten.
  if (!existed && SYSisFolder(cdSave.c_str())) INScopyTree(folder.c_str(), cdSave.c_str(), 0);
  REGsetSavePath(t.titleId, folder.c_str());
  INSrecordMadeBase(made);
  std::snprintf(t.savePath, sizeof t.savePath, "%s", folder.c_str());
  if (showDone) box(kInsSaveMakeCaption, kPlain, "セーブ領域を作成しました。");
  return 1;
}

int INSclearSaveData(int row) {
  KeepFolder keep;
  TitleRecord& t = TTLtitles()[row];
  if (box(kInsUtilityCaption, kQuestion,
          "セーブデータを初期化します。今プレイ中のセーブデータはすべて消えますが、よろしいですか？") != plat::IDOK)
    return 0;
  // Removed and made again under the same path, so the registry and the table need no change.
  INSdeleteTree(t.savePath);
  plat::createFolder(t.savePath);
  box(kInsUtilityCaption, kPlain, "セーブデータを初期化しました。");
  return 1;
}

int INSdeleteSaveFolder(int row) {
  KeepFolder keep;
  TitleRecord& t = TTLtitles()[row];
  if (box(kInsUtilityCaption, kQuestion,
          "セーブ領域を削除します。セーブ領域を削除するとセーブできなくなります。削除してよろしいですか？") !=
      plat::IDOK)
    return 0;
  INSdeleteTree(t.savePath);
  // The levels above are considered only when the title has no install path, which might share
  // them.
  if (!t.instPath[0]) INSremoveLevelsAbove(t.savePath, INSlevelsAbove(t.savePath, 3));
  REGdeleteSavePath(t.titleId);
  box(kInsUtilityCaption, kPlain, "セーブ領域を削除しました。");
  return 1;
}

void INSbackupSave(int row, const char* folder) {
  KeepFolder keep;
  TitleRecord& t = TTLtitles()[row];
  std::string backup = INSsaveFolder(t, folder);
  // Checked before ensureBase, so a refused backup creates no folders.
  if (refuseNested(t, backup)) return;
  if (!ensureBase(folder, kInsUtilityCaption)) return;
  SYSmakePath(backup.c_str());
  if (INScopyTree(backup.c_str(), t.savePath, 0)) box(kInsUtilityCaption, kPlain, "セーブデータを退避しました。");
  else box(kInsUtilityCaption, kWarning, "セーブデータの退避に失敗しました。");
}

void INSrestoreSave(int row, const char* folder) {
  KeepFolder keep;
  TitleRecord& t = TTLtitles()[row];
  std::string backup = INSsaveFolder(t, folder);
  if (!SYSisFolder(backup.c_str())) {
    box(kInsUtilityCaption, kWarning, kNoFolder);
    return;
  }
  if (refuseNested(t, backup)) return;
  if (box(kInsUtilityCaption, kQuestion,
          "退避したセーブデータを復元します。今プレイ中のセーブデータは上書きされます。よろしいですか？") != plat::IDOK)
    return;
  // Copies over the present save without clearing it first, so files that the backup lacks remain.
  if (INScopyTree(t.savePath, backup.c_str(), 0)) box(kInsUtilityCaption, kPlain, "セーブデータを復元しました。");
  else box(kInsUtilityCaption, kWarning, "セーブデータの復元に失敗しました。");
}

void INSmoveSave(int row, const char* folder) {
  KeepFolder keep;
  TitleRecord& t = TTLtitles()[row];
  if (SYSdriveKind(folder) != DRIVE_KIND_HARD) {
    box(kInsUtilityCaption, kInformation, kNotHardDisk);
    return;
  }
  if (!SYSisFolder(checkedBase(folder).c_str())) {
    box(kInsUtilityCaption, kWarning, kNoFolder);
    return;
  }
  std::string moved = INSsaveFolder(t, folder);
  if (refuseNested(t, moved)) return;
  if (box(kInsUtilityCaption, kQuestion,
          "「%s」から「%s」へセーブ領域を移動します。元のセーブ領域は、削除されます。よろしいですか？", t.savePath,
          moved.c_str()) != plat::IDOK)
    return;
  std::vector<std::string> made;
  if (!ensureBase(folder, kInsUtilityCaption, &made)) return;
  SYSmakePath(moved.c_str());
  // The old folder goes only once the new one holds all of it.
  if (!INScopyTree(moved.c_str(), t.savePath, 0)) {
    box(kInsUtilityCaption, kWarning, "セーブ領域の移動に失敗しました。");
    return;
  }
  // t.savePath still names the old folder here; it takes the new path only after the removals and
  // the registry change.
  INSdeleteTree(t.savePath);
  if (!t.instPath[0]) INSremoveLevelsAbove(t.savePath, INSlevelsAbove(t.savePath, 3));
  REGdeleteSavePath(t.titleId);
  REGsetSavePath(t.titleId, moved.c_str());
  INSrecordMadeBase(made);
  std::snprintf(t.savePath, sizeof t.savePath, "%s", moved.c_str());
  box(kInsUtilityCaption, kPlain, "セーブ領域を移動しました。");
}
