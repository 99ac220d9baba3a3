#pragma once
// The uninstaller: counts what the menu installed, asks once, removes every save
// folder, installed title, shortcut and install record (and the uninstall entry with
// the last title), and leaves its own file and folders to a batch file it writes into
// the root of the current drive and starts.
#include <string>

extern const char* const kUniCaption;    // "Gramport ｱﾝｲﾝｽﾄｰﾗｰ"
extern const char* const kUniBatchPath;  // "\TalveroGramportUninstall.bat"

// The program entry, with the uninstaller's own path (empty: the registered
// "UninstallString" stands for it). Returns the exit code, 0.
int UNImain(const std::string& selfPath);
int UNIremoveSave(int row);
void UNIremoveAll();
void UNIselfDelete();
// The batch file's text for the uninstaller's own path and its batch path; with the
// levels of the base that the installer made above the maker folder, a line for each
// that removes it (when empty) after the maker folder, from the lowest up.
std::string UNIbatchText(const std::string& selfPath, const std::string& batchPath, int madeLevels = 0);
