/*
 * Keeps the menu's registry data: a record per title with install and save paths, system values
 * shared under the maker key, and the uninstall entry. The public functions are thin layers over a
 * few helpers that open a key, do one thing and close it again, returning 1 or 0. Deleting runs
 * upwards: losing the last value removes a title's record, and that can remove the disc key and
 * then the maker key.
 */
#include "services/reg.h"

#include <cstring>
#include <string>

#include "platform/registry.h"
#include "platform/text.h"

using namespace plat;

namespace {

const uint32_t kPathMax = 260;  // the module's path buffer, with its NUL

// The disc key, which holds the titles' records.
std::string discKey() { return std::string("Software\\") + "Talvero\\" + "Gramport25"; }

// The registry path of a title's record, or empty when it does not fit the buffer.
std::string recordPath(const char* titleId) {
  // Callers test for the empty result, so an overlong id never reaches the registry as a shortened
  // path.
  std::string p = discKey() + "\\" + titleId;
  return p.size() < kPathMax ? p : std::string();
}

const char* const kUninstallKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";

// Creates the record on first use. The stored size includes the NUL, and a path of 260 bytes or
// more is refused before the key is created.
int setRecordValue(const char* titleId, const char* valueName, const char* path) {
  std::string key = recordPath(titleId);
  if (key.empty() || std::strlen(path) >= kPathMax) return 0;
  HKey k;
  if (regCreateKey(HKEY_CURRENT_USER, key, &k, nullptr) != REG_OK) return 0;
  long r = regSetValue(k, valueName, REG_SZ, path, uint32_t(std::strlen(path) + 1));
  regCloseKey(k);
  return r == REG_OK;
}

// Reads a text value so that the caller's buffer always ends in a NUL.
int queryText(HKey k, const char* valueName, char* buffer, uint32_t* size) {
  if (!buffer || !size || *size == 0) return 0;
  uint32_t type = 0;
  uint32_t n = *size;
  if (regQueryValue(k, valueName, &type, buffer, &n) != REG_OK || type != REG_SZ) return 0;
  // Registry text may be stored without its NUL. "abc" stored as 3 bytes fits a buffer of 4, where
  // the NUL is added and the size becomes 4; a buffer of 3 is refused.
  if (n == 0 || buffer[n - 1] != 0) {
    if (n >= *size) return 0;  // no room left for the end of the text
    buffer[n++] = 0;
  }
  *size = n;
  return 1;
}

// The empty path that recordPath gives for an overlong id ends here with 0.
int getTextAt(HKey root, const std::string& keyPath, const char* valueName, char* buffer, uint32_t* size) {
  if (keyPath.empty() || keyPath.size() >= kPathMax) return 0;
  HKey k;
  if (regOpenKey(root, keyPath, &k) != REG_OK) return 0;
  int r = queryText(k, valueName, buffer, size);
  regCloseKey(k);
  return r;
}

int setSys(const char* name, uint32_t type, const void* data, uint32_t size) {
  HKey maker, info;
  if (regCreateKey(HKEY_CURRENT_USER, "Software\\Talvero", &maker, nullptr) != REG_OK) return 0;
  long r = regCreateKey(maker, "SystemInfo", &info, nullptr);
  // Closed before the result is looked at, so both outcomes release the handle.
  regCloseKey(maker);
  if (r != REG_OK) return 0;
  r = regSetValue(info, name, type, data, size);
  regCloseKey(info);
  return r == REG_OK;
}

int getSys(const char* name, void* out, uint32_t size) {
  HKey info;
  if (regOpenKey(HKEY_CURRENT_USER, "Software\\Talvero\\SystemInfo", &info) != REG_OK) return 0;
  uint32_t n = size;
  // On entry n limits how much may be written to out. The stored type is not asked for.
  long r = regQueryValue(info, name, nullptr, out, &n);
  regCloseKey(info);
  return r == REG_OK;
}

}  // namespace

int REGsetInstPath(const char* titleId, const char* path) { return setRecordValue(titleId, "InstPath", path); }
int REGsetSavePath(const char* titleId, const char* path) { return setRecordValue(titleId, "SavePath", path); }

int REGgetInstPath(const char* titleId, char* buffer, uint32_t* size) {
  return getTextAt(HKEY_CURRENT_USER, recordPath(titleId), "InstPath", buffer, size);
}

int REGgetSavePath(const char* titleId, char* buffer, uint32_t* size) {
  return getTextAt(HKEY_CURRENT_USER, recordPath(titleId), "SavePath", buffer, size);
}

// Takes a whole key path below HKEY_CURRENT_USER instead of a title id.
int REGgetSavePathAt(const char* keyPath, char* buffer, uint32_t* size) {
  return getTextAt(HKEY_CURRENT_USER, keyPath, "SavePath", buffer, size);
}

