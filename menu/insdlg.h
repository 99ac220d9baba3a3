#pragma once
// The set-up dialogs of the menu: install (102), uninstall (103), save folder (105),
// save-data utility (106), batch set-up (107), input settings (108) and the MS-DOS
// notices (116-118), with the folder chooser that four of them share (a list of the
// drives and the base's folders, the base's edit, the preview of the folder made and
// the disk figures). Every dialog is owned by the current main window (the menu's, or
// the progress window while it is open) and comes to the foreground.
#include <cstdint>
#include <string>
#include <vector>

// What a flow gives a dialog and the dialog gives back.
struct SetupRequest {
  char base[260];  // in and out
  const char* title;
  int optionEnabled;
  int option;  // in: the check box's state; out: as the user left it
  const char* installFolder;
  const char* saveFolder;
  char path[260];  // the CD source, or the current save folder
  int row;
  int action;  // batch: 1 when the title is to be installed or uninstalled
  // Batch: the install state as it stood.
  int installed;
  char instPath[256];
};

extern const char* const kDlgInstallerCaption;  // "Gramport Installer"

int MNUmachineDialog(int machineType);
int INSinstallDialog(SetupRequest* request);
int INSuninstallDialog(SetupRequest* request);
int INSsaveFolderDialog(SetupRequest* request);
int INSsaveUtilityDialog(SetupRequest* request);
int INSbatchDialog(SetupRequest* requests, int count, char* base, int* option);
// Fills from and stores into the input settings; 1 on 設定, 0 on Cancel.
int MNUinputDialog();

// The chooser's list for a base folder: the drives before it, its levels, its
// subfolders, the drives after it.
std::vector<std::string> INSchooserLines(const char* base);
// The base a double-click on a list line makes (the line unchanged when it names
// nothing).
std::string INSchooserPick(const std::string& base, const std::string& line);
// A disk figure as the dialogs show it: "%10d", at most 2147483647.
std::string INSkbyteText(const char* label, uint64_t kb);
// Free kilobytes of a path's drive, in 64 bits: 0 when the query failed (*ok 0).
uint64_t INSfreeKB(const char* path, int* ok, uint32_t* cluster);
