#pragma once
// The installer's operations: installing a title from the CD into the installed
// layout and uninstalling it, making, clearing, deleting, backing up, restoring and
// moving its save folder, and copying folder trees with progress. Every operation
// leaves the current folder as it found it (the menu folder).
#include <cstdint>
#include <string>
#include <vector>

#include "menu/instree.h"

extern const char* const kInsCaption;          // "Gramport ｲﾝｽﾄｰﾗｰ"
extern const char* const kInsSaveMakeCaption;  // "Gramport ｾｰﾌﾞ領域作成"
extern const char* const kInsUtilityCaption;   // "Gramport ｾｰﾌﾞﾃﾞｰﾀ ﾕｰﾃｨﾘﾃｨ"

// 1, or 0 when the user declines to create the base folder or the copy failed (then
// nothing is recorded and the title folder it made is gone).
int INSinstallFiles(int row, const char* base);
// One title of the batch set-up (the caller made the base and set the progress total).
int INSinstallBatch(int row, const char* base);
// The base folder of installs: when missing, asked to be made (kInsCaption) and made
// on OK with every missing level (those made in *made, to be recorded once a title is
// installed in it). False on Cancel.
bool INSensureBase(const char* base, std::vector<std::string>* made);
// Records the levels of a base folder made after the user's OK (once a record is
// there), for the last uninstall to remove them when they are empty.
void INSrecordMadeBase(const std::vector<std::string>& levels);
int INSuninstallFiles(int row, int deleteSave);
int INSmakeSaveFolder(int row, const char* base, int showDone);
int INSclearSaveData(int row);
int INSdeleteSaveFolder(int row);
void INSbackupSave(int row, const char* folder);
void INSrestoreSave(int row, const char* folder);
void INSmoveSave(int row, const char* folder);

// Copies a folder tree into target (made when missing), with progress when asked:
// 1 when every file was copied.
int INScopyTree(const char* target, const char* source, int progress);

// Bytes of the copy's progress: the total set by the caller, done so far.
void INSsetProgressTotal(uint64_t total);
uint64_t INSprogressDone();
// progressDone per mille of the total (1000 for a total of 0), within 0-1000.
uint32_t INSprogressPermille(uint64_t done, uint64_t total);

// The CD's root: the drive of the menu folder ("D:\").
std::string INScdRoot();