// Answers 1 on every way out, also when there was no record to begin with.
int REGdeleteSavePath(const char* titleId) {
  std::string key = recordPath(titleId);
  HKey k;
  if (key.empty() || regOpenKey(HKEY_CURRENT_USER, key, &k) != REG_OK) return 1;
  regDeleteValue(k, "SavePath");
  // No value at index 0 means that SavePath was the last one, so the record itself goes as well. A
  // record still holding InstPath stays.
  bool empty = regEnumValue(k, 0, nullptr, nullptr, nullptr) == REG_NO_MORE_ITEMS;
  regCloseKey(k);
  if (empty) return REGdeleteTitle(titleId);
  return 1;
}

// The base is stored as the name of a value with empty text in the disc key. The key is opened,
// not created, so this gives 0 as long as the disc key does not exist.
int REGsetMadeBase(const char* base) {
  HKey k;
  if (!base || !base[0] || std::strlen(base) >= kPathMax || regOpenKey(HKEY_CURRENT_USER, discKey(), &k) != REG_OK)
    return 0;
  long r = regSetValue(k, base, REG_SZ, "", 1);
  regCloseKey(k);
  return r == REG_OK;
}

int REGisMadeBase(const char* base) {
  HKey k;
  if (!base || !base[0] || regOpenKey(HKEY_CURRENT_USER, discKey(), &k) != REG_OK) return 0;
  uint32_t type = 0, size = 0;
  // Without a buffer the query just tells whether the value exists and its type.
  long r = regQueryValue(k, base, &type, nullptr, &size);
  regCloseKey(k);
  return r == REG_OK && type == REG_SZ;
}

// Deletes the title's record, then each parent that has become unneeded: the disc key once it has
// no subkeys, and the maker key once nothing but "Execute" and "SystemInfo" is left in it. The
// result is 1 in every case, even if nothing was deleted.
int REGdeleteTitle(const char* titleId) {
  const std::string disc = discKey();
  HKey k;
  if (regOpenKey(HKEY_CURRENT_USER, disc, &k) == REG_OK) {
    // An empty id names no record; the clean-up of the parents still runs.
    if (std::strlen(titleId) > 0) regDeleteKey(k, titleId);
    regCloseKey(k);
  }
  if (regOpenKey(HKEY_CURRENT_USER, disc, &k) == REG_OK) {
    bool empty = regEnumKey(k, 0, nullptr) == REG_NO_MORE_ITEMS;
    regCloseKey(k);
    if (empty) {
      HKey maker;
      if (regOpenKey(HKEY_CURRENT_USER, std::string("Software\\") + "Talvero", &maker) == REG_OK) {
        regDeleteKey(maker, "Gramport25");
        regCloseKey(maker);
      }
    }
  }
  HKey maker;
  if (regOpenKey(HKEY_CURRENT_USER, std::string("Software\\") + "Talvero", &maker) != REG_OK) return 1;
  std::string name;
  // The first key of another name means that something else still uses the maker key, so the
  // shared system values must stay.
  for (uint32_t i = 0; regEnumKey(maker, i, &name) == REG_OK; i++) {
    if (!equalNoCase(name, "Execute") && !equalNoCase(name, "SystemInfo")) {
      regCloseKey(maker);
      return 1;
    }
  }
  // Index 0 is read each time because the remaining keys move up after a deletion. Stopping at a
  // failed deletion keeps the loop from meeting the same key forever.
  while (regEnumKey(maker, 0, &name) == REG_OK) {
    if (regDeleteKey(maker, name) != REG_OK) break;
  }
  regCloseKey(maker);
  HKey software;
  if (regOpenKey(HKEY_CURRENT_USER, "Software", &software) == REG_OK) {
    regDeleteKey(software, "Talvero");
    regCloseKey(software);
  }
  return 1;
}

int REGsetUninstall(const char* uninstallPath) {
  if (std::strlen(uninstallPath) >= kPathMax) return 0;
  HKey parent;
  if (regOpenKey(HKEY_LOCAL_MACHINE, kUninstallKey, &parent) != REG_OK) return 0;
  HKey entry;
  uint32_t disp = 0;
  if (regCreateKey(parent, "Gramport25", &entry, &disp) != REG_OK) {
    regCloseKey(parent);
    return 0;
  }
  // An entry from an earlier install is deleted and made anew, so none of its old values survive.
  // If the second call still finds an existing key, the deletion did not work and the function
  // gives up.
  if (disp == REG_OPENED_EXISTING_KEY) {
    regCloseKey(entry);
    regDeleteKey(parent, "Gramport25");
    if (regCreateKey(parent, "Gramport25", &entry, &disp) != REG_OK || disp != REG_CREATED_NEW_KEY) {
      regCloseKey(parent);
      return 0;
    }
  }
  const char* display = "Gramport Vol.25 ｱﾝｲﾝｽﾄｰﾗｰ";
  long r1 = regSetValue(entry, "DisplayName", REG_SZ, display, uint32_t(std::strlen(display) + 1));
  long r2 = regSetValue(entry, "UninstallString", REG_SZ, uninstallPath, uint32_t(std::strlen(uninstallPath) + 1));
  regCloseKey(entry);
  regCloseKey(parent);
  return r1 == REG_OK && r2 == REG_OK;
}

