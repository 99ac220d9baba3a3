#pragma once
// Windows paths on the host: every drive letter maps to a host folder with a kind,
// kept in the prefix's drive map ("drives.txt"). Names resolve without regard to
// case, and nothing resolves outside its drive's folder.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace plat {

enum class DriveType { None, Fixed, CdRom, Network, Removable, RamDisk };

struct Drive {
  char letter = 0;                    // 'A'..'Z'
  DriveType type = DriveType::None;
  std::string hostDir;                // empty for a removable drive without medium
  bool hasMedium = true;
  uint64_t totalKB = 0;               // removable media: the medium's size (0: from the host)
};

// Loads (or creates with its default) the drive map of the prefix and mounts the
// given folders as CD-ROM drives on the first free letters from D:.
bool drivesInit(const std::string& prefix, const std::vector<std::string>& discs, std::string* error);

// All drives, in letter order.
std::vector<Drive> drives();
const Drive* findDrive(char letter);
// Adds or replaces a drive (a test or a tool); persisted when save is set.
void setDrive(const Drive& d, bool save);
void removeDrive(char letter, bool save);
// Mounts a host folder as a CD-ROM on the first free letter from D:; returns it (0 when none).
char mountDisc(const std::string& hostDir);

// The Windows path of the running program when another program of ours started
// it (empty otherwise: the program then knows its own folder by other means).
std::string moduleFileName();
// Sets it for a program started by a person (platform/program.h).
void setModuleFileName(const std::string& winPath);

// The Windows folder ("C:\WINDOWS").
std::string windowsDir();
// The system folder, made with the prefix (empty of system files until a test puts one).
std::string systemDir();

// The process's current folder, a full Windows path such as "C:\GAMES\FERNEL2".
std::string currentDir();
// Changes it; false when the folder does not exist.
bool setCurrentDir(const std::string& winPath);

// Makes a Windows path full: drive, root, '.' and '..' resolved, '/' taken as '\'.
// Empty when it leaves the drive's root or names no drive.
std::string fullWindowsPath(const std::string& winPath);
// The host path of a Windows path, matching existing names without regard to case;
// components that do not exist yet keep the spelling given. Empty when the path leaves
// its drive's folder (through '..' or a link), or the drive has no folder.
std::string resolvePath(const std::string& winPath);
// The Windows path of a host path inside some drive's folder (empty when none).
std::string toWindowsPath(const std::string& hostPath);

// Free and total bytes of a drive, from the host; false when the drive has no folder.
bool diskSpace(char letter, uint64_t& freeBytes, uint64_t& totalBytes);
// Fixes what diskSpace reports for a drive (the install size checks' test), and
// clears what was fixed.
void fixDiskSpace(char letter, uint64_t freeBytes, uint64_t totalBytes);
void clearFixedDiskSpace();

}  // namespace plat
