/*
 * Builds the folder paths of installed titles, deletes their trees and manages their shortcuts in
 * the programs folder. Deleting passes through checks on the shape of a path and, in
 * INSdeleteTree, on the paths stored in the title table, before deleteLevels walks the tree. Paths
 * are cut level by level with double-byte characters in mind, and one trailing backslash is
 * ignored. The kept file set by INSsetKeptFile is shared by both tree deletions and stays set
 * until the next call.
 */
#include "menu/instree.h"

#include <vector>

#include "platform/batch.h"
#include "platform/debug.h"
#include "platform/drives.h"
#include "platform/files.h"
#include "platform/shlink.h"
#include "platform/text.h"
#include "services/drive.h"
#include "services/reg.h"

const char* const kInsMaker = "Talvero";
const char* const kInsProduct = "Gramport Vol.25";
const char* const kInsGroup = "Gramport Vol.25";
const char* const kInsUninstallerName = "Gramport Vol.25 ｱﾝｲﾝｽﾄｰﾗｰ";

namespace {

constexpr long kFail = 0x80004005L;  // E_FAIL

// Whether the text ends in a backslash of its own (not the second byte of a character).
bool endsInBackslash(const std::string& s) {
  bool last = false;
  for (size_t i = 0; i < s.size(); i++) {
    if (plat::isLeadByte((unsigned char)s[i]) && i + 1 < s.size()) {
      i++;
      last = false;
      continue;
    }
    last = s[i] == '\\';
  }
  return last;
}

std::string dropBackslash(std::string s) {
  if (endsInBackslash(s)) s.pop_back();
  return s;
}

std::string lastLevel(const std::string& path) {
  std::vector<std::string> parts = plat::splitCp932(dropBackslash(path), "\\");
  return parts.empty() ? std::string() : parts.back();
}

// True when the last level is the title's install folder and the level above has the form of a
// product folder. It judges only the text and does not look at the disk.
bool instShape(const std::string& p, const TitleRecord& t) {
  return t.installFolder && plat::equalNoCase(lastLevel(p), t.installFolder) &&
         plat::isProductFolderShape(INSparentFolder(p));
}

// The save folder has to lie directly inside a folder that passes instShape.
bool saveShape(const std::string& p, const TitleRecord& t) {
  return t.saveFolder && plat::equalNoCase(lastLevel(p), t.saveFolder) && instShape(INSparentFolder(p), t);
}

bool samePath(const std::string& a, const std::string& b) {
  return !a.empty() && plat::equalNoCase(dropBackslash(a), dropBackslash(b));
}

// Full path of the one file deleteLevels spares; empty means none.
std::string gKept;

void deleteLevels(const std::string& folder) {
  std::vector<plat::FindData> found;
  if (!plat::findFiles(folder + "\\*.*", found)) return;
  for (const plat::FindData& f : found) {
    std::string path = folder + "\\" + f.name;
    if (f.attributes & plat::FILE_ATTRIBUTE_DIRECTORY) {
      // Skips the entries . and .., without which the recursion would not end, but also any other
      // folder starting with a dot and read-only folders.
      if (f.name[0] == '.' || (f.attributes & plat::FILE_ATTRIBUTE_READONLY)) continue;
      deleteLevels(path);
    } else if (gKept.empty() || !plat::equalNoCase(plat::fullWindowsPath(path), gKept)) {
      plat::deleteFile(path);
    }
  }
  plat::removeFolder(folder);
}

// Empty when the programs folder cannot be read; callers then return 0.
std::string programsGroup(const char* group) {
  char programs[260];
  if (REGgetProgramsFolder(programs) != 1) return {};
  return std::string(programs) + "\\" + group;
}

}  // namespace

std::string INSwithoutBackslash(const std::string& path) { return dropBackslash(path); }

std::string INSmakerFolder(const char* base) { return dropBackslash(base) + "\\" + kInsMaker; }
std::string INSproductFolder(const char* base) { return INSmakerFolder(base) + "\\" + kInsProduct; }
// The record's installFolder must not be null here, since it is appended unchecked.
std::string INStitleFolder(const TitleRecord& t, const char* base) {
  return INSproductFolder(base) + "\\" + t.installFolder;
}
std::string INSsaveFolder(const TitleRecord& t, const char* base) {
  return INStitleFolder(t, base) + "\\" + t.saveFolder;
}

// C:\A\B gives C:\A, C:\A gives C:, and a single level gives an empty string.
std::string INSparentFolder(const std::string& path) {
  std::vector<std::string> parts = plat::splitCp932(dropBackslash(path), "\\");
  if (parts.size() < 2) return {};
  std::string out = parts[0];
  for (size_t i = 1; i + 1 < parts.size(); i++) out += "\\" + parts[i];
  return out;
}