int REGdeleteUninstall() {
  HKey parent;
  if (regOpenKey(HKEY_LOCAL_MACHINE, kUninstallKey, &parent) != REG_OK) return 0;
  regDeleteKey(parent, "Gramport25");
  regCloseKey(parent);
  return 1;
}

int REGsetSysByte(const char* name, uint32_t value) {
  // Keeps the low 8 bits: 256 is stored as 0.
  uint8_t b = uint8_t(value);
  return setSys(name, REG_BINARY, &b, 1);
}

int REGsetSysDword(const char* name, uint32_t value) { return setSys(name, REG_DWORD, &value, 4); }

int REGgetSysByte(const char* name, uint8_t* out) { return getSys(name, out, 1); }
int REGgetSysDword(const char* name, uint32_t* out) { return getSys(name, out, 4); }
int REGgetCapture(uint8_t* out) { return REGgetSysByte("Capture", out); }

// The wave volume is read first, so a missing MIDI volume returns 0 with wave already filled in.
// Callers must go by the result and not by the -1 values alone.
int REGgetVolumes(int* wave, int* midi) {
  *wave = -1;
  *midi = -1;
  uint8_t b;
  if (!REGgetSysByte("WavVolume", &b)) return 0;
  *wave = b;
  if (!REGgetSysByte("MidiVolume", &b)) return 0;
  *midi = b;
  return 1;
}

// Gives 1 as soon as the key opens; a field that is missing or not text becomes an empty string.
// Each buffer in info must hold 256 bytes.
int REGgetMachineInfo(MachineInfo* info) {
  HKey k;
  if (regOpenKey(HKEY_LOCAL_MACHINE, std::string("Enum\\Root\\") + "*PNP0C01\\" + "0000", &k) != REG_OK) return 0;
  struct Field {
    const char* name;
    char* buf;
  } fields[] = {
      {"BIOSName", info->biosName}, {"BusType", info->busType},         {"ComputerName", info->computerName},
      {"CPU", info->cpu},           {"MachineType", info->machineType}, {"SetupMachineType", info->setupMachineType},
  };
  for (auto& f : fields) {
    f.buf[0] = 0;
    // Set again for every field, because queryText overwrites it with the length read.
    uint32_t size = 256;
    if (!queryText(k, f.name, f.buf, &size)) f.buf[0] = 0;
  }
  regCloseKey(k);
  return 1;
}

// The buffer must hold 260 bytes, as no size is passed in.
int REGgetProgramsFolder(char* buffer) {
  uint32_t size = kPathMax;
  return getTextAt(HKEY_CURRENT_USER, "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders",
                   "Programs", buffer, &size);
}

int REGgetBrowser(char* buffer, uint32_t size) {
  if (!buffer || size == 0) return 0;
  const char* keys[] = {"HTTP\\shell\\open\\command", "ftp\\shell\\open\\command", "gopher\\shell\\open\\command"};
  HKey k = 0;
  bool opened = false;
  for (const char* key : keys) {
    // The first key that opens decides; if its command turns out unusable, the later ones are not
    // tried.
    if (regOpenKey(HKEY_CLASSES_ROOT, key, &k) == REG_OK) {
      opened = true;
      break;
    }
  }
  if (!opened) return 0;
  std::string work(size, '\0');
  uint32_t n = size;
  int ok = queryText(k, "", work.data(), &n);
  regCloseKey(k);
  if (!ok) return 0;
  work.resize(std::strlen(work.c_str()));
  // Cuts the program out of a command line. In "C:\Web\nav.exe" -home, quotes included, the colon
  // is at 2 and the last dot at 11, so 11 + 4 - 1 = 14 characters from position 1 give
  // C:\Web\nav.exe.
  size_t colon = work.find(':');
  if (colon == std::string::npos || colon == 0) return 0;
  size_t start = colon - 1;
  size_t dot = work.rfind('.');
  if (dot == std::string::npos || dot <= start || dot + 3 >= work.size() + 0 ||
      !equalNoCase(work.substr(dot + 1, 3), "exe"))
    return 0;
  std::string path = work.substr(start, dot + 4 - start);
  // Equal length is refused too, since the NUL needs a byte.
  if (path.size() >= size) return 0;
  std::memcpy(buffer, path.c_str(), path.size() + 1);
  return 1;
}
