#pragma once
// The registry of the programs: HKCU, HKLM and HKCR keys compared without case,
// with REG_SZ, REG_DWORD and REG_BINARY values, kept in one text file in the prefix
// ("registry.txt") that is rewritten atomically after every change.
#include <cstdint>
#include <string>
#include <vector>

namespace plat {

using HKey = uint32_t;

constexpr HKey HKEY_CLASSES_ROOT = 0x80000000u;
constexpr HKey HKEY_CURRENT_USER = 0x80000001u;
constexpr HKey HKEY_LOCAL_MACHINE = 0x80000002u;

enum : uint32_t { REG_NONE = 0, REG_SZ = 1, REG_BINARY = 3, REG_DWORD = 4 };
enum : uint32_t { REG_CREATED_NEW_KEY = 1, REG_OPENED_EXISTING_KEY = 2 };

// Results, as the programs test them.
enum : long {
  REG_OK = 0,
  REG_FILE_NOT_FOUND = 2,
  REG_INVALID_HANDLE = 6,
  REG_INVALID_PARAMETER = 87,
  REG_MORE_DATA = 234,
  REG_NO_MORE_ITEMS = 259,
  REG_CANT_WRITE = 1013,
};

// Loads the registry file of the prefix (called by plat::init).
void regInit(const std::string& prefix);

// Creates the key (and every missing key on its path) or opens it; disposition
// tells which. An empty subkey opens the parent again.
long regCreateKey(HKey parent, const std::string& subkey, HKey* out, uint32_t* disposition);
long regOpenKey(HKey parent, const std::string& subkey, HKey* out);
long regCloseKey(HKey key);
// As the system's query: a null data pointer asks for the size; a size too small
// gives REG_MORE_DATA with the size needed. An empty name is the key's default value.
long regQueryValue(HKey key, const std::string& name, uint32_t* type, void* data, uint32_t* size);
long regSetValue(HKey key, const std::string& name, uint32_t type, const void* data, uint32_t size);
long regDeleteValue(HKey key, const std::string& name);
// The name of subkey number index (in the order of the names without case), or
// REG_NO_MORE_ITEMS.
long regEnumKey(HKey key, uint32_t index, std::string* name);
long regEnumValue(HKey key, uint32_t index, std::string* name, uint32_t* type, std::vector<uint8_t>* data);
// Deletes the subkey with everything below it.
long regDeleteKey(HKey parent, const std::string& subkey);

// Parses "HKCU\Software\X" or "HKEY_CURRENT_USER\Software\X" into root and subkey.
bool regParsePath(const std::string& path, HKey* root, std::string* subkey);
const char* regRootName(HKey root);

}  // namespace plat
