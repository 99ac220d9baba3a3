#pragma once
// Shared settings (SystemInfo), the titles' install records, the disc's uninstall
// entry with the maker key's clean-up, and the read-only look-ups of system keys.
#include <cstdint>

// Six texts read from the machine description key, in this order.
struct MachineInfo {
  char biosName[256];
  char busType[256];
  char computerName[256];
  char cpu[256];
  char machineType[256];
  char setupMachineType[256];
};

// Install records: HKCU "Software\Talvero\Gramport25\<title id>".
int REGsetInstPath(const char* titleId, const char* path);
int REGsetSavePath(const char* titleId, const char* path);
// size: in, the buffer's size; out, the bytes stored (with the NUL).
int REGgetInstPath(const char* titleId, char* buffer, uint32_t* size);
int REGgetSavePath(const char* titleId, char* buffer, uint32_t* size);
// "SavePath" under a key path below HKCU (the previous issue's record).
int REGgetSavePathAt(const char* keyPath, char* buffer, uint32_t* size);
int REGdeleteSavePath(const char* titleId);
int REGdeleteTitle(const char* titleId);
// A base folder the installer made after asking, so that the last uninstall takes it
// too when it is empty: a value of the disc key "Software\Talvero\Gramport25" named by
// the folder, written beside a record (0 while there is none), gone with the disc key
// when the last record goes.
int REGsetMadeBase(const char* base);
int REGisMadeBase(const char* base);

// The Add/Remove Programs entry under HKLM.
int REGsetUninstall(const char* uninstallPath);
int REGdeleteUninstall();

// SystemInfo values.
int REGsetSysByte(const char* name, uint32_t value);
int REGsetSysDword(const char* name, uint32_t value);
// Writes only the one byte at out.
int REGgetSysByte(const char* name, uint8_t* out);
int REGgetSysDword(const char* name, uint32_t* out);
int REGgetCapture(uint8_t* out);
// Both outputs start at -1; each value read is stored as 0-255.
int REGgetVolumes(int* wave, int* midi);

// System look-ups.
int REGgetMachineInfo(MachineInfo* info);
// buffer: 260 bytes.
int REGgetProgramsFolder(char* buffer);
int REGgetBrowser(char* buffer, uint32_t size);
