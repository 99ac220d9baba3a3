#pragma once
// The installed layout and what may be deleted from it (shared by the menu and the
// uninstaller): the maker, product, title and save folders under a base folder,
// folder-tree deletion that only ever takes a title's recorded install or save
// folder or the product folder above one, and the Start-menu shortcuts with the
// shell's refresh.
#include <string>

#include "menu/ttl.h"

extern const char* const kInsMaker;    // "Talvero"
extern const char* const kInsProduct;  // "Gramport Vol.25"
extern const char* const kInsGroup;    // the Start-menu group, "Gramport Vol.25"
extern const char* const kInsUninstallerName;  // "Gramport Vol.25 ｱﾝｲﾝｽﾄｰﾗｰ"

// The layout for a base folder, joined with backslashes (a drive root gives "C:\Talvero").
std::string INSmakerFolder(const char* base);
std::string INSproductFolder(const char* base);
std::string INStitleFolder(const TitleRecord& t, const char* base);
std::string INSsaveFolder(const TitleRecord& t, const char* base);
// A path without a trailing backslash of its own.
std::string INSwithoutBackslash(const std::string& path);
// A path cut at its last backslash (a trailing one dropped first), never inside a
// two-byte character: "" when it has none.
std::string INSparentFolder(const std::string& path);

// How many levels above a folder of the layout go when they are empty: toMaker, the
// levels up to and with its maker folder (2 above a title folder, 3 above a save
// folder), and the levels of the base above the maker folder that the installer made
// after asking (services/reg.h, REGisMadeBase), one by one up from the maker folder.
// Asked before the last record goes, which takes that note with it.
int INSlevelsAbove(const std::string& folder, int toMaker);
// Removes the folders above a path, up to that many levels, one by one up; each goes
// only when empty, and a drive's root never does.
void INSremoveLevelsAbove(const std::string& path, int levels);

// Whether a folder tree may be deleted: a title's recorded instPath of the layout's
// shape "X:\...\Talvero\Gramport Vol.25\<installFolder>", its recorded savePath of
// that shape plus "\<saveFolder>", or the product folder above either.
int INSmayDelete(const char* folder);
// Deletes a folder tree: paths under 4 characters and folders INSmayDelete refuses
// are left alone (diagnostic, 0). Names starting with "." and read-only folders are
// skipped, links deleted as files; the folder itself goes when it is empty. 1 when the
// deletion ran.
int INSdeleteTree(const char* folder);
// A file every tree deletion leaves (the running uninstaller's own; empty: none).
void INSsetKeptFile(const char* path);
// The same for the title folder an install has just made and could not fill (not
// recorded yet): only a folder of the title's layout shape.
int INSdeleteMadeTitleFolder(const TitleRecord& t, const char* folder);
int INSisFolder(const char* path);

// Start-menu shortcuts in the Programs folder's group folder.
int INSaddShortcut(const char* folder, const char* program, const char* group, const char* name);
// 0 (S_OK) when the link was saved, else a failure code.
long INSmakeShortcut(const char* folder, const char* program, const char* groupFolder, const char* name);
int INSdeleteShortcut(const char* group, const char* name);
// Creates and removes a probe folder so that the shell refreshes the Start menu; 0
// when no free probe name fits 260 bytes (then nothing is made).
int INSrefreshShell();