// Counts how many levels above folder may go. With toMaker 2 and C:\G\M\P\T, three parents lead to
// C:\G; if that is a made base the result is 3, otherwise 2.
int INSlevelsAbove(const std::string& folder, int toMaker) {
  std::string base = folder;
  for (int i = 0; i <= toMaker; i++) base = INSparentFolder(base);
  int levels = toMaker;
  // A drive root is nobody's to remove.
  for (; base.size() >= 4 && REGisMadeBase(base.c_str()); base = INSparentFolder(base)) levels++;
  return levels;
}

void INSremoveLevelsAbove(const std::string& path, int levels) {
  std::string p = path;
  for (int i = 0; i < levels; i++) {
    p = INSparentFolder(p);
    // Fewer than four characters means a bare drive or nothing, so the climb ends there.
    if (p.size() < 4) return;
    plat::removeFolder(p);
  }
}

// Allows a title's install folder and its parent, or its save folder and the folder two levels
// above that. The stored path must itself have the right shape, so a damaged record allows
// nothing. The table ends at a null title or after kTtlTitles entries.
int INSmayDelete(const char* folder) {
  for (const TitleRecord* t = TTLtitles(); t < TTLtitles() + kTtlTitles && t->title; t++) {
    if (instShape(t->instPath, *t) &&
        (samePath(folder, t->instPath) || samePath(folder, INSparentFolder(t->instPath))))
      return 1;
    if (saveShape(t->savePath, *t) &&
        (samePath(folder, t->savePath) || samePath(folder, INSparentFolder(INSparentFolder(t->savePath)))))
      return 1;
  }
  return 0;
}

// Returns 0 when a check refuses the folder; 1 means the deletion was carried out, not that every
// entry is gone.
int INSdeleteTree(const char* folder) {
  std::string f = folder;
  if (f.size() < 4) {
    plat::debugOut("INSdeleteTree : " + f + " too short, not deleted");
    return 0;
  }
  if (!INSmayDelete(folder)) {
    plat::debugOut("INSdeleteTree : " + f + " is no installed folder, left alone");
    return 0;
  }
  deleteLevels(dropBackslash(f));
  return 1;
}

// Stored as a full path because deleteLevels compares it with full paths. Null or empty clears it.
void INSsetKeptFile(const char* path) { gKept = path && *path ? plat::fullWindowsPath(path) : std::string(); }

// Checks only the shape against the given record, so the folder need not be stored in the title
// table.
int INSdeleteMadeTitleFolder(const TitleRecord& t, const char* folder) {
  if (!instShape(folder, t)) {
    plat::debugOut(std::string("INSdeleteMadeTitleFolder : ") + folder + " is no title folder, left alone");
    return 0;
  }
  deleteLevels(dropBackslash(folder));
  return 1;
}

int INSisFolder(const char* path) { return SYSisFolder(path); }

int INSaddShortcut(const char* folder, const char* program, const char* group, const char* name) {
  std::string groupFolder = programsGroup(group);
  if (groupFolder.empty()) return 0;
  plat::createFolder(groupFolder);
  // INSmakeShortcut returns 0 for success, which is turned into 1 here.
  return INSmakeShortcut(folder, program, groupFolder.c_str(), name) == 0 ? 1 : 0;
}

long INSmakeShortcut(const char* folder, const char* program, const char* groupFolder, const char* name) {
  plat::ShellLink link{std::string(folder) + "\\" + program, name, folder};
  return plat::saveShellLink(std::string(groupFolder) + "\\" + name + ".lnk", link) ? 0 : kFail;
}

int INSdeleteShortcut(const char* group, const char* name) {
  std::string groupFolder = programsGroup(group);
  if (groupFolder.empty()) return 0;
  if (INSisFolder(groupFolder.c_str())) {
    plat::deleteFile(groupFolder + "\\" + name + ".lnk");
    // The group folder goes only when its total size is 0, so other shortcuts keep it.
    if (SYSfolderSize(groupFolder.c_str(), 0) == 0) plat::removeFolder(groupFolder);
  }
  INSrefreshShell();
  return 1;
}

int INSrefreshShell() {
  char programs[260];
  if (REGgetProgramsFolder(programs) != 1) return 0;
  std::string probe = std::string(programs) + "\\" + kInsMaker + "TestFolder";
  // Lengthens the name until nothing has it, so the folder removed below is the one created here
  // and not an existing one.
  while (plat::fileAttributes(probe) != plat::INVALID_FILE_ATTRIBUTES) {
    // The name and its terminating zero stay within a 260-byte buffer.
    if (probe.size() + 2 > 260) {
      plat::debugOut("INSrefreshShell : no free probe name, no refresh");
      return 0;
    }
    probe += "A";
  }
  plat::debugOut("INSrefreshShell : " + probe);
  plat::createFolder(probe);
  plat::removeFolder(probe);
  return 1;
}
