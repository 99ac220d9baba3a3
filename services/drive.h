#pragma once
// The menu's drive and folder services: the table that classifies every drive letter,
// free space that tolerates slow drives, the space a folder tree takes in whole
// allocation units, and walking into (or creating) a folder path.
#include <cstdint>

// Kinds of the drive table.
enum : int {
  DRIVE_KIND_NONE = 0,
  DRIVE_KIND_HARD = 1,
  DRIVE_KIND_CDROM = 2,
  DRIVE_KIND_NETWORK = 3,
  DRIVE_KIND_FLOPPY = 4,     // removable disk of at most 10240 KB
  DRIVE_KIND_REMOVABLE = 5,  // larger removable disk
  DRIVE_KIND_RAMDISK = 6,
  DRIVE_KIND_NOMEDIA = 7,    // removable drive without a medium
};

// One entry per letter A-Z.
extern int sysDriveKind[26];

void SYSinitDrives();
// The table entry of the path's first letter (either case); 0 for anything else.
int SYSdriveKind(const char* path);
// Free space of the path's drive, up to 10 attempts 100 ms apart; 1 on success, else
// 0 with the outputs 0 (at once when the drive's kind is 0).
int SYSdiskFree(const char* path, uint32_t* sectorsPerCluster, uint32_t* bytesPerSector,
                uint32_t* freeClusters);
// The space the tree takes when every file occupies whole units (0 counts as 1);
// subfolders whose names begin with '.' are skipped. Summed in 64 bits.
uint64_t SYSfolderSize(const char* folder, uint32_t unit);
int SYSisFolder(const char* path);
int SYSfileExists(const char* path);
// Makes each level of the path current in turn (the drive root first); 0 as soon as
// one is missing, the last level reached staying current. A path that is not full on a
// drive letter ("X:\..."), or is 260 bytes or more, fails at once.
int SYSenterPath(const char* path);
// The same, creating each missing level.
int SYSmakePath(const char* path);
